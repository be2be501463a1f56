/*
 * Edits a Background node through two property pages, one for face images, panorama and bound
 * flag, the other for sky and ground colour keys. UpdateData drives both: a write pass (FALSE)
 * loads the node's values into the controls, and a read pass (TRUE) stores the controls in the
 * node under the face or key that was shown. Handlers therefore read first, then change the
 * selection or the node, then write. On the colour page the key list, sliders, swatch and graph
 * all follow m_nGround and m_nKey, which FillList clamps and re-sorts. The bound flag alone waits
 * for ApplyBackgroundPages.
 */
#include "studio/properties/background_pages.h"

#include <cmath>
#include <cstdlib>

#include "platform/ui/commdlg.h"
#include "studio/view/image_file_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/export/dependent_files.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/shell/studio_app.h"

namespace {

// Constructing these two objects during static initialisation registers the page factories; no
// other code here refers to them.
const NodePageRegistration kBackGRegistration(kPageBackG, []() -> CNodePage* { return new CBackGDlg; });
const NodePageRegistration kBackG2Registration(kPageBackG2, []() -> CNodePage* { return new CBackGDlg2; });

// The node keeps key angles in radians and the page works in degrees, so 180 on the page is stored
// as about 3.14159.
constexpr double kDegreesPerRadian = 57.29577951308;
constexpr double kRadiansPerDegree = 0.017453292519944003;

// The face radios in face order (front, back, right, left, top, bottom).
constexpr int kFaceRadios[6] = {1135, 1136, 1137, 1092, 1093, 1094};

// Gives null for a null node or one of another type, which is why the pages test m_pNode before
// using it.
CBackG* BackgroundOf(CNode__* node) { return dynamic_cast<CBackG*>(node); }

void Enable(CWnd* page, int id, bool on) {
  if (CWnd* control = page->GetDlgItem(id)) control->EnableWindow(on ? TRUE : FALSE);
}

// Points at the node's own list, not a copy, so adding to it changes the node. Null only when
// there is no node.
CObList* KeyList(CBackG* node, int ground) {
  if (!node) return nullptr;
  return ground ? &node->m_GroundColors : &node->m_SkyColors;
}

}  // namespace

// ------------------------------------------------------------- faces

IMPLEMENT_DYNAMIC(CBackGDlg, CNodePage)

CBackGDlg::CBackGDlg() : CNodePage(233) {}

const NodePageTip* CBackGDlg::Tips(int& count) const {
  // Static, so the pointer handed back stays valid after the call.
  static const NodePageTip tips[] = {{1135, 37000}, {1136, 37001}, {1092, 37002}, {1137, 37003},
                                     {1093, 37004}, {1094, 37005}, {1131, 37006}, {1132, 37007},
                                     {1258, 37008}, {1130, 37009}, {1396, 37010}, {1466, 37011}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// Makes no read pass: the controls still show the former node, and reading them would store its
// URLs in the new one. Before the window exists only the members are set, and InitPage shows them
// later.
void CBackGDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pNode = BackgroundOf(node);
  m_pDoc = document;
  if (m_pNode) {
    m_bBoundInitially = m_pNode->m_bBoundInitially ? 1 : 0;
    // Only the random choice is recovered from the node; otherwise the list shows no selection
    // (-1).
    m_nPanorama = m_pNode->m_bRandomPanorama ? 0 : -1;
  }
  if (HasWindow()) UpdateData(FALSE);
}

void CBackGDlg::InitPage() {
  if (m_browseBitmap.LoadBitmap(277))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1132))) b->SetBitmap(m_browseBitmap);
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1396))) {
    list->ResetContent();
    // "Random" takes entry 0 ahead of the application's names, hence the entry - 1 in
    // ChoosePanorama. The list must be filled before UpdateData selects by index.
    list->AddString("Random");
    if (CStudioApp* app = CStudioApp::Get())
      for (int i = 0; i < app->m_panoramaNames.GetSize(); ++i) list->AddString(app->m_panoramaNames[i]);
  }
  m_nPanorama = m_pNode && m_pNode->m_bRandomPanorama ? 0 : -1;
  UpdateData(FALSE);
}

void CBackGDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // Taken before the radios are read, because that changes m_nFace. With front (0) shown and left
  // clicked, the texts are stored under 0 and m_nFace becomes 3; the next write pass loads face 3.
  const int face = m_nFace;
  const bool inRange = face >= 0 && face < 6;
  if (!pDX->m_bSaveAndValidate && m_pNode) {
    m_strImageUrl = inRange ? m_pNode->m_strFaceUrls[face] : CString();
    m_strAdditionalUrl = inRange ? m_pNode->m_strFaceUrlEdits[face] : CString();
    m_bUseAdditionalUrl = inRange && m_pNode->m_FaceUseAdditionalUrl[face] ? 1 : 0;
  }
  DdxString(pDX, 1130, m_strAdditionalUrl);
  DdxString(pDX, 1131, m_strImageUrl);
  // The face radios stand in face order, though their ids do not.
  if (pDX->m_bSaveAndValidate) {
    for (int i = 0; i < 6; ++i)
      if (IsDlgButtonChecked(kFaceRadios[i])) m_nFace = i;
  } else {
    for (int i = 0; i < 6; ++i) CheckDlgButton(kFaceRadios[i], m_nFace == i ? 1 : 0);
  }
  DDX_Check(pDX, 1258, m_bUseAdditionalUrl);
  DDX_CBIndex(pDX, 1396, m_nPanorama);
  DDX_Check(pDX, 1466, m_bBoundInitially);
  // What was typed belongs to the face that was shown.
  if (pDX->m_bSaveAndValidate && m_pNode && inRange) {
    m_pNode->SetFaceUrl(face, m_strImageUrl, "");
    m_pNode->SetFaceUrlEditText(face, m_strAdditionalUrl);
    m_pNode->SetFaceUrlChoice(face, m_bUseAdditionalUrl);
  }
}

// Entry 0 turns the random option on; entry 3 sets panorama 2 and turns it off. A negative entry
// changes neither, but is still remembered and the views redrawn. The leading read pass saves
// typed URLs before the final write pass reloads them.
void CBackGDlg::ChoosePanorama(int entry) {
  UpdateData(TRUE);
  if (!m_pNode) return;
  if (entry == 0) {
    m_pNode->SetFirstOption(1);
  } else if (entry > 0) {
    m_pNode->SetPanorama(entry - 1);
    m_pNode->SetFirstOption(0);
  }
  m_nPanorama = entry;
  if (m_pDoc) {
    m_pDoc->PurgeUnusedTextureImages();
    m_pDoc->RedrawAllViews(0);
  }
  UpdateData(FALSE);
}

// Backslashes become slashes before the path is turned into a urn or made relative. The closing
// write pass matters: otherwise the edit field would keep the old URL and the next read would
// store it over the new one.
void CBackGDlg::StoreBrowsedFace(const CString& chosen) {
  if (!m_pNode) return;
  CString path = chosen;
  path.Replace('\\', '/');
  MediaPathToUrn(path, 0);
  if (m_pDoc) m_pDoc->MakeRelativePath(path);
  if (m_pNode->SetFaceUrl(m_nFace, path, "") && m_pDoc) m_pDoc->RedrawAllViews(0);
  UpdateData(FALSE);
}

void CBackGDlg::Browse() {
  // Brings m_strImageUrl up to date for the starting folder, and saves the typed additional URL,
  // which the write pass in StoreBrowsedFace would otherwise replace.
  UpdateData(TRUE);
  CString start;
  if (m_pDoc) m_pDoc->GetTextureBrowsePath(start, false, m_strImageUrl, false);
  CImageFileDlg dialog(TRUE, "jpg", nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                       "JPEG Image Files (*.jpg)|*.jpg|Bitmap Image Files (*.bmp)|*.bmp||", this);
  // The dialog structure holds a pointer into start, so start must stay alive and unchanged until
  // DoModal returns.
  if (!start.IsEmpty()) dialog.m_ofn.lpstrInitialDir = start;
  if (dialog.DoModal() != IDOK) return;
  StoreBrowsedFace(dialog.GetPathName());
}

