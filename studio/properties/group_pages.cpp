/*
 * Implements the property pages of grouping nodes: groups, LOD and Switch, CAD groups and layers,
 * and Inline, plus a bare GeoRef page. LoadGroupingPages hands the chosen node to the pages it
 * finds in the sheet, and a page whose node type does not fit keeps a null pointer. From there
 * UpdateData moves values between controls and members through DoDataExchange. The group page's
 * values and the Inline URL wait in members until ApplyGroupingPages or ApplyInLinePage writes
 * them to the node, whereas LOD ranges, CAD names, layer flags and Inline imports are written
 * during the exchange itself.
 */
#include "studio/properties/group_pages.h"

#include <cmath>

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/listctrl.h"
#include "platform/ui/winmsg.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

// Nothing refers to these constants by name; constructing them at program start is what hands over
// each page kind with the function that makes its page.
const NodePageRegistration kGroupRegistration(kPageGroup, []() -> CNodePage* { return new CGroupDlg; });
const NodePageRegistration kLODRegistration(kPageLOD, []() -> CNodePage* { return new CLODDlg; });
const NodePageRegistration kCADGroupRegistration(kPageCADGroup, []() -> CNodePage* { return new CCADGroupDlg; });
const NodePageRegistration kGeoRefRegistration(kPageGeoRef, []() -> CNodePage* { return new CGeoRefDlg; });
const NodePageRegistration kCADLayerRegistration(kPageCADLayer, []() -> CNodePage* { return new CCADLayerDlg; });
const NodePageRegistration kInLineRegistration(kPageInLine, []() -> CNodePage* { return new CInLineDlg; });

// Radio index and group subtype.
constexpr int kGroupTypeSubtypes[5] = {kGroupPlain, kGroupAnchor, kGroupBillboard, kGroupCollision,
                                       kGroupScreenGroup};

// A subtype that is not in the table gives 0, the radio of a plain group, and ApplyTo would then
// write kGroupPlain. ApplyGroupingPages therefore applies the group page just when it is the
// current one.
int RadioOfSubtype(int subtype) {
  for (int i = 0; i < 5; ++i)
    if (kGroupTypeSubtypes[i] == subtype) return i;
  return 0;
}

double AxisLength(const double* axis) { return std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]); }

// Accepts null and nodes of other kinds, giving null for both, so the pages can pass on whatever
// node was chosen.
CGroup* GroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

}  // namespace

// ------------------------------------------------------------- group page

IMPLEMENT_DYNAMIC(CGroupDlg, CNodePage)

CGroupDlg::CGroupDlg() : CNodePage(162) {}

// The table is static, so the returned pointer stays good after the call, and the count follows
// from the array's size when pairs are added.
const NodePageTip* CGroupDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1032, 36060}, {1034, 36061}, {1033, 36062}, {1030, 36063}, {1031, 36064},
                                     {1036, 36065}, {1037, 36066}, {1035, 36067}, {1249, 36068}, {1250, 36069},
                                     {1251, 36070}, {1579, 36071}, {1580, 36072}, {1154, 36073}, {1155, 36074}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CGroupDlg::InitPage() { UpdateEnabling(); }

// Keeps the pointers alone; the values come from LoadFrom, which has to be called as well.
void CGroupDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pGroup = GroupOf(node);
  m_pDoc = document;
}

void CGroupDlg::LoadFrom(CGroup* group) {
  if (!group) return;
  m_strParameter = group->GetExtra().m_strParameter;
  m_strDescription = group->m_strDescription;
  m_strUrl = group->m_strUrl;
  m_bLock = group->m_nLocked ? 1 : 0;
  m_bCollide = group->m_nCollide ? 1 : 0;
  m_nType = RadioOfSubtype(group->m_nSubtype);
  m_bInitiallyHidden = group->m_nHideOnExport ? 1 : 0;
  const double* axis = group->GetExtra().m_AxisOfRotation;
  // An axis shorter than 0.1 counts as no axis, which for a billboard means turning to face the
  // viewer. So (0, 0, 0) ticks the box and shows zeros, while (0, 1, 0) clears it and is shown as
  // it is.
  m_bAlignToView = AxisLength(axis) < 0.1 ? 1 : 0;
  for (int i = 0; i < 3; ++i) m_axis[i] = m_bAlignToView ? 0 : axis[i];
}

