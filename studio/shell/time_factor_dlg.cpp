/*
 * Exchanges the time factor between edit 1145 and m_dFactor, in pDX's direction.
 */
#include "studio/shell/time_factor_dlg.h"

#include "platform/ui/ddx.h"

void CTimeFactorDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1145, m_dFactor);
}
