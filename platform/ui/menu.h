// Stands in for menus, accelerator tables and cursors of the window layer:
// CMenu over menu data named by handles (loaded from the menu resources of
// the resource files, or built with AppendMenu), pop-up menus tracked at a
// point (owner-drawn items drawn by the menu's DrawItem), accelerator tables
// that turn keys into commands, and cursors from cursor resources.
//
// While a test responder is installed, TrackPopupMenu shows nothing: the
// responder's menu script picks the command (CTestResponder::AnswerMenu).
#pragma once

#include <vector>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/ui/controls.h"
#include "platform/ui/cwnd.h"

class CBitmap;

// Menu item flags.
#define MF_STRING 0x00000000
#define MF_ENABLED 0x00000000
#define MF_UNCHECKED 0x00000000
#define MF_BYCOMMAND 0x00000000
#define MF_GRAYED 0x00000001
#define MF_DISABLED 0x00000002
#define MF_CHECKED 0x00000008
#define MF_POPUP 0x00000010
#define MF_MENUBREAK 0x00000040
#define MF_OWNERDRAW 0x00000100
#define MF_BYPOSITION 0x00000400
#define MF_SEPARATOR 0x00000800
// TrackPopupMenu flags.
#define TPM_LEFTBUTTON 0x0000
#define TPM_RIGHTBUTTON 0x0002
#define TPM_LEFTALIGN 0x0000
#define TPM_CENTERALIGN 0x0004
#define TPM_RIGHTALIGN 0x0008
#define TPM_TOPALIGN 0x0000
#define TPM_NONOTIFY 0x0080
#define TPM_RETURNCMD 0x0100

class CMenu : public CObject {
 public:
  CMenu();
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  // Menu resource nIDResource; FALSE when there is none.
  BOOL LoadMenu(UINT nIDResource);
  // Destroys the menu and its sub-menus.
  BOOL DestroyMenu();
  BOOL Attach(HMENU hMenu);
  HMENU Detach();
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }
  // The menu object of a handle: the attached one, or one that lives as
  // long as the menu.
  static CMenu* FromHandle(HMENU hMenu);

  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  BOOL RemoveMenu(UINT nPosition, UINT nFlags);
  BOOL DeleteMenu(UINT nPosition, UINT nFlags);
  // The previous state (MF_CHECKED or MF_UNCHECKED, MF_ENABLED or MF_GRAYED),
  // or -1 (as UINT) when there is no such item.
  UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  UINT GetMenuState(UINT nID, UINT nFlags) const;
  int GetMenuItemCount() const;
  // The command of the item at nPos; 0 for a separator, -1 for a pop-up.
  UINT GetMenuItemID(int nPos) const;
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  CMenu* GetSubMenu(int nPos) const;

  // Shows the menu at (x, y) in screen coordinates. The owner's update
  // handlers set the items' states first. With TPM_RETURNCMD the chosen
  // command is returned (0 for none); otherwise it is sent to the owner as a
  // command and the result is whether one was chosen.
  BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, LPCRECT lpRect = nullptr);

  // Owner-drawn items (MF_OWNERDRAW) are measured and drawn by these; the
  // defaults ask the owner window.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  // Draws the owner-drawn items one below the other, as the menu shows
  // them, into a new bitmap; its size, or (0, 0) when there are none.
  CSize DrawOwnerDrawnItems(CBitmap& bitmap, CWnd* pOwner = nullptr);

  HMENU m_hMenu = nullptr;

 private:
  CWnd* m_pOwner = nullptr;
};

// Accelerator tables.
using HACCEL = struct ZorvAccel_*;
#define FVIRTKEY 0x01
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};

HACCEL LoadAccelerators(HINSTANCE hInstance, LPCTSTR lpTableName);
HACCEL AfxLoadAccelerators(UINT nID);
HACCEL CreateAcceleratorTable(const ACCEL* paccel, int cAccel);
BOOL DestroyAcceleratorTable(HACCEL hAccel);
// The command of a key with its modifiers in a table, or 0.
WORD AfxFindAccelerator(HACCEL hAccel, UINT nVirtKey, bool bCtrl, bool bShift, bool bAlt);
// A key-down message that matches the table is sent to the window as its
// command; 1 when it did.
int TranslateAccelerator(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg);

// Cursors: the standard shapes and cursor resources.
#define IDC_ARROW (MAKEINTRESOURCE_CURSOR(32512))
#define IDC_IBEAM (MAKEINTRESOURCE_CURSOR(32513))
#define IDC_WAIT (MAKEINTRESOURCE_CURSOR(32514))
#define IDC_CROSS (MAKEINTRESOURCE_CURSOR(32515))
#define IDC_UPARROW (MAKEINTRESOURCE_CURSOR(32516))
#define IDC_SIZEALL (MAKEINTRESOURCE_CURSOR(32646))
#define IDC_SIZEWE (MAKEINTRESOURCE_CURSOR(32644))
#define IDC_SIZENS (MAKEINTRESOURCE_CURSOR(32645))
#define IDC_NO (MAKEINTRESOURCE_CURSOR(32648))
#define IDC_HAND (MAKEINTRESOURCE_CURSOR(32649))
#define MAKEINTRESOURCE_CURSOR(i) (reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define GCLP_HCURSOR (-12)

// A standard cursor (hInstance null) or cursor resource; null when unknown.
HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName);
HCURSOR AfxLoadCursor(UINT nIDResource);
// The cursor shown over the program's windows; the previous one.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();
// GCLP_HCURSOR: the cursor of a window (its class cursor on Windows).
ULONG_PTR SetClassLongPtr(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ULONG_PTR GetClassLongPtr(HWND hWnd, int nIndex);