// Sends the members to the group through its setters and returns the sum of their results. It does
// not read the controls, so an UpdateData(TRUE) must have come first for recent edits to count. A
// type outside 0 to 4 is written as a plain group.
int CGroupDlg::ApplyTo(CGroup* group) {
  if (!group) return 0;
  int changes = group->SetSubtypeAndAnchor(kGroupTypeSubtypes[m_nType >= 0 && m_nType < 5 ? m_nType : 0],
                                           m_strDescription, m_strUrl, m_strParameter);
  changes += group->SetLocked(m_bLock);
  changes += group->SetCollide(m_bCollide);
  changes += group->SetHideOnExport(m_bInitiallyHidden);
  double axis[3] = {0, 0, 0};
  if (!m_bAlignToView) {
    // The axis is stored with length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). One
    // shorter than 0.1 is not divided but stored as zeros, which LoadFrom reads back as aligned to
    // the view.
    const double length = AxisLength(m_axis);
    if (length >= 0.1)
      for (int i = 0; i < 3; ++i) axis[i] = m_axis[i] / length;
  }
  changes += group->SetAxisOfRotation(axis);
  SetModified(FALSE);
  return changes;
}

void CGroupDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DdxString(pDX, 1032, m_strUrl);
  DdxString(pDX, 1034, m_strDescription);
  // The radios stand in the order Group, Anchor, Billboard, Collision,
  // ScreenGroup, though their ids do not.
  static const int kRadios[5] = {1033, 1030, 1031, 1036, 1037};
  if (pDX->m_bSaveAndValidate) {
    // If none of the radios is checked, m_nType keeps its earlier value.
    for (int i = 0; i < 5; ++i)
      if (IsDlgButtonChecked(kRadios[i])) m_nType = i;
  } else {
    for (int i = 0; i < 5; ++i) CheckDlgButton(kRadios[i], m_nType == i ? 1 : 0);
  }
  DdxString(pDX, 1035, m_strParameter);
  DDX_Check(pDX, 1249, m_bLock);
  DDX_Check(pDX, 1250, m_bCollide);
  DDX_Check(pDX, 1251, m_bInitiallyHidden);
  DDX_Check(pDX, 1579, m_bAlignToView);
  DdxDouble(pDX, 1580, m_axis[0]);
  DdxDouble(pDX, 1154, m_axis[1]);
  DdxDouble(pDX, 1155, m_axis[2]);
  // Enabling depends on m_nType and m_bAlignToView, so it is brought up to date whenever these are
  // shown.
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

// The types are radio indexes: 1 is Anchor, with URL, description and parameter; 3 is Collision,
// with the collide box; 2 is Billboard, whose axis fields also need the align box to be off.
void CGroupDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  auto enable = [this](int id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
  };
  for (int id : {1032, 1034, 1035}) enable(id, m_nType == 1);
  enable(1250, m_nType == 3);
  enable(1579, m_nType == 2);
  for (int id : {1580, 1154, 1155}) enable(id, m_nType == 2 && !m_bAlignToView);
}

BOOL CGroupDlg::OnCommand(UINT nID, UINT nCode) {
  const bool click = nCode == BN_CLICKED, left = nCode == EN_KILLFOCUS;
  // These controls decide which others are enabled, or belong to the axis. The order matters:
  // UpdateData fetches the new state, UpdateEnabling reads it, and ApplySheet passes it on. Edit
  // fields are taken when the focus leaves them, not at each keystroke.
  if ((click && (nID == 1030 || nID == 1031 || nID == 1033 || nID == 1036 || nID == 1579)) ||
      (left && (nID == 1580 || nID == 1154 || nID == 1155))) {
    UpdateData(TRUE);
    UpdateEnabling();
    ApplySheet();
    return TRUE;
  }
  // These change no enabling, so saving and applying is enough.
  if ((left && (nID == 1032 || nID == 1034 || nID == 1035)) || (click && (nID == 1250 || nID == 1251))) {
    UpdateData(TRUE);
    ApplySheet();
    return TRUE;
  }
  // The lock additionally has the document's tree items refreshed, after the sheet has been
  // applied.
  if (click && nID == 1249) {
    UpdateData(TRUE);
    ApplySheet();
    if (m_pGroup && m_pDoc) m_pDoc->RefreshTreeItems(nullptr, false);
    return TRUE;
  }
  // ScreenGroup takes effect at the next apply of the sheet.
  if (click && nID == 1037) return TRUE;
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- LOD page

IMPLEMENT_DYNAMIC(CLODDlg, CNodePage)

CLODDlg::CLODDlg() : CNodePage(218) {}

const NodePageTip* CLODDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1115, 36080}, {1116, 36081}, {1117, 36082}, {1118, 36083},
                                     {1119, 36084}, {1120, 36085}, {1107, 36086}, {1108, 36087}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

