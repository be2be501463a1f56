// The small modal dialogs that ask for the parameters of one operation on
// behalf of a command, a page or an editor. The opener fills the members
// before showing a dialog and reads them back after OK; the View Rotation
// and Cross Section Operations dialogs act through their Apply buttons
// while they are open.
#pragma once

#include <functional>

#include "platform/mfc/cobarray.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/tooltip.h"

class CNode__;
class CVrmlDoc;
class CVrmlView;

class CConstraintsDlg : public CDialog {
  DECLARE_DYNAMIC(CConstraintsDlg)
 public:
  explicit CConstraintsDlg(CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  // The flags from a lock word (bits 0-2 translation, 3-5 rotation, 6-8
  // scale, 9-11 centre) and back.
  void SetFromMask(int mask);
  int GetMask() const;

  int m_translation[3] = {0, 0, 0};
  int m_rotation[3] = {0, 0, 0};
  int m_scale[3] = {0, 0, 0};
  CString m_strLabel;
  int m_center[3] = {0, 0, 0};
  CToolTipCtrl m_toolTip;
};

// Opens the Constraints dialog for the node's Transform group and stores
// the lock word on OK; true when it changed.
bool EditNodeConstraints(CVrmlDoc* document, CNode__* node, CWnd* parent);

class CViewRotationDlg : public CDialog {
  DECLARE_DYNAMIC(CViewRotationDlg)
 public:
  explicit CViewRotationDlg(CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  double m_angle = 0;  // degrees
  int m_nRelative = 0;  // 0 the ground, 1 the current group
  int m_nAxis = 0;      // 0 X, 1 Y, 2 Z
  CVrmlView* m_pView = nullptr;
};

class CCrossSectionOpsDlg : public CDialog {
  DECLARE_DYNAMIC(CCrossSectionOpsDlg)
 public:
  CCrossSectionOpsDlg(CVrmlView* view, CWnd* pParent = nullptr);
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  // One point of the cross section as Apply moves it.
  void TransformPoint(double& x, double& y) const;

  int m_bMirrorY = 0;
  int m_bMirrorX = 0;
  double m_angle = 0;  // degrees
  double m_translateY = 0;
  double m_translateX = 0;
  double m_scaleX = 1;
  double m_scaleY = 1;
  double m_uniform = 1;
  CVrmlView* m_pView = nullptr;
  // The cross-section editor that opens the dialog moves its points here;
  // without one Apply does nothing.
  std::function<void(CCrossSectionOpsDlg&)> m_applyToView;
};

// Mirror about the three coordinate planes, of the current Shape (converted
// to an indexed face set) or, without a node, of the mesh editor's selected
// triangles. Apply acts through the opener's hook (CVrmlDoc::ApplyMirror
// once the converting mirror lands); without one Apply does nothing.
class CMirrorDlg : public CDialog {
  DECLARE_DYNAMIC(CMirrorDlg)
 public:
  CMirrorDlg(CVrmlDoc* document, CNode__* node, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  int m_bCopy = 0;
  int m_bMirrorYZ = 0;
  int m_bMirrorXZ = 0;
  int m_bMirrorXY = 0;
  CVrmlDoc* m_pDoc = nullptr;
  CNode__* m_pNode = nullptr;
  std::function<void(CVrmlDoc* document, CMirrorDlg& dialog, CNode__* node)> m_applyMirror;
};

class CSegmentSizeDlg : public CDialog {
  DECLARE_DYNAMIC(CSegmentSizeDlg)
 public:
  explicit CSegmentSizeDlg(CWnd* pParent = nullptr) : CDialog(368, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  double m_boxSize = 0;
};

class CMovieSoundDlg : public CDialog {
  DECLARE_DYNAMIC(CMovieSoundDlg)
 public:
  explicit CMovieSoundDlg(CWnd* pParent = nullptr) : CDialog(474, pParent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;

  double m_direction[3] = {0, 0, 0};
  double m_location[3] = {0, 0, 0};
  double m_intensity = 0;
  double m_maxBack = 0, m_maxFront = 0, m_minBack = 0, m_minFront = 0;
  double m_priority = 0;
  int m_bSpatialize = 0;

 private:
  void EnableSpatial(bool on);
};

class CScriptDlg : public CDialog {
  DECLARE_DYNAMIC(CScriptDlg)
 public:
  explicit CScriptDlg(const char* functionName, CWnd* pParent = nullptr);
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void OnOK() override;
  // The rectangle of the last OK, for the next showing (screen coordinates).
  static RECT& RememberedRect();
  // What the window's frame adds around its client area at that OK.
  static RECT& RememberedMargins();

  CString m_strScript;
  CString m_strFunction;

 private:
  struct Follower {
    int id;
    RECT rect;
  };
  Follower m_followers[2] = {};
  int m_nFollowers = 0;
  RECT m_clientRect = {};
  RECT m_editRect = {};
};

class CCharAnimWizardDlg : public CDialog {
  DECLARE_DYNAMIC(CCharAnimWizardDlg)
 public:
  explicit CCharAnimWizardDlg(CWnd* pParent = nullptr) : CDialog(360, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  int m_bLoop = 0;
  double m_period = 0;
  int m_nKeys = 0;
  int m_nStartMode = -1;
};

class CCharCreateWizardDlg : public CDialog {
  DECLARE_DYNAMIC(CCharCreateWizardDlg)
 public:
  explicit CCharCreateWizardDlg(CWnd* pParent = nullptr) : CDialog(373, pParent) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnOK() override;

  int m_nSelected = -1;
  int m_bIncludeSites = 0;
  int m_bIncludeSegments = 1;
  CStringArray m_fileNames;
  CString m_strPath;
};

class CCharOptionsDlg : public CDialog {
  DECLARE_DYNAMIC(CCharOptionsDlg)
 public:
  explicit CCharOptionsDlg(CWnd* pParent = nullptr) : CDialog(363, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;
  int m_bEnforceJointLimits = 0;
  int m_bReverseLimitOrder = 0;
};

// The Avatar Options dialog lives with the export commands (studio/shell).
