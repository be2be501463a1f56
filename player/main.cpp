// zorvplayer: the host program that stands in for the browser control. It
// loads one world into the engine, shows it in a window (or off screen with
// --headless), waits some frames and writes the last one as a PNG.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "player/player_host.h"

namespace {

void ShowStatus(void* context, const std::string& text)
{
    auto* label = static_cast<QLabel*>(context);
    // Status texts may come from any thread; the label is changed on its own.
    QMetaObject::invokeMethod(label, [label, copy = QString::fromStdString(text)] { label->setText(copy); });
}

int RunWindowed(const sPlayerOptions& options, int argc, char** argv)
{
    QApplication qt(argc, argv);
    QWidget window;
    window.setWindowTitle("Zorv Player");
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // The engine draws into a native child window of its own (GLX).
    auto* view = new QWidget;
    view->setAttribute(Qt::WA_NativeWindow);
    view->setFixedSize(options.width, options.height);
    auto* status = new QLabel;
    layout->addWidget(view);
    layout->addWidget(status);
    window.show();
    qt.processEvents();
    CPlayerPlugin plugin;
    plugin.SetStatusSink(ShowStatus, status);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(view->winId()));
    const int code = RunPlayerSession(options, &plugin, hwnd, [&] {
        QApplication::processEvents();
        return window.isVisible();
    });
    plugin.SetStatusSink(nullptr, nullptr);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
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