BOOL CBackGDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1396 && nCode == CBN_SELCHANGE) {
    auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1396));
    ChoosePanorama(list ? list->GetCurSel() : -1);
    return TRUE;
  }
  if (nCode == EN_KILLFOCUS) {
    if (nID == 1131) {
      UpdateData(TRUE);
      if (m_pDoc) m_pDoc->RedrawAllViews(0);
    }
    // The additional URL is taken with the next read.
    return TRUE;
  }
  if (nCode != BN_CLICKED) return CNodePage::OnCommand(nID, nCode);
  for (int radio : kFaceRadios)
    if (static_cast<int>(nID) == radio) {
      // The order is essential: a write pass first would set the radios back to the old face and
      // lose the click.
      UpdateData(TRUE);
      UpdateData(FALSE);
      return TRUE;
    }
  switch (nID) {
    case 1132: Browse(); return TRUE;
    case 1258: UpdateData(TRUE); return TRUE;
    case 1466:
      // The apply takes the flag from m_bBoundInitially, so the member has to be read from the
      // check box first.
      UpdateData(TRUE);
      ApplySheet();
      return TRUE;
    default: break;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- colours

IMPLEMENT_DYNAMIC(CBackGDlg2, CNodePage)

CBackGDlg2::CBackGDlg2() : CNodePage(302) {}

CBackGDlg2::~CBackGDlg2() = default;

const NodePageTip* CBackGDlg2::Tips(int& count) const {
  static const NodePageTip tips[] = {{1229, 37012}, {1230, 37013}, {1222, 37014}, {1223, 37015}, {1224, 37016},
                                     {1225, 37017}, {1227, 37018}, {1228, 37019}, {1226, 37020}, {1268, 37021},
                                     {1269, 37022}, {1231, 37023}, {1070, 37024}, {1071, 37025}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CBackGDlg2::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pNode = BackgroundOf(node);
  m_pDoc = document;
  if (m_pGraph) m_pGraph->SetLinks(m_pNode, m_pDoc, this);
  // An empty sky or ground list is shown as one black key at angle 0, but
  // the key is made only when something is stored in it: showing a
  // Background must not give it a ground (or sky) it did not have.
  if (HasWindow()) {
    FillList();
    UpdateData(FALSE);
  }
}

// Counts the keys really in the node: 0 for an empty list, although the page then shows one black
// entry.
int CBackGDlg2::KeyCount() const {
  CObList* list = KeyList(m_pNode, m_nGround);
  return list ? static_cast<int>(list->GetCount()) : 0;
}

// SetNode may have run before the graph existed, so the links are given here, ahead of CreateEx
// and any painting. The sliders get their range before FillList positions them, since a slider
// limits its position to its range.
void CBackGDlg2::InitPage() {
  CRect area(97, 102, 175, 165);
  MapDialogRect(&area);
  m_pGraph = std::make_unique<CBackGradientCtrl>();
  m_pGraph->SetLinks(m_pNode, m_pDoc, this);
  m_pGraph->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, area.left, area.top, area.Width(), area.Height(), this,
                     4096);
  for (int id : {1268, 1269})
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id))) slider->SetRange(0, 180);
  FillList();
  UpdateData(FALSE);
}

