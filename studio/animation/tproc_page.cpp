// The animation page: its controls, data exchange, key and animated-node
// commands and the operations the sheet, the document and the timeline call.
// How the scene follows the page in the Edit Animation Mode is in
// tproc_sync.cpp.
#include "studio/animation/tproc_page.h"

#include <cstdio>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/timeline_dlg.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/scene_services.h"
#include "studio/scene/sensors_animation.h"

namespace {

// Built during static initialisation, so the page kind is registered before the program's main
// code runs. The lambda makes a new page object at each call.
const NodePageRegistration kRegistration(kPageTProc, []() -> CNodePage* { return new CTProcDlg; });

// The page whose Edit Animation Mode hears the transform setter.
CTProcDlg* g_pListeningPage = nullptr;
// The hook that was installed before ours. OnTransformChanged passes each call on to it, and the
// destructor puts it back.
TransformChangedFunc g_pfnPreviousTransformHook = nullptr;

// Only raises the listening page's pending flag and captures nothing here. The earlier hook still
// gets the call, even when no page listens.
void OnTransformChanged(CGroup* group) {
  if (g_pListeningPage) g_pListeningPage->SetCapturePending(1);
  if (g_pfnPreviousTransformHook) g_pfnPreviousTransformHook(group);
}

// The one (key, node) pair the status bar was last refreshed for.
int g_lastStatusKey = -2, g_lastStatusNode = -2;

// One row of the key combo box: index 2 with fraction 0.5 gives "  2: 0.500". FillKeyList and
// OnFractionEdited both use it, so a replaced row looks like the rest.
CString KeyLine(int index, double fraction) {
  CString text;
  text.Format("%3d: %5.3f", index, fraction);
  return text;
}

// Sets or clears one option bit and returns 1 if it changed, so that callers can add up the
// changes. A real change also clears bit channel + 15 of the same word, while an unchanged option
// leaves it alone. Example: flags 0x10000, bit 1, on, channel 1: bit 1 is set, giving 0x10002,
// then bit 16 is cleared, leaving 0x2 and the result 1.
int SetBit(std::int32_t& flags, int bit, bool on, int channel) {
  const std::int32_t mask = 1 << bit;
  if (((flags & mask) != 0) == on) return 0;
  if (on) flags |= mask;
  else flags &= ~mask;
  flags &= ~(1 << (channel + 15));
  return 1;
}

}  // namespace

IMPLEMENT_DYNAMIC(CTProcDlg, CNodePage)

CTProcDlg::CTProcDlg() : CNodePage(203) {
  // When a page is made while our hook is already installed, the stored previous hook is kept.
  // Storing OnTransformChanged as its own predecessor would make it call itself without end.
  g_pfnPreviousTransformHook = g_pfnTransformChanged == OnTransformChanged ? g_pfnPreviousTransformHook
                                                                          : g_pfnTransformChanged;
  g_pfnTransformChanged = OnTransformChanged;
  // The newest page takes over the listening. An older page that is still alive no longer gets the
  // pending flag from the hook.
  g_pListeningPage = this;
}

// The order matters: the scene is restored while the animation and document pointers are still in
// use, then the timeline is closed, then the snapshot objects the page owns are deleted.
// LeaveEditMode does not close the timeline, so that is done here.
CTProcDlg::~CTProcDlg() {
  // The sheet is dropping its pages: the scene is put back without
  // reloading them.
  m_pSheet = nullptr;
  LeaveEditMode();
  if (m_pTimeline) {
    CTimelineDlg* timeline = m_pTimeline;
    // The member is cleared and the timeline detached before its window is destroyed, so that
    // neither side reaches the other through an old pointer during the teardown.
    m_pTimeline = nullptr;
    timeline->Detach();
    timeline->DestroyWindow();
  }
  while (!m_snapshot.IsEmpty()) delete m_snapshot.RemoveHead();
  // Only the page that is listening now takes the hook out. If a newer page has taken over, the
  // hook has to stay for that page.
  if (g_pListeningPage == this) {
    g_pListeningPage = nullptr;
    g_pfnTransformChanged = g_pfnPreviousTransformHook;
    g_pfnPreviousTransformHook = nullptr;
  }
}

