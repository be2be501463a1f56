// Stands in for MFC's frame windows and their bars: CFrameWnd (a QMainWindow
// with a menu bar from a menu resource, accelerators, dropped files and
// command routing with update-UI), CMDIFrameWnd (its central area holds the
// MDI child frames), CMDIChildWnd (a sub-window that may lose its caption and
// borders), CView (the window of a document's view), and the control bars:
// CToolBar (a QToolBar of command buttons with three image lists),
// CStatusBar (panes of texts) and CDialogBar (a bar holding a dialog
// template's controls), docked on the frame's edges or floating.
//
// Commands travel from the active view to its document, the child frame, the
// main frame and the application. Idle processing (the framework's message
// loop calls the application's OnIdle while it returns non-zero, starting
// again after each input) refreshes the bars' update-UI states first.
#pragma once

#include <functional>
#include <vector>

#include "platform/mfc/framework.h"
#include "platform/ui/cwnd.h"
#include "platform/ui/menu.h"

class CDocument;
class CDocTemplate;
class CFrameWnd;
class CImageList;
class CView;
class QAction;
class QToolBar;
class QMdiArea;

// The frame style that puts the document's title into the caption.
#define FWS_ADDTOTITLE 0x00008000L
// Ids of the standard bars and panes.
#define AFX_IDW_TOOLBAR 0xE800
#define AFX_IDW_STATUS_BAR 0xE801
#define AFX_IDW_PANE_FIRST 0xE900
#define ID_SEPARATOR 0
#define ID_INDICATOR_CAPS 0xE700
// Bar styles (control-bar styles of MFC).
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_3D 0x0100L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_SIZE_DYNAMIC 0x0080L
#define CBRS_SIZE_FIXED 0x0200L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_BOTTOM CBRS_ALIGN_BOTTOM
#define CBRS_NOALIGN 0x00000000L
#define AFX_IDW_DOCKBAR_TOP 0xE81B
#define AFX_IDW_DOCKBAR_LEFT 0xE81C
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E
// Tool-bar styles.
#define TBSTYLE_FLAT 0x0800
#define TBSTYLE_TRANSPARENT 0x8000
#define TBSTYLE_EX_DRAWDDARROWS 0x00000001
#define TBBS_BUTTON 0x0000
#define TBBS_SEPARATOR 0x0001
#define TBBS_CHECKBOX 0x0002
#define TBBS_WRAPPED 0x00010000
#define TBSTYLE_DROPDOWN 0x0008
#define TBN_DROPDOWN (static_cast<UINT>(-710))
#define SBPS_NORMAL 0x0000
#define SBPS_STRETCH 0x08000000

struct CCreateContext {
  CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
};

