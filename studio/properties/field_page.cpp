/*
 * Edits one field declaration: Load reads its name, access type, type and value from the node into
 * members and controls, and Save writes them back. There is no separate apply step, because
 * UpdateData(TRUE) runs DoDataExchange, which ends in Save. Both sides depend on m_nValueKind, the
 * form of the value as last loaded, so a new type must be saved first and loaded afterwards. For
 * Script fields the page also adds or opens the handler function in the parent's text, and the two
 * function buttons follow the name and access type.
 */
#include "studio/properties/field_page.h"

#include <cstdlib>

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/selection_helpers.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/tool_dialogs.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/dialog_data_exchange.h"

namespace {

const NodePageRegistration kFieldRegistration(kPageField, []() -> CNodePage* { return new CFieldDlg; });

// Index c is the position in the value text: a value of three components shows 1733, 1732 and 1731
// and leaves 1729 hidden.
constexpr int kFieldComponentIds[4] = {1733, 1732, 1731, 1729};
constexpr int kFieldValueIds[7] = {1736, 1154, 1734, 1733, 1732, 1731, 1729};

}  // namespace

// The text "function " plus the handler name is what UpdateFunctionButtons and OnAddFunction
// search for, so a change of the stub's wording must be made there too.
CString HandlerStub(const CString& handler) { return "\nfunction " + handler + "( val, currtime ) {\n\t\n}\n"; }

void EditScript(CGenericNode* script, const char* functionName) {
  if (!script) return;
  CScriptDlg dialog(functionName);
  ConvertLineBreaks(script->GetText(), dialog.m_strScript);
  if (dialog.DoModal() != IDOK) return;
  CString text;
  ConvertLineBreaksToLF(dialog.m_strScript, text);
  // Compared after the conversion back to LF, so closing the dialog with OK and no edit does not
  // mark the Script modified.
  if (text == script->GetText()) return;
  script->SetText(text);
  script->SetModified(1);
}

IMPLEMENT_DYNAMIC(CFieldDlg, CNodePage)
IMPLEMENT_DYNAMIC(CFieldDataDlg, CDialog)

void CFieldDataDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1153, m_strText);
}

CFieldDlg::CFieldDlg() : CNodePage(448) {}

void CFieldDlg::SetField(CGenericNode* field, CVrmlDoc* document) {
  m_pField = field;
  m_pDoc = document;
  CNode__* parent = field ? field->GetParent() : nullptr;
  m_pParent = parent ? parent->AsGenericNode() : nullptr;
  m_bIsScript = m_pParent && m_pParent->m_strNodeType == "Script";
  // Stays null for Script fields, which keeps Save from running the PROTO rename for them.
  m_pProtoDeclare = !m_bIsScript && m_pParent ? m_pParent->FindEnclosingProtoDeclare(true) : nullptr;
  m_strTitle = m_bIsScript ? "Field of Script" : "Field of Proto Interface";
  // Before the window exists the field is just remembered, and InitPage loads it later.
  if (HasWindow()) Load();
  UpdateFunctionButtons();
}

void CFieldDlg::AddTips() {
  const struct {
    int id;
    UINT text;
  } tips[] = {{1014, 37420}, {1396, 37421}, {1397, 37422}, {1495, 37423}, {1793, 37424}};
  for (const auto& tip : tips)
    if (CWnd* control = GetDlgItem(tip.id)) m_toolTip.AddTool(control, tip.text);
  for (int id : kFieldValueIds)
    if (CWnd* control = GetDlgItem(id)) m_toolTip.AddTool(control, m_bIsScript ? 37425u : 37426u);
}

void CFieldDlg::InitPage() {
  AddTips();
  m_strCaption = m_bIsScript ? "Initial Value" : "Default Value";
  SetDlgItemText(1728, m_strCaption);
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(1396))) {
    types->ResetContent();
    for (int code = 0; code < 30; ++code) types->AddString(GetFieldTypeName(code));
  }
  // The access list is filled in code order because m_nAccess is exchanged as the list index.
  if (auto* access = dynamic_cast<CComboBox*>(GetDlgItem(1397))) {
    access->ResetContent();
    for (int code = 0; code < 4; ++code) access->AddString(GetAccessTypeName(code));
  }
  if (m_pField) Load();
  UpdateFunctionButtons();
}

