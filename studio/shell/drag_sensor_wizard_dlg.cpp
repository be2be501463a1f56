/*
 * Runs a dialog that collects a drag sensor's kind, alignment and limits into plain members, which
 * the data exchange moves to and from the controls. A click on a radio button or limit check box
 * first reads the controls into the members, then UpdateControls derives the enabling and the
 * labels from them. The same refresh runs once at start-up, so the controls match the initial
 * members.
 */
#include "studio/shell/drag_sensor_wizard_dlg.h"

#include "platform/ui/ddx.h"

IMPLEMENT_DYNAMIC(CDragSensorWizardDlg, CDialog)

namespace {

// Control ids of template 437 (studio/res/stf/animation_wizards.dlg).
enum {
  kFirstKind = 1070, kFirstAlignment = 1073, kLimit1 = 1076, kMin1 = 1077, kMax1 = 1078,
  kLimit2 = 1079, kMin2 = 1080, kMax2 = 1081, kCaptionLine = 1082,
};

}  // namespace

CDragSensorWizardDlg::CDragSensorWizardDlg(const char* captionLine, CWnd* pParent)
    : CDialog(437, pParent), m_strCaptionLine(captionLine ? captionLine : "") {}

void CDragSensorWizardDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, kFirstKind, m_kind);
  DDX_Radio(pDX, kFirstAlignment, m_alignment);
  DDX_Check(pDX, kLimit1, m_limit1);
  DDX_Text(pDX, kMin1, m_min1);
  DDX_Text(pDX, kMax1, m_max1);
  DDX_Check(pDX, kLimit2, m_limit2);
  DDX_Text(pDX, kMin2, m_min2);
  DDX_Text(pDX, kMax2, m_max2);
}

BOOL CDragSensorWizardDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(kCaptionLine, m_strCaptionLine);
  UpdateControls();
  return TRUE;
}

// The kind radios take ids 1070 to 1072 and the alignment radios 1073 to 1075, so both groups must
// stay consecutive. Other commands, such as OK and Cancel, go to the base class.
BOOL CDragSensorWizardDlg::OnCommand(UINT nID, UINT nCode) {
  const int id = static_cast<int>(nID);
  const bool radio = (id >= kFirstKind && id < kFirstKind + 3) || (id >= kFirstAlignment && id < kFirstAlignment + 3);
  if (nCode == BN_CLICKED && (radio || id == kLimit1 || id == kLimit2)) {
    // Must come before UpdateControls, which looks at the members and not at the controls.
    UpdateData(TRUE);
    UpdateControls();
    return TRUE;
  }
  return CDialog::OnCommand(nID, nCode);
}

void CDragSensorWizardDlg::UpdateControls() {
  const bool plane = m_kind == 0;
  const bool sphere = m_kind == 2;
  auto enable = [this](int id, bool on) {
    if (CWnd* item = GetDlgItem(id)) item->EnableWindow(on ? TRUE : FALSE);
  };
  for (int i = 0; i < 3; ++i) enable(kFirstAlignment + i, !sphere);
  enable(kLimit1, !sphere);
  enable(kLimit2, plane);
  enable(kMin1, !sphere && m_limit1);
  enable(kMax1, !sphere && m_limit1);
  enable(kMin2, plane && m_limit2);
  enable(kMax2, plane && m_limit2);

  static const char* const kPlanes[3] = {"X-Y Plane", "Y-Z Plane", "Z-X Plane"};
  static const char* const kAxes[3] = {"X Axis", "Y Axis", "Z Axis"};
  static const char* const kLetters[3] = {"X:", "Y:", "Z:"};
  // An alignment outside 0 to 2, such as the -1 of a group with no button chosen, falls back to 0
  // to keep the label index in range.
  const int a = m_alignment >= 0 && m_alignment < 3 ? m_alignment : 0;
  for (int i = 0; i < 3; ++i) SetDlgItemText(kFirstAlignment + i, plane ? kPlanes[i] : sphere ? "" : kAxes[i]);
  SetDlgItemText(kLimit1, plane ? kLetters[a] : sphere ? "" : "Rotation");
  // The second row takes the plane's other axis, wrapping round: alignment 2, the Z-X plane, gives
  // "Z:" above and (2 + 1) % 3 = 0, "X:", here.
  SetDlgItemText(kLimit2, plane ? kLetters[(a + 1) % 3] : "");
}
