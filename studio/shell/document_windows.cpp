#include "studio/shell/document_windows.h"

#include "platform/ui/frame.h"
#include "platform/ui/gdi.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/studio_app.h"
#include "studio/shell/undo_history_wnd.h"

CDocumentWindows::CDocumentWindows(CVrmlDoc* pDoc) : m_pDoc(pDoc) {
  if (m_pDoc) m_pDoc->m_pPanels = this;
}

CDocumentWindows::~CDocumentWindows() {
  if (m_pTree) {
    m_pTree->m_onClosed = nullptr;
    m_pTree->DestroyWindow();
  }
  if (m_pHistory) {
    m_pHistory->m_onClosed = nullptr;
    m_pHistory->DestroyWindow();
  }
  if (m_pDoc && m_pDoc->m_pPanels == this) m_pDoc->m_pPanels = nullptr;
}

CWnd* CDocumentWindows::Parent() const { return m_pParent ? m_pParent : AfxGetMainFrame(); }

int& CDocumentWindows::FloatingFlag() {
  CStudioApp* app = CStudioApp::Get();
  return app ? app->m_bTreeFloating : m_bTreeFloating;
}

CSceneTreeDlg* CDocumentWindows::ShowSceneTree() {
  if (m_pTree) return m_pTree;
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
  };
  m_pTree->m_onFloatOrDock = [this] { AfxPostCall([this] { FloatOrDockTree(); }); };
  m_pTree->m_treeArea = [this] { return TreeAreaOnScreen(); };
  m_pTree->m_drawAreaOutline = [this](bool highlighted) { DrawAreaOutline(highlighted); };
  if (!floating) PlaceDockedTree();
  m_pDoc->m_bTreeWindowOpen = 1;
  return m_pTree;
}

void CDocumentWindows::ShowSceneTreeIfWanted() {
  if (m_pDoc && m_pDoc->m_bTreeWindowOpen) ShowSceneTree();
}

void CDocumentWindows::FloatOrDockTree() {
  CMainFrame* frame = CMainFrame::Get();
  if (frame && frame->m_bSimulationRunning) return;
  if (m_pTree) {
    m_pTree->m_onClosed = nullptr;
    m_pTree->DestroyWindow();
    m_pTree = nullptr;
  }
  FloatingFlag() = FloatingFlag() > 0 ? 0 : 1;
  ShowSceneTree();
}

CRect CDocumentWindows::TreeAreaOnScreen() const {
  CWnd* parent = Parent();
  CRect area = m_treeArea;
  if (area.IsRectEmpty() && parent && parent->GetSafeHwnd()) {
    RECT client;
    parent->GetClientRect(&client);
    area = CRect(0, 0, (client.right - client.left) / 5, client.bottom - client.top);
  }
  if (area.IsRectEmpty() || !parent || !parent->GetSafeHwnd()) return CRect();
  RECT screen = area;
  parent->ClientToScreen(&screen);
  return CRect(screen.left, screen.top, screen.right, screen.bottom);
}

void CDocumentWindows::PlaceDockedTree() {
  CWnd* parent = Parent();
  if (!m_pTree || !parent || !parent->GetSafeHwnd()) return;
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
  dc.MoveTo(r.left + 3, r.top + 3);
  dc.LineTo(r.right - 4, r.top + 3);
  dc.LineTo(r.right - 4, r.bottom - 4);
  dc.LineTo(r.left + 3, r.bottom - 4);
  dc.LineTo(r.left + 3, r.top + 3);
  dc.SelectObject(previous);
}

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