void CFieldDlg::Load() {
  if (!m_pField || !HasWindow()) return;
  m_strName = m_pField->GetFieldValueText("name");
  const CString access = m_pField->GetFieldValueText("accessType");
  const CString type = m_pField->GetFieldValueText("type");
  // A type that is not in the list gives -1, which clears the selection; Save takes that as the
  // sign to look at the node's own type.
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(1396))) types->SetCurSel(types->FindStringExact(-1, type));
  m_nAccess = GetAccessTypeCode(access, false);
  auto show = [this](int id, bool on) {
    if (CWnd* control = GetDlgItem(id)) control->ShowWindow(on ? SW_SHOW : SW_HIDE);
  };
  // Everything is hidden first, so the controls of the previously loaded kind do not stay visible.
  for (int id : kFieldValueIds) show(id, false);
  m_nValueKind = -1;
  m_nComponents = 0;
  bool shown = false;
  // Access codes 1 and 2 get no value control. The kind then stays -1, and Save leaves the node's
  // value alone.
  if (m_nAccess != 1 && m_nAccess != 2) {
    int width = 0;
    m_nValueKind = FieldKindOfTypeIndex(GetFieldTypeCode(type), &width);
    m_nComponents = m_nValueKind == 3 ? width : 0;
    const CString value = m_pField->GetFieldValueText("value");
    switch (m_nValueKind) {
      case 1: case 2: case 5:
        m_strValue = NormalizeNumberText(m_nValueKind, value);
        show(1154, true);
        shown = true;
        break;
      case 3: {
        // A component without a blank after it repeats for the rest.
        const char* text = value.GetString();
        // With three components, "1 2 3" gives 1, 2, 3 and "0.5" gives 0.5 three times, since the
        // text pointer moves on only when a blank follows. "1 2 " with a trailing blank gives 1,
        // 2, 0, because nothing is left for the third.
        for (int c = 0; c < m_nComponents; ++c) {
          while (*text == ' ' || *text == '\t') ++text;
          const char* blank = std::strpbrk(text, " \t");
          if (blank) {
            m_components[c] = std::strtod(CString(text, static_cast<int>(blank - text)).GetString(), nullptr);
            text = blank;
          } else {
            m_components[c] = *text ? std::strtod(text, nullptr) : 0;
          }
          show(kFieldComponentIds[c], true);
        }
        shown = m_nComponents > 0;
        break;
      }
      case 4:
        // Decided by the first character alone: "TRUE" and "true" check the box, while an empty
        // value or a leading blank clears it.
        m_bValue = value.GetLength() > 0 && (value[0] == 't' || value[0] == 'T') ? 1 : 0;
        show(1734, true);
        shown = true;
        break;
      case 7: case 8: case 9: case 10: case 11:
        ConvertLineBreaks(value, m_strMultiValue);
        show(1736, true);
        shown = true;
        break;
      default:
        break;
    }
  }
  show(1728, shown);
  // Bit 2 of the flags locks the declaration: name, type, access and value controls are greyed,
  // hidden ones included.
  const bool readOnly = (m_pField->m_nGenericFlags & 2) != 0;
  for (int id : {1728, 1014, 1396, 1397})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!readOnly);
  for (int id : kFieldValueIds)
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(!readOnly);
  UpdateData(FALSE);
  // Taken through the same formatting that Save uses, so a mere difference in notation is no edit:
  // a node holding "1 0 0" is remembered as "1.000000 0.000000 0.000000" and keeps its short text
  // until a component changes.
  m_strLoadedValue = ValueFromControls();
}

CString CFieldDlg::ValueFromControls() {
  CString value;
  switch (m_nValueKind) {
    case 4:
      value = m_bValue ? "TRUE" : "FALSE";
      break;
    case 3:
      for (int c = 0; c < m_nComponents; ++c) {
        CString part;
        // Six decimals, joined by single blanks: 1 and 0.5 become "1.000000 0.500000".
        part.Format("%f", m_components[c]);
        value += c ? " " + part : part;
      }
      break;
    case 1: case 2: case 5:
      value = NormalizeNumberText(m_nValueKind, m_strValue);
      break;
    default:
      value = m_strMultiValue;
      break;
  }
  return value;
}

void CFieldDlg::DoDataExchange(CDataExchange* pDX) {
  CNodePage::DoDataExchange(pDX);
  DDX_Text(pDX, 1794, m_strTitle);
  DDX_Text(pDX, 1014, m_strName);
  DDX_Text(pDX, 1154, m_strValue);
  DDX_CBIndex(pDX, 1397, m_nAccess);
  // All four components are exchanged even when fewer are shown; ValueFromControls stops at
  // m_nComponents.
  for (int c = 0; c < 4; ++c) DdxDouble(pDX, kFieldComponentIds[c], m_components[c]);
  DDX_Check(pDX, 1734, m_bValue);
  DDX_Text(pDX, 1736, m_strMultiValue);
  // Must stay last, since Save works from the members filled above.
  if (pDX->m_bSaveAndValidate) Save();
}

