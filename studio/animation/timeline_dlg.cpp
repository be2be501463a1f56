// The key-frame timeline window.
#include "studio/animation/timeline_dlg.h"

#include <algorithm>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/time_ruler.h"
#include "studio/animation/tproc_page.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/sensors_animation.h"
#include "studio/scene/view_dep_background.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

namespace {

constexpr int kThumbTrack = 5;  // the slider is being dragged
constexpr int kEndTrack = 8;    // the drag ended

// The sliders run from 0 to 10000 for the values 0 to 1, so 0.25 becomes 2500. Values outside are
// clamped; multiplying by 0.0001 goes the other way.
int SliderPosition(double value) {
  int pos = static_cast<int>(value * 10000 + 0.5);
  if (pos < 0) pos = 0;
  if (pos > 10000) pos = 10000;
  return pos;
}

// Sets or clears one bit and returns 1 only if it changed, so that Save can add the results up as
// a count of changes.
int SetFlag(std::int32_t& flags, int bit, bool on, int channel) {
  const std::int32_t mask = 1 << bit;
  if (((flags & mask) != 0) == on) return 0;
  if (on) flags |= mask;
  else flags &= ~mask;
  // Each channel has one more bit at channel + 15, and changing a setting clears it. For channels
  // 0 to 2 these are bits 15 to 17, the 0x38000 that Save clears.
  flags &= ~(1 << (channel + 15));
  return 1;
}

const char* ChannelLabel(int channel) {
  return channel == 1 ? "Rotation:" : channel == 2 ? "Scale:" : "Translation:";
}

}  // namespace

CTimelineDlg::CTimelineDlg(CTProcDlg* page, CTProc* animation, CVrmlDoc* document, CNodeKeyData* entry,
                           CKeyData* key, int channel)
    : CDialog(382, nullptr),
      m_pPage(page),
      m_pAnimation(animation),
      m_pDoc(document),
      m_pEntry(entry),
      m_pKey(key) {
  // A negative channel leaves the member's default in place.
  if (channel >= 0) m_channel = channel;
}

CTimelineDlg::~CTimelineDlg() = default;

BOOL CTimelineDlg::Create() { return CDialog::Create(382, CMainFrame::Get()); }

// Cuts the ties to the page and the key. The null page then makes Load, Save, UpdateControls and
// the slider handlers return early. The document pointer stays, because OnClose and OnDestroy use
// it afterwards.
void CTimelineDlg::Detach() {
  m_pPage = nullptr;
  m_pEntry = nullptr;
  m_pKey = nullptr;
}

