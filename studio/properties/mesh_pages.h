// The pages of meshed and surface geometry: the indexed face set's Mesh
// page, the NURBS surface page (both loaded and applied by the sheet) and
// the elevation grid and triangle set pages, which write their geometry
// themselves whenever their controls are read.
#pragma once

#include "studio/properties/node_page.h"

class CElevationGrid;
class CFaces;
class CNode__;
class CNodePropSheet;
class CNurbsSurface;
class CTriSet;
class CVrmlDoc;

class CFaceDlg : public CNodePage {
  DECLARE_DYNAMIC(CFaceDlg)
 public:
  CFaceDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnSetActive() override;
  void SetNode(CNode__* geometry, CVrmlDoc* document, bool refresh);
  // 0 or more raises the level, a negative step lowers it (within 0 to 4).
  void StepSubdivision(int delta);
  void UpdateEnabling();
  void LoadFrom(CFaces* faces);
  int ApplyTo(CFaces* faces);

  double m_creaseAngle = 0;  // degrees
  int m_bSolid = 0;
  int m_bCcw = 0;
  int m_nLevel = 0;
  int m_nSmoothing = 0;
  CString m_strStatistics[3];

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void SmoothingChosen();

  double m_loadedCrease = 0;
  CVrmlDoc* m_pDoc = nullptr;
  CFaces* m_pGeometry = nullptr;
};

class CNurbsSurfaceDlg : public CNodePage {
  DECLARE_DYNAMIC(CNurbsSurfaceDlg)
 public:
  CNurbsSurfaceDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void LoadFrom(CNurbsSurface* surface);
  int ApplyTo(CNurbsSurface* surface);

  int m_bSolid = 0;
  int m_bCcw = 0;
  int m_nTessellationV = 0;
  int m_nTessellationU = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
};

class CElevationGridDlg : public CNodePage {
  DECLARE_DYNAMIC(CElevationGridDlg)
 public:
  CElevationGridDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* geometry, CVrmlDoc* document);

  int m_bCcw = 0;
  double m_creaseAngle = 0;  // radians, as the grid stores it
  int m_bSolid = 0;
  double m_xSpacing = 0;
  double m_zSpacing = 0;

 private:
  CVrmlDoc* m_pDoc = nullptr;
  CElevationGrid* m_pGeometry = nullptr;
};

class CTriSetDlg : public CNodePage {
  DECLARE_DYNAMIC(CTriSetDlg)
 public:
  CTriSetDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* geometry, CVrmlDoc* document);

  int m_bCcw = 0;
  int m_bSolid = 0;
  CString m_strTitle;

 private:
  CVrmlDoc* m_pDoc = nullptr;
  CTriSet* m_pGeometry = nullptr;
};

// What the sheet does for these geometries: give the pages their geometry
// and load them; apply the Mesh and NURBS pages (the count of changes).
void LoadMeshPages(CNodePropSheet* sheet, CNode__* geometry);
int ApplyMeshPages(CNodePropSheet* sheet, CNode__* geometry);
