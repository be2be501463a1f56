/*
 * Shows the fields of the selected node on one dialog page, at most kRows at a time, and writes
 * edits back. LoadNode chooses the row list: the node's own fields, with a Script's declared
 * fields or the container field added, or rows built from a proto's interface. UpdateData(FALSE)
 * then runs LoadRows, which lays out the controls for the rows from m_nFirstRow on, and
 * UpdateData(TRUE) runs SaveRows and ApplyRowsToNode. Both directions find a row by its index in
 * EditableRows less m_nFirstRow, so edits have to be saved before m_nFirstRow moves or the list is
 * rebuilt.
 */
#include "studio/properties/generic_page.h"

#include "platform/ui/commdlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/extern_proto_dlgs.h"
#include "studio/properties/field_page.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

// Constructed during static initialisation, so the page kind is registered before the program's
// main code runs.
const NodePageRegistration kGenericRegistration(kPageGeneric, []() -> CNodePage* { return new CGenericDlg; });

// The control ids of one visible row. Each row has a control for every way of editing, and
// LoadRows shows those that suit the field it holds.
struct GenericRowIds {
  int label, value, check, dots, useDefault, components[4];
};
// Each entry follows the member order of GenericRowIds: label, value, check, dots, useDefault,
// then four component edits. The ids follow no regular step from row to row, so they have to be
// looked up here and cannot be computed from the row number.
constexpr GenericRowIds kGenericRowIds[CGenericDlg::kRows] = {
    {1654, 1652, 1650, 1653, 1787, {1693, 1694, 1695, 1014}}, {1655, 1656, 1651, 1657, 1788, {1714, 1715, 1716, 1021}},
    {1658, 1659, 1661, 1660, 1789, {1696, 1697, 1698, 1015}}, {1662, 1663, 1665, 1664, 1790, {1699, 1700, 1701, 1016}},
    {1666, 1667, 1669, 1668, 1791, {1702, 1703, 1704, 1017}}, {1670, 1671, 1673, 1672, 1792, {1705, 1706, 1707, 1018}},
    {1674, 1675, 1677, 1676, 1793, {1708, 1709, 1710, 1019}}, {1678, 1679, 1681, 1680, 1794, {1711, 1712, 1713, 1020}},
    {1682, 1683, 1685, 1684, 1795, {1717, 1718, 1719, 1022}}, {1686, 1687, 1689, 1688, 1796, {1720, 1721, 1722, 1023}}};

// The components of a vector text: each the text before the next blank, the
// last one repeating when the text runs out.
void SplitComponents(const CString& value, int count, CString* out) {
  const char* text = value.GetString();
  for (int c = 0; c < count; ++c) {
    while (*text == ' ' || *text == '\t') ++text;
    const char* blank = std::strpbrk(text, " \t");
    if (blank) {
      out[c] = CString(text, static_cast<int>(blank - text));
      text = blank;
    } else {
      // text is not advanced here, which is what makes the last part repeat: "1 0.5" with a count
      // of 3 gives "1", "0.5", "0.5". An empty text gives empty parts.
      out[c] = text;
    }
  }
}

// Takes the width from the field's type and falls back to 3 when it is outside 2 to 4. The result
// indexes the four component edits of a row and divides the row's width, so it must stay between 1
// and 4.
int ComponentCount(CField* field) {
  int width = 0;
  FieldKindOfTypeIndex(GetFieldTypeCode(field->m_strType.Get()), &width);
  return width >= 2 && width <= 4 ? width : 3;
}

CString ValueText(CField* field, bool singleLine) {
  CString text;
  field->FormatValue(text, singleLine, nullptr);
  return text;
}

}  // namespace

IMPLEMENT_DYNAMIC(CGenericDlg, CNodePage)

CGenericDlg::CGenericDlg() : CNodePage(441) {}

// The container row lives in a list of its own because LoadNode calls ClearOwnedRows on each load,
// while that row is created once and reused. m_ownFields is not deleted here: it mixes the node's
// own fields with rows the other lists own.
CGenericDlg::~CGenericDlg() {
  ClearOwnedRows();
  for (CField* row : m_containerRows) delete row;
}

// Deletes the rows this page created and empties the maps keyed by them, which would otherwise
// hold dangling keys. m_ownFields may still point at deleted script rows afterwards, so LoadNode
// clears it before anything reads it.
void CGenericDlg::ClearOwnedRows() {
  for (CField* row : m_scriptRows) delete row;
  m_scriptRows.clear();
  m_scriptDeclarations.clear();
  for (CField* row : m_instanceRows) delete row;
  m_instanceRows.clear();
  m_declarationList.clear();
  m_overrides.clear();
}

// Decides which fields get a row, and so fixes the row numbering that LoadRows, SaveRows,
// EditRowValue and UseDefault share. The answer for a field must not change between loading and
// saving, or values would land in the wrong row.
bool CGenericDlg::IsEditableField(CField* field) const {
  if (!field || field->m_nKind == 6 || field->m_nKind == 12) return false;
  if (field->m_nAccessType == 1 || field->m_nAccessType == 2) return false;
  if (m_pNode && m_pNode->m_strNodeType == "fieldValue" && field->m_strName == "value") return false;
  return true;
}

// Builds the list afresh on each call, in source order; the pointers are borrowed. Without a row
// source the list is empty.
std::vector<CField*> CGenericDlg::EditableRows() const {
  std::vector<CField*> rows;
  if (m_pRowSource)
    for (CField* field : *m_pRowSource)
      if (IsEditableField(field)) rows.push_back(field);
  return rows;
}

// Setting the same node again keeps the scroll position, which LoadNode then limits to the new row
// count; another node starts at the top.
void CGenericDlg::SetNode(CGenericNode* node, CVrmlDoc* document) {
  if (node != m_pNode) m_nFirstRow = 0;
  m_pNode = node;
  m_pDoc = document;
  LoadNode(false);
}