BOOL CTimelineDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The range must match SliderPosition and the 0.0001 factor in the scroll handlers.
  for (int id : {1431, 1436, 1437, 1438, 1439, 1440})
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) slider->SetRange(0, 10000);
  static const UINT kBitmaps[4] = {213, 214, 279, 280};
  static const int kButtons[4] = {1449, 1450, 1167, 1168};
  for (int i = 0; i < 4; ++i)
    if (m_images[i].LoadBitmap(kBitmaps[i]))
      if (auto* button = dynamic_cast<CButton*>(GetDlgItem(kButtons[i]))) button->SetBitmap(m_images[i]);
  // The order of the items matters: the list index is stored as m_tangency, where Load and Save
  // take 1 as the End bit and 2 as the All bit. A list that already has items isn't filled again.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1821)); combo && combo->GetCount() == 0)
    for (const char* item : {"None", "End", "All"}) combo->AddString(item);
  // The channel images from the installation folder.
  static const char* kImages[3] = {"stf/buttran.bmp", "stf/butrot.bmp", "stf/butscale.bmp"};
  CMainFrame* frame = CMainFrame::Get();
  CStudioApp* app = CStudioApp::Get();
  for (int i = 0; i < 3; ++i) {
    // Without a frame or an application object the buttons simply go without their images.
    if (!frame || !app) break;
    m_channelImages[i] = frame->LoadToolBitmap(app->m_installDir + kImages[i], FALSE);
    if (m_channelImages[i])
      if (auto* button = dynamic_cast<CButton*>(GetDlgItem(1456 + i))) button->SetBitmap(*m_channelImages[i]);
  }
  // The layout table: how each control follows a resize.
  static const int kLayout[30][2] = {
      {1430, 1}, {1154, 1}, {1155, 1}, {1156, 1}, {1158, 1}, {1436, 1}, {1437, 1}, {1438, 1}, {1439, 1}, {1440, 1},
      {1435, 1}, {1441, 1}, {1442, 1}, {1449, 0}, {1451, 1}, {1452, 1}, {1453, 1}, {1454, 1}, {1455, 1}, {1431, 2},
      {1450, 4}, {1458, 1}, {1457, 1}, {1456, 1}, {1376, 1}, {1583, 1}, {1582, 1}, {1496, 1}, {1167, 1}, {1168, 1}};
  CRect window;
  GetWindowRect(&window);
  for (int i = 0; i < 30; ++i) {
    // The rectangles are recorded once, in client coordinates. ArrangeControls measures each
    // resize from them, so rounding or repeated moves can't add up.
    m_layout[i].id = kLayout[i][0];
    m_layout[i].mode = kLayout[i][1];
    if (CWnd* c = GetDlgItem(kLayout[i][0])) {
      c->GetWindowRect(&m_layout[i].rect);
      ScreenToClient(&m_layout[i].rect);
    }
  }
  if (CWnd* slider = GetDlgItem(1431)) {
    slider->GetWindowRect(&m_sliderRect);
    ScreenToClient(&m_sliderRect);
  }
  // A width above zero is also the sign for OnSize that the layout has been recorded, so this must
  // follow the table above.
  GetClientRect(&m_initialClient);
  m_pRuler = std::make_unique<CTimeRulerCtrl>();
  m_pRuler->SetLinks(m_pAnimation, m_pDoc, m_pPage);
  // The ruler sits 36 pixels above the scrub slider. If the slider lies too high for that, or has
  // no rectangle, the ruler is placed 60 pixels above the bottom edge instead.
  const int top = m_sliderRect.top > 40 ? m_sliderRect.top - 36 : m_initialClient.bottom - 60;
  m_pRuler->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, 42, top, m_initialClient.right - 84, 31, this, 4096);
  UpdateControls();
  // The channel passed is the current one, so without force the call would return at once.
  SetTimelineChannel(m_channel, true);
  if (m_pPage) {
    m_pPage->SetTimeline(this);
    m_pPage->UpdateControls();
  }
  return TRUE;
}

// Mode 0 follows the bottom edge and mode 4 the bottom right corner, while mode 1 stays put. The
// slider and the ruler are placed separately because they also stretch. If the client grows from
// 600 x 300 to 700 x 320, a mode 4 control moves by 100 and 20, and the slider moves down 20 and
// gets 100 wider.
void CTimelineDlg::ArrangeControls() {
  CRect client;
  GetClientRect(&client);
  const int dx = client.Width() - m_initialClient.Width(), dy = client.Height() - m_initialClient.Height();
  for (const Anchor& a : m_layout) {
    CWnd* c = GetDlgItem(a.id);
    if (!c || a.id == 1431) continue;
    if (a.mode == 0) c->MoveWindow(a.rect.left, a.rect.top + dy, a.rect.Width(), a.rect.Height());
    else if (a.mode == 4) c->MoveWindow(a.rect.left + dx, a.rect.top + dy, a.rect.Width(), a.rect.Height());
  }
  if (CWnd* slider = GetDlgItem(1431))
    slider->MoveWindow(m_sliderRect.left, m_sliderRect.top + dy, m_sliderRect.Width() + dx + 1,
                       m_sliderRect.Height() + 1);
  if (m_pRuler && m_pRuler->GetSafeHwnd())
    m_pRuler->MoveWindow(42, m_sliderRect.top + dy - 36, client.Width() - 83, 31);
  Invalidate();
}

void CTimelineDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // Size messages can arrive while the dialog is still being created, before there is a layout to
  // work from.
  if (m_initialClient.Width() > 0) ArrangeControls();
}

