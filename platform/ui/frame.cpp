// Frame windows, views, control bars and the framework's message loop.
#include "platform/ui/frame.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/mfc/strtable.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/imagelist.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/uiapp.h"

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)
IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(CView, CWnd)

namespace {

// BuildMenuBar stores the command id under this name and its aboutToShow handler reads it back; an
// action without it, such as a submenu's, is skipped there.
const char* const kCommandProperty = "zorvCommand";

// The update-UI state of one menu item or tool-bar button.
class ZorvActionCmdUI : public CCmdUI {
 public:
  explicit ZorvActionCmdUI(QAction* action) : m_action(action) {}
  void Enable(BOOL bOn) override {
    CCmdUI::Enable(bOn);
    m_action->setEnabled(bOn != FALSE);
  }
  void SetCheck(int nCheck) override {
    CCmdUI::SetCheck(nCheck);
    m_action->setCheckable(true);
    m_action->setChecked(nCheck != 0);
  }
  void SetRadio(BOOL bOn) override { SetCheck(bOn ? 1 : 0); }
  void SetText(LPCTSTR lpszText) override {
    CCmdUI::SetText(lpszText);
    m_action->setText(ToQ(lpszText));
  }

 private:
  QAction* m_action;
};

// Takes either a dock-bar id or a single CBRS_ALIGN_ bit. Anything else, including 0 or several
// bits at once, gives the top edge.
Qt::ToolBarArea AreaOf(UINT nDockBarID) {
  switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_LEFT:
    case CBRS_ALIGN_LEFT: return Qt::LeftToolBarArea;
    case AFX_IDW_DOCKBAR_RIGHT:
    case CBRS_ALIGN_RIGHT: return Qt::RightToolBarArea;
    case AFX_IDW_DOCKBAR_BOTTOM:
    case CBRS_ALIGN_BOTTOM: return Qt::BottomToolBarArea;
    default: return Qt::TopToolBarArea;
  }
}

Qt::ToolBarAreas AreasOf(DWORD dwDockStyle) {
  Qt::ToolBarAreas areas;
  if (dwDockStyle & CBRS_ALIGN_LEFT) areas |= Qt::LeftToolBarArea;
  if (dwDockStyle & CBRS_ALIGN_RIGHT) areas |= Qt::RightToolBarArea;
  if (dwDockStyle & CBRS_ALIGN_TOP) areas |= Qt::TopToolBarArea;
  if (dwDockStyle & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomToolBarArea;
  return areas;
}

// Null for a null frame and for one whose window is no QMainWindow, as with an MDI child; the
// docking functions then do nothing.
QMainWindow* MainWindowOf(CFrameWnd* frame) {
  return frame ? qobject_cast<QMainWindow*>(frame->GetQWidget()) : nullptr;
}

// The idle driver of the framework's message loop: when the loop is about to
// wait, the application's OnIdle runs with counts 0, 1, 2 ... while it
// returns non-zero; input and window events start a new round.
class IdleDriver : public QObject {
 public:
  // The event filter sits on the application object and so sees the events of all widgets. The
  // Schedule call starts the first round without waiting for any event.
  explicit IdleDriver(CWinApp* app) : m_app(app) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    if (dispatcher) connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { Schedule(); });
    qApp->installEventFilter(this);
    Schedule();
  }
  ~IdleDriver() override {
    if (qApp) qApp->removeEventFilter(this);
  }

  // Only watches: it returns false so that each event goes on to its receiver. Paint and timer
  // events are not in the list, since idle work that repaints could otherwise start its own next
  // round for ever.
  bool eventFilter(QObject*, QEvent* e) override {
    switch (e->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::Close:
      case QEvent::WindowActivate:
      case QEvent::FocusIn:
      case QEvent::Drop:
        m_done = false;
        m_count = 0;
        break;
      default: break;
    }
    return false;
  }

 private:
  // m_pending lets at most one Run wait in the queue, and m_done keeps an idle program from
  // spinning. The zero timer goes through the event loop, so input is handled between two OnIdle
  // calls.
  void Schedule() {
    if (m_done || m_pending) return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] { Run(); });
  }
  void Run() {
    m_pending = false;
    if (m_done) return;
    // Command states are refreshed once per round, at count 0. If OnIdle returns non-zero for 0
    // and 1 and zero for 2, it is called three times; then m_done stops the rounds until the
    // filter sees one of its events.
    if (m_count == 0) {
      if (CFrameWnd* frame = AfxGetMainFrame()) frame->OnIdleUpdateCmdUI();
    }
    if (!m_app->OnIdle(m_count++)) {
      m_done = true;
      m_count = 0;
    } else {
      Schedule();
    }
  }
  CWinApp* m_app;
  LONG m_count = 0;
  bool m_done = false;
  bool m_pending = false;
};

}  // namespace

// ---------------------------------------------------------------- widgets

class ZorvFrameWidget : public QMainWindow {
 public:
  // Qt must not delete the window on close: the frame object owns it and disposes of it in
  // DestroyWindow or its destructor.
  explicit ZorvFrameWidget(CFrameWnd* frame) : m_frame(frame) { setAttribute(Qt::WA_DeleteOnClose, false); }
  // After this the widget no longer calls its frame. It must come before the frame object goes,
  // since Qt can still send resize or close events to the widget.
  void Detach() { m_frame = nullptr; }
  CFrameWnd* Frame() const { return m_frame; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Qt's own closing is refused. OnClose asks about unsaved documents and then destroys the
    // window itself, so a cancelled save simply leaves it open.
    e->ignore();
    if (m_frame) m_frame->OnClose();
  }
  void resizeEvent(QResizeEvent* e) override {
    QMainWindow::resizeEvent(e);
    if (m_frame) m_frame->OnSize(0, width(), height());
    // m_frame is tested again because an OnSize handler may have destroyed the frame, which clears
    // it.
    if (m_frame) m_frame->WrapBarRows();
  }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (acceptDrops() && e->mimeData()->hasUrls()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    if (!m_frame) return;
    std::vector<CString> files;
    for (const QUrl& url : e->mimeData()->urls())
      if (url.isLocalFile()) files.push_back(FromQ(url.toLocalFile()));
    const QPoint p = e->position().toPoint();
    e->acceptProposedAction();
    m_frame->OnDropFiles(files, CPoint(p.x(), p.y()));
  }

 private:
  CFrameWnd* m_frame;
};

class ZorvChildWidget : public QMdiSubWindow {
 public:
  explicit ZorvChildWidget(CMDIChildWnd* frame) : m_frame(frame) { setAttribute(Qt::WA_DeleteOnClose, false); }
  void Detach() { m_frame = nullptr; }

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (m_frame) m_frame->OnClose();
  }
  void resizeEvent(QResizeEvent* e) override {
    QMdiSubWindow::resizeEvent(e);
    if (m_frame) m_frame->OnWindowPosChanged();
  }
  void moveEvent(QMoveEvent* e) override {
    QMdiSubWindow::moveEvent(e);
    if (m_frame) m_frame->OnWindowPosChanged();
  }

 private:
  CMDIChildWnd* m_frame;
};

// ---------------------------------------------------------------- bars

void CControlBar::EnableDocking(DWORD dwDockStyle) {
  m_dwDockStyle = dwDockStyle;
  if (m_pBar) {
    m_pBar->setAllowedAreas(AreasOf(dwDockStyle));
    m_pBar->setFloatable(true);
  }
}

// Asks isHidden and not isVisible, so a bar counts as visible while its frame is not yet on the
// screen.
BOOL CControlBar::IsVisible() const { return m_pBar && !m_pBar->isHidden(); }

BOOL CControlBar::IsFloating() const { return m_pBar && m_pBar->isFloating(); }