// Makes one row of an instance page from an interface declaration. The value comes from the
// instance's matching fieldValue, and the row's page mode records how it is edited: 0 with the
// normal controls, 2 as a button for a node-typed field, 3 as a button for a value field that is
// not overridden yet.
void CGenericDlg::AddInterfaceFieldRow(CGenericNode* declaration, bool nodeTyped, bool withoutOverride) {
  if (!declaration || declaration->m_strNodeType != "field") return;
  const CString type = declaration->GetFieldValueText("type");
  const CString access = declaration->GetFieldValueText("accessType");
  const CString name = declaration->GetFieldValueText("name");
  if (access == "outputOnly" || access == "inputOnly") return;
  const bool isNodeType = type == "SFNode" || type == "MFNode";
  // LoadNode offers each declaration in four passes. This test and the one on withoutOverride let
  // it through in exactly one of them, so no field gets two rows.
  if (nodeTyped != isNodeType) return;
  CField* valueField = nullptr;
  CGenericNode* fieldValue = m_pNode->FindFieldValue(name, &valueField);
  if (withoutOverride == (fieldValue != nullptr)) return;
  CString value;
  if (!nodeTyped && valueField) valueField->FormatValue(value, true, nullptr);
  // A node-typed field gets an SFString row with an empty value, because in page mode 2 LoadRows
  // shows only a caption button and never reads the value.
  CField* row = CreateFieldByType(name, nodeTyped ? "SFString" : type.GetString(), GetAccessTypeCode(access, false),
                                  value);
  if (!row) return;
  // Filling in the starting value must not count as an edit, since ApplyRowsToNode writes back
  // rows that have this flag set.
  row->m_bChanged = 0;
  m_instanceRows.push_back(row);
  // Runs parallel to m_instanceRows: DeclarationOfRow and ApplyRowsToNode pair the two by index,
  // so whatever is added to one must be added to the other.
  m_declarationList.push_back(declaration);
  if (fieldValue) m_overrides[row] = fieldValue;
  if (nodeTyped) {
    row->m_nPageMode = 2;
    row->m_strPageCaption = "Override Default Node Value";
    // The flag enables the caption button: 1 while there is no override to create twice, 0 once
    // one exists.
    row->m_nPageFlag = valueField ? 0 : 1;
  } else {
    CString caption;
    caption.Format("Override Default %s Value", type.GetString());
    row->m_strPageCaption = caption;
    if (!valueField) {
      // Mode 3 lasts until EditRowValue creates the fieldValue and turns the row into an ordinary
      // mode 0 row; UseDefault goes the other way.
      row->m_nPageMode = 3;
      row->m_nPageFlag = 1;
    }
  }
  ++m_nRowCount;
}

// Rebuilds the row list from the node and, if the window exists, refreshes the page. keepData
// leaves out the final UpdateData(FALSE) for a caller that does it itself, as OnProtoNameChange
// does. With no node the page is left with no row source and a count of 0.
void CGenericDlg::LoadNode(bool keepData) {
  m_pInterface = m_pBody = nullptr;
  ClearOwnedRows();
  m_declarations.clear();
  m_ownFields.clear();
  if (!m_pNode) {
    m_pRowSource = nullptr;
    m_nRowCount = 0;
    return;
  }
  for (POSITION pos = m_pNode->m_Fields.GetHeadPosition(); pos;)
    m_ownFields.push_back(static_cast<CField*>(m_pNode->m_Fields.GetNext(pos)));
  // The page mode is stored in the node's own CField objects, so a mode set by an earlier load,
  // such as the 1 given to "name" below, has to be cleared first.
  for (CField* field : m_ownFields) field->m_nPageMode = 0;
  m_pRowSource = &m_ownFields;
  m_nProtoKind = m_pNode->GetProtoKind();
  if (m_nProtoKind == 5) {
    // The Script's declared fields, edited in place.
    CObList declarations;
    FindGenericNodesBelow(m_pNode, "field", declarations, false);
    for (POSITION pos = declarations.GetHeadPosition(); pos;) {
      auto* declaration = static_cast<CGenericNode*>(declarations.GetNext(pos));
      // The row is a separate field filled from the declaration's text. Edits reach the
      // declaration only through m_scriptDeclarations, when ApplyRowsToNode copies them back.
      CField* row = CreateFieldByType(declaration->GetFieldValueText("name"), declaration->GetFieldValueText("type"),
                                      GetAccessTypeCode(declaration->GetFieldValueText("accessType"), false),
                                      declaration->GetFieldValueText("value"));
      if (!row) continue;
      row->m_bChanged = 0;
      m_scriptRows.push_back(row);
      m_scriptDeclarations[row] = declaration;
      m_ownFields.push_back(row);
    }
  }
  m_nRowCount = static_cast<int>(EditableRows().size());
  if (m_nProtoKind == 3 && m_pDoc) {
    m_pInterface = m_pDoc->FindProtoDeclarationParts(m_pNode, &m_pBody);
    // Both kinds of declaration are offered in the name list. The combo may not exist yet, so the
    // flag set below makes FillProtoNameCombo do the filling once there is a window.
    for (const char* type : {"ProtoDeclare", "ExternProtoDeclare"}) {
      CObList list;
      m_pDoc->FindGenericNodes(type, list);
      for (POSITION pos = list.GetHeadPosition(); pos;)
        m_declarations.push_back(static_cast<CGenericNode*>(list.GetNext(pos)));
    }
    m_bProtoListNeedsFilling = true;
    if (m_pInterface) {
      // With an interface found, the instance page replaces the node's own rows, so the count
      // starts over; AddInterfaceFieldRow adds to it for each row it makes.
      m_nRowCount = 0;
      m_strProtoName = m_pNode->GetFieldValueText("name");
      CField* nameRow = CreateFieldByType("Proto Name", "SFString", 3, m_strProtoName);
      nameRow->m_nPageMode = 1;
      m_instanceRows.push_back(nameRow);
      // The name row has no declaration; the null keeps the two lists in step.
      m_declarationList.push_back(nullptr);
      m_nRowCount = 1;
      CObList fields;
      m_pInterface->CollectChildren(fields, true);
      // Each pair is (nodeTyped, withoutOverride). The rows therefore come out as overridden
      // values, values at their default, node fields without an override, and last node fields
      // with one.
      for (const auto& pass : {std::pair{false, false}, {false, true}, {true, true}, {true, false}})
        for (POSITION pos = fields.GetHeadPosition(); pos;)
          AddInterfaceFieldRow(static_cast<CNode__*>(fields.GetNext(pos))->AsGenericNode(), pass.first, pass.second);
      m_pRowSource = &m_instanceRows;
    } else if (CField* name = m_pNode->FindField("name")) {
      // Without a known interface the node's own fields stay on the page, but the name is still
      // chosen from the combo.
      name->m_nPageMode = 1;
    }
  }
  m_bContainerRowPresent = false;
  if (m_nProtoKind == 0) {
    // Created on first need and then reused, with only its value replaced. It is appended after
    // m_nRowCount was taken from EditableRows, which is why the count is raised by hand.
    if (!m_pContainerRow) {
      m_pContainerRow = CreateFieldByType("containerField", "SFString", 3, "");
      m_containerRows.push_back(m_pContainerRow);
    }
    m_pContainerRow->SetValueFromString(m_pNode->m_strContainerField);
    m_ownFields.push_back(m_pContainerRow);
    ++m_nRowCount;
    m_bContainerRowPresent = true;
  }
  m_bScrolling = m_nRowCount > kRows;
  // Negative when the rows do not fill the page: with ten places, 13 rows give 3 and 7 rows give
  // -3. Code that uses it as a position or range has to limit it to 0, as the next line does.
  m_nMaxFirstRow = m_nRowCount - kRows;
  if (m_nFirstRow > (m_nMaxFirstRow > 0 ? m_nMaxFirstRow : 0)) m_nFirstRow = m_nMaxFirstRow > 0 ? m_nMaxFirstRow : 0;
  m_bLayoutPending = true;
  // Without a window the layout stays pending, and InitPage runs the same steps once the controls
  // exist.
  if (HasWindow()) {
    m_bLayoutPending = false;
    UpdateScrollAndButtons();
    FillProtoNameCombo();
    if (!keepData) UpdateData(FALSE);
  }
}