void CTimelineDlg::OnClose() {
  // The page may by now point to another timeline window, so it is told to forget this one only if
  // it still holds it. This must precede Detach, which clears m_pPage.
  if (m_pPage && m_pPage->GetTimeline() == this) m_pPage->ForgetTimeline();
  Detach();
  if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleUpdate(m_pDoc);
  // Nothing refers to the window any more: it goes (a hidden one would stay
  // until the program ends).
  DestroyWindow();
}

void CTimelineDlg::OnDestroy() {
  // This covers a window destroyed without OnClose. After OnClose the page pointer is already
  // null, and the page isn't told twice.
  if (m_pPage && m_pPage->GetTimeline() == this) m_pPage->ForgetTimeline();
  Detach();
  if (m_pRuler) m_pRuler->DestroyWindow();
  if (CStudioApp* app = CStudioApp::Get()) app->RequestIdleUpdate(m_pDoc);
  CDialog::OnDestroy();
}

// The object owns itself and must have been created with new. Nothing may touch it once
// DestroyWindow has returned.
void CTimelineDlg::PostNcDestroy() { delete this; }

// ---------------------------------------------------------------- exchange

void CTimelineDlg::SetKey(CNodeKeyData* entry, CKeyData* key, bool save) {
  // The pointers change first, so with save set the values in the controls are written into the
  // key passed here, not into the one shown before.
  m_pEntry = entry;
  m_pKey = key;
  if (!GetSafeHwnd()) return;
  if (save) Save();
  else Load();
}

void CTimelineDlg::Load() {
  if (!m_pPage || m_suppressExchange || !m_pEntry || !m_pKey || !GetSafeHwnd()) return;
  const int c = m_channel;
  m_editKeyFractions = m_pPage->IsEditMode() ? 0 : 1;
  // Each setting takes three neighbouring bits, one per channel: spline at 0, closed at 3,
  // normalize at 6, End at 9 and All at 12. For channel 1, flags of 0x402 have bits 1 and 10 set,
  // which means a spline with End tangents.
  const std::int32_t flags = m_pEntry->m_nInterpolation;
  const bool inRange = c >= 0 && c <= 2;
  m_spline = inRange && (flags & (1 << c)) ? 1 : 0;
  m_normalize = inRange && (flags & (1 << (c + 6))) ? 1 : 0;
  m_closed = inRange && (flags & (1 << (c + 3))) ? 1 : 0;
  // If both tangency bits are set, End wins.
  m_tangency = !inRange ? 0 : (flags & (1 << (c + 9))) ? 1 : (flags & (1 << (c + 12))) ? 2 : 0;
  const int tc = inRange ? c : 0;
  // A key's values start with the two eases, followed by three tangent components per channel:
  // channel 2 uses indices 8 to 10. A channel out of range shows those of channel 0.
  for (int i = 0; i < 3; ++i) m_userTangent[i] = m_pKey->m_KeyValues[2 + 3 * tc + i];
  // The eases are looked up by the page's key index rather than taken from m_pKey, and Save writes
  // them back by the same index.
  CKeyData* pageKey = m_pAnimation ? m_pAnimation->GetKey(0, m_pPage->m_keyIndex) : nullptr;
  m_easeIn = pageKey ? pageKey->m_KeyValues[0] : 0;
  m_easeOut = pageKey ? pageKey->m_KeyValues[1] : 0;
  UpdateData(FALSE);
  // OnEaseSlider sets this flag while it calls Load, so that the thumb being dragged isn't moved
  // by the program as well.
  if (!m_noSliderUpdate) {
    if (auto* s = dynamic_cast<CSliderCtrl*>(GetDlgItem(1439))) s->SetPos(SliderPosition(m_easeIn));
    if (auto* s = dynamic_cast<CSliderCtrl*>(GetDlgItem(1440))) s->SetPos(SliderPosition(m_easeOut));
  }
  // OnScrub sets this flag while it moves a key, for the same reason: the scrub slider is the
  // source of the value.
  if (!m_updatingFraction) SetScrubSlider(m_pKey->m_dTime);
  RepaintRuler();
}

