// Showing and hiding a document's tool windows together (browser simulation
// hides them while it runs).
#include "studio/shell/document_windows.h"
#include "studio/shell/node_tree_wnd.h"
#include "studio/shell/undo_history_wnd.h"

void CDocumentWindows::SetToolWindowsVisible(bool show) {
  const int command = show ? SW_SHOW : SW_HIDE;
  if (m_pTree && m_pTree->GetSafeHwnd()) m_pTree->ShowWindow(command);
  if (m_pHistory && m_pHistory->GetSafeHwnd()) m_pHistory->ShowWindow(command);
  UpdateTreeReserve();
  if (show) PlaceDockedTree();
}

void CDocumentWindows::CloseToolWindows() {
  if (m_pTree) {
    m_pTree->m_onClosed = nullptr;
    m_pTree->DestroyWindow();
    m_pTree = nullptr;
    UpdateTreeReserve();
  }
  if (m_pHistory) {
    m_pHistory->m_onClosed = nullptr;
    m_pHistory->DestroyWindow();
    m_pHistory = nullptr;
  }
}