const NodePageTip* CTProcDlg::Tips(int& count) const {
  // The table is static, so the returned pointer stays valid after the call. The count is computed
  // from the table, so a new row needs no other change.
  static const NodePageTip tips[] = {
      {1101, 36500}, {1100, 36501}, {1098, 36502}, {1099, 36503}, {1090, 36504}, {1094, 36505}, {1107, 36506},
      {1108, 36507}, {1095, 36508}, {1096, 36509}, {1152, 36510}, {1097, 36511}, {1170, 36512}, {1169, 36513},
      {1167, 36514}, {1168, 36515}, {1165, 36516}, {1166, 36517}, {191, 36518},  {1066, 36519}, {1072, 36520},
      {1350, 36521}, {1351, 36522}, {1583, 36523}, {1102, 36524}, {1344, 36525}, {1345, 36526}, {1346, 36527},
      {1103, 36528}, {1104, 36529}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// Only stores the two pointers. The lists, the selection and the controls are filled later, by
// InitPage.
void CTProcDlg::AttachNode(CTProc* animation, CVrmlDoc* document) {
  m_pAnimation = animation;
  m_pDoc = document;
}

void CTProcDlg::InitPage() {
  static const UINT kBitmaps[7] = {208, 209, 279, 280, 304, 305, 306};
  static const struct {
    // Nine buttons share seven bitmaps: the key and the node step buttons use the same two images.
    // The image number is an index into kBitmaps and m_images.
    int button, image;
  } kButtons[] = {{1107, 0}, {1108, 1}, {1169, 0}, {1170, 1}, {1167, 2}, {1168, 3}, {1165, 4}, {1166, 5}, {191, 6}};
  for (int i = 0; i < 7; ++i)
    if (!m_images[i].GetSafeHandle()) m_images[i].LoadBitmap(kBitmaps[i]);
  for (const auto& b : kButtons)
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(b.button)); button && m_images[b.image].GetSafeHandle())
      button->SetBitmap(m_images[b.image]);
  // The lists are filled first, because KeyCount below reads the number of rows in the key combo
  // box and LoadControls can only select rows that exist.
  FillNodeList();
  FillKeyList();
  for (int id : {1091, 1092, 1093, 1343, 1347, 1348, 1349, 1102, 1344, 1345, 1346, 1103, 1104, 1352})
    if (CWnd* c = GetDlgItem(id)) c->ShowWindow(SW_HIDE);
  // The items are added only to an empty combo box, so a second initialisation does not repeat
  // them.
  if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1102)); combo && combo->GetCount() == 0)
    for (const char* item : {"Swell", "Bend", "Twist", "Blurr"}) combo->AddString(item);
  // A selection made before the window existed is kept; only an unset index (-1) becomes the first
  // node or key.
  if (m_nodeIndex < 0 && m_pAnimation && m_pAnimation->GetAnimatedNodeCount() > 0) m_nodeIndex = 0;
  if (m_keyIndex < 0 && KeyCount() > 0) m_keyIndex = 0;
  SyncEditState(0, 0, 0);
  LoadControls();
  UpdateControls();
}

// ---------------------------------------------------------------- data exchange

int CTProcDlg::KeyCount() {
  // With a window, the rows of the combo box are counted, not the keys of the animation. After
  // keys are added or removed the count is therefore old until FillKeyList has run.
  if (auto* combo = HasWindow() ? dynamic_cast<CComboBox*>(GetDlgItem(1090)) : nullptr) return combo->GetCount();
  return m_pAnimation && m_pAnimation->GetAnimatedNodeCount() > 0 ? m_pAnimation->GetKeyCount() : 0;
}

CNodeKeyData* CTProcDlg::EntryAt(int index) {
  // Indexes outside the list give null, so callers can pass m_nodeIndex even when it is -1. The
  // index is the same as the row in the node combo box.
  if (!m_pAnimation || index < 0 || index >= m_pAnimation->m_NodeKeys.GetCount()) return nullptr;
  return static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetAt(m_pAnimation->m_NodeKeys.FindIndex(index)));
}

int CTProcDlg::GetActiveChannel() {
  // Maps the document's transform mode to a channel: 2 to 0, 3 to 1, 1 and 5 to 2, 22 to 3. With
  // no document, or in another mode, the result is 0.
  switch (m_pDoc ? m_pDoc->m_nTransformMode : 2) {
    case 2: return 0;
    case 3: return 1;
    case 1:
    case 5: return 2;
    case 22: return 3;
    default: return 0;
  }
}

