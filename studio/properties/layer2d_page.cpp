/*
 * Edits the layout, layer type and auto orientation of 2D layers, 3D layers and layout groups, and
 * draws a small preview of the resulting box. SetNode picks the node, checks its placement, shows
 * the controls that suit its kind and fills the lists before the values are loaded. DoDataExchange
 * does both directions: it loads from the group's settings and, when reading the controls, stores
 * into them directly. Control notifications go through ReadAndRedraw, which repaints the views and
 * the preview only if m_bChanged reports a stored difference.
 */
#include "studio/properties/layer2d_page.h"

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/mfc/msgbox.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/page_values.h"
#include "studio/scene/group.h"
#include "studio/shell/dialog_data_exchange.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// LoadLayerPage finds the page again under this id.
const NodePageRegistration kLayer2DRegistration(kPageLayer2D, []() -> CNodePage* { return new CLayer2DDlg; });

// kPreviewId is the id given to the preview window when it is created; kPreviewPlace is a control
// that only marks where it goes.
constexpr int kPreviewId = 4096;
constexpr int kPreviewPlace = 4098;
// These are the codes stored in the node. The unit lists are filled in the same order, so a list
// index can be turned into a code by adding a fixed shift.
constexpr int kUnitWorld = 0, kUnitFraction = 1, kUnitPixel = 2;
constexpr int kAlignLow = 0, kAlignCenter = 1, kAlignHigh = 2;

// The controls of each field group.
constexpr int kLayoutControls[] = {1750, 1748, 1749, 1751, 1752, 1753, 1754, 1755, 1774, 1775, 1094, 1771, 1772,
                                   1773, 1154, 1155, 1156, 1157, 1397, 1398, 1399, 1400, 1403, 1404, kPreviewId};
constexpr int kLayerTypeControls[] = {1634, 1746, 1136};

// Returns whether the member changed, which the caller turns into the modified flag.
bool StoreLayerInt(std::int32_t& member, int value) {
  if (member == value) return false;
  member = value;
  return true;
}

// Differences up to 1e-7 count as equal and leave the member as it was, so rereading an unedited
// field does not report a change.
bool StoreLayerDouble(double& member, double page) {
  const double value = page_values::Kept(page, member);
  if (std::fabs(value - member) <= 1e-7) return false;
  member = value;
  return true;
}

}  // namespace

// ------------------------------------------------------------- preview

CRect CLayoutPreview::LayoutBox(CGroup* group, int W, int H, double refW, double refH) {
  // Works in preview pixels with a margin of 3 on each side, hence W - 6 and H - 6. With W = 206,
  // a width of 0.5 as a fraction gives 0.5 * 200 = 100, and 400 pixels against a refW of 800 also
  // give 100. Aligned low, the centre is 100 / 2 + 3 = 53 and the box runs from 3 to 103.
  const CGroupSettings& s = group->GetExtra();
  int boxW = W / 3, boxH = H / 3;
  if (s.m_SizeUnits[0] == kUnitFraction) boxW = static_cast<int>(s.m_Size[0] * (W - 6));
  else if (s.m_SizeUnits[0] == kUnitPixel) boxW = static_cast<int>(s.m_Size[0] * (W - 6) / refW);
  if (s.m_SizeUnits[1] == kUnitFraction) boxH = static_cast<int>(s.m_Size[1] * (H - 6));
  else if (s.m_SizeUnits[1] == kUnitPixel) boxH = static_cast<int>(s.m_Size[1] * (H - 6) / refH);
  int x = s.m_Align[0] == kAlignLow ? boxW / 2 + 3 : s.m_Align[0] == kAlignHigh ? W - boxW / 2 - 3 : W / 2;
  // Screen y grows downwards, so low alignment means the bottom edge and positive offsets are
  // subtracted. With H = 106 and a box height of 50, low gives 106 - 25 - 3 = 78, and a fraction
  // offset of 0.1 moves it up to 68.
  int y = s.m_Align[1] == kAlignLow ? H - boxH / 2 - 3 : s.m_Align[1] == kAlignHigh ? boxH / 2 + 3 : H / 2;
  const double ox = s.m_Offset[0], oy = s.m_Offset[1];
  if (s.m_OffsetUnits[0] == kUnitFraction) x += static_cast<int>(ox * (W - 6));
  else if (s.m_OffsetUnits[0] == kUnitPixel) x += static_cast<int>(ox * (W - 6) / refW);
  else if (ox > 1e-7) x += 5;
  else if (ox < -1e-7) x -= 5;
  if (s.m_OffsetUnits[1] == kUnitFraction) y -= static_cast<int>(oy * (H - 6));
  else if (s.m_OffsetUnits[1] == kUnitPixel) y -= static_cast<int>(oy * (H - 6) / refH);
  else if (oy > 1e-7) y -= 5;
  else if (oy < -1e-7) y += 5;
  return CRect(x - boxW / 2, y - boxH / 2, x + boxW / 2, y + boxH / 2);
}