// Without a window just the pointers are kept, and InitPage does the same filling once the
// controls exist. Type 1 is Switch; anything else, a null group included, shows as 0, LOD.
void CLODDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pGroup = GroupOf(node);
  m_pDoc = document;
  if (!HasWindow()) return;
  m_nType = m_pGroup && m_pGroup->m_nSubtype == kGroupSwitch ? 1 : 0;
  FillList();
  SelectActiveItem();
  UpdateData(FALSE);
}

void CLODDlg::InitPage() {
  // The bitmaps are members because a button does not take over the image it is given, so they
  // have to last as long as the button shows them.
  if (m_previousBitmap.LoadBitmap(208))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1107))) b->SetBitmap(m_previousBitmap);
  if (m_nextBitmap.LoadBitmap(209))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1108))) b->SetBitmap(m_nextBitmap);
  m_nType = m_pGroup && m_pGroup->m_nSubtype == kGroupSwitch ? 1 : 0;
  FillList();
  SelectActiveItem();
  UpdateData(FALSE);
}

// Entry 0 is "Show Nothing" and the children follow, so a list index is the child's number plus
// one: three children give four entries, with "LOD # 0" at index 1. m_nItems counts the children
// and stays 0 without a list or a group.
void CLODDlg::FillList() {
  m_nItems = 0;
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1118));
  if (!list) return;
  list->ResetContent();
  list->AddString("Show Nothing");
  if (!m_pGroup) return;
  for (POSITION pos = m_pGroup->m_Children.GetHeadPosition(); pos; m_pGroup->m_Children.GetNext(pos)) {
    CString entry;
    entry.Format("LOD # %d", m_nItems++);
    list->AddString(entry);
  }
}

// Has to follow FillList, whose m_nItems is the upper bound here. With three children, choice 2
// selects entry 3, while -1 or 5 selects entry 0, "Show Nothing".
void CLODDlg::SelectActiveItem() {
  const int which = m_pGroup ? m_pGroup->m_nWhichChoice : -1;
  m_nIndex = which >= 0 && which < m_nItems ? which + 1 : 0;
}

void CLODDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  // The range can be edited for an LOD from entry 2 on, that is from the second child; "Show
  // Nothing" and the first child have none here.
  if (CWnd* c = GetDlgItem(1117)) c->EnableWindow(m_nType == 0 && m_nIndex >= 2);
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1118));
  // Deleting needs three entries, meaning "Show Nothing" and two children, so that one child
  // remains afterwards.
  if (CWnd* c = GetDlgItem(1120)) c->EnableWindow(list && list->GetCount() >= 3);
}

void CLODDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // The index is kept from before the exchange because DDX_CBIndex replaces it on a save, while
  // the range field still holds the range of the child shown until then. If entry 2 is shown with
  // 50 typed in and the user picks entry 3, the save stores 50 in child 1, and the following load
  // shows the range of child 2.
  const int remembered = m_nIndex;
  if (!pDX->m_bSaveAndValidate) {
    CGroup* choice = m_pGroup && remembered >= 2 ? GroupOf(m_pGroup->GetChoiceNode(remembered - 1)) : nullptr;
    m_range = choice ? choice->m_dRange : 0;
  }
  DDX_Radio(pDX, 1115, m_nType);
  DdxDouble(pDX, 1117, m_range);
  // On a save, a range outside 0 to 1000000 ends the exchange here and makes UpdateData return
  // FALSE, so the index is not read and no child's range is changed.
  DDV_MinMaxDouble(pDX, m_range, 0, 1000000);
  DDX_CBIndex(pDX, 1118, m_nIndex);
  if (pDX->m_bSaveAndValidate && remembered >= 2 && m_pGroup)
    if (CGroup* choice = GroupOf(m_pGroup->GetChoiceNode(remembered - 1))) choice->SetLodRange(m_range);
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