DWORD CControlBar::GetDockedEdge() const {
  if (!m_pBar || m_pBar->isFloating()) return 0;
  QMainWindow* main = MainWindowOf(m_pDockFrame);
  if (!main) return 0;
  switch (main->toolBarArea(m_pBar)) {
    case Qt::LeftToolBarArea: return CBRS_ALIGN_LEFT;
    case Qt::RightToolBarArea: return CBRS_ALIGN_RIGHT;
    case Qt::BottomToolBarArea: return CBRS_ALIGN_BOTTOM;
    case Qt::TopToolBarArea: return CBRS_ALIGN_TOP;
    default: return 0;
  }
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

// Makes the Qt bar as a child of the main window, docks it by the alignment bits of dwStyle and
// enters it in the frame's list, which idle updates and WrapBarRows walk. Fails for a parent that
// is no frame with a main window, and when the bar already exists.
BOOL CControlBar::CreateBar(CWnd* pParentWnd, DWORD dwStyle, UINT nID, const char* objectName) {
  auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
  QMainWindow* main = MainWindowOf(frame);
  if (!main || m_pBar) return FALSE;
  m_pDockFrame = frame;
  m_pBar = new QToolBar(main);
  m_pBar->setObjectName(QString::fromLatin1(objectName));
  m_pBar->setMovable(true);
  m_dwBarStyle = dwStyle & 0xFFFFFF00U;
  AttachWidget(m_pBar, ZorvCtlKind::Window, nID, pParentWnd);
  main->addToolBar(AreaOf(dwStyle & CBRS_ALIGN_ANY), m_pBar);
  if (!(dwStyle & WS_VISIBLE)) m_pBar->hide();
  frame->AddBar(this);
  return TRUE;
}

CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;

// Each tool bar gets its own object name: toolbar0, toolbar1 and so on. The image size may be set
// earlier with SetSizes and is applied here.
BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD, DWORD dwStyle, CRect, UINT nID) {
  static int serial = 0;
  CString name;
  name.Format("toolbar%d", serial++);
  if (!CreateBar(pParentWnd, dwStyle, nID, name.GetString())) return FALSE;
  m_pBar->setIconSize(QSize(m_sizeImage.cx, m_sizeImage.cy));
  m_pBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return TRUE;
}

BOOL CToolBar::SetButtons(const UINT* lpIDArray, int nIDCount) {
  if (!m_pBar || nIDCount < 0) return FALSE;
  m_pBar->clear();
  m_buttons.clear();
  int image = 0;
  for (int i = 0; i < nIDCount; ++i) {
    Button b;
    b.id = lpIDArray ? lpIDArray[i] : 0;
    if (b.id == ID_SEPARATOR) {
      b.style = TBBS_SEPARATOR;
    } else {
      // Only real buttons use up a picture, so for the ids A, separator, B the image of A is 0 and
      // that of B is 1.
      b.image = image++;
    }
    m_buttons.push_back(b);
  }
  // Going upward, no later button has an action yet, so RebuildButton appends each one and the bar
  // gets the order of the array.
  for (int i = 0; i < nIDCount; ++i) RebuildButton(i);
  RefreshIcons();
  return TRUE;
}

// Makes the Qt action of one button anew in the same place: it is inserted before the next button
// that already has an action, or at the end when none has.
void CToolBar::RebuildButton(int nIndex) {
  Button& b = m_buttons[static_cast<size_t>(nIndex)];
  QAction* before = nullptr;
  for (size_t k = static_cast<size_t>(nIndex) + 1; k < m_buttons.size() && !before; ++k) before = m_buttons[k].action;
  if (b.action) {
    m_pBar->removeAction(b.action);
    delete b.action;
    b.action = nullptr;
  }
  if (b.style & TBBS_SEPARATOR) {
    b.action = new QAction(m_pBar);
    b.action->setSeparator(true);
    m_pBar->insertAction(before, b.action);
    return;
  }
  b.action = new QAction(m_pBar);
  b.action->setProperty(kCommandProperty, b.id);
  CString tip;
  if (tip.LoadString(b.id)) {
    // The string of a command: the status-bar prompt, then "\n" and the tip.
    int nl = tip.Find('\n');
    b.action->setToolTip(ToQ(nl >= 0 ? tip.Mid(nl + 1) : tip));
    b.action->setStatusTip(ToQ(nl >= 0 ? tip.Left(nl) : tip));
  }
  // The handler keeps the id by value, since b refers into m_buttons, which SetButtons may clear
  // later.
  const UINT id = b.id;
  QObject::connect(b.action, &QAction::triggered, m_pBar, [this, id] {
    if (m_pDockFrame) m_pDockFrame->SendCommand(id);
  });
  m_pBar->insertAction(before, b.action);
  if ((b.style & TBSTYLE_DROPDOWN) && (m_dwExStyle & TBSTYLE_EX_DRAWDDARROWS)) {
    if (auto* button = qobject_cast<QToolButton*>(m_pBar->widgetForAction(b.action))) {
      // The arrow asks the frame for the drop-down menu.
      button->setPopupMode(QToolButton::MenuButtonPopup);
      auto* menu = new QMenu(button);
      button->setMenu(menu);
      QObject::connect(menu, &QMenu::aboutToShow, button, [this, nIndex, menu] {
        // The empty menu only reports the click on the arrow. aboutToShow comes before the menu is
        // on the screen, so its closing is queued to run after that, while ClickButton sends the
        // notification at once.
        QMetaObject::invokeMethod(menu, [menu] { menu->close(); }, Qt::QueuedConnection);
        ClickButton(nIndex, true);
      });
    }
  }
}

UINT CToolBar::GetItemID(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].id : 0;
}

int CToolBar::CommandToIndex(UINT nIDFind) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_buttons[static_cast<size_t>(i)].id == nIDFind) return i;
  return -1;
}

UINT CToolBar::GetButtonStyle(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].style : 0;
}

void CToolBar::SetButtonStyle(int nIndex, UINT nStyle) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Button& b = m_buttons[static_cast<size_t>(nIndex)];
  // The XOR leaves the bits that differ. Only the drop-down and separator bits decide which kind
  // of action is built; a change of other bits is just stored.
  const bool rebuild = ((b.style ^ nStyle) & (TBSTYLE_DROPDOWN | TBBS_SEPARATOR)) != 0;
  b.style = nStyle;
  if (rebuild) {
    RebuildButton(nIndex);
    RefreshIcons();
  }
}

int CToolBar::GetButtonImage(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].image : -1;
}

void CToolBar::SetButtonImage(int nIndex, int iImage) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  m_buttons[static_cast<size_t>(nIndex)].image = iImage;
  RefreshIcons();
}

void CToolBar::SetSizes(SIZE sizeButton, SIZE sizeImage) {
  m_sizeButton = CSize(sizeButton.cx, sizeButton.cy);
  m_sizeImage = CSize(sizeImage.cx, sizeImage.cy);
  if (m_pBar) m_pBar->setIconSize(QSize(sizeImage.cx, sizeImage.cy));
}

// The bar keeps only the pointer, so the list must live as long as the bar uses it. The icons are
// copies made now: pictures changed in the list later show after the next RefreshIcons.
void CToolBar::SetImageList(CImageList* pList) {
  m_pNormal = pList;
  RefreshIcons();
}
void CToolBar::SetDisabledImageList(CImageList* pList) {
  m_pDisabled = pList;
  RefreshIcons();
}
void CToolBar::SetHotImageList(CImageList* pList) {
  m_pHot = pList;
  RefreshIcons();
}

// Chooses the picture of each button in a fixed order: the theme icon if the theme has it, else
// the normal, disabled and hot cells of the image lists, else the command's number as text. It
// must run after each change of buttons, images or lists.
void CToolBar::RefreshIcons() {
  // The cells stand on the button face, which a bar drawn by the style
  // shows through: pixels of the face colour are left out.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const QRgb faceRgb = qRgb(GetRValue(face), GetGValue(face), GetBValue(face));
  auto pixmap = [faceRgb](CImageList* list, int image) -> QPixmap {
    // A missing list, a negative index or one past the end gives a null pixmap, which the loop
    // below leaves out of the icon.
    if (!list || image < 0) return {};
    auto* data = reinterpret_cast<ZorvImageListData*>(list->GetSafeHandle());
    if (!data || image >= static_cast<int>(data->images.size())) return {};
    QImage cell = data->images[static_cast<size_t>(image)].convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < cell.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(cell.scanLine(y));
      // The alpha bits are set to full on both sides, so only the colours are compared; a match
      // becomes fully transparent.
      for (int x = 0; x < cell.width(); ++x)
        if ((line[x] | 0xFF000000u) == faceRgb) line[x] = 0;
    }
    return QPixmap::fromImage(cell);
  };
  for (Button& b : m_buttons) {
    if (!b.action || (b.style & TBBS_SEPARATOR)) continue;
    b.themed = false;
    if (!b.themeIcon.IsEmpty() && QIcon::hasThemeIcon(ToQ(b.themeIcon))) {
      // The theme's picture, greyed by the style while disabled.
      b.action->setIcon(QIcon::fromTheme(ToQ(b.themeIcon)));
      if (b.action->text() == QString::number(b.id)) b.action->setText(QString());
      b.themed = true;
      continue;
    }
    QIcon icon;
    QPixmap normal = pixmap(m_pNormal, b.image);
    if (!normal.isNull()) icon.addPixmap(normal, QIcon::Normal);
    QPixmap grey = pixmap(m_pDisabled, b.image);
    if (!grey.isNull()) icon.addPixmap(grey, QIcon::Disabled);
    QPixmap hot = pixmap(m_pHot, b.image);
    if (!hot.isNull()) icon.addPixmap(hot, QIcon::Active);
    b.action->setIcon(icon);
    // A button without a picture shows its command's number; with one, no text.
    if (icon.isNull() && b.action->text().isEmpty())
      b.action->setText(QString::number(b.id));
    else if (!icon.isNull() && b.action->text() == QString::number(b.id))
      b.action->setText(QString());
  }
}

