/*
 * Edits the two ends of one ROUTE and shows whether they can be connected. Nearly all state is
 * held in pairs indexed by end, 0 for the sending side and 1 for the receiving side, so the same
 * code serves both. SetRoute or a picked node sets the starting node of an end, FillSide lists the
 * fields found there and finds the route's own among them, Validate derives texts and validity
 * from the selections, and LoadControls copies the result to the window. That order matters, since
 * each step reads what the one before it left. User choices go back to the route through StoreEnd
 * and StoreRouteText.
 */
#include "studio/properties/route_page.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/properties/proto_field_dlg.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/part_items.h"
#include "studio/scene/studio_utils.h"

namespace {

const NodePageRegistration kRouteRegistration(kPageRoute, []() -> CNodePage* { return new CRouteDlg; });

// Controls of the two ends.
constexpr int kRouteFieldList[2] = {1396, 1398};
constexpr int kRouteNodeText[2] = {1796, 1798};
constexpr int kRouteEditNode[2] = {1802, 1803};
constexpr int kRouteAddField[2] = {1806, 1809};
constexpr int kRouteEditField[2] = {1804, 1808};
constexpr int kRouteNameText[2] = {1739, 1737};
constexpr int kRouteTypeText[2] = {1740, 1738};

// These return references into the route, so callers can compare and assign either end alike. Node
// changes still go through SetFromNode and SetToNode rather than through the reference.
CNode__*& RouteEndNode(CRoute* route, int end) { return end == 0 ? route->m_pFromNode : route->m_pToNode; }
CString& RouteEndField(CRoute* route, int end) { return end == 0 ? route->m_strFromField : route->m_strToField; }
CString& RouteEndImport(CRoute* route, int end) { return end == 0 ? route->m_strFromNodeName : route->m_strToNodeName; }

void StoreRouteText(CRoute* route, CString& member, const CString& text) {
  // Storing an equal text must not mark the route as modified, because choosing the same entry
  // again is no edit.
  if (member == text) return;
  member = text;
  route->SetModified(1);
}

}  // namespace

IMPLEMENT_DYNAMIC(CRouteDlg, CNodePage)

CRouteDlg::CRouteDlg() : CNodePage(472) {}
CRouteDlg::~CRouteDlg() = default;

const NodePageTip* CRouteDlg::Tips(int& count) const {
  static const NodePageTip tips[] = {{1797, 37400}, {1799, 37401}, {1796, 37402}, {1798, 37403}, {1396, 37404},
                                     {1398, 37405}, {1739, 37406}, {1737, 37407}, {1740, 37408}, {1738, 37409},
                                     {1802, 37410}, {1803, 37411}, {1806, 37412}, {1809, 37412}, {1804, 37413},
                                     {1808, 37413}};
  count = static_cast<int>(sizeof tips / sizeof tips[0]);
  return tips;
}

void CRouteDlg::InitPage() {
  m_invalidBitmap.LoadBitmap(466);
  // The bitmaps have to be loaded before Refresh, whose Validate call hands one of them to the
  // picture control.
  m_validBitmap.LoadBitmap(465);
  Refresh();
}

CString CRouteDlg::GetEntryText(int end, int index) const { return m_entryTexts[end][index]; }

void CRouteDlg::SetRoute(CRoute* route, CVrmlDoc* document) {
  m_pRoute = route;
  m_pDoc = document;
  for (int end = 0; end < 2; ++end) {
    CNode__* node = route ? RouteEndNode(route, end) : nullptr;
    // The list starts at the node FindChildLevelNode returns, or at the route's own node if it
    // returns null. The picked node can thus differ from the node the route stores.
    m_pPicked[end] = node ? node->FindChildLevelNode() : nullptr;
    if (node && !m_pPicked[end]) m_pPicked[end] = node;
  }
  Refresh();
}

void CRouteDlg::SetPickedNode(CNode__* node) {
  m_pPicked[m_nPickEnd] = node;
  FillSide(m_nPickEnd);
  Validate();
  LoadControls();
}