void CBackGDlg2::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // The key and the list that were shown: what is read back belongs to them
  // even when the radios now name the other list.
  const int key = m_nKey, ground = m_nGround;
  if (!pDX->m_bSaveAndValidate && m_pNode) {
    const int count = KeyCount();
    // An empty list ends at key 0: count - 1 gives -1 and the next test lifts it. The node is then
    // asked for key 0 of an empty list.
    if (m_nKey >= count) m_nKey = count - 1;
    if (m_nKey < 0) m_nKey = 0;
    const COLORREF colour = m_nGround ? m_pNode->GetGroundColor(m_nKey) : m_pNode->GetSkyColor(m_nKey);
    m_angle = (m_nGround ? m_pNode->GetGroundAngle(m_nKey) : m_pNode->GetSkyAngle(m_nKey)) * kDegreesPerRadian;
    ColorRefToRgbArray(colour, m_color);
  }
  DdxDouble(pDX, 1231, m_angle);
  // The first radio of the group gives 0, the sky; the second gives 1, the ground.
  DDX_Radio(pDX, 1229, m_nGround);
  DdxDouble(pDX, 1223, m_color[0]);
  DdxDouble(pDX, 1224, m_color[1]);
  DdxDouble(pDX, 1225, m_color[2]);
  DDX_CBIndex(pDX, 1222, m_nKey);
  if (pDX->m_bSaveAndValidate) {
    // The list reports -1 when nothing is selected; the key that was shown is kept instead.
    if (m_nKey < 0) m_nKey = key;
    if (m_pNode) {
      const COLORREF colour = RgbArrayToColorRef(m_color);
      const double radians = m_angle * kRadiansPerDegree;
      CObList* shown = KeyList(m_pNode, ground);
      // Turns the displayed black entry into a real key once its colour is not black, so the store
      // below has a key 0 to change. Reading an untouched page leaves the list empty.
      if (shown->IsEmpty() && colour != 0) {
        shown->AddTail(new CBackGData(0, 0.0));
        m_pNode->SetModified(1);
      }
      // Uses the key and list saved at the top. Picking key 2 while key 0 is shown stores the
      // fields in key 0, although m_nKey is already 2.
      const int changed =
          ground ? m_pNode->SetGroundColor(key, colour, radians) : m_pNode->SetSkyColor(key, colour, radians);
      if (changed) {
        if (m_pDoc) m_pDoc->RedrawAllViews(0);
        // The entry's text and perhaps the key order have changed. FillList makes no UpdateData
        // call, so this does not re-enter the exchange.
        FillList();
      }
    }
  } else {
    UpdateControls();
  }
}

// Rebuilds the key list in angle order. It does not refresh m_angle or m_color, so callers outside
// the exchange follow it with UpdateData(FALSE).
void CBackGDlg2::FillList() {
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1222));
  if (list) list->ResetContent();
  if (!m_pNode) return;
  const int count = KeyCount();
  if (m_nKey >= count) m_nKey = count - 1;
  if (m_nKey < 0) m_nKey = 0;
  // The index goes in by pointer so the selection can follow its key when sorting moves it.
  m_pNode->SortColorAngles(m_nGround, &m_nKey);
  if (list) {
    if (count == 0) list->AddString("A=   0.0; color=0.00 0.00 0.00");
    for (int i = 0; i < count; ++i) {
      const COLORREF c = m_nGround ? m_pNode->GetGroundColor(i) : m_pNode->GetSkyColor(i);
      const double degrees = (m_nGround ? m_pNode->GetGroundAngle(i) : m_pNode->GetSkyAngle(i)) * kDegreesPerRadian;
      CString entry;
      // A key at 90 degrees with colour bytes 128, 128, 255 reads "A=  90.0; color=0.50 0.50
      // 1.00".
      entry.Format("A=%6.1f; color=%4.2f %4.2f %4.2f", degrees, GetRValue(c) / 255.0, GetGValue(c) / 255.0,
                   GetBValue(c) / 255.0);
      list->AddString(entry);
    }
    list->SetCurSel(m_nKey);
  }
  RepaintGraph();
  UpdateControls();
}