// Works in both directions. Loading first copies the animation's values into the members and then
// the members into the controls; saving reads the controls and then stores the members into the
// animation. Since saving also overwrites m_keyIndex and m_nodeIndex with the combo selections,
// code that changes an index must save before it sets the new value, not after.
void CTProcDlg::DoDataExchange(CDataExchange* pDX) {
  // Taken before the exchange, because DDX_CBIndex below replaces m_keyIndex with the newly chosen
  // row while the fraction edit still holds the value of the old key.
  const int keyBefore = m_keyIndex;
  const int channel = GetActiveChannel();
  if (!pDX->m_bSaveAndValidate && m_pAnimation) {
    m_easeInOut = m_pAnimation->m_bEaseInOut ? 1 : 0;
    CNodeKeyData* entry = nullptr;
    // If there is no current key, the fraction, spline and closed members keep their earlier
    // values.
    if (CKeyData* key = m_pAnimation->GetKey(m_nodeIndex, m_keyIndex, &entry)) {
      m_fraction = key->m_dTime;
      // The spline option is bit channel and the closed option is bit channel + 3, so channel 1
      // uses bits 1 and 4. Channel 3 has neither option and shows both as off.
      m_spline = channel < 3 && (entry->m_nInterpolation & (1 << channel)) ? 1 : 0;
      m_closed = channel < 3 && (entry->m_nInterpolation & (1 << (channel + 3))) ? 1 : 0;
      if (m_pTimeline) m_pTimeline->SetKey(entry, key, false);
    }
  }
  CNodePage::DoDataExchange(pDX);
  DDX_Check(pDX, 1101, m_timelineOn);
  DDX_Text(pDX, 1100, m_period);
  DDX_Text(pDX, 1094, m_fraction);
  DDX_CBIndex(pDX, 1090, m_keyIndex);
  DDX_Check(pDX, 1098, m_loop);
  DDX_Check(pDX, 1099, m_autoStart);
  DDX_CBIndex(pDX, 1095, m_nodeIndex);
  DDX_Text(pDX, 1463, m_cycleCount);
  DDX_Check(pDX, 1066, m_editSpine);
  DDX_Check(pDX, 1072, m_editCrossSection);
  // The Spine Fusion radios are not in one run of ids: one check each.
  int forward = m_spineFusion == 0, off = m_spineFusion == 1, back = m_spineFusion == 2;
  DDX_Check(pDX, 1350, forward);
  DDX_Check(pDX, 1351, off);
  DDX_Check(pDX, 1583, back);
  // Turns three separate checks back into one value: forward gives 0, back gives 2, and anything
  // else, including no check at all, gives 1 (off).
  if (pDX->m_bSaveAndValidate) m_spineFusion = forward ? 0 : back ? 2 : 1;
  DDX_Check(pDX, 1105, m_spline);
  DDX_Check(pDX, 1106, m_easeInOut);
  DDX_Check(pDX, 1819, m_closed);
  static const int kChannelIds[5] = {1444, 1447, 1446, 1450, 1451};
  for (int i = 0; i < 5; ++i) DDX_Check(pDX, kChannelIds[i], m_channelChecks[i]);

  if (pDX->m_bSaveAndValidate && m_pAnimation) {
    // The fraction edit always belongs to the key that was current before.
    m_pAnimation->SetKeyFraction(m_fraction, keyBefore);
    int changes = 0;
    if ((m_easeInOut != 0) != (m_pAnimation->m_bEaseInOut != 0)) {
      m_pAnimation->m_bEaseInOut = m_easeInOut ? 1 : 0;
      ++changes;
    }
    CNodeKeyData* entry = nullptr;
    CKeyData* key = m_pAnimation->GetKey(m_nodeIndex, m_keyIndex, &entry);
    if (key && channel < 3) {
      changes += SetBit(entry->m_nInterpolation, channel, m_spline != 0, channel);
      changes += SetBit(entry->m_nInterpolation, channel + 3, m_closed != 0, channel);
    }
    if (m_pTimeline && key) m_pTimeline->SetKey(entry, key, true);
    m_pAnimation->SetModified(changes);
    if (changes) {
      // Bits 15 to 17 (0x38000) are the ones SetBit clears singly for channels 0 to 2. Here all
      // three are cleared, since a change of ease in/out is not tied to one channel.
      if (m_pCurrentEntry) m_pCurrentEntry->m_nInterpolation &= ~0x38000;
      RedrawViews();
    }
  }
  // Exchanges run often, so the status bar is refreshed here only when the key or node differs
  // from the last refresh.
  if (m_keyIndex != g_lastStatusKey || m_nodeIndex != g_lastStatusNode) {
    g_lastStatusKey = m_keyIndex;
    g_lastStatusNode = m_nodeIndex;
    if (m_pDoc) m_pDoc->UpdateStatusBar(nullptr);
  }
}

void CTProcDlg::SaveControls() {
  if (HasWindow()) UpdateData(TRUE);
}

void CTProcDlg::LoadControls() {
  if (HasWindow()) UpdateData(FALSE);
}

// Rows come from the keys of the first animated node, which stands for all nodes here. Refilling
// drops the combo selection, so callers follow with LoadControls before anything saves the
// controls; otherwise the lost selection would be read back into m_keyIndex.
void CTProcDlg::FillKeyList() {
  if (auto* combo = HasWindow() ? dynamic_cast<CComboBox*>(GetDlgItem(1090)) : nullptr) {
    combo->ResetContent();
    if (CNodeKeyData* first = EntryAt(0)) {
      int index = 0;
      for (POSITION pos = first->m_Keys.GetHeadPosition(); pos; ++index)
        combo->AddString(KeyLine(index, static_cast<CKeyData*>(first->m_Keys.GetNext(pos))->m_dTime));
    }
  }
  if (m_pTimeline) m_pTimeline->RepaintRuler();
}

void CTProcDlg::FillNodeList() {
  auto* combo = HasWindow() ? dynamic_cast<CComboBox*>(GetDlgItem(1095)) : nullptr;
  if (!combo || !m_pAnimation) return;
  combo->ResetContent();
  for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos));
    CNode__* node = entry->m_pNode;
    CString name;
    // An H-Anim node is listed by its H-Anim name if it has one, other nodes by their DEF name. An
    // entry without a node still gets an empty row, so that row numbers keep matching EntryAt.
    if (node && node->AsHAnimNode(false) && node->GetHAnimName()) name = node->GetHAnimName();
    else if (node) name = node->m_strDefName;
    combo->AddString(name);
  }
}

