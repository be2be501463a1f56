/*
 * Connects Qt widgets to the engine: events become calls on the application, console or dashboard,
 * and their text, controls and menus are drawn with Qt. Mouse and key input in the view goes two
 * ways, first into the host input queue and then to the application's handlers; without an
 * application it is ignored. The console dialog and the dashboard widget install callbacks that
 * point back at themselves, so lifetimes matter when either side is replaced or destroyed. Two
 * timers drive the polling, one for the console while it is shown and one for hovering over the
 * dashboard.
 */
#include "player/player_windows.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_world.h"
#include "engine/host/input_layer.h"
#include "engine/host/kelvo_app.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/host/kvo_host_input.h"
#include "engine/render/kvo_device.h"
#include "player/player_console.h"
#include "player/player_dashboard.h"
#include "player/player_host.h"

// Adds the items in order and calls itself for an item with a popup, so submenus nest as deeply as
// the menu does. A submenu's own entry gets only its text, neither id nor state.
void FillPlayerMenu(QMenu* target, const sKvoMenu& menu)
{
    for (const sKvoMenu::Item& item : menu.items) {
        if (item.state & kKvoMenuSeparator) {
            target->addSeparator();
            continue;
        }
        // The accelerator text follows a tab, as the menu shows it.
        QString text = QString::fromStdString(item.text);
        if (item.popup) {
            FillPlayerMenu(target->addMenu(text), *item.popup);
            continue;
        }
        QAction* action = target->addAction(text);
        // The id travels as the action's data, where TrackPlayerMenu picks it up after the choice.
        action->setData(item.id);
        action->setEnabled(!(item.state & (kKvoMenuGrayed | kKvoMenuDisabled)));
        if (item.state & kKvoMenuChecked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

// Blocks until the menu closes, while exec runs its own event loop and timers go on firing. The
// position is in the owner's coordinates. Returns the chosen id, or 0 when the menu is dismissed,
// so an item with id 0 would look like no choice.
unsigned TrackPlayerMenu(QWidget* owner, const sKvoMenu& menu, int x, int y)
{
    QMenu popup(owner);
    FillPlayerMenu(&popup, menu);
    const QAction* chosen = popup.exec(owner->mapToGlobal(QPoint(x, y)));
    return chosen ? chosen->data().toUInt() : 0u;
}

// ---- the view

namespace {

// A button other than right or middle counts as left.
int ButtonOf(const QMouseEvent* e)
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

// Qt gives fractional positions; the cast cuts them to whole pixels, so 10.8 becomes 10. YOf does
// the same.
int XOf(const QMouseEvent* e)
{
    return static_cast<int>(e->position().x());
}

int YOf(const QMouseEvent* e)
{
    return static_cast<int>(e->position().y());
}

void PushMouse(eKvoHostMouseEvent kind, const QMouseEvent* e, int button)
{
    sKvoHostMouseEvent event;
    event.kind = kind;
    event.x = XOf(e);
    event.y = YOf(e);
    event.button = button;
    CKvoHostInputQueue::Instance().PushMouse(event);
}

} // namespace

// Codes remembered for keys held down belong to the former application and are forgotten. If the
// view already has the focus, no focusInEvent will follow, so the new application is told here.
// Null detaches the view.
void CKvoView::SetApplication(cKelvoApp* app)
{
    m_app = app;
    m_pressed.clear();
    if (m_app && hasFocus())
        m_app->SetFocus();
}

void CKvoView::mousePressEvent(QMouseEvent* e)
{
    if (!m_app)
        return;
    // Only the left button takes the keyboard focus; the others leave it where it is.
    if (e->button() == Qt::LeftButton)
        setFocus(Qt::MouseFocusReason);
    PushMouse(eKvoHostMouseDown, e, ButtonOf(e));
    m_app->HandleMouseDown(ButtonOf(e), XOf(e), YOf(e));
}

void CKvoView::mouseMoveEvent(QMouseEvent* e)
{
    QWidget::mouseMoveEvent(e);
    if (!m_app)
        return;
    // A move belongs to no button, so 0 is passed.
    PushMouse(eKvoHostMouseMove, e, 0);
    m_app->HandleMouseMove(CPoint(XOf(e), YOf(e)));
    // Comes after HandleMouseMove, so that it shows the cursor the application has once the move
    // is handled.
    ShowCursor();
}

void CKvoView::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_app)
        return;
    PushMouse(eKvoHostMouseUp, e, ButtonOf(e));
    m_app->HandleMouseUp(ButtonOf(e), XOf(e), YOf(e));
}

void CKvoView::wheelEvent(QWheelEvent* e)
{
    // Accepted even without an application, so the wheel does not pass on to the parent widget.
    e->accept();
    if (!m_app)
        return;
    const int delta = e->angleDelta().y();
    sKvoHostMouseEvent event;
    event.kind = eKvoHostMouseWheel;
    event.x = static_cast<int>(e->position().x());
    event.y = static_cast<int>(e->position().y());
    // Qt reports 120 units for one notch of a common wheel, so the queue counts in notches: 120
    // gives 1, and a fine step of 30 gives 0.25. The application gets the raw delta times
    // kWheelScale instead.
    event.wheel = delta / 120.0;
    CKvoHostInputQueue::Instance().PushMouse(event);
    m_app->HandleWheel(static_cast<float>(delta) * kWheelScale, (e->modifiers() & Qt::ShiftModifier) != 0,
                       (e->modifiers() & Qt::ControlModifier) != 0);
}

void CKvoView::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    if (m_app)
        m_app->SetFocus();
}

