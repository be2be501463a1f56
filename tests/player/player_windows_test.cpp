// The player's windows on Qt's offscreen platform: the view's wheel and
// resize, the tooltip's sizing, the console dialog's text and the
// dashboard's painting and clicks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <vector>

#include "player/player_console.h"
#include "player/player_dashboard.h"
#include "player/player_windows.h"
#include "tests/player/player_fixtures.h"

namespace {

// Sends made-up Qt events straight to the player's widgets and checks what comes of them.
// QApplication::sendEvent delivers an event before it returns, so a test can look at the result on
// its next line without running an event loop. What the view passes on is seen through recording
// applications, this one for the wheel and the fixtures' call log for sizes; the tooltip, console
// and dashboard tests read the state of the objects themselves. The QApplication built in main
// must exist before any of the widgets.
class CWheelApp : public CRecordingKelvoApp {
public:
    using CRecordingKelvoApp::CRecordingKelvoApp;
    // The base is not called, so a turn of the wheel is only noted. Both lists grow by one on each
    // call, so equal indexes belong to the same event.
    void HandleWheel(float notches, bool shift, bool ctrl) override
    {
        wheels.push_back(notches);
        shifts.push_back(shift);
        (void)ctrl;
    }
    std::vector<float> wheels;
    std::vector<bool> shifts;
};

// Fills only the angle delta and leaves the pixel delta null, as a plain mouse wheel does. The
// event can live on the stack because sendEvent, unlike postEvent, does not take ownership.
void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

TEST(PlayerWindows, TheViewsWheelGoesInNotchesOf120)
{
    CRecordingPlugin plugin;
    CWheelApp app(&plugin);
    // Declared after the application and so destroyed before it: the view never outlives the
    // pointer it is given.
    CKvoView view;
    view.SetApplication(&app);
    Wheel(&view, 120, Qt::NoModifier);
    Wheel(&view, -120, Qt::ShiftModifier);
    ASSERT_EQ(app.wheels.size(), 2u);
    // The comparison is exact, so the expected value is formed by the same float product, about 1
    // for 120, and not written as 1.
    EXPECT_EQ(app.wheels[0], 120 * 0.008333334f);
    EXPECT_EQ(app.wheels[1], -120 * 0.008333334f);
    EXPECT_EQ(app.shifts, (std::vector<bool>{false, true}));
}

// Goes through three states of the view: no application, an application before Init, and a
// recording one. The first two must simply survive the event; the third must be told the new size,
// not the old.
TEST(PlayerWindows, AResizeReachesTheDeviceOnlyOnceThereIsOne)
{
    CKvoView view;
    QResizeEvent before(QSize(320, 200), QSize(100, 100));
    QApplication::sendEvent(&view, &before); // no application: the default only
    CRecordingPlugin plugin;
    cKelvoApp bare(nullptr, &plugin, nullptr); // before Init: no device
    view.SetApplication(&bare);
    QApplication::sendEvent(&view, &before);
    CRecordingKelvoApp app(&plugin);
    view.SetApplication(&app);
    QResizeEvent after(QSize(300, 150), QSize(320, 200));
    QApplication::sendEvent(&view, &after);
    EXPECT_TRUE(app.calls.Has("HandleSize(300,150)"));
    // The view was declared first and is destroyed last, so it lets go of the application before
    // that goes out of scope.
    view.SetApplication(nullptr);
}

TEST(PlayerWindows, TheTooltipFitsItsTextAndKeepsItsAnchorEdge)
{
    for (int anchor : {0, 1}) {
        CKvoTooltip tip(nullptr, anchor);
        tip.setGeometry(100, 50, 40, 10);
        tip.SetText("Jump to next viewpoint");
        const QRect g = tip.geometry();
        EXPECT_GT(g.width(), 40) << anchor;
        EXPECT_EQ(g.top(), 50) << anchor;
        // QRect::right() is left + width - 1, so the right edge of the starting box is 100 + 40 -
        // 1 = 139. With anchor 1 the tooltip grows to the left from there, otherwise to the right
        // from 100.
        if (anchor)
            EXPECT_EQ(g.right(), 139);
        else
            EXPECT_EQ(g.left(), 100);
        tip.ShowDelayed(0);
        EXPECT_TRUE(tip.isVisible());
        tip.Cancel();
        EXPECT_FALSE(tip.isVisible());
    }
}

TEST(PlayerWindows, TheConsoleShowsPendingLinesWhenShownAndScrollsOnlyLongText)
{
    CKvoConsole console;
    CKvoConsoleDialog dialog(&console);
    EXPECT_EQ(dialog.windowTitle(), "Zorv Console");
    console.Append("first");
    console.Append("second");
    dialog.show();
    // The leading line break shows that each appended line brings its break in front of it, not
    // after it.
    EXPECT_EQ(dialog.GetEdit()->toPlainText(), "\nfirst\nsecond");
    EXPECT_EQ(dialog.GetEdit()->verticalScrollBar()->value(), 0);
    dialog.close();
    EXPECT_FALSE(console.IsShown());
    for (int i = 0; i < 60; ++i)
        console.Append("line " + std::to_string(i));
    // The 60 lines were added while the dialog was closed, so showing it again must both fetch
    // them and scroll down.
    dialog.show();
    EXPECT_TRUE(dialog.GetEdit()->toPlainText().endsWith("line 59"));
    EXPECT_GT(dialog.GetEdit()->verticalScrollBar()->value(), 0);
}

TEST(PlayerWindows, TheDashboardPaintsItsStripsAndTakesClicks)
{
    CDashboard1 dashboard;
    CPlayerDashboardWidget widget;
    widget.SetDashboard(&dashboard);
    // The strip is 96 by 24, four frames of 24 pixels side by side; the checks below look at the
    // same spot, 3 pixels in, at x = 3, 27, 51 and 75.
    const QImage strip = CPlayerDashboardWidget::Strip(241);
    EXPECT_EQ(strip.width(), 96);
    EXPECT_EQ(strip.height(), 24);
    // The four frames differ.
    EXPECT_NE(strip.pixel(3, 3), strip.pixel(24 + 3, 3));
    EXPECT_NE(strip.pixel(48 + 3, 3), strip.pixel(72 + 3, 3));
    // grab() paints the widget into a pixmap, so the painting code runs although the widget is
    // never shown.
    EXPECT_FALSE(widget.grab().isNull());
    // Examine pressed and released on it (without an application nothing
    // runs, the mode stays).
    const sDashboardRect r = dashboard.GetControls()[1].GetBoundingRect();
    const QPointF at(r.left + 3, r.top + 3);
    QMouseEvent down(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    EXPECT_TRUE(dashboard.GetControls()[1].GetPressed());
    // The buttons argument is the state after the event, hence NoButton here, while the press
    // carries LeftButton.
    QMouseEvent up(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
    EXPECT_FALSE(dashboard.IsTracking());
    widget.SetDashboard(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so Qt sees only what is left.
    QApplication qt(argc, argv);
    return RUN_ALL_TESTS();
}