// Sets up the controls and then catches up on a layout that LoadNode had to put off. The
// rectangles are taken first, because the UpdateData(FALSE) at the end moves controls about.
void CGenericDlg::InitPage() {
  TakeRowRects();
  m_useDefaultBitmap.LoadBitmap(463);
  for (const GenericRowIds& ids : kGenericRowIds)
    if (auto* button = dynamic_cast<CButton*>(GetDlgItem(ids.useDefault))) {
      button->SetBitmap(m_useDefaultBitmap.GetSafeHandle());
      m_toolTip.AddTool(button, "Use Default Value");
    }
  // Registers each label with a blank tip, so that PushTips has a tool whose text it can replace
  // later.
  for (int r = 0; r < kRows; ++r)
    if (CWnd* label = GetDlgItem(kGenericRowIds[r].label)) m_toolTip.AddTool(label, " ");
  if (CWnd* add = GetDlgItem(1724)) m_toolTip.AddTool(add, "Add a Field to the Script Interface");
  if (CWnd* add = GetDlgItem(1725)) m_toolTip.AddTool(add, "Add Function Stubs for all InputOnly and InputOutput Fields");
  if (m_bLayoutPending) {
    m_bLayoutPending = false;
    UpdateScrollAndButtons();
    FillProtoNameCombo();
    UpdateData(FALSE);
  }
  SetTimer(6, 10, nullptr);
}

// Records the template's rectangles in client coordinates, once only. LoadRows moves and resizes
// these controls, so measuring again later would give its own results instead of the template's.
// It does nothing until the first row's value control exists, and LoadRows gives up in that case.
void CGenericDlg::TakeRowRects() {
  if (m_bRectsTaken || !HasWindow() || !GetDlgItem(kGenericRowIds[0].value)) return;
  for (int r = 0; r < kRows; ++r) {
    auto rect = [this](int id, CRect& out) {
      if (CWnd* control = GetDlgItem(id)) {
        control->GetWindowRect(&out);
        ScreenToClient(&out);
      }
    };
    rect(kGenericRowIds[r].value, m_valueRects[r]);
    rect(kGenericRowIds[r].dots, m_buttonRects[r]);
    rect(kGenericRowIds[r].label, m_labelRects[r]);
  }
  m_bRectsTaken = true;
}

