// The pair-list editor of the exported file's head: the metadata names and
// contents (mode 0) or the component names and levels (mode 1) of the
// document, edited in place. Entries 2k and 2k+1 of the list form pair k.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/coblist.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/listctrl.h"

class CHeaderMetadataDlg : public CDialog {
 public:
  // The reserved value is kept for the callers' sake and not used.
  CHeaderMetadataDlg(int reserved, CStringList* list, int mode, CWnd* pParent = nullptr);
  ~CHeaderMetadataDlg() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  int GetCurrentPair() const { return m_nCurrent; }
  int PairCount() const;

  CListCtrl m_list;

 protected:
  void OnAdd();
  void OnDelete();
  void OnShuffleUp();
  void OnShuffleDown();
  void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
  DECLARE_MESSAGE_MAP()

 private:
  bool HasCurrent() const { return m_nCurrent >= 0 && m_nCurrent < PairCount(); }
  CString PairText(int pair, int member) const;
  void SetPairText(int pair, int member, const CString& text);
  // Saves the edits into the current pair, then rebuilds the rows, loads the
  // edits from the (new) current pair and selects its row.
  void StoreEdits();
  void Refill();
  void SwapPairs(int a, int b);

  CStringList* m_pList;
  int m_nMode;
  int m_nCurrent = -1;
  bool m_bFilling = false;
};