void CLayoutPreview::OnPaint() {
  CPaintDC dc(this);
  if (!m_pNode || !m_pDoc) return;
  CRect client;
  GetClientRect(&client);
  const int W = client.Width(), H = client.Height();
  // The off-screen bitmap is created at the first paint and reused. It must be made from the paint
  // DC: a bitmap compatible with a fresh memory DC would be monochrome.
  if (!m_pBuffer) {
    m_pBuffer = std::make_unique<CBitmap>();
    m_pBuffer->CreateCompatibleBitmap(&dc, W, H);
  }
  CDC memory;
  memory.CreateCompatibleDC(&dc);
  CBitmap* old = memory.SelectObject(m_pBuffer.get());
  memory.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  DrawBevel(&memory, client, FALSE);
  // The reference size that pixel values are measured against comes from the enclosing layout's
  // region if both its sides are positive, otherwise from the active view's client area, otherwise
  // it is 800 by 600. It is never zero, which LayoutBox needs for its divisions.
  double refW = 800, refH = 600;
  if (CGroup* layout = m_pNode->FindLayoutParent();
      layout && layout->GetExtra().m_LayoutRegion[2] > 0 && layout->GetExtra().m_LayoutRegion[3] > 0) {
    refW = layout->GetExtra().m_LayoutRegion[2];
    refH = layout->GetExtra().m_LayoutRegion[3];
  } else if (CVrmlView* view = m_pDoc->GetActiveVrmlView(); view && view->GetSafeHwnd()) {
    CRect area;
    view->GetClientRect(&area);
    if (area.Width() > 0 && area.Height() > 0) {
      refW = area.Width();
      refH = area.Height();
    }
  }
  DrawBevel(&memory, LayoutBox(m_pNode, W, H, refW, refH), FALSE);
  dc.BitBlt(0, 0, W, H, &memory, 0, 0, SRCCOPY);
  // The bitmap outlives this DC, so it is deselected before the DC goes away; otherwise it could
  // not be selected again at the next paint.
  memory.SelectObject(old);
}

// ------------------------------------------------------------- page

IMPLEMENT_DYNAMIC(CLayer2DDlg, CNodePage)

CLayer2DDlg::CLayer2DDlg() : CNodePage(457) {}
CLayer2DDlg::~CLayer2DDlg() = default;

// Pairs of control id and tip id. The count is computed from the array, so a new pair needs no
// other change.
const NodePageTip* CLayer2DDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1746, 36710}, {1136, 36711}, {1756, 36712}, {1771, 36713}, {1772, 36714},
                                     {1775, 36714}, {1773, 36715}, {1774, 36716}, {1094, 36717}, {1154, 36718},
                                     {1155, 36719}, {1397, 36720}, {1398, 36721}, {1156, 36722}, {1157, 36723},
                                     {1399, 36724}, {1400, 36725}, {1403, 36726}, {1404, 36727}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// Remembers the owner group the check was made for. DoDataExchange compares it with the current
