// The viewer: drags, keys and the wheel driven through polls with an
// injected clock (0.1 s per poll), and the programmatic moves.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/kvo_camera.h"
#include "tests/engine/host/navigation_test_app.h"

namespace {

constexpr double kStep = 0.1;

// Input is plain state in app: a helper changes it and then polls, and it stays as set for later
// polls, so a button or key is held until the test clears it. now has to start at the time SetUp
// gives the clock, or the first Poll() would span something other than one step.
struct Viewer : ::testing::Test {
    void SetUp() override
    {
        app.MakeWorld(eNavigationModeFly);
        app.SetTime(100.0);
        app.viewer->Poll(true, true); // the first tick
    }
    // The next poll, one step later.
    void Poll()
    {
        now += kStep;
        app.SetTime(now);
        app.viewer->Poll(true, true);
    }
    void Press(int x, int y, int buttons = eKvoMouseLeft)
    {
        app.mouseX = x;
        app.mouseY = y;
        app.buttons = buttons;
        // Button and position reach the viewer in the same poll, so this point becomes the press
        // point and the distance from it is still zero.
        Poll();
    }
    void MoveTo(int x, int y)
    {
        app.mouseX = x;
        app.mouseY = y;
        Poll();
    }
    void Release()
    {
        app.buttons = 0;
        Poll();
    }
    point3 Position() { return app.world->GetCamera()->GetPosition(); }
    point3 Direction()
    {
        point3 d, u;
        app.world->GetCamera()->GetOrientation(&d, &u);
        return d;
    }
    // The signed turn of the direction about +y from -z.
    double Turn()
    {
        const point3 d = Direction();
        // The direction (0, 0, -1) gives atan2(0, 1) = 0 and (-1, 0, 0) gives pi/2. The result
        // stays within -pi to pi, so larger turns would wrap.
        return std::atan2(-d.x, -d.z);
    }