void CToolBar::SetButtonThemeIcon(int nIndex, LPCTSTR lpszIconName) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  m_buttons[static_cast<size_t>(nIndex)].themeIcon = lpszIconName ? lpszIconName : "";
  RefreshIcons();
}

BOOL CToolBar::HasThemeIcon(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() && m_buttons[static_cast<size_t>(nIndex)].themed;
}

void CToolBar::SetIconThemeFallback(LPCTSTR lpszThemeName) {
  AfxEnsureUiApplication();
  // The desktop's icon folders (XDG base directories), also where the
  // platform names none (off-screen and bare X servers).
  QStringList paths = QIcon::themeSearchPaths();
  QStringList data;
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  data << (home.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : home);
  const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  data << (dirs.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : dirs).split(u':', Qt::SkipEmptyParts);
  for (const QString& folder : data)
    if (!paths.contains(folder + QStringLiteral("/icons"))) paths << folder + QStringLiteral("/icons");
  QIcon::setThemeSearchPaths(paths);
  QIcon::setFallbackThemeName(ToQ(lpszThemeName ? lpszThemeName : ""));
  // Without a desktop there is no theme of its own: the fallback is it.
  if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
    QIcon::setThemeName(ToQ(lpszThemeName ? lpszThemeName : ""));
}

void CToolBar::GetItemRect(int nIndex, LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = CRect(0, 0, 0, 0);
  QAction* action = GetButtonAction(nIndex);
  if (!action || !m_pBar) return;
  if (QWidget* w = m_pBar->widgetForAction(action)) {
    // QRect::right is the last pixel inside, while a Windows rectangle ends one past it. A button
    // at x 10 that is 24 wide has right() 33 and gives 34.
    const QRect r = w->geometry();
    *lpRect = CRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
  }
}

QAction* CToolBar::GetButtonAction(int nIndex) const {
  return nIndex >= 0 && nIndex < GetCount() ? m_buttons[static_cast<size_t>(nIndex)].action : nullptr;
}

// Does what a click would do: the arrow of a drop-down button sends TBN_DROPDOWN to the frame, any
// other click sends the command. The arrow of a button without the drop-down style counts as a
// plain click.
void CToolBar::ClickButton(int nIndex, bool bArrow) {
  if (nIndex < 0 || nIndex >= GetCount() || !m_pDockFrame) return;
  const Button& b = m_buttons[static_cast<size_t>(nIndex)];
  if (b.style & TBBS_SEPARATOR) return;
  if (bArrow && (b.style & TBSTYLE_DROPDOWN)) {
    NMTOOLBAR nm{};
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = GetDlgCtrlID();
    nm.hdr.code = TBN_DROPDOWN;
    nm.iItem = static_cast<int>(b.id);
    LRESULT result = 0;
    m_pDockFrame->OnNotify(GetDlgCtrlID(), &nm.hdr, &result);
    return;
  }
  m_pDockFrame->SendCommand(b.id);
}

// Each button gets a short-lived state object through which its update handler changes the action.
// With bDisableIfNoHndler a command that nobody handles turns grey.
void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) {
  if (!pTarget) return;
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    const Button& b = m_buttons[i];
    if (!b.action || (b.style & TBBS_SEPARATOR)) continue;
    ZorvActionCmdUI state(b.action);
    state.m_nID = b.id;
    state.m_nIndex = static_cast<UINT>(i);
    state.m_nIndexMax = static_cast<UINT>(m_buttons.size());
    if (!state.DoUpdate(pTarget, bDisableIfNoHndler)) continue;
  }
}

// Uses the status bar that QMainWindow makes on first request, so m_pBar stays null and the
// docking of tool bars does not apply.
BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID) {
  auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
  QMainWindow* main = MainWindowOf(frame);
  if (!main) return FALSE;
  m_pDockFrame = frame;
  auto* bar = main->statusBar();
  AttachWidget(bar, ZorvCtlKind::Window, nID, pParentWnd);
  m_dwBarStyle = dwStyle;
  if (!(dwStyle & WS_VISIBLE)) bar->hide();
  frame->AddBar(this);
  return TRUE;
}

BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount) {
  auto* bar = qobject_cast<QStatusBar*>(m_pWidget);
  if (!bar || nIDCount < 1) return FALSE;
  for (Pane& p : m_panes) delete p.label;
  m_panes.clear();
  for (int i = 0; i < nIDCount; ++i) {
    Pane p;
    p.id = lpIDArray ? lpIDArray[i] : 0;
    auto* label = new QLabel(bar);
    label->setObjectName(QStringLiteral("pane%1").arg(i));
    p.label = label;
    // Separator panes share the free room at the left. The others go to the right as permanent
    // widgets, which temporary messages do not cover, and take the width of their text.
    if (p.id == ID_SEPARATOR) {
      p.style = SBPS_STRETCH;
      bar->addWidget(label, 1);
    } else {
      CString text;
      if (!text.LoadString(p.id)) {
        std::fprintf(stderr, "Status bar pane %u has no string\n", p.id);
        return FALSE;
      }
      label->setText(ToQ(text));
      p.width = label->sizeHint().width();
      bar->addPermanentWidget(label);
    }
    m_panes.push_back(p);
  }
  return TRUE;
}

void CStatusBar::SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth) {
  if (nIndex < 0 || nIndex >= GetCount()) return;
  Pane& p = m_panes[static_cast<size_t>(nIndex)];
  p.id = nID;
  p.style = nStyle;
  p.width = cxWidth;
  if (p.label && !(nStyle & SBPS_STRETCH)) p.label->setFixedWidth(cxWidth);
}

void CStatusBar::GetPaneInfo(int nIndex, UINT& nID, UINT& nStyle, int& cxWidth) const {
  nID = 0;
  nStyle = 0;
  cxWidth = 0;
  if (nIndex < 0 || nIndex >= GetCount()) return;
  const Pane& p = m_panes[static_cast<size_t>(nIndex)];
  nID = p.id;
  nStyle = p.style;
  cxWidth = p.width;
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate) {
  if (nIndex < 0 || nIndex >= GetCount()) return FALSE;
  auto* label = qobject_cast<QLabel*>(m_panes[static_cast<size_t>(nIndex)].label);
  if (!label) return FALSE;
  label->setText(ToQ(lpszNewText));
  // repaint draws at once, so the text shows even when the caller goes on working without
  // returning to the event loop.
  if (bUpdate) label->repaint();
  return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetCount()) return CString();
  auto* label = qobject_cast<QLabel*>(m_panes[static_cast<size_t>(nIndex)].label);
  return label ? FromQ(label->text()) : CString();
}

int CStatusBar::CommandToIndex(UINT nIDFind) const {
  for (int i = 0; i < GetCount(); ++i)
    if (m_panes[static_cast<size_t>(i)].id == nIDFind) return i;
  return -1;
}

namespace {
// The update state of a status-bar pane: SetText writes the pane.
class ZorvPaneCmdUI : public CCmdUI {
 public:
  ZorvPaneCmdUI(CStatusBar* bar, int index) : m_bar(bar), m_index(index) {}
  void SetText(LPCTSTR lpszText) override {
    CCmdUI::SetText(lpszText);
    m_bar->SetPaneText(m_index, lpszText, FALSE);
  }
  void Enable(BOOL bOn) override { CCmdUI::Enable(bOn); }

