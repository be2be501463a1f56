// zorvplayer: the host program that stands in for the browser control. It
// loads one world into the engine, shows it in a window (or off screen with
// --headless), waits some frames and writes the last one as a PNG.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <map>
#include <memory>
#include <mutex>

#include <cstdio>
#include <cstdlib>

#include "engine/host/input_layer.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_host_input.h"
#include "engine/host/kelvo_app.h"
#include "player/player_console.h"
#include "player/player_host.h"
#include "player/player_windows.h"
#include "platform/shared/preview_channel.h"
#include "platform/win/window_geometry.h"

namespace {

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
    auto* view = new CKvoView;
    view->setAttribute(Qt::WA_NativeWindow);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setMouseTracking(true);
    view->setFixedSize(options.width, options.height);
    auto* status = new QLabel;
    // The dashboard beside the view; the session makes its buttons.
    auto* dashboard = new CPlayerDashboardWidget;
    layout->addWidget(view);
    layout->addWidget(dashboard, 0, Qt::AlignHCenter);
    layout->addWidget(status);
    window.show();
    view->setFocus();
    qt.processEvents();
    // The right-button menus are shown by Qt, at the view's point.
    CKvoContextMenu::SetTracker(
        [view](const sKvoMenu& menu, int x, int y) -> unsigned { return TrackPlayerMenu(view, menu, x, y); });
    CPlayerPlugin plugin;
    plugin.SetStatusSink(ShowStatus, status);
    // "Info Center": the console collects the engine's lines from the start.
    CKvoConsole console;
    CKvoConsoleDialog consoleDialog(&console, &window);
    plugin.SetConsole(&console);
    plugin.SetConsoleShower([&consoleDialog] {
        QMetaObject::invokeMethod(&consoleDialog, [&consoleDialog] {
            consoleDialog.show();
            consoleDialog.raise();
        });
    });
    // The first windowed player is the studio's previewer: files the studio
    // hands over on the channel replace the world.
    const int channel = preview_channel::Listen();
    std::unique_ptr<QSocketNotifier> channelNotifier;
    if (channel >= 0) {
        channelNotifier = std::make_unique<QSocketNotifier>(channel, QSocketNotifier::Read);
        QObject::connect(channelNotifier.get(), &QSocketNotifier::activated, [channel, &plugin, &window] {
            const std::string file = preview_channel::Receive(channel);
            if (file.empty())
                return;
            plugin.LinkToUrl(file.c_str(), nullptr);
            window.showNormal();
            window.raise();
        });
    }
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
        [view, dashboard, &window, &plugin](cKelvoApp* app) {
            view->SetApplication(app);
            window.Attach(app);
            dashboard->SetDashboard(app ? plugin.GetDashboard() : nullptr);
        });
    SetWindowGeometryQuery(hwnd, {});
    SetWindowGeometryQuery(root, {});
    CKvoContextMenu::SetTracker({});
    plugin.SetStatusSink(nullptr, nullptr);
    plugin.SetConsoleShower({});
    plugin.SetConsole(nullptr);
    channelNotifier.reset();
    preview_channel::Close(channel);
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