// one and repeats the check when the node has been moved to another group.
void CLayer2DDlg::CheckPlacement() {
  m_pOwner = m_pNode ? m_pNode->GetOwnerGroup() : nullptr;
  m_strPlacementMessage.Empty();
  m_bMisplaced = m_pNode && m_pDoc && m_pDoc->CheckLayerPlacement(m_pNode, m_strPlacementMessage) ? 1 : 0;
}

// A node that is not a group becomes null, and the page then shows no settings. This may run
// before the window exists; then only the state is kept, and InitPage completes the work.
void CLayer2DDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_bRelayoutPending = 1;
  m_pDoc = document;
  m_pNode = node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr;
  if (m_pPreview) {
    m_pPreview->m_pDoc = document;
    m_pPreview->m_pNode = m_pNode;
  }
  CheckPlacement();
  LayOutControls();
  if (HasWindow()) {
    // The lists must match the node's kind before the values are loaded, because a selection index
    // means a different code for a Layer2D.
    FillLists();
    UpdateData(FALSE);
  }
}

void CLayer2DDlg::LayOutControls() {
  CString type;
  if (m_pNode) m_pNode->GetTypeName(type, 0);
  m_strTitle = type;
  if (m_bMisplaced) m_strTitle += ": ERROR!  Illegal Usage";
  // A Layer2D gets both layout and layer type controls, a Layer3D gets layer type and auto
  // orientation, and a layout group gets layout controls only.
  const bool layer2D = m_pNode && m_pNode->IsLayer2D();
  const bool layer3D = m_pNode && m_pNode->IsLayer3D();
  const bool layout = m_pNode && m_pNode->IsLayoutGroup();
  m_bLayoutGroup = layer2D || layout;
  m_bLayerTypeGroup = layer2D || layer3D;
  m_bAutoOrientGroup = layer3D;
  // The pending flag is cleared only once there is a window, so a request made earlier is still
  // carried out when InitPage calls this.
  if (!HasWindow()) return;
  if (m_bRelayoutPending) {
    m_bRelayoutPending = 0;
    auto show = [this](int id, bool on) {
      if (CWnd* control = GetDlgItem(id)) control->ShowWindow(on ? SW_SHOW : SW_HIDE);
    };
    for (int id : kLayoutControls) show(id, m_bLayoutGroup != 0);
    if (m_pPreview) m_pPreview->ShowWindow(m_bLayoutGroup ? SW_SHOW : SW_HIDE);
    for (int id : kLayerTypeControls) show(id, m_bLayerTypeGroup != 0);
    show(1756, m_bAutoOrientGroup != 0);
  }
  if (CWnd* more = GetDlgItem(1776)) more->ShowWindow(m_bMisplaced ? SW_SHOW : SW_HIDE);
  SetDlgItemText(1635, m_strTitle);
}

// A Layer2D cannot choose WORLD units or the NONE scale mode. The lists
// follow the kind of the node shown (the page may be made before it has one).
void CLayer2DDlg::FillLists() {
  const bool layer2D = m_pNode && m_pNode->IsLayer2D();
  // The number of entries tells which kind of node a list was filled for, so a list that already
  // fits is left alone. Leaving out the first entry for a Layer2D moves FRACTION from index 1 to
  // index 0, which the shift in DoDataExchange makes up for.
  for (int id : {1397, 1398, 1399, 1400})
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(id)); list && list->GetCount() != (layer2D ? 2 : 3)) {
      list->ResetContent();
      if (!layer2D) list->AddString("WORLD");
      list->AddString("FRACTION");
      list->AddString("PIXEL");
    }
  for (int id : {1403, 1404})
    if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(id)); list && list->GetCount() != (layer2D ? 3 : 4)) {
      list->ResetContent();
      if (!layer2D) list->AddString("NONE");
      for (const char* name : {"PIXEL", "FRACTION", "STRETCH"}) list->AddString(name);
    }
}

