// The pages of plain grouping nodes (Group, Anchor, Billboard, Collision,
// ScreenGroup) and of LOD and Switch groups.
#pragma once

#include "platform/ui/gdi.h"
#include "studio/properties/node_page.h"

class CGroup;
class CInLine;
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

 protected:
  explicit CCADGroupDlg(UINT nIDTemplate) : CNodePage(nIDTemplate) {}
  CGroup* m_pGroup = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
};

// A CAD layer: its CAD name and a visible flag per child, shown as the
// check boxes of a list.
class CCADLayerDlg : public CCADGroupDlg {
  DECLARE_DYNAMIC(CCADLayerDlg)
 public:
  CCADLayerDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  // Brings the node's flags to its number of children (new ones visible)
  // and lists the children with their check boxes.
  void FillList();

  int m_bFilling = 0;

 protected:
  void InitPage() override;
};

// An Inline: its URL, and the import statements of its content as rows of
// node type, node name and alias.
class CInLineDlg : public CNodePage {
  DECLARE_DYNAMIC(CInLineDlg)
 public:
  CInLineDlg();
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(UINT nID, UINT nCode) override;
  BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  void SetNode(CNode__* node, CVrmlDoc* document);
  CInLine* GetNode() const { return m_pNode; }
  bool ContentFound() const;
  int RowCount() const;
  void FillList();
  void UpdateEnabling();
  void AddRow();
  void DeleteRow();
  // A click on a row (-1: none) and a key pressed in the list: 1 when the
  // key was handled.
  void ClickRow(int row);
  int ListKeyDown(UINT key);
  void Highlight();

  CString m_strUrl;
  CString m_strStatus;
  CString m_strNodeName;
  CString m_strNodeType;
  CString m_strAlias;
  CString m_strHint;
  int m_nSelected = -1;

 protected:
  const NodePageTip* Tips(int& count) const override;
  void InitPage() override;

 private:
  void Browse();
  void SetStatusTexts();

  CInLine* m_pNode = nullptr;
  CVrmlDoc* m_pDoc = nullptr;
  CBitmap m_browseBitmap;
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
// The Inline page's URL into its node.
int ApplyInLinePage(CNodePropSheet* sheet, CNode__* node);