// Used after a child was added or deleted. The list is rebuilt first, because the selection is
// checked against the new number of children, and the controls are loaded once both are right.
void CLODDlg::AfterItemChange() {
  FillList();
  SelectActiveItem();
  if (m_pDoc && m_pGroup) m_pDoc->RefreshTreeItems(m_pGroup, false);
  UpdateEnabling();
  UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CLODDlg::ChoiceChanged() {
  // Entry 0 becomes choice -1, which shows nothing. The views and the tree are refreshed just when
  // SetWhichChoice reports a change.
  if (m_pGroup && m_pGroup->SetWhichChoice(m_nIndex - 1)) {
    if (m_pDoc) {
      m_pDoc->RedrawAllViews(0);
      m_pDoc->RefreshTreeItems(m_pGroup, false);
    }
  }
  UpdateEnabling();
  UpdateData(FALSE);
}

void CLODDlg::Step(int step) {
  // The save comes before the step so that a typed range reaches the child it was typed for; if it
  // fails, the selection stays.
  if (!UpdateData(TRUE)) return;
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1118));
  const int entries = list ? list->GetCount() : 1;
  m_nIndex += step;
  // The selection wraps at both ends: with four entries, stepping on from 3 gives 0 and stepping
  // back from 0 gives 3.
  if (m_nIndex >= entries) m_nIndex = 0;
  if (m_nIndex < 0) m_nIndex = entries - 1;
  ChoiceChanged();
}

BOOL CLODDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1118 && nCode == CBN_SELCHANGE) {
    if (UpdateData(TRUE)) ChoiceChanged();
    return TRUE;
  }
  // Leaving the range field stores nothing by itself; the range is taken by the next
  // UpdateData(TRUE), for instance at a new selection or a step.
  if (nID == 1117 && nCode == EN_KILLFOCUS) return TRUE;
  if (nCode != BN_CLICKED) return CNodePage::OnCommand(nID, nCode);
  switch (nID) {
    case 1119:
      // A refused range or a missing group or document leaves the children alone, yet the click
      // still counts as handled.
      if (!UpdateData(TRUE) || !m_pDoc || !m_pGroup) return TRUE;
      m_pDoc->AddChoiceItem(m_pGroup);
      AfterItemChange();
      return TRUE;
    case 1120:
      if (!UpdateData(TRUE) || !m_pDoc || !m_pGroup) return TRUE;
      m_pDoc->DeleteChoiceItem(m_pGroup);
      AfterItemChange();
      return TRUE;
    case 1115: case 1116:
      if (!UpdateData(TRUE)) return TRUE;
      if (m_pGroup) m_pGroup->SetSubtypeAndAnchor(m_nType == 1 ? kGroupSwitch : kGroupLOD, nullptr, nullptr, nullptr);
      // The range field depends on the type, which has just changed.
      UpdateEnabling();
      return TRUE;
    case 1108: Step(1); return TRUE;
    case 1107: Step(-1); return TRUE;
    default: break;
  }
  return CNodePage::OnCommand(nID, nCode);
}

// ------------------------------------------------------------- CAD groups

IMPLEMENT_DYNAMIC(CCADGroupDlg, CNodePage)

CCADGroupDlg::CCADGroupDlg() : CNodePage(490) {}

void CCADGroupDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pGroup = GroupOf(node);
  m_pDoc = document;
  m_strTitle.Empty();
  if (node) node->GetTypeName(m_strTitle, 0);
  if (HasWindow()) UpdateData(FALSE);
}

// A load takes the name from the group afresh, so m_strCADName need not be set beforehand. A save
// compares first, so the group is marked modified just for a real change of name.
void CCADGroupDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate && m_pGroup) m_strCADName = m_pGroup->GetExtra().m_strCADName;
  DDX_Text(pDX, 1635, m_strTitle);
  DdxString(pDX, 1014, m_strCADName);
  if (pDX->m_bSaveAndValidate && m_pGroup && m_strCADName != m_pGroup->GetExtra().m_strCADName) {
    m_pGroup->Extra().m_strCADName = m_strCADName;
    m_pGroup->SetModified(1);
  }
}

// ------------------------------------------------------------- CAD layers

IMPLEMENT_DYNAMIC(CCADLayerDlg, CCADGroupDlg)

CCADLayerDlg::CCADLayerDlg() : CCADGroupDlg(491) {}

// The column is added just when the list has none, so a repeated call does not add a second one.
void CCADLayerDlg::InitPage() {
  if (auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302))) {
    list->SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    if (list->GetColumnCount() == 0) list->InsertColumn(0, "Visible", LVCFMT_LEFT, 275);
  }
  FillList();
  UpdateData(FALSE);
}

// The base class stores the node and loads the title and name; the layer list is then rebuilt from
// the new group.
void CCADLayerDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  CCADGroupDlg::SetNode(node, document);
  if (HasWindow()) FillList();
}