void CLayer2DDlg::InitPage() {
  FillLists();
  // A Layer3D has no layout, so no preview is created for it; other methods therefore test
  // m_pPreview before use.
  if (!(m_pNode && m_pNode->IsLayer3D())) {
    // These numbers are dialog units, converted by MapDialogRect when the marker control is
    // missing. If the marker exists, its screen rectangle replaces them and is converted to client
    // coordinates.
    CRect area(91, 39, 174, 79);
    if (CWnd* place = GetDlgItem(kPreviewPlace)) {
      place->GetWindowRect(&area);
      ScreenToClient(&area);
    } else {
      MapDialogRect(&area);
    }
    m_pPreview = std::make_unique<CLayoutPreview>();
    m_pPreview->CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, area.left, area.top, area.Width(), area.Height(),
                         this, kPreviewId);
    m_pPreview->m_pDoc = m_pDoc;
    m_pPreview->m_pNode = m_pNode;
  }
  // Runs after the preview is created, so that its visibility is set along with the other
  // controls.
  m_bRelayoutPending = 1;
  LayOutControls();
  UpdateData(FALSE);
}

void CLayer2DDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  CGroup* node = m_pNode;
  // For a Layer2D the lists lack code 0, so list index = code - 1. PIXEL, code 2, is index 1 there
  // and index 2 for other groups.
  const int shift = node && node->IsLayer2D() ? 1 : 0;
  if (!pDX->m_bSaveAndValidate && node) {
    if (node->GetOwnerGroup() != m_pOwner) {
      CheckPlacement();
      LayOutControls();
    }
    const CGroupSettings& s = node->GetExtra();
    if (m_bAutoOrientGroup) m_bAutoOrient = s.m_nAutoOrient ? 1 : 0;
    if (m_bLayerTypeGroup) m_nLayerType = s.m_nLayerType == 1 ? 1 : 0;
    if (m_bLayoutGroup) {
      m_offset[0] = s.m_Offset[0];
      m_offset[1] = s.m_Offset[1];
      m_width = s.m_Size[0];
      m_height = s.m_Size[1];
      // Code 0 in a Layer2D would give -1, which means no selection; it is raised to 0 and shown
      // as FRACTION.
      auto index = [shift](int code) { return code - shift < 0 ? 0 : code - shift; };
      m_offsetUnits[0] = index(s.m_OffsetUnits[0]);
      m_offsetUnits[1] = index(s.m_OffsetUnits[1]);
      m_nWidthUnits = index(s.m_SizeUnits[0]);
      m_nHeightUnits = index(s.m_SizeUnits[1]);
      m_scaleMode[0] = index(s.m_ScaleMode[0]);
      m_scaleMode[1] = index(s.m_ScaleMode[1]);
      m_nHorizontalAlign = s.m_Align[0];
      // The vertical radio buttons run from high to low, opposite to the codes: high, code 2, is
      // button 0, and low, code 0, is button 2. Storing applies the same 2 - x again.
      m_nVerticalAlign = 2 - s.m_Align[1];
    }
  }
  DdxDouble(pDX, 1156, m_offset[0]);
  DdxDouble(pDX, 1157, m_offset[1]);
  DdxDouble(pDX, 1154, m_width);
  DdxDouble(pDX, 1155, m_height);
  DDX_Radio(pDX, 1746, m_nLayerType);
  DDX_CBIndex(pDX, 1399, m_offsetUnits[0]);
  DDX_CBIndex(pDX, 1400, m_offsetUnits[1]);
  DDX_CBIndex(pDX, 1397, m_nWidthUnits);
  DDX_CBIndex(pDX, 1398, m_nHeightUnits);
  DDX_CBIndex(pDX, 1403, m_scaleMode[0]);
  DDX_CBIndex(pDX, 1404, m_scaleMode[1]);
  DDX_Text(pDX, 1635, m_strTitle);
  DDX_Check(pDX, 1756, m_bAutoOrient);
  DDX_Radio(pDX, 1774, m_nHorizontalAlign);
  DDX_Radio(pDX, 1771, m_nVerticalAlign);
  // From here on the values go from the members into the node; loading ends here and leaves
  // m_bChanged alone.
  if (!pDX->m_bSaveAndValidate || !node) return;

  bool changed = false;
  auto note = [&](bool one) {
    node->SetModified(one ? 1 : 0);
    changed |= one;
  };
  if (m_bAutoOrientGroup) note(StoreLayerInt(node->Extra().m_nAutoOrient, m_bAutoOrient));
  // Loading shows any layer type other than 1 as button 0. A stored type above 1 is therefore not
  // overwritten while button 0 is selected, and -1, no button, stores nothing.
  if (m_bLayerTypeGroup && m_nLayerType >= 0 && !(m_nLayerType == 0 && node->GetExtra().m_nLayerType > 1))
    note(StoreLayerInt(node->Extra().m_nLayerType, m_nLayerType));
  if (m_bLayoutGroup) {
    CGroupSettings& s = node->Extra();
    note(StoreLayerDouble(s.m_Offset[0], m_offset[0]));
    note(StoreLayerDouble(s.m_Offset[1], m_offset[1]));
    note(StoreLayerDouble(s.m_Size[0], m_width));
    note(StoreLayerDouble(s.m_Size[1], m_height));
    auto code = [shift](int index, std::int32_t& member, int& changes) {
      // An index of -1 means that nothing is selected in the list, and the stored code stays.
      if (index >= 0) changes |= StoreLayerInt(member, index + shift) ? 1 : 0;
    };
    int codes = 0;
    code(m_offsetUnits[0], s.m_OffsetUnits[0], codes);
    code(m_offsetUnits[1], s.m_OffsetUnits[1], codes);
    code(m_nWidthUnits, s.m_SizeUnits[0], codes);
    code(m_nHeightUnits, s.m_SizeUnits[1], codes);
    code(m_scaleMode[0], s.m_ScaleMode[0], codes);
    code(m_scaleMode[1], s.m_ScaleMode[1], codes);
    if (m_nHorizontalAlign >= 0) codes |= StoreLayerInt(s.m_Align[0], m_nHorizontalAlign) ? 1 : 0;
    if (m_nVerticalAlign >= 0) codes |= StoreLayerInt(s.m_Align[1], 2 - m_nVerticalAlign) ? 1 : 0;
    note(codes != 0);
  }
  if (changed) CNode__::InvalidateOwningShape(node, 1);
  m_bChanged = changed ? 1 : 0;
}

