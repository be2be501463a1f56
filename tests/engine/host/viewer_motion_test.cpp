// The viewer's collision, gravity and terrain following against a world of
// planes and steps, and its viewpoint transitions, direct camera changes,
// seek and straighten, driven through polls with an injected clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/behaviour/kvo_pick_manager.h"
#include "engine/behaviour/kvo_world_layer.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/host/navigation_test_app.h"

namespace viewer_motion {

constexpr double kPollStep = 0.1;

// Walls are planes that stop a sphere on their front side; the terrain is
// flat ground at height 0 with raised steps where x passes a threshold.
class CPlanesWorld : public CSizedWorld {
public:
    using CSizedWorld::CSizedWorld;
    struct Wall {
        point3D point, normal;
    };
    struct Step {
        float fromX, height;
    };

    bool TestCollision(point3 from, point3 to, float radius, point3* hit, point3* normal) override
    {
        double best = 2.0;
        const Wall* stop = nullptr;
        for (const Wall& w : walls) {
            const double df = Dot(point3D(from) - w.point, w.normal) - radius;
            const double dt = Dot(point3D(to) - w.point, w.normal) - radius;
            if (df >= 0.0 && dt < 0.0 && df / (df - dt) < best) {
                best = df / (df - dt);
                stop = &w;
            }
        }
        if (!stop)
            return false;
        *hit = point3(point3D(from) + (point3D(to) - point3D(from)) * best);
        *normal = point3(stop->normal * 3.0); // not of unit length
        return true;
    }
    // As the real world answers: where the swept sphere's centre stops, one
    // radius above the terrain (the rays here point straight down).
    bool TestTerrain(point3 from, point3, float radius, point3* hit) override
    {
        if (!ground)
            return false;
        float y = 0.0f;
        for (const Step& s : steps)
            if (from.x >= s.fromX)
                y = s.height;
        *hit = point3(from.x, y + radius, from.z);
        return true;
    }

