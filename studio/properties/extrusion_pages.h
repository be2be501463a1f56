// The pages of the extrusion family: the extrusion, the surface of
// revolution and the swept or sculptured surface. They share the cross
// section buttons (edit, copy, paste) and the face options; the sweep page
// adds the spine editing: Edit Spine, the vertebra buttons and the spine
// fusion mode.
#pragma once

#include "studio/properties/node_page.h"

class CExtrusion;
class CNode__;
class CNodePropSheet;
class CRevolution;
class CSweep;
class CVrmlDoc;

// What the three pages share: the cross-section buttons.
class CExtrusionFamilyPage : public CNodePage {
  DECLARE_DYNAMIC(CExtrusionFamilyPage)
 public:
  explicit CExtrusionFamilyPage(UINT nIDTemplate) : CNodePage(nIDTemplate) {}
  // Copy, Paste and Edit Cross section; false for other controls.
  bool HandleCrossSection(UINT nID, UINT nCode);

 protected:
  // "Paste Xsection" only with at least two points on the clipboard.
  void InitPasteButton();
};

class CExtrusionDlg : public CExtrusionFamilyPage {
  DECLARE_DYNAMIC(CExtrusionDlg)
 public:
  CExtrusionDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void LoadFrom(CExtrusion* extrusion);
  int ApplyTo(CExtrusion* extrusion);
  void UpdateEnabling();

  double m_depth = 0;
  double m_creaseAngle = 0;  // degrees
  int m_bBeginCap = 0;
  int m_bEndCap = 0;
  int m_bSolid = 0;
  int m_bMiddle = 0;
  int m_nSurfaceType = -1;
  int m_bCcw = 0;
  int m_nTessellation = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  double m_loadedCrease = 0;
};

class CRevolutionDlg : public CExtrusionFamilyPage {
  DECLARE_DYNAMIC(CRevolutionDlg)
 public:
  CRevolutionDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void LoadFrom(CRevolution* revolution);
  int ApplyTo(CRevolution* revolution);

  double m_sweepAngle = 0;    // degrees
  double m_initialAngle = 0;  // degrees
  int m_bBeginCap = 0;
  int m_bEndCap = 0;
  double m_creaseAngle = 0;  // degrees
  int m_bSolid = 0;
  int m_bMiddle = 0;
  int m_bCcw = 0;
  int m_nSides = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  double m_loadedSweep = 0, m_loadedInitial = 0, m_loadedCrease = 0;
};

class CSweepDlg : public CExtrusionFamilyPage {
  DECLARE_DYNAMIC(CSweepDlg)
 public:
  CSweepDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  void LoadFrom(CSweep* sweep);
  int ApplyTo(CSweep* sweep);
  void UpdateEnabling();

  // 1 or more turns Edit Spine on, below 0 off, 0 toggles.
  void SetEditSpine(int mode);
  // With Edit Spine on, a step as the buttons make it: 1; otherwise 0.
  int NextVertebra();
  int PreviousVertebra();
  // 0 while Edit Spine is off, else -1 Forward, 0 Off, 1 Back.
  int GetSpineFusion();
  void SetSpineFusion(int value);
  // The cross-section editor closed: "Edit Cross Section" is cleared.
  void EndCrossSectionEdit();

  int m_bEditSpine = 0;
  int m_bBeginCap = 0;
  int m_bEndCap = 0;
  int m_bSolid = 0;
  double m_creaseAngle = 0;  // degrees
  int m_bMiddle = 0;
  int m_nSurfaceType = -1;
  int m_nSpineFusion = 1;
  int m_bCcw = 0;
  int m_nTessellation[2] = {0, 0};
  int m_bEditCrossSection = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void ReadAndApplyEditSpine();
  void EditCrossSectionClicked();
  void StepVertebra(int code);

  double m_loadedCrease = 0;
  CVrmlDoc* m_pDoc = nullptr;
  CNode__* m_pNode = nullptr;
};

// What the sheet does for these geometries: load the page, and apply it
// (the count of changes).
void LoadExtrusionPages(CNodePropSheet* sheet, CNode__* node, CNode__* geometry);
int ApplyExtrusionPages(CNodePropSheet* sheet, CNode__* geometry);

// The sheet's accessors of the sweep page's modes; neutral without the page.
void SweepPageMarkNurbsStale(CNodePropSheet* sheet);
void SweepPageSetEditSpine(CNodePropSheet* sheet, int on);
int SweepPageGetSpineFusion(CNodePropSheet* sheet);
void SweepPageSetSpineFusion(CNodePropSheet* sheet, int direction);
// "Next" (forward) or "Previous" with Edit Spine on: 1 when a step was made.
int SweepPageStep(CNodePropSheet* sheet, bool forward);
