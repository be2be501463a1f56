/*
 * Carries the state of check box 1154 to and from m_bDoNotShow.
 */
#include "studio/shell/intro_demo_dlg.h"

#include "platform/ui/ddx.h"

void CIntroDemoDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1154, m_bDoNotShow);
}
