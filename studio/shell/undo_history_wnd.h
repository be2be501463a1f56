// The Undo/Redo History window: a modeless dialog that lists the steps of a
// document's undo list under "Start", marks the current position and jumps
// to a step on a double click.
#pragma once

#include <functional>

#include "platform/ui/cdialog.h"
#include "platform/ui/treectrl.h"

class CImageList;
class CUndoRecord;
class CVrmlDoc;

class CUndoHistoryDlg : public CDialog {
 public:
  // Creates the modeless window at once.
  CUndoHistoryDlg(CVrmlDoc* pDoc, CWnd* pParent);
  ~CUndoHistoryDlg() override;

  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnClose() override;
  void OnOK() override {}
  // The close box and Escape close the window.
  void OnCancel() override { OnClose(); }
  void OnDestroy() override;
  void PostNcDestroy() override;

  void AddRecord(CUndoRecord* step);
  void UpdateText(CUndoRecord* step);
  // The entry of the document's current undo position, or "Start".
  void SelectCurrent();
  // The step's entry, or "Start" for none; remembered.
  void SelectRecord(CUndoRecord* step);
  void ShowHistory(BOOL bShow);
  void OnDblClkTree(NMHDR* pNMHDR, LRESULT* pResult);
  void OnTreeNotifyIgnored(NMHDR* pNMHDR, LRESULT* pResult) { *pResult = 0; (void)pNMHDR; }

  CTreeCtrl& Tree() { return m_tree; }
  HTREEITEM GetStartItem() const { return m_hStart; }

  CTreeCtrl m_tree;
  CImageList* m_pImages = nullptr;
  CVrmlDoc* m_pDoc;
  HTREEITEM m_hSelected = nullptr;
  HTREEITEM m_hStart = nullptr;
  // Told when the window closes, so that its owner forgets it.
  std::function<void()> m_onClosed;

  DECLARE_MESSAGE_MAP()
};

// Removes the step's entry when it has one.
void DeleteUndoHistoryItem(CUndoHistoryDlg* pDlg, CUndoRecord* step);
