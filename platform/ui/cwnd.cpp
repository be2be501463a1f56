// CWnd over QWidget, the message-map dispatch and the layer's event filter.
#include "platform/ui/cwnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <set>
#include <cstdlib>

#include "platform/ui/controls.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/uiapp.h"

// Puts MFC-style windows on Qt widgets: a bound widget carries a pointer to its CWnd in a dynamic
// property, and the CWnd holds the widget. An event filter on the application turns Qt key, mouse,
// focus, move and state events into calls on the CWnd found through that property; keys and button
// presses go through PreTranslateMessage first. AttachWidget makes the link, and DetachWidget or
// the widget's destroyed signal ends it, after which the widget operations see a null m_pWidget
// and do nothing. Control notifications travel the other way, from the control to the OnCommand of
// a window above it. Mouse capture and simulated keys are shared by the whole process.
BOOL ZorvCallPreTranslateHook(MSG* pMsg);  // uiapp.cpp
void ZorvNoteWindowState(QWidget* pWidget);  // uiapp.cpp

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace {
// The only way back from a widget to its CWnd. AttachWidget sets the property and DetachWidget
// removes it, so code that holds just a QObject must go through WindowOf.
const char kWindowProperty[] = "zorvCWnd";

// Gives exclusive right and bottom edges, as a RECT has them. A left of 10 and a width of 100 give
// right = 110, where QRect::right() would say 109.
void FromQRect(const QRect& q, LPRECT r) {
  r->left = q.left();
  r->top = q.top();
  r->right = q.left() + q.width();
  r->bottom = q.top() + q.height();
}
}  // namespace

// Drops the ampersand that marks a shortcut letter and keeps a doubled one as a single character:
// "&File" gives "File" and "Save && Exit" gives "Save & Exit". A lone ampersand at the end is
// dropped too.
QString StripMnemonic(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        // Consumes the second half of the pair. Without this step "&&&&" would give three
        // ampersands instead of two.
        ++i;
      }
      continue;
    }
    out += text[i];
  }
  return out;
}

// ------------------------------------------------------------------ bridge

CWnd* ZorvWindowBridge::WindowOf(const QObject* pObject) {
  if (!pObject) return nullptr;
  QVariant v = pObject->property(kWindowProperty);
  if (!v.isValid()) return nullptr;
  return static_cast<CWnd*>(v.value<void*>());
}

// Begins with the object itself, then climbs its parents, so an inner widget with no binding of
// its own resolves to the control or window around it.
CWnd* ZorvWindowBridge::NearestWindow(const QObject* pObject) {
  for (const QObject* o = pObject; o; o = o->parent())
    if (CWnd* w = WindowOf(o)) return w;
  return nullptr;
}

// Stores a plain pointer and takes no ownership. A second Bind on the same widget overwrites the
// first, which is why DetachWidget checks whose pointer is there before clearing it.
void ZorvWindowBridge::Bind(CWnd* pWnd, QWidget* pWidget) {
  pWidget->setProperty(kWindowProperty, QVariant::fromValue(static_cast<void*>(pWnd)));
}

// The target's OnCommand runs before this returns, so a handler can change or close things while
// the caller is still at work.
void ZorvWindowBridge::Notify(CWnd* pControl, UINT nCode) {
  if (!pControl) return;
  if (CWnd* target = pControl->GetNotifyTarget()) target->OnCommand(pControl->m_nID, nCode);
}

// The position travels as UINT, so -1 arrives as 0xFFFFFFFF; a handler for a range that goes below
// zero has to cast it back to int.
void ZorvWindowBridge::Scroll(CWnd* pControl, bool bVertical, UINT nSBCode, int nPos) {
  CWnd* target = pControl ? pControl->GetNotifyTarget() : nullptr;
  if (!target) return;
  auto* bar = dynamic_cast<CScrollBar*>(pControl);
  if (bVertical)
    target->OnVScroll(nSBCode, static_cast<UINT>(nPos), bar ? bar : reinterpret_cast<CScrollBar*>(pControl));
  else
    target->OnHScroll(nSBCode, static_cast<UINT>(nPos), bar ? bar : reinterpret_cast<CScrollBar*>(pControl));
}

void ZorvWindowBridge::Paint(CWnd* pWnd) {
  if (pWnd) pWnd->OnPaint();
}

void ZorvWindowBridge::Timer(CWnd* pWnd, UINT_PTR nID) {
  if (pWnd) pWnd->OnTimer(nID);
}

void ZorvWindowBridge::Resized(CWnd* pWnd, int cx, int cy) {
  if (pWnd) pWnd->OnSize(0, cx, cy);
}

// Tells a move by the user from one by the program by comparing the client origin with m_programX
// and m_programY. With (100, 80) stored, arriving at (100, 80) only calls OnMove, while (105, 80)
// on a visible window also marks a user move and starts the settle timer. OnMove is called in both
// cases.
void ZorvWindowBridge::Moved(CWnd* pWnd, QWidget* pWidget) {
  if (!pWnd || !pWidget) return;
  const QPoint client = pWidget->geometry().topLeft();
  const bool byProgram = client.x() == pWnd->m_programX && client.y() == pWnd->m_programY;
  if (!byProgram && pWidget->isVisible()) {
    pWnd->m_bUserMove = true;
    // Found by name among the direct children, so a widget gets one settle timer however many move
    // events arrive.
    auto* settle = pWidget->findChild<QTimer*>(QStringLiteral("zorvUserMoveSettle"), Qt::FindDirectChildrenOnly);
    if (!settle) {
      settle = new QTimer(pWidget);
      settle->setObjectName(QStringLiteral("zorvUserMoveSettle"));
      settle->setSingleShot(true);
      // The timer goes with its widget, so the window it finds is alive.
      QObject::connect(settle, &QTimer::timeout, pWidget, [pWidget] {
        CWnd* w = WindowOf(pWidget);
        // The window is looked up again when the timer fires, because the CWnd may have been
        // detached in the meantime. The flag is cleared before the callback, so OnExitSizeMove
        // already sees the move as finished.
        if (!w || !w->m_bUserMove) return;
        w->m_bUserMove = false;
        w->OnExitSizeMove();
      });
    }
    // Starting a running timer restarts it, so a drag ends in one OnExitSizeMove. With the default
    // of 300 ms, moves at 0, 100 and 200 ms give one call at about 500 ms.
    settle->start(CWnd::UserMoveSettleTime());
  }
  pWnd->OnMove(client.x(), client.y());
}