void CTimelineDlg::Save() {
  // Besides missing links, two states block saving: the page is being reloaded by this dialog, or
  // an ease slider is being applied and the edit boxes may still be behind the key.
  if (!m_pPage || m_suppressExchange || !m_pEntry || !m_pKey || m_noSliderUpdate || !GetSafeHwnd()) return;
  UpdateData(TRUE);
  int changes = 0;
  if (m_pAnimation) {
    // Typed eases are forced into 0 to 1 before they are stored. The boxes show the corrected
    // number only after the next Load.
    if (m_easeIn < 0) m_easeIn = 0;
    if (m_easeIn > 1) m_easeIn = 1;
    if (m_easeOut < 0) m_easeOut = 0;
    if (m_easeOut > 1) m_easeOut = 1;
    changes += m_pAnimation->SetKeyCurveParameters(m_pPage->m_keyIndex, m_easeIn, m_easeOut);
  }
  const int c = m_channel;
  if (c >= 0 && c <= 2) {
    std::int32_t& flags = m_pEntry->m_nInterpolation;
    changes += SetFlag(flags, c, m_spline != 0, c);
    changes += SetFlag(flags, c + 6, m_normalize != 0, c);
    changes += SetFlag(flags, c + 3, m_closed != 0, c);
    // Both tangency bits are written from the one index, so choosing End clears All and the other
    // way round, and None clears both.
    changes += SetFlag(flags, c + 9, m_tangency == 1, c);
    changes += SetFlag(flags, c + 12, m_tangency == 2, c);
  }
  changes += m_pKey->SetCurveVector(c >= 0 && c <= 2 ? c : 0, m_userTangent, 0);
  if (m_pAnimation) m_pAnimation->SetModified(changes);
  if (changes) {
    // SetFlag clears only the bit of its own channel and only for a changed flag. Here a changed
    // ease or tangent vector counts too, and the bits of all three channels go.
    m_pEntry->m_nInterpolation &= ~0x38000;
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  }
}

void CTimelineDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // One member is shown as two opposite check boxes. On reading, only the second box counts: if it
  // isn't checked, the value becomes 0.
  int frames = m_editKeyFractions == 0, fractions = m_editKeyFractions == 1;
  DDX_Check(pDX, 1441, frames);
  DDX_Check(pDX, 1442, fractions);
  if (pDX->m_bSaveAndValidate) m_editKeyFractions = fractions ? 1 : 0;
  int channels[3] = {m_channel == 0, m_channel == 1, m_channel == 2};
  for (int i = 0; i < 3; ++i) DDX_Check(pDX, 1456 + i, channels[i]);
  // The channel is read from the three buttons. If more than one is checked the highest wins, and
  // if none is, the channel stays as it was.
  if (pDX->m_bSaveAndValidate)
    for (int i = 0; i < 3; ++i)
      if (channels[i]) m_channel = i;
  DDX_Check(pDX, 1435, m_spline);
  DDX_Check(pDX, 1822, m_closed);
  DDX_Check(pDX, 1823, m_normalize);
  DDX_CBIndex(pDX, 1821, m_tangency);
  DDX_Text(pDX, 1430, m_userTangent[0]);
  DDX_Text(pDX, 1154, m_userTangent[1]);
  DDX_Text(pDX, 1155, m_userTangent[2]);
  DDX_Text(pDX, 1156, m_easeIn);
  DDX_Text(pDX, 1158, m_easeOut);
  if (!pDX->m_bSaveAndValidate)
    if (CWnd* label = GetDlgItem(1376)) label->SetWindowText(ChannelLabel(m_channel));
}

// ---------------------------------------------------------------- controls

void CTimelineDlg::SetTimelineChannel(int channel, bool force) {
  // A channel out of range is ignored even when force is set.
  if (channel < 0 || channel > 2 || (channel == m_channel && !force)) return;
  Save();
  m_channel = channel;
  Load();
  // Load returns before its data exchange when no key is linked, so the label is set here as well.
  if (GetSafeHwnd())
    if (CWnd* label = GetDlgItem(1376)) label->SetWindowText(ChannelLabel(channel));
  UpdateControls();
}

void CTimelineDlg::Refresh() {
  if (!GetSafeHwnd()) return;
  Load();
  UpdateControls();
}

