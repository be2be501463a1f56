// The pages of the Box, Cone, Cylinder and Sphere geometry of a Shape. The
// sheet writes their values directly (they have no SetNode) and applies
// them through the geometry setters.
#pragma once

#include "studio/properties/node_page.h"

class CBoxDlg : public CNodePage {
  DECLARE_DYNAMIC(CBoxDlg)
 public:
  CBoxDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  double m_width = 0;
  double m_height = 0;
  double m_depth = 0;
  int m_solid = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
};

class CConeDlg : public CNodePage {
  DECLARE_DYNAMIC(CConeDlg)
 public:
  CConeDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  double m_height = 0;
  double m_radius = 0;
  int m_showBottom = 0;
  int m_showSides = 0;
  int m_sides = 0;
  int m_solid = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
};

class CCylinderDlg : public CNodePage {
  DECLARE_DYNAMIC(CCylinderDlg)
 public:
  CCylinderDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  double m_height = 0;
  double m_radius = 0;
  int m_sides = 0;
  int m_showSides = 0;
  int m_showBottom = 0;
  int m_showTop = 0;
  int m_solid = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
};

class CSphereDlg : public CNodePage {
  DECLARE_DYNAMIC(CSphereDlg)
 public:
  CSphereDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  double m_radius = 0;
  int m_latitudeSides = 0;
  int m_longitudeSides = 0;
  int m_solid = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
};
