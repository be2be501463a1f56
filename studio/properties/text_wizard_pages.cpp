/*
 * Holds the text page and the fillet page of the extruded-text wizard, whose public members carry
 * the settings between the wizard and the controls. A change of a control reads the whole page
 * into those members and then calls the preview hook; turning to a page calls the hook as well,
 * with the members as they stand. The document, the hook and the text page's mode are to be set
 * before the pages are shown.
 */
#include "studio/properties/text_wizard_pages.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"

namespace text_wizard_pages {

// Edits report on losing focus, checks and radios on a click.
bool IsPageChange(CWnd* control, UINT nCode) {
  // A control that is not on the page, and kinds other than edits, checks and radios, count as no
  // change, so the caller passes the notification on to its base class.
  if (!control) return false;
  const ZorvCtlKind kind = control->GetControlKind();
  if (kind == ZorvCtlKind::Edit) return nCode == EN_KILLFOCUS;
  if (kind == ZorvCtlKind::Check || kind == ZorvCtlKind::Radio) return nCode == BN_CLICKED;
  return false;
}

// Control ids count within one dialog only: 1196 to 1198, 1244 and 1245 are radios on the fillet
// page but edits and checks on the text page.
constexpr int kFilletRadios[] = {1244, 1245, 1196, 1243, 1246, 1198, 1247, 1197};

}  // namespace text_wizard_pages

// -- 3-D text page ----------------------------------------------------------

IMPLEMENT_DYNAMIC(C3DTextPageDlg, CPropertyPage)

C3DTextPageDlg::C3DTextPageDlg() : CPropertyPage(298) {}

// Has to run before the page is created, because OnInitDialog reads the flag once to hide the text
// edit; OnSetActive reads it again for the buttons.
void C3DTextPageDlg::SetContext(CVrmlDoc* document, bool textOnEarlierPage) {
  m_pDoc = document;
  m_bTextOnEarlierPage = textOnEarlierPage;
}

void C3DTextPageDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Text(pDX, 1194, m_depth);
  DDX_Radio(pDX, 1232, m_nPrecision);
  DDX_Text(pDX, 1241, m_strText);
  DDX_Radio(pDX, 1275, m_nJustification);
  DDX_Text(pDX, 1195, m_horizontalGap);
  DDX_Text(pDX, 1196, m_verticalGap);
  DDX_Text(pDX, 1197, m_scaleX);
  DDX_Text(pDX, 1198, m_scaleY);
  DDX_Text(pDX, 1199, m_scaleZ);
  DDX_Check(pDX, 1245, m_bBack);
  DDX_Check(pDX, 1244, m_bFront);
  DDX_Check(pDX, 1413, m_bSide);
}

BOOL C3DTextPageDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The text comes from an earlier page: its edit is hidden here.
  if (m_bTextOnEarlierPage)
    if (CWnd* text = GetDlgItem(1241)) text->ShowWindow(SW_HIDE);
  return TRUE;
}

BOOL C3DTextPageDlg::OnSetActive() {
  // Back is offered only when a page comes before this one, which is the case when the text is
  // entered earlier.
  if (CPropertySheet* sheet = GetSheet())
    sheet->SetWizardButtons(m_bTextOnEarlierPage ? (PSWIZB_BACK | PSWIZB_NEXT) : PSWIZB_NEXT);
  const BOOL active = CPropertyPage::OnSetActive();
  // The hook may be unset, and calling an empty std::function throws, hence the test.
  if (m_preview) m_preview(m_pDoc, GetSheet());
  return active;
}

void C3DTextPageDlg::ReadAndPreview() {
  UpdateData(TRUE);
  if (m_preview) m_preview(m_pDoc, GetSheet());
}

BOOL C3DTextPageDlg::OnCommand(UINT nID, UINT nCode) {
  if (text_wizard_pages::IsPageChange(GetDlgItem(static_cast<int>(nID)), nCode)) {
    ReadAndPreview();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}

// -- Fillet page ------------------------------------------------------------

IMPLEMENT_DYNAMIC(C3DTextParamsDlg, CPropertyPage)

C3DTextParamsDlg::C3DTextParamsDlg() : CPropertyPage(308) {}

void C3DTextParamsDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Radio(pDX, 1244, m_nFilletFaces);
  DDX_Check(pDX, 1248, m_bMakeFillet);
  DDX_Radio(pDX, 1243, m_nFilletShape);
  DDX_Radio(pDX, 1198, m_nFilletSize);
  DDX_Check(pDX, 1294, m_bConvertLetters);
}

BOOL C3DTextParamsDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  UpdateFilletEnabling();
  return TRUE;
}

// Works from m_bMakeFillet and not from the check itself, so a click has to be read into the
// member first, as OnCommand does.
void C3DTextParamsDlg::UpdateFilletEnabling() {
  for (int id : text_wizard_pages::kFilletRadios)
    if (CWnd* radio = GetDlgItem(id)) radio->EnableWindow(m_bMakeFillet ? TRUE : FALSE);
}

BOOL C3DTextParamsDlg::OnSetActive() {
  if (CPropertySheet* sheet = GetSheet()) sheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
  const BOOL active = CPropertyPage::OnSetActive();
  if (m_preview) m_preview(m_pDoc, GetSheet());
  return active;
}

void C3DTextParamsDlg::ReadAndPreview() {
  UpdateData(TRUE);
  if (m_preview) m_preview(m_pDoc, GetSheet());
}

// A click on 1248 is treated apart from the radios because it also changes which of them are
// enabled.
BOOL C3DTextParamsDlg::OnCommand(UINT nID, UINT nCode) {
  CWnd* control = GetDlgItem(static_cast<int>(nID));
  if (nID == 1248 && nCode == BN_CLICKED) {
    ReadAndPreview();
    UpdateFilletEnabling();
    return TRUE;
  }
  // The conversion check has no handler: the wizard reads it at the end.
  if (nID != 1294 && control && control->GetControlKind() == ZorvCtlKind::Radio && nCode == BN_CLICKED) {
    ReadAndPreview();
    return TRUE;
  }
  return CPropertyPage::OnCommand(nID, nCode);
}