void CKvoView::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    if (m_app)
        m_app->KillFocus();
}

void CKvoView::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    CKvoDevice* device = m_app ? m_app->GetDevice() : nullptr;
    if (!device)
        return;
    // The device is resized with the world locked. A view without an application or device has
    // nothing to resize and has already left.
    CKvoWorld* world = m_app->GetWorld();
    if (world)
        world->Lock();
    try {
        device->HandleSize(e->size().width(), e->size().height());
    } catch (const CKvoError& error) {
        // The lock is released before the message box, which runs its own event loop and would
        // otherwise hold the world until the user closes it.
        if (world)
            world->Unlock();
        QMessageBox::warning(this, "Zorv - Fatal Error", QString::fromUtf8(error.GetText()));
        return;
    }
    if (world)
        world->Unlock();
}

// Needs an application, which mouseMoveEvent has tested. A cursor id not listed here shows as the
// arrow.
void CKvoView::ShowCursor()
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
    // Called on each mouse move, so the cursor is set only when the shape changes.
    if (cursor().shape() != shape)
        setCursor(shape);
}

void CKvoView::Key(QKeyEvent* e, bool down)
{
    if (!m_app)
        return;
    const QString text = e->text();
    // The first UTF-16 unit of the text, or 0 when the key gives none.
    const unsigned character = text.isEmpty() ? 0u : text.at(0).unicode();
    sPlayerKey key = PlayerKeyOf(e->key(), e->nativeVirtualKey(), character);
    // A release may carry no text: it gives up the code its press gave.
    if (down)
        m_pressed[e->key()] = key.code;
    else if (const auto it = m_pressed.find(e->key()); it != m_pressed.end()) {
        // The code is stored under Qt's key number at the press and taken out again here, so both
        // events in the queue carry the same one. A release with no remembered press keeps the
        // code PlayerKeyOf gave it.
        key.code = it->second;
        m_pressed.erase(it);
    }
    // Auto-repeat is kept out of the queue, which sees one press and one release for a held key.
    // The repeats still reach HandleKey and HandleChar below. A key with neither a code nor a scan
    // code is not queued.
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
    // The erasing keys reach the character receivers through the keyboard
    // (codes 26 and 27), so their characters are not sent here.
    for (const QChar c : text)
        if (c.unicode() != 8 && c.unicode() != 127)
            m_app->HandleChar(c.unicode());
}

// ---- the tooltip

namespace {
constexpr int kTooltipMargin = 2;
}

CKvoTooltip::CKvoTooltip(QWidget* parent, int anchor)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_anchor(anchor)
{
    // Showing the tip must not take the activation, and with it the keyboard focus, from the
    // window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(QToolTip::font());
    resize(0, 0);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { ShowNow(); });
}

void CKvoTooltip::SetText(const QString& text)
{
    m_text = text;
    // The box is the measured text plus the margin on both sides: a text 50 wide gives 54.
    const QRect measured = QFontMetrics(font()).boundingRect(text);
    const int w = measured.width() + 2 * kTooltipMargin, h = measured.height() + 2 * kTooltipMargin;
    const QRect old = geometry();
    // With bit 0 of the anchor set, the right edge stays in place and the box grows to the left. A
    // tip at left 100 and 40 wide has right() = 139; a new width of 60 gives 139 + 1 - 60 = 80.
    // Otherwise the left edge stays.
    const int left = (m_anchor & 1) ? old.right() + 1 - w : old.left();
    setGeometry(left, old.top(), w, h);
    update();
}

