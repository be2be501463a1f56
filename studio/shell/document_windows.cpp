/*
 * Manages the scene tree, undo history and property sheet of one document, and passes the
 * document's requests on to them and to the main frame. The document reaches its manager through
 * m_pPanels, which the constructor sets. A null m_pTree or m_pHistory means that the window is
 * closed: a window closed by the user clears it through m_onClosed, while code here that destroys
 * a window detaches that callback first. A docked tree takes its room from the MDI client, so
 * UpdateTreeReserve has to follow changes to the tree. The document template creates the manager
 * along with the document.
 */
#include "studio/shell/document_windows.h"

#include <QWidget>

#include <algorithm>

#include "platform/ui/frame.h"
#include "platform/ui/gdi.h"
#include "studio/document/scene_walker.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/studio_app.h"
#include "studio/shell/undo_history_wnd.h"
#include "studio/shell/world_windows.h"
#include "studio/view/vrml_view.h"

CDocumentWindows::CDocumentWindows(CVrmlDoc* pDoc) : m_pDoc(pDoc) {
  if (m_pDoc) m_pDoc->m_pPanels = this;
}

CDocumentWindows::~CDocumentWindows() {
  CloseWindows();
  ClosePropertySheet();
  // The link is cleared only while it still names this object, so another manager's link survives.
  if (m_pDoc && m_pDoc->m_pPanels == this) m_pDoc->m_pPanels = nullptr;
}

// Detaching m_onClosed keeps the callback from clearing m_bTreeWindowOpen: the document still
// records an open tree when its windows go down with it, unlike after CloseSceneTree.
void CDocumentWindows::CloseWindows() {
  if (m_pTree) {
    CSceneTreeDlg* tree = m_pTree;
    m_pTree = nullptr;
    tree->m_onClosed = nullptr;
    tree->DestroyWindow();
    UpdateTreeReserve();
  }
  if (m_pHistory) {
    CUndoHistoryDlg* history = m_pHistory;
    m_pHistory = nullptr;
    history->m_onClosed = nullptr;
    history->DestroyWindow();
  }
}

// The windows close while m_pDoc is still valid, and only then is the link cut. The deletion must
// stay last, since no member may be touched after it; the destructor's own CloseWindows then finds
// both pointers null.
void CDocumentWindows::DocumentDestroyed() {
  CloseWindows();
  ClosePropertySheet();
  // Deferred work of the application no longer names the document.
  if (CStudioApp* app = CStudioApp::Get(); app && m_pDoc) {
    if (app->m_pFitViewsDoc == m_pDoc) app->m_pFitViewsDoc = nullptr;
    if (app->m_pPendingRelayoutDoc == m_pDoc) app->m_pPendingRelayoutDoc = nullptr;
    if (app->m_pPendingFocusDoc == m_pDoc) app->m_pPendingFocusDoc = nullptr;
  }
  if (m_pDoc && m_pDoc->m_pPanels == this) m_pDoc->m_pPanels = nullptr;
  m_pDoc = nullptr;
  if (m_bOwnedByDocument) delete this;
}

bool CDocumentWindows::WindowCommandsLocked() {
  CMainFrame* frame = CMainFrame::Get();
  return frame && frame->m_bSimulationRunning;
}

// Returns a reference, so callers assign through it. With an application object the flag is shared
// by the managers of all documents; without one each manager uses its own member.
int& CDocumentWindows::ShownFlag() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_bSceneTreeShown : m_bSceneTreeShown;
}

void CDocumentWindows::ToggleSceneTree() {
  if (WindowCommandsLocked()) return;
  if (m_pTree) {
    CSceneTreeDlg* tree = m_pTree;
    m_pTree = nullptr;
    tree->m_onClosed = nullptr;
    tree->DestroyWindow();
    m_pDoc->m_bTreeWindowOpen = 0;
  }
  // The flag decides whether a tree opens, not whether one was open above; turning it on creates a
  // new window.
  if (ShownFlag()) {
    ShownFlag() = 0;
  } else {
    ShownFlag() = 1;
    ShowSceneTree();
  }
  UpdateTreeReserve();
}

// Records in the document that the tree is closed but leaves ShownFlag alone, so the shared wish
// to show trees stays.
void CDocumentWindows::CloseSceneTree() {
  if (!m_pTree) return;
  CSceneTreeDlg* tree = m_pTree;
  m_pTree = nullptr;
  tree->m_onClosed = nullptr;
  tree->DestroyWindow();
  if (m_pDoc) m_pDoc->m_bTreeWindowOpen = 0;
  UpdateTreeReserve();
}

