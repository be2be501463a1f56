// zorvplayer: the host program that stands in for the browser control. It
// loads one world into the engine, shows it in a window (or off screen with
// --headless), waits some frames and writes the last one as a PNG.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <map>
#include <mutex>

#include <cstdio>
#include <cstdlib>

#include "engine/host/input_layer.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_host_input.h"
#include "engine/host/kelvo_app.h"
#include "player/player_host.h"
#include "platform/win/window_geometry.h"

namespace {

// The view the engine draws into: it forwards the mouse, the wheel, the
// keys and the typed characters to the application, as the browser
// control's view window does, and hands keys and the mouse to the device
// library's input layer through the host input queue. It shows the
// application's cursor.
class CPlayerView : public QWidget {
public:
    void Attach(cKelvoApp* app)
    {
        m_app = app;
        m_pressed.clear();
        if (m_app && hasFocus())
            m_app->SetFocus();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (!m_app)
            return;
        setFocus(Qt::MouseFocusReason);
        PushMouse(eKvoHostMouseDown, e, Button(e));
        m_app->HandleMouseDown(Button(e), X(e), Y(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_app)
            return;
        PushMouse(eKvoHostMouseMove, e, 0);
        m_app->HandleMouseMove(CPoint(X(e), Y(e)));
        ShowCursor();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!m_app)
            return;
        PushMouse(eKvoHostMouseUp, e, Button(e));
        m_app->HandleMouseUp(Button(e), X(e), Y(e));
    }
    void wheelEvent(QWheelEvent* e) override
    {
        if (!m_app)
            return;
        // One notch of a wheel is 120 eighths of a degree.
        const double notches = e->angleDelta().y() / 120.0;
        sKvoHostMouseEvent event;
        event.kind = eKvoHostMouseWheel;
        event.x = static_cast<int>(e->position().x());
        event.y = static_cast<int>(e->position().y());
        event.wheel = notches;
        CKvoHostInputQueue::Instance().PushMouse(event);
        m_app->HandleWheel(static_cast<float>(notches), (e->modifiers() & Qt::ShiftModifier) != 0,
                           (e->modifiers() & Qt::ControlModifier) != 0);
    }
    void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
    void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }
    void focusInEvent(QFocusEvent*) override
    {
        if (m_app)
            m_app->SetFocus();
    }
    void focusOutEvent(QFocusEvent*) override
    {
        if (m_app)
            m_app->KillFocus();
    }
    // Tab and Backtab are keys of the world, not a move to another widget.
    bool focusNextPrevChild(bool) override { return false; }

private:
    static int Button(const QMouseEvent* e)
    {
        switch (e->button()) {
        case Qt::RightButton:
            return eKvoMouseRight;
        case Qt::MiddleButton:
            return eKvoMouseMiddle;
        default:
            return eKvoMouseLeft;
        }
    }
    static int X(const QMouseEvent* e) { return static_cast<int>(e->position().x()); }
    static int Y(const QMouseEvent* e) { return static_cast<int>(e->position().y()); }
    static void PushMouse(eKvoHostMouseEvent kind, const QMouseEvent* e, int button)
    {
        sKvoHostMouseEvent event;
        event.kind = kind;
        event.x = X(e);
        event.y = Y(e);
        event.button = button;
        CKvoHostInputQueue::Instance().PushMouse(event);
    }
    void ShowCursor()
    {
        Qt::CursorShape shape = Qt::ArrowCursor;
        const int id = m_app->GetCursor().GetId();
        if (id == cApplication::helpCursor.GetId())
            shape = Qt::WhatsThisCursor;
        else if (id == cApplication::touchSensorCursor.GetId())
            shape = Qt::PointingHandCursor;
        else if (id == cApplication::planeSensorCursor.GetId())
            shape = Qt::SizeAllCursor;
        else if (id == cApplication::sphereSensorCursor.GetId() || id == cApplication::cylinderSensorCursor.GetId())
            shape = Qt::ClosedHandCursor;
        else if (id == cApplication::seekCursor.GetId())
            shape = Qt::CrossCursor;
        if (cursor().shape() != shape)
            setCursor(shape);
    }
    void Key(QKeyEvent* e, bool down)
    {
        if (!m_app)
            return;
        const QString text = e->text();
        const unsigned character = text.isEmpty() ? 0u : text.at(0).unicode();
        sPlayerKey key = PlayerKeyOf(e->key(), e->nativeVirtualKey(), character);
        // A release may carry no text: it gives up the code its press gave.
        if (down)
            m_pressed[e->key()] = key.code;
        else if (const auto it = m_pressed.find(e->key()); it != m_pressed.end()) {
            key.code = it->second;
            m_pressed.erase(it);
        }
        if (!e->isAutoRepeat() && (key.code >= 0 || key.scanCode > 0)) {
            sKvoHostKeyEvent event;
            event.code = key.code;
            event.scanCode = key.scanCode;
            event.down = down;
            CKvoHostInputQueue::Instance().PushKey(event);
        }
        if (!down)
            return;
        if (key.virtualKey)
            m_app->HandleKey(key.virtualKey);
        // The erasing keys reach the character receivers through the
        // keyboard (codes 26 and 27), so their characters are not sent here.
        for (const QChar c : text)
            if (c.unicode() != 8 && c.unicode() != 127)
                m_app->HandleChar(c.unicode());
    }

    cKelvoApp* m_app = nullptr;
    std::map<int, int> m_pressed;
};

