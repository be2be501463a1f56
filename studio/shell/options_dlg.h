// The options dialogs: the OpenGL switches, the display options of a 3-D
// view, the grid of a view or of the cross-section editor, the manipulation
// widget and the help system. Each only exchanges values with its controls;
// whoever opens it fills it and applies the result.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/ui/cdialog.h"

class CGridData;
class CVrmlView;
struct CDisplayOptionValues;

class COpenGLOptionsDlg : public CDialog {
 public:
  explicit COpenGLOptionsDlg(CWnd* pParent = nullptr) : CDialog(348, pParent) {}
  // The checks of missing extensions are disabled (their values stay).
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;

  int m_bDisplayLists = 1;
  int m_bTextureObjects = 1;
  int m_bVertexArrays = 1;
  int m_bCompiledVertexArrays = 1;
  int m_bPerspectiveTextures = 1;
  int m_bSmoothTextures = 1;
  CString m_strExtensions;
  int m_bTextureObjectsAvailable = 1;
  int m_bVertexArraysAvailable = 1;
  int m_bCompiledArraysAvailable = 1;
};

class CDisplayOptionsDlg : public CDialog {
 public:
  explicit CDisplayOptionsDlg(CVrmlView* pView, CWnd* pParent = nullptr) : CDialog(139, pParent), m_pView(pView) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;

  // The dialog's values from and into the view's display options.
  void FromValues(const CDisplayOptionValues& values);
  void ToValues(CDisplayOptionValues& values) const;

  // Reads the controls and sets the enabled states: the field of view only
  // for the perspective view, the colour edits and swatch only while the
  // background node's colour is not used.
  void OnViewTypeOrColourSource();
  void OnColourEditLeft();
  void OnColourSwatch();
  void OnApply();

  int m_bApplyToAll = 0;
  double m_dIconScale = 1.0;
  int m_bHeadLight = 1;
  int m_bUtilityIcons = 0;
  int m_bReferences = 1;
  int m_bTextures = 1;
  int m_bViewpointLightIcons = 1;
  double m_dFieldOfView = 45.0;
  // 0 orthogonal, 1 perspective, -1 none.
  int m_nViewType = -1;
  int m_bGroundAxis = 1;
  int m_bBackgroundNodeColour = 0;
  double m_dGreen = 0.0, m_dBlue = 0.0, m_dRed = 0.0;
  int m_nWireDisplay = 0;
  int m_nGroupIconDisplay = 0;
  int m_bProtoInstances = 1;
  int m_nProtoBodyDisplay = 0;
  int m_bExternProtos = 0;
  CVrmlView* m_pView;

 private:
  void UpdateEnabledStates();
  DECLARE_MESSAGE_MAP()
};

class CGridSettingsDlg : public CDialog {
 public:
  explicit CGridSettingsDlg(BYTE bCrossSection = 0, CWnd* pParent = nullptr)
      : CDialog(295, pParent), m_bCrossSection(bCrossSection) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;

  // The dialog's values from and into a grid record.
  void FromGrid(const CGridData& grid);
  void ToGrid(CGridData& grid) const;

  void OnBackPlaneOfView();
  void OnOriginColour() { ChooseColour(m_originColour, 1592); }
  void OnMinorColour() { ChooseColour(m_minorColour, 1591); }
  void OnMajorColour() { ChooseColour(m_majorColour, 1590); }

  int m_bShowGrid = 0;
  int m_bSnapToGrid = 0;
  UINT m_nDivisions = 10;
  double m_dSpacing = 1.0;
  int m_bShowNumbers = 0;
  int m_bBackPlaneXY = 0;
  int m_bGroundPlaneXZ = 0;
  int m_bSidePlaneYZ = 0;
  int m_nGridStyle = -1;
  int m_bViewBackPlane = 0;
  int m_bApplyToAllViews = 0;
  BYTE m_bCrossSection;
  // Whether "Apply to All Views" is offered (disabled and left alone when not).
  BYTE m_bAllViewsChoice = 1;
  double m_minorColour[3] = {0, 0, 0};
  double m_majorColour[3] = {0, 0, 0};
  double m_originColour[3] = {0, 0, 0};

 private:
  void UpdateEnabledStates();
  void ChooseColour(double colour[3], int nButton);
  DECLARE_MESSAGE_MAP()
};

class CWidgetOptionsDlg : public CDialog {
 public:
  explicit CWidgetOptionsDlg(CWnd* pParent = nullptr) : CDialog(494, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  int m_bShowWidget = 0;
  double m_dWidgetSize = 1.0;
  int m_nOrientation = -1;
  double m_dTransparency = 0.4;
};

class CHelpSystemDlg : public CDialog {
 public:
  explicit CHelpSystemDlg(CWnd* pParent = nullptr) : CDialog(306, pParent) {}
  void DoDataExchange(CDataExchange* pDX) override;

  int m_bForceAlternative = 0;
};
