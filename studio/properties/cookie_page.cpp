/*
 * Runs a scrolling glyph picker inside a wizard page. LoadFromDocument fills the picker and notes
 * its row count; OnInitDialog then creates the picker's window and sets the scroll bar's range
 * from that count, so the load has to come first. After that a scroll message from the bar goes
 * through ScrolledPosition, and the resulting first row is given to both the bar and the picker.
 */
#include "studio/properties/cookie_page.h"

#include <algorithm>

#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

IMPLEMENT_DYNAMIC(CCookieDlg, CPropertyPage)

CCookieDlg::CCookieDlg() : CPropertyPage(328) {}

void CCookieDlg::DoDataExchange(CDataExchange* pDX) {
  CPropertyPage::DoDataExchange(pDX);
  DDX_Control(pDX, 1347, m_scrollBar);
  DDX_Scroll(pDX, 1347, m_nScrollPos);
}

void CCookieDlg::LoadFromDocument(CVrmlDoc* document, const CString& installFolder) {
  CString folder = installFolder;
  if (folder.IsEmpty())
    if (CStudioApp* app = CStudioApp::Get()) folder = app->m_installDir;
  int visible = 0;
  m_picker.Load(document, folder, visible, m_nRows);
  m_nPageSize = visible;
  m_nMaxPos = std::max(0, m_nRows - m_nPageSize);
}

BOOL CCookieDlg::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  // The picker fills the page but for the scroll bar's strip at the right.
  CRect area;
  GetClientRect(&area);
  area.left += 2, area.top += 2, area.bottom -= 2, area.right -= 30;
  // A client area under 40 in either direction falls back to the rectangle of placeholder 1349,
  // which GetWindowRect gives in screen coordinates, hence the conversion.
  if (area.Width() < 40 || area.Height() < 40)
    if (CWnd* place = GetDlgItem(1349)) {
      place->GetWindowRect(&area);
      ScreenToClient(&area);
    }
  if (CWnd* place = GetDlgItem(1349)) place->ShowWindow(SW_HIDE);
  m_picker.CreateEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, area.left, area.top, area.Width(), area.Height(), this,
                    kPickerId);
  m_picker.SetClientSize(area.Width(), area.Height());
  m_nMaxPos = std::max(0, m_nRows - 5);
  if (m_scrollBar.GetSafeHwnd()) {
    m_scrollBar.EnableWindow(TRUE);
    m_scrollBar.SetScrollRange(0, m_nMaxPos, FALSE);
    m_scrollBar.SetScrollPos(0);
  }
  m_nScrollPos = 0;
  return TRUE;
}

BOOL CCookieDlg::OnSetActive() {
  ShowWizardButtons(FALSE, FALSE, GetSheet());
  return CPropertyPage::OnSetActive();
}

int CCookieDlg::ScrolledPosition(UINT nSBCode, UINT nPos) const {
  int position = m_nScrollPos;
  switch (nSBCode) {
    case SB_LINEUP: position -= 1; break;
    case SB_LINEDOWN: position += 1; break;
    case SB_PAGEUP: position -= 5; break;
    case SB_PAGEDOWN: position += 5; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = static_cast<int>(nPos); break;
    case SB_TOP: position = 0; break;
    case SB_BOTTOM: position = m_nMaxPos; break;
    default: break;
  }
  // m_nMaxPos is kept at 0 or more, so the bounds are in order. From row 2 a page up gives -3 and
  // lands on 0.
  return std::clamp(position, 0, m_nMaxPos);
}

void CCookieDlg::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
  if (nSBCode == SB_ENDSCROLL) return;
  if (pScrollBar && pScrollBar != &m_scrollBar && pScrollBar->GetDlgCtrlID() != 1347)
    return CPropertyPage::OnVScroll(nSBCode, nPos, pScrollBar);
  // The bar's position is read first, as the base for line and page steps. A scroll bar doesn't
  // move its thumb by itself, so the new position is written back.
  UpdateData(TRUE);
  m_nScrollPos = ScrolledPosition(nSBCode, nPos);
  UpdateData(FALSE);
  m_picker.SetFirstRow(m_nScrollPos);
}
