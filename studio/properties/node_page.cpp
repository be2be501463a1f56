/*
 * Turns the keyboard and control events of a page into calls on its sheet, all through ApplySheet,
 * which does nothing while m_pSheet is unset. OnInitDialog prepares the tips and the page and
 * raises m_bJustMade; the next OnSetActive lowers it and reports the new page to the document's
 * panels.
 */
#include "studio/properties/node_page.h"

#include "platform/ui/winmsg.h"
#include "studio/document/document_panels.h"
#include "studio/document/vrml_doc.h"
#include "studio/properties/node_prop_sheet.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

IMPLEMENT_DYNAMIC(CNodePage, CPropertyPage)

CNodePage::CNodePage(UINT nIDTemplate) : CPropertyPage(nIDTemplate) {}

BOOL CNodePage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  m_toolTip.Create(this);
  int count = 0;
  const NodePageTip* tips = Tips(count);
  for (int i = 0; i < count; ++i)
    if (CWnd* control = GetDlgItem(tips[i].control)) m_toolTip.AddTool(control, tips[i].text);
  InitPage();
  m_bJustMade = true;
  return TRUE;
}

BOOL CNodePage::OnSetActive() {
  const BOOL shown = CPropertyPage::OnSetActive();
  if (m_bJustMade) {
    m_bJustMade = false;
    if (m_pSheet && m_pSheet->GetDocument() && m_pSheet->GetDocument()->m_pPanels)
      m_pSheet->GetDocument()->m_pPanels->SheetPageMade();
  }
  return shown;
}

BOOL CNodePage::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYUP) {
    if (pMsg->wParam == VK_RETURN) {
      // Enter still travels on to the tool tip and the base class, whereas Escape is swallowed
      // once the sheet has a document.
      ApplySheet();
    } else if (pMsg->wParam == VK_ESCAPE) {
      if (m_pSheet && m_pSheet->GetDocument()) {
        if (CVrmlView* view = m_pSheet->GetDocument()->GetActiveVrmlView(); view && view->GetSafeHwnd())
          view->SetFocus();
        return TRUE;
      }
    }
  }
  RelayToolTipMessage(&m_toolTip, pMsg);
  return CPropertyPage::PreTranslateMessage(pMsg);
}

BOOL CNodePage::OnCommand(UINT nID, UINT nCode) {
  // The base class goes first, so a notification it handles returns here and does not apply the
  // sheet as well.
  if (CPropertyPage::OnCommand(nID, nCode)) return TRUE;
  CWnd* control = GetDlgItem(static_cast<int>(nID));
  if (!control) return FALSE;
  const ZorvCtlKind kind = control->GetControlKind();
  const bool applies = (nCode == EN_KILLFOCUS && kind == ZorvCtlKind::Edit) ||
                       (nCode == BN_CLICKED && (kind == ZorvCtlKind::Check || kind == ZorvCtlKind::Radio));
  if (!applies) return FALSE;
  ApplySheet();
  return TRUE;
}

void CNodePage::ApplySheet() {
  if (m_pSheet) m_pSheet->ApplyToNode(nullptr);
}
