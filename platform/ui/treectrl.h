// Stands in for MFC's CTreeCtrl over a tree widget. Item handles (HTREEITEM)
// are serial numbers that stay valid while the item lives and never name
// another item after it is deleted. Items carry text, item data, a normal and
// a selected image from the normal image list, an overlay (1 to 15, shown over
// the image), a state image (with TVS_CHECKBOXES: 1 clear, 2 checked), and
// the expanded, bold and drop-highlight states.
//
// The tree tells its dialog about the user's actions with WM_NOTIFY
// (ON_NOTIFY entries): TVN_SELCHANGING (a non-zero result refuses the change),
// TVN_SELCHANGED, TVN_BEGINDRAG, TVN_BEGINLABELEDIT (non-zero cancels),
// TVN_ENDLABELEDIT (non-zero keeps the new text), TVN_KEYDOWN, TVN_ITEMEXPANDED,
// NM_CLICK, NM_DBLCLK and NM_RCLICK. Selecting an item from the program sends
// the two selection notifications as well, with the action TVC_UNKNOWN.
#pragma once

#include <map>

#include "platform/mfc/geometry.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/imagelist.h"

class CEdit;

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFE)))
#define TVI_SORT (reinterpret_cast<HTREEITEM>(static_cast<ULONG_PTR>(-0x0FFFD)))

// Styles (template options: buttons, lines, linesatroot, editlabels,
// showselalways, checkboxes, nodrag).
#define TVS_HASBUTTONS 0x0001
#define TVS_HASLINES 0x0002
#define TVS_LINESATROOT 0x0004
#define TVS_EDITLABELS 0x0008
#define TVS_DISABLEDRAGDROP 0x0010
#define TVS_SHOWSELALWAYS 0x0020
#define TVS_CHECKBOXES 0x0100

// Item states.
#define TVIS_SELECTED 0x0002
#define TVIS_CUT 0x0004
#define TVIS_DROPHILITED 0x0008
#define TVIS_BOLD 0x0010
#define TVIS_EXPANDED 0x0020
#define TVIS_OVERLAYMASK 0x0F00
#define TVIS_STATEIMAGEMASK 0xF000

// Image lists.
#define TVSIL_NORMAL 0
#define TVSIL_STATE 2

// GetNextItem codes.
#define TVGN_ROOT 0x0000
#define TVGN_NEXT 0x0001
#define TVGN_PREVIOUS 0x0002
#define TVGN_PARENT 0x0003
#define TVGN_CHILD 0x0004
#define TVGN_FIRSTVISIBLE 0x0005
#define TVGN_NEXTVISIBLE 0x0006
#define TVGN_PREVIOUSVISIBLE 0x0007
#define TVGN_DROPHILITE 0x0008
#define TVGN_CARET 0x0009

// Expand codes.
#define TVE_COLLAPSE 0x0001
#define TVE_EXPAND 0x0002
#define TVE_TOGGLE 0x0003

// Hit-test flags.
#define TVHT_NOWHERE 0x0001
#define TVHT_ONITEMICON 0x0002
#define TVHT_ONITEMLABEL 0x0004
#define TVHT_ONITEM (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)
#define TVHT_ONITEMINDENT 0x0008
#define TVHT_ONITEMBUTTON 0x0010
#define TVHT_ONITEMRIGHT 0x0020
#define TVHT_ONITEMSTATEICON 0x0040
#define TVHT_ABOVE 0x0100
#define TVHT_BELOW 0x0200

// Selection actions.
#define TVC_UNKNOWN 0x0000
#define TVC_BYMOUSE 0x0001
#define TVC_BYKEYBOARD 0x0002

// Notifications (WM_NOTIFY codes).
#define TVN_SELCHANGING (static_cast<UINT>(-401))
#define TVN_SELCHANGED (static_cast<UINT>(-402))
#define TVN_ITEMEXPANDING (static_cast<UINT>(-405))
#define TVN_ITEMEXPANDED (static_cast<UINT>(-406))
#define TVN_BEGINDRAG (static_cast<UINT>(-407))
#define TVN_BEGINRDRAG (static_cast<UINT>(-408))
#define TVN_DELETEITEM (static_cast<UINT>(-409))
#define TVN_BEGINLABELEDIT (static_cast<UINT>(-410))
#define TVN_ENDLABELEDIT (static_cast<UINT>(-411))
#define TVN_KEYDOWN (static_cast<UINT>(-412))

