// The shell's windows of one document: its node tree window and its
// Undo/Redo History window. The document reaches them through its panels
// pointer; this object forwards the document's calls to whichever window is
// open and opens, floats and docks them.
#pragma once

#include <memory>

#include "platform/mfc/framework.h"
#include "platform/mfc/geometry.h"
#include "studio/document/document_panels.h"

class CSceneTreeDlg;
class CUndoHistoryDlg;
class CVrmlDoc;
class CWnd;

class CDocumentWindows : public CDocumentPanels {
 public:
  // Becomes the document's panels.
  explicit CDocumentWindows(CVrmlDoc* pDoc);
  // Closes both windows and leaves the document without panels.
  ~CDocumentWindows() override;

  // The document's tree window, made when it has none: floating or docked
  // as the application's tree-floating flag says (docked: placed in the
  // tree area).
  CSceneTreeDlg* ShowSceneTree();
  // Destroys the tree window, flips the floating flag and makes the tree in
  // the other form (nothing while a browser simulation runs).
  void FloatOrDockTree() override;
  void OpenSceneTree() override { ShowSceneTree(); }
  void CloseSceneTree() override;
  void ShowWorldData(const CString& text) override;
  // The Proto Binding dialog and the Proto Generation Wizard's file dialog
  // (document_windows_protos.cpp).
  bool RunProtoBindingDialog(CGenericNode* declaration, CNode__* focus) override;
  bool RunProtoWizard(const CString& initialPath, CStringList& entries, bool& setAll) override;
  void ShowMeshEditBar(bool show) override;
  void TitleChanged() override;
  CUndoHistoryDlg* ShowUndoHistory();
  // The tree window as the world file asked for it: made when the file said
  // the document had one and the scene-tree-shown setting is on.
  void ShowSceneTreeIfWanted() override;
  // The tree window of a new document: made when the setting is on (not in
  // a batch run).
  void ShowSceneTreeOfNewDocument();
  CSceneTreeDlg* GetSceneTree() const { return m_pTree; }
  CUndoHistoryDlg* GetUndoHistory() const { return m_pHistory; }

  // The tree area, in the main window's client coordinates (empty: the
  // main window's reserved strip left of the MDI client, below the top bars
  // and right of the creation bar; the left fifth of the window without a
  // main frame).
  CRect m_treeArea;
  // Puts the docked tree window into the tree area.
  void PlaceDockedTree();
  // The main frame keeps its tree area free while any document shows a
  // docked tree window, and gives it to the views otherwise.
  static void UpdateTreeReserve();
  // The width of the tree area for a main window of the given width.
  static int TreeAreaWidth(int frameWidth);
  // The parent of the windows (the main frame when null).
  CWnd* m_pParent = nullptr;
  // Whether the tree floats and whether trees are shown, when there is no
  // application object.
  int m_bTreeFloating = 0;
  int m_bSceneTreeShown = 1;
  // Made by the document template: deleted when its document goes.
  bool m_bOwnedByDocument = false;

  // CDocumentPanels.
  void DocumentDestroyed() override;
  bool WindowCommandsLocked() override;
  bool SceneTreeShown() override { return ShownFlag() != 0; }
  void ToggleSceneTree() override;
  bool HasUndoHistory() override { return m_pHistory != nullptr; }
  void ToggleUndoHistory() override;
  void RaiseModalViewFrames() override;
  void RedrawAllViews(int flags) override;
  bool HasSceneTree() override { return m_pTree != nullptr; }
  void TreeSelectNode(CNode__* node) override;
  void TreeRemoveNode(CNode__* node) override;
  void TreeAddSubtree(CNode__* node) override;
  void TreeRefreshItems(CNode__* node, int flags) override;
  void HistoryAddStep(CUndoRecord* step) override;
  void HistoryRemoveStep(CUndoRecord* step) override;
  void HistorySelectStep(CUndoRecord* step) override;
  void HistoryRefreshStep(CUndoRecord* step) override;
  void ShowStatusText(const CString& text) override;
  // Shows or hides the tree and history windows that are open.
  void SetToolWindowsVisible(bool show) override;
  void CloseToolWindows() override;