// The angle of key 0 cannot be edited, so its field and both sliders are disabled, and deleting
// needs at least two keys.
void CBackGDlg2::UpdateControls() {
  if (!HasWindow()) return;
  Enable(this, 1228, KeyCount() > 1);
  Enable(this, 1231, m_nKey >= 1);
  Enable(this, 1268, m_nGround == 0 && m_nKey >= 1);
  Enable(this, 1269, m_nGround == 1 && m_nKey >= 1);
  // During a drag the sliders are left alone, so the page does not move the thumb under the user's
  // hand.
  if (!m_bDragging) {
    m_bSettingSliders = 1;
    int p = static_cast<int>(m_angle + 0.5);
    if (p > 180) p = 180;
    if (p < 1) p = 0;
    auto* sky = dynamic_cast<CSliderCtrl*>(GetDlgItem(1268));
    auto* groundSlider = dynamic_cast<CSliderCtrl*>(GetDlgItem(1269));
    if (sky) sky->SetPos(m_nGround ? 0 : p);
    // The ground slider runs the other way: a ground key at 60 degrees sits at 120 and the sky
    // slider rests at 0. For a sky key at 60 the positions are 60 and 180.
    if (groundSlider) groundSlider->SetPos(m_nGround ? 180 - p : 180);
    m_bSettingSliders = 0;
  }
  if (CWnd* swatch = GetDlgItem(1226)) swatch->Invalidate();
  RepaintGraph();
}

void CBackGDlg2::RepaintGraph() {
  if (m_pGraph && m_pGraph->GetSafeHwnd()) m_pGraph->Invalidate();
}

// Stores under the current list and key, unlike the read pass, so m_nGround and m_nKey must
// already name the key that is meant.
void CBackGDlg2::StoreKey(COLORREF colour, double radians) {
  if (!m_pNode) return;
  const int changed = m_nGround ? m_pNode->SetGroundColor(m_nKey, colour, radians)
                                : m_pNode->SetSkyColor(m_nKey, colour, radians);
  if (changed && m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CBackGDlg2::SelectKey(int ground, int index) {
  UpdateData(TRUE);
  // Set after the read pass, which takes both members from the controls and would overwrite them.
  // FillList brings an index outside the list back into range.
  m_nGround = ground ? 1 : 0;
  m_nKey = index;
  FillList();
  UpdateData(FALSE);
}

void CBackGDlg2::PickKeyColor() {
  UpdateData(TRUE);
  const COLORREF start = RgbArrayToColorRef(m_color);
  CColorDialog chooser(start, CC_FULLOPEN | CC_RGBINIT, this);
  chooser.m_cc.rgbResult = start;
  // Cancel yields the starting colour, so it is handled like choosing the same colour again:
  // nothing is stored.
  const COLORREF chosen = chooser.DoModal() == IDOK ? chooser.GetColor() : start;
  if (chosen != start) {
    StoreKey(chosen, m_angle * kRadiansPerDegree);
    ColorRefToRgbArray(chosen, m_color);
    FillList();
  }
  if (CWnd* swatch = GetDlgItem(1226)) swatch->Invalidate();
  UpdateData(FALSE);
}

void CBackGDlg2::AddKey() {
  UpdateData(TRUE);
  if (!m_pNode) return;
  // The index returned by the insertion becomes the selection, and FillList adjusts it if sorting
  // moves the key.
  m_nKey = m_nGround ? m_pNode->InsertGroundColor(m_nKey) : m_pNode->InsertSkyColor(m_nKey);
  m_pNode->SetModified(1);
  FillList();
  UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CBackGDlg2::DeleteKey() {
  UpdateData(TRUE);
  if (!m_pNode) return;
  const int before = KeyCount();
  if (m_nGround) m_pNode->DeleteGroundColor(m_nKey);
  else m_pNode->DeleteSkyColor(m_nKey);
  // The count shows whether a key really went; if not, the node is not marked modified. After
  // deleting key 2 of three, FillList moves the selection to key 1.
  if (KeyCount() != before) {
    m_pNode->SetModified(1);
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  }
  FillList();
  UpdateData(FALSE);
}

void CBackGDlg2::StepKey(int step) {
  const int count = KeyCount();
  m_nKey += step;
  // With three keys, stepping on from 2 gives 0 and stepping back from 0 gives 2. An empty list
  // stays at 0 either way.
  if (m_nKey >= count) m_nKey = 0;
  if (m_nKey < 0) m_nKey = count > 0 ? count - 1 : 0;
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1222))) list->SetCurSel(m_nKey);
  UpdateData(FALSE);
}

