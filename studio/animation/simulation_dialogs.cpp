/*
 * Moves values between the controls and members of three simulation dialogs through
 * DoDataExchange, and keeps the recording dialog's size estimate up to date. OnInitDialog shows
 * the estimate from the members; later edits recompute it from the typed text, leaving the members
 * alone until the next exchange. A GIF recording shows no estimate.
 */
#include "studio/animation/simulation_dialogs.h"

#include "platform/ui/ddx.h"
#include "platform/ui/winmsg.h"

#include <cstdlib>

void CStepSizeDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1153, m_dStepSize);
}

void CCreateAviDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, 1157, m_nFramesPerSecond);
  DDX_Text(pDX, 1155, m_dLength);
  DDX_Text(pDX, 1158, m_nWidth);
  DDX_Text(pDX, 1159, m_nHeight);
  DDX_Check(pDX, 1170, m_bTransparent);
  DDX_Text(pDX, 1172, m_dTimeFactor);
}

// The defaults, 4 frames per second for 10 s at 200 by 200, give 4687500, shown as 4.7 Meg. The
// product is taken in double from the first factor on, so large sizes don't overflow an int.
CString CCreateAviDlg::SizeText(int framesPerSecond, double length, int width, int height) {
  const double e = static_cast<double>(height) * width * framesPerSecond * length * 2.9296875;
  CString text;
  if (e < 1e6)
    text.Format("Approximate File Size: %6.1f KB", e * 0.001);
  else
    text.Format("Approximate File Size: %6.1f Meg", e * 1e-6);
  return text;
}

void CCreateAviDlg::UpdateSizeText() {
  if (m_nKind == 2) return;
  // The fields as typed; a field that does not read as a number counts 0.
  auto number = [this](int id) {
    CString text;
    GetDlgItemText(id, text);
    return std::atof(text.GetString());
  };
  SetDlgItemText(1160, SizeText(static_cast<int>(number(1157)), number(1155), static_cast<int>(number(1158)),
                                static_cast<int>(number(1159))));
}

BOOL CCreateAviDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_nKind == 2 ? "Animated GIF Parameters" : "AVI Parameters");
  if (CWnd* box = GetDlgItem(1170)) box->EnableWindow(m_nKind == 2);
  if (m_nKind == 2)
    SetDlgItemText(1160, "");
  else
    SetDlgItemText(1160, SizeText(m_nFramesPerSecond, m_dLength, m_nWidth, m_nHeight));
  return TRUE;
}

BOOL CCreateAviDlg::OnCommand(UINT nID, UINT nCode) {
  if (nCode == EN_CHANGE && (nID == 1155 || nID == 1157 || nID == 1158 || nID == 1159)) {
    UpdateSizeText();
    return TRUE;
  }
  if (nID == 1196 && nCode == BN_CLICKED) {
    // The flag is set before OnOK closes the dialog, so the caller can tell a preview from a plain
    // OK.
    m_bShowPreview = 1;
    OnOK();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CSnapshotOptionsDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Check(pDX, 1240, m_bTransparent);
}
