// The pages of lights, fog, navigation info, viewpoints and sounds. The
// light, fog and sound pages hold copies that the sheet loads and applies;
// the navigation info and viewpoint pages write their node themselves
// whenever their controls are read.
#pragma once

#include "studio/properties/node_page.h"

class CFog;
class CNode__;
class CLight;
class CNavInfo;
class CNodePropSheet;
class CSound;
class CViewPoint;
class CVrmlDoc;

class CLightDlg : public CNodePage {
  DECLARE_DYNAMIC(CLightDlg)
 public:
  CLightDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;
  void LoadFrom(CLight* light);
  int ApplyTo(CLight* light);
  void UpdateEnabling();

  int m_bOn = 0;
  double m_ambientIntensity = 0;
  double m_attenuation[3] = {0, 0, 0};
  double m_beamWidth = 0;  // degrees
  double m_color[3] = {0, 0, 0};
  double m_cutOffAngle = 0;  // degrees
  double m_intensity = 0;
  double m_radius = 0;
  int m_bHeadlight = 0;
  int m_nLightType = -1;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void EditColor();
  // The loaded angles: an unedited angle goes back as the node's radians.
  double m_loadedBeam = 0, m_loadedCutOff = 0;
};

class CFogDlg : public CNodePage {
  DECLARE_DYNAMIC(CFogDlg)
 public:
  CFogDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) override;
  void LoadFrom(CFog* fog);
  int ApplyTo(CFog* fog);

  double m_color[3] = {0, 0, 0};
  int m_nFogType = -1;
  double m_visibilityRange = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;

 private:
  void EditColor();
};

class CNavInfoDlg : public CNodePage {
  DECLARE_DYNAMIC(CNavInfoDlg)
 public:
  CNavInfoDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);

  int m_bHeadlight = 0;
  double m_avatarSize[3] = {0, 0, 0};
  double m_speed = 0;
  double m_visibilityLimit = 0;
  CString m_strNavigationTypes;
  int m_nTransition = 0;
  int m_nSpeedPreset = -1;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void SpeedPresetChosen();
  void TransitionChosen();
  void Configure();

  CNavInfo* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};

class CViewPointDlg : public CNodePage {
  DECLARE_DYNAMIC(CViewPointDlg)
 public:
  CViewPointDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  // The slider position of a field of view in degrees.
  static int SliderOf(double degrees);

  CString m_strDescription;
  int m_bJump = 0;
  double m_fieldOfView = 0;  // degrees
  int m_bBoundInitially = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  CViewPoint* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  bool m_bSliding = false;
};

class CSoundDlg : public CNodePage {
  DECLARE_DYNAMIC(CSoundDlg)
 public:
  CSoundDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  void LoadFrom(CSound* sound);
  int ApplyTo(CSound* sound);
  void UpdateEnabling();

  int m_bLoop = 0;
  double m_intensity = 0;
  double m_maxBack = 0, m_maxFront = 0, m_minBack = 0, m_minFront = 0;
  double m_pitch = 0;
  double m_priority = 0;
  CString m_strUrl;
  CString m_strAdditionalUrl;
  int m_bUseAdditionalUrl = 0;
  int m_bAutostart = 0;
  int m_bSpatialize = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void Browse();

  CVrmlDoc* m_pDoc = nullptr;
  CSound* m_pNode = nullptr;
};

// What the sheet does for these nodes: give the pages their node and load
// them; apply the light, fog and sound pages (the navigation info and
// viewpoint pages write their node when the sheet reads them).
void LoadEnvironmentPages(CNodePropSheet* sheet, CNode__* node);
int ApplyEnvironmentPages(CNodePropSheet* sheet, CNode__* node);
