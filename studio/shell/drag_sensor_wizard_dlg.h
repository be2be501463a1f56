// The Drag Sensor Wizard: the kind of drag sensor to attach to the selected
// node (plane, cylinder or sphere), its alignment and its two rows of drag
// limits. Nothing is remembered between runs.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CDragSensorWizardDlg : public CDialog {
  DECLARE_DYNAMIC(CDragSensorWizardDlg)
 public:
  // The caption line is shown under the dialog's introduction (the node's
  // label, as the document's command passes it).
  explicit CDragSensorWizardDlg(const char* captionLine, CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // Enabling and the alignment and row labels of the current kind.
  void UpdateControls();

  int m_kind = 0;  // 0 plane, 1 cylinder, 2 sphere
  int m_alignment = 0;
  int m_limit1 = 0;
  double m_min1 = 0;
  double m_max1 = 0;
  int m_limit2 = 0;
  double m_min2 = 0;
  double m_max2 = 0;
  CString m_strCaptionLine;
};