    std::vector<Wall> walls;
    std::vector<Step> steps;
    bool ground = true;
};

struct ViewerMotion : ::testing::Test {
    void SetUp() override
    {
        world = new CPlanesWorld(&app, nullptr);
        app.world = world;
        app.viewer = new CKvoViewer(&app, eNavigationModeFly);
        world->Realize();
        app.viewer->SetCamera(world->GetCamera());
        app.viewer->SetNavigationMode(eNavigationModeFly);
        Place(point3(0, 0, 0), point3(0, 0, -1), point3(0, 1, 0));
        app.SetTime(now);
        app.viewer->Poll(true, true);
    }
    void Place(point3 p, point3 d, point3 u)
    {
        world->GetCamera()->SetPosition(p);
        world->GetCamera()->SetOrientation(d, u);
    }
    void Poll()
    {
        now += kPollStep;
        app.SetTime(now);
        app.viewer->Poll(true, true);
    }
    // One poll with the left arrow held: a turn that counts as the user's
    // first move since the bind and moves nothing.
    void Nudge()
    {
        app.Key(eKvoScanLeft, true);
        Poll();
        app.Key(eKvoScanLeft, false);
        Poll(); // the key grab ends
    }
    point3 Position() { return world->GetCamera()->GetPosition(); }
    point3 Direction()
    {
        point3 d, u;
        world->GetCamera()->GetOrientation(&d, &u);
        return d;
    }
    point3 Up()
    {
        point3 d, u;
        world->GetCamera()->GetOrientation(&d, &u);
        return u;
    }
    void ExpectNear(point3 a, point3 b, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
    // A forward move of the given length along the camera's direction.
    void Forward(double length) { app.viewer->DoFly(0, length, 0, 0); }

    CNavigationApp app;
    CPlanesWorld* world = nullptr;
    double now = 100.0;
};

TEST_F(ViewerMotion, WalkFallsAtConstantSpeedAfterTheFirstMoveAndLandsAtAvatarHeight)
{
    app.viewer->SetNavigationMode(eNavigationModeWalk);
    Place(point3(0, 10, 0), point3(0, 0, -1), point3(0, 1, 0));
    for (int i = 0; i < 3; ++i)
        Poll();
    EXPECT_EQ(Position().y, 10.0f); // nothing falls before the user moves

    app.Key(eKvoScanLeft, true);
    Poll();
    EXPECT_NEAR(Position().y, 10.0f - 0.98f, 1e-4f);
    app.Key(eKvoScanLeft, false);
    std::vector<float> heights;
    for (int i = 0; i < 12; ++i) {
        Poll();
        heights.push_back(Position().y);
    }
    // 10 - 8 x 0.98 = 2.16; the next step would end below 1.6: it lands.
    EXPECT_NEAR(heights[6], 10.0f - 8 * 0.98f, 1e-4f);
    EXPECT_EQ(heights[7], 1.6f);
    EXPECT_EQ(heights.back(), 1.6f);
    EXPECT_FALSE(app.viewer->GetFirstGravityPass());
}

TEST_F(ViewerMotion, StepsUpToTheMaximumHeightAreClimbedAndTheFirstPassClimbsAny)
{
    struct Case {
        float step;
        bool firstPass;
        float startY, expectedY;
    };
    const Case cases[] = {
        {0.75f, false, 1.6f, 0.75f + 1.6f},
        {0.76f, false, 1.6f, 1.6f},
        {3.0f, false, 3.5f, 3.5f},
        {3.0f, true, 3.5f, 3.0f + 1.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.step << (c.firstPass ? " first pass" : ""));
        world->steps = {{0.5f, c.step}};
        app.viewer->SetNavigationMode(eNavigationModeWalk);
        app.viewer->AdviseViewpointBound(world->GetViewpoint());
        // A direct camera change with a viewpoint starts a first pass.
        const point3D at = c.firstPass ? point3D(1, c.startY, 0) : point3D(0, 1.6, 0);
        app.viewer->ChangeCamera(world->GetViewpoint(), at, point3D(1, 0, 0), point3D(0, 1, 0), false);
        EXPECT_TRUE(app.viewer->GetFirstGravityPass());
        Nudge();
        EXPECT_FALSE(app.viewer->GetFirstGravityPass());
        if (!c.firstPass) {
            EXPECT_EQ(Position().y, 1.6f); // landed on the flat ground
            Place(point3(1, c.startY, 0), point3(1, 0, 0), point3(0, 1, 0));
            Poll();
        }
        EXPECT_NEAR(Position().y, c.expectedY, 1e-5f);
        Poll();
        EXPECT_NEAR(Position().y, c.expectedY, 1e-5f);
    }
}

TEST_F(ViewerMotion, WithoutTerrainBelowTheCameraStays)
{
    world->ground = false;
    app.viewer->SetNavigationMode(eNavigationModeWalk);
    Place(point3(0, 10, 0), point3(0, 0, -1), point3(0, 1, 0));
    Nudge();
    Poll();
    EXPECT_EQ(Position().y, 10.0f);
}

TEST_F(ViewerMotion, AMoveIntoAWallStopsOrSlidesOnce)
{
    // A wall at z = -1 facing the camera; the sphere's radius is 0.25.
    world->walls = {{point3D(0, 0, -1), point3D(0, 0, 1)}};
    Forward(2.0);
    ExpectNear(Position(), point3(0, 0, -0.75f));

    // Diagonally: the rest of the move slides along the wall.
    Place(point3(0, 0, 0), point3(1, 0, -2).Normalized(), point3(0, 1, 0));
    Forward(std::sqrt(5.0));
    ExpectNear(Position(), point3(1, 0, -0.75f));

    // A second wall at x = 0.8 stops the slide where the sphere meets it.
    world->walls.push_back({point3D(0.8, 0, 0), point3D(-1, 0, 0)});
    Place(point3(0, 0, 0), point3(1, 0, -2).Normalized(), point3(0, 1, 0));
    Forward(std::sqrt(5.0));
    ExpectNear(Position(), point3(0.55f, 0, -0.75f));
}

TEST_F(ViewerMotion, WhoCollidesAndWhoFalls)
{
    world->walls = {{point3D(0, 0, -1), point3D(0, 0, 1)}};
    struct Case {
        eNavigationMode mode;
        bool collide;
        float expectedZ;
        float expectedY;
    };
    const Case cases[] = {
        {eNavigationModeFly, true, -0.75f, 5.0f},    // collides, never falls
        {eNavigationModeWalk, true, -0.75f, 1.6f},   // collides and follows the terrain
        {eNavigationModeWalk, false, -2.0f, 1.6f},   // passes through, still follows the terrain
        {eNavigationModeExamine, true, -2.0f, 5.0f}, // the wheel's zoom never collides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " collide " << c.collide);
        app.viewer->SetNavigationMode(c.mode);
        app.viewer->SetCollide(c.collide);
        Place(point3(0, 5, 0), point3(0, 0, -1), point3(0, 1, 0));
        app.viewer->HandleZScroll(1.6, false, false); // 10 x 1.6 x 0.0125 = 0.2
        Forward(1.8);
        if (c.mode != eNavigationModeExamine)
            Nudge();
        for (int i = 0; i < 10; ++i)
            Poll();
        EXPECT_NEAR(Position().z, c.expectedZ, 1e-4f);
        EXPECT_NEAR(Position().y, c.expectedY, 1e-4f);
    }
}

// Transitions between viewpoints of a real world layer, the camera placed by
// the bound viewpoint's update in each frame.
struct Transitions : ViewerMotion {
    void SetUp() override
    {
        world = new CPlanesWorld(&app, nullptr);
        app.world = world;
        app.viewer = new CKvoViewer(&app, eNavigationModeFly);
        a = Viewpoint(point3(0, 0, 10));
        b = Viewpoint(point3(10, 0, 10));
        world->Realize();
        app.viewer->SetCamera(world->GetCamera());
        app.SetTime(now);
        Frame();
    }
    CKvoViewpoint* Viewpoint(point3 at)
    {
        auto* v = new CKvoViewpoint;
        v->SetPosition(at);
        world->GetWorldLayer()->AddChild(v);
        v->UnRef();
        return v;
    }
    // A frame at the time: the viewer's poll, then the world's update.
    void FrameAt(double t)
    {
        now = t;
        app.SetTime(t);
        app.viewer->Poll(true, true);
        Frame();
    }
    void Frame()
    {
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
    }
    CKvoViewpoint* a = nullptr;
    CKvoViewpoint* b = nullptr;
};

TEST_F(Transitions, BindingAnotherViewpointEasesOverTwoSeconds)
{
    const point3 start = Position(), startDirection = Direction();
    b->SetOrientation(sKvoRotation(0, 1, 0, 1.0f));
    b->SetBind(true);
    EXPECT_TRUE(app.viewer->Animating());
    Frame(); // the first target: the clock starts
    EXPECT_EQ(Position(), start);
    FrameAt(now + 0.5);
    const point3 quarter = Position();
    FrameAt(now + 0.5);
    const point3 half = Position(), halfDirection = Direction();
    FrameAt(now + 0.99);
    EXPECT_TRUE(app.viewer->Animating());
    FrameAt(now + 0.01);
    EXPECT_FALSE(app.viewer->Animating());
    const point3 end = Position(), endDirection = Direction();
    // Exactly on the viewpoint: its own placement gives the same pose.
    Frame();
    EXPECT_EQ(Position(), end);
    ExpectNear(Direction(), endDirection, 1e-6f);
    EXPECT_NEAR(end.x - start.x, 10.0f, 1e-4f);

    ExpectNear(quarter, start + (end - start) * 0.125f);
    ExpectNear(half, start + (end - start) * 0.5f);
    const double whole = std::acos(std::clamp(Dot(startDirection, endDirection), -1.0f, 1.0f));
    EXPECT_NEAR(whole, 1.0, 1e-4);
    EXPECT_NEAR(std::acos(std::clamp(Dot(halfDirection, startDirection), -1.0f, 1.0f)), whole / 2, 1e-4);
}

TEST_F(Transitions, AMovingTargetIsFollowedToItsLatestPose)
{
    const point3 start = Position();
    b->SetBind(true);
    Frame();
    FrameAt(now + 1.0);
    EXPECT_NEAR(Position().x - start.x, 5.0f, 1e-4f);
    b->SetPosition(point3(20, 0, 10));
    Frame();
    FrameAt(now + 1.0);
    EXPECT_FALSE(app.viewer->Animating());
    EXPECT_NEAR(Position().x - start.x, 20.0f, 1e-4f);
    const point3 end = Position();
    FrameAt(now + 0.1);
    EXPECT_EQ(Position(), end);
}

TEST_F(Transitions, SomeBindsPlaceTheCameraAtOnce)
{
    struct Case {
        const char* what;
        bool jump;
        eNavigationTransitionMode mode;
        bool same;
    };
    const Case cases[] = {
        {"jump FALSE", false, eNavigationTransitionLinear, false},
        {"TELEPORT", true, eNavigationTransitionTeleport, false},
        {"the same viewpoint", true, eNavigationTransitionLinear, true},
    };
    EXPECT_FALSE(app.viewer->Animating()); // the first bind
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CKvoViewpoint* target = c.same ? world->GetViewpoint() : (world->GetViewpoint() == a ? b : a);
        target->SetJump(c.jump);
        app.viewer->SetTransitionMode(c.mode);
        if (c.same)
            app.viewer->AdviseViewpointBound(target);
        else
            target->SetBind(true);
        EXPECT_FALSE(app.viewer->Animating());
        target->SetJump(true);
        app.viewer->SetTransitionMode(eNavigationTransitionLinear);
    }
}

TEST_F(Transitions, ChangeCameraPlacesThePoseAtOnceAndReportsFromTheMoveStart)
{
    // b bound once without a transition, then a again.
    app.viewer->SetTransitionMode(eNavigationTransitionTeleport);
    b->SetBind(true);
    Frame();
    a->SetBind(true);
    Frame();
    app.viewer->SetTransitionMode(eNavigationTransitionLinear);
    app.viewer->SaveCameraPos(); // the move start is the camera on a
    app.changes.clear();
    const point3D pose(3, 4, 5);
    app.viewer->ChangeCamera(b, pose, point3D(1, 0, 0), point3D(0, 1, 0), true);
    EXPECT_EQ(world->GetViewpoint(), b);
    EXPECT_FALSE(app.viewer->Animating());
    EXPECT_TRUE(app.viewer->GetFirstGravityPass());
    ASSERT_EQ(app.changes.size(), 1u);
    EXPECT_EQ(app.changes[0].viewpoint, a);
    EXPECT_EQ(app.changes[0].newPosition.x, 3.0);
    // The pose stays as b's offsets: later frames keep it.
    FrameAt(now + 1.0);
    FrameAt(now + 2.5);
    ExpectNear(Position(), point3(3, 4, 5));
    ExpectNear(Direction(), point3(1, 0, 0));
    // Without advise no record; the next record starts at this pose.
    app.viewer->ChangeCamera(nullptr, point3D(0, 0, 0), point3D(0, 0, -1), point3D(0, 1, 0), false);
    EXPECT_EQ(app.changes.size(), 1u);
}

TEST_F(Transitions, TheFirstMoveAfterABindStartsWhereTheViewpointPutTheCamera)
{
    app.viewer->SetTransitionMode(eNavigationTransitionTeleport);
    b->SetBind(true);
    Frame();
    const point3 placed = Position();
    app.changes.clear();
    app.viewer->HandleZScroll(1.0, false, false);
    ASSERT_EQ(app.changes.size(), 1u);
    EXPECT_EQ(app.changes[0].viewpoint, b);
    ExpectNear(point3(app.changes[0].oldPosition), placed);
}

TEST_F(ViewerMotion, SeekMovesTwoThirdsOfTheWayWithOneRecordAndShiftOnlyRecentres)
{
    CKvoPickManager* picks = world->GetPickManager();
    ASSERT_NE(picks, nullptr);
    // No hit: nothing moves, and the one-shot seek is used up.
    app.viewer->SetSeekMode(1);
    app.buttons = eKvoMouseLeft;
    Poll();
    app.buttons = 0;
    EXPECT_EQ(app.viewer->GetSeekMode(), 0);
    EXPECT_EQ(Position(), point3(0, 0, 0));
    EXPECT_TRUE(app.changes.empty());

    Place(point3(1, 2, 3), point3(0, 0, -1), point3(0, 1, 0));
    sKvoPointerHit hit;
    hit.point = point3(4, 2, -6);
    picks->AddHit(hit);
    app.viewer->SetSeekMode(1);
    app.buttons = eKvoMouseLeft;
    Poll();
    app.buttons = 0;
    const point3D p(1, 2, 3), target(4, 2, -6);
    const point3D expected = p + (target - p) * 0.66667;
    ExpectNear(Position(), point3(expected), 1e-5f);
    ExpectNear(Direction(), point3(0, 0, -1), 1e-6f);
    EXPECT_EQ(app.viewer->GetExamineCenter(), point3(4, 2, -6));
    EXPECT_TRUE(app.viewer->GetCenterPinned());
    ASSERT_EQ(app.changes.size(), 1u);
    // Back: the undo puts the old half back without a new record.
    const sKvoCameraChange back = app.changes[0];
    EXPECT_EQ(back.oldPosition.x, 1.0);
    app.viewer->ChangeCamera(back.viewpoint, back.oldPosition, back.oldDirection, back.oldUp, false);
    EXPECT_EQ(Position(), point3(1, 2, 3));
    EXPECT_EQ(app.changes.size(), 1u);

    // With Shift only the examine centre moves.
    hit.point = point3(-5, 0, 0);
    picks->AddHit(hit);
    std::swap(picks->GetHits().front(), picks->GetHits().back());
    app.Key(eKvoScanLeftShift, true);
    app.viewer->SetSeekMode(1);
    app.buttons = eKvoMouseLeft;
    Poll();
    app.buttons = 0;
    app.Key(eKvoScanLeftShift, false);
    EXPECT_EQ(Position(), point3(1, 2, 3));
    EXPECT_EQ(app.viewer->GetExamineCenter(), point3(-5, 0, 0));
    // A new bind unpins the centre.
    app.viewer->AdviseViewpointBound(world->GetViewpoint());
    EXPECT_FALSE(app.viewer->GetCenterPinned());
}

TEST_F(ViewerMotion, StraightenTurnsTheUpVectorBackToTheViewpointsUp)
{
    struct Case {
        const char* what;
        point3 direction, up, expectedDirection;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {"upright", point3(0, 0, -1), point3(0, 1, 0), point3(0, 0, -1)},
        {"rolled", point3(0, 0, -1), point3(s, s, 0), point3(0, 0, -1)},
        // Pitched down: the direction tilts back with the up vector.
        {"pitched", point3(0, -s, -s), point3(0, s, -s), point3(0, 0, -1)},
        {"upside down", point3(0, 0, -1), point3(0, -1, 0), point3(0, 0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place(point3(1, 2, 3), c.direction, c.up);
        const std::size_t records = app.changes.size();
        app.viewer->Straighten();
        EXPECT_EQ(Position(), point3(1, 2, 3));
        ExpectNear(Direction(), c.expectedDirection, 1e-5f);
        ExpectNear(Up(), point3(0, 1, 0), 1e-5f);
        EXPECT_EQ(app.changes.size(), records + 1);
    }
}

} // namespace viewer_motion
