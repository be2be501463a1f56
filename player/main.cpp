// zorvplayer: the host program that stands in for the browser control. It
// loads one world into the engine, shows it in a window (or off screen with
// --headless), waits some frames and writes the last one as a PNG.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "engine/host/input_layer.h"
#include "engine/host/kelvo_app.h"
#include "player/player_host.h"

namespace {

// The view the engine draws into: it forwards the mouse, the wheel and the
// navigation keys to the application, as the browser control does.
class CPlayerView : public QWidget {
public:
    void Attach(cKelvoApp* app)
    {
        m_app = app;
        if (m_app)
            m_app->SetFocus();
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (m_app)
            m_app->HandleMouseDown(Button(e), X(e), Y(e));
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_app)
            m_app->HandleMouseMove(X(e), Y(e));
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (m_app)
            m_app->HandleMouseUp(Button(e), X(e), Y(e));
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // One notch of a wheel is 120 eighths of a degree.
        if (m_app)
            m_app->HandleMouseWheel(e->angleDelta().y() / 120.0, (e->modifiers() & Qt::ShiftModifier) != 0);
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

private:
    static int Button(const QMouseEvent* e)
    {
        switch (e->button()) {
        case Qt::RightButton:
            return 4;
        case Qt::MiddleButton:
            return 2;
        default:
            return 1;
        }
    }
    static int X(const QMouseEvent* e) { return static_cast<int>(e->position().x()); }
    static int Y(const QMouseEvent* e) { return static_cast<int>(e->position().y()); }
    // The keyboard's scan code of a Qt key; 0 for keys navigation ignores.
    static int ScanCode(int key)
    {
        switch (key) {
        case Qt::Key_Escape:
            return 1;
        case Qt::Key_Control:
            return 29;
        case Qt::Key_Shift:
            return 42;
        case Qt::Key_Up:
            return 200;
        case Qt::Key_Left:
            return 203;
        case Qt::Key_Right:
            return 205;
        case Qt::Key_Down:
            return 208;
        default:
            return 0;
        }
    }
    void Key(QKeyEvent* e, bool down)
    {
        const int code = ScanCode(e->key());
        if (e->isAutoRepeat() || !code || !m_app || !m_app->GetInput() || !m_app->GetInput()->GetKeyboard())
            return;
        m_app->GetInput()->GetKeyboard()->SetKeyState(code, down);
    }

    cKelvoApp* m_app = nullptr;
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
    QWidget window;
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
    qt.processEvents();
    CPlayerPlugin plugin;
    plugin.SetStatusSink(ShowStatus, status);
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(view->winId()));
    const int code = RunPlayerSession(
        options, &plugin, hwnd,
        [&] {
            QApplication::processEvents();
            return window.isVisible();
        },
        [view](cKelvoApp* app) { view->Attach(app); });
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