void CTimelineDlg::EnableControl(int id, bool enable) {
  if (!GetSafeHwnd()) return;
  if (CWnd* c = GetDlgItem(id)) c->EnableWindow(enable ? TRUE : FALSE);
}

void CTimelineDlg::RepaintRuler() {
  // No erase is needed, because the ruler repaints its whole client area from its back buffer.
  if (m_pRuler && m_pRuler->GetSafeHwnd()) m_pRuler->Invalidate(FALSE);
}

void CTimelineDlg::UpdateControls() {
  if (!m_pPage || !GetSafeHwnd()) return;
  const int k = m_pPage->m_keyIndex, K = m_pPage->KeyCount();
  // In edit mode the slider runs through the whole animation. Otherwise it moves the current key,
  // and the first and last are fixed: with 5 keys only indices 1 to 3 can be moved.
  EnableControl(1431, m_pPage->IsEditMode() || (k >= 1 && k < K - 1));
  EnableControl(1435, m_channel != 1);
  const bool splineSet = m_pEntry && m_channel >= 0 && m_channel <= 2 && (m_pEntry->m_nInterpolation & (1 << m_channel));
  // A closed curve and tangents exclude each other, so the tangency list is off while the curve is
  // closed.
  EnableControl(1821, splineSet && !m_closed);
  EnableControl(1822, splineSet);
  EnableControl(1823, splineSet && (m_tangency == 1 || m_tangency == 2));
  // With All the tangent vector can be edited at every key, with End only at the first and the
  // last.
  const bool tangents = splineSet && (m_tangency == 2 || (m_tangency == 1 && (k == 0 || k == K - 1)));
  for (int id : {1430, 1154, 1155}) EnableControl(id, tangents);
  const bool ease = m_pEntry && m_pKey && m_pAnimation && m_pAnimation->m_bEaseInOut;
  // Ease-in is off at the first key and ease-out at the last one. Both need easing to be switched
  // on for the animation.
  for (int id : {1439, 1156, 1454}) EnableControl(id, ease && k != 0);
  for (int id : {1440, 1158, 1455}) EnableControl(id, ease && k != K - 1);
}