    CNavigationApp app;
    double now = 100.0;
};

TEST_F(Viewer, AFlyDragHeldAbovePressMovesForwardEachPollAndShiftDoublesIt)
{
    Press(400, 300);
    // 100 pixels above the press point means 5 units a second here, so one 0.1 s poll moves 0.5.
    MoveTo(400, 200);
    EXPECT_NEAR(Position().z, -0.5f, 1e-5f);
    Poll(); // held still: the distance from the press point keeps moving
    EXPECT_NEAR(Position().z, -1.0f, 1e-5f);
    app.Key(eKvoScanLeftShift, true);
    Poll();
    EXPECT_NEAR(Position().z, -2.0f, 1e-5f);
    app.Key(eKvoScanLeftShift, false);
    EXPECT_NEAR(Turn(), 0.0, 1e-6);
    EXPECT_TRUE(app.changes.empty());
    Release();
    // The moves of the whole drag make one record, written at the release, that runs from where
    // the drag began to where it ended.
    ASSERT_EQ(app.changes.size(), 1u);
    EXPECT_NEAR(app.changes[0].oldPosition.z, 0.0, 1e-6);
    EXPECT_NEAR(app.changes[0].newPosition.z, -2.0, 1e-5);
    EXPECT_EQ(app.world->GetCamera(), app.viewer->GetCamera());
    EXPECT_TRUE(app.viewer->GetMovedSinceBind());
}

TEST_F(Viewer, APressAndReleaseWithinTwoPixelsMakesNoRecordButStillTurns)
{
    Press(400, 300);
    MoveTo(401, 301);
    Release();
    EXPECT_TRUE(app.changes.empty());
    EXPECT_NEAR(Position().z, 0.0f, 1e-6f);
    // The turn scales with time: one pixel over 0.1 s is about 0.00004 radians, so the tolerance
    // has to be far below that. The absolute value leaves the side open.
    EXPECT_NEAR(std::fabs(Turn()), 1 * kStep * 0.0003978873679601047, 1e-7);
}

TEST_F(Viewer, AWheelNotchMovesByTheWorldsRadiusAndReportsOnce)
{
    app.viewer->HandleZScroll(1.0, false, false);
    EXPECT_NEAR(Position().z, -0.125f, 1e-6f);
    EXPECT_EQ(app.changes.size(), 1u);
    // The first flag doubles the step: 0.25 back from -0.125 ends at 0.125.
    app.viewer->HandleZScroll(-1.0, true, false);
    EXPECT_NEAR(Position().z, 0.125f, 1e-6f);
    app.viewer->SetUserSpeed(eUserSpeed5);
    app.viewer->HandleZScroll(1.0, false, false);
    // At eUserSpeed5 a notch moves 1250, which is 10000 times the first notch of 0.125.
    EXPECT_NEAR(Position().z, 0.125f - 1250.0f, 1e-2f);
    // With the value 9 a notch is 0.125 again, as before any speed was set, so the sum is
    // 1250.125. The tolerance of 0.01 still tells that small step from none.
    app.viewer->SetUserSpeed(static_cast<eUserSpeed>(9));
    app.viewer->HandleZScroll(1.0, false, false);
    EXPECT_NEAR(Position().z, 0.125f - 1250.125f, 1e-2f);
    EXPECT_EQ(app.changes.size(), 4u);
}

TEST_F(Viewer, ModeNoneIgnoresInputAndKeepsTheLastTick)
{
    app.viewer->SetNavigationMode(eNavigationModeNone);
    EXPECT_EQ(app.modes.back(), eNavigationModeNone);
    const double tick = app.viewer->GetLastTick();
    app.Key(eKvoScanUp, true);
    Press(400, 300);
    MoveTo(400, 100);
    app.viewer->HandleZScroll(1.0, false, false);
    EXPECT_EQ(Position(), point3(0, 0, 0));
    EXPECT_EQ(app.viewer->GetLastTick(), tick);
    EXPECT_TRUE(app.changes.empty());
    // Back in fly mode the first poll sees the whole time since.
    app.buttons = 0;
    app.Key(eKvoScanUp, false);
    app.viewer->SetNavigationMode(eNavigationModeFly);
    app.Key(eKvoScanUp, true);
    // Three polls after the kept tick make 0.3 s, and Up moves 1 unit a second, so this single
    // poll covers 0.3.
    Poll();
    EXPECT_NEAR(Position().z, -(now - tick), 1e-4f);
}

TEST_F(Viewer, ArrowKeysTurnAndMoveOnceAPollWithARecordEach)
{
    app.Key(eKvoScanLeft, true);
    Poll();
    EXPECT_NEAR(Turn(), -0.0785398, 1e-6);
    EXPECT_EQ(app.changes.size(), 1u);
    app.Key(eKvoScanLeftShift, true);
    Poll();
    // Shift doubles the turn of its own poll, so the sum is 1 + 2 = 3 steps. Unlike a drag, a held
    // key adds a record at each poll.
    EXPECT_NEAR(Turn(), -3 * 0.0785398, 1e-6);
    EXPECT_EQ(app.changes.size(), 2u);
    app.Key(eKvoScanLeft, false);
    app.Key(eKvoScanLeftShift, false);
    Poll(); // no key: the grab ends
    EXPECT_EQ(app.changes.size(), 2u);

    // Faces the camera down -z again, because Up moves along the direction and the checks below
    // read only z.
    app.world->GetCamera()->SetOrientation(point3(0, 0, -1), point3(0, 1, 0));
    app.Key(eKvoScanUp, true);
    Poll();
    EXPECT_NEAR(Position().z, -0.1f, 1e-6f);
    app.Key(eKvoScanRightShift, true);
    Poll();
    EXPECT_NEAR(Position().z, -0.3f, 1e-6f);
    EXPECT_EQ(app.changes.size(), 4u);
    // Without the focus the keys do nothing.
    app.focus = false;
    Poll();
    EXPECT_NEAR(Position().z, -0.3f, 1e-6f);
}

TEST_F(Viewer, ExamineKeepsRotatingAtTheLastStepWhileTheButtonIsHeld)
{
    app.viewer->SetNavigationMode(eNavigationModeExamine);
    Press(400, 300);
    MoveTo(420, 300);
    // Examine turns by pixels and not by time, so there is no kStep factor: 20 pixels give about
    // 0.063 radians.
    const double step = 20 * 0.003141592502593994;
    EXPECT_NEAR(std::fabs(Turn()), step, 1e-5);
    Poll();
    EXPECT_NEAR(std::fabs(Turn()), 2 * step, 1e-5);
    Release();
    const double after = Turn();
    Poll();
    EXPECT_EQ(Turn(), after);
    EXPECT_EQ(app.changes.size(), 1u);
}

TEST_F(Viewer, ProgrammaticMovesAndOrbitOnZDoesNothing)
{
    // The moves scale by the time since the last poll.
    app.SetTime(now + kStep);
    // No poll runs in this test after SetUp, so both moves measure the same 0.1 s: -2 gives -0.2
    // on z and 1 gives 0.1 on y.
    app.viewer->Move(eKvoViewerNavAxisZ, -2);
    EXPECT_NEAR(Position().z, -2 * kStep, 1e-6f);
    app.viewer->Move(eKvoViewerNavAxisY, 1);
    EXPECT_NEAR(Position().y, kStep, 1e-6f);
    const point3 before = Position();
    const point3 direction = Direction();
    app.viewer->Orbit(eKvoViewerNavAxisZ, 3);
    app.viewer->Orbit(static_cast<eKvoViewerNavAxis>(7), 3);
    app.viewer->Rotate(static_cast<eKvoViewerNavAxis>(7), 3);
    EXPECT_EQ(Position(), before);
    EXPECT_EQ(Direction(), direction);
    app.viewer->Rotate(eKvoViewerNavAxisY, 1);
    EXPECT_NEAR(std::fabs(Turn()), 0.7853981256484985 * kStep, 1e-6);
    EXPECT_TRUE(app.changes.empty());
}

TEST_F(Viewer, CentreOfRotationIgnoresChangesBelowAThousandth)
{
    app.viewer->SetCenterOfRotation(point3D(1, 2, 3));
    app.viewer->SetLookAt(true);
    app.viewer->SetCenterOfRotation(point3D(1.0005, 2, 3));
    EXPECT_EQ(app.viewer->GetCenterOfRotation().x, 1.0);
    // The first centre was set before SetLookAt(true) and the second was too close to count, so
    // neither has reached the examine centre. The next one differs enough and does.
    EXPECT_EQ(app.viewer->GetExamineCenter(), point3(0, 0, 0));
    app.viewer->SetCenterOfRotation(point3D(4, 5, 6));
    EXPECT_EQ(app.viewer->GetExamineCenter(), point3(4, 5, 6));
}

TEST_F(Viewer, SpeedAndViewScaleScaleMoves)
{
    app.viewer->SetSpeed(2.0);
    app.viewer->SetViewScale(point3D(2, 2, 2));
    const point3D s = app.viewer->CalcSpeed();
    EXPECT_EQ(s.z, 4.0);
    EXPECT_TRUE(app.viewer->AnimateTransitions());
    app.viewer->SetTransitionMode(eNavigationTransitionTeleport);
    EXPECT_FALSE(app.viewer->AnimateTransitions());
}

} // namespace