void CDocumentWindows::ShowWorldData(const CString& text) {
  // The window lives on its own and deletes itself when closed.
  new CWorldDataDlg(text, Parent());
}

void CDocumentWindows::TitleChanged() {
  if (!m_pDoc) return;
  // Views without a frame, or whose frame has no window yet, are passed over.
  for (CView* view : AfxGetDocumentViews(m_pDoc))
    if (CFrameWnd* frame = view->GetParentFrame(); frame && frame->GetSafeHwnd()) frame->OnUpdateFrameTitle(TRUE);
  if (m_pTree && m_pTree->GetSafeHwnd()) {
    CString title;
    m_pDoc->GetTitleBase(title);
    m_pTree->SetWindowText(title);
  }
}

void CDocumentWindows::ToggleUndoHistory() {
  if (WindowCommandsLocked()) return;
  if (m_pHistory) {
    CUndoHistoryDlg* history = m_pHistory;
    m_pHistory = nullptr;
    history->m_onClosed = nullptr;
    history->DestroyWindow();
    return;
  }
  ShowUndoHistory();
}

CWnd* CDocumentWindows::Parent() const { return m_pParent ? m_pParent : AfxGetMainFrame(); }

int& CDocumentWindows::FloatingFlag() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_bTreeFloating : m_bTreeFloating;
}

// Returns the open tree if there is one, and null if the window could not be created. The
// callbacks are connected only after the window is known to exist.
CSceneTreeDlg* CDocumentWindows::ShowSceneTree() {
  if (m_pTree) return m_pTree;
  // Only a positive flag means floating; zero and negative values dock the tree.
  const int floating = FloatingFlag() > 0 ? 1 : 0;
  m_pTree = new CSceneTreeDlg(m_pDoc, Parent(), floating);
  if (!m_pTree->GetSafeHwnd()) {
    delete m_pTree;
    m_pTree = nullptr;
    return nullptr;
  }
  // Closed by the user: the world file records that the document has none.
  m_pTree->m_onClosed = [this] {
    m_pTree = nullptr;
    m_pDoc->m_bTreeWindowOpen = 0;
    UpdateTreeReserve();
  };
  // Later: the request comes from inside the window that it destroys.
  std::weak_ptr<int> alive = m_alive;
  // The posted call may run after this manager is gone, so it carries a weak pointer and tests it
  // before using this.
  m_pTree->m_onFloatOrDock = [this, alive] {
    AfxPostCall([this, alive] {
      if (!alive.expired()) FloatOrDockTree();
    });
  };
  m_pTree->m_treeArea = [this] { return TreeAreaOnScreen(); };
  m_pTree->m_drawAreaOutline = [this](bool highlighted) { DrawAreaOutline(highlighted); };
  m_pDoc->m_bTreeWindowOpen = 1;
  // The views give way to a docked tree before it takes its place.
  UpdateTreeReserve();
  if (!floating) PlaceDockedTree();
  return m_pTree;
}

// Needs the document's own record of an open tree as well as the shared flag;
// ShowSceneTreeOfNewDocument goes by the shared flag without that record.
void CDocumentWindows::ShowSceneTreeIfWanted() {
  if (m_pDoc && m_pDoc->m_bTreeWindowOpen && ShownFlag() && !WindowCommandsLocked()) ShowSceneTree();
}

void CDocumentWindows::ShowSceneTreeOfNewDocument() {
  // A batch run has no one to look at the tree.
  CStudioApp* app = CStudioApp::Get();
  if (app && app->m_bBatch) return;
  if (m_pDoc && ShownFlag() && !WindowCommandsLocked()) ShowSceneTree();
}

// Floating is fixed when the window is constructed, so switching destroys the tree and builds
// another. The callback is detached first, or the switch would be recorded as a close by the user.
void CDocumentWindows::FloatOrDockTree() {
  if (!m_pDoc || WindowCommandsLocked()) return;
  if (m_pTree) {
    m_pTree->m_onClosed = nullptr;
    m_pTree->DestroyWindow();
    m_pTree = nullptr;
  }
  FloatingFlag() = FloatingFlag() > 0 ? 0 : 1;
  ShowSceneTree();
  UpdateTreeReserve();
}

// A fifth of the width, held between 160 and 320: 1000 gives 200, 600 gives 160 instead of 120,
// and 2000 gives 320 instead of 400.
int CDocumentWindows::TreeAreaWidth(int frameWidth) { return std::clamp(frameWidth / 5, 160, 320); }

