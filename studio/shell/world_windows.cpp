/*
 * Shows a long text in a modeless window that deletes itself once destroyed, so it must be
 * allocated with new, and exchanges a world's title and comment with the edits of a second dialog.
 */
#include "studio/shell/world_windows.h"

#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"

namespace {

// The timer that clears the edit's selection once the window is up.
constexpr UINT_PTR kUnselectTimer = 777;

}  // namespace

CWorldDataDlg::CWorldDataDlg(const CString& text, CWnd* pParent) : CDialog(293, pParent), m_strText(text) {
  if (Create(293, pParent)) ShowWindow(SW_SHOW);
}

BOOL CWorldDataDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(1221, m_strText);
  SetTimer(kUnselectTimer, 100, nullptr);
  return TRUE;
}

void CWorldDataDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // Keeps an 11 pixel margin on each side; smaller windows are skipped so that the size stays
  // positive.
  if (CWnd* edit = GetDlgItem(1221); edit && cx > 22 && cy > 22) edit->MoveWindow(11, 11, cx - 22, cy - 22);
}

void CWorldDataDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != kUnselectTimer) return CDialog::OnTimer(nIDEvent);
  // Timers repeat, so without this the user's own selection would be cleared every 100 ms.
  KillTimer(kUnselectTimer);
  // The text shows unselected, from its top.
  if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(1221))) edit->SetSel(0, 0);
}

void CWorldDataDlg::PostNcDestroy() {
  // Called while the object still exists; nothing may touch it after the delete.
  if (m_onClosed) m_onClosed();
  delete this;
}

void CWorldInfoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1153, m_strTitle);
  DDX_Text(pDX, 1164, m_strComment);
}