void CRouteDlg::Refresh() {
  // SetRoute may run before the window exists; it then just keeps the route, and InitPage fills
  // the page later. Side 0 is filled first, so side 1 can look for a type matching the selection
  // made there.
  if (!HasWindow()) return;
  FillSide(0);
  FillSide(1);
  Validate();
  LoadControls();
}

void CRouteDlg::LoadControls() {
  if (HasWindow()) UpdateData(FALSE);
}

void CRouteDlg::StoreEnd(int end, CNode__* node, const CString& field, const CString& importName) {
  // The node and both texts are compared separately, so an end that already has these values is
  // left untouched.
  if (RouteEndNode(m_pRoute, end) != node) {
    if (end == 0) m_pRoute->SetFromNode(node);
    else m_pRoute->SetToNode(node);
  }
  StoreRouteText(m_pRoute, RouteEndField(m_pRoute, end), field);
  StoreRouteText(m_pRoute, RouteEndImport(m_pRoute, end), importName);
}

// Rebuilds the entries of one end as six parallel arrays, where index k in each describes the same
// combo box line. They must be cleared and extended together, or a selection would pair one
// field's name with another's type or owner. The selection is recomputed at the end from the
// route, not carried over from the old list.
void CRouteDlg::FillSide(int end) {
  m_owners[end].RemoveAll();
  m_importNames[end].RemoveAll();
  m_types[end].RemoveAll();
  m_access[end].RemoveAll();
  m_fieldNames[end].RemoveAll();
  m_entryTexts[end].RemoveAll();
  int selected = -1, firstOwn = -1, typeMatch = -1;
  if (!m_pRoute) {
    m_nIndex[end] = -1;
    return;
  }
  const int other = 1 - end;
  CString otherType;
  // The other side's selection supplies a type to match, provided its index still lies inside that
  // side's list.
  const bool hasOther = m_pPicked[other] && m_nIndex[other] >= 0 && m_nIndex[other] < GetEntryCount(other);
  if (hasOther) otherType = m_types[other][m_nIndex[other]];
  CNode__* picked = m_pPicked[end];
  if (!picked) {
    m_strNodeText[end].Empty();
    if (RouteEndNode(m_pRoute, end)) {
      if (end == 0) m_pRoute->SetFromNode(nullptr);
      else m_pRoute->SetToNode(nullptr);
    }
    // A name the import could not resolve stays: it is all the route keeps
    // of that end.
    m_nIndex[end] = -1;
    return;
  }
  m_strNodeText[end] = m_pDoc ? m_pDoc->GetNodeLabel(picked) : picked->m_strDefName;
  const CString& routeField = RouteEndField(m_pRoute, end);
  for (int i = 0;; ++i) {
    CNodeListItem item(m_pDoc, 0);
    // GetChildAt returning false ends the walk; its success fills the item with the node and its
    // level.
    if (!picked->GetChildAt(i, &item)) break;
    CNode__* n = item.m_pNode;
    CString prefix;
    // Nesting shows as one space per level, so an item at level 2 starts with two spaces.
    for (int d = 0; d < item.m_nLevel; ++d) prefix += " ";
    prefix += item.GetText();
    const bool routeNode = n && n == RouteEndNode(m_pRoute, end);
    if (!n || !m_pDoc) continue;
    CString typeName;
    n->GetTypeName(typeName, 1);
    CStringList labels;
    CStringArray imported, types, access, events;
    m_pDoc->ListNodeFields(n, typeName, labels, imported, types, access, events, end, false);
    INT_PTR j = 0;
    for (POSITION pos = labels.GetHeadPosition(); pos; ++j) {
      const CString label = labels.GetNext(pos);
      // The labels drive the loop, so it stops if there are more labels than types; the import
      // names may also be fewer and then count as empty.
      if (j >= types.GetSize()) break;
      const int k = static_cast<int>(m_fieldNames[end].GetSize());
      const CString importName = j < imported.GetSize() ? imported[j] : CString();
      m_owners[end].Add(n);
      m_importNames[end].Add(importName);
      m_types[end].Add(types[j]);
      m_access[end].Add(access[j]);
      m_fieldNames[end].Add(events[j]);
      m_entryTexts[end].Add(importName.IsEmpty() ? prefix + ": " + label : "Imported: " + label);
      // An entry without an import name passes this test whatever the route stores; an imported
      // one must carry the route's import name.
      const bool sameImport = importName == RouteEndImport(m_pRoute, end) || importName.IsEmpty();
      // A later match replaces an earlier one here, whereas firstOwn and typeMatch keep the first
      // entry they meet.
      if (routeNode && sameImport &&
          EventNameMatches(events[j], routeField, access[j] == "inputOutput" ? end : -1))
        selected = k;
      if (firstOwn == -1 && n == picked) firstOwn = k;
      if (!otherType.IsEmpty() && typeMatch == -1 && types[j] == otherType) typeMatch = k;
    }
  }
  if (selected == -1 && routeField.IsEmpty()) {
    // A route without a field at this end: the page chooses one itself,
    // without recording that choice as an edit.
    const std::int32_t changedBefore = m_pRoute->m_bModified;
    // A type match beats the picked node's first field. If the other side has SFVec3f selected and
    // the first such entry here is number 4, 4 is chosen; with no such entry it is firstOwn.
    const int k = typeMatch >= 0 ? typeMatch : firstOwn;
    if (k >= 0) {
      selected = k;
      CNode__* owner = static_cast<CNode__*>(m_owners[end][k]);
      // An imported field is stored as the picked node plus the import name, any other field as
      // the node that owns it. OnFieldChange follows the same rule.
      StoreEnd(end, m_importNames[end][k].IsEmpty() ? owner : picked, m_fieldNames[end][k], m_importNames[end][k]);
    } else {
      StoreEnd(end, picked, CString(), CString());
    }
    // StoreEnd may have set the modified flag, so the earlier value is put back.
    m_pRoute->m_bModified = changedBefore;
  }
  // This stays -1 when the route names a field that is not listed; the name in the route is then
  // kept.
  m_nIndex[end] = selected;
}