 private:
  CStatusBar* m_bar;
  int m_index;
};
}  // namespace

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
  if (!pTarget) return;
  for (int i = 0; i < GetCount(); ++i) {
    const Pane& p = m_panes[static_cast<size_t>(i)];
    if (p.id == ID_SEPARATOR) continue;
    ZorvPaneCmdUI state(this, i);
    state.m_nID = p.id;
    state.DoUpdate(pTarget, FALSE);
  }
}

// The dialog inside a dialog bar: its controls' scroll and notification
// messages go to the frame that owns the bar, as WM_NOTIFY with the
// control's id.
class CDialogBar::BarDialog : public CDialog {
 public:
  BarDialog(UINT nIDTemplate, CFrameWnd* frame) : CDialog(nIDTemplate, frame), m_frame(frame) {}
  void OnHScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) override { Forward(pScrollBar, nSBCode); }
  void OnVScroll(UINT nSBCode, UINT, CScrollBar* pScrollBar) override { Forward(pScrollBar, nSBCode); }
  BOOL OnCommand(UINT nID, UINT nCode) override { return m_frame->OnCommand(nID, nCode); }

 private:
  // Packs a scroll message as a notification: the scroll code becomes nm.code and the control's id
  // says which control moved. The position is not sent, so the frame has to ask the control for
  // it.
  void Forward(CScrollBar* pScrollBar, UINT nSBCode) {
    auto* control = reinterpret_cast<CWnd*>(pScrollBar);
    if (!control) return;
    NMHDR nm{};
    nm.hwndFrom = control->GetSafeHwnd();
    nm.idFrom = static_cast<UINT_PTR>(control->GetDlgCtrlID());
    nm.code = nSBCode;
    LRESULT result = 0;
    m_frame->OnNotify(static_cast<UINT>(control->GetDlgCtrlID()), &nm, &result);
  }
  CFrameWnd* m_frame;
};

CDialogBar::~CDialogBar() { delete m_pDialog; }

CWnd* CDialogBar::GetDialogWindow() { return m_pDialog; }

BOOL CDialogBar::Create(CWnd* pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
  auto* frame = dynamic_cast<CFrameWnd*>(pParentWnd);
  // The template is looked up before anything is made, so a wrong id leaves no empty bar behind.
  if (!frame || m_pDialog || !AfxFindDialogTemplate(nIDTemplate)) return FALSE;
  CString name;
  name.Format("dialogbar%u", nID);
  if (!CreateBar(pParentWnd, nStyle | WS_VISIBLE, nID, name.GetString())) return FALSE;
  m_pDialog = new BarDialog(nIDTemplate, frame);
  auto* holder = new ZorvPaintWidget(m_pDialog, m_pBar, Qt::Widget);
  // The holder is bound to the dialog first, then filled with the template's controls, then put
  // into the bar. Hiding comes last, which is why CreateBar is given WS_VISIBLE in any case.
  m_pDialog->AttachWidget(holder, ZorvCtlKind::Window, nID, frame);
  ZorvBuildDialogFromTemplate(*m_pDialog, holder, nIDTemplate);
  m_pBar->addWidget(holder);
  if (!(nStyle & WS_VISIBLE)) m_pBar->hide();
  return TRUE;
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL) {
  if (!pTarget || !m_pBar || m_pBar->isHidden() || !m_pDialog) return;
  // The update handler of the first control stands for the bar's controls.
  const auto& controls = m_pDialog->GetControlsInOrder();
  if (controls.empty()) return;
  CCmdUI state;
  state.m_nID = static_cast<UINT>(controls.front()->GetDlgCtrlID());
  state.DoUpdate(pTarget, FALSE);
}

// ---------------------------------------------------------------- frames

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
  // A main frame that shows this frame's menu bar falls back on its own
  // menu, so that it never reaches a menu that is gone.
  if (CFrameWnd* main = AfxGetMainFrame(); main && main != this && main->m_pShownMenu == &m_menu)
    main->m_pShownMenu = &main->m_menu;
  // There is still a window here only when DestroyWindow did not run. The widget is detached
  // before it is deleted, so that events during its deletion do not call a half-destroyed frame.
  if (QWidget* w = m_pWidget) {
    if (auto* f = dynamic_cast<ZorvFrameWidget*>(w)) f->Detach();
    if (auto* c = dynamic_cast<ZorvChildWidget*>(w)) c->Detach();
    DetachWidget();
    delete w;
  }
}

QWidget* CFrameWnd::MakeFrameWidget(CWnd*) { return new ZorvFrameWidget(this); }

// One resource id serves the title string, the menu and the accelerator table; a missing menu or
// table is passed over. OnCreate comes last, when window, menu and keys exist, and makes the view.
BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  AfxEnsureUiApplication();
  if (m_pWidget) return FALSE;
  m_nIDHelp = nIDResource;
  m_dwStyle = dwDefaultStyle;
  QWidget* widget = MakeFrameWidget(pParentWnd);
  if (!widget) return FALSE;
  AttachWidget(widget, ZorvCtlKind::Window, nIDResource, pParentWnd);
  CString title;
  if (title.LoadString(nIDResource)) {
    int nl = title.Find('\n');
    widget->setWindowTitle(ToQ(nl >= 0 ? title.Left(nl) : title));
  } else if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName) {
    widget->setWindowTitle(ToQ(app->m_pszAppName));
  }
  if (AfxFindMenuTemplate(nIDResource)) {
    m_menu.LoadMenu(nIDResource);
    BuildMenuBar();
  }
  if (AfxFindAcceleratorTemplate(nIDResource)) m_hAccelTable = AfxLoadAccelerators(nIDResource);
  if (OnCreate(pContext) == -1) {
    // The caller deletes the object; only the window goes here.
    for (CView* view : m_views) delete view;
    m_views.clear();
    m_pActiveView = nullptr;
    if (auto* f = dynamic_cast<ZorvFrameWidget*>(widget)) f->Detach();
    if (auto* c = dynamic_cast<ZorvChildWidget*>(widget)) c->Detach();
    DetachWidget();
    widget->deleteLater();
    return FALSE;
  }
  return TRUE;
}

int CFrameWnd::OnCreate(CCreateContext* pContext) { return OnCreateClient(pContext) ? 0 : -1; }

// Without a view class in the context the frame is left without a view, which is no error.
BOOL CFrameWnd::OnCreateClient(CCreateContext* pContext) {
  if (pContext && pContext->m_pNewViewClass) return CreateView(pContext) != nullptr;
  return TRUE;
}

// Makes the view through its run-time class. The frame owns the views in m_views and deletes them
// in DestroyWindow; the first one becomes the active view.
CView* CFrameWnd::CreateView(CCreateContext* pContext) {
  if (!pContext || !pContext->m_pNewViewClass) return nullptr;
  CObject* obj = pContext->m_pNewViewClass->CreateObject();
  auto* view = dynamic_cast<CView*>(obj);
  if (!view) {
    delete obj;
    return nullptr;
  }
  if (!view->Create(this, pContext)) {
    delete view;
    return nullptr;
  }
  m_views.push_back(view);
  if (!m_pActiveView) m_pActiveView = view;
  return view;
}

// Both views are told after m_pActiveView has changed, the old one first, so a handler that asks
// the frame already gets the new view.
void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify) {
  CView* old = m_pActiveView;
  if (old == pViewNew) return;
  m_pActiveView = pViewNew;
  if (!bNotify) return;
  if (old) old->OnActivateView(FALSE, pViewNew, old);
  if (pViewNew) pViewNew->OnActivateView(TRUE, pViewNew, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
  CView* view = GetActiveView();
  return view ? view->GetDocument() : nullptr;
}

// Acts only on frames created with FWS_ADDTOTITLE. The application "App" with the document "Doc"
// gives "App - Doc"; without an application name the document's title stands alone.
void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!m_pWidget || !bAddToTitle || !(m_dwStyle & FWS_ADDTOTITLE)) return;
  CString base;
  if (CWinApp* app = AfxGetApp(); app && app->m_pszAppName) base = app->m_pszAppName;
  CDocument* doc = GetActiveDocument();
  CString title = base;
  if (doc) title = base.IsEmpty() ? doc->GetTitle() : base + " - " + doc->GetTitle();
  m_pWidget->setWindowTitle(ToQ(title));
}