// ---------------------------------------------------------------- enabling

void CTProcDlg::EnableItem(int id, bool on) {
  if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
}

// Brings the enabled state of the page and of the open timeline in line with the mode, the current
// key and the kind of geometry. It changes no values, so it can follow any command.
void CTProcDlg::UpdateControls() {
  if (!HasWindow() || !m_pAnimation) return;
  auto timelineEnable = [this](int id, bool on) {
    // Some ids exist in both windows with different roles: 1583 is a Spine Fusion radio on the
    // page and a separate control in the timeline.
    if (m_pTimeline) m_pTimeline->EnableControl(id, on);
  };
  const bool fusion = m_pDoc && m_pDoc->GetSpineKeyEditTargets(nullptr) != 0;
  for (int id : {1350, 1351, 1583}) EnableItem(id, fusion);
  const bool any = m_pAnimation->GetAnimatedNodeCount() > 0;
  EnableItem(1105, any);
  EnableItem(1106, any);
  if (!any) {
    for (int id : {1101, 1094, 1097, 1152, 1165, 1166, 191, 1167, 1168}) EnableItem(id, false);
    for (int id : {1583, 1582, 1496, 1167, 1168}) timelineEnable(id, false);
  } else {
    const int K = KeyCount(), k = m_keyIndex;
    EnableItem(1101, true);
    // These ranges match what InsertKey(k - 1), InsertKey(k) and DeleteKey accept. With 5 keys and
    // k = 4, the first control is on and the other two are off.
    timelineEnable(1583, k > 0);
    timelineEnable(1582, k < K - 1);
    timelineEnable(1496, k > 0 && k < K - 1);
    // The first and last keys hold the ends of the animation, so only the keys between them can
    // have their fraction edited.
    EnableItem(1094, k > 0 && k < K - 1);
    EnableItem(1097, !m_editMode);
    EnableItem(1152, !m_editMode);
    for (int id : {1167, 1168, 1165, 1166, 191}) EnableItem(id, m_editMode != 0);
    timelineEnable(1167, m_editMode != 0);
    timelineEnable(1168, m_editMode != 0);
  }
  EnableItem(1096, !m_editMode);
  // Asking for key 0 makes sure that the entry exists and has a key; otherwise the kind is taken
  // from null.
  const int kind = EntryGeometryKind(m_pAnimation->GetKey(m_nodeIndex, 0) ? EntryAt(m_nodeIndex) : nullptr);
  EnableItem(1066, m_editMode && (kind == kNodeSweep || kind == kNodeSculpture));
  EnableItem(1072, m_editMode && (kind == kNodeExtrusion || kind == kNodeSweep || kind == kNodeSculpture));
  if (m_pTimeline) {
    m_pTimeline->RepaintRuler();
    m_pTimeline->UpdateControls();
  }
  if (m_pDoc) m_pDoc->UpdateStatusBar(nullptr);
}

// ---------------------------------------------------------------- commands