void CCADLayerDlg::FillList() {
  auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302));
  if (!list) return;
  // Inserting and checking rows raises LVN_ITEMCHANGED. The flag makes OnNotify ignore these, as
  // it would otherwise save the half-filled list over the group's flags.
  m_bFilling = 1;
  list->DeleteAllItems();
  if (m_pGroup) {
    // One flag per child: a longer array is cut, a shorter one grows with
    // visible children.
    const int children = static_cast<int>(m_pGroup->m_Children.GetCount());
    if (m_pGroup->m_nVisibleCount != children) {
      // Flags 1, 0, 1 become 1, 0 for two children and 1, 0, 1, 1 for four. The old array is read
      // before it is deleted, and the new one must come from new[] because it is released with
      // delete[] here next time.
      auto* flags = children > 0 ? new std::int32_t[children] : nullptr;
      for (int i = 0; i < children; ++i)
        flags[i] = i < m_pGroup->m_nVisibleCount && m_pGroup->m_pVisible ? m_pGroup->m_pVisible[i] : 1;
      delete[] m_pGroup->m_pVisible;
      m_pGroup->m_pVisible = flags;
      m_pGroup->m_nVisibleCount = children;
    }
    int index = 0;
    for (POSITION pos = m_pGroup->m_Children.GetHeadPosition(); pos; ++index) {
      auto* child = static_cast<CNode__*>(m_pGroup->m_Children.GetNext(pos));
      // A child that links to another node is labelled with the name of that node.
      CNode__* linked = child ? child->GetLinkedNode() : nullptr;
      const CString label = m_pDoc ? m_pDoc->GetNodeLabel(linked ? linked : child) : CString();
      const int row = list->InsertItem(index, label);
      // The row remembers its child's index, which DoDataExchange uses to find the flag instead of
      // trusting the row number.
      list->SetItemData(row, static_cast<DWORD_PTR>(index));
      list->SetCheck(row, m_pGroup->m_pVisible[index] ? TRUE : FALSE);
    }
  }
  m_bFilling = 0;
}

void CCADLayerDlg::DoDataExchange(CDataExchange* pDX) {
  CCADGroupDlg::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate || !m_pGroup) return;
  auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302));
  // A row count that differs from the flag count means the list does not match the group's flags
  // at the moment, so nothing is saved.
  if (!list || list->GetItemCount() != m_pGroup->m_nVisibleCount) return;
  bool changed = false;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const int index = static_cast<int>(list->GetItemData(row));
    if (index < 0 || index >= m_pGroup->m_nVisibleCount) continue;
    const std::int32_t visible = list->GetCheck(row) ? 1 : 0;
    if (m_pGroup->m_pVisible[index] != visible) {
      m_pGroup->m_pVisible[index] = visible;
      changed = true;
    }
  }
  // The views are redrawn once after the loop, however many flags changed.
  if (changed) {
    m_pGroup->SetModified(1);
    if (m_pDoc) m_pDoc->RedrawAllViews(0);
  }
}

BOOL CCADLayerDlg::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  if (nID == 1302 && pNMHDR) {
    if (pNMHDR->code == LVN_ITEMCHANGED) {
      auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302));
      // Ticking a box saves at once. A change of the row selection arrives with the same code, but
      // DoDataExchange then finds equal flags and does nothing more for the layers.
      if (!m_bFilling && m_pGroup && list && list->GetItemCount() == m_pGroup->m_nVisibleCount) UpdateData(TRUE);
      if (pResult) *pResult = 0;
      return TRUE;
    }
    if (pNMHDR->code == NM_CLICK) {
      if (pResult) *pResult = 0;
      return TRUE;
    }
  }
  return CCADGroupDlg::OnNotify(nID, pNMHDR, pResult);
}

// ------------------------------------------------------------- Inline

IMPLEMENT_DYNAMIC(CInLineDlg, CNodePage)

CInLineDlg::CInLineDlg() : CNodePage(163) {}

const NodePageTip* CInLineDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1024, 36088}, {1124, 36089}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

bool CInLineDlg::ContentFound() const { return m_pNode && m_pNode->GetContent() != nullptr; }

// The imports are one flat list of strings, three to a row in the order type, name, alias. An
// incomplete row at the end does not count: seven strings make two rows.
int CInLineDlg::RowCount() const { return m_pNode ? static_cast<int>(m_pNode->m_Imports.GetCount()) / 3 : 0; }

