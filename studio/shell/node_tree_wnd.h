// The node tree window: a modeless dialog that shows a document's scene as a
// tree control, one item per visible node (Transform groups have none: what
// they carry stands under the nearest group above), keeps its selection in
// step with the document's current node, takes picks for pending pick
// modes, reorganises the scene by drag and drop and offers the node
// commands in a context menu. It is docked (template 425, a child window in
// the main window's tree area) or floating (template 184, "Node Tree").
#pragma once

#include <functional>

#include "platform/mfc/coblist.h"
#include "platform/mfc/geometry.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/treectrl.h"

class CImageList;
class CNode__;
class CVrmlDoc;
class CVrmlView;

class CSceneTreeDlg : public CDialog {
 public:
  // Creates the window at once: floating (template 184) when bFloating is
  // above 0, else docked (template 425).
  CSceneTreeDlg(CVrmlDoc* pDoc, CWnd* pParent, int bFloating);
  ~CSceneTreeDlg() override;

  // ---- what the document and the scene walk call ----
  // Items for the node and its subtree (scene walk 8).
  void AddSubtree(CNode__* node);
  // One item under the nearest ancestor that is no Transform group, right
  // after the preceding sibling's item (first without one); none for a
  // Transform group or when the control refuses the item.
  HTREEITEM InsertNodeItem(CNode__* node);
  // Deletes the node's item (of its linked node) with its children.
  void RemoveNode(CNode__* node);
  void RebuildNodeItems(CNode__* node);
  // Selects the node's item without acting on the selection (none clears).
  void SelectNode(CNode__* node);
  // The document's current node, or no selection in a pick mode.
  void SyncTreeSelection();
  // Icons, overlay and label of the node's item.
  void UpdateNodeItem(CNode__* node);
  void RefreshNodeLabel(CNode__* node);
  void UpdateWorkingGroupItems(CNode__* oldGroup, CNode__* newGroup);
  void SetNodeItem(CNode__* node, HTREEITEM item);
  void EnsureNodeVisible(CNode__* node);
  void ShowTree(BOOL bShow) { ShowWindow(bShow ? SW_SHOW : SW_HIDE); }
  void ExpandAll();
  void CollapseAll();
  void ExpandSelected();
  void CollapseSelected();
  void ExpandItemTree(HTREEITEM item, UINT nCode);

  // ---- dialog handling ----
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnContextMenu(CWnd* pWnd, CPoint pos) override;
  void OnClose() override;
  // Modeless: Enter does not close it; Escape is the Abort key (PreTranslateMessage).
  void OnOK() override {}
  // The close box and Escape close the window.
  void OnCancel() override { OnClose(); }
  void OnDestroy() override;
  void PostNcDestroy() override;
  // The floating window moved: while the user drags it, the check whether it
  // lies on the tree area; when the drag ends there, the tree docks.
  void OnMove(int x, int y) override;
  void OnExitSizeMove() override;
  // The floating window's maximise box floats or docks the tree instead.
  BOOL OnMaximizeRequest() override;

  void OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult);
  void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
  void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
  void OnDblClkTree(NMHDR* pNMHDR, LRESULT* pResult);
  void OnRClickTree(NMHDR* pNMHDR, LRESULT* pResult);
  void OnTreeKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
  void OnFloatButton();
  void OnUpdateNeedsCurrentNode(CCmdUI* pCmdUI);
  void OnUpdateHide(CCmdUI* pCmdUI);
  void OnUpdateNeedsSelection(CCmdUI* pCmdUI);

  // The context menu (resource 432) at a point in screen coordinates.
  void ShowContextMenu(CPoint screen);
  // Places the float button and the tree; for a floating window keeps its
  // rectangle and checks whether it is dragged onto the tree area.
  void LayoutAndDockCheck();
  // The tree cursor: the arrow (no tool-mode cursors yet).
  void SetTreeCursor(HCURSOR hCursor);

  // The floating window's placement from the saved rectangle, on a screen
  // of the given maximised size: at least 60 by 80, at most the screen less
  // 100 each way, inside the screen; an empty rectangle keeps the window
  // size at x 0, 10 above the screen's bottom.
  static CRect PlaceFloatingRect(const CRect& saved, CSize windowSize, CSize screen);

  // Whether the node may be selected; a node kept out of the tree.
  static bool IsHiddenFromTree(CNode__* node);

  CTreeCtrl m_tree;
  CButton m_floatButton;
  CImageList* m_pImages = nullptr;
  int m_bDragging = 0;
  HTREEITEM m_hDragItem = nullptr;
  HTREEITEM m_hDropTarget = nullptr;
  CImageList* m_pDragImage = nullptr;
  int m_bSelecting = 0;
  int m_bFloating = 0;
  CBitmap m_floatBitmap;
  BYTE m_bDockPending = 0;
  BYTE m_bOutlineHighlighted = 0;
  CVrmlDoc* m_pDoc;

  // What the owner of the window provides (the document's windows object).
  // The float or dock request (button, F11, the maximise box).
  std::function<void()> m_onFloatOrDock;
  // The window closed: the owner forgets it.
  std::function<void()> m_onClosed;
  // The tree area in screen coordinates (empty: none) and the drawing of its
  // outline.
  std::function<CRect()> m_treeArea;
  std::function<void(bool highlighted)> m_drawAreaOutline;
  // The window that the keys go to instead of the document's 3-D view
  // (tests give their own).
  std::function<CWnd*()> m_keyTarget;

  // The maximised screen size for placing floating windows: the main
  // window's screen; tests put their own in.
  static std::function<CSize()>& ScreenSizeQuery();

 private:
  // The ordinary 3-D view of the document that keys go to, or null.
  CVrmlView* GetActiveView() const;
  CNode__* NodeOfItem(HTREEITEM item) const;
  // The last item that the entry of a child list puts directly under the
  // parent item (a Transform group of its own: the last of its children's).
  HTREEITEM LastItemOf(CNode__* entry, HTREEITEM parentItem) const;
  // The working group of the node (the nearest accepting non-Transform node
  // at or above it), as the document's working group.
  void SetWorkingGroup(CNode__* node);
  // Sends a command to the document (the menu's and the keys' commands).
  void SendDocumentCommand(UINT nID);
  void DropDraggedItem(bool copy, CPoint point);
  // Where the last insert went, so that filling a wide group in order finds
  // each new child's place at once.
  CNode__* m_pLastParent = nullptr;
  POSITION m_lastPosition = nullptr;

  DECLARE_MESSAGE_MAP()
};

// Fills the scene walker's tree hooks (items, refreshes, nodes kept out).
void InstallSceneTreeHooks();