// Views of the document in other frames are left out. The views get their first update before the
// frame is shown, so it does not appear with unprepared contents.
void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible) {
  for (CView* view : AfxGetDocumentViews(pDoc))
    if (view->GetParentFrame() == this) view->OnInitialUpdate();
  if (m_pActiveView) SetActiveView(m_pActiveView, TRUE);
  if (bMakeVisible) ActivateFrame();
  OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
  if (!m_pWidget) return;
  if (nCmdShow == -1)
    m_pWidget->show();
  else
    ShowWindow(nCmdShow);
  m_pWidget->raise();
}

// Offers the command to the active view, which passes it on to its document, and then to the frame
// itself. The first one that handles it ends the search.
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CView* view = GetActiveView()) {
    if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  }
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  // Only the main frame passes commands on to the application.
  if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this)
    if (app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return FALSE;
}

BOOL CFrameWnd::SendCommand(UINT nID) {
  // A disabled command does nothing, as a greyed menu item does.
  CCmdUI state;
  state.m_nID = nID;
  // Runs the command's update handler first; TRUE also disables a command that has no handler.
  // m_bEnabled is trusted only when m_bEnableChanged says that something has set it.
  state.DoUpdate(this, TRUE);
  if (state.m_bEnableChanged && !state.m_bEnabled) return FALSE;
  return OnCommand(nID, CN_COMMAND);
}

void CFrameWnd::UpdateCommandState(CCmdUI& state) { state.DoUpdate(this, TRUE); }

// Hidden bars are skipped, so their buttons can be out of date until the first idle round after
// they are shown.
void CFrameWnd::OnIdleUpdateCmdUI() {
  for (CControlBar* bar : m_bars) {
    if (bar->GetBarWidget() && bar->GetBarWidget()->isHidden()) continue;
    bar->OnUpdateCmdUI(this, TRUE);
  }
}

BOOL CFrameWnd::PreTranslateMessage(MSG* pMsg) {
  if (m_hAccelTable && TranslateAccelerator(GetSafeHwnd(), m_hAccelTable, pMsg)) return TRUE;
  return FALSE;
}

// Builds the Qt menus from m_pShownMenu, which can be the menu of an MDI child. The result is a
// copy, so a change to the CMenu's items shows only after another call.
void CFrameWnd::BuildMenuBar() {
  auto* main = qobject_cast<QMainWindow*>(m_pWidget);
  if (!main) return;
  QMenuBar* bar = main->menuBar();
  bar->clear();
  if (!m_pShownMenu) return;
  CMenu& shown = *m_pShownMenu;
  // A std::function, since a lambda cannot call itself by name. It exists only during the build,
  // so the handlers connected below capture this and into but never fill.
  std::function<void(QMenu*, CMenu*)> fill = [&](QMenu* into, CMenu* from) {
    for (int i = 0; i < from->GetMenuItemCount(); ++i) {
      CString text;
      from->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
      const UINT state = from->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION);
      if (state & MF_POPUP) {
        QMenu* sub = into->addMenu(ToQ(text).replace('\t', QString()));
        fill(sub, from->GetSubMenu(i));
        continue;
      }
      if (state & MF_SEPARATOR) {
        into->addSeparator();
        continue;
      }
      const UINT id = from->GetMenuItemID(i);
      QString label = ToQ(text);
      QString shortcut;
      // "Save\tCtrl+S" is split at the tab and put together again below. Qt shows what follows a
      // tab in the shortcut column without binding the key, which is left to the accelerator
      // table.
      if (int tab = label.indexOf('\t'); tab >= 0) {
        shortcut = label.mid(tab + 1);
        label = label.left(tab);
      }
      QAction* action = into->addAction(label + (shortcut.isEmpty() ? QString() : QStringLiteral("\t") + shortcut));
      action->setProperty(kCommandProperty, id);
      QObject::connect(action, &QAction::triggered, main, [this, id] { SendCommand(id); });
    }
    // The states are refreshed each time the menu opens, so its items need no update on idle.
    QObject::connect(into, &QMenu::aboutToShow, into, [this, into] {
      for (QAction* action : into->actions()) {
        bool ok = false;
        const UINT id = action->property(kCommandProperty).toUInt(&ok);
        if (!ok || action->isSeparator()) continue;
        ZorvActionCmdUI state(action);
        state.m_nID = id;
        state.DoUpdate(this, TRUE);
      }
    });
  };
  for (int i = 0; i < shown.GetMenuItemCount(); ++i) {
    CString text;
    shown.GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
    CMenu* sub = shown.GetSubMenu(i);
    if (!sub) continue;
    QMenu* menu = bar->addMenu(ToQ(text));
    fill(menu, sub);
  }
}

void CFrameWnd::DrawMenuBar() { BuildMenuBar(); }

void CFrameWnd::OnInitMenu(CMenu*) {}

void CFrameWnd::EnableDocking(DWORD dwDockStyle) { m_dwDockStyle = dwDockStyle; }

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, LPCRECT lpRect) {
  QMainWindow* main = MainWindowOf(this);
  if (!main || !pBar || !pBar->GetBarWidget()) return;
  QToolBar* bar = pBar->GetBarWidget();
  const Qt::ToolBarArea area = AreaOf(nDockBarID ? nDockBarID : (pBar->GetBarStyle() & CBRS_ALIGN_ANY));
  // Taking a bar out with removeToolBar hides it, so the earlier state is remembered and restored
  // below.
  const bool wasHidden = bar->isHidden();
  if (!lpRect) {
    main->addToolBar(area, bar);
  } else {
    // Join the row of a bar in the same area whose y (x for side bars) is the
    // same, before the first bar of that row further along; else a new row.
    const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
    // For a bar asked to left 0, top 0 with another one docked at left 200, top 0: across is 0 for
    // both, so they share a row, and 200 > 0 puts the new bar before the other.
    const int along = horizontal ? lpRect->left : lpRect->top;
    const int across = horizontal ? lpRect->top : lpRect->left;
    QToolBar* before = nullptr;
    bool rowFound = false;
    for (CControlBar* other : m_bars) {
      QToolBar* ob = other->GetBarWidget();
      if (!ob || ob == bar || ob->isFloating() || main->toolBarArea(ob) != area) continue;
      auto it = other->m_dockRect;  // placement at which the other bar was docked
      if (!other->m_bDockRectSet) continue;
      const int oAcross = horizontal ? it.top : it.left;
      const int oAlong = horizontal ? it.left : it.top;
      if (oAcross != across) continue;
      rowFound = true;
      if (oAlong > along && (!before || oAlong < (horizontal ? before->x() : before->y()))) before = ob;
    }
    main->removeToolBar(bar);
    if (before) {
      main->insertToolBar(before, bar);
    } else {
      if (!rowFound) main->addToolBarBreak(area);
      main->addToolBar(area, bar);
    }
    // The requested place is stored, not the one Qt gives, because later calls compare their
    // rectangle with it to find the row.
    pBar->m_dockRect = *lpRect;
    pBar->m_bDockRectSet = true;
  }
  if (!wasHidden) bar->show();
  // An explicit placement overrides wrapping: the bar no longer counts as the start of a wrapped
  // row.
  std::erase(m_wrappedBars, bar);
  WrapBarRows();
}

void CFrameWnd::FloatControlBar(CControlBar* pBar, CPoint point, DWORD) {
  if (!pBar || !pBar->GetBarWidget()) return;
  QToolBar* bar = pBar->GetBarWidget();
  const bool wasHidden = bar->isHidden();
  // Changing the window flags makes the bar a window of its own and hides it, hence wasHidden.
  bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
  bar->move(point.x, point.y);
  pBar->m_bDockRectSet = false;
  if (!wasHidden) bar->show();
  std::erase(m_wrappedBars, bar);
  WrapBarRows();
}

