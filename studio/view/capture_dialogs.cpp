/*
 * Moves the settings of two generator dialogs between controls and members, and bounds the bake
 * values. The divisions edit follows the map type, which a radio click must first read back from
 * the controls.
 */
#include "studio/view/capture_dialogs.h"

#include "platform/ui/ddx.h"

BEGIN_MESSAGE_MAP(CEnvMapDlg, CDialog)
  ON_BN_CLICKED(1426, OnMapType)
  ON_BN_CLICKED(1427, OnMapType)
END_MESSAGE_MAP()

BOOL CEnvMapDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  UpdateDivisionsState();
  return TRUE;
}

void CEnvMapDlg::OnMapType() {
  UpdateData(TRUE);
  UpdateDivisionsState();
}

void CEnvMapDlg::UpdateDivisionsState() {
  if (CWnd* divisions = GetDlgItem(1154)) divisions->EnableWindow(m_nMapType == 0);
}

void CEnvMapDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, 1426, m_nMapType);
  DDX_Text(pDX, 1428, m_nSize);
  DDX_Text(pDX, 1154, m_nDivisions);
}

void CBakeLightsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1321, m_nWidth);
  DDX_Text(pDX, 1154, m_nHeight);
  DDX_Text(pDX, 1155, m_dIntensity);
}

void ClampBakeValues(int* width, int* height, double* intensity) {
  for (int* side : {width, height}) {
    if (!side) continue;
    // Limits come before rounding: 13 becomes 16, and 1021 becomes 1024, never more, because both
    // limits are multiples of 4.
    if (*side >= 1024)
      *side = 1024;
    else if (*side <= 8)
      *side = 8;
    *side = (*side + 3) / 4 * 4;
  }
  if (intensity) {
    if (*intensity >= 1)
      *intensity = 1.0;
    else if (*intensity <= 0)
      *intensity = 0;
  }
}
