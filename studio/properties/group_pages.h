// The pages of plain grouping nodes (Group, Anchor, Billboard, Collision,
// ScreenGroup) and of LOD and Switch groups.
#pragma once

#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CGroup;
class CNodePropSheet;
class CVrmlDoc;

class CGroupDlg : public CNodePage {
  DECLARE_DYNAMIC(CGroupDlg)
 public:
  CGroupDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  // The node's values into the members, and the members into the node
  // through its setters (the count of changes).
  void LoadFrom(CGroup* group);
  int ApplyTo(CGroup* group);
  void UpdateEnabling();

  CString m_strUrl;
  CString m_strDescription;
  int m_nType = 0;
  CString m_strParameter;
  int m_bLock = 0;
  int m_bCollide = 0;
  int m_bInitiallyHidden = 0;
  int m_bAlignToView = 0;
  double m_axis[3] = {0, 0, 0};

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  CGroup* m_pGroup = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};

class CLODDlg : public CNodePage {
  DECLARE_DYNAMIC(CLODDlg)
 public:
  CLODDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  void FillList();
  void SelectActiveItem();
  void UpdateEnabling();

  int m_nType = 0;
  double m_range = 0;
  int m_nIndex = 0;
  int m_nItems = 0;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void AfterItemChange();
  void ChoiceChanged();
  void Step(int step);

  CGroup* m_pGroup = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CBitmap m_previousBitmap, m_nextBitmap;
};

// The CAD name of a CADAssembly, CADPart or CADFace group; the page writes
// its node itself when its controls are read.
class CCADGroupDlg : public CNodePage {
  DECLARE_DYNAMIC(CCADGroupDlg)
 public:
  CCADGroupDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  void SetNode(CNode__* node, CVrmlDoc* document);

  CString m_strTitle;
  CString m_strCADName;

 private:
  CGroup* m_pGroup = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};

// The page of a geometry reference: its caption only.
class CGeoRefDlg : public CNodePage {
  DECLARE_DYNAMIC(CGeoRefDlg)
 public:
  CGeoRefDlg();
};

// What the sheet does for grouping nodes: give the pages their node and
// load the group page; apply the group page (the LOD page writes its node
// itself).
void LoadGroupingPages(CNodePropSheet* sheet, CNode__* node);
int ApplyGroupingPages(CNodePropSheet* sheet, CNode__* node);