void CFrameWnd::DockBarRows(UINT nDockBarID, const std::vector<std::vector<CControlBar*>>& rows) {
  QMainWindow* main = MainWindowOf(this);
  if (!main) return;
  const Qt::ToolBarArea area = AreaOf(nDockBarID);
  // removeToolBar hides a bar, so each one's state is kept here. All the bars are taken out before
  // the first is placed, so that the rows are built from nothing.
  std::vector<std::pair<QToolBar*, bool>> placed;
  for (const auto& row : rows)
    for (CControlBar* bar : row)
      if (bar && bar->GetBarWidget()) {
        placed.emplace_back(bar->GetBarWidget(), bar->GetBarWidget()->isHidden());
        main->removeToolBar(bar->GetBarWidget());
      }
  // The bars that stay docked on this edge keep their places after the rows.
  bool first = true;
  for (const auto& row : rows) {
    if (row.empty()) continue;
    // A break goes before each row except the first: {A, B}, {C} becomes A, B, break, C.
    if (!first) main->addToolBarBreak(area);
    first = false;
    for (CControlBar* bar : row) {
      if (!bar || !bar->GetBarWidget()) continue;
      QToolBar* tb = bar->GetBarWidget();
      tb->setWindowFlags(Qt::Widget);
      main->addToolBar(area, tb);
      // Without a stored rectangle, a later DockControlBar with a rectangle does not match its row
      // against this bar.
      bar->m_bDockRectSet = false;
    }
  }
  for (auto& [tb, hidden] : placed) {
    tb->setVisible(!hidden);
    std::erase(m_wrappedBars, tb);
  }
  WrapBarRows();
}

// Breaks rows of docked bars that are too long for the window and joins them again when there is
// room. For each edge it measures the shown bars, works out the rows as asked for with the help of
// m_wrappedBars, lets each flow into the room and rebuilds the edge only if the row starts differ.
void CFrameWnd::WrapBarRows() {
  QMainWindow* main = MainWindowOf(this);
  // Rows are measured once the window shows them.
  if (!main || !main->isVisible() || m_bWrappingBars) return;
  // Moving bars can change sizes and lead back here through resizeEvent; the flag ends that
  // recursion.
  m_bWrappingBars = true;
  if (main->layout()) main->layout()->activate();
  // The room between bars in a row.
  constexpr int kGap = 4;
  for (Qt::ToolBarArea area : {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea}) {
    const bool horizontal = area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea;
    const QWidget* central = main->centralWidget();
    // Side bars stand between the top and bottom bars, so they have only the height of the central
    // widget.
    const int room = horizontal ? main->width() : (central ? central->height() : main->height());
    if (room <= 0) continue;
    struct Item {
      QToolBar* bar;
      int across, along, length;
    };
    std::vector<Item> items;
    bool hiddenStay = false;
    for (CControlBar* cb : m_bars) {
      QToolBar* tb = cb->GetBarWidget();
      if (!tb || tb->isFloating() || main->toolBarArea(tb) != area) continue;
      if (tb->isHidden()) {
        hiddenStay = true;
        continue;
      }
      const QRect g = tb->geometry();
      // The wished size is measured, since the geometry of a bar that Qt has squeezed would be too
      // short.
      const QSize hint = tb->sizeHint();
      items.push_back({tb, horizontal ? g.y() : g.x(), horizontal ? g.x() : g.y(),
                       horizontal ? hint.width() : hint.height()});
    }
    if (items.empty()) continue;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      return a.across != b.across ? a.across < b.across : a.along < b.along;
    });
    // The rows as placed, and the rows as they were asked for: a row that
    // wrapping started belongs to the one before it.
    std::vector<size_t> shownStarts, wantedStarts;
    std::vector<std::vector<size_t>> rows;
    for (size_t i = 0; i < items.size(); ++i) {
      const bool newLine = i == 0 || items[i].across != items[i - 1].across;
      if (newLine) shownStarts.push_back(i);
      const bool wrapped = std::find(m_wrappedBars.begin(), m_wrappedBars.end(), items[i].bar) != m_wrappedBars.end();
      // A row whose first bar is in m_wrappedBars is added to the row before it, so that a wider
      // window can join the two again.
      if (rows.empty() || (newLine && !wrapped)) rows.emplace_back();
      rows.back().push_back(i);
    }
    // Each row flows into as many rows as the room needs.
    std::vector<size_t> wrappedStarts;
    for (const auto& row : rows) {
      int used = 0;
      for (size_t k = 0; k < row.size(); ++k) {
        // With room 500 and three bars of 200, each takes 204 with the gap: two make 408, and 408
        // + 204 = 612 is too much, so the third starts a new row. A single bar longer than the
        // room still gets its place, since k == 0 never wraps.
        const int length = items[row[k]].length + kGap;
        if (k == 0) {
          wantedStarts.push_back(row[k]);
        } else if (used + length > room) {
          wantedStarts.push_back(row[k]);
          wrappedStarts.push_back(row[k]);
          used = 0;
        }
        used += length;
      }
    }
    // Nothing to move: leaving here avoids flicker and lets the passes after a resize come to
    // rest.
    if (wantedStarts == shownStarts) continue;
    for (const Item& item : items) {
      main->removeToolBar(item.bar);
      std::erase(m_wrappedBars, item.bar);
    }
    // Hidden bars keep their rows; the rows placed here follow them.
    bool first = !hiddenStay;
    size_t next = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      // next walks through wantedStarts along with i, so a bar whose index is a start gets a break
      // before it.
      if (next < wantedStarts.size() && wantedStarts[next] == i) {
        if (!first) main->addToolBarBreak(area);
        ++next;
      }
      first = false;
      main->addToolBar(area, items[i].bar);
      items[i].bar->show();
      if (std::find(wrappedStarts.begin(), wrappedStarts.end(), i) != wrappedStarts.end())
        m_wrappedBars.push_back(items[i].bar);
    }
  }
  if (main->layout()) main->layout()->activate();
  m_bWrappingBars = false;
}

CPoint CFrameWnd::GetBarScreenPos(CControlBar* pBar) const {
  if (!pBar || !pBar->GetBarWidget()) return CPoint(0, 0);
  const QPoint p = pBar->GetBarWidget()->mapToGlobal(QPoint(0, 0));
  return CPoint(p.x(), p.y());
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL) {
  if (!pBar || !pBar->GetBarWidget()) return;
  // True when the state really changes: a hidden bar is to be shown or a shown one hidden. Only
  // then can the rows need new wrapping.
  const bool changed = pBar->GetBarWidget()->isHidden() == (bShow != FALSE);
  pBar->GetBarWidget()->setVisible(bShow != FALSE);
  if (changed) WrapBarRows();
}

void CFrameWnd::RecalcLayout(BOOL) {
  if (m_pWidget) m_pWidget->updateGeometry();
}

void CFrameWnd::DragAcceptFiles(BOOL bAccept) {
  if (m_pWidget) m_pWidget->setAcceptDrops(bAccept != FALSE);
}

void CFrameWnd::OnDropFiles(const std::vector<CString>&, CPoint) {}

// Runs when the user closes the window. The main frame closes all documents and ends the program;
// another frame closes its document if no other frame shows it, else only itself.
void CFrameWnd::OnClose() {
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd == this) {
    // Saving was cancelled or failed. Nothing has been closed yet, so the program goes on
    // unchanged.
    if (!app->SaveAllModified()) return;
    app->CloseAllDocuments(FALSE);
    DestroyWindow();
    return;
  }
  // A frame of a document: the document closes with its last frame.
  CDocument* doc = GetActiveDocument();
  if (doc) {
    int frames = 0;
    for (CView* view : AfxGetDocumentViews(doc))
      if (view->GetParentFrame() != this) ++frames;
    if (frames == 0) {
      if (!doc->CanCloseFrame()) return;
      // OnCloseDocument can lead to CloseAllViews, which destroys this frame, so nothing of the
      // object is used afterwards.
      doc->OnCloseDocument();
      return;
    }
  }
  DestroyWindow();
}

// Ends in PostNcDestroy, which deletes the frame unless a derived class overrides it, so a caller
// must not use the frame afterwards. m_bClosing makes a nested call return FALSE instead of
// destroying it twice.
BOOL CFrameWnd::DestroyWindow() {
  if (!m_pWidget || m_bClosing) return FALSE;
  m_bClosing = true;
  CWinApp* app = AfxGetApp();
  const bool isMain = app && app->m_pMainWnd == this;
  QWidget* widget = m_pWidget;
  // Cut off first, so that hiding and deleting the window below cause no more calls into the
  // frame.
  if (auto* f = dynamic_cast<ZorvFrameWidget*>(widget)) f->Detach();
  if (auto* c = dynamic_cast<ZorvChildWidget*>(widget)) c->Detach();
  OnDestroy();
  // The views go with their frame, each told first as its window goes.
  std::vector<CView*> views;
  // ~CView takes itself out of the frame's m_views, which would change the list under the loop, so
  // the loops run on a local one.
  views.swap(m_views);
  m_pActiveView = nullptr;
  for (CView* view : views) view->OnDestroy();
  for (CView* view : views) delete view;
  DetachWidget();
  widget->hide();
  // Destroying often starts in an event of this very widget, such as closeEvent, so it may be
  // deleted only after that has returned.
  widget->deleteLater();
  if (isMain) {
    // Cleared before the loop is told to end, so that AfxGetMainFrame gives null and no longer
    // this frame.
    app->m_pMainWnd = nullptr;
    AfxQuitEventLoop(0);
  }
  PostNcDestroy();
  return TRUE;
}

