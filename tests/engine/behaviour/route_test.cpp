// Routes: delivery through the target's queue in the application's event
// step, values kept in order, deletion, destruction with queued events,
// cycles, and the player's frame animating a loaded world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/behaviour/kvo_event_utilities.h"
#include "engine/behaviour/kvo_interpolators.h"
#include "engine/behaviour/kvo_route.h"
#include "engine/behaviour/kvo_time_sensor.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kelvo_app.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/nodes/kvo_transform.h"
#include "tests/engine/behaviour/behaviour_test_util.h"
#include "tests/engine/render/recording_device.h"

namespace {

CKvoRoute* Connect(cApplication* app, CKvoNode* from, const char* out, CKvoNode* to, const char* in)
{
    return new CKvoRoute(app, from, from->GetClass()->FindCallback(out), to, to->GetClass()->FindMethod(in), 1);
}

void SetToggle(CKvoNode* toggle, bool value)
{
    toggle->CallMethod(toggle->GetClass()->FindMethod("set_toggle"), &value);
}

struct Routes : ::testing::Test {
    void SetUp() override
    {
        source = new CKvoBooleanToggle;
        target = new CKvoBooleanFilter;
        for (const char* name : {"inputTrue", "inputFalse"})
            log.Listen(target, name);
    }
    void TearDown() override
    {
        source->UnRef();
        if (target)
            target->UnRef();
    }
    sClockWorld w;
    CKvoNode* source = nullptr;
    CKvoNode* target = nullptr;
    CNamedEventLog log;
};

TEST_F(Routes, QueuedValuesArriveInTheEventStepInOrder)
{
    CKvoRoute* route = Connect(&w.app, source, "toggle_changed", target, "set_boolean");
    ASSERT_TRUE(route->IsQueued());
    SetToggle(source, true);
    SetToggle(source, false);
    // Nothing is delivered inside the source's output.
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(target->GetQueuedEventCount(), 2);
    EXPECT_EQ(w.app.HandleEvents(), 1);
    EXPECT_EQ(log.Names(), (std::vector<std::string>{"inputTrue", "inputFalse"}));
    route->UnRef();
}

TEST_F(Routes, ADeletedRouteDeliversNothingMoreNotEvenWhatItQueued)
{
    CKvoRoute* route = Connect(&w.app, source, "toggle_changed", target, "set_boolean");
    SetToggle(source, true);
    route->Disconnect();
    SetToggle(source, true);
    EXPECT_EQ(target->GetQueuedEventCount(), 0);
    route->UnRef();
    w.app.HandleEvents();
    EXPECT_TRUE(log.events.empty());

    // Destroyed with its event queued, the target gone with it: the event
    // step touches neither.
    route = Connect(&w.app, source, "toggle_changed", target, "set_boolean");
    SetToggle(source, true);
    target->UnRef();
    target = nullptr;
    route->UnRef();
    EXPECT_EQ(w.app.HandleEvents(), 0);
}

TEST_F(Routes, ARouteDestroyedWhileItsTargetHandlesItsEventIsFreedAfter)
{
    CKvoNode* other = new CKvoBooleanToggle;
    static CKvoRoute* route = nullptr;
    route = Connect(&w.app, source, "toggle_changed", other, "set_toggle");
    CKvoClassMember* changed = other->GetClass()->FindCallback("toggle_changed");
    CKvoCallback* callback = other->AddCallback(
        changed,
        [](CKvoObject*, CKvoClassMember*, void*, void*) {
            if (route)
                route->UnRef();
            route = nullptr;
        },
        nullptr);
    SetToggle(source, true);
    EXPECT_EQ(w.app.HandleEvents(), 1);
    EXPECT_EQ(route, nullptr);
    other->RemoveCallback(changed, callback);
    other->UnRef();
}

TEST_F(Routes, ACycleOfRoutesBreaksOnceRoundWithoutAWarning)
{
    CKvoNode* other = new CKvoBooleanToggle;
    CKvoRoute* there = Connect(&w.app, source, "toggle_changed", other, "set_toggle");
    CKvoRoute* back = Connect(&w.app, other, "toggle_changed", source, "set_toggle");
    CNamedEventLog sent;
    sent.Listen(source, "toggle_changed");
    sent.Listen(other, "toggle_changed");
    SetToggle(source, true);
    w.source.SetSeconds(1.0);
    w.app.Simulate();
    // Each route passed one event on in the cascade: the source's value
    // went round once and came back to the other toggle, whose second
    // output closed the loop and was dropped.
    EXPECT_TRUE(w.app.warnings.empty());
    EXPECT_EQ(source->GetQueuedEventCount() + other->GetQueuedEventCount(), 0);
    EXPECT_EQ(sent.events.size(), 4u);
    EXPECT_EQ(w.app.HandleEvents(), 0);
    // The next send starts a cascade of its own.
    SetToggle(source, false);
    EXPECT_EQ(w.app.HandleEvents(), 2);
    ASSERT_EQ(sent.events.size(), 8u);
    EXPECT_EQ(sent.events.back().value, 0.0);
    EXPECT_TRUE(w.app.warnings.empty());
    there->UnRef();
    back->UnRef();
    other->UnRef();
}

TEST(RouteCascades, AChainPastThePassLimitIsStoppedWithOneWarningPerWorld)
{
    sClockWorld w;
    auto chain = [&](std::vector<CKvoNode*>& nodes, std::vector<CKvoRoute*>& routes) {
        for (int i = 0; i < cApplication::kMaxEventPasses + 20; ++i)
            nodes.push_back(new CKvoBooleanToggle);
        for (std::size_t i = 0; i + 1 < nodes.size(); ++i)
            routes.push_back(Connect(&w.app, nodes[i], "toggle_changed", nodes[i + 1], "set_toggle"));
    };
    auto release = [](std::vector<CKvoNode*>& nodes, std::vector<CKvoRoute*>& routes) {
        for (CKvoRoute* r : routes)
            r->UnRef();
        for (CKvoNode* n : nodes)
            n->UnRef();
        nodes.clear();
        routes.clear();
    };
    // A chain first walked needs a pass per route (each target joins the
    // receivers as it is reached): a new chain each time.
    std::vector<CKvoNode*> nodes;
    std::vector<CKvoRoute*> routes;
    for (int step = 0; step < 2; ++step) {
        chain(nodes, routes);
        SetToggle(nodes[0], true);
        EXPECT_EQ(w.app.HandleEvents(), cApplication::kMaxEventPasses);
        release(nodes, routes);
    }
    ASSERT_EQ(w.app.warnings.size(), 1u);
    EXPECT_EQ(w.app.warnings[0], "events still queued after 100 passes (a cycle of routes?); they were dropped");
    // A new world warns again, once.
    w.app.ForgetWorldObjects();
    for (int step = 0; step < 2; ++step) {
        chain(nodes, routes);
        SetToggle(nodes[0], true);
        w.app.HandleEvents();
        release(nodes, routes);
    }
    EXPECT_EQ(w.app.warnings.size(), 2u);
}

// The player application with a recording device and a clock the test sets.
class CAnimatedPlayer : public cKelvoApp {
public:
    CAnimatedPlayer() : cKelvoApp(nullptr, nullptr, nullptr)
    {
        m_device = new CRecordingDevice(this, &calls);
        m_clock = new CKvoTime(&source);
    }
    // Runs the frame at calendar origin + seconds.
    void FrameAt(double seconds)
    {
        source.SetSeconds(seconds);
        Simulate();
    }
    void Warn(const char* text) override
    {
        warnings.emplace_back(text);
        cKelvoApp::Warn(text);
    }
    CCallLog calls;
    CSetClockSource source;
    std::vector<std::string> warnings;
};

// startTime is one second after the clock's calendar origin (1000000).
constexpr const char* kAnimatedWorld = R"(#VRML V2.0 utf8
DEF MOVER Transform { }
DEF TURNER Transform { }
Shape { appearance Appearance { material DEF PAINT Material { } } }
DEF CLOCK TimeSensor { cycleInterval 4 startTime 1000001 }
DEF MOVE PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 10 0 0 ] }
DEF TURN OrientationInterpolator { key [ 0 1 ] keyValue [ 0 1 0 0, 0 1 0 2 ] }
DEF TINT ColorInterpolator { key [ 0 1 ] keyValue [ 1 0 0, 0 0 1 ] }
ROUTE CLOCK.fraction_changed TO MOVE.set_fraction
ROUTE CLOCK.fraction_changed TO TURN.set_fraction
ROUTE CLOCK.fraction_changed TO TINT.set_fraction
ROUTE MOVE.value_changed TO MOVER.set_translation
ROUTE TURN.value_changed TO TURNER.set_rotation
ROUTE TINT.value_changed TO PAINT.set_diffuseColor
)";