BOOL CTProcDlg::OnCommand(UINT nID, UINT nCode) {
  const bool click = nCode == BN_CLICKED, left = nCode == EN_KILLFOCUS, select = nCode == CBN_SELCHANGE;
  if (click) {
    switch (nID) {
      // The save reads the check box into m_timelineOn first; the mode then follows that value.
      case 1101: SaveControls(); SetKeyEditMode(m_timelineOn != 0); return TRUE;
      case 1098: ApplyPage(); return TRUE;
      case 1099:
        SaveControls();
        if (m_pAnimation) m_pAnimation->SetAutoStart(m_autoStart);
        return TRUE;
      case 1107: NextKey(); return TRUE;
      case 1108: PreviousKey(); return TRUE;
      case 1096:
      case 1152:
        // Remembers which button started the picking: 1 replaces the current entry's node, 0 adds
        // a node. OnNodePicked uses it when the user picks a node in tool mode 28.
        m_pickMode = nID == 1152 ? 1 : 0;
        if (m_pDoc) m_pDoc->SetToolMode(28, false);
        return TRUE;
      case 1097: RemoveCurrentEntry(); return TRUE;
      case 1170: NextNode(); return TRUE;
      case 1169: PreviousNode(); return TRUE;
      case 1167: CopyKeyState(); return TRUE;
      case 1168: PasteKeyState(); return TRUE;
      case 1165: SetAllKeysToCurrent(1); return TRUE;
      case 1166: SetAllKeysToCurrent(2); return TRUE;
      case 191: SetAllKeysToCurrent(4); return TRUE;
      case 1066:
      case 1072: SaveControls(); SyncEditState(0, 0, 0); return TRUE;
      case 1350:
      case 1351:
      case 1583: SaveControls(); return TRUE;
      case 1105:
      case 1106:
        SaveControls();
        UpdateControls();
        RefreshTimeline();
        return TRUE;
      case 1819: OnClosedClicked(); return TRUE;
      case 1444:
      case 1447:
      case 1446:
      case 1450:
      case 1451:
        SaveControls();
        LoadControls();
        UpdateControls();
        RedrawViews();
        return TRUE;
      case 1308: return TRUE;
      default: break;
    }
  }
  if (left) {
    switch (nID) {
      case 1100:
      case 1463: ApplyPage(); return TRUE;
      case 1094: OnFractionEdited(); return TRUE;
      default: break;
    }
  }
  if (select && (nID == 1090 || nID == 1095)) {
    SaveControls();
    SyncEditState(0, 0, 0);
    if (nID == 1090) LoadControls();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}

void CTProcDlg::ApplyPage() {
  // Saving first makes sure that a value still being typed is in the members before the sheet
  // applies the page.
  SaveControls();
  if (m_pSheet) m_pSheet->ApplyToNode(nullptr);
}

void CTProcDlg::RedrawViews() {
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CTProcDlg::RefreshTreeItems() {
  if (m_pDoc) m_pDoc->RefreshTreeItems(nullptr, false);
}

void CTProcDlg::RefreshTimeline() {
  if (m_pTimeline) m_pTimeline->Refresh();
}

void CTProcDlg::RefreshEditState() {
  SaveControls();
  SyncEditState(0, 0, 0);
  RefreshTreeItems();
}

void CTProcDlg::ToggleKeyEditMode() {
  if (m_pDoc) m_pDoc->StopLiveModes();
  if (m_pAnimation && m_pAnimation->GetAnimatedNodeCount() > 0) {
    // The new state is the opposite of whether a timeline is open, not of the old check. It is
    // loaded into the check box before the mode changes, because SetKeyEditMode saves the controls
    // and would otherwise read the old check back.
    m_timelineOn = m_pTimeline ? 0 : 1;
    LoadControls();
    SetKeyEditMode(m_timelineOn != 0);
  }
  if (m_pDoc) m_pDoc->UpdateStatusBar(nullptr);
}

// The mode flag and the timeline window are handled apart. The scene is synchronised only when the
// flag changes, yet the window is opened or closed in any case, so the call also closes a timeline
// left open after the mode was already turned off.
void CTProcDlg::SetKeyEditMode(bool on) {
  if ((on ? 1 : 0) != m_editMode) {
    m_editMode = on ? 1 : 0;
    if (HasWindow()) RefreshEditState();
  }
  if (on) {
    OpenTimeline(-1);
  } else if (m_pTimeline) {
    CTimelineDlg* timeline = m_pTimeline;
    m_pTimeline = nullptr;
    timeline->Detach();
    timeline->DestroyWindow();
  }
}

// Synchronises even if the mode was already off, and returns whether it was on. The timeline
// window stays open; closing it is left to the caller.
bool CTProcDlg::LeaveEditMode() {
  const bool was = m_editMode != 0;
  m_editMode = 0;
  SyncEditState(0, 0, 0);
  if (was) RefreshTreeItems();
  return was;
}

void CTProcDlg::OpenTimeline(int channel) {
  if (m_pTimeline || !m_pAnimation) return;
  CNodeKeyData* entry = nullptr;
  CKeyData* key = m_pAnimation->GetKey(m_nodeIndex, m_keyIndex, &entry);
  if (channel < 0) channel = GetActiveChannel();
  // The timeline handles channels 0 to 2 only. For channel 3 it opens on channel 0, and the
  // sheet's edit mode is switched to match.
  if (channel > 2) {
    channel = 0;
    if (m_pSheet) m_pSheet->SetEditModeQuiet(0, true);
  }
  auto* timeline = new CTimelineDlg(this, m_pAnimation, m_pDoc, entry, key, channel);
  if (!timeline->Create()) {
    delete timeline;
    return;
  }
  // The member is set only once the window exists, so a failed Create leaves the page without a
  // timeline and the object is deleted here.
  m_pTimeline = timeline;
  if (m_pDoc) m_pDoc->UpdateStatusBar(nullptr);
  timeline->SetKey(entry, key, false);
  if (m_pDoc) m_pDoc->ArrangeViewWindows();
}

void CTProcDlg::OnNodePicked(CNode__* node) {
  // Picks are ignored in the Edit Animation Mode, in line with UpdateControls, which disables the
  // Add and Change buttons there.
  if (!node || m_editMode || !m_pAnimation) return;
  if (m_pickMode == 1) {
    m_pAnimation->SetAnimatedNodeAt(node, m_nodeIndex);
    FillNodeList();
    LoadControls();
    return;
  }
  m_pAnimation->AddAnimatedNode(node, false, 5);
  FillNodeList();
  FillKeyList();
  // The new entry is taken to be the last one, so it becomes the current node. The first node also
  // brings the first keys, which is why the key list is refilled and an unset key index becomes 0.
  m_nodeIndex = m_pAnimation->GetAnimatedNodeCount() - 1;
  if (m_nodeIndex < 0) m_nodeIndex = 0;
  if (m_keyIndex < 0) m_keyIndex = 0;
  LoadControls();
  UpdateControls();
}

CNode__* CTProcDlg::GetSelectedAnimatedNode() {
  // Outside the mode the result is null, even if an entry is still remembered.
  return m_editMode && m_pCurrentEntry ? m_pCurrentEntry->m_pNode : nullptr;
}

CNode__* CTProcDlg::GetEditTarget() {
  if (m_pCurrentEntry) {
    // While a sweep's spine is edited, its current vertebra is the target; otherwise it is the
    // transform of the entry's node, and without a current entry the animation's own transform.
    if (auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(m_pCurrentEntry)); sweep && sweep->m_editSpine)
      if (CGroup* vertebra = sweep->GetCurrentVertebra()) return vertebra;
    return m_pCurrentEntry->m_pNode ? m_pCurrentEntry->m_pNode->FindTransform() : nullptr;
  }
  return m_pAnimation ? m_pAnimation->FindTransform() : nullptr;
}

// Negative indexes leave the node or key as it is, and indexes past the end go back to 0. Without
// a window the values are only stored, for InitPage to show later.
void CTProcDlg::SetKeyEditState(int nodeIndex, int keyIndex, int editSpine, int editCrossSection) {
  SaveControls();
  if (nodeIndex >= 0) m_nodeIndex = nodeIndex;
  if (keyIndex >= 0) m_keyIndex = keyIndex;
  if (m_keyIndex >= KeyCount()) m_keyIndex = 0;
  if (m_pAnimation && m_nodeIndex >= m_pAnimation->GetAnimatedNodeCount()) m_nodeIndex = 0;
  m_editSpine = editSpine;
  m_editCrossSection = editCrossSection;
  if (HasWindow()) {
    SyncEditState(0, 0, 0);
    LoadControls();
  }
}

void CTProcDlg::SetCurrentKey(int k) {
  if (!HasWindow()) {
    m_keyIndex = k;
    return;
  }
  // The order used across the page: save while the old key is still selected, change the index,
  // synchronise the scene, then load the new key's values.
  SaveControls();
  if (k < 0 || k >= KeyCount()) k = 0;
  m_keyIndex = k;
  if (m_editMode) SyncEditState(0, 0, 0);
  LoadControls();
  UpdateControls();
}

void CTProcDlg::SelectEntryOfNode(CNode__* node) {
  if (!m_editMode || !m_pAnimation || !node) return;
  int index = 0;
  for (POSITION pos = m_pAnimation->m_NodeKeys.GetHeadPosition(); pos; ++index)
    if (static_cast<CNodeKeyData*>(m_pAnimation->m_NodeKeys.GetNext(pos))->m_pNode == node) {
      SaveControls();
      m_nodeIndex = index;
      SyncEditState(0, 0, 0);
      LoadControls();
      return;
    }
}

// Steps forward and wraps, so with 4 keys index 3 is followed by 0. An index outside the list
// changes nothing; the result is 1 in both cases.
int CTProcDlg::NextKey() {
  const int K = KeyCount();
  if (m_keyIndex < 0 || m_keyIndex >= K) return 1;
  SaveControls();
  m_keyIndex = m_keyIndex + 1 >= K ? 0 : m_keyIndex + 1;
  SyncEditState(0, 0, 0);
  LoadControls();
  return 1;
}

int CTProcDlg::PreviousKey() {
  const int K = KeyCount();
  if (m_keyIndex < 0 || m_keyIndex >= K) return 1;
  SaveControls();
  m_keyIndex = m_keyIndex - 1 < 0 ? K - 1 : m_keyIndex - 1;
  SyncEditState(0, 0, 0);
  LoadControls();
  return 1;
}

// In the mode, with a sweep whose spine is edited, or whose cross-section is edited and has
// section keys, this steps through the vertebrae. In other cases it steps through the animated
// nodes. Both wrap: with 6 vertebrae, 5 is followed by 0.
void CTProcDlg::NextNode() {
  SaveControls();
  if (!m_pAnimation) return;
  auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(EntryAt(m_nodeIndex)));
  if (m_editMode && sweep &&
      (m_editSpine || (m_editCrossSection && m_pCurrentEntry && m_pCurrentEntry->GetSectionKeyCount() != 0))) {
    int index = sweep->m_currentVertebra + 1;
    if (index < 0 || index > sweep->GetVertebraCount()) index = 0;
    if (index == sweep->GetVertebraCount()) index = 0;
    sweep->m_currentVertebra = index;
  } else {
    const int count = m_pAnimation->GetAnimatedNodeCount();
    if (count == 0) return;
    m_nodeIndex = m_nodeIndex + 1 >= count ? 0 : m_nodeIndex + 1;
  }
  SyncEditState(0, 0, 0);
  LoadControls();
}