bool CRouteDlg::GetSideFieldInfo(int end, CString& name, CString& type, CString& access) const {
  if (!m_pPicked[end] || m_nIndex[end] < 0 || m_nIndex[end] >= GetEntryCount(end)) return false;
  name = m_fieldNames[end][m_nIndex[end]];
  type = m_types[end][m_nIndex[end]];
  access = m_access[end][m_nIndex[end]];
  return true;
}

// Gives the node whose field declarations can be edited for this end: a Script if there is one,
// otherwise a ProtoInterface. Null disables the Add and Edit buttons and makes both commands
// return early.
CGenericNode* CRouteDlg::EditTarget(int end) const {
  CNode__* node = m_pRoute ? RouteEndNode(m_pRoute, end) : nullptr;
  if (!node) return nullptr;
  if (CGenericNode* script = node->AsGenericNodeOfType("Script")) return script;
  return node->AsGenericNodeOfType("ProtoInterface");
}

void CRouteDlg::Validate() {
  if (!m_pRoute) return;
  CNode__* from = m_pRoute->m_pFromNode;
  CNode__* to = m_pRoute->m_pToNode;
  if (HasWindow()) {
    if (CWnd* c = GetDlgItem(kRouteEditNode[0])) c->EnableWindow(from != nullptr);
    if (CWnd* c = GetDlgItem(kRouteEditNode[1])) c->EnableWindow(to != nullptr);
    for (int end = 0; end < 2; ++end) {
      const bool editable = EditTarget(end) != nullptr;
      if (CWnd* c = GetDlgItem(kRouteAddField[end])) c->EnableWindow(editable);
      if (CWnd* c = GetDlgItem(kRouteEditField[end])) c->EnableWindow(editable && m_nIndex[end] >= 0);
    }
  }
  bool inside[2];
  for (int end = 0; end < 2; ++end) {
    m_strName[end].Empty();
    m_strType[end].Empty();
    // An index alone is not enough: the route must also have a node at this end, since a picked
    // node may not be stored in it yet.
    inside[end] = RouteEndNode(m_pRoute, end) && m_nIndex[end] >= 0 && m_nIndex[end] < GetEntryCount(end);
    if (inside[end]) {
      m_strName[end] = m_fieldNames[end][m_nIndex[end]];
      m_strType[end] = m_types[end][m_nIndex[end]];
    }
  }
  bool valid = false;
  // The hint stays empty when both nodes are set but a field is missing, and also when the types
  // match but the access types do not.
  m_strHint.Empty();
  if (!from && !to) {
    m_strHint = "Pick the Nodes to Route TO and FROM";
  } else if (!from) {
    m_strHint = "Pick the Nodes to Route FROM";
  } else if (!to) {
    m_strHint = "Pick the Nodes to Route TO";
  } else if (!inside[0] || !inside[1]) {
  } else if (m_strType[0] != m_strType[1]) {
    m_strHint = "The Data Types Must Match";
  } else {
    const CString& a = m_access[0][m_nIndex[0]];
    const CString& b = m_access[1][m_nIndex[1]];
    // The sender must be able to emit and the receiver to accept: outputOnly to inputOnly passes,
    // while inputOnly at the sending end fails even if the types agree.
    valid = (a == "inputOutput" || a == "outputOnly") && (b == "inputOutput" || b == "inputOnly");
  }
  m_bValid = valid ? 1 : 0;
  m_strValidity = valid ? "The ROUTE is valid" : "The ROUTE is NOT valid";
  // The validity and the texts are computed before this point, so they are up to date even without
  // a window.
  if (!HasWindow()) return;
  if (auto* picture = dynamic_cast<CStatic*>(GetDlgItem(1800)))
    picture->SetBitmap(valid ? m_validBitmap.GetSafeHandle() : m_invalidBitmap.GetSafeHandle());
  SetDlgItemText(1801, m_strValidity);
  SetDlgItemText(1805, m_strHint);
  SetDlgItemText(kRouteNameText[0], m_strName[0]);
  SetDlgItemText(kRouteNameText[1], m_strName[1]);
  SetDlgItemText(kRouteTypeText[0], m_strType[0]);
  SetDlgItemText(kRouteTypeText[1], m_strType[1]);
}

void CRouteDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  // The lists are refilled only when loading, and before DDX_CBIndex, because an index can be
  // selected only once its entry exists. Refilling while saving would lose the user's selection.
  if (!pDX->m_bSaveAndValidate) {
    for (int end = 0; end < 2; ++end)
      if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(kRouteFieldList[end]))) {
        list->ResetContent();
        for (INT_PTR i = 0; i < m_entryTexts[end].GetSize(); ++i) list->AddString(m_entryTexts[end][i]);
      }
  }
  DDX_Text(pDX, kRouteNodeText[0], m_strNodeText[0]);
  DDX_Text(pDX, kRouteNodeText[1], m_strNodeText[1]);
  DDX_CBIndex(pDX, kRouteFieldList[0], m_nIndex[0]);
  DDX_CBIndex(pDX, kRouteFieldList[1], m_nIndex[1]);
}

void CRouteDlg::OnFieldChange(int end) {
  // This brings the new combo box selection into m_nIndex, which the code below reads.
  if (HasWindow()) UpdateData(TRUE);
  if (!m_pRoute) return;
  const int index = m_nIndex[end];
  if (index >= 0 && index < GetEntryCount(end) && !m_fieldNames[end][index].IsEmpty()) {
    const CString importName = m_importNames[end][index];
    CNode__* node = importName.IsEmpty() ? static_cast<CNode__*>(m_owners[end][index]) : m_pPicked[end];
    StoreEnd(end, node, m_fieldNames[end][index], importName);
  }
  Validate();
}