// Sets the scroll bar and the buttons that depend on the proto kind. With exactly kRows rows the
// bar is visible but disabled, as m_bScrolling needs one row more.
void CGenericDlg::UpdateScrollAndButtons() {
  if (!HasWindow()) return;
  if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(1648))) {
    bar->ShowWindow(m_nRowCount >= kRows ? SW_SHOW : SW_HIDE);
    if (m_nRowCount >= kRows) {
      // Nothing to scroll: the bar stays, disabled.
      bar->SetScrollRange(0, m_nMaxFirstRow > 0 ? m_nMaxFirstRow : 0, FALSE);
      bar->SetScrollPos(m_nFirstRow, TRUE);
      bar->EnableWindow(m_bScrolling);
    }
  }
  CWnd* role = GetDlgItem(1723);
  // An interface inside an ExternProtoDeclare gets no button for adding fields, so the parent has
  // to be known. The kinds tested here must match those in OnEditScript, which carries out what
  // the caption says.
  CGenericNode* parent = m_pNode && m_pNode->GetParent() ? m_pNode->GetParent()->AsGenericNode() : nullptr;
  const char* caption = nullptr;
  if (m_nProtoKind == 5) caption = "Edit Script...";
  else if (m_nProtoKind == 2 && !(parent && parent->m_strNodeType == "ExternProtoDeclare"))
    caption = "Add Proto Interface Field";
  else if (m_nProtoKind == 4 || m_nProtoKind == 1)
    caption = "Edit Bindings...";
  if (role) {
    if (caption) role->SetWindowText(caption);
    role->ShowWindow(caption ? SW_SHOW : SW_HIDE);
  }
  for (int id : {1724, 1725})
    if (CWnd* button = GetDlgItem(id)) button->ShowWindow(m_nProtoKind == 5 ? SW_SHOW : SW_HIDE);
}

// Fills the combo and m_protoNames in the same order. SaveRows uses the combo's index directly in
// m_protoNames, so the combo must keep insertion order; a sorted one would select the wrong name.
void CGenericDlg::FillProtoNameCombo() {
  if (!m_bProtoListNeedsFilling || !HasWindow()) return;
  m_bProtoListNeedsFilling = false;
  auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1396));
  m_protoNames.clear();
  if (list) list->ResetContent();
  for (CGenericNode* declaration : m_declarations) {
    const CString name = declaration->GetFieldValueText("name");
    m_protoNames.push_back(name);
    if (list) list->AddString(name);
  }
}

// With duplicate names the first one wins. The -1 for an unknown name leaves the combo without a
// selection, and SaveRows then keeps the name as it is.
int CGenericDlg::IndexOfProtoName(const CString& name) const {
  for (size_t i = 0; i < m_protoNames.size(); ++i)
    if (m_protoNames[i] == name) return static_cast<int>(i);
  return -1;
}

// Puts the fields from m_nFirstRow on into the page's places: chooses, positions and enables the
// controls for each field's kind, and fills the members that DoDataExchange then sends to them.
// Places left over at the end are hidden and lose their labels.
void CGenericDlg::LoadRows() {
  m_strHeader = m_pNode ? m_pNode->m_strNodeType : CString();
  TakeRowRects();
  if (!m_bRectsTaken) return;
  auto show = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(on ? SW_SHOW : SW_HIDE);
  };
  // The full width of all rows comes from one template rectangle: that of row 1 when the page
  // scrolls, that of row 2 when it does not.
  const int wideRow = m_bScrolling ? 1 : 2, narrowRow = m_bScrolling ? 0 : 1;
  // The "..." button is as wide as a row is high and stands right of a
  // narrow edit (the template's hidden buttons have no place of their own).
  const int buttonWidth = m_valueRects[0].Height() > 0 ? m_valueRects[0].Height() : 20;
  // W1 leaves room for the button and a gap of 2. With W2 at 200 and a height of 20, W1 is 178 and
  // the button covers 180 to 200.
  const int W2 = m_valueRects[wideRow].Width(), W1 = W2 - buttonWidth - 2;
  (void)narrowRow;
  const bool readOnly = m_pNode && (m_pNode->m_nGenericFlags & 2) != 0;
  const bool instancePage = m_pRowSource == &m_instanceRows;
  bool protoRowVisible = false;
  std::vector<CField*> rows = EditableRows();
  int visible = 0;
  for (size_t index = 0; index < rows.size(); ++index) {
    // The place on the page: with m_nFirstRow at 3, the field at index 5 goes to place 2. SaveRows
    // uses the same sum in reverse.
    const int r = static_cast<int>(index) - m_nFirstRow;
    if (r < 0 || r >= kRows) continue;
    ++visible;
    CField* row = rows[index];
    const GenericRowIds& ids = kGenericRowIds[r];
    // The place may have shown another kind of field before a scroll or a reload, so everything is
    // hidden before the right controls are shown.
    for (int id : {ids.value, ids.check, ids.dots, ids.useDefault}) show(id, false);
    for (int id : ids.components) show(id, false);
    const CRect& place = m_valueRects[r];
    CWnd* value = GetDlgItem(ids.value);
    CWnd* dots = GetDlgItem(ids.dots);
    const int kind = row->m_nKind;
    if (row->m_nPageMode == 1) {
      m_strProtoName = ValueText(row, true);
      m_nProtoNameIndex = IndexOfProtoName(m_strProtoName);
      if (CWnd* list = GetDlgItem(1396)) {
        // A combo box counts its drop-down list in its height; the extra 300 is room for the list,
        // not a taller row.
        list->MoveWindow(place.left, place.top, W2, place.Height() + 300);
        list->ShowWindow(SW_SHOW);
      }
      protoRowVisible = true;
    } else if (row->m_nPageMode == 2 || row->m_nPageMode == 3) {
      // The "..." button doubles as the wide caption button here. The branch for ordinary rows
      // gives it back its narrow place and its dots.
      if (dots) {
        dots->MoveWindow(place.left, place.top, W2, place.Height());
        dots->SetWindowText(row->m_strPageCaption.Get());
        dots->ShowWindow(SW_SHOW);
        dots->EnableWindow(row->m_nPageFlag != 0 && !readOnly);
      }
    } else {
      if (instancePage) show(ids.useDefault, true);
      const CString text = ValueText(row, true);
      const bool color = row->m_strType == "SFColor";
      if (kind == 4) {
        m_checks[r] = text.GetLength() > 0 && (text[0] == 't' || text[0] == 'T') ? 1 : 0;
        show(ids.check, true);
      } else if (kind == 3) {
        const int count = ComponentCount(row);
        // The gaps of 2 are taken off before dividing: 200 for three components gives (200 - 4) /
        // 3 = 65, with edits at 0, 67 and 134. A colour uses W1 so that its button fits beside
        // them.
        const int width = ((color ? W1 : W2) - 2 * (count - 1)) / count;
        SplitComponents(text, count, m_components[r]);
        for (int c = 0; c < count; ++c)
          if (CWnd* edit = GetDlgItem(ids.components[c])) {
            edit->MoveWindow(place.left + c * (width + 2), place.top, width, place.Height());
            edit->ShowWindow(SW_SHOW);
          }
        if (color) show(ids.dots, true);
      } else if (kind == 1 || kind == 2 || kind == 5) {
        m_values[r] = text;
        if (value) value->MoveWindow(place.left, place.top, W2, place.Height());
        show(ids.value, true);
      } else if (kind >= 7 && kind <= 11) {
        m_values[r] = text;
        if (value) value->MoveWindow(place.left, place.top, W1, place.Height());
        show(ids.value, true);
        show(ids.dots, true);
      }
      if (dots && (color || (kind >= 7 && kind <= 11))) {
        dots->MoveWindow(place.left + W1 + 2, place.top, buttonWidth, place.Height());
        dots->SetWindowText("...");
      }
    }
    m_labels[r] = row->m_strName.Get();
    m_tips[r] = row->m_strName.Get() + ": {" + row->m_strType.Get() + "}";
    const bool nameOfFieldValue = m_pNode && m_pNode->m_strNodeType == "fieldValue" && row->m_strName == "name";
    for (int id : {ids.label, ids.value, ids.check, ids.useDefault})
      if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!readOnly && !(id == ids.value && nameOfFieldValue));
    for (int id : ids.components)
      if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!readOnly);
    // Restricted to mode 0 because modes 2 and 3 have already set the button from m_nPageFlag,
    // which this would override.
    if (row->m_nPageMode == 0 && dots) dots->EnableWindow(!readOnly);
  }
  m_bLayoutDone = true;
  show(1396, protoRowVisible);
  for (int r = visible; r < kRows; ++r) {
    const GenericRowIds& ids = kGenericRowIds[r];
    for (int id : {ids.value, ids.check, ids.dots, ids.useDefault}) show(id, false);
    for (int id : ids.components) show(id, false);
    m_labels[r].Empty();
    m_tips[r].Empty();
  }
  m_nScrollPos = m_nFirstRow;
  // The baseline SaveRows compares with. DoDataExchange later replaces the texts by what the
  // controls really hold; the check boxes keep the values set here.
  for (int r = 0; r < kRows; ++r) {
    m_loadedValues[r] = m_values[r];
    m_loadedChecks[r] = m_checks[r];
    for (int c = 0; c < 4; ++c) m_loadedComponents[r][c] = m_components[r][c];
  }
}

