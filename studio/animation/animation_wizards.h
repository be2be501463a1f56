// The animation wizards: Animate Selected Node (a five-step wizard that
// wraps the selected node in a group and gives it a looping key-frame
// animation) and Generate Animated Camera (one dialog that builds a camera
// rig circling and tilting around the world origin). Their choices are
// remembered for the run of the program, copied back only on Finish or OK.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/propsheet.h"

// The Animate Selected Node wizard's remembered choices.
struct AnimationWizardChoices {
  int loop = 1;
  double period = 10.0;
  int trigger = 0;  // 0 Autostart, 1 Start when Clicked, 2 I'll start it myself
  int rotate = 1;
  int rotationAxis = 1;  // 0..5: X, Y, Z, -X, -Y, -Z
  int translate = 0;
  int translationAxis = 0;
  double distance = 5.0;
  int translationMotion = 0;  // 0 Back and Forth, 1 One Way
  int scale = 0;
  int scaleAxis = 3;  // 0 X, 1 Y, 2 Z, 3 Uniform
  double scaleValue = 2.0;
  int scaleMotion = 0;
};
AnimationWizardChoices& RememberedAnimationChoices();

// The camera wizard's remembered values.
struct CameraWizardChoices {
  CString description{"Moving Camera"};
  double distance = 20.0;
  int sideways = 1;
  double lateralPeriod = 10.0;
  int lateralMotion = 0;  // 0 Full Circle, 1 Back and Forth
  double lateralSweep = 90.0;
  int upAndDown = 1;
  double tiltPeriod = 3.0;
  double nominalAngle = 0.0;
  double tiltSweep = 60.0;
};
CameraWizardChoices& RememberedCameraChoices();

class CAnimWizOpts : public CPropertyPage {
  DECLARE_DYNAMIC(CAnimWizOpts)
 public:
  CAnimWizOpts() : CPropertyPage(126) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  CString m_strNodeLabel;
  double m_period = 10.0;
  int m_loop = 1;
  int m_trigger = 0;
};

class CAnimWizRot : public CPropertyPage {
  DECLARE_DYNAMIC(CAnimWizRot)
 public:
  CAnimWizRot() : CPropertyPage(127) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void UpdateControls();
  int m_rotate = 1;
  int m_axis = 1;
};

class CAnimWizTran : public CPropertyPage {
  DECLARE_DYNAMIC(CAnimWizTran)
 public:
  CAnimWizTran() : CPropertyPage(283) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void UpdateControls();
  int m_translate = 0;
  int m_axis = 0;
  int m_motion = 0;
  double m_distance = 5.0;
};

class CAnimWizScale : public CPropertyPage {
  DECLARE_DYNAMIC(CAnimWizScale)
 public:
  CAnimWizScale() : CPropertyPage(284) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void UpdateControls();
  int m_scale = 0;
  int m_axis = 3;
  double m_value = 2.0;
  int m_motion = 0;
};

class CAnimationWizSheet;

class CAnimWizLast : public CPropertyPage {
  DECLARE_DYNAMIC(CAnimWizLast)
 public:
  CAnimWizLast() : CPropertyPage(285) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnSetActive() override;
  // The summary of the other pages' current values, line by line.
  CString BuildSummary();
  CString m_strSummary;
  CAnimationWizSheet* m_pWizard = nullptr;
};

class CAnimationWizSheet : public CPropertySheet {
  DECLARE_DYNAMIC(CAnimationWizSheet)
 public:
  explicit CAnimationWizSheet(CWnd* pParentWnd);
  // The remembered choices into the pages, and back.
  void LoadChoices(const AnimationWizardChoices& choices);
  void StoreChoices(AnimationWizardChoices& choices) const;

  CAnimWizOpts m_opts;
  CAnimWizRot m_rot;
  CAnimWizTran m_tran;
  CAnimWizScale m_scale;
  CAnimWizLast m_last;
};

class CCameraWizardDlg : public CDialog {
  DECLARE_DYNAMIC(CCameraWizardDlg)
 public:
  explicit CCameraWizardDlg(CWnd* pParent = nullptr) : CDialog(282, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void UpdateControls();
  CameraWizardChoices m_values;
};