// Zero shows the tip at once. A further call with a delay restarts the timer, so the wait begins
// again.
void CKvoTooltip::ShowDelayed(int milliseconds)
{
    if (milliseconds)
        m_timer.start(milliseconds);
    else
        ShowNow();
}

void CKvoTooltip::ShowNow()
{
    show();
    update();
    // Ends a delay still pending, so a tip shown directly is not shown a second time.
    m_timer.stop();
}

// Covers both states: a tip still waiting for its delay and one already on the screen.
void CKvoTooltip::Cancel()
{
    m_timer.stop();
    hide();
}

void CKvoTooltip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

// ---- the console

CKvoConsoleDialog::CKvoConsoleDialog(CKvoConsole* console, QWidget* parent) : QDialog(parent), m_console(console)
{
    setWindowTitle("Zorv Console");
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit;
    m_edit->setReadOnly(true);
    m_edit->setObjectName("212");
    layout->addWidget(m_edit);
    resize(480, 320);
    // The console sends its whole text each time, and it replaces what was shown. The scroll
    // follows, because setPlainText resets the position; the bar of a QPlainTextEdit counts lines
    // and keeps the value within its range.
    m_console->SetTextSink([this](const std::string& text, int scrollLines) {
        // The control shows line breaks as it reads them; "\r\n" is one.
        QString shown = QString::fromUtf8(text.c_str());
        shown.replace("\r\n", "\n");
        m_edit->setPlainText(shown);
        if (scrollLines > 0) {
            QScrollBar* bar = m_edit->verticalScrollBar();
            bar->setValue(bar->value() + scrollLines);
        }
    });
    // Only set up here: showEvent starts the timer and hideEvent stops it, so a hidden console is
    // not updated from this dialog.
    m_timer.setInterval(250);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { m_console->Update(); });
}

CKvoConsoleDialog::~CKvoConsoleDialog()
{
    // The sink holds this dialog's pointer, so it is replaced by an empty one before the dialog
    // goes. The console must still exist at this point.
    m_console->SetTextSink({});
}

void CKvoConsoleDialog::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    m_console->OnShowWindow(true);
    m_timer.start();
}

void CKvoConsoleDialog::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    m_timer.stop();
    m_console->OnShowWindow(false);
}

void CKvoConsoleDialog::closeEvent(QCloseEvent* e)
{
    // The console hears of the closing first. The base class then hides the dialog, and hideEvent
    // reports that it is no longer shown.
    m_console->OnClose();
    QDialog::closeEvent(e);
}

// ---- the dashboard

namespace {

// The letter drawn on a button's strip.
const char* GlyphOf(int bitmap)
{
    switch (bitmap) {
    case 240: return "W";
    case 241: return "E";
    case 242: return "K";
    case 243: return "L";
    case 244: return "<";
    case 245: return ">";
    case 246: return ">|";
    case 247: return "|<";
    case 248: return "?";
    case 249: return "i";
    case 250: return "P";
    default: return "";
    }
}

} // namespace

// Draws the picture for a bitmap id, or gives a null image when DashboardBitmapSize does not know
// it. The background is one picture; any other id gets four frames side by side, one per button
// state.
QImage CPlayerDashboardWidget::Strip(int bitmap)
{
    int w = 0, h = 0;
    if (!DashboardBitmapSize(bitmap, &w, &h))
        return QImage();
    QImage strip(w, h, QImage::Format_RGB32);
    QPainter painter(&strip);
    if (bitmap == kDashboardBackground) {
        QLinearGradient gradient(0, 0, 0, h);
        gradient.setColorAt(0, QColor(96, 104, 120));
        gradient.setColorAt(1, QColor(48, 52, 64));
        painter.fillRect(strip.rect(), gradient);
        return strip;
    }
    // For a strip 96 wide each frame is 24, and the highlighted one, number 2, starts at 48. The
    // order of the faces must match GetFrame, by which paintEvent picks the part to draw.
    const int frame = w / 4;
    // Disabled, normal, highlighted, pressed.
    const QColor faces[4] = {QColor(120, 120, 120), QColor(176, 184, 200), QColor(216, 224, 240),
                             QColor(128, 136, 160)};
    for (int i = 0; i < 4; ++i) {
        const QRect r(i * frame, 0, frame, h);
        painter.fillRect(r, faces[i]);
        painter.setPen(i == 3 ? QColor(255, 255, 255) : QColor(40, 40, 48));
        // drawRect reaches one pixel past the given width and height, so the rectangle is made
        // smaller to keep the border within its own frame.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        painter.setPen(i == 0 ? QColor(160, 160, 160) : QColor(16, 16, 24));
        painter.drawText(r, Qt::AlignCenter, GlyphOf(bitmap));
    }
    return strip;
}