// Takes the controls' values, already in the members, into the fields of the visible rows and then
// calls ApplyRowsToNode for those rows that are copies. Rows of mode 2 or 3 have no value to store
// and are passed over.
void CGenericDlg::SaveRows() {
  m_strHeader = m_pNode ? m_pNode->m_strNodeType : CString();
  if (!m_pNode || !m_bRectsTaken) return;
  std::vector<CField*> rows = EditableRows();
  for (size_t index = 0; index < rows.size(); ++index) {
    const int r = static_cast<int>(index) - m_nFirstRow;
    if (r < 0 || r >= kRows) continue;
    CField* row = rows[index];
    if (row->m_nPageMode == 1) {
      // A name that is not among the declarations stays as it is.
      if (m_nProtoNameIndex < 0 || m_nProtoNameIndex >= static_cast<int>(m_protoNames.size())) continue;
      const CString name = m_protoNames[m_nProtoNameIndex];
      m_pNode->SetOrAddField("name", name, "SFString");
      if (row->SetValueFromString(name)) m_pNode->SetModified(1);
    } else if (row->m_nPageMode == 0) {
      CString text;
      if (row->m_nKind == 6) continue;
      bool edited = m_values[r] != m_loadedValues[r] || m_checks[r] != m_loadedChecks[r];
      for (int c = 0; c < 4; ++c) edited |= m_components[r][c] != m_loadedComponents[r][c];
      // An untouched row is left alone, so a value that the edit could not hold in full is not cut
      // short just by being displayed.
      if (!edited) continue;
      if (row->m_nKind == 3) {
        const int count = ComponentCount(row);
        for (int c = 0; c < count; ++c) {
          CString part = m_components[r][c];
          part.Trim();
          // A blank component would shift those after it, so it becomes 0: "1", "" and "2" are
          // stored as "1 0 2".
          if (part.IsEmpty()) part = "0";
          text += c ? " " + part : part;
        }
      } else if (row->m_nKind == 4) {
        text = m_checks[r] ? "TRUE" : "FALSE";
      } else {
        text = m_values[r];
      }
      if (row->SetValueFromString(text)) {
        row->m_bChanged = 1;
        m_pNode->SetModified(1);
        // A new url may point at another declaration, so the node is queued to be resolved again.
        if (m_pNode->m_strNodeType == "ExternProtoDeclare" && row->m_strName == "url" && row->m_nKind == 11)
          if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(m_pNode);
      }
    }
  }
  ApplyRowsToNode();
  // Comes last because the loop above finds its rows with the old m_nFirstRow.
  if (m_bScrolling) m_nFirstRow = m_nScrollPos;
}