void CTProcDlg::PreviousNode() {
  SaveControls();
  if (!m_pAnimation) return;
  auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(EntryAt(m_nodeIndex)));
  if (m_editMode && sweep &&
      (m_editSpine || (m_editCrossSection && m_pCurrentEntry && m_pCurrentEntry->GetSectionKeyCount() != 0))) {
    const int count = sweep->GetVertebraCount();
    int index = sweep->m_currentVertebra - 1;
    // Stepping back from vertebra 0 gives -1 and wraps to the last one; an index left too high by
    // a longer spine also goes to the last.
    if (index < 0 || index > count) index = count - 1;
    sweep->m_currentVertebra = index;
  } else {
    const int count = m_pAnimation->GetAnimatedNodeCount();
    if (count == 0) return;
    m_nodeIndex = m_nodeIndex - 1 < 0 ? count - 1 : m_nodeIndex - 1;
  }
  SyncEditState(0, 0, 0);
  LoadControls();
}

void CTProcDlg::SelectVertebra(int index) {
  SaveControls();
  if (!m_editMode || !m_editSpine) return;
  auto* sweep = dynamic_cast<CSweep*>(EntryGeometry(EntryAt(m_nodeIndex)));
  if (!sweep) return;
  sweep->SelectVertebra(index);
  SyncEditState(0, 0, 0);
}

