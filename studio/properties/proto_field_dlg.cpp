/*
 * Runs a modal form for one field declaration, starting from an existing field or from values the
 * caller puts in the public members beforehand. OnInitDialog turns those into list selections;
 * OnOK reads the selections back as text, converts them to codes and writes them to the field if
 * there is one. With no field, the caller uses the members after IDOK to create the declaration
 * itself. OnOK also leaves the three values in globals that can seed a later dialog.
 */
#include "studio/properties/proto_field_dlg.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"

IMPLEMENT_DYNAMIC(CProtoFieldDlg, CDialog)

CProtoFieldDlg::CProtoFieldDlg(CGenericNode* field, int direction, CWnd* pParent)
    : CDialog(462, pParent), m_pField(field), m_nDirection(direction) {}

BOOL CProtoFieldDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_strTypeText = GetFieldTypeName(m_nType);
  int access = m_nAccess;
  if (m_pField) {
    m_strName = m_pField->GetFieldValueText("name");
    m_strTypeText = m_pField->GetFieldValueText("type");
    access = GetAccessTypeCode(m_pField->GetFieldValueText("accessType"), false);
  }
  // The member's default of -1, like other codes outside 0..3, becomes 3, the one code offered for
  // each direction.
  if (access < 0 || access > 3) access = 3;
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(1396))) {
    types->ResetContent();
    for (int code = 0; code < 30; ++code) types->AddString(GetFieldTypeName(code));
    types->SetCurSel(types->FindStringExact(-1, m_strTypeText));
  }
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1397))) {
    list->ResetContent();
    for (int code = 0; code < 4; ++code) {
      // Direction 0 lists codes 2 and 3, direction 1 lists codes 1 and 3, and -1 lists all four.
      const bool offered = m_nDirection == -1 || code == 3 || (m_nDirection == 0 && code == 2) ||
                           (m_nDirection == 1 && code == 1);
      if (offered) list->AddString(GetAccessTypeName(code));
    }
    if (m_nDirection == -1)
      list->SetCurSel(list->FindStringExact(-1, GetAccessTypeName(access)));
    else
      list->SetCurSel(access == 3 ? list->FindStringExact(-1, "inputOutput") : 0);
  }
  UpdateData(FALSE);
  return TRUE;
}

void CProtoFieldDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1014, m_strName);
}

void CProtoFieldDlg::OnOK() {
  UpdateData(TRUE);
  m_strTypeText = "SFString";
  if (auto* types = dynamic_cast<CComboBox*>(GetDlgItem(1396)); types && types->GetCurSel() >= 0)
    types->GetLBText(types->GetCurSel(), m_strTypeText);
  m_nType = GetFieldTypeCode(m_strTypeText);
  m_strAccessText.Empty();
  if (auto* list = dynamic_cast<CComboBox*>(GetDlgItem(1397)); list && list->GetCurSel() >= 0)
    list->GetLBText(list->GetCurSel(), m_strAccessText);
  // The code is taken from the text because a filtered list has indexes that differ from the
  // access codes.
  m_nAccess = GetAccessTypeCode(m_strAccessText, false);
  if (m_pField) {
    m_pField->SetOrAddField("name", m_strName, "SFString");
    m_pField->SetOrAddField("type", m_strTypeText, "SFString");
    m_pField->SetOrAddField("accessType", m_strAccessText, "SFString");
  }
  g_lastFieldName = m_strName;
  g_lastAccessType = m_strAccessText;
  g_lastFieldType = m_strTypeText;
  EndDialog(IDOK);
}
