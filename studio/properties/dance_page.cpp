/*
 * Edits the settings of two dances on a wizard page and calls a preview hook when they change.
 * SetContext has to come before the dialog opens, since OnInitDialog fills the lists only when
 * both a model and a document are set. Later changes arrive in OnCommand, which reads the controls
 * into the members before the hook runs; the hook is passed the document and the sheet, not the
 * values.
 */
#include "studio/properties/dance_page.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/node_base.h"
#include "studio/scene/studio_utils.h"

IMPLEMENT_DYNAMIC(CDanceDlg, CPropertyPage)

CString DanceListText(const CString& defName) {
  // A name of five characters or fewer gives an empty text.
  std::string text = defName.GetLength() > 5 ? std::string(defName.GetString() + 5) : std::string();
  bool first = true;
  for (char& c : text)
    if (c == '_') {
      c = first ? ':' : ' ';
      first = false;
    }
  return CString(text.c_str());
}

CDanceDlg::CDanceDlg() : CPropertyPage(106) {}

void CDanceDlg::SetContext(CNode__* danceModel, CVrmlDoc* document) {
  m_pDanceModel = danceModel;
  m_pDoc = document;
}

void CDanceDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, 1301, m_bCharacterDance);
  DDX_Text(pDX, 1304, m_staggerDelay);
  DDX_CBIndex(pDX, 1302, m_nCharacterDance);
  DDX_Radio(pDX, 1303, m_nStart);
  DDX_Text(pDX, 1100, m_characterPeriod);
  DDX_CBIndex(pDX, 1308, m_nWholeTextDance);
  DDX_Check(pDX, 1307, m_bWholeTextDance);
  DDX_Text(pDX, 1101, m_wholeTextPeriod);
}

BOOL CDanceDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  UpdateEnabling();
  auto* characterList = dynamic_cast<CComboBox*>(GetDlgItem(1302));
  auto* wholeList = dynamic_cast<CComboBox*>(GetDlgItem(1308));
  if (m_pDanceModel && m_pDoc)
    for (int n = 0;; ++n) {
      // Dances are asked for by number from 0 until the document returns null. Both lists get the
      // same texts in the same order, so an index means the same dance in either.
      CNode__* dance = m_pDoc->GetDanceAnimation(n);
      if (!dance) break;
      const CString text = DanceListText(dance->m_strDefName);
      if (characterList) characterList->AddString(text);
      if (wholeList) wholeList->AddString(text);
    }
  // A combo box can't select an entry it doesn't have yet, so the stored indices are shown after
  // the lists are filled.
  UpdateData(FALSE);
  return TRUE;
}

void CDanceDlg::UpdateEnabling() {
  const BOOL either = (m_bCharacterDance || m_bWholeTextDance) ? TRUE : FALSE;
  for (int id : {1303, 1305, 1306})
    if (CWnd* radio = GetDlgItem(id)) radio->EnableWindow(either);
  for (int id : {1302, 1304, 1100})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(m_bCharacterDance ? TRUE : FALSE);
  for (int id : {1308, 1101})
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(m_bWholeTextDance ? TRUE : FALSE);
}

void CDanceDlg::ReadAndPreview() {
  UpdateData(TRUE);
  if (m_preview) m_preview(m_pDoc, GetSheet());
}

BOOL CDanceDlg::OnSetActive() {
  if (m_preview) m_preview(m_pDoc, GetSheet());
  ShowWizardButtons(FALSE, FALSE, GetSheet());
  return CPropertyPage::OnSetActive();
}

BOOL CDanceDlg::OnCommand(UINT nID, UINT nCode) {
  if ((nID == 1301 || nID == 1307) && nCode == BN_CLICKED) {
    // The members must be read first: UpdateEnabling looks at them, not at the check boxes.
    ReadAndPreview();
    UpdateEnabling();
    return TRUE;
  }
  if (((nID == 1302 || nID == 1308) && nCode == CBN_SELCHANGE) ||
      ((nID == 1304 || nID == 1100 || nID == 1101) && nCode == EN_KILLFOCUS)) {
    ReadAndPreview();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}
