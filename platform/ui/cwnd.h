// Stands in for MFC's CWnd: a window of the window layer (a Qt widget below)
// reached by the program through the Win32-style members: control access by
// id, texts, enabling and showing, placement in pixels, focus, timers and the
// message map that routes control notifications to handler members.
//
// Each control of a dialog has a CWnd object of its control class (CEdit,
// CButton, CComboBox ...), owned by the dialog, so that GetDlgItem(id) can be
// cast to the control class as the programs do. A member control bound with
// DDX_Control takes that place.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/mfc/cmdtarget.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/geometry.h"
#include "platform/ui/msgmap.h"
#include "platform/ui/winmsg.h"

class QWidget;
class QTimer;
class CDC;
struct DRAWITEMSTRUCT;
struct MEASUREITEMSTRUCT;

// Mouse-message key flags.
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

// The control kinds of the window layer.
enum class ZorvCtlKind {
  None,
  Window,       // a plain window (dialogs, pages, frames)
  Static,       // text label
  Picture,      // static showing a bitmap
  Frame,        // static frame (a rectangle that may hold other controls)
  Group,        // group box
  Edit,         // single- or multi-line edit
  Button,       // push button
  Check,        // check box
  Radio,        // radio button
  Combo,        // combo box (drop list or editable)
  List,         // list box
  Progress,     // progress bar
  Slider,       // track bar
  ScrollBar,
  Tab,          // tab control (a sheet's tabs)
  Tree,         // tree control
  ListView,     // report list control
};

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd();
  ~CWnd() override;

  // The window handle: an opaque value naming the widget, null when the window
  // does not exist.
  HWND GetSafeHwnd() const;
  HWND m_hWnd = nullptr;
  operator HWND() const { return GetSafeHwnd(); }
  // The window object of a handle made by this layer, or null.
  static CWnd* FromHandle(HWND hWnd);

  // Control access by id, among this window's descendants. Null when there is
  // no such control.
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const { return static_cast<int>(m_nID); }
  CWnd* GetParent() const { return m_pParentWnd; }
  ZorvCtlKind GetControlKind() const { return m_kind; }

  // Texts.
  void SetWindowText(LPCTSTR lpszString);
  void GetWindowText(CString& rString) const;
  int GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const;
  int GetWindowTextLength() const;
  void SetDlgItemText(int nID, LPCTSTR lpszString);
  int GetDlgItemText(int nID, CString& rString) const;
  void SetDlgItemInt(int nID, UINT nValue, BOOL bSigned = TRUE);
  UINT GetDlgItemInt(int nID, BOOL* lpTrans = nullptr, BOOL bSigned = TRUE) const;

  // Check boxes and radio buttons.
  void CheckDlgButton(int nIDButton, UINT nCheck);
  UINT IsDlgButtonChecked(int nIDButton) const;
  // Checks nIDCheckButton and clears the other radio buttons from nIDFirst to nIDLast.
  void CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton);

  // State and placement. Coordinates are pixels; MoveWindow places a child
  // relative to its parent's client area and a top-level window on screen.
  BOOL EnableWindow(BOOL bEnable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int nCmdShow);
  // True when the window and all its parents are shown.
  BOOL IsWindowVisible() const;
  void MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint = TRUE);
  void MoveWindow(LPCRECT lpRect, BOOL bRepaint = TRUE);
  void GetWindowRect(LPRECT lpRect) const;
  void GetClientRect(LPRECT lpRect) const;
  void ScreenToClient(LPRECT lpRect) const;
  void ScreenToClient(LPPOINT lpPoint) const;
  void ClientToScreen(LPRECT lpRect) const;
  void ClientToScreen(LPPOINT lpPoint) const;
  void CenterWindow(CWnd* pAlternateOwner = nullptr);
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();
  void RedrawWindow();

  // Focus.
  CWnd* SetFocus();
  static CWnd* GetFocus();
  void GotoDlgCtrl(CWnd* pWndCtrl);

  // Timers: OnTimer(nIDEvent) is called every nElapse milliseconds until
  // KillTimer. Setting a running id again restarts it with the new period.
  UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer = nullptr);
  BOOL KillTimer(UINT_PTR nIDEvent);
  // Whether a timer with that id runs (for tests, which call OnTimer themselves).
  bool IsTimerRunning(UINT_PTR nIDEvent) const;

  // Message routing. OnCommand hands a command or control notification to
  // OnCmdMsg (the message map chain); true when a handler ran.
  virtual BOOL OnCommand(UINT nID, UINT nCode);
  virtual BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult);
  // Sees keyboard and mouse messages meant for this window or its children
  // before they are handled; TRUE consumes the message.
  virtual BOOL PreTranslateMessage(MSG* pMsg);

  // Fixed message handlers, called by the window layer.
  virtual void OnPaint();
  virtual void OnTimer(UINT_PTR nIDEvent);
  virtual void OnSize(UINT nType, int cx, int cy);
  virtual void OnHScroll(UINT nSBCode, UINT nPos, class CScrollBar* pScrollBar);
  virtual void OnVScroll(UINT nSBCode, UINT nPos, class CScrollBar* pScrollBar);
  virtual void OnClose();
  virtual void OnDestroy();
  // Mouse messages of the window itself (client coordinates), or of any
  // window while this one holds the capture.
  virtual void OnMouseMove(UINT nFlags, CPoint point);
  virtual void OnLButtonDown(UINT nFlags, CPoint point);
  virtual void OnLButtonUp(UINT nFlags, CPoint point);
  virtual void OnLButtonDblClk(UINT nFlags, CPoint point);
  virtual void OnRButtonDown(UINT nFlags, CPoint point);
  virtual void OnRButtonUp(UINT nFlags, CPoint point);
  // A context menu was asked for over pWnd (pos in screen coordinates).
  virtual void OnContextMenu(CWnd* pWnd, CPoint pos);
  // A window of the layer (not a control) lost the keyboard focus.
  virtual void OnKillFocus(CWnd* pNewWnd);
  // A top-level window moved (x, y: its client area's top-left corner on
  // the screen). The window manager moves windows for the user without
  // telling the program when the drag starts or ends, so a move that the
  // program did not make counts as the user's: IsMovingByUser() is true
  // from it until no move has come for UserMoveSettleTime() milliseconds,
  // and then OnExitSizeMove is called.
  virtual void OnMove(int x, int y);
  virtual void OnExitSizeMove();
  BOOL IsMovingByUser() const { return m_bUserMove ? TRUE : FALSE; }
  static int& UserMoveSettleTime();
  // The user maximised the top-level window (its maximise box); TRUE when
  // the window took the request as its own command and stays as it was.
  virtual BOOL OnMaximizeRequest();
  // Owner-drawn controls and menu items of this window.
  virtual void OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct);
  virtual void OnMeasureItem(int nIDCtl, MEASUREITEMSTRUCT* lpMeasureItemStruct);

  // The mouse capture: while a window holds it, every mouse move and button
  // message goes to that window.
  CWnd* SetCapture();
  static CWnd* GetCapture();
  // Called after the window has been destroyed; the layer's self-deleting
  // windows delete themselves here.
  virtual void PostNcDestroy();

  virtual BOOL DestroyWindow();

  // Creates a top-level pop-up window (WS_POPUP) of the given size, or a child
  // of pParentWnd; the window paints through OnPaint.
  BOOL CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y,
                int nWidth, int nHeight, CWnd* pParentWnd, UINT nID = 0);

  // The dialog-unit scale of this window's font: average character width and
  // height in pixels.
  void GetDialogBaseUnits(int& baseX, int& baseY) const;

  // --- window-layer internals (not for the programs' code) ---
  QWidget* GetQWidget() const { return m_pWidget; }
  // Binds the object to a widget (DDX_Control and the dialog builder).
  void AttachWidget(QWidget* pWidget, ZorvCtlKind kind, UINT nID, CWnd* pParentWnd);
  void DetachWidget();
  // The registered control objects of a window tree, by id.
  void RegisterControl(UINT nID, CWnd* pControl);
  void AdoptControl(std::unique_ptr<CWnd> pControl);
  // The controls of a dialog in template order (radio groups and tab order).
  const std::vector<CWnd*>& GetControlsInOrder() const { return m_controlOrder; }
  // Whether this control starts a group (a new radio group).
  bool m_bGroupStart = false;
  // The top window whose message map receives this control's notifications.
  CWnd* GetNotifyTarget() const;
  // Whether the text of the window is its widget's title (top-level windows).
  bool IsTopLevel() const;

 protected:
  // The widget was destroyed from outside (its parent went away).
  void OnWidgetDestroyed();

  QWidget* m_pWidget = nullptr;
  ZorvCtlKind m_kind = ZorvCtlKind::None;
  UINT m_nID = 0;
  CWnd* m_pParentWnd = nullptr;

 private:
  friend class ZorvWindowBridge;
  std::map<UINT, CWnd*> m_controls;                  // by id, for GetDlgItem
  std::vector<std::unique_ptr<CWnd>> m_ownedControls;  // made by the dialog builder
  std::vector<CWnd*> m_controlOrder;
  std::map<UINT_PTR, QTimer*> m_timers;
  void* m_pConnection = nullptr;                     // the widget's destroyed() connection
  bool m_bDestroying = false;
  bool m_bUserMove = false;
  // Where the program last put the top-level window (its client area).
  int m_programX = -32768, m_programY = -32768;
};

// The window that has the keyboard focus within the running program, or null.
CWnd* AfxGetFocusWindow();
// Ends the mouse capture.
BOOL ReleaseCapture();
// The state of a key now: the high bit is set while it is down (VK_SHIFT,
// VK_CONTROL, VK_MENU and the mouse buttons are known).
SHORT GetKeyState(int nVirtKey);
// Tests and scripted tools hold a key down without a keyboard: GetKeyState
// reports it down until it is let go again.
void AfxSimulateKeyState(int nVirtKey, bool down);
// The cursor's position on the screen, and moving it there.
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int x, int y);
SHORT GetAsyncKeyState(int vKey);
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_MBUTTON 0x04