// Copies rows that the page created back to where they came from: instance rows to their
// fieldValue nodes, script rows to their declarations, the container row to the node. The node's
// own fields need no copying, as their rows are the fields themselves.
void CGenericDlg::ApplyRowsToNode() {
  if (!m_pNode) return;
  if (m_pRowSource == &m_instanceRows && m_pInterface) {
    bool changed = false;
    for (size_t i = 0; i < m_instanceRows.size(); ++i) {
      CField* row = m_instanceRows[i];
      CGenericNode* declaration = i < m_declarationList.size() ? m_declarationList[i] : nullptr;
      if (row->m_nPageMode == 1) {
        changed |= m_pNode->SetOrAddField("name", ValueText(row, true), "SFString") != 0;
      } else if (row->m_nPageMode == 0 && declaration) {
        auto found = m_overrides.find(row);
        // Only an edited row goes back into its fieldValue.
        if (found == m_overrides.end() || !row->m_bChanged) continue;
        row->m_bChanged = 0;
        CString text;
        row->FormatValue(text, true, nullptr);
        changed |= found->second->SetOrAddField("value", text, declaration->GetFieldValueText("type")) != 0;
      }
    }
    // This runs on each save, including when an edit merely loses the focus, so the expansion is
    // rebuilt only after a real change. The rebuild comes before the redraw so that the views show
    // the new values.
    if (changed) {
      if (m_pDoc) m_pNode->BuildProtoExpansion(m_pDoc, false);
      if (m_pDoc) m_pDoc->RedrawAllViews(0);
    }
    return;
  }
  for (CField* row : m_scriptRows)
    if (row->m_bChanged) {
      row->m_bChanged = 0;
      CGenericNode* declaration = m_scriptDeclarations[row];
      CString text;
      // A kind 5 row gives its stored string directly and not through FormatValue. The cast relies
      // on that kind being used for CStringField alone.
      if (row->m_nKind == 5) text = static_cast<CStringField*>(row)->m_strValue;
      else row->FormatValue(text, true, nullptr);
      if (declaration) declaration->SetOrAddField("value", text, "SFString");
    }
  if (m_bContainerRowPresent && m_pContainerRow) m_pNode->SetContainerField(ValueText(m_pContainerRow, true));
}

// The order differs by direction. On loading, LoadRows must fill the members before the DDX calls
// send them out; on saving, the DDX calls and the scroll position must come in before SaveRows
// reads them.
void CGenericDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  if (!pDX->m_bSaveAndValidate) LoadRows();
  DDX_Text(pDX, 1649, m_strHeader);
  for (int r = 0; r < kRows; ++r) {
    const GenericRowIds& ids = kGenericRowIds[r];
    DDX_Text(pDX, ids.label, m_labels[r]);
    DDX_Check(pDX, ids.check, m_checks[r]);
    DDX_Text(pDX, ids.value, m_values[r]);
    for (int c = 0; c < 4; ++c) DDX_Text(pDX, ids.components[c], m_components[r][c]);
  }
  DDX_CBIndex(pDX, 1396, m_nProtoNameIndex);
  if (pDX->m_bSaveAndValidate) {
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(1648))) m_nScrollPos = bar->GetScrollPos();
    SaveRows();
  } else {
    if (auto* bar = dynamic_cast<CScrollBar*>(GetDlgItem(1648))) bar->SetScrollPos(m_nScrollPos, TRUE);
    // What the controls hold now (an edit may hold less than a long value):
    // a row is edited when its controls come back different.
    for (int r = 0; r < kRows; ++r) {
      const GenericRowIds& ids = kGenericRowIds[r];
      if (GetDlgItem(ids.value)) GetDlgItemText(ids.value, m_loadedValues[r]);
      for (int c = 0; c < 4; ++c)
        if (GetDlgItem(ids.components[c])) GetDlgItemText(ids.components[c], m_loadedComponents[r][c]);
    }
  }
}

// m_nTipRow notes which first row the tips belong to, so OnTimer does not push them again until
// m_nFirstRow differs.
void CGenericDlg::PushTips() {
  m_nTipRow = m_nFirstRow;
  for (int r = 0; r < kRows; ++r)
    if (CWnd* label = GetDlgItem(kGenericRowIds[r].label))
      m_toolTip.UpdateTipText(m_tips[r].IsEmpty() ? " " : m_tips[r].GetString(), label);
}

// Polls for a scrolled page. It waits for m_bLayoutDone because LoadRows is what fills the tip
// texts.
void CGenericDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == 6 && m_bLayoutDone && m_nFirstRow != m_nTipRow) PushTips();
}

void CGenericDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (pScrollBar && pScrollBar != GetDlgItem(1648)) return;
  if (nSBCode == 8) return;  // the end of a scroll
  // Saves while m_nFirstRow still matches what the controls show; after the move the same edits
  // would be stored in other fields.
  UpdateData(TRUE);
  int position = m_nFirstRow;
  switch (nSBCode) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= kRows; break;
    case SB_PAGEDOWN: position += kRows; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: position = static_cast<int>(nPos); break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = m_nMaxFirstRow; break;
    default: break;
  }
  // The order of the two limits matters: with m_nMaxFirstRow at -3 the position first becomes -3
  // and then 0. Reversed, it would stay negative.
  if (position > m_nMaxFirstRow) position = m_nMaxFirstRow;
  if (position < 1) position = 0;
  m_nScrollPos = m_nFirstRow = position;
  UpdateData(FALSE);
}

// The first call stores the chosen name in the node, so that LoadNode finds the new declaration
// and builds the rows from its interface. The last call shows them, which is why LoadNode is told
// not to.
void CGenericDlg::OnProtoNameChange() {
  UpdateData(TRUE);
  LoadNode(true);
  UpdateData(FALSE);
}