void CLayer2DDlg::ReadAndRedraw() {
  // Cleared first because the exchange may end before it sets the flag, for instance without a
  // node; an old value would then cause a needless redraw.
  m_bChanged = 0;
  UpdateData(TRUE);
  if (m_bChanged) {
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
    if (m_pPreview) m_pPreview->Invalidate();
  }
}

BOOL CLayer2DDlg::OnCommand(UINT nID, UINT nCode) {
  switch (nID) {
    case 1746: case 1136: case 1774: case 1775: case 1094: case 1771: case 1772: case 1773:
      // Other notifications from these controls go on to the base class.
      if (nCode != BN_CLICKED) break;
      ReadAndRedraw();
      return TRUE;
    case 1154: case 1155: case 1156: case 1157:
      if (nCode != EN_KILLFOCUS) break;
      ReadAndRedraw();
      return TRUE;
    case 1397: case 1398: case 1399: case 1400: case 1403: case 1404:
      if (nCode != CBN_SELCHANGE) break;
      ReadAndRedraw();
      return TRUE;
    case 1756:
      // Auto Orient reaches the node at the next reading of the page.
      if (nCode == BN_CLICKED) return TRUE;
      break;
    case 1776:
      // Shows the text that CheckPlacement collected; LayOutControls shows this button only for a
      // misplaced node.
      if (nCode == BN_CLICKED && m_bMisplaced) AfxMessageBox(m_strPlacementMessage, MB_OK);
      return TRUE;
    default:
      break;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// Only hands over the node: the page stores its edits itself when its controls are read. A missing
// sheet or page is ignored.
void LoadLayerPage(CNodePropSheet* sheet, CNode__* node) {
  if (auto* page = sheet ? dynamic_cast<CLayer2DDlg*>(sheet->Page(kPageLayer2D)) : nullptr)
    page->SetNode(node, sheet->GetDocument());
}