BOOL CTimelineDlg::OnCommand(UINT nID, UINT nCode) {
  // After Detach there is no page to act on, so commands go to the base class.
  if (!m_pPage) return CDialog::OnCommand(nID, nCode);
  const bool click = nCode == BN_CLICKED, left = nCode == EN_KILLFOCUS;
  if (click) {
    switch (nID) {
      case 1456:
      case 1457:
      case 1458:
        Save();
        Load();
        UpdateControls();
        return TRUE;
      case 1441:
      case 1442: {
        // Save must run before the suppress flag is set, since it does nothing while the flag is
        // on.
        Save();
        if (m_pPage->HasWindow() && m_pAnimation && m_pAnimation->GetAnimatedNodeCount() > 0) {
          // Only the page's mode flag: this window stays open.
          m_suppressExchange = 1;
          m_pPage->m_editMode = nID == 1441 ? 1 : 0;
          m_pPage->m_timelineOn = m_pPage->m_editMode;
          m_pPage->LoadControls();
          m_pPage->SyncEditState(0, 0, 0);
          m_suppressExchange = 0;
        }
        if (m_pDoc) m_pDoc->UpdateStatusBar(nullptr);
        return TRUE;
      }
      case 1449: m_pPage->PreviousKey(); return TRUE;
      case 1450: m_pPage->NextKey(); return TRUE;
      case 1583: m_pPage->InsertKeyBefore(); return TRUE;
      case 1582: m_pPage->InsertKeyAfter(); return TRUE;
      case 1496: m_pPage->DeleteKey(); return TRUE;
      case 1167: m_pPage->CopyKeyState(); return TRUE;
      case 1168: m_pPage->PasteKeyState(); return TRUE;
      case 1435:
        Save();
        UpdateControls();
        // The page is reloaded too, as it is working on the same entry.
        m_pPage->LoadControls();
        m_pPage->UpdateControls();
        return TRUE;
      case 1822: OnClosedClicked(); return TRUE;
      case 1823: return TRUE;
      default: break;
    }
  }
  if (nCode == CBN_SELCHANGE && nID == 1821) {
    Save();
    UpdateControls();
    return TRUE;
  }
  if (left && (nID == 1430 || nID == 1154 || nID == 1155 || nID == 1156 || nID == 1158)) {
    // Saving and loading again when an edit box loses focus shows the value as stored: an ease
    // typed as 1.5 comes back as 1.
    Save();
    Load();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CTimelineDlg::OnClosedClicked() {
  Save();
  const int c = m_channel;
  if (m_closed && m_tangency != 0 && m_pEntry && c >= 0 && c <= 2) {
    // Save has just written the tangency bits, so clearing the member alone wouldn't last: Load
    // would read it back from the flags. Both bits are therefore cleared before Load runs.
    m_tangency = 0;
    SetFlag(m_pEntry->m_nInterpolation, c + 9, false, c);
    SetFlag(m_pEntry->m_nInterpolation, c + 12, false, c);
    Load();
  }
  UpdateControls();
  if (m_pPage) m_pPage->LoadControls();
}

// ---------------------------------------------------------------- sliders

void CTimelineDlg::OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  // Only dragging and the end of a scroll are handled; other scroll codes go to the base class
  // alone.
  if (m_pPage && pScrollBar && (nSBCode == kThumbTrack || nSBCode == kEndTrack)) {
    // The slider arrives typed as a scroll bar. The detour through CWnd lets dynamic_cast check
    // the real type, and for anything else the id stays 0 and matches no slider.
    auto* slider = dynamic_cast<CSliderCtrl*>(reinterpret_cast<CWnd*>(pScrollBar));
    const int id = slider ? slider->GetDlgCtrlID() : 0;
    const int pos = slider ? slider->GetPos() : static_cast<int>(nPos);
    if (id == 1431) OnScrub(pos, nSBCode == kEndTrack);
    else if (id >= 1436 && id <= 1440) OnEaseSlider(id, pos);
  }
  CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CTimelineDlg::OnEaseSlider(int id, int pos) {
  if (!m_pPage) return;
  const double v = pos * 0.0001;
  // The value goes straight into the key, and Load then brings the edit boxes up to date from
  // there.
  if (m_pKey && id == 1439) m_pKey->SetFirstCurveParameter(v);
  if (m_pKey && id == 1440) m_pKey->SetSecondCurveParameter(v);
  m_noSliderUpdate = 1;
  Load();
  m_noSliderUpdate = 0;
}

void CTimelineDlg::OnScrub(int pos, bool released) {
  if (!m_pPage || !m_pAnimation) return;
  const double v = pos * 0.0001;
  // The slider has two uses. In edit mode it previews the animation at v and picks the nearest key
  // on release; otherwise it gives the current key the new fraction v.
  if (m_pPage->IsEditMode()) {
    if (!released) {
      if (!m_scrubbing) {
        // The modified state is remembered once, at the first step of a drag, because the later
        // steps overwrite it.
        m_savedModified = m_pAnimation->m_bModified;
        m_pPage->SyncEditState(1, 0, 1);
        m_scrubbing = 1;
      }
      m_pAnimation->ApplyFraction(v, -1, nullptr, nullptr, nullptr, nullptr);
      // Previewing a fraction isn't an edit, so the flag is held at 0 during the drag and put back
      // on release.
      m_pAnimation->m_bModified = 0;
      SyncMovieTextures(v);
      if (m_pDoc) {
        m_pDoc->m_bScrubbing = 1;
        m_pDoc->RedrawAllViews(0);
      }
      return;
    }
    if (m_pDoc) m_pDoc->m_bScrubbing = 0;
    // The key of the first animated node nearest to v; the earlier of two
    // equally near keys.
    int best = 0, index = 0;
    // With keys at 0, 0.25 and 1 and a release at 0.6, the distances are 0.6, 0.35 and 0.4, so key
    // 1 is chosen and bestFraction is 0.25.
    double bestDistance = 99999.9, bestFraction = 0;
    if (auto* first = m_pAnimation->m_NodeKeys.IsEmpty()
                          ? nullptr
                          : static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetHead()))
      for (POSITION p = first->m_Keys.GetHeadPosition(); p; ++index) {
        const double f = static_cast<CKeyData*>(first->m_Keys.GetNext(p))->m_dTime;
        const double d = f > v ? f - v : v - f;
        if (d < bestDistance) {
          bestDistance = d;
          best = index;
          bestFraction = f;
        }
      }
    // Nothing is captured from the scrubbed scene: the selected key is shown
    // as it is stored.
    m_pPage->m_lastKey = -1;
    m_pPage->m_keyIndex = best;
    m_pPage->SyncEditState(0, 0, 1);
    m_pPage->LoadControls();
    // This follows the page calls so that whatever they did to the flag is replaced by the state
    // from before the drag.
    m_pAnimation->m_bModified = m_savedModified;
    m_savedModified = 0;
    m_scrubbing = 0;
    m_pPage->UpdateControls();
    // The movies go to the chosen key's fraction, not to the point where the slider was let go.
    SyncMovieTextures(bestFraction);
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
    return;
  }
  const int k = m_pPage->m_keyIndex, K = m_pPage->KeyCount();
  // The first and last keys keep their places.
  if (k <= 0 || k >= K - 1) return;
  // The page's pending edits are stored while its index and fraction still describe the key before
  // the move.
  m_pPage->SaveControls();
  m_pPage->m_fraction = v;
  m_pAnimation->SetKeyFraction(v, k);
  // The new fraction can pass a neighbouring key, so the order is restored before the page and the
  // controls are read again.
  m_pPage->ResortKeys();
  m_pPage->UpdateControls();
  // During the reloads below Load must leave the scrub slider where the user put it.
  m_updatingFraction = 1;
  m_pPage->LoadControls();
  Load();
  m_updatingFraction = 0;
  RepaintRuler();
}

void CTimelineDlg::SetScrubSlider(double f) {
  if (!m_pPage || !GetSafeHwnd()) return;
  int pos = static_cast<int>(f * 10000 + 0.5);
  if (pos > 10000) pos = 10000;
  if (pos < 1) pos = 0;
  if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(1431))) slider->SetPos(pos);
  // Load calls this method, so showing a key also moves the movies to that key's time.
  SyncMovieTextures(f);
}