void CRouteDlg::AddField(int end) {
  CGenericNode* target = EditTarget(end);
  if (!target || !m_pDoc) return;
  // No field is passed, so the dialog only collects values; the declaration is created after IDOK
  // and cancelling leaves the scene unchanged.
  CProtoFieldDlg dialog(nullptr, end);
  dialog.m_strName = GetLastFieldName(true);
  dialog.m_nType = GetFieldTypeCode(g_lastFieldType);
  dialog.m_nAccess = GetAccessTypeCode(g_lastAccessType, false);
  CString name, type, access;
  // A selection on the opposite side overrides the last used values, so the new field starts with
  // the type it has to match.
  if (GetSideFieldInfo(1 - end, name, type, access)) {
    dialog.m_nType = GetFieldTypeCode(type);
    dialog.m_nAccess = GetAccessTypeCode(access, false);
  }
  if (dialog.m_nType < 0) dialog.m_nType = GetFieldTypeCode("SFString");
  if (dialog.DoModal() != IDOK) return;
  CGenericNode* field = m_pDoc->AddFieldDeclaration(target);
  if (!field) return;
  m_pDoc->SelectNode(field);
  field->SetOrAddField("name", dialog.m_strName, "SFString");
  field->SetOrAddField("type", GetFieldTypeName(dialog.m_nType), "SFString");
  field->SetOrAddField("accessType", GetAccessTypeName(dialog.m_nAccess), "SFString");
  // The name must be in the route before FillSide runs, as FillSide selects the entry that matches
  // it.
  StoreRouteText(m_pRoute, RouteEndField(m_pRoute, end), dialog.m_strName);
  FillSide(end);
  Validate();
  LoadControls();
}

void CRouteDlg::EditField(int end) {
  CGenericNode* target = EditTarget(end);
  if (!target || !m_pDoc) return;
  CString name, type, access;
  if (!GetSideFieldInfo(end, name, type, access) || name.IsEmpty()) return;
  CObList found;
  CGenericNode* field = nullptr;
  FindGenericNodesBelow(target, "field", found, false);
  for (POSITION pos = found.GetHeadPosition(); pos && !field;) {
    auto* candidate = static_cast<CGenericNode*>(found.GetNext(pos));
    // The listed name may be an event form of the declared name, so plain equality could miss the
    // declaration.
    if (EventNameMatches(candidate->GetFieldValueText("name"), name, 2)) field = candidate;
  }
  if (!field) return;
  CProtoFieldDlg dialog(field, end);
  if (dialog.DoModal() != IDOK) return;
  // The dialog has already written to the declaration. The route takes over the name as well, or a
  // rename would leave it pointing at the old one.
  StoreRouteText(m_pRoute, RouteEndField(m_pRoute, end), dialog.m_strName);
  FillSide(end);
  Validate();
  LoadControls();
}

BOOL CRouteDlg::OnCommand(UINT nID, UINT nCode) {
  for (int end = 0; end < 2; ++end) {
    if (nID == static_cast<UINT>(kRouteFieldList[end]) && nCode == CBN_SELCHANGE) {
      OnFieldChange(end);
      return TRUE;
    }
    // Below this point only button clicks count; other notifications fall through to the base
    // class.
    if (nCode != BN_CLICKED) continue;
    if (nID == static_cast<UINT>(end == 0 ? 1797 : 1799)) {
      // The end is remembered because the node arrives later through SetPickedNode, which has no
      // parameter for it.
      m_nPickEnd = end;
      if (m_pDoc) m_pDoc->SetToolMode(51, false);
      return TRUE;
    }
    if (nID == static_cast<UINT>(kRouteEditNode[end])) {
      if (CNode__* node = m_pRoute ? RouteEndNode(m_pRoute, end) : nullptr; node && m_pDoc) {
        CNode__* level = node->FindChildLevelNode();
        m_pDoc->SetCurrentNode(level ? level : node);
      }
      return TRUE;
    }
    if (nID == static_cast<UINT>(kRouteAddField[end])) {
      AddField(end);
      return TRUE;
    }
    if (nID == static_cast<UINT>(kRouteEditField[end])) {
      EditField(end);
      return TRUE;
    }
  }
  return CNodePage::OnCommand(nID, nCode);
}

void LoadRoutePage(CNodePropSheet* sheet, CNode__* node) {
  auto* page = sheet ? dynamic_cast<CRouteDlg*>(sheet->Page(kPageRoute)) : nullptr;
  // A node that is not a route, or a sheet without this page, leaves everything as it is.
  auto* route = node ? dynamic_cast<CRoute*>(node) : nullptr;
  if (page && route) page->SetRoute(route, sheet->GetDocument());
}