// Puts a vector supplied by the caller into the instance row of that name and size, without a
// dialog edit. The row is marked changed so that the next ApplyRowsToNode carries it into the
// fieldValue. Pages that show the node's own fields are left alone, and m_bUpdating gets its
// former value back, so calls may nest.
void CGenericDlg::SyncVectorRow(int components, const char* fieldName, const double* values) {
  if (m_pRowSource != &m_instanceRows || !fieldName) return;
  const bool saved = m_bUpdating;
  m_bUpdating = true;
  for (CField* row : m_instanceRows)
    if (row->m_nKind == 3 && ComponentCount(row) == components && row->m_strName == fieldName) {
      CString text;
      for (int c = 0; c < components; ++c) {
        CString part;
        // "%g" keeps six significant digits: 0.123456789 becomes 0.123457.
        part.Format("%g", values[c]);
        text += c ? " " + part : part;
      }
      if (row->SetValueFromString(text)) row->m_bChanged = 1;
      if (HasWindow()) UpdateData(FALSE);
      break;
    }
  m_bUpdating = saved;
}


// Returns null for the proto name row and for rows that are not on an instance page, so callers
// have to test the result.
CGenericNode* CGenericDlg::DeclarationOfRow(CField* row) const {
  for (size_t i = 0; i < m_instanceRows.size() && i < m_declarationList.size(); ++i)
    if (m_instanceRows[i] == row) return m_declarationList[i];
  return nullptr;
}

// Accepts null, so callers can pass on the result of adding a node without checking that it
// worked.
void CGenericDlg::SelectAsNewNode(CGenericNode* node) {
  if (!node || !m_pDoc) return;
  m_pDoc->SelectNode(node);
  if (m_pDoc->m_pPanels) m_pDoc->m_pPanels->TreeSelectNode(node);
}

// Does what the row's button stands for. On a mode 2 or 3 row it creates the override; on an
// ordinary row it opens the colour dialog, the file dialog for a url, or else the text dialog.
// Cancelling a dialog leaves the field as it was.
void CGenericDlg::EditRowValue(int r) {
  std::vector<CField*> rows = EditableRows();
  const int index = m_nFirstRow + r;
  if (!m_pNode || index < 0 || index >= static_cast<int>(rows.size())) return;
  CField* row = rows[index];
  if (row->m_nPageMode == 2 || row->m_nPageMode == 3) {
    CGenericNode* declaration = DeclarationOfRow(row);
    if (row->m_nPageMode == 3) {
      // The row starts from the declared default and becomes an ordinary editor, so the user edits
      // from the value that was in force.
      if (declaration) row->SetValueFromString(declaration->GetFieldValueText("value"));
      row->m_nPageMode = 0;
    }
    row->m_nPageFlag = 0;
    if (m_pDoc) {
      CString value;
      // For a node-typed field the text stays empty, and the new fieldValue is made without a
      // value.
      if (row->m_nKind != 6 && row->m_nKind != 12 && declaration && declaration->GetFieldValueText("type") != "SFNode" &&
          declaration->GetFieldValueText("type") != "MFNode")
        value = declaration->GetFieldValueText("value");
      if (CGenericNode* made = m_pDoc->AddFieldValueNode(m_pNode, row->m_strName.Get(), value)) {
        // Without this entry ApplyRowsToNode would skip the row's edits and UseDefault would find
        // nothing to remove.
        m_overrides[row] = made;
        SelectAsNewNode(made);
      }
    }
    if (HasWindow()) UpdateData(FALSE);
    return;
  }
  if (row->m_nPageMode != 0 && row->m_nPageMode != 1) return;
  // Among kind 3 rows LoadRows shows the button for SFColor only, so the three components are
  // taken as red, green and blue.
  if (row->m_nKind == 3 && ComponentCount(row) == 3) {
    CString parts[3];
    SplitComponents(ValueText(row, true), 3, parts);
    auto channel = [](const CString& text) {
      // Rounds to the nearest step and limits the result before the cast: 0.5 gives 128, 1.2 gives
      // 306.5 and so 255, and a negative value gives 0.
      const double v = std::strtod(text.GetString(), nullptr) * 255 + 0.5;
      return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v);
    };
    CColorDialog dialog(RGB(channel(parts[0]), channel(parts[1]), channel(parts[2])), CC_FULLOPEN);
    if (dialog.DoModal() != IDOK) return;
    const COLORREF color = dialog.GetColor();
    CString text;
    text.Format("%g %g %g", GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
    // The flag has to be set by hand. The UpdateData(FALSE) below makes the new value the
    // baseline, so SaveRows sees no edit, and this flag is what lets ApplyRowsToNode pick the row
    // up during UpdateData(TRUE).
    if (row->SetValueFromString(text)) row->m_bChanged = 1;
    UpdateData(FALSE);
    UpdateData(TRUE);
    return;
  }
  if (row->m_nKind == 11 && row->m_strName == "url") {
    const bool externProto = m_pNode->m_strNodeType == "ExternProtoDeclare";
    CString folder = m_pDoc ? m_pDoc->GetDocumentFolder() : CString();
    CString initial = folder + (externProto ? "/*.x3d;*.wrl;*.x3dv" : "/*.*");
    const char* filter = externProto
                             ? "All Web3D Files|*.x3d;*.wrl;*.x3dv|X3D Files (*.x3d)|*.x3d|VRML World Files (*.wrl)|*.wrl||"
                             : "All Files|*.*|All Web3D Files|*.x3d;*.wrl;*.x3dv||";
    auto* urls = static_cast<CStringArrayField*>(row);
    if (urls->m_Values.GetSize() > 0 && m_pDoc) {
      // The dialog opens at the file the first url resolves to; if there is none, at the
      // document's folder with a file pattern.
      const CString resolved = m_pDoc->ResolveExternalUrl(m_pNode, urls->m_Values[0]);
      if (!resolved.IsEmpty()) initial = resolved;
    }
    CString path;
    if (externProto) {
      CExternProtoSelectDlg dialog(m_pDoc, TRUE, "x3d", initial, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter);
      if (dialog.DoModal() != IDOK) return;
      dialog.GetExternProtoUrl(path);
    } else {
      CFileDialog dialog(TRUE, "x3d", initial, OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter);
      if (dialog.DoModal() != IDOK) return;
      path = dialog.GetPathName();
    }
    if (path.IsEmpty()) return;
    if (m_pDoc) m_pDoc->MakeRelativePath(path);
    // Only the first url is replaced; alternatives after it stay in the list.
    if (urls->m_Values.GetSize() > 0) urls->m_Values[0] = path;
    else urls->m_Values.Add(path);
    UpdateData(FALSE);
    UpdateData(TRUE);
    m_pNode->SetModified(1);
    if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(m_pNode);
    return;
  }
  CFieldDataDlg dialog;
  CString multi;
  // The dialog gets the multi-line form of the value, unlike the row's edit, which shows it on a
  // single line.
  ConvertLineBreaks(ValueText(row, false), multi);
  dialog.m_strText = multi;
  if (dialog.DoModal() != IDOK) return;
  if (row->SetValueFromString(dialog.m_strText)) {
    row->m_bChanged = 1;
    m_pNode->SetModified(1);
  }
  UpdateData(FALSE);
  UpdateData(TRUE);
}