// Fits frames made with new. A derived class whose objects live elsewhere must override this.
void CFrameWnd::PostNcDestroy() { delete this; }

BOOL CFrameWnd::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) { return CWnd::OnNotify(nID, pNMHDR, pResult); }

// ---------------------------------------------------------------- MDI

namespace {

// The area between the bars: the reserved strip at its left and the MDI
// client; tells the frame when it moved or changed its size.
class ZorvClientArea : public QWidget {
 public:
  explicit ZorvClientArea(ZorvFrameWidget* owner) : QWidget(owner), m_owner(owner) {}

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    Notify();
  }
  void moveEvent(QMoveEvent* e) override {
    QWidget::moveEvent(e);
    Notify();
  }

 private:
  // Only while the frame still owns its window.
  void Notify() {
    if (auto* frame = dynamic_cast<CMDIFrameWnd*>(m_owner->Frame())) frame->OnClientAreaChanged();
  }
  ZorvFrameWidget* m_owner;
};

}  // namespace

// The central widget holds a row of two: the reserve, of width 0 until SetClientReserveWidth
// changes it, and the MDI area, which takes all remaining room.
QWidget* CMDIFrameWnd::MakeFrameWidget(CWnd*) {
  auto* main = new ZorvFrameWidget(this);
  auto* client = new ZorvClientArea(main);
  auto* row = new QHBoxLayout(client);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_pReserve = new QWidget(client);
  m_pReserve->setObjectName(QStringLiteral("clientReserve"));
  m_pReserve->setFixedWidth(0);
  row->addWidget(m_pReserve);
  m_pArea = new QMdiArea(client);
  m_pArea->setObjectName(QStringLiteral("mdiClient"));
  m_pArea->setBackground(QBrush(QColor(128, 128, 128)));
  row->addWidget(m_pArea, 1);
  main->setCentralWidget(client);
  QObject::connect(m_pArea, &QMdiArea::subWindowActivated, main, [this](QMdiSubWindow* sub) {
    // Qt also sends null when no sub-window is active any more; title and views then stay as they
    // are.
    if (!sub) return;
    if (auto* child = dynamic_cast<CMDIChildWnd*>(ZorvWindowBridge::WindowOf(sub))) {
      if (CView* view = child->GetActiveView()) view->OnActivateView(TRUE, view, nullptr);
      OnUpdateFrameTitle(TRUE);
    }
  });
  return main;
}

void CMDIFrameWnd::SetClientReserveWidth(int cx) {
  if (!m_pReserve) return;
  cx = std::max(cx, 0);
  if (m_pReserve->width() == cx && m_pReserve->minimumWidth() == cx) return;
  m_pReserve->setFixedWidth(cx);
  // The MDI client takes its new size at once, so that the children are
  // measured against it.
  if (QWidget* client = m_pReserve->parentWidget())
    if (QLayout* layout = client->layout()) layout->activate();
}

int CMDIFrameWnd::GetClientReserveWidth() const { return m_pReserve ? m_pReserve->minimumWidth() : 0; }

// In the coordinates of the frame's window, with right and bottom one past the last pixel: an area
// of 800 by 500 at (0, 60) gives 0, 60, 800, 560.
CRect CMDIFrameWnd::GetClientAreaRect() const {
  QWidget* client = m_pReserve ? m_pReserve->parentWidget() : nullptr;
  if (!client || !m_pWidget) return CRect();
  const QPoint topLeft = client->mapTo(m_pWidget, QPoint(0, 0));
  return CRect(topLeft.x(), topLeft.y(), topLeft.x() + client->width(), topLeft.y() + client->height());
}

// In creation order, on which MDIGetActive relies when it takes the last one as the newest.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const {
  std::vector<CMDIChildWnd*> out;
  if (!m_pArea) return out;
  for (QMdiSubWindow* sub : m_pArea->subWindowList(QMdiArea::CreationOrder))
    if (auto* child = dynamic_cast<CMDIChildWnd*>(ZorvWindowBridge::WindowOf(sub))) out.push_back(child);
  return out;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* pbMaximized) const {
  if (pbMaximized) *pbMaximized = FALSE;
  if (!m_pArea) return nullptr;
  QMdiSubWindow* sub = m_pArea->activeSubWindow();
  // The area can be without an active sub-window while the program's window is inactive; the
  // current one still names the child that was last active.
  if (!sub) sub = m_pArea->currentSubWindow();
  auto* child = sub ? dynamic_cast<CMDIChildWnd*>(ZorvWindowBridge::WindowOf(sub)) : nullptr;
  if (!child) {
    // Before the area has activated anything: the newest child.
    auto children = GetChildFrames();
    if (!children.empty()) child = children.back();
  }
  if (child && pbMaximized && child->GetQWidget()) *pbMaximized = child->GetQWidget()->isMaximized();
  return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* pWndActivate) {
  if (auto* child = dynamic_cast<CMDIChildWnd*>(pWndActivate)) child->MDIActivate();
}

void CMDIFrameWnd::MDITile() {
  if (m_pArea) m_pArea->tileSubWindows();
}

void CMDIFrameWnd::MDICascade() {
  if (m_pArea) m_pArea->cascadeSubWindows();
}

void CMDIFrameWnd::OnIdleUpdateCmdUI() {
  CMDIChildWnd* child = MDIGetActive();
  // A child with a menu of its own shows it in the main frame's menu bar. The bar is rebuilt only
  // when the menu to show changes, not on each round.
  CMenu* want = child && child->GetOwnMenu() ? child->GetOwnMenu() : &m_menu;
  if (want != m_pShownMenu) {
    m_pShownMenu = want;
    BuildMenuBar();
  }
  // WM_INITMENU's work (the menus' own items) runs on idle here, since a
  // menu bar's menus open without asking the frame first.
  OnInitMenu(GetMenu());
  CFrameWnd::OnIdleUpdateCmdUI();
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
  CMDIChildWnd* child = MDIGetActive();
  return child ? static_cast<CFrameWnd*>(child) : this;
}