#define TVIF_TEXT 0x0001
#define TVIF_IMAGE 0x0002
#define TVIF_PARAM 0x0004
#define TVIF_STATE 0x0008
#define TVIF_HANDLE 0x0010
#define TVIF_SELECTEDIMAGE 0x0020

struct TVITEM {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPTSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
using LPNMTREEVIEW = NMTREEVIEW*;

struct NMTVDISPINFO {
  NMHDR hdr;
  TVITEM item;  // for TVN_ENDLABELEDIT pszText is the new text, null when cancelled
};

struct NMTVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};

struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};

struct ZorvTreeData;

class CTreeCtrl : public CWnd {
  DECLARE_DYNAMIC(CTreeCtrl)
 public:
  CTreeCtrl();
  ~CTreeCtrl() override;

  // A tree control of its own (outside a template), a child of pParentWnd.
  BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
  DWORD GetStyle() const;

  HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
  HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                       HTREEITEM hInsertAfter = TVI_LAST);
  BOOL DeleteItem(HTREEITEM hItem);  // with its children
  BOOL DeleteAllItems();
  UINT GetCount() const;
  // Whether the handle names a living item of this tree.
  bool IsItem(HTREEITEM hItem) const;

  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM hItem) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
  HTREEITEM GetParentItem(HTREEITEM hItem) const;
  HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
  HTREEITEM GetFirstVisibleItem() const;
  HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
  HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const;
  UINT GetVisibleCount() const;
  BOOL ItemHasChildren(HTREEITEM hItem) const;

  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM hItem);  // null clears the selection
  BOOL SelectDropTarget(HTREEITEM hItem);
  HTREEITEM GetDropHilightItem() const;

  CString GetItemText(HTREEITEM hItem) const;
  BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
  DWORD_PTR GetItemData(HTREEITEM hItem) const;
  BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
  BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
  BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
  UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
  BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
  BOOL GetItem(TVITEM* pItem) const;
  BOOL SetItem(TVITEM* pItem);
  BOOL GetCheck(HTREEITEM hItem) const;
  BOOL SetCheck(HTREEITEM hItem, BOOL fCheck = TRUE);

  BOOL Expand(HTREEITEM hItem, UINT nCode);
  BOOL EnsureVisible(HTREEITEM hItem);
  BOOL SortChildren(HTREEITEM hItem);
  BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
  // The item at a point of the client area, with TVHT_ flags.
  HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
  HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;

  CImageList* SetImageList(CImageList* pImageList, int nImageListType);
  CImageList* GetImageList(int nImageListType) const;

  // Label editing: TVN_BEGINLABELEDIT, then an edit over the item; Enter or
  // the focus leaving ends it (TVN_ENDLABELEDIT), Escape cancels.
  CEdit* EditLabel(HTREEITEM hItem);
  CEdit* GetEditControl() const;
  BOOL EndEditLabelNow(BOOL fCancelWithoutSave);

  // A drag image of the item (its icon and label); the caller deletes it.
  CImageList* CreateDragImage(HTREEITEM hItem);

  // --- window-layer internals ---
  // The user's selection of an item (by mouse or keyboard): refused when the
  // owner answers TVN_SELCHANGING with a non-zero result.
  bool UserSelect(HTREEITEM hItem, UINT nAction);
  LRESULT SendNotify(UINT nCode, NMHDR* pHeader);
  void NotifySimple(UINT nCode);
  void BeginDragFrom(HTREEITEM hItem, POINT pt, bool bRight);
  void KeyDown(WORD wVKey);
  void UserChecked(HTREEITEM hItem);
  void Refresh(HTREEITEM hItem);

 private:
  bool ChangeSelection(HTREEITEM hItem, UINT nAction);
  // The items live with the widget, so that every CTreeCtrl object bound to
  // it (the dialog's and a DDX_Control member) sees the same tree.
  ZorvTreeData& D() const;
};