// Offers the maximised state to the window after Qt has entered it. TRUE from OnMaximizeRequest
// means the window dealt with the request and goes back to its normal size; FALSE, the default,
// leaves it maximised.
void ZorvWindowBridge::Maximised(CWnd* pWnd, QWidget* pWidget) {
  if (!pWnd || !pWidget || !pWidget->isMaximized()) return;
  QPointer<QWidget> guard(pWidget);
  if (!pWnd->OnMaximizeRequest()) return;
  // The window keeps its size; the request may have destroyed it.
  if (guard && guard->isMaximized()) guard->showNormal();
}

namespace {

// Letters map to their capital whatever the shift state, and function keys keep their distance
// from F1, so F5 gives VK_F1 + 4. A key without a mapping gives 0, and its message is still sent
// with wParam 0.
UINT VirtualKeyOf(const QKeyEvent* e) {
  const int key = e->key();
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    // Qt reports Shift+Tab as a key of its own. Both become VK_TAB, so a handler that cares about
    // direction must ask for the shift state.
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    default: return 0;
  }
}

// Turns keyboard and mouse events into messages for PreTranslateMessage and
// control focus changes into their notifications.
class ZorvEventFilter : public QObject {
 public:
  // Returning true stops the event before the widget sees it; false lets Qt carry on. The filter
  // sits on the application and so also sees objects that are not widgets, which is why the type
  // is tested before the casts to QWidget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease: {
        if (!watched->isWidgetType()) return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        if (IsPropagation(watched, event)) return false;  // the same event, passed on to a parent
        // With Alt held, the SYS forms of the messages are sent, so a handler that compares with
        // WM_KEYDOWN alone does not see Alt combinations.
        const bool alt = (ke->modifiers() & Qt::AltModifier) != 0;
        MSG msg{};
        msg.message = event->type() == QEvent::KeyPress ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                                        : (alt ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = VirtualKeyOf(ke);
        msg.hwnd = ZorvWindowBridge::HandleOf(static_cast<QWidget*>(watched));
        return ZorvWindowBridge::PreTranslate(watched, msg);
      }
      case QEvent::MouseButtonPress: {
        if (!watched->isWidgetType()) return false;
        if (IsPropagation(watched, event)) return false;
        auto* me = static_cast<QMouseEvent*>(event);
        MSG msg{};
        msg.message = me->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                      : me->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                         : WM_LBUTTONDOWN;
        msg.hwnd = ZorvWindowBridge::HandleOf(static_cast<QWidget*>(watched));
        // Screen coordinates, unlike the client point that MouseMessage works out. Key messages
        // leave pt at zero.
        msg.pt = {static_cast<LONG>(me->globalPosition().x()), static_cast<LONG>(me->globalPosition().y())};
        // PreTranslateMessage has the first say; the window's own handler runs only if the press
        // was not consumed. Moves, releases and double clicks go straight to MouseMessage.
        if (ZorvWindowBridge::PreTranslate(watched, msg)) return true;
        return ZorvWindowBridge::MouseMessage(static_cast<QWidget*>(watched), me);
      }
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick: {
        if (!watched->isWidgetType()) return false;
        if (IsPropagation(watched, event)) return false;
        return ZorvWindowBridge::MouseMessage(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
      }
      case QEvent::ContextMenu: {
        // The layer's windows hear of context-menu requests over their own
        // area; controls keep their own menus (an edit's, for example).
        CWnd* w = ZorvWindowBridge::WindowOf(watched);
        if (!w || w->GetControlKind() != ZorvCtlKind::Window) return false;
        auto* ce = static_cast<QContextMenuEvent*>(event);
        w->OnContextMenu(w, CPoint(ce->globalPos().x(), ce->globalPos().y()));
        return true;
      }
      case QEvent::Move:
        // Only top-level widgets report moves; a control moved inside its dialog gets no OnMove.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
          ZorvWindowBridge::Moved(ZorvWindowBridge::WindowOf(watched), static_cast<QWidget*>(watched));
        return false;
      case QEvent::WindowStateChange:
        if (watched->isWidgetType()) {
          ZorvNoteWindowState(static_cast<QWidget*>(watched));
          ZorvWindowBridge::Maximised(ZorvWindowBridge::WindowOf(watched), static_cast<QWidget*>(watched));
        }
        return false;
      case QEvent::Show:
      case QEvent::Hide:
        if (watched->isWidgetType()) ZorvNoteWindowState(static_cast<QWidget*>(watched));
        return false;
      case QEvent::FocusIn:
      case QEvent::FocusOut: {
        CWnd* w = ZorvWindowBridge::WindowOf(watched);
        if (!w) return false;
        auto* fe = static_cast<QFocusEvent*>(event);
        // Opening a popup, such as a menu, moves the focus only for a while, so it raises no
        // kill-focus or set-focus notification.
        if (fe->reason() == Qt::PopupFocusReason) return false;
        const bool in = event->type() == QEvent::FocusIn;
        // Windows of the layer hear only of losing the focus. The argument is null because the
        // window that gains the focus is not looked up.
        if (!in && w->GetControlKind() == ZorvCtlKind::Window) w->OnKillFocus(nullptr);
        switch (w->GetControlKind()) {
          case ZorvCtlKind::Edit: ZorvWindowBridge::Notify(w, in ? EN_SETFOCUS : EN_KILLFOCUS); break;
          case ZorvCtlKind::Combo: ZorvWindowBridge::Notify(w, in ? CBN_SETFOCUS : CBN_KILLFOCUS); break;
          case ZorvCtlKind::List: ZorvWindowBridge::Notify(w, in ? LBN_SETFOCUS : LBN_KILLFOCUS); break;
          default: break;
        }
        return false;
      }
      default:
        return false;
    }
  }

 private:
  // Qt hands an event that a widget ignores on to its parent with the same
  // event object; only the first receiver turns it into a message. A new
  // event may reuse the address of an old one, so the receiver must be an
  // ancestor of the last one as well.
  bool IsPropagation(QObject* watched, QEvent* event) {
    bool propagated = false;
    if (event == m_lastEvent && m_lastWatched && watched != m_lastWatched)
      for (QObject* o = m_lastWatched->parent(); o && !propagated; o = o->parent()) propagated = o == watched;
    // The stored receiver stays the first one while the event climbs. When an edit ignores a key,
    // its dialog and then any widget further up are each compared with the edit and recognised as
    // later stops of the same event.
    if (!propagated) {
      m_lastEvent = event;
      m_lastWatched = watched;
    }
    return propagated;
  }
  // Only compared, never dereferenced, because the event may be gone by the time of the next call.
  QEvent* m_lastEvent = nullptr;
  // Becomes null when the receiver is deleted; the next event then counts as new.
  QPointer<QObject> m_lastWatched;
};

}  // namespace