void CFieldDlg::Save() {
  if (!m_pField) return;
  // A code outside 0 to 3, such as -1 for no selection, is written as the access type of code 3.
  const CString access = GetAccessTypeName(m_nAccess >= 0 && m_nAccess <= 3 ? m_nAccess : 3);
  g_lastAccessType = access;
  g_lastFieldName = m_strName;
  CString type;
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(1396)); types && types->GetCurSel() >= 0) {
    types->GetLBText(types->GetCurSel(), type);
    g_lastFieldType = type;
  } else if (GetFieldTypeCode(m_pField->GetFieldValueText("type")) < 0) {
    // A type the list does not offer (a later X3D type, a misspelling) is
    // kept rather than erased by a save that never touched it.
    type = m_pField->GetFieldValueText("type");
  }
  // Read before the new name is stored, because the PROTO rename below needs both.
  const CString oldName = m_pField->GetFieldValueText("name");
  const bool renamed = m_pField->SetOrAddField("name", m_strName, "SFString") != 0;
  bool retyped = m_pField->SetOrAddField("accessType", access, "SFString") != 0;
  retyped |= m_pField->SetOrAddField("type", type, "SFString") != 0;
  // Kinds 6 and 12 have no control in Load, so their value is not touched. After a new choice in
  // the type list, m_nValueKind still belongs to the old type: the text is written in the old
  // form, and the Load that follows reads it by the new type.
  if (m_nAccess != 1 && m_nAccess != 2 && m_nValueKind >= 1 && m_nValueKind != 6 && m_nValueKind != 12) {
    const CString value = ValueFromControls();
    if (m_nValueKind == 1 || m_nValueKind == 2 || m_nValueKind == 5) m_strValue = value;
    if (retyped || value != m_strLoadedValue) {
      m_pField->SetOrAddField("value", value, "SFString");
      m_strLoadedValue = value;
    }
  }
  // Runs after the field itself has its new name, with the old one passed along. The
  // RecordNodeEdit calls enclose the rename, the field going first as the old node and then as the
  // new one.
  if (m_pProtoDeclare && renamed && m_pDoc) {
    m_pDoc->RecordNodeEdit(m_pField, nullptr);
    m_pDoc->RenameProtoField(m_pProtoDeclare, oldName, m_strName);
    m_pDoc->RecordNodeEdit(nullptr, m_pField);
  }
}

// For a field named "size", access 1 gives "size" and access 3 gives "set_size". An empty result
// disables both function buttons.
CString CFieldDlg::HandlerName() const {
  if (m_strName.IsEmpty()) return CString();
  if (m_nAccess == 1) return m_strName;
  if (m_nAccess == 3) return "set_" + m_strName;
  return CString();
}

void CFieldDlg::UpdateFunctionButtons() {
  if (!HasWindow()) return;
  CWnd* add = GetDlgItem(1495);
  CWnd* edit = GetDlgItem(1793);
  if (!add || !edit) return;
  add->ShowWindow(m_bIsScript ? SW_SHOW : SW_HIDE);
  edit->ShowWindow(m_bIsScript ? SW_SHOW : SW_HIDE);
  const CString handler = m_bIsScript ? HandlerName() : CString();
  // Looks for the exact text with one blank after "function", as HandlerStub writes it, so adding
  // a stub turns Add off and Edit on.
  const bool present = !handler.IsEmpty() && m_pParent && m_pParent->GetText().Find("function " + handler) >= 0;
  add->EnableWindow(!handler.IsEmpty() && !present);
  edit->EnableWindow(!handler.IsEmpty() && present);
}

void CFieldDlg::OnAddFunction() {
  const CString handler = HandlerName();
  if (!m_bIsScript || !m_pParent || handler.IsEmpty()) return;
  // Tested again here, so a second call does not append a second stub.
  if (m_pParent->GetText().Find("function " + handler) >= 0) return;
  m_pParent->SetText(m_pParent->GetText() + HandlerStub(handler));
  m_pParent->SetModified(1);
  UpdateFunctionButtons();
}

void CFieldDlg::OnEditFunction() {
  if (!m_bIsScript || !m_pParent) return;
  // The recorded node switches from the field to the Script while its text is edited, and back
  // again below.
  if (m_pDoc) m_pDoc->RecordNodeEdit(m_pField, m_pParent);
  EditScript(m_pParent, HandlerName());
  if (m_pDoc) m_pDoc->RecordNodeEdit(m_pParent, m_pField);
}

BOOL CFieldDlg::OnCommand(UINT nID, UINT nCode) {
  switch (nID) {
    case 1014: case 1154: case 1733: case 1732: case 1731: case 1729: case 1736:
      // Typed text is saved when the control loses focus, not at each keystroke; other
      // notifications go to the base class.
      if (nCode != EN_KILLFOCUS) break;
      UpdateData(TRUE);
      UpdateFunctionButtons();
      return TRUE;
    case 1734:
      if (nCode != BN_CLICKED) break;
      UpdateData(TRUE);
      UpdateFunctionButtons();
      return TRUE;
    case 1396: case 1397:
      if (nCode != CBN_SELCHANGE) break;
      // Saves before Load, which would otherwise put the node's old type and access back into the
      // lists. Load is needed because the two decide which value controls are shown.
      UpdateData(TRUE);
      Load();
      UpdateFunctionButtons();
      return TRUE;
    case 1495:
      if (nCode == BN_CLICKED) OnAddFunction();
      return TRUE;
    case 1793:
      if (nCode == BN_CLICKED) OnEditFunction();
      return TRUE;
    default:
      break;
  }
  return CNodePage::OnCommand(nID, nCode);
}