point3 TranslationOf(CKvoScene* scene, const char* name)
{
    point3 p;
    static_cast<CKvoTransform*>(scene->GetNamedNode(name))->GetTranslation(&p);
    return p;
}

point3 Translation(CKvoScene* scene) { return TranslationOf(scene, "MOVER"); }

// Loads the world text into the player, which holds the scene from here
// (the caller keeps one reference of its own).
CKvoScene* LoadWorld(CAnimatedPlayer& app, const char* world)
{
    CKvoString text(world);
    CKvoScene* scene = CKvoFileLoader::CreateScene(&text, nullptr, &app, 1);
    if (!scene)
        return nullptr;
    scene->Ref();
    app.ReplaceWorld(scene);
    return scene;
}

TEST(Animation, ALoadedWorldAnimatesThroughThePlayersFrame)
{
    {
        CAnimatedPlayer app;
        CKvoScene* scene = LoadWorld(app, kAnimatedWorld);
        ASSERT_NE(scene, nullptr);
        auto* paint = static_cast<CKvoMaterial*>(scene->GetNamedNode("PAINT"));
        auto* turner = static_cast<CKvoTransform*>(scene->GetNamedNode("TURNER"));
        ASSERT_NE(paint, nullptr);
        ASSERT_NE(turner, nullptr);

        app.FrameAt(0.5);
        EXPECT_EQ(Translation(scene).x, 0.0f);
        app.FrameAt(1.0);
        EXPECT_FLOAT_EQ(Translation(scene).x, 0.0f);
        app.FrameAt(2.0);
        EXPECT_FLOAT_EQ(Translation(scene).x, 2.5f);
        app.FrameAt(3.0);
        EXPECT_FLOAT_EQ(Translation(scene).x, 5.0f);
        sKvoRotation r;
        turner->GetRotation(&r);
        EXPECT_NEAR(r.angle, 1.0f, 1e-5f);
        EXPECT_NEAR(r.y, 1.0f, 1e-5f);
        // Half way from red to blue through magenta.
        const color3 c = paint->GetDiffuseColor();
        EXPECT_NEAR(c.r, 1.0f, 1e-5f);
        EXPECT_NEAR(c.g, 0.0f, 1e-5f);
        EXPECT_NEAR(c.b, 1.0f, 1e-5f);
        app.FrameAt(5.5);
        EXPECT_FLOAT_EQ(Translation(scene).x, 10.0f);
        app.FrameAt(7.0);
        EXPECT_FLOAT_EQ(Translation(scene).x, 10.0f);

        // An interpolator's output waits for the event step.
        CKvoNode* move = scene->GetNamedNode("MOVE");
        float f = 0.9f;
        move->CallMethod(move->GetClass()->FindMethod("set_fraction"), &f);
        EXPECT_FLOAT_EQ(Translation(scene).x, 10.0f);
        app.HandleEvents();
        EXPECT_FLOAT_EQ(Translation(scene).x, 9.0f);

        // A queued value on the old world is not delivered into the new one,
        // and the old world's nodes are not touched again.
        move->CallMethod(move->GetClass()->FindMethod("set_fraction"), &f);
        scene->UnRef();
        app.ReplaceWorld(nullptr);
        app.FrameAt(8.0);
        EXPECT_EQ(app.HandleEvents(), 0);
    }
    CKvoFileLoader::UnloadAllClassSymbols();
}