// The widget takes the fixed size of the background picture. The hover timer starts here and keeps
// running without a dashboard; Poll then returns at once.
CPlayerDashboardWidget::CPlayerDashboardWidget() : m_tooltip(nullptr)
{
    int w = 0, h = 0;
    DashboardBitmapSize(kDashboardBackground, &w, &h);
    setFixedSize(w, h);
    m_hover.setInterval(100);
    QObject::connect(&m_hover, &QTimer::timeout, [this] { Poll(); });
    m_hover.start();
}

void CPlayerDashboardWidget::SetDashboard(CDashboard1* dashboard)
{
    // The former dashboard's tooltip sink points at this widget, so it is cleared before the
    // dashboard is replaced. Null leaves the widget with its background only.
    if (m_dashboard)
        m_dashboard->SetTooltipSink({});
    m_dashboard = dashboard;
    m_tooltip.Cancel();
    if (m_dashboard) {
        m_dashboard->LayoutControls(width(), height());
        m_dashboard->SetTooltipSink([this](const std::string& text, int x, int y) {
            if (text.empty()) {
                m_tooltip.Cancel();
                return;
            }
            // The tip is a window of its own, so the point is turned into screen coordinates. It
            // is moved before SetText, which works out the new box from where the tip stands.
            m_tooltip.move(mapToGlobal(QPoint(x, y)));
            m_tooltip.SetText(QString::fromStdString(text));
            m_tooltip.ShowDelayed(0);
        });
        m_dashboard->SetMenuTracker(
            [this](const sKvoMenu& menu, int x, int y) { return TrackPlayerMenu(this, menu, x, y); });
    }
    update();
}

void CPlayerDashboardWidget::Poll()
{
    if (!m_dashboard)
        return;
    QWidget* grabber = QWidget::mouseGrabber();
    // While another widget has grabbed the mouse, hovering is left alone. Otherwise the dashboard
    // is told the position even outside the widget, with a flag for it, so it can notice the
    // pointer leaving.
    if (isVisible() && (!grabber || grabber == this)) {
        const QPoint at = mapFromGlobal(QCursor::pos());
        m_dashboard->Hover(at.x(), at.y(), rect().contains(at));
    }
    update();
}

void CPlayerDashboardWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& background = m_strips.try_emplace(kDashboardBackground, Strip(kDashboardBackground)).first->second;
    painter.drawImage(rect(), background);
    if (!m_dashboard)
        return;
    for (const CKvoDashboardControl& c : m_dashboard->GetControls()) {
        const sDashboardRect& r = c.GetBoundingRect();
        if (!c.IsVisible() || r.Width() <= 0 || r.Height() <= 0)
            continue;
        const QImage& strip = m_strips.try_emplace(c.GetBitmap(), Strip(c.GetBitmap())).first->second;
        int fw = 0, fh = 0;
        c.GetBitmapDimensions(&fw, &fh);
        // Copies one frame out of the strip and scales it to the control: frame 2 with fw = 24 is
        // taken from x = 48.
        painter.drawImage(QRect(r.left, r.top, r.Width(), r.Height()), strip, QRect(c.GetFrame() * fw, 0, fw, fh));
        if (!c.GetLabel().empty()) {
            painter.setPen(Qt::black);
            // The label keeps 10 pixels free at each side and 6 above and below, so a control of
            // 120 by 30 leaves 100 by 18 for the text.
            const QRect inside(r.left + 10, r.top + 6, r.Width() - 20, r.Height() - 12);
            const int align = (c.GetJustify() == eKvoJustifyCentre ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
            painter.drawText(inside, align | Qt::TextSingleLine, QString::fromStdString(c.GetLabel()));
        }
    }
}

void CPlayerDashboardWidget::mousePressEvent(QMouseEvent* e)
{
    if (m_dashboard && e->button() == Qt::LeftButton)
        m_dashboard->LButtonDown(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    // Repaints for the new button state without waiting for the next poll.
    update();
}

void CPlayerDashboardWidget::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dashboard && e->button() == Qt::LeftButton)
        m_dashboard->LButtonUp(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    update();
}

// Qt sends this event in place of the second press, so a double click reaches the dashboard as
// down, up, double click, up.
void CPlayerDashboardWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (m_dashboard && e->button() == Qt::LeftButton)
        m_dashboard->LButtonDblClk(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()));
    update();
}