// Undoes an override: deletes the fieldValue node and returns the row to the state
// AddInterfaceFieldRow gives a field without one. Rows that have no override are ignored.
void CGenericDlg::UseDefault(int r) {
  std::vector<CField*> rows = EditableRows();
  const int index = m_nFirstRow + r;
  if (index < 0 || index >= static_cast<int>(rows.size())) return;
  CField* row = rows[index];
  auto found = m_overrides.find(row);
  if (row->m_nPageMode != 0 || found == m_overrides.end()) return;
  if (m_pDoc) m_pDoc->DeleteNode(found->second, false, true, 15);
  // The map holds a bare pointer to the deleted node; left in place, the next edit of this row
  // would write through it.
  m_overrides.erase(found);
  row->m_nPageMode = 3;
  row->m_nPageFlag = 1;
  CString caption;
  caption.Format("Override Default %s Value", row->m_strType.Get().GetString());
  row->m_strPageCaption = caption;
  if (HasWindow()) UpdateData(FALSE);
}

// Acts on the same proto kinds for which UpdateScrollAndButtons shows a caption on this button; a
// kind added there needs a branch here too.
void CGenericDlg::OnEditScript() {
  if (!m_pNode) return;
  if (m_nProtoKind == 5) {
    EditScript(m_pNode, "");
  } else if (m_nProtoKind == 2 && m_pDoc) {
    SelectAsNewNode(m_pDoc->AddFieldDeclaration(m_pNode));
  } else if ((m_nProtoKind == 4 || m_nProtoKind == 1) && m_pDoc) {
    m_pDoc->OnEditProtoBindings();
  }
}

void CGenericDlg::OnAddField() {
  if (m_pNode && m_pDoc && m_nProtoKind == 5) SelectAsNewNode(m_pDoc->AddFieldDeclaration(m_pNode));
}

// Appends an empty handler for each field that can receive events and has none in the script text
// yet. The node is changed only if at least one stub was added.
void CGenericDlg::OnAddFunctions() {
  if (!m_pNode || m_nProtoKind != 5) return;
  CObList fields;
  FindGenericNodesBelow(m_pNode, "field", fields, false);
  CString added;
  const CString& text = m_pNode->GetText();
  for (POSITION pos = fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
    const CString name = field->GetFieldValueText("name");
    const CString access = field->GetFieldValueText("accessType");
    if (name.IsEmpty()) continue;
    // An inputOnly field "size" needs a function size, an inputOutput one needs set_size. Other
    // access types give an empty name and are skipped.
    CString handler = access == "inputOnly" ? name : access == "inputOutput" ? "set_" + name : CString();
    // Looking in added as well keeps two fields of the same name from producing the same function
    // twice.
    if (handler.IsEmpty() || text.Find("function " + handler) >= 0 || added.Find("function " + handler + "(") >= 0)
      continue;
    added += HandlerStub(handler);
  }
  if (added.IsEmpty()) return;
  m_pNode->SetText(text + added);
  m_pNode->SetModified(1);
}

// Routes a control's notification to its row by comparing ids, then handles the page's own buttons
// and the name combo. Whatever matches nothing goes on to the base class.
BOOL CGenericDlg::OnCommand(UINT nID, UINT nCode) {
  for (int r = 0; r < kRows; ++r) {
    const GenericRowIds& ids = kGenericRowIds[r];
    if (nCode == BN_CLICKED && static_cast<int>(nID) == ids.dots) {
      EditRowValue(r);
      return TRUE;
    }
    if (nCode == BN_CLICKED && static_cast<int>(nID) == ids.useDefault) {
      UseDefault(r);
      return TRUE;
    }
    bool edit = static_cast<int>(nID) == ids.value;
    for (int id : ids.components) edit |= static_cast<int>(nID) == id;
    // Edits are saved when they lose the focus, not on each keystroke, so half-typed numbers are
    // not parsed. A check box has no such in-between state and is saved on the click.
    if ((edit && nCode == EN_KILLFOCUS) || (static_cast<int>(nID) == ids.check && nCode == BN_CLICKED)) {
      UpdateData(TRUE);
      return TRUE;
    }
  }
  if (nCode == BN_CLICKED) {
    switch (nID) {
      case 1723: OnEditScript(); return TRUE;
      case 1724: OnAddField(); return TRUE;
      case 1725: OnAddFunctions(); return TRUE;
      default: break;
    }
  }
  if (nID == 1396 && nCode == CBN_SELCHANGE) {
    OnProtoNameChange();
    return TRUE;
  }
  return CNodePage::OnCommand(nID, nCode);
}