// Asks the application hook first, then each bound window from the receiver upwards. The first one
// that returns true ends the search and consumes the event.
bool ZorvWindowBridge::PreTranslate(QObject* pReceiver, MSG& msg) {
  if (ZorvCallPreTranslateHook(&msg)) return true;
  // From the window that gets the message up to its top-level window.
  for (QObject* o = pReceiver; o; o = o->parent()) {
    if (CWnd* w = WindowOf(o)) {
      if (w->PreTranslateMessage(&msg)) return true;
    }
    // Stops after the top-level widget has had its turn. An owned dialog has its owner as Qt
    // parent, and without this break the owner would see the dialog's keys too.
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
  }
  return false;
}

// With a capture in force, the mouse event goes to the capturing window whatever widget it hit,
// and the result is true so that the widget under the pointer does not react as well. Without a
// capture the result is false and Qt handles the event as usual.
bool ZorvWindowBridge::MouseMessage(QWidget* pWidget, QMouseEvent* e) {
  CWnd* target = CWnd::GetCapture();
  const bool captured = target != nullptr;
  if (!target) {
    // Windows of the layer (dialogs, pages, painted windows) get their own
    // mouse messages; controls keep theirs.
    target = WindowOf(pWidget);
    if (!target || target->GetControlKind() != ZorvCtlKind::Window) return false;
  }
  QWidget* w = target->GetQWidget();
  if (!w) return false;
  // Mapped from the screen into the target's client area, because a captured event may come from
  // another widget. The point can lie outside the window: a target at (200, 100) with the pointer
  // at (190, 130) gives (-10, 30).
  const QPoint p = w->mapFromGlobal(e->globalPosition().toPoint());
  const CPoint point(p.x(), p.y());
  UINT flags = 0;
  // buttons() is the state after the event: a press includes its own button in the flags, a
  // release no longer does.
  if (e->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (e->buttons() & Qt::RightButton) flags |= MK_RBUTTON;
  if (e->buttons() & Qt::MiddleButton) flags |= MK_MBUTTON;
  if (e->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (e->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  switch (e->type()) {
    case QEvent::MouseMove: target->OnMouseMove(flags, point); break;
    case QEvent::MouseButtonPress:
      if (e->button() == Qt::LeftButton) target->OnLButtonDown(flags, point);
      else if (e->button() == Qt::RightButton) target->OnRButtonDown(flags, point);
      break;
    case QEvent::MouseButtonRelease:
      if (e->button() == Qt::LeftButton) target->OnLButtonUp(flags, point);
      else if (e->button() == Qt::RightButton) target->OnRButtonUp(flags, point);
      break;
    // Qt sends the double click in place of the second press, so a window gets down, up, double
    // click, up, with no second OnLButtonDown.
    case QEvent::MouseButtonDblClick:
      if (e->button() == Qt::LeftButton) target->OnLButtonDblClk(flags, point);
      break;
    default: break;
  }
  return captured;
}

// Installs one filter per process. A call made before the application object exists does nothing
// and can be repeated later; after the first success further calls have no effect.
void ZorvWindowBridge::InstallEventFilter() {
  static ZorvEventFilter* filter = nullptr;
  if (filter || !QCoreApplication::instance()) return;
  filter = new ZorvEventFilter;
  QCoreApplication::instance()->installEventFilter(filter);
}

// ------------------------------------------------------------------ CWnd

namespace {

// A timer may be the one whose signal is running now: it is never deleted
// there, and its slot no longer reaches the window that owned it.
void RetireTimer(QTimer* timer) {
  timer->stop();
  QObject::disconnect(timer, nullptr, nullptr, nullptr);
  timer->deleteLater();
}

}  // namespace

CWnd::CWnd() = default;

CWnd::~CWnd() {
  ZorvDropBackBuffer(this);
  for (auto& [id, timer] : m_timers) RetireTimer(timer);
  m_timers.clear();
  // A window made by CreateEx goes with its object.
  if (auto* paint = dynamic_cast<ZorvPaintWidget*>(m_pWidget)) {
    paint->Detach();
    // Cuts the destroyed connection before the delete below, which would otherwise call
    // OnWidgetDestroyed on an object that is already being torn down.
    DetachWidget();
    delete paint;
    return;
  }
  // Any other kind of widget is only unbound here and lives on; deleting it is left to whoever
  // owns it.
  DetachWidget();
}

BOOL CWnd::OnCommand(UINT nID, UINT nCode) { return OnCmdMsg(nID, static_cast<int>(nCode), nullptr, nullptr); }

// Searches the message maps from the most derived class to the base, and the first entry with the
// same code and an ID range (both ends included) that holds nID wins. TRUE means a handler ran;
// the handler's own answer is in pResult. A null header is looked up as code 0.
BOOL CWnd::OnNotify(UINT nID, NMHDR* pNMHDR, LRESULT* pResult) {
  const UINT code = pNMHDR ? pNMHDR->code : 0;
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e && e->nSig != AfxSig_end; ++e) {
      if (e->nMessage != WM_NOTIFY || e->nSig != AfxSigWnd_notify || e->nCode != code || nID < e->nID ||
          nID > e->nLastID)
        continue;
      // The map stores handlers under one general member-pointer type; the pointer must be turned
      // back into its real signature before the call.
      auto pfn = zorv_mfc_detail::FromPmsg<void (CCmdTarget::*)(NMHDR*, LRESULT*)>(e->pfn);
      (this->*pfn)(pNMHDR, pResult);
      return TRUE;
    }
  }
  return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::OnPaint() {}
void CWnd::OnTimer(UINT_PTR) {}
void CWnd::OnSize(UINT, int, int) {}
void CWnd::OnMove(int, int) {}
void CWnd::OnExitSizeMove() {}
BOOL CWnd::OnMaximizeRequest() { return FALSE; }
// Returns a reference, so assigning to it changes the settle time for every window of the process.
int& CWnd::UserMoveSettleTime() {
  static int milliseconds = 300;
  return milliseconds;
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {}
// Closing destroys the window unless a class overrides this; an override that wants to stay open
// simply doesn't call the base.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnMouseMove(UINT, CPoint) {}
void CWnd::OnLButtonDown(UINT, CPoint) {}
void CWnd::OnLButtonUp(UINT, CPoint) {}
void CWnd::OnLButtonDblClk(UINT, CPoint) {}
void CWnd::OnRButtonDown(UINT, CPoint) {}
void CWnd::OnRButtonUp(UINT, CPoint) {}
void CWnd::OnContextMenu(CWnd*, CPoint) {}
void CWnd::OnKillFocus(CWnd*) {}

// Fails without a GUI application, since Qt has no cursor to ask then.
BOOL GetCursorPos(LPPOINT lpPoint) {
  if (!lpPoint || !QGuiApplication::instance()) return FALSE;
  const QPoint p = QCursor::pos();
  lpPoint->x = p.x();
  lpPoint->y = p.y();
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (!QGuiApplication::instance()) return FALSE;
  QCursor::setPos(x, y);
  return TRUE;
}
void CWnd::OnDrawItem(int nIDCtl, DRAWITEMSTRUCT* lpDrawItemStruct) {
  // Owner-drawn controls draw themselves unless their owner does.
  if (auto* button = dynamic_cast<CButton*>(GetDlgItem(nIDCtl))) button->DrawItem(lpDrawItemStruct);
}
void CWnd::OnMeasureItem(int, MEASUREITEMSTRUCT*) {}

namespace {
// Kept beside the plain pointer in CaptureWindow: it turns null when the widget is deleted, which
// is how GetCapture notices that the window pointer must no longer be used. The two must be set
// and cleared together.
QPointer<QWidget>& CaptureWidget() {
  static QPointer<QWidget> widget;
  return widget;
}
CWnd*& CaptureWindow() {
  static CWnd* window = nullptr;
  return window;
}
}  // namespace

CWnd* CWnd::SetCapture() {
  // Goes through GetCapture rather than reading the static, so a capture whose widget has gone is
  // returned as null.
  CWnd* previous = GetCapture();
  CaptureWindow() = this;
  // On a window without a widget this stores null, and the next GetCapture drops the capture
  // again.
  CaptureWidget() = m_pWidget;
  return previous;
}

CWnd* CWnd::GetCapture() {
  // The capture ends with its window.
  if (!CaptureWidget()) CaptureWindow() = nullptr;
  return CaptureWindow();
}

BOOL ReleaseCapture() {
  CaptureWindow() = nullptr;
  CaptureWidget() = nullptr;
  return TRUE;
}

namespace {
std::set<int>& SimulatedKeys() {
  static std::set<int> keys;
  return keys;
}
}  // namespace

// A simulated key stays down until a call with down = false. It adds to the real keyboard and
// can't make a key that is really held read as up.
void AfxSimulateKeyState(int nVirtKey, bool down) {
  if (down)
    SimulatedKeys().insert(nVirtKey);
  else
    SimulatedKeys().erase(nVirtKey);
}

SHORT GetKeyState(int nVirtKey) {
  // Comes before the application check, so simulated keys work without a running application.
  // 0x8000 makes the SHORT negative, so both "< 0" and "& 0x8000" tests see the key as down.
  if (SimulatedKeys().count(nVirtKey)) return static_cast<SHORT>(0x8000);
  if (!QCoreApplication::instance()) return 0;
  const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
  const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
  bool down = false;
  switch (nVirtKey) {
    case VK_SHIFT: down = (mods & Qt::ShiftModifier) != 0; break;
    case VK_CONTROL: down = (mods & Qt::ControlModifier) != 0; break;
    case VK_MENU: down = (mods & Qt::AltModifier) != 0; break;
    case VK_LBUTTON: down = (buttons & Qt::LeftButton) != 0; break;
    case VK_RBUTTON: down = (buttons & Qt::RightButton) != 0; break;
    case VK_MBUTTON: down = (buttons & Qt::MiddleButton) != 0; break;
    // Other keys, letters for example, read as up unless they are simulated; the toggle bit is
    // never set.
    default: break;
  }
  return down ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int vKey) { return GetKeyState(vKey); }
void CWnd::OnDestroy() {}
void CWnd::PostNcDestroy() {}

HWND CWnd::GetSafeHwnd() const { return m_pWidget ? ZorvWindowBridge::HandleOf(m_pWidget) : nullptr; }

// Takes the handle as the widget's address, so it must be null or belong to a live widget. Unlike
// NearestWindow it doesn't climb: a widget without a binding gives null.
CWnd* CWnd::FromHandle(HWND hWnd) {
  if (!hWnd) return nullptr;
  return ZorvWindowBridge::WindowOf(reinterpret_cast<QWidget*>(hWnd));
}

// Binds the object to an existing widget after letting go of any former one. It doesn't enter the
// control in the parent's table; that is the job of RegisterControl.
void CWnd::AttachWidget(QWidget* pWidget, ZorvCtlKind kind, UINT nID, CWnd* pParentWnd) {
  DetachWidget();
  AfxEnsureUiApplication();
  m_pWidget = pWidget;
  m_hWnd = ZorvWindowBridge::HandleOf(pWidget);
  m_kind = kind;
  m_nID = nID;
  m_pParentWnd = pParentWnd;
  ZorvWindowBridge::Bind(this, pWidget);
  // The lambda holds a bare this and the connection has no receiver object, so Qt won't cut it
  // when the CWnd goes. The handle is kept for DetachWidget to disconnect it in time.
  auto* conn = new QMetaObject::Connection(
      QObject::connect(pWidget, &QObject::destroyed, [this] { OnWidgetDestroyed(); }));
  m_pConnection = conn;
}

// Can be called repeatedly and on an unbound object. The ID, kind and parent stay as they were;
// only the link to the widget goes.
void CWnd::DetachWidget() {
  if (m_pConnection) {
    auto* conn = static_cast<QMetaObject::Connection*>(m_pConnection);
    QObject::disconnect(*conn);
    delete conn;
    m_pConnection = nullptr;
  }
  // Another CWnd may have been bound to the widget since; its binding must survive, so the
  // property is removed only if it still names this object.
  if (m_pWidget && ZorvWindowBridge::WindowOf(m_pWidget) == this)
    m_pWidget->setProperty(kWindowProperty, QVariant());
  m_pWidget = nullptr;
  m_hWnd = nullptr;
}

// Runs from inside the widget's destructor, so the widget itself is not touched: only the
// connection handle is freed and the pointers are cleared.
void CWnd::OnWidgetDestroyed() {
  if (m_pConnection) {
    delete static_cast<QMetaObject::Connection*>(m_pConnection);
    m_pConnection = nullptr;
  }
  m_pWidget = nullptr;
  m_hWnd = nullptr;
}

void CWnd::RegisterControl(UINT nID, CWnd* pControl) {
  // Many controls may share these IDs, so they can't be found by ID; they are entered in the order
  // list only.
  if (nID != static_cast<UINT>(IDC_STATIC) && nID != 0xFFFF) m_controls[nID] = pControl;
  bool known = false;
  // When a second CWnd is bound to the same widget, it takes the place of the first in the list,
  // so the order of the controls is unchanged and no widget appears twice.
  for (CWnd* c : m_controlOrder) known = known || c->m_pWidget == pControl->m_pWidget;
  if (!known) m_controlOrder.push_back(pControl);
  else
    for (CWnd*& c : m_controlOrder)
      if (c->m_pWidget == pControl->m_pWidget) c = pControl;
}

// The window now owns the object and frees it in DestroyWindow or with itself. Controls that are
// only registered stay the property of their creator.
void CWnd::AdoptControl(std::unique_ptr<CWnd> pControl) { m_ownedControls.push_back(std::move(pControl)); }

CWnd* CWnd::GetDlgItem(int nID) const {
  auto it = m_controls.find(static_cast<UINT>(nID));
  // An entry outlives its widget; such a control is reported as missing, so callers get either
  // null or a control with a live widget.
  if (it == m_controls.end() || !it->second->m_pWidget) return nullptr;
  return it->second;
}

CWnd* CWnd::GetNotifyTarget() const {
  // The nearest window above that owns a control table (a dialog or page).
  for (CWnd* p = m_pParentWnd; p; p = p->m_pParentWnd)
    if (!p->m_controls.empty() || p->m_kind == ZorvCtlKind::Window) return p;
  return m_pParentWnd;
}

bool CWnd::IsTopLevel() const { return m_pWidget && m_pWidget->isWindow(); }

// Texts.

void CWnd::SetWindowText(LPCTSTR lpszString) {
  if (!m_pWidget) return;
  QString text = ToQ(lpszString);
  if (m_pWidget->isWindow()) {
    m_pWidget->setWindowTitle(text);
    return;
  }
  if (auto* label = qobject_cast<QLabel*>(m_pWidget)) {
    label->setText(StripMnemonic(text));
    // The label shows the text without its shortcut marks, so the original is kept here for
    // GetWindowText to return unchanged.
    label->setProperty("zorvText", text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
    button->setText(text);
  } else if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) {
    line->setText(text);
    // Shows the beginning of a text longer than the field; Qt leaves the cursor at the end after
    // setText.
    line->setCursorPosition(0);
    // Setting the text programmatically raises EN_CHANGE as on Windows.
    ZorvWindowBridge::Notify(this, EN_CHANGE);
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    // The edit keeps line breaks as the program gives them; CR LF shows as one break.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain->setPlainText(shown);
    ZorvWindowBridge::Notify(this, EN_CHANGE);
  } else if (auto* combo = qobject_cast<QComboBox*>(m_pWidget)) {
    // A drop-down list without an edit field ignores the text; its selection is changed through
    // the combo box's own methods.
    if (combo->isEditable()) combo->setEditText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(m_pWidget)) {
    group->setTitle(text);
  } else {
    m_pWidget->setProperty("zorvText", text);
    m_pWidget->update();
  }
}

void CWnd::GetWindowText(CString& rString) const {
  rString.Empty();
  if (!m_pWidget) return;
  if (m_pWidget->isWindow()) {
    rString = FromQ(m_pWidget->windowTitle());
  } else if (auto* label = qobject_cast<QLabel*>(m_pWidget)) {
    QVariant original = label->property("zorvText");
    // Falls back to the visible text for a label that never went through SetWindowText.
    rString = FromQ(original.isValid() ? original.toString() : label->text());
  } else if (auto* button = qobject_cast<QAbstractButton*>(m_pWidget)) {
    rString = FromQ(button->text());
  } else if (auto* line = qobject_cast<QLineEdit*>(m_pWidget)) {
    rString = FromQ(line->text());
  } else if (auto* plain = qobject_cast<QPlainTextEdit*>(m_pWidget)) {
    // Multi-line edits give their lines joined by CR LF, as on Windows.
    QString text = plain->toPlainText();
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    rString = FromQ(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(m_pWidget)) {
    rString = FromQ(combo->currentText());
  } else if (auto* group = qobject_cast<QGroupBox*>(m_pWidget)) {
    rString = FromQ(group->title());
  } else {
    rString = FromQ(m_pWidget->property("zorvText").toString());
  }
}

// Copies at most nMaxCount - 1 characters and always ends them with a zero. "Hello" with nMaxCount
// = 4 gives "Hel" and returns 3; nMaxCount = 1 gives an empty string.
int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
  if (!lpszStringBuf || nMaxCount <= 0) return 0;
  CString text;
  GetWindowText(text);
  int n = text.GetLength() < nMaxCount - 1 ? text.GetLength() : nMaxCount - 1;
  for (int i = 0; i < n; ++i) lpszStringBuf[i] = text[i];
  lpszStringBuf[n] = 0;
  return n;
}

// Counts the text as GetWindowText returns it: two lines "a" and "b" in a multi-line edit have
// length 4, because the break counts as CR LF.
int CWnd::GetWindowTextLength() const {
  CString text;
  GetWindowText(text);
  return text.GetLength();
}

void CWnd::SetDlgItemText(int nID, LPCTSTR lpszString) {
  if (CWnd* w = GetDlgItem(nID)) w->SetWindowText(lpszString);
}

int CWnd::GetDlgItemText(int nID, CString& rString) const {
  rString.Empty();
  if (CWnd* w = GetDlgItem(nID)) w->GetWindowText(rString);
  return rString.GetLength();
}

// The sign flag decides how the same bits are written: 0xFFFFFFFF becomes "-1" when signed and
// "4294967295" when not.
void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
  CString text;
  if (bSigned)
    text.Format("%d", static_cast<int>(nValue));
  else
    text.Format("%u", nValue);
  SetDlgItemText(nID, text);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
  CString text;
  // Set to FALSE first, so each early return reports failure; lpTrans is what tells a field that
  // holds 0 from one that can't be read.
  if (lpTrans) *lpTrans = FALSE;
  if (!GetDlgItem(nID)) return 0;
  GetDlgItemText(nID, text);
  text.Trim();
  char* end = nullptr;
  const char* s = text.GetString();
  if (!*s) return 0;
  long long v = bSigned ? std::strtoll(s, &end, 10) : static_cast<long long>(std::strtoull(s, &end, 10));
  // The whole trimmed text must be a number: " 12 " gives 12, while "12 km" stops at the space and
  // fails.
  if (end == s || *end) return 0;
  // strtoull accepts a minus sign and wraps the value round, so a negative text has to be turned
  // away separately.
  if (!bSigned && text[0] == '-') return 0;
  if (lpTrans) *lpTrans = TRUE;
  return static_cast<UINT>(v);
}

// Buttons.

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(nIDButton))) b->SetCheck(static_cast<int>(nCheck));
}

UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
  if (auto* b = dynamic_cast<CButton*>(GetDlgItem(nIDButton))) return static_cast<UINT>(b->GetCheck());
  return 0;
}

// Walks every ID from first to last, both included, so the buttons of a group need consecutive
// IDs. IDs in between that are missing or not buttons are passed over.
void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
  for (int id = nIDFirstButton; id <= nIDLastButton; ++id)
    CheckDlgButton(id, id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED);
}

// State and placement.

BOOL CWnd::EnableWindow(BOOL bEnable) {
  if (!m_pWidget) return FALSE;
  // The result is the former state, TRUE if the control was disabled. isEnabled() also counts a
  // disabled parent, so a control can read as disabled without having been switched off itself.
  BOOL wasDisabled = !m_pWidget->isEnabled();
  m_pWidget->setEnabled(bEnable != FALSE);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_pWidget && m_pWidget->isEnabled(); }

BOOL CWnd::ShowWindow(int nCmdShow) {
  if (!m_pWidget) return FALSE;
  // Reads the widget's own hidden flag, not whether it can be seen on screen; IsWindowVisible also
  // takes the parents into account.
  BOOL wasVisible = !m_pWidget->isHidden();
  switch (nCmdShow) {
    case SW_HIDE: m_pWidget->hide(); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: m_pWidget->showMinimized(); break;
    case SW_SHOWMAXIMIZED: m_pWidget->showMaximized(); break;
    case SW_RESTORE:
    case SW_SHOWNORMAL: m_pWidget->showNormal(); break;
    default: m_pWidget->show(); break;
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const {
  if (!m_pWidget) return FALSE;
  // A control counts as shown when it is not hidden within a dialog that is
  // being shown or built; the top window itself must be visible.
  for (const QWidget* w = m_pWidget; w; w = w->parentWidget()) {
    if (w->isWindow()) return w->isVisible();
    if (w->isHidden()) return FALSE;
  }
  return FALSE;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL) {
  if (!m_pWidget) return;
  // A control that the program places itself leaves the automatic layout of
  // its dialog, which would otherwise move it back at its next pass; an
  // empty stand-in keeps its room so that the dialog keeps its size.
  QWidget* parent = m_pWidget->isWindow() ? nullptr : m_pWidget->parentWidget();
  if (QLayout* layout = parent ? parent->layout() : nullptr) {
    auto* holder = new QWidget(parent);
    holder->setMinimumSize(m_pWidget->minimumSize());
    holder->setMaximumSize(m_pWidget->maximumSize());
    holder->setSizePolicy(m_pWidget->sizePolicy());
    holder->resize(m_pWidget->size());
    if (QLayoutItem* old = layout->replaceWidget(m_pWidget, holder, Qt::FindChildrenRecursively)) {
      delete old;
      holder->setVisible(!m_pWidget->isHidden());
    } else {
      delete holder;
    }
  }
  if (m_pWidget->isWindow()) {
    // Stored before setGeometry, because the move event it causes must find these values to count
    // as the program's. setGeometry places the client area, so x and y are already in the terms
    // that Moved compares.
    m_programX = x;
    m_programY = y;
  }
  m_pWidget->setGeometry(x, y, nWidth, nHeight);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
  if (lpRect) MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top, bRepaint);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  if (!m_pWidget) return;
  // A top-level window is measured with its frame and title bar, a control by its own area mapped
  // to the screen.
  if (m_pWidget->isWindow()) {
    FromQRect(m_pWidget->frameGeometry(), lpRect);
    return;
  }
  QPoint topLeft = m_pWidget->mapToGlobal(QPoint(0, 0));
  FromQRect(QRect(topLeft, m_pWidget->size()), lpRect);
}

// In client coordinates, so left and top stay 0 and right and bottom are the width and height.
void CWnd::GetClientRect(LPRECT lpRect) const {
  if (!lpRect) return;
  *lpRect = RECT{0, 0, 0, 0};
  if (!m_pWidget) return;
  lpRect->right = m_pWidget->width();
  lpRect->bottom = m_pWidget->height();
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
  if (!lpPoint || !m_pWidget) return;
  QPoint p = m_pWidget->mapFromGlobal(QPoint(lpPoint->x, lpPoint->y));
  lpPoint->x = p.x();
  lpPoint->y = p.y();
}

// Converts the two corners separately through the point version; without a widget the rectangle
// keeps its values.
void CWnd::ScreenToClient(LPRECT lpRect) const {
  if (!lpRect) return;
  POINT a{lpRect->left, lpRect->top}, b{lpRect->right, lpRect->bottom};
  ScreenToClient(&a);
  ScreenToClient(&b);
  *lpRect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
  if (!lpPoint || !m_pWidget) return;
  QPoint p = m_pWidget->mapToGlobal(QPoint(lpPoint->x, lpPoint->y));
  lpPoint->x = p.x();
  lpPoint->y = p.y();
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
  if (!lpRect) return;
  POINT a{lpRect->left, lpRect->top}, b{lpRect->right, lpRect->bottom};
  ClientToScreen(&a);
  ClientToScreen(&b);
  *lpRect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
  if (!m_pWidget) return;
  QRect area;
  QWidget* owner = pAlternateOwner ? pAlternateOwner->m_pWidget : m_pWidget->parentWidget();
  // Centres on the owner only while it is visible, otherwise in the usable area of the screen.
  // With neither, the window stays where it is.
  if (owner && owner->isVisible())
    area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  else if (QScreen* screen = m_pWidget->screen())
    area = screen->availableGeometry();
  else
    return;
  QSize size = m_pWidget->frameGeometry().size();
  if (m_pWidget->isWindow()) {
    // For an owner area of 800 x 600 at (0, 0) the centre is (399, 299); a window of 200 x 100
    // with its frame then goes to (299, 249).
    const QPoint frameTopLeft = area.center() - QPoint(size.width() / 2, size.height() / 2);
    // move() places the frame, whereas Moved compares the client origin, so the frame's thickness
    // is added. With 8 pixels at the left and 30 at the top, (299, 249) is stored as (307, 279).
    const QPoint clientTopLeft = frameTopLeft + (m_pWidget->geometry().topLeft() - m_pWidget->frameGeometry().topLeft());
    m_programX = clientTopLeft.x();
    m_programY = clientTopLeft.y();
    m_pWidget->move(frameTopLeft);
  }
}

// Only asks for a repaint; Qt merges several requests and paints from the event loop. UpdateWindow
// and RedrawWindow paint before they return.
void CWnd::Invalidate(BOOL) {
  if (m_pWidget) m_pWidget->update();
}

void CWnd::UpdateWindow() {
  if (m_pWidget) m_pWidget->repaint();
}

void CWnd::RedrawWindow() {
  if (m_pWidget) m_pWidget->repaint();
}

// Focus.

CWnd* CWnd::SetFocus() {
  // Read before the focus moves, since afterwards it would name this window.
  CWnd* previous = GetFocus();
  if (m_pWidget) m_pWidget->setFocus(Qt::OtherFocusReason);
  return previous;
}

CWnd* CWnd::GetFocus() {
  if (!QApplication::instance()) return nullptr;
  return ZorvWindowBridge::NearestWindow(QApplication::focusWidget());
}

CWnd* AfxGetFocusWindow() { return CWnd::GetFocus(); }

void CWnd::GotoDlgCtrl(CWnd* pWndCtrl) {
  if (!pWndCtrl || !pWndCtrl->m_pWidget) return;
  pWndCtrl->m_pWidget->setFocus(Qt::TabFocusReason);
  // Selects the text of a single-line edit so that typing replaces it; multi-line edits keep their
  // selection.
  if (auto* line = qobject_cast<QLineEdit*>(pWndCtrl->m_pWidget)) line->selectAll();
}

// Timers.

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void*) {
  if (!m_pWidget) return 0;
  QTimer*& timer = m_timers[nIDEvent];
  if (!timer) {
    // Has no Qt parent: the m_timers table holds it, and it is retired by KillTimer, DestroyWindow
    // or the destructor.
    timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [this, nIDEvent] { ZorvWindowBridge::Timer(this, nIDEvent); });
  }
  timer->start(static_cast<int>(nElapse));
  return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
  auto it = m_timers.find(nIDEvent);
  if (it == m_timers.end()) return FALSE;
  RetireTimer(it->second);
  m_timers.erase(it);
  return TRUE;
}