// The tool-bar drop-down notification: which bar and which button.
struct NMTOOLBAR {
  NMHDR hdr;
  int iItem;  // the button's command id
};

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  DWORD GetBarStyle() const { return m_dwBarStyle; }
  virtual void SetBarStyle(DWORD dwStyle) { m_dwBarStyle = dwStyle; }
  // The edges (CBRS_ALIGN_*) the bar may dock on; 0 lets it only float.
  void EnableDocking(DWORD dwDockStyle);
  DWORD GetDockingStyle() const { return m_dwDockStyle; }
  BOOL IsFloating() const;
  // Whether the bar is shown.
  BOOL IsVisible() const;
  // The edge the bar is docked on (CBRS_ALIGN_*), also while it is hidden; 0
  // when it floats.
  DWORD GetDockedEdge() const;
  CFrameWnd* GetDockingFrame() const { return m_pDockFrame; }
  // The bar's own frame window: its floating window, or the main frame.
  QToolBar* GetBarWidget() const { return m_pBar; }
  // The states of the bar's commands, asked of the frame.
  virtual void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler);
  // Where the bar was last docked with a rectangle (screen coordinates).
  CRect m_dockRect;
  bool m_bDockRectSet = false;

 protected:
  BOOL CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, const char* objectName);
  DWORD m_dwBarStyle = 0;
  DWORD m_dwDockStyle = 0;
  QToolBar* m_pBar = nullptr;
  CFrameWnd* m_pDockFrame = nullptr;
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 public:
  CToolBar();
  ~CToolBar() override;
  BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
                CRect rcBorders = CRect(0, 0, 0, 0), UINT nID = AFX_IDW_TOOLBAR);
  // Extended styles (TBSTYLE_EX_DRAWDDARROWS).
  void SetExtendedStyle(DWORD dwExStyle) { m_dwExStyle = dwExStyle; }
  DWORD GetExtendedStyle() const { return m_dwExStyle; }
  // The buttons: command ids, ID_SEPARATOR for a separator. The images are
  // taken in order by the buttons that are not separators.
  BOOL SetButtons(const UINT* lpIDArray, int nIDCount);
  int GetCount() const { return static_cast<int>(m_buttons.size()); }
  UINT GetItemID(int nIndex) const;
  int CommandToIndex(UINT nIDFind) const;
  UINT GetButtonStyle(int nIndex) const;
  void SetButtonStyle(int nIndex, UINT nStyle);
  int GetButtonImage(int nIndex) const;
  void SetButtonImage(int nIndex, int iImage);
  void SetSizes(SIZE sizeButton, SIZE sizeImage);
  CSize GetButtonSize() const { return m_sizeButton; }
  CSize GetImageSize() const { return m_sizeImage; }
  // The three image lists (not owned): normal, disabled and hot images.
  void SetImageList(CImageList* pList);
  void SetDisabledImageList(CImageList* pList);
  void SetHotImageList(CImageList* pList);
  CImageList* GetImageList() const { return m_pNormal; }
  // A button that shows the desktop icon theme's picture of that
  // freedesktop icon name (for example "document-new") instead of its image
  // list cell, while the theme, or the fallback theme named by
  // SetIconThemeFallback, has one; an empty name goes back to the cell.
  void SetButtonThemeIcon(int nIndex, LPCTSTR lpszIconName);
  // Whether the button shows a theme picture.
  BOOL HasThemeIcon(int nIndex) const;
  // The icon theme that gives the pictures the desktop's theme lacks.
  static void SetIconThemeFallback(LPCTSTR lpszThemeName);
  // A button's rectangle in the bar's client coordinates.
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  // Presses a button as the user does (a drop-down button's arrow with bArrow).
  void ClickButton(int nIndex, bool bArrow = false);
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  // The action of a button (window-layer internals).
  QAction* GetButtonAction(int nIndex) const;

 private:
  struct Button {
    UINT id = 0;
    UINT style = 0;
    int image = -1;
    QAction* action = nullptr;
    CString themeIcon;
    bool themed = false;
  };
  void RefreshIcons();
  void RebuildButton(int nIndex);
  std::vector<Button> m_buttons;
  DWORD m_dwExStyle = 0;
  CSize m_sizeButton{31, 30};
  CSize m_sizeImage{24, 24};
  CImageList* m_pNormal = nullptr;
  CImageList* m_pDisabled = nullptr;
  CImageList* m_pHot = nullptr;
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 public:
  BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  // The panes: ID_SEPARATOR is the stretching message pane; other ids show
  // their string-table text.
  BOOL SetIndicators(const UINT* lpIDArray, int nIDCount);
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  void GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const;
  BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  CString GetPaneText(int nIndex) const;
  int GetCount() const { return static_cast<int>(m_panes.size()); }
  int CommandToIndex(UINT nIDFind) const;
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;

 private:
  struct Pane {
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    QWidget* label = nullptr;
  };
  std::vector<Pane> m_panes;
};

