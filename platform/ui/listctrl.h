// Stands in for MFC's CListCtrl in report view: rows of items with columns of
// sub-item texts, item data, small images, check boxes (LVS_EX_CHECKBOXES)
// and single or multiple selection. The owner hears of changes through
// WM_NOTIFY: LVN_ITEMCHANGED (state changes, check boxes included),
// LVN_COLUMNCLICK, NM_CLICK and NM_DBLCLK.
#pragma once

#include <memory>

#include "platform/mfc/templ.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/imagelist.h"

// Column formats.
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
// Extended styles.
#define LVS_EX_GRIDLINES 0x00000001
#define LVS_EX_CHECKBOXES 0x00000004
#define LVS_EX_FULLROWSELECT 0x00000020
// Styles (template options: singlesel, noheader, showselalways).
#define LVS_REPORT 0x0001
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_NOCOLUMNHEADER 0x4000
// Item states.
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVIS_STATEIMAGEMASK 0xF000
// GetNextItem flags.
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
// Image lists.
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSIL_STATE 2
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
// Notifications.
#define LVN_ITEMCHANGING (static_cast<UINT>(-100))
#define LVN_ITEMCHANGED (static_cast<UINT>(-101))
#define LVN_COLUMNCLICK (static_cast<UINT>(-108))

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
using LPNMLISTVIEW = NMLISTVIEW*;

struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};

struct ZorvListData;

class CListCtrl : public CWnd {
  DECLARE_DYNAMIC(CListCtrl)
 public:
  CListCtrl();
  ~CListCtrl() override;

  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  BOOL DeleteColumn(int nCol);
  int GetColumnCount() const;
  BOOL SetColumnWidth(int nCol, int cx);
  int GetColumnWidth(int nCol) const;

  int InsertItem(int nItem, LPCTSTR lpszItem);
  int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
  BOOL DeleteItem(int nItem);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemImage(int nItem, int nImage);
  // Finds the item whose data is dwData; -1 when none.
  int FindItemByData(DWORD_PTR dwData) const;

  DWORD SetExtendedStyle(DWORD dwNewStyle);
  DWORD GetExtendedStyle() const;
  DWORD GetStyle() const;
  BOOL GetCheck(int nItem) const;
  BOOL SetCheck(int nItem, BOOL fCheck = TRUE);

  UINT GetItemState(int nItem, UINT nMask) const;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetSelectedCount() const;
  // The next item after nItem (-1: from the start) with the LVNI_ flags.
  int GetNextItem(int nItem, int nFlags) const;
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  BOOL EnsureVisible(int nItem, BOOL bPartialOK);
  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;

  // A report list of its own (outside a template), a child of pParentWnd.
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

  // --- window-layer internals ---
  LRESULT SendNotify(UINT nCode, NMHDR* pHeader);
  LRESULT NotifyItem(UINT nCode, int nItem, int nSubItem, UINT uNew, UINT uOld, UINT uChanged);
  void SyncStates();

 private:
  // The rows live with the widget (see CTreeCtrl).
  ZorvListData& R() const;
};
