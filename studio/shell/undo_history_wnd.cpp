/*
 * Mirrors a document's undo list in a tree, one root item per step, appended in list order. The
 * link runs both ways: the item's data holds the record, and the record's m_hHistoryItem holds the
 * item, so both sides must be updated together. The constructor creates the window, whose
 * initialization fills the tree. On closing, the steps lose their handles and the owner is told
 * before the object deletes itself, so it must be allocated with new.
 */
#include "studio/shell/undo_history_wnd.h"

#include "platform/ui/ddx.h"
#include "platform/ui/imagelist.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"

BEGIN_MESSAGE_MAP(CUndoHistoryDlg, CDialog)
  ON_NOTIFY(NM_DBLCLK, 1059, OnDblClkTree)
  ON_NOTIFY(NM_CLICK, 1059, OnTreeNotifyIgnored)
  ON_NOTIFY(TVN_SELCHANGING, 1059, OnTreeNotifyIgnored)
  ON_NOTIFY(TVN_SELCHANGED, 1059, OnTreeNotifyIgnored)
END_MESSAGE_MAP()

CUndoHistoryDlg::CUndoHistoryDlg(CVrmlDoc* pDoc, CWnd* pParent) : CDialog(297, pParent), m_pDoc(pDoc) {
  // OnInitDialog runs inside this call and reads m_pDoc, which the initializer list has set by
  // then.
  Create(297, pParent);
}

CUndoHistoryDlg::~CUndoHistoryDlg() { delete m_pImages; }

void CUndoHistoryDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, 1059, m_tree);
}

BOOL CUndoHistoryDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pImages = new CImageList;
  // When the image strip cannot be loaded, the tree is still filled, only without pictures.
  if (m_pImages->Create(185, 16, 0, RGB(255, 255, 255))) {
    m_pImages->SetOverlayImage(68, 1);
    m_pImages->SetOverlayImage(69, 2);
    m_tree.SetImageList(m_pImages, TVSIL_NORMAL);
  }
  m_hStart = m_tree.InsertItem("Start", 89, 90, TVI_ROOT, TVI_LAST);
  // The zero marks "Start": a double click on it passes a null step to JumpToHistoryStep.
  m_tree.SetItemData(m_hStart, 0);
  if (m_pDoc && m_pDoc->m_pUndoList)
    for (POSITION pos = m_pDoc->m_pUndoList->GetHeadPosition(); pos;) AddRecord(m_pDoc->m_pUndoList->GetNextStep(pos));
  SelectCurrent();
  return TRUE;
}

void CUndoHistoryDlg::AddRecord(CUndoRecord* step) {
  if (!step || !m_tree.GetSafeHwnd()) return;
  HTREEITEM item =
      m_tree.InsertItem(step->m_Before.m_strText, step->m_nImage, step->m_nSelectedImage, TVI_ROOT, TVI_LAST);
  if (!item) return;
  step->m_hHistoryItem = item;
  m_tree.SetItemData(item, reinterpret_cast<DWORD_PTR>(step));
  // Kind 2 gets overlay 2 (image 69), kind 3 gets overlay 1 (image 68), and other kinds get none.
  const int overlay = step->m_nStepKind == 2 ? 2 : step->m_nStepKind == 3 ? 1 : 0;
  m_tree.SetItemState(item, INDEXTOOVERLAYMASK(overlay), TVIS_OVERLAYMASK);
}

void DeleteUndoHistoryItem(CUndoHistoryDlg* pDlg, CUndoRecord* step) {
  if (!pDlg || !step || !step->m_hHistoryItem) return;
  auto* item = static_cast<HTREEITEM>(step->m_hHistoryItem);
  // Forgotten before the item goes, so that m_hSelected never names a deleted item.
  if (pDlg->m_hSelected == item) pDlg->m_hSelected = nullptr;
  pDlg->m_tree.DeleteItem(item);
  step->m_hHistoryItem = nullptr;
}

void CUndoHistoryDlg::UpdateText(CUndoRecord* step) {
  if (step && step->m_hHistoryItem)
    m_tree.SetItemText(static_cast<HTREEITEM>(step->m_hHistoryItem), step->m_Before.m_strText);
}

void CUndoHistoryDlg::SelectCurrent() {
  CUndoRecord* current = m_pDoc && m_pDoc->m_pUndoList ? m_pDoc->m_pUndoList->StepAt(m_pDoc->m_posUndo) : nullptr;
  SelectRecord(current);
}

// A step that has no item leaves the selection and m_hSelected as they were.
void CUndoHistoryDlg::SelectRecord(CUndoRecord* step) {
  HTREEITEM item = step ? static_cast<HTREEITEM>(step->m_hHistoryItem) : m_hStart;
  if (!item) return;
  m_tree.SelectItem(item);
  m_hSelected = item;
}

void CUndoHistoryDlg::ShowHistory(BOOL bShow) { ShowWindow(bShow ? SW_SHOW : SW_HIDE); }

void CUndoHistoryDlg::OnDblClkTree(NMHDR*, LRESULT* pResult) {
  *pResult = 0;
  HTREEITEM item = m_tree.GetSelectedItem();
  if (!item || !m_pDoc) return;
  auto* step = reinterpret_cast<CUndoRecord*>(m_tree.GetItemData(item));
  m_pDoc->JumpToHistoryStep(step);
  SelectRecord(step);
  m_pDoc->RedrawAllViews(0);
}

void CUndoHistoryDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // A size message can arrive during creation, before DDX_Control has attached the tree.
  if (!m_tree.GetSafeHwnd()) return;
  // The tree keeps its place and leaves 22 pixels to the right and below.
  RECT rect;
  m_tree.GetWindowRect(&rect);
  ScreenToClient(&rect);
  // With cx 300 and the tree's left edge at 11, the width is 267; a very small window gives 0
  // instead of a negative size.
  const int width = cx - 22 - rect.left, height = cy - 22 - rect.top;
  m_tree.MoveWindow(rect.left, rect.top, width > 0 ? width : 0, height > 0 ? height : 0);
}

void CUndoHistoryDlg::OnClose() { DestroyWindow(); }

void CUndoHistoryDlg::OnDestroy() {
  // The steps keep no handles into a window that is gone.
  if (m_pDoc && m_pDoc->m_pUndoList)
    for (POSITION pos = m_pDoc->m_pUndoList->GetHeadPosition(); pos;)
      m_pDoc->m_pUndoList->GetNextStep(pos)->m_hHistoryItem = nullptr;
  // However the window goes, its owner forgets it.
  if (auto closed = std::move(m_onClosed)) closed();
  // A moved-from std::function has an unspecified value, so it is emptied explicitly.
  m_onClosed = nullptr;
  CDialog::OnDestroy();
}

void CUndoHistoryDlg::PostNcDestroy() {
  delete m_pImages;
  // The destructor, which runs next, deletes this pointer too; null makes that harmless.
  m_pImages = nullptr;
  delete this;
}