void CInLineDlg::SetStatusTexts() {
  const bool found = ContentFound();
  m_strStatus = found ? "The Inlined Content is found." : "The Inlined Content could not be found.";
  m_strHint = found ? "Edit the Imported Nodes' Aliases." : "Edit the Imported Nodes.";
}

// The selection is dropped before loading, because a row number of the former node would otherwise
// pick a row of this one.
void CInLineDlg::SetNode(CNode__* node, CVrmlDoc* document) {
  m_pNode = dynamic_cast<CInLine*>(node);
  m_pDoc = document;
  if (m_pNode) m_strUrl = m_pNode->m_strUrl;
  SetStatusTexts();
  if (!HasWindow()) return;
  m_nSelected = -1;
  FillList();
  UpdateData(FALSE);
}

void CInLineDlg::InitPage() {
  if (m_browseBitmap.LoadBitmap(277))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1124))) b->SetBitmap(m_browseBitmap);
  if (auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302))) {
    list->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    if (list->GetColumnCount() == 0) {
      // The width is given as 62 dialog units and mapped to pixels, so the columns scale with the
      // dialog's font.
      CRect width(0, 0, 62, 0);
      MapDialogRect(&width);
      list->InsertColumn(0, "Node Type", LVCFMT_LEFT, width.Width());
      list->InsertColumn(1, "Node Name", LVCFMT_LEFT, width.Width());
      list->InsertColumn(2, "Node Alias", LVCFMT_LEFT, width.Width());
    }
  }
  SetStatusTexts();
  FillList();
  UpdateData(FALSE);
}

void CInLineDlg::FillList() {
  auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302));
  if (list) {
    list->DeleteAllItems();
    if (m_pNode) {
      int row = 0;
      for (POSITION pos = m_pNode->m_Imports.GetHeadPosition(); pos; ++row) {
        const CString type = m_pNode->m_Imports.GetNext(pos);
        // A list that ends inside a row stops here without showing the incomplete row, in line
        // with RowCount.
        if (!pos) break;
        const CString name = m_pNode->m_Imports.GetNext(pos);
        if (!pos) break;
        const CString alias = m_pNode->m_Imports.GetNext(pos);
        list->InsertItem(row, type);
        list->SetItemText(row, 1, name);
        list->SetItemText(row, 2, alias);
      }
    }
  }
  UpdateEnabling();
}

// With the content found, rows cannot be added or deleted and their type and name are fixed, but
// the alias stays open. Without it the whole row can be edited, provided there is one.
void CInLineDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  const bool found = ContentFound();
  const bool rows = RowCount() > 0;
  auto enable = [this](int id, bool on) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on ? TRUE : FALSE);
  };
  enable(1495, !found);
  for (int id : {1496, 1155, 1154}) enable(id, !found && rows);
  enable(1852, rows);
}

void CInLineDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  const int rows = RowCount();
  const bool selected = m_pNode && m_nSelected >= 0 && m_nSelected < rows;
  // Row 2 starts at string 6. Without a valid selection the position is null, and the exchange
  // then leaves the imports alone in both directions.
  POSITION at = selected ? m_pNode->m_Imports.FindIndex(m_nSelected * 3) : nullptr;
  if (!pDX->m_bSaveAndValidate && at) {
    POSITION p = at;
    m_strNodeType = m_pNode->m_Imports.GetNext(p);
    m_strNodeName = m_pNode->m_Imports.GetNext(p);
    m_strAlias = m_pNode->m_Imports.GetNext(p);
  }
  DdxString(pDX, 1024, m_strUrl);
  DDX_Text(pDX, 1786, m_strStatus);
  DdxString(pDX, 1154, m_strNodeName);
  DdxString(pDX, 1155, m_strNodeType);
  DdxString(pDX, 1852, m_strAlias);
  DDX_Text(pDX, 1787, m_strHint);
  if (pDX->m_bSaveAndValidate && at) {
    // Finds the positions of the row's three strings by stepping on from the first; GetNext is
    // called here just to advance.
    POSITION typeAt = at;
    POSITION nameAt = typeAt;
    m_pNode->m_Imports.GetNext(nameAt);
    POSITION aliasAt = nameAt;
    m_pNode->m_Imports.GetNext(aliasAt);
    bool changed = false;
    // Equal text is not written, so leaving a field unedited does not mark the node as modified.
    auto store = [&](POSITION p, const CString& text) {
      if (m_pNode->m_Imports.GetAt(p) == text) return;
      m_pNode->m_Imports.SetAt(p, text);
      changed = true;
    };
    store(typeAt, m_strNodeType);
    store(nameAt, m_strNodeName);
    store(aliasAt, m_strAlias);
    if (changed) {
      m_pNode->SetModified(1);
      // The changed row is updated in place; FillList would delete the rows and lose the
      // highlight.
      if (auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302)); list && m_nSelected < list->GetItemCount()) {
        list->SetItemText(m_nSelected, 0, m_strNodeType);
        list->SetItemText(m_nSelected, 1, m_strNodeName);
        list->SetItemText(m_nSelected, 2, m_strAlias);
      }
    }
  }
}