void CTProcDlg::SetSpineEditing(int value) {
  SaveControls();
  const int kind = EntryGeometryKind(EntryAt(m_nodeIndex));
  if (!m_editMode || (kind != kNodeSweep && kind != kNodeSculpture)) return;
  const int before = m_editSpine;
  // A value of 1 or more turns spine editing on, 0 toggles it and a negative value turns it off.
  m_editSpine = value >= 1 ? 1 : value == 0 ? !m_editSpine : 0;
  if (before != m_editSpine) {
    LoadControls();
    SyncEditState(0, 0, 0);
  }
}

int CTProcDlg::GetSpineFusion() {
  SaveControls();
  // Converts the radio value 0, 1 or 2 to a direction of -1, 0 or 1; SetSpineFusion does the
  // reverse. Without spine targets in the document the direction is 0.
  if (m_pDoc && m_pDoc->GetSpineKeyEditTargets(nullptr)) return m_spineFusion - 1;
  return 0;
}

void CTProcDlg::SetSpineFusion(int direction) {
  m_spineFusion = direction + 1;
  LoadControls();
}

CString CTProcDlg::FormatEditStatus() {
  CString text;
  CNodeKeyData* entry = nullptr;
  // The text stays empty unless there is a document, a current key and a node in its entry.
  if (!m_pAnimation || !m_pDoc || !m_pAnimation->GetKey(m_nodeIndex, m_keyIndex, &entry) || !entry->m_pNode)
    return text;
  const CString animationLabel = m_pDoc->GetNodeLabel(m_pAnimation);
  const CString nodeLabel = m_pDoc->GetNodeLabel(entry->m_pNode);
  const double fraction = m_pAnimation->GetKeyFraction(m_keyIndex);
  auto* sweep = m_pCurrentEntry ? dynamic_cast<CSweep*>(EntryGeometry(m_pCurrentEntry)) : nullptr;
  if (m_editSpine && sweep)
    text.Format("Editing %s; Animated Node:%s; Key# %d; Frac = %5.3f; Spine# %d", animationLabel.GetString(),
                nodeLabel.GetString(), m_keyIndex, fraction, sweep->GetCurrentVertebraIndex());
  else
    text.Format("Editing %s;   Animated Node:%s;   Key# %d;  Key Fraction = %5.3f; Time = %6.2f",
                animationLabel.GetString(), nodeLabel.GetString(), m_keyIndex, fraction,
                fraction * m_pAnimation->m_dDuration);
  return text;
}

// ---------------------------------------------------------------- keys

bool CTProcDlg::SuspendEditMode() {
  const bool wasOn = m_editMode != 0;
  if (wasOn) {
    m_editMode = 0;
    // The first argument skips the capture: the key list is about to change, so the scene must not
    // be stored into a key on the way out.
    SyncEditState(1, 0, 0);
  }
  return wasOn;
}

void CTProcDlg::ResumeEditMode(bool wasOn) {
  if (!wasOn) return;
  m_editMode = 1;
  SyncEditState(0, 0, 0);
}

void CTProcDlg::InsertKey(int k) {
  SaveControls();
  const int K = KeyCount();
  // A key can only go between two existing ones, so k runs from 0 to K - 2. This also turns away
  // InsertKeyBefore at the first key, which passes -1. With 3 keys and k = 1 the new key gets
  // index 2 and becomes current.
  if (!m_pAnimation || K <= 0 || k < 0 || k >= K - 1) return;
  const bool wasOn = SuspendEditMode();
  if (!m_pAnimation->InsertKeyAfter(k)) {
    RefreshTreeItems();
    return;
  }
  FillKeyList();
  m_keyIndex = k + 1;
  LoadControls();
  ResumeEditMode(wasOn);
  UpdateControls();
}

void CTProcDlg::DeleteKey() {
  SaveControls();
  const int K = KeyCount();
  // Neither the first nor the last key goes.
  if (!m_pAnimation || K <= 0 || m_keyIndex <= 0 || m_keyIndex >= K - 1) return;
  const bool wasOn = SuspendEditMode();
  if (!m_pAnimation->DeleteKey(m_keyIndex)) {
    RefreshTreeItems();
    return;
  }
  FillKeyList();
  // m_keyIndex is not changed, so the key after the deleted one becomes current: with 5 keys,
  // deleting key 2 selects the old key 3. The index stays in range because the last key cannot be
  // deleted.
  LoadControls();
  ResumeEditMode(wasOn);
  UpdateControls();
}

