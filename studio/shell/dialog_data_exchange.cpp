/*
 * Moves dialog values between controls and members in the direction that m_bSaveAndValidate gives;
 * for doubles, showing goes through the framework's exchange and reading through a loose parse of
 * the control's text.
 */
#include "studio/shell/dialog_data_exchange.h"

#include "platform/ui/ddx.h"
#include "studio/scene/numeric.h"

void DdxString(CDataExchange* pDX, int nIDC, CString& value) { DDX_Text(pDX, nIDC, value); }

void DdxInt(CDataExchange* pDX, int nIDC, int& value) { DDX_Text(pDX, nIDC, value); }

void DdxDouble(CDataExchange* pDX, int nIDC, double& value) {
  if (!pDX->m_bSaveAndValidate) {
    RoundForDisplay(value);
    DDX_Text(pDX, nIDC, value);
    return;
  }
  CWnd* control = pDX->PrepareEditCtrl(nIDC);
  // Without the control the member stays as it is.
  if (!control) return;
  CString text;
  control->GetWindowText(text);
  value = AfxParseDoubleLoose(text);
}
