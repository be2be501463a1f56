// Stands in for MFC's control classes (CStatic, CButton, CEdit, CComboBox,
// CListBox, CSliderCtrl, CProgressCtrl, CScrollBar) over the widgets of the
// window layer. Every member works on the control's widget; on an object that
// is not bound to a control the members do nothing and return the error value.
#pragma once

#include "platform/ui/cwnd.h"

class CBitmap;

// Owner drawing: what a control or menu item asks its owner to draw.
#define ODT_MENU 1
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020
#define BS_OWNERDRAW 0x0000000BL

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;        // CDC::FromHandle gives the device context to draw with
  RECT rcItem;
  ULONG_PTR itemData;
};
using LPDRAWITEMSTRUCT = DRAWITEMSTRUCT*;

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
using LPMEASUREITEMSTRUCT = MEASUREITEMSTRUCT*;

class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 public:
  // Shows a bitmap in a picture static; returns the previous one (always null here).
  HBITMAP SetBitmap(HBITMAP hBitmap);
};

class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 public:
  int GetCheck() const;
  void SetCheck(int nCheck);
  HBITMAP SetBitmap(HBITMAP hBitmap);
  // Presses the button as a click does (the notification goes to the dialog).
  void Click();
  // Draws an owner-drawn button; the dialog's OnDrawItem calls it unless the
  // dialog draws the button itself.
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 public:
  void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
  void GetSel(int& nStartChar, int& nEndChar) const;
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
  BOOL SetReadOnly(BOOL bReadOnly = TRUE);
  void LimitText(int nChars = 0);
  void SetTabStops(int cxEachStop);
  // Scrolls the caret into view.
  void ScrollCaret();
  int GetLineCount() const;
};

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  // Adds a string: sorted combo boxes insert it in order (case-insensitive),
  // the others at the end. Returns its index.
  int AddString(LPCTSTR lpszString);
  int InsertString(int nIndex, LPCTSTR lpszString);
  int DeleteString(UINT nIndex);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  // -1 clears the selection. Returns CB_ERR for an index out of range.
  int SetCurSel(int nSelect);
  int GetLBText(int nIndex, LPTSTR lpszText) const;
  void GetLBText(int nIndex, CString& rString) const;
  int GetLBTextLen(int nIndex) const;
  // Index of the first entry after nStartAfter that begins with the text,
  // compared without regard to case (wrapping round); CB_ERR when none.
  int FindString(int nStartAfter, LPCTSTR lpszString) const;
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
  int SelectString(int nStartAfter, LPCTSTR lpszString);
  int SetItemData(int nIndex, DWORD_PTR dwItemData);
  DWORD_PTR GetItemData(int nIndex) const;
  void ShowDropDown(BOOL bShowIt = TRUE);
};

class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 public:
  int AddString(LPCTSTR lpszItem);
  int InsertString(int nIndex, LPCTSTR lpszItem);
  int DeleteString(UINT nIndex);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int nSelect);
  void GetText(int nIndex, CString& rString) const;
  int GetTextLen(int nIndex) const;
  int FindString(int nStartAfter, LPCTSTR lpszItem) const;
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
  int SelectString(int nStartAfter, LPCTSTR lpszItem);
  int SetItemData(int nIndex, DWORD_PTR dwItemData);
  DWORD_PTR GetItemData(int nIndex) const;
};

class CSliderCtrl : public CWnd {
  DECLARE_DYNAMIC(CSliderCtrl)
 public:
  void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
  void GetRange(int& nMin, int& nMax) const;
  void SetPos(int nPos);
  int GetPos() const;
  void SetTicFreq(int nFreq);
  void SetPageSize(int nSize);
};

class CProgressCtrl : public CWnd {
  DECLARE_DYNAMIC(CProgressCtrl)
 public:
  void SetRange(short nLower, short nUpper);
  void SetRange32(int nLower, int nUpper);
  int SetPos(int nPos);
  int GetPos() const;
};

class CScrollBar : public CWnd {
  DECLARE_DYNAMIC(CScrollBar)
 public:
  void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
  void GetScrollRange(int* lpMinPos, int* lpMaxPos) const;
  int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
  int GetScrollPos() const;
};