// The movie backgrounds of the document's 3-D views follow the timeline:
// by fraction of the movie (setting 1) or by the time of the animation's
// period at that fraction (setting 0); other settings stay where they are.
// The views are collected on first use; each seek asks a view that is still
// open for its player, because changing its background frees the old one.
void CTimelineDlg::SyncMovieTextures(double f) {
  if (!m_pDoc) return;
  auto views = [&] {
    std::vector<CVrmlView*> open;
    for (POSITION pos = m_pDoc->GetFirstVrmlViewPosition(); pos;)
      if (CVrmlView* view = m_pDoc->GetNextVrmlView(pos)) open.push_back(view);
    return open;
  };
  const std::vector<CVrmlView*> open = views();
  // The list is filled once. A view that is opened or given a movie background later isn't added
  // to it.
  if (!m_moviesCollected) {
    m_moviesCollected = true;
    for (CVrmlView* view : open)
      if (view->m_viewDepBackground.m_bShow && view->m_viewDepBackground.m_bMovie) m_movieViews.push_back(view);
  }
  for (CVrmlView* view : m_movieViews) {
    // The stored pointer may belong to a view that has since closed, so it is compared with the
    // open ones before it is used.
    if (std::find(open.begin(), open.end(), view) == open.end()) continue;
    const CViewDepBackground& record = view->m_viewDepBackground;
    // The background settings may have changed since the views were collected, so they are tested
    // again for each seek.
    if (!record.m_bShow || !record.m_bMovie) continue;
    CMovieTextureRenderer* movie = view->GetBackgroundMovie();
    if (!movie) continue;
    // With setting 0, a duration of 8 and f = 0.25 seek to time 2; without an animation the time
    // is 0.
    if (record.m_nOption == 1) movie->SeekMovieToFraction(f, view);
    else if (record.m_nOption == 0) movie->SeekMovieToTime((m_pAnimation ? m_pAnimation->m_dDuration : 0.0) * f, view);
  }
}