// A bar that holds the controls of a dialog template; its controls notify
// the frame that owns the bar.
class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
 public:
  BOOL Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID);
  void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
  // The dialog window inside the bar, whose children are the controls.
  CWnd* GetDialogWindow();
  ~CDialogBar() override;

 private:
  class BarDialog;
  BarDialog* m_pDialog = nullptr;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)
 public:
  CFrameWnd();
  ~CFrameWnd() override;

  // Creates the window with the menu and accelerators of resource nIDResource
  // (when there are such), then OnCreate (-1 fails the load) and, with a
  // creation context, the view.
  virtual BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                         CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
  virtual int OnCreate(CCreateContext* pContext);
  virtual BOOL OnCreateClient(CCreateContext* pContext);
  CView* CreateView(CCreateContext* pContext);
  DWORD GetStyle() const { return m_dwStyle; }

  virtual CView* GetActiveView() const { return m_pActiveView; }
  void SetActiveView(CView* pViewNew, BOOL bNotify = TRUE);
  virtual CFrameWnd* GetActiveFrame() { return this; }
  virtual CDocument* GetActiveDocument();
  // The frame's title from its document (with FWS_ADDTOTITLE).
  virtual void OnUpdateFrameTitle(BOOL bAddToTitle);
  void InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible);
  virtual void ActivateFrame(int nCmdShow = -1);

  // Command routing: the active view (then its document), the frame's own
  // map, the application.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  // Sends a command as a menu choice does; true when a handler ran.
  BOOL SendCommand(UINT nID);
  // The state of a command as its update handlers answer it (disabled when
  // nobody handles it).
  void UpdateCommandState(CCmdUI& state);
  // Refreshes the menus' and bars' states (called on idle).
  virtual void OnIdleUpdateCmdUI();
  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The menu bar built from the frame's menu resource.
  CMenu* GetMenu() { return m_pShownMenu && m_pShownMenu->GetSafeHmenu() ? m_pShownMenu : nullptr; }
  // The frame's own menu (the main frame shows its active child's menu).
  CMenu* GetOwnMenu() { return m_menu.GetSafeHmenu() ? &m_menu : nullptr; }
  // Rebuilds the menu bar from the CMenu (after items were changed).
  void DrawMenuBar();
  // WM_INITMENU: the menu bar's items may be changed (called on idle).
  virtual void OnInitMenu(CMenu* pMenu);
  HACCEL m_hAccelTable = nullptr;

  // Control bars.
  void EnableDocking(DWORD dwDockStyle);
  // Docks the bar on an edge (AFX_IDW_DOCKBAR_* or CBRS_ALIGN_*); with a
  // rectangle (screen coordinates) a top or bottom bar joins the row whose
  // y it shares, ordered by x, and others start a new row.
  void DockControlBar(CControlBar* pBar, UINT nDockBarID = 0, LPCRECT lpRect = nullptr);
  void FloatControlBar(CControlBar* pBar, CPoint point, DWORD dwStyle = CBRS_ALIGN_TOP);
  // Docks bars on an edge in rows (columns on the side edges), each row in
  // the order given, the first row nearest the edge's start.
  void DockBarRows(UINT nDockBarID, const std::vector<std::vector<CControlBar*>>& rows);
  // The bar's window position on screen.
  CPoint GetBarScreenPos(CControlBar* pBar) const;
  void ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL bDelay);
  // Where a row (a column on the side edges) of docked bars is longer than
  // the frame, the bars that do not fit go to a further row in the same
  // order, and rows split so come together again once there is room: a bar
  // shows all its buttons instead of hiding some behind an overflow mark.
  // Runs by itself whenever the frame is resized or bars are docked, shown
  // or hidden while it is visible.
  void WrapBarRows();
  virtual void RecalcLayout(BOOL bNotify = TRUE);
  std::vector<CControlBar*>& GetControlBars() { return m_bars; }
  void AddBar(CControlBar* pBar) { m_bars.push_back(pBar); }

  // Dropped files: with DragAcceptFiles the frame receives OnDropFiles.
  void DragAcceptFiles(BOOL bAccept = TRUE);
  virtual void OnDropFiles(const std::vector<CString>& files, CPoint point);

  // Closing asks the application whether its documents may close, then
  // destroys the frame; the main frame's end ends the message loop.
  void OnClose() override;
  // Destroys the window and its views; the frame object deletes itself.
  BOOL DestroyWindow() override;
  void PostNcDestroy() override;
  // WM_NOTIFY from bars and dialog bars.
  BOOL OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) override;

  // Whether the frame is being torn down.
  bool IsClosing() const { return m_bClosing; }

 protected:
  virtual QWidget* MakeFrameWidget(CWnd* pParentWnd);
  void BuildMenuBar();
  friend class CControlBar;
  friend class CView;
  friend class ZorvFrameWidget;
  CView* m_pActiveView = nullptr;
  std::vector<CView*> m_views;
  DWORD m_dwStyle = 0;
  UINT m_nIDHelp = 0;
  CMenu m_menu;
  CMenu* m_pShownMenu = &m_menu;
  std::vector<CControlBar*> m_bars;
  bool m_bClosing = false;
  DWORD m_dwDockStyle = 0;
  // Bars before which WrapBarRows started a further row (not a row of
  // their own) and whether it is running.
  std::vector<QToolBar*> m_wrappedBars;
  bool m_bWrappingBars = false;
};