// Makes the list show m_nSelected, which is the selection that counts. It is needed after
// FillList, which recreates the rows without any highlight, and it clears the other rows.
void CInLineDlg::Highlight() {
  auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(1302));
  if (!list) return;
  for (int row = 0; row < list->GetItemCount(); ++row) {
    const UINT state = row == m_nSelected ? LVIS_SELECTED | LVIS_FOCUSED : 0;
    list->SetItemState(row, state, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

void CInLineDlg::AddRow() {
  if (!m_pNode) return;
  m_pNode->m_Imports.AddTail("NodeType");
  m_pNode->m_Imports.AddTail("NodeName");
  m_pNode->m_Imports.AddTail("");
  m_pNode->SetModified(1);
  // The new row is selected first and its texts are then loaded by UpdateData(FALSE). Without that
  // load, the next save would write the texts of the former row into the new one.
  m_nSelected = RowCount() - 1;
  FillList();
  UpdateData(FALSE);
  Highlight();
}

void CInLineDlg::DeleteRow() {
  if (!m_pNode || m_nSelected < 0 || m_nSelected >= RowCount()) return;
  POSITION at = m_pNode->m_Imports.FindIndex(m_nSelected * 3);
  for (int i = 0; i < 3 && at; ++i) {
    // The next position is fetched before the removal, since a position is no longer valid once
    // its element is gone.
    POSITION next = at;
    m_pNode->m_Imports.GetNext(next);
    m_pNode->m_Imports.RemoveAt(at);
    at = next;
  }
  m_pNode->SetModified(1);
  // The selection stays at the same number, now the following row, unless the last row went:
  // deleting row 2 of three selects row 1, and deleting the sole row gives -1, no selection.
  if (m_nSelected >= RowCount()) --m_nSelected;
  FillList();
  UpdateData(FALSE);
  Highlight();
}

// A click beside the rows comes with -1 and changes nothing, but Highlight still runs to bring
// back the mark on the selected row.
void CInLineDlg::ClickRow(int row) {
  if (row >= 0 && row < RowCount() && row != m_nSelected) {
    m_nSelected = row;
    UpdateData(FALSE);
  }
  Highlight();
}

// Returns 1 for the keys it takes, also at the ends of the list, where nothing moves; the list
// control then never handles them and cannot move its own selection away from m_nSelected. Other
// keys give 0 and go their normal way.
int CInLineDlg::ListKeyDown(UINT key) {
  const int rows = RowCount();
  if (key == VK_DOWN) {
    if (m_nSelected >= 0 && m_nSelected < rows - 1) {
      ++m_nSelected;
      UpdateData(FALSE);
      Highlight();
    }
    return 1;
  }
  if (key == VK_UP) {
    if (m_nSelected >= 1) {
      --m_nSelected;
      UpdateData(FALSE);
      Highlight();
    }
    return 1;
  }
  if (key == VK_DELETE) {
    DeleteRow();
    return 1;
  }
  return 0;
}

void CInLineDlg::Browse() {
  // Fetches a URL that has been typed but not saved yet, as it decides where the dialog opens.
  UpdateData(TRUE);
  CString start;
  if (m_strUrl.IsEmpty()) {
    if (m_pDoc) start = m_pDoc->GetDocumentFolder();
  } else {
    start = CVrmlDoc::ResolveUrl(m_pDoc, m_strUrl);
  }
  CFileDialog dialog(TRUE, "x3d", nullptr, OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR,
                     "All Web3D Files|*.x3d;*.wrl;*.x3dv|X3D Files (*.x3d)|*.x3d|VRML World Files (*.wrl)|*.wrl||",
                     this);
  // The dialog gets a pointer to the text, so start has to live until DoModal returns.
  if (!start.IsEmpty()) dialog.m_ofn.lpstrInitialDir = start;
  if (dialog.DoModal() != IDOK) return;
  CString path = dialog.GetPathName();
  // URLs are written with forward slashes, so the path is converted before it is made relative to
  // the document.
  path.Replace('\\', '/');
  if (m_pDoc) m_pDoc->MakeRelativePath(path);
  m_strUrl = path;
  UpdateData(FALSE);
  ApplySheet();
}

BOOL CInLineDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == EN_KILLFOCUS) {
    if (nID == 1024) {
      UpdateData(TRUE);
      ApplySheet();
      return TRUE;
    }
    // These fields need no ApplySheet: DoDataExchange writes them straight into the node's
    // imports, at the row that is still selected. The URL above is written by ApplyInLinePage
    // instead.
    if (nID == 1154 || nID == 1155 || nID == 1852) {
      UpdateData(TRUE);
      return TRUE;
    }
  }
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1124: Browse(); return TRUE;
      case 1495: AddRow(); return TRUE;
      case 1496: DeleteRow(); return TRUE;
      default: break;
    }
  }
  return CNodePage::OnCommand(nID, nCode);
}