// The top-level window reports a move or a resize to the application, as
// the window system's enter and exit of a size-move loop: the first move
// starts it, and it ends once no move came for a moment.
class CPlayerWindow : public QWidget {
public:
    CPlayerWindow()
    {
        m_moveEnd.setSingleShot(true);
        m_moveEnd.setInterval(250);
        QObject::connect(&m_moveEnd, &QTimer::timeout, [this] {
            if (m_app)
                m_app->HandleWindowsHook(kWindowExitSizeMove, 0, 0);
        });
    }
    void Attach(cKelvoApp* app)
    {
        if (!app && m_app && m_moveEnd.isActive()) {
            m_moveEnd.stop();
            m_app->HandleWindowsHook(kWindowExitSizeMove, 0, 0);
        }
        m_app = app;
    }

protected:
    void moveEvent(QMoveEvent*) override { Moved(); }
    void resizeEvent(QResizeEvent*) override { Moved(); }

private:
    void Moved()
    {
        if (!m_app || !isVisible())
            return;
        if (!m_moveEnd.isActive())
            m_app->HandleWindowsHook(kWindowEnterSizeMove, 0, 0);
        m_moveEnd.start();
    }

    cKelvoApp* m_app = nullptr;
    QTimer m_moveEnd;
};

// Builds the Qt menu of an engine menu; each action carries its item's id.
void FillMenu(QMenu* target, const sKvoMenu& menu)
{
    for (const sKvoMenu::Item& item : menu.items) {
        if (item.state & kKvoMenuSeparator) {
            target->addSeparator();
            continue;
        }
        // The accelerator text follows a tab, as the menu shows it.
        QString text = QString::fromStdString(item.text);
        if (item.popup) {
            FillMenu(target->addMenu(text), *item.popup);
            continue;
        }
        QAction* action = target->addAction(text);
        action->setData(item.id);
        action->setEnabled(!(item.state & (kKvoMenuGrayed | kKvoMenuDisabled)));
        if (item.state & kKvoMenuChecked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

void ShowStatus(void* context, const std::string& text)
{
    auto* label = static_cast<QLabel*>(context);
    // Status texts may come from any thread; the label is changed on its own.
    QMetaObject::invokeMethod(label, [label, copy = QString::fromStdString(text)] { label->setText(copy); });
}

int RunWindowed(const sPlayerOptions& options, int argc, char** argv)
{
    QApplication qt(argc, argv);
    CPlayerWindow window;
    window.setWindowTitle("Zorv Player");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The engine draws into a native child window of its own (GLX).
    auto* view = new CPlayerView;
    view->setAttribute(Qt::WA_NativeWindow);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setMouseTracking(true);
    view->setFixedSize(options.width, options.height);
    auto* status = new QLabel;
    layout->addWidget(view);
    layout->addWidget(status);
    window.show();
    view->setFocus();
    qt.processEvents();
    // The right-button menus are shown by Qt, at the view's point.
    CKvoContextMenu::SetTracker([view](const sKvoMenu& menu, int x, int y) -> unsigned {
        QMenu popup;
        FillMenu(&popup, menu);
        const QAction* chosen = popup.exec(view->mapToGlobal(QPoint(x, y)));
        return chosen ? chosen->data().toUInt() : 0u;
    });
    CPlayerPlugin plugin;
    plugin.SetStatusSink(ShowStatus, status);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(view->winId()));
    // The engine measures the view and its top-level window from its own
    // threads: the Qt thread keeps a copy of their sizes, screen places and
    // minimised state.
    const HWND root = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window.winId()));
    std::mutex geometryMutex;
    sWindowGeometry viewGeometry, rootGeometry;
    const auto measure = [&] {
        sWindowGeometry v, r;
        v.width = view->width();
        v.height = view->height();
        const QPoint origin = view->mapToGlobal(QPoint(0, 0));
        v.clientOrigin = POINT{origin.x(), origin.y()};
        v.root = root;
        r.width = window.width();
        r.height = window.height();
        const QPoint rootOrigin = window.mapToGlobal(QPoint(0, 0));
        r.clientOrigin = POINT{rootOrigin.x(), rootOrigin.y()};
        r.root = root;
        r.minimised = window.isMinimized();
        std::lock_guard<std::mutex> lock(geometryMutex);
        viewGeometry = v;
        rootGeometry = r;
    };
    measure();
    SetWindowGeometryQuery(hwnd, [&] {
        std::lock_guard<std::mutex> lock(geometryMutex);
        return viewGeometry;
    });
    SetWindowGeometryQuery(root, [&] {
        std::lock_guard<std::mutex> lock(geometryMutex);
        return rootGeometry;
    });
    const int code = RunPlayerSession(
        options, &plugin, hwnd,
        [&] {
            QApplication::processEvents();
            measure();
            return window.isVisible();
        },
        [view, &window](cKelvoApp* app) {
            view->Attach(app);
            window.Attach(app);
        });
    SetWindowGeometryQuery(hwnd, {});
    SetWindowGeometryQuery(root, {});
    CKvoContextMenu::SetTracker({});
    plugin.SetStatusSink(nullptr, nullptr);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    PreparePlayerProcess();
    sPlayerOptions options;
    std::string error;
    if (!ParsePlayerArguments(argc, argv, &options, &error)) {
        std::fprintf(stderr, "zorvplayer: %s\n%s\n", error.c_str(), kPlayerUsage);
        return 2;
    }
    if (options.headless)
        return RunHeadlessPlayer(options);
    return RunWindowed(options, argc, argv);
}