  // The node property sheet (document_windows_sheet.cpp): one for the
  // application, showing the current node of the document that made it
  // current last.
  bool HasPropertySheet() override;
  bool CreatePropertySheet(CNode__* node) override;
  void SheetApplyToNode(CNode__* node) override;
  void SheetShowNode(CNode__* node) override;
  void SheetPageMade() override;
  void SheetRestoreActivePage() override;
  void SheetLoadFromNode() override;
  int SheetActivePageCode() override;
  int SheetEditMode(bool thisDocumentOnly) override;
  // The animation page's key editing (document_windows_keys.cpp).
  void SheetToggleTimeline() override;
  CNode__* SheetKeyEditAnimation() override;
  CNodeKeyData* SheetKeyEditEntry() override;
  void SheetCaptureKeyIfPending() override;
  void SheetSelectAnimatedNode(CNode__* node) override;
  CNode__* SheetKeyEditTarget() override;
  bool SheetStatusText(CString& text) override;
  void SheetKeyEditPosition(int* values5) override;
  void SheetSetKeyEditPosition(const int* values5) override;
  void SheetSetEditMode(int pageCode) override;
  // Places the sheet, at its own width, against the right edge of the MDI
  // client and shows it; the width it takes from the views (0 without a
  // sheet).
  int PlacePropertySheet();
  // Destroys the sheet when it shows this document.
  void ClosePropertySheet();

  // The document's view windows (document_windows_views.cpp).
  CView* ViewAt(int index) override;
  CSize ViewClientSize(int index) override;
  void PlaceViewFrame(int index, int width, int height) override;
  // Hides the frames and tree windows of the template's other documents
  // (which lose their current node) and tiles this document's ordinary 3-D
  // view frames in the MDI area by its layout kind and split fractions, left
  // of a docked property sheet; nothing is placed while the ordinary views
  // do not number what the kind asks for, or while a browser simulation
  // holds the windows.
  void ArrangeViewWindows() override;
  CView* ActiveView() override;
  bool IsEditorView(CView* view) override;
  void OpenWindowOnActiveView() override;
  void DestroyViewFrame(CView* view) override;
  int OrdinaryViewCount() override;
  void ApplyStandardViews(const int* orientations, int count) override;
  void MarkViewsForFullRedraw() override;
  void DrawNodeInViews(CNode__* node, int hint, int extra) override;
  void StopHoverTimers() override;
  void ReleaseViewsOf(CNode__* subtree) override;
  bool HasCrossSectionEditorOf(CNode__* shape) override;
  void CloseCrossSectionEditorOf(CNode__* shape) override;
  CCurvePointArray* CrossSectionEditorCurveOf(CNode__* node) override;
  void SheetOpenCrossSectionEditor() override;

 private:
  // The part of ArrangeViewWindows that places the sheet and tiles the
  // views left of it (the sheet is not made here).
  void PlaceViewFramesBySheet();
  CWnd* Parent() const;
  int& FloatingFlag();
  int& ShownFlag();
  void CloseWindows();
  CRect TreeAreaOnScreen() const;
  void DrawAreaOutline(bool highlighted);
  CVrmlDoc* m_pDoc;
  CSceneTreeDlg* m_pTree = nullptr;
  CUndoHistoryDlg* m_pHistory = nullptr;
  // Calls posted for later find out through it whether this object is gone.
  std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The studio's document template: every document it makes gets its
// windows object, and a new document its tree window.
class CStudioDocTemplate : public CMultiDocTemplate {
 public:
  using CMultiDocTemplate::CMultiDocTemplate;
  CDocument* CreateNewDocument() override;
  CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
};