// A cycle of routes between two Transforms, fed by an interpolator, beside
// a chain without a cycle.
constexpr const char* kCycleWorld = R"(#VRML V2.0 utf8
DEF T Transform { children Shape { geometry Box { } } }
DEF T2 Transform { }
DEF C1 Transform { }
DEF C2 Transform { }
DEF CLOCK TimeSensor { cycleInterval 4 startTime 1000001 loop TRUE }
DEF MOVE PositionInterpolator { key [ 0 1 ] keyValue [ 0 0 0, 8 0 0 ] }
ROUTE CLOCK.fraction_changed TO MOVE.set_fraction
ROUTE MOVE.value_changed TO T.set_translation
ROUTE T.translation_changed TO T2.set_translation
ROUTE T2.translation_changed TO T.set_translation
ROUTE MOVE.value_changed TO C1.set_translation
ROUTE C1.translation_changed TO C2.set_translation
)";

TEST(Animation, ACycleOfRoutesDeliversTheFirstValuesEveryFrameWithoutWarnings)
{
    {
        CAnimatedPlayer app;
        CKvoScene* scene = LoadWorld(app, kCycleWorld);
        ASSERT_NE(scene, nullptr);
        // 40 frames over the second to the fourth second of the cycle.
        for (int frame = 0; frame < 40; ++frame) {
            const double t = 2.0 + frame * 0.05;
            app.FrameAt(t);
            // The clock's time is a float: a frame's fraction is near its own.
            const float x = static_cast<float>(2.0 * (t - 1.0));
            const point3 moved = TranslationOf(scene, "T");
            EXPECT_NEAR(moved.x, x, 0.01f) << frame;
            EXPECT_EQ(TranslationOf(scene, "T2"), moved) << frame;
            EXPECT_EQ(TranslationOf(scene, "C2"), moved) << frame;
        }
        EXPECT_TRUE(app.warnings.empty()) << app.warnings[0];
        scene->UnRef();
        app.ReplaceWorld(nullptr);
    }
    CKvoFileLoader::UnloadAllClassSymbols();
}

} // namespace