// The main frame has a single reserve for the trees of all documents, so every document is
// searched until one docked, visible tree is found. Looking at this manager's tree alone would
// take the room away from another document's.
void CDocumentWindows::UpdateTreeReserve() {
  auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainFrame());
  if (!frame || !frame->GetSafeHwnd()) return;
  bool docked = false;
  if (CWinApp* app = AfxGetApp()) {
    for (POSITION tp = app->GetFirstDocTemplatePosition(); tp && !docked;) {
      CDocTemplate* tmpl = app->GetNextDocTemplate(tp);
      for (POSITION dp = tmpl->GetFirstDocPosition(); dp && !docked;) {
        auto* doc = dynamic_cast<CVrmlDoc*>(tmpl->GetNextDoc(dp));
        auto* windows = doc ? dynamic_cast<CDocumentWindows*>(doc->m_pPanels) : nullptr;
        CSceneTreeDlg* tree = windows ? windows->m_pTree : nullptr;
        // A tree of this main window, docked and not hidden.
        docked = tree && tree->GetSafeHwnd() && !tree->m_bFloating && windows->Parent() == frame &&
                 tree->GetQWidget() && !tree->GetQWidget()->isHidden();
      }
    }
  }
  RECT client;
  frame->GetClientRect(&client);
  // Zero gives the whole width back to the views once no docked tree is left.
  frame->SetClientReserveWidth(docked ? TreeAreaWidth(client.right - client.left) : 0);
}

// A non-empty m_treeArea wins; otherwise the area is the left strip of an MDI frame, or the left
// fifth of a plain parent. The result is empty when there is no parent window to convert the
// coordinates.
CRect CDocumentWindows::TreeAreaOnScreen() const {
  CWnd* parent = Parent();
  CRect area = m_treeArea;
  if (area.IsRectEmpty() && parent && parent->GetSafeHwnd()) {
    RECT client;
    parent->GetClientRect(&client);
    const int width = client.right - client.left;
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(parent); frame && !frame->GetClientAreaRect().IsRectEmpty()) {
      // The strip between the bars at the left of the MDI client; while no
      // docked tree holds it, the place one would take.
      const CRect between = frame->GetClientAreaRect();
      const int reserved = frame->GetClientReserveWidth();
      area = CRect(between.left, between.top, between.left + (reserved > 0 ? reserved : TreeAreaWidth(width)),
                   between.bottom);
    } else {
      // The fifth is not clamped here: a client 600 wide gives 120, where TreeAreaWidth would give
      // 160.
      area = CRect(0, 0, width / 5, client.bottom - client.top);
    }
  }
  if (area.IsRectEmpty() || !parent || !parent->GetSafeHwnd()) return CRect();
  RECT screen = area;
  parent->ClientToScreen(&screen);
  return CRect(screen.left, screen.top, screen.right, screen.bottom);
}

void CDocumentWindows::PlaceDockedTree() {
  CWnd* parent = Parent();
  if (!m_pTree || m_pTree->m_bFloating || !m_pTree->GetSafeHwnd() || !parent || !parent->GetSafeHwnd()) return;
  // The area comes in screen coordinates and is converted back, because MoveWindow places a child
  // window in its parent's client coordinates.
  RECT screen = TreeAreaOnScreen();
  parent->ScreenToClient(&screen);
  if (screen.right > screen.left) m_pTree->MoveWindow(&screen);
}

void CDocumentWindows::DrawAreaOutline(bool highlighted) {
  CWnd* parent = Parent();
  if (!parent || !parent->GetSafeHwnd()) return;
  RECT r = TreeAreaOnScreen();
  parent->ScreenToClient(&r);
  CClientDC dc(parent);
  CPen pen(PS_DASHDOTDOT, 1, highlighted ? RGB(255, 255, 255) : RGB(122, 122, 122));
  CPen* previous = dc.SelectObject(&pen);
  // The outline lies three pixels inside the area on each side: for 0 to 200 it runs from 3 to
  // 196, as the last pixel is 199.
  dc.MoveTo(r.left + 3, r.top + 3);
  dc.LineTo(r.right - 4, r.top + 3);
  dc.LineTo(r.right - 4, r.bottom - 4);
  dc.LineTo(r.left + 3, r.bottom - 4);
  dc.LineTo(r.left + 3, r.top + 3);
  dc.SelectObject(previous);
}