BOOL CInLineDlg::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  if (nID == 1302 && pNMHDR && pNMHDR->code == NM_CLICK) {
    // A list control sends NM_CLICK with an NMITEMACTIVATE, whose first member is the header, so
    // the cast reaches the clicked row.
    ClickRow(reinterpret_cast<NMITEMACTIVATE*>(pNMHDR)->iItem);
    if (pResult) *pResult = 0;
    return TRUE;
  }
  return CNodePage::OnNotify(nID, pNMHDR, pResult);
}

// Keys are caught before the list sees them, and just when the list is the window they are meant
// for, so Delete and the arrows keep working in the edit fields.
BOOL CInLineDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && pMsg->message == WM_KEYDOWN)
    if (CWnd* list = GetDlgItem(1302); list && list->GetSafeHwnd() && pMsg->hwnd == list->GetSafeHwnd())
      if (ListKeyDown(static_cast<UINT>(pMsg->wParam))) return TRUE;
  return CNodePage::PreTranslateMessage(pMsg);
}

// Writes the URL alone, since the imports have already been stored during the exchange. Gives 0
// when the sheet, the page or a fitting node is missing, otherwise the result of SetUrl.
int ApplyInLinePage(CNodePropSheet* sheet, CNode__* node) {
  auto* page = sheet ? dynamic_cast<CInLineDlg*>(sheet->Page(kPageInLine)) : nullptr;
  auto* inlined = dynamic_cast<CInLine*>(node);
  if (!page || !inlined) return 0;
  return inlined->SetUrl(page->m_strUrl);
}

IMPLEMENT_DYNAMIC(CGeoRefDlg, CNodePage)

CGeoRefDlg::CGeoRefDlg() : CNodePage(477) {}

// ------------------------------------------------------------- the sheet

void LoadGroupingPages(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet) return;
  // A page the sheet does not have gives null in the cast and is skipped. The group page needs
  // LoadFrom after SetNode, and its modified mark is cleared because loading is no edit.
  if (auto* group = dynamic_cast<CGroupDlg*>(sheet->Page(kPageGroup))) {
    group->SetNode(node, sheet->GetDocument());
    group->LoadFrom(GroupOf(node));
    group->SetModified(FALSE);
  }
  // The remaining pages load their own controls inside SetNode, so no further call is needed.
  if (auto* lod = dynamic_cast<CLODDlg*>(sheet->Page(kPageLOD))) lod->SetNode(node, sheet->GetDocument());
  if (auto* cad = dynamic_cast<CCADGroupDlg*>(sheet->Page(kPageCADGroup))) cad->SetNode(node, sheet->GetDocument());
  if (auto* cad = dynamic_cast<CCADLayerDlg*>(sheet->Page(kPageCADLayer))) cad->SetNode(node, sheet->GetDocument());
  if (auto* page = dynamic_cast<CInLineDlg*>(sheet->Page(kPageInLine))) page->SetNode(node, sheet->GetDocument());
}

int ApplyGroupingPages(CNodePropSheet* sheet, CNode__* node) {
  auto* group = sheet ? dynamic_cast<CGroupDlg*>(sheet->Page(kPageGroup)) : nullptr;
  // The group page is loaded for whatever node is chosen, so its members also hold values for
  // nodes shown on another page. Applying them there would overwrite, for example, an LOD's
  // subtype with that of a plain group.
  if (!group || sheet->GetCurrentKindPage() != group) return 0;
  return group->ApplyTo(GroupOf(node));
}