void CTProcDlg::RemoveCurrentEntry() {
  SaveControls();
  if (!m_pAnimation || m_nodeIndex < 0 || m_nodeIndex >= m_pAnimation->GetAnimatedNodeCount()) return;
  const bool wasOn = m_editMode != 0;
  const bool single = m_pAnimation->GetAnimatedNodeCount() == 1;
  if (wasOn) {
    m_editMode = 0;
    SyncEditState(single ? 0 : 1, 0, 0);
  }
  if (!m_pAnimation->DeleteAnimatedNode(m_nodeIndex)) {
    RefreshTreeItems();
    return;
  }
  // The deleted entry must not be reached again through this pointer, and the calls below use it.
  m_pCurrentEntry = nullptr;
  FillNodeList();
  m_nodeIndex = 0;
  if (m_pAnimation->GetAnimatedNodeCount() == 0) {
    // With no nodes left there is nothing to select and the mode cannot resume. The flag is
    // already 0 here, so SetKeyEditMode only closes the timeline.
    m_nodeIndex = m_keyIndex = -1;
    FillKeyList();
    if (wasOn) {
      m_timelineOn = 0;
      SetKeyEditMode(false);
    }
  }
  LoadControls();
  if (wasOn && m_pAnimation->GetAnimatedNodeCount() > 0) ResumeEditMode(true);
  UpdateControls();
  // The tree is refreshed only if the mode ended up different, as when the last node was removed.
  if (wasOn != (m_editMode != 0)) RefreshTreeItems();
}

// The argument takes the values 1, 2 and 4 that OnCommand passes, not the channel numbers 0 to 3
// of GetActiveChannel.
void CTProcDlg::SetAllKeysToCurrent(int channel) {
  if (!m_editMode || !m_pAnimation) return;
  m_pAnimation->CopyCurrentValueToAllKeys(m_nodeIndex, m_keyIndex, channel);
  RefreshTimeline();
  if (m_pTimeline) m_pTimeline->RepaintRuler();
  if (channel == 1) RedrawViews();
}

void CTProcDlg::OnClosedClicked() {
  SaveControls();
  const int channel = GetActiveChannel();
  // A closed channel has the tangency None (outside the mode the entry of
  // the current node is the one shown).
  CNodeKeyData* entry = m_pCurrentEntry ? m_pCurrentEntry : EntryAt(m_nodeIndex);
  if (m_closed && entry && channel < 3) {
    // For channel 1 these calls clear bits 10 and 13. Each one that changes something also clears
    // bit 16.
    SetBit(entry->m_nInterpolation, channel + 9, false, channel);
    SetBit(entry->m_nInterpolation, channel + 12, false, channel);
  }
  UpdateControls();
  RefreshTimeline();
}

void CTProcDlg::OnFractionEdited() {
  SaveControls();
  const int K = KeyCount();
  if (m_keyIndex > 0 && m_keyIndex < K - 1) {
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1090))) {
      // Deleting and reinserting replaces the row's text with the fraction the animation now
      // holds, which may not be the text typed. Deleting the selected row drops the selection, so
      // it is set again before the controls are next saved.
      combo->DeleteString(m_keyIndex);
      combo->InsertString(m_keyIndex, KeyLine(m_keyIndex, m_pAnimation->GetKeyFraction(m_keyIndex)));
      combo->SetCurSel(m_keyIndex);
    }
    ResortKeys();
    UpdateControls();
    LoadControls();
  }
}

// Keeps the edited key current when its new fraction moves it past a neighbour. Its pointer is
// remembered before the sort and looked up after it: with fractions 0, 0.25, 0.5 and 1, changing
// key 1 to 0.6 makes it key 2. If SortKeys reports no change, the list and index are left alone.
void CTProcDlg::ResortKeys() {
  if (!m_pAnimation) return;
  CNodeKeyData* first = EntryAt(0);
  CKeyData* edited = first ? static_cast<CKeyData*>(first->m_Keys.GetAt(first->m_Keys.FindIndex(m_keyIndex)))
                           : nullptr;
  if (!m_pAnimation->SortKeys()) return;
  if (first && edited) {
    int index = 0;
    for (POSITION pos = first->m_Keys.GetHeadPosition(); pos; ++index)
      if (first->m_Keys.GetNext(pos) == edited) {
        m_keyIndex = index;
        break;
      }
  }
  FillKeyList();
}

// ---------------------------------------------------------------- the sheet's view

CTProcDlg* FindAnimationPage(CNodePropSheet* sheet) {
  // The cast also gives null when the sheet has no such page, so callers need only one test.
  return sheet ? dynamic_cast<CTProcDlg*>(sheet->Page(kPageTProc)) : nullptr;
}