void CBackGDlg2::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  const int id = pScrollBar ? pScrollBar->GetDlgCtrlID() : 0;
  auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(id));
  // Only the slider of the list being shown is obeyed; a scroll without a control gives id 0.
  const bool ours = slider && ((id == 1268 && m_nGround == 0) || (id == 1269 && m_nGround == 1));
  if (ours && !m_bSettingSliders) {
    const int v = id == 1268 ? slider->GetPos() : 180 - slider->GetPos();
    m_bDragging = 1;
    if (nSBCode == SB_ENDSCROLL) {
      UpdateData(TRUE);
      FillList();
      // Moves of up to 2 degrees are ignored while dragging: from 60, position 62 does nothing and
      // 63 is stored.
      UpdateData(FALSE);
    } else if (std::fabs(v - m_angle) > 2) {
      UpdateData(TRUE);
      // Assigned after the read pass, which has just put the edit field's older angle into
      // m_angle.
      m_angle = v;
      StoreKey(RgbArrayToColorRef(m_color), v * kRadiansPerDegree);
      if (m_pNode) m_pNode->SortColorAngles(m_nGround, &m_nKey);
      FillList();
      UpdateData(FALSE);
    }
    m_bDragging = 0;
  }
  CNodePage::OnVScroll(nSBCode, nPos, pScrollBar);
}

void CBackGDlg2::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* item) {
  if (nIDCtl == 1226) DrawColorSwatch(item, RgbArrayToColorRef(m_color));
  else CNodePage::OnDrawItem(nIDCtl, item);
}

BOOL CBackGDlg2::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1222 && nCode == CBN_SELCHANGE) {
    UpdateData(TRUE);
    UpdateControls();
    UpdateData(FALSE);
    return TRUE;
  }
  if (nCode == EN_KILLFOCUS) {
    if (nID == 1231) {
      UpdateData(TRUE);
      // A new angle can change the key's place in the order. The colour fields below cannot, and
      // the read pass refills the list itself when a store changes something.
      FillList();
      UpdateData(FALSE);
      return TRUE;
    }
    if (nID == 1223 || nID == 1224 || nID == 1225) {
      UpdateData(TRUE);
      UpdateData(FALSE);
      return TRUE;
    }
    return CNodePage::OnCommand(nID, nCode);
  }
  if (nCode != BN_CLICKED) return CNodePage::OnCommand(nID, nCode);
  switch (nID) {
    case 1226: PickKeyColor(); return TRUE;
    case 1227: AddKey(); return TRUE;
    case 1228: DeleteKey(); return TRUE;
    case 1071: StepKey(1); return TRUE;
    case 1070: StepKey(-1); return TRUE;
    case 1229: case 1230:
      UpdateData(TRUE);
      // Reset after the read pass, which has saved the old list's key and taken m_nKey from the
      // combo box; that index means nothing in the other list.
      m_nKey = 0;
      FillList();
      UpdateData(FALSE);
      return TRUE;
    default: break;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- the sheet's side

void LoadBackgroundPages(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet) return;
  // A node of another type still reaches SetNode, which then clears the page's link instead of
  // leaving it on the former Background.
  if (auto* page = dynamic_cast<CBackGDlg*>(sheet->Page(kPageBackG))) page->SetNode(node, sheet->GetDocument());
  if (auto* page = dynamic_cast<CBackGDlg2*>(sheet->Page(kPageBackG2))) page->SetNode(node, sheet->GetDocument());
}

// Takes the flag from the page's member without reading the controls, and returns what
// SetSecondOption reports, or 0 when the page or a Background is lacking. Images and colours need
// no step here, as read passes have stored them.
int ApplyBackgroundPages(CNodePropSheet* sheet, CNode__* node) {
  auto* page = sheet ? dynamic_cast<CBackGDlg*>(sheet->Page(kPageBackG)) : nullptr;
  CBackG* background = BackgroundOf(node);
  if (!page || !background) return 0;
  return background->SetSecondOption(page->m_bBoundInitially);
}