// Creates the window on the first call and after a close; otherwise the existing one is shown
// again.
CUndoHistoryDlg* CDocumentWindows::ShowUndoHistory() {
  if (!m_pHistory) {
    m_pHistory = new CUndoHistoryDlg(m_pDoc, Parent());
    if (!m_pHistory->GetSafeHwnd()) {
      delete m_pHistory;
      m_pHistory = nullptr;
      return nullptr;
    }
    m_pHistory->m_onClosed = [this] { m_pHistory = nullptr; };
  }
  m_pHistory->ShowHistory(TRUE);
  return m_pHistory;
}

void CDocumentWindows::RedrawAllViews(int) {
  for (CView* view : AfxGetDocumentViews(m_pDoc)) view->Invalidate(FALSE);
}

// Tree and history updates are dropped while their window is closed, so the document can send them
// without asking.
void CDocumentWindows::TreeSelectNode(CNode__* node) {
  if (m_pTree) m_pTree->SelectNode(node);
}

void CDocumentWindows::TreeRemoveNode(CNode__* node) {
  if (m_pTree) m_pTree->RemoveNode(node);
}

void CDocumentWindows::TreeAddSubtree(CNode__* node) {
  if (m_pTree) m_pTree->AddSubtree(node);
}

void CDocumentWindows::TreeRefreshItems(CNode__* node, int) {
  if (!m_pTree) return;
  CSceneWalker walker(m_pDoc, SceneWalkOp::RefreshTreeItem, 0);
  walker.Walk(node);
}

void CDocumentWindows::HistoryAddStep(CUndoRecord* step) {
  if (m_pHistory) m_pHistory->AddRecord(step);
}

void CDocumentWindows::HistoryRemoveStep(CUndoRecord* step) { DeleteUndoHistoryItem(m_pHistory, step); }

void CDocumentWindows::HistorySelectStep(CUndoRecord* step) {
  if (m_pHistory) m_pHistory->SelectRecord(step);
}

void CDocumentWindows::HistoryRefreshStep(CUndoRecord* step) {
  if (m_pHistory) m_pHistory->UpdateText(step);
}

void CDocumentWindows::ShowStatusText(const CString& text) {
  if (CMainFrame* frame = CMainFrame::Get()) frame->SetStatusText(text);
}

void CDocumentWindows::ShowMeshEditBar(bool show) {
  if (CMainFrame* frame = CMainFrame::Get()) frame->ShowMeshEditBar(show ? TRUE : FALSE);
}

// The new manager is not stored here: its constructor links it to the document. The owned flag
// makes DocumentDestroyed delete it.
CDocument* CStudioDocTemplate::CreateNewDocument() {
  CDocument* doc = CMultiDocTemplate::CreateNewDocument();
  if (auto* vrml = dynamic_cast<CVrmlDoc*>(doc); vrml && !vrml->m_pPanels) {
    auto* windows = new CDocumentWindows(vrml);
    windows->m_bOwnedByDocument = true;
  }
  return doc;
}

// A null path asks for a new, empty document. If opening fails the casts of the null document give
// null, so both follow-up steps are skipped.
CDocument* CStudioDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
  CDocument* doc = CMultiDocTemplate::OpenDocumentFile(lpszPathName, bMakeVisible);
  // A world file that keeps no view set-ups (the current arrangement's
  // layout holds no views) shows its whole scene once its windows are laid
  // out; one that keeps them shows them.
  if (lpszPathName)
    if (auto* vrml = dynamic_cast<CVrmlDoc*>(doc); vrml && vrml->m_Layouts[5].m_Views.IsEmpty())
      if (CStudioApp* app = CStudioApp::Get()) app->RequestFitViewsAfterLayout(vrml);
  // A world read from a file has opened its tree as the file asked.
  if (!lpszPathName)
    if (auto* vrml = dynamic_cast<CVrmlDoc*>(doc))
      if (auto* windows = dynamic_cast<CDocumentWindows*>(vrml->m_pPanels)) windows->ShowSceneTreeOfNewDocument();
  return doc;
}

void CDocumentWindows::RaiseModalViewFrames() {
  if (!m_pDoc) return;
  for (CView* view : AfxGetDocumentViews(m_pDoc)) {
    auto* vrml = dynamic_cast<CVrmlView*>(view);
    // The 3-D views stay where they are in the window order, so the frames of the other kinds come
    // up above them.
    if (!vrml || vrml->m_nViewKind == kViewKind3D) continue;
    // BringToTop changes only the window order: no move, no size, no focus.
    if (auto* frame = dynamic_cast<CMDIChildWnd*>(vrml->GetParentFrame())) frame->BringToTop();
  }
}