CView* CMDIFrameWnd::GetActiveView() const {
  CMDIChildWnd* child = MDIGetActive();
  return child ? child->GetActiveView() : nullptr;
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The active child (its view, the view's document, the child itself) first.
  if (CMDIChildWnd* child = MDIGetActive()) {
    if (child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  }
  // CWnd's version, not CFrameWnd's: that one would ask GetActiveView, which is the child's view,
  // and offer it the command a second time.
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  if (CWinApp* app = AfxGetApp(); app && app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return FALSE;
}

QWidget* CMDIChildWnd::MakeFrameWidget(CWnd*) { return new ZorvChildWidget(this); }

BOOL CMDIChildWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext) {
  auto* parent = dynamic_cast<CMDIFrameWnd*>(pParentWnd ? pParentWnd : (AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr));
  if (!parent || !parent->GetMDIArea()) return FALSE;
  if (!CFrameWnd::LoadFrame(nIDResource, dwDefaultStyle, parent, pContext)) return FALSE;
  auto* sub = static_cast<ZorvChildWidget*>(m_pWidget);
  // Only a child with WS_CAPTION gets a title bar and its buttons. The others are frameless, which
  // HasCaption reads back from these flags.
  Qt::WindowFlags flags = Qt::SubWindow;
  if (dwDefaultStyle & WS_CAPTION) {
    flags |= Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dwDefaultStyle & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (dwDefaultStyle & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  } else {
    flags |= Qt::FramelessWindowHint;
  }
  sub->setWindowFlags(flags);
  if (m_pActiveView && m_pActiveView->GetQWidget()) sub->setWidget(m_pActiveView->GetQWidget());
  parent->GetMDIArea()->addSubWindow(sub, flags);
  sub->resize(320, 240);
  return TRUE;
}

bool CMDIChildWnd::HasCaption() const {
  return m_pWidget && !(m_pWidget->windowFlags() & Qt::FramelessWindowHint);
}

CMDIFrameWnd* CMDIChildWnd::GetMDIFrame() const { return dynamic_cast<CMDIFrameWnd*>(m_pParentWnd); }

void CMDIChildWnd::MDIActivate() {
  auto* sub = qobject_cast<QMdiSubWindow*>(m_pWidget);
  CMDIFrameWnd* frame = GetMDIFrame();
  if (sub && frame && frame->GetMDIArea()) frame->GetMDIArea()->setActiveSubWindow(sub);
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

void CMDIChildWnd::BringToTop() {
  if (m_pWidget) m_pWidget->raise();
}

// Stops at the child: the application is not asked here, because the MDI frame does that after its
// active child.
BOOL CMDIChildWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CView* view = GetActiveView()) {
    if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  }
  return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL bAddToTitle) {
  if (!m_pWidget || !bAddToTitle) return;
  if (CDocument* doc = GetActiveDocument()) m_pWidget->setWindowTitle(ToQ(doc->GetTitle()));
}

void CMDIChildWnd::ActivateFrame(int nCmdShow) {
  CFrameWnd::ActivateFrame(nCmdShow);
  MDIActivate();
}

// ---------------------------------------------------------------- views

class ZorvDocumentViews : public IDocumentViews {
 public:
  // In creation order and not owned: the frames delete the views. A document has one such object,
  // which lasts until CloseAllViews.
  std::vector<CView*> views;
  void UpdateAllViews(CDocument*, CView* pSender, LPARAM lHint, CObject* pHint) override {
    // Loops over a copy, since an OnUpdate that opens another view would change the list
    // meanwhile.
    for (CView* v : std::vector<CView*>(views))
      if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
  }
  void OnTitleChanged(CDocument*) override {
    for (CView* v : views)
      if (CFrameWnd* f = v->GetParentFrame()) f->OnUpdateFrameTitle(TRUE);
    if (CFrameWnd* main = AfxGetMainFrame()) main->OnUpdateFrameTitle(TRUE);
  }
  BOOL CanCloseFrames(CDocument*) override { return TRUE; }
  void CloseAllViews(CDocument* pDocument) override;
};

namespace {
std::map<CDocument*, ZorvDocumentViews*>& TheDocumentViews() {
  static std::map<CDocument*, ZorvDocumentViews*> map;
  return map;
}
}  // namespace

// The order matters: the entry leaves the map and each view forgets its document first, so ~CView
// does not touch a list that is going away. Then each frame is destroyed once, with the views in
// it. The object deletes itself last, so the caller must drop its pointer.
void ZorvDocumentViews::CloseAllViews(CDocument* pDocument) {
  TheDocumentViews().erase(pDocument);
  std::vector<CFrameWnd*> frames;
  for (CView* v : views) {
    v->m_pDocument = nullptr;
    if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
      frames.push_back(f);
  }
  views.clear();
  for (CFrameWnd* f : frames) f->DestroyWindow();
  delete this;
}

std::vector<CView*> AfxGetDocumentViews(CDocument* pDocument) {
  auto it = TheDocumentViews().find(pDocument);
  return it == TheDocumentViews().end() ? std::vector<CView*>{} : it->second->views;
}

CView::CView() = default;

// Takes itself out of the document's list and the frame's, so that neither keeps a dead pointer.
// Either link can be null, as m_pDocument is after CloseAllViews.
CView::~CView() {
  if (m_pDocument) {
    auto it = TheDocumentViews().find(m_pDocument);
    if (it != TheDocumentViews().end()) {
      auto& v = it->second->views;
      v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
  }
  if (m_pFrame) {
    if (m_pFrame->m_pActiveView == this) m_pFrame->m_pActiveView = nullptr;
    auto& v = m_pFrame->m_views;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

CFrameWnd* CView::GetParentFrame() const { return m_pFrame; }

BOOL CView::Create(CFrameWnd* pFrame, CCreateContext* pContext) {
  if (!pFrame || m_pWidget) return FALSE;
  m_pFrame = pFrame;
  auto* widget = new ZorvPaintWidget(this, pFrame->GetQWidget(), Qt::Widget);
  widget->setFocusPolicy(Qt::StrongFocus);
  widget->setMinimumSize(16, 16);
  AttachWidget(widget, ZorvCtlKind::Window, AFX_IDW_PANE_FIRST, pFrame);
  if (pContext && pContext->m_pCurrentDoc) {
    m_pDocument = pContext->m_pCurrentDoc;
    auto& entry = TheDocumentViews()[m_pDocument];
    // operator[] has added a null pointer for a new document, which is filled here; a second view
    // of the document joins the same list.
    if (!entry) entry = new ZorvDocumentViews;
    entry->views.push_back(this);
  }
  return TRUE;
}

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(); }

void CView::OnPaint() {
  CPaintDC dc(this);
  OnDraw(&dc);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------- the shell

namespace {

class ZorvFrameShell : public IFrameworkShell {
 public:
  // Makes the frame from the template's run-time class. LoadFrame creates the view and
  // CView::Create enters it in the map, so the list is looked up only afterwards. A second frame
  // for the same document gets the same list.
  IDocumentViews* CreateDocumentFrame(CDocTemplate* tmpl, CDocument* doc) override {
    if (!tmpl || !tmpl->m_pFrameClass) return nullptr;
    CObject* obj = tmpl->m_pFrameClass->CreateObject();
    auto* frame = dynamic_cast<CFrameWnd*>(obj);
    if (!frame) {
      delete obj;
      return nullptr;
    }
    CCreateContext context;
    context.m_pNewViewClass = tmpl->m_pViewClass;
    context.m_pCurrentDoc = doc;
    context.m_pNewDocTemplate = tmpl;
    CWinApp* app = AfxGetApp();
    if (!frame->LoadFrame(tmpl->m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, app ? app->m_pMainWnd : nullptr,
                          &context)) {
      delete frame;
      return nullptr;
    }
    auto it = TheDocumentViews().find(doc);
    if (it == TheDocumentViews().end()) {
      // A frame without a view still belongs to the document.
      auto* entry = new ZorvDocumentViews;
      TheDocumentViews()[doc] = entry;
      return entry;
    }
    return it->second;
  }
  void InitialUpdateFrame(CDocTemplate*, CDocument* doc, BOOL bMakeVisible) override {
    std::vector<CFrameWnd*> frames;
    for (CView* v : AfxGetDocumentViews(doc))
      if (CFrameWnd* f = v->GetParentFrame(); f && std::find(frames.begin(), frames.end(), f) == frames.end())
        frames.push_back(f);
    for (CFrameWnd* f : frames) f->InitialUpdateFrame(doc, bMakeVisible);
  }
  BOOL PromptFileName(CString& fileName, UINT nIDSTitle, DWORD, BOOL bOpenFileDialog, CDocTemplate*) override {
    // Without a display nobody can answer a dialog, so this counts as cancelled. fileName changes
    // only when a file was chosen.
    if (AfxIsHeadless()) return FALSE;
    CString title = AfxFrameworkString(nIDSTitle);
    const QString filter = QStringLiteral("Zorv Studio World File (*.zvw);;All files (*)");
    QString chosen = bOpenFileDialog ? QFileDialog::getOpenFileName(nullptr, ToQ(title), ToQ(fileName), filter)
                                     : QFileDialog::getSaveFileName(nullptr, ToQ(title), ToQ(fileName), filter);
    if (chosen.isEmpty()) return FALSE;
    fileName = FromQ(chosen);
    return TRUE;
  }
  int RunMessageLoop(CWinApp* app) override {
    if (!app->m_pMainWnd) return 0;
    // Lives exactly as long as the loop, and its destructor removes the event filter. The loop
    // ends when the main frame's DestroyWindow calls AfxQuitEventLoop.
    IdleDriver idle(app);
    return AfxRunEventLoop();
  }
};

}  // namespace

// The shell is static because only its address is handed over, which must stay valid while the
// program runs.
void AfxInstallFrameShell() {
  static ZorvFrameShell shell;
  AfxEnsureUiApplication();
  AfxSetFrameworkShell(&shell);
}

CFrameWnd* AfxGetMainFrame() {
  CWinApp* app = AfxGetApp();
  return app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
}

// fn runs on a later pass of the event loop and not inside this call, so it may destroy objects
// that the caller is still using. Without a running loop it does not run.
void AfxPostCall(std::function<void()> fn) {
  AfxEnsureUiApplication();
  QTimer::singleShot(0, qApp, std::move(fn));
}
