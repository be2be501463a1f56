#include "studio/properties/group_pages.h"

#include <cmath>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/group.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

const NodePageRegistration kGroupRegistration(kPageGroup, []() -> CNodePage* { return new CGroupDlg; });
const NodePageRegistration kLODRegistration(kPageLOD, []() -> CNodePage* { return new CLODDlg; });
const NodePageRegistration kCADGroupRegistration(kPageCADGroup, []() -> CNodePage* { return new CCADGroupDlg; });
const NodePageRegistration kGeoRefRegistration(kPageGeoRef, []() -> CNodePage* { return new CGeoRefDlg; });

// Radio index and group subtype.
constexpr int kGroupTypeSubtypes[5] = {kGroupPlain, kGroupAnchor, kGroupBillboard, kGroupCollision,
                                       kGroupScreenGroup};

int RadioOfSubtype(int subtype) {
  for (int i = 0; i < 5; ++i)
    if (kGroupTypeSubtypes[i] == subtype) return i;
  return 0;
}

double AxisLength(const double* axis) { return std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]); }

CGroup* GroupOf(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

}  // namespace

// ------------------------------------------------------------- group page

IMPLEMENT_DYNAMIC(CGroupDlg, CNodePage)

CGroupDlg::CGroupDlg() : CNodePage(162) {}

const NodePageTip* CGroupDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1032, 36060}, {1034, 36061}, {1033, 36062}, {1030, 36063}, {1031, 36064},
                                     {1036, 36065}, {1037, 36066}, {1035, 36067}, {1249, 36068}, {1250, 36069},
                                     {1251, 36070}, {1579, 36071}, {1580, 36072}, {1154, 36073}, {1155, 36074}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CGroupDlg::InitPage() { UpdateEnabling(); }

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
  m_bAlignToView = AxisLength(axis) < 0.1 ? 1 : 0;
  for (int i = 0; i < 3; ++i) m_axis[i] = m_bAlignToView ? 0 : axis[i];
}

int CGroupDlg::ApplyTo(CGroup* group) {
  if (!group) return 0;
  int changes = group->SetSubtypeAndAnchor(kGroupTypeSubtypes[m_nType >= 0 && m_nType < 5 ? m_nType : 0],
                                           m_strDescription, m_strUrl, m_strParameter);
  changes += group->SetLocked(m_bLock);
  changes += group->SetCollide(m_bCollide);
  changes += group->SetHideOnExport(m_bInitiallyHidden);
  double axis[3] = {0, 0, 0};
  if (!m_bAlignToView) {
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
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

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
  if ((click && (nID == 1030 || nID == 1031 || nID == 1033 || nID == 1036 || nID == 1579)) ||
      (left && (nID == 1580 || nID == 1154 || nID == 1155))) {
    UpdateData(TRUE);
    UpdateEnabling();
    ApplySheet();
    return TRUE;
  }
  if ((left && (nID == 1032 || nID == 1034 || nID == 1035)) || (click && (nID == 1250 || nID == 1251))) {
    UpdateData(TRUE);
    ApplySheet();
    return TRUE;
  }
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
  if (m_previousBitmap.LoadBitmap(208))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1107))) b->SetBitmap(m_previousBitmap);
  if (m_nextBitmap.LoadBitmap(209))
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(1108))) b->SetBitmap(m_nextBitmap);
  m_nType = m_pGroup && m_pGroup->m_nSubtype == kGroupSwitch ? 1 : 0;
  FillList();
  SelectActiveItem();
  UpdateData(FALSE);
}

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

void CLODDlg::SelectActiveItem() {
  const int which = m_pGroup ? m_pGroup->m_nWhichChoice : -1;
  m_nIndex = which >= 0 && which < m_nItems ? which + 1 : 0;
}

void CLODDlg::UpdateEnabling() {
  if (!HasWindow()) return;
  if (CWnd* c = GetDlgItem(1117)) c->EnableWindow(m_nType == 0 && m_nIndex >= 2);
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1118));
  if (CWnd* c = GetDlgItem(1120)) c->EnableWindow(list && list->GetCount() >= 3);
}

void CLODDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  const int remembered = m_nIndex;
  if (!pDX->m_bSaveAndValidate) {
    CGroup* choice = m_pGroup && remembered >= 2 ? GroupOf(m_pGroup->GetChoiceNode(remembered - 1)) : nullptr;
    m_range = choice ? choice->m_dRange : 0;
  }
  DDX_Radio(pDX, 1115, m_nType);
  DdxDouble(pDX, 1117, m_range);
  DDV_MinMaxDouble(pDX, m_range, 0, 1000000);
  DDX_CBIndex(pDX, 1118, m_nIndex);
  if (pDX->m_bSaveAndValidate && remembered >= 2 && m_pGroup)
    if (CGroup* choice = GroupOf(m_pGroup->GetChoiceNode(remembered - 1))) choice->SetLodRange(m_range);
  if (!pDX->m_bSaveAndValidate) UpdateEnabling();
}

void CLODDlg::AfterItemChange() {
  FillList();
  SelectActiveItem();
  if (m_pDoc && m_pGroup) m_pDoc->RefreshTreeItems(m_pGroup, false);
  UpdateEnabling();
  UpdateData(FALSE);
  if (m_pDoc) m_pDoc->RedrawAllViews(0);
}

void CLODDlg::ChoiceChanged() {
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
  if (!UpdateData(TRUE)) return;
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1118));
  const int entries = list ? list->GetCount() : 1;
  m_nIndex += step;
  if (m_nIndex >= entries) m_nIndex = 0;
  if (m_nIndex < 0) m_nIndex = entries - 1;
  ChoiceChanged();
}

BOOL CLODDlg::OnCommand(UINT nID, UINT nCode) {
  if (nID == 1118 && nCode == CBN_SELCHANGE) {
    if (UpdateData(TRUE)) ChoiceChanged();
    return TRUE;
  }
  if (nID == 1117 && nCode == EN_KILLFOCUS) return TRUE;
  if (nCode != BN_CLICKED) return CNodePage::OnCommand(nID, nCode);
  switch (nID) {
    case 1119:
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

IMPLEMENT_DYNAMIC(CGeoRefDlg, CNodePage)

CGeoRefDlg::CGeoRefDlg() : CNodePage(477) {}

// ------------------------------------------------------------- the sheet

void LoadGroupingPages(CNodePropSheet* sheet, CNode__* node) {
  if (!sheet) return;
  if (auto* group = dynamic_cast<CGroupDlg*>(sheet->Page(kPageGroup))) {
    group->SetNode(node, sheet->GetDocument());
    group->LoadFrom(GroupOf(node));
    group->SetModified(FALSE);
  }
  if (auto* lod = dynamic_cast<CLODDlg*>(sheet->Page(kPageLOD))) lod->SetNode(node, sheet->GetDocument());
  if (auto* cad = dynamic_cast<CCADGroupDlg*>(sheet->Page(kPageCADGroup))) cad->SetNode(node, sheet->GetDocument());
}

int ApplyGroupingPages(CNodePropSheet* sheet, CNode__* node) {
  auto* group = sheet ? dynamic_cast<CGroupDlg*>(sheet->Page(kPageGroup)) : nullptr;
  if (!group || sheet->GetCurrentKindPage() != group) return 0;
  return group->ApplyTo(GroupOf(node));
}