// An entry exists only from SetTimer until the timer is retired, so being in the table means
// running.
bool CWnd::IsTimerRunning(UINT_PTR nIDEvent) const { return m_timers.count(nIDEvent) != 0; }

// Creation and destruction.

BOOL CWnd::CreateEx(DWORD, LPCTSTR, LPCTSTR lpszWindowName, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                    CWnd* pParentWnd, UINT nID) {
  // Must come before the first widget is made, because Qt can't create one without an application
  // object.
  AfxEnsureUiApplication();
  if (m_pWidget) return FALSE;
  QWidget* parent = pParentWnd ? pParentWnd->m_pWidget : nullptr;
  Qt::WindowFlags flags;
  const bool child = (dwStyle & WS_CHILD) != 0;
  if (!child) {
    // A popup is a frameless window, kept on top only when it has a parent; other windows that are
    // not children get a normal frame.
    flags = (dwStyle & WS_POPUP) ? (Qt::SplashScreen | Qt::FramelessWindowHint) : Qt::Window;
    if ((dwStyle & WS_POPUP) && parent) flags |= Qt::WindowStaysOnTopHint;
  }
  auto* widget = new ZorvPaintWidget(this, child ? parent : nullptr, flags);
  if (!child && parent) {
    // Owned by the parent: stays with it but is a window of its own.
    widget->setParent(parent, flags);
  }
  // Done before the window is placed and shown, so that the events these steps raise already find
  // their CWnd.
  AttachWidget(widget, ZorvCtlKind::Window, nID, pParentWnd);
  if (lpszWindowName) widget->setWindowTitle(ToQ(lpszWindowName));
  widget->setGeometry(x, y, nWidth, nHeight);
  if (dwStyle & WS_VISIBLE) widget->show();
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!m_pWidget || m_bDestroying) return FALSE;
  // Blocks a second DestroyWindow made from within OnDestroy, which would otherwise tear the
  // window down twice.
  m_bDestroying = true;
  // Called while the widget, timers and controls are still there, so an override can read the
  // fields a last time.
  OnDestroy();
  for (auto& [id, timer] : m_timers) RetireTimer(timer);
  m_timers.clear();
  // DetachWidget clears m_pWidget, so the pointer is kept for the steps after it.
  QWidget* widget = m_pWidget;
  if (auto* paint = dynamic_cast<ZorvPaintWidget*>(widget)) paint->Detach();
  DetachWidget();
  widget->hide();
  // Deleted later from the event loop, because this call often comes from one of the widget's own
  // events, a click or a close for example.
  widget->deleteLater();
  m_controls.clear();
  m_controlOrder.clear();
  m_ownedControls.clear();
  // Reset before PostNcDestroy, as an override of that may delete this object; no member may be
  // touched after the call.
  m_bDestroying = false;
  PostNcDestroy();
  return TRUE;
}

void CWnd::GetDialogBaseUnits(int& baseX, int& baseY) const {
  QFontMetrics metrics(m_pWidget ? m_pWidget->font() : QApplication::font());
  // The average width of the letters, and the font height.
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // The width of 52 letters divided by 26 is twice the average; adding 1 and halving rounds it. A
  // width of 364 gives 14, then 15 / 2 = 7; a width of 390 gives 15, then 16 / 2 = 8.
  baseX = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  baseY = metrics.height();
  // Keeps both units at 1 or more, so that a caller can divide by them.
  if (baseX < 1) baseX = 1;
  if (baseY < 1) baseY = 1;
}

// ------------------------------------------------------------------ widgets

ZorvPaintWidget::ZorvPaintWidget(CWnd* pWnd, QWidget* pParent, Qt::WindowFlags flags)
    : QWidget(pParent, flags), m_pWnd(pWnd) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ZorvPaintWidget::paintEvent(QPaintEvent*) { ZorvWindowBridge::Paint(m_pWnd); }

// Qt has already applied the new size when this event arrives, so width() and height() are the new
// values.
void ZorvPaintWidget::resizeEvent(QResizeEvent*) { ZorvWindowBridge::Resized(m_pWnd, width(), height()); }