class CMDIChildWnd;

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
 public:
  // The active child frame, or null.
  CMDIChildWnd* MDIGetActive(BOOL* pbMaximized = nullptr) const;
  void MDIActivate(CWnd* pWndActivate);
  void MDITile();
  void MDICascade();
  std::vector<CMDIChildWnd*> GetChildFrames() const;
  CFrameWnd* GetActiveFrame() override;
  CView* GetActiveView() const override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  // Also shows the active child's menu (the frame's own without children).
  void OnIdleUpdateCmdUI() override;
  // The area that holds the children (window-layer internals).
  QMdiArea* GetMDIArea() const { return m_pArea; }
  // A strip of the client area between the bars, at the left of the MDI
  // client, that the children never cover (a docked window's own place);
  // 0 wide gives the MDI client all of it. The MDI client is measured with
  // the strip taken.
  void SetClientReserveWidth(int cx);
  int GetClientReserveWidth() const;
  // The client area between the bars (the strip and the MDI client
  // together), in the frame's client coordinates.
  CRect GetClientAreaRect() const;
  // Called after the area between the bars was moved or resized.
  virtual void OnClientAreaChanged() {}

 protected:
  QWidget* MakeFrameWidget(CWnd* pParentWnd) override;
  QMdiArea* m_pArea = nullptr;
  QWidget* m_pReserve = nullptr;
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)
 public:
  // Creates the child inside the main frame's area. Without WS_CAPTION the
  // child has no caption and no borders; without WS_MINIMIZEBOX or
  // WS_MAXIMIZEBOX it has no such button.
  BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) override;
  CMDIFrameWnd* GetMDIFrame() const;
  void MDIActivate();
  void MDIDestroy();
  // Raises the frame over its siblings without activating it.
  void BringToTop();
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
  void OnUpdateFrameTitle(BOOL bAddToTitle) override;
  void ActivateFrame(int nCmdShow = -1) override;
  // Called after the frame was moved or sized (WM_WINDOWPOSCHANGED).
  virtual void OnWindowPosChanged() {}
  // Whether the frame shows a caption.
  bool HasCaption() const;

 protected:
  QWidget* MakeFrameWidget(CWnd* pParentWnd) override;
  friend class ZorvChildWidget;
};

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
 public:
  CView();
  ~CView() override;
  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const;
  // Makes the view's window inside the frame.
  virtual BOOL Create(CFrameWnd* pFrame, CCreateContext* pContext);
  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
  virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) {}
  virtual void OnDraw(CDC* pDC) {}
  void OnPaint() override;
  // Commands: the view's map, then its document's.
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

 protected:
  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
  friend class CFrameWnd;
  friend class ZorvDocumentViews;
};

// The views of a document that the window layer made, in creation order.
std::vector<CView*> AfxGetDocumentViews(CDocument* pDocument);
// Installs the window layer as the framework's shell (frames, views, the file
// dialog and the message loop with idle processing). Safe to call again.
void AfxInstallFrameShell();
// The main window of the application, as a frame, or null.
CFrameWnd* AfxGetMainFrame();
// Posts a call to run on the user-interface thread once the current handler
// has returned.
void AfxPostCall(std::function<void()> fn);
