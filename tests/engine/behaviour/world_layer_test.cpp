// The world layer: the default viewpoint, viewpoint stepping, the bind
// stacks and the hand-over of the bound NavigationInfo and Viewpoint to the
// viewer; the world's layer order for drawing and picking.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/behaviour/kvo_world_layer.h"
#include "engine/host/kvo_navigation_info.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/host/navigation_test_app.h"

namespace {

// Runs a world against a test application: the fixture makes the world and viewer, tests add named
// nodes to the world layer, and Realize then makes the initial bindings. Later SetBind calls and
// viewpoint steps move the binding, and Frame brings the camera up to date before its values are
// checked. Nodes made through Add report isBound here; the user pointer leads back to the
// fixture's event list, which gains entries such as "X TRUE" in the order the changes happen.
void RecordLayerEvent(CKvoObject* object, CKvoClassMember*, void* value, void* user)
{
    auto* log = static_cast<std::vector<std::string>*>(user);
    const char* name = static_cast<CKvoNode*>(object)->GetName() ? static_cast<CKvoNode*>(object)->GetName()->GetBuf()
                                                                 : "?";
    log->push_back(std::string(name) + (*static_cast<bool*>(value) ? " TRUE" : " FALSE"));
}

struct WorldLayer : ::testing::Test {
    void SetUp() override
    {
        world = new CSizedWorld(&app, nullptr);
        app.world = world;
        // Fly differs from the walk mode of a default NavigationInfo, so a test that later reads
        // walk knows the binding set it.
        app.viewer = new CKvoViewer(&app, eNavigationModeFly);
    }
    CKvoWorldLayer* Layer() { return world->GetWorldLayer(); }
    // Call it after adding the nodes that should take part in the initial binding; a node added
    // later can still become bound if its stack is empty.
    void Realize()
    {
        world->Realize();
        app.viewer->SetCamera(world->GetCamera());
    }
    // The creator's reference is dropped once the parent holds the node, so the returned pointer
    // is borrowed and dies with the node's removal from its parent.
    template <class T>
    T* Add(CKvoGroup* parent, const char* name)
    {
        auto* node = new T;
        auto* text = new CKvoString(name);
        node->SetName(text);
        text->UnRef();
        parent->AddChild(node);
        node->UnRef();
        // Registered after AddChild, so an isBound change raised by the adding itself is not
        // recorded.
        node->AddCallback(node->GetClass()->FindClassMember("isBound"), &RecordLayerEvent, &events);
        return node;
    }
    CKvoViewpoint* Viewpoint(const char* name, point3 at)
    {
        auto* v = Add<CKvoViewpoint>(Layer(), name);
        v->SetPosition(at);
        return v;
    }
    // One update traversal without drawing. Bindings show without it, but camera position,
    // headlight and picking are tested only after it.
    void Frame()
    {
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
    }

    // Before the application: the nodes send their last isBound while the
    // world goes.
    std::vector<std::string> events;
    CNavigationApp app;
    CSizedWorld* world = nullptr;
};

TEST_F(WorldLayer, AWorldWithoutViewpointsGainsTheDefaultOneBound)
{
    for (int option : {1, 0}) {
        // Set before the world is made, so each round sees its own option: 1 puts the default
        // viewpoint at z 10, 0 at z -10.
        app.SetOptions(0, option);
        auto* w = new CKvoWorld(&app, nullptr);
        w->Realize();
        CKvoArray<CKvoNode*>* children = nullptr;
        w->GetLayer()->GetChildren(&children);
        ASSERT_EQ(children->size(), 1u);
        // GetChildren hands out a reference that the caller must release.
        children->UnRef();
        CKvoViewpoint* v = w->GetViewpoint();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(std::string(v->GetDescription()->GetBuf()), "[Default Viewpoint]");
        EXPECT_EQ(v->GetPosition(), point3(0, 0, option == 1 ? 10.0f : -10.0f));
        EXPECT_TRUE(v->IsBound());
        EXPECT_EQ(w->GetViewpoints()->size(), 1u);
        w->UnRef();
    }
}

TEST_F(WorldLayer, StepsThroughTheViewpointsInListOrder)
{
    CKvoViewpoint* a = Viewpoint("A", point3(0, 0, 1));
    CKvoViewpoint* b = Viewpoint("B", point3(0, 0, 2));
    CKvoViewpoint* c = Viewpoint("C", point3(0, 0, 3));
    Realize();
    EXPECT_EQ(world->GetViewpoint(), a);
    EXPECT_EQ(app.viewer->GetBoundViewpoint(), a);
    std::vector<CKvoViewpoint*> bound;
    // From A the three steps give B, C and then A again: stepping wraps at the end, and
    // PreviousViewpoint below wraps from A back to C.
    for (int i = 0; i < 3; ++i) {
        world->NextViewpoint();
        bound.push_back(world->GetViewpoint());
    }
    EXPECT_EQ(bound, (std::vector<CKvoViewpoint*>{b, c, a}));
    world->PreviousViewpoint();
    EXPECT_EQ(world->GetViewpoint(), c);
    world->LastViewpoint();
    EXPECT_EQ(world->GetViewpoint(), c);
    world->FirstViewpoint();
    EXPECT_EQ(world->GetViewpoint(), a);
    EXPECT_EQ(app.viewer->GetBoundViewpoint(), a);
}

TEST_F(WorldLayer, FirstViewpointRestoresTheBoundOneInsteadOfRebindingIt)
{
    CKvoViewpoint* a = Viewpoint("A", point3(0, 0, 5));
    Realize();
    Frame();
    // Moves the view 3 along x without changing the viewpoint's own position, which gives
    // FirstViewpoint something to undo.
    a->SaveUserOffsets(point3(3, 0, 0), point3(1, 0, 0), point3(0, 1, 0));
    Frame();
    EXPECT_NEAR(world->GetCamera()->GetPosition().x, 3.0f, 1e-4f);
    events.clear();
    world->FirstViewpoint();
    Frame();
    // A is already bound and first in the list, so its offsets go without a FALSE and TRUE pair
    // being sent.
    EXPECT_TRUE(events.empty());
    // Back on A: layer z 5, mirrored by the layer.
    EXPECT_NEAR(world->GetCamera()->GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(world->GetCamera()->GetPosition().z, -5.0f, 1e-4f);
}

TEST_F(WorldLayer, AViewpointBoundFromOutsideTheListPutsTheCursorAtTheEnd)
{
    CKvoViewpoint* a = Viewpoint("A", point3(0, 0, 1));
    Viewpoint("B", point3(0, 0, 2));
    Realize();
    auto* outside = new CKvoViewpoint;
    // Bound without being added as a child, so the viewpoint list still holds just A and B.
    Layer()->PushBindable(outside, CKvoViewpoint::GetClassData());
    EXPECT_EQ(world->GetViewpoint(), outside);
    // Two viewpoints are listed, at 0 and 1, so cursor 2 is one past the end and the next step
    // wraps to A.
    EXPECT_EQ(Layer()->GetCursor(), 2u);
    world->NextViewpoint();
    EXPECT_EQ(world->GetViewpoint(), a);
    outside->UnRef();
}

TEST_F(WorldLayer, BindingMovesIsBoundAlongTheStack)
{
    CKvoViewpoint* x = Viewpoint("X", point3(0, 0, 1));
    CKvoViewpoint* y = Viewpoint("Y", point3(0, 0, 2));
    Realize();
    EXPECT_EQ(events, (std::vector<std::string>{"X TRUE"}));
    events.clear();
    y->SetBind(true);
    // When a new node takes the top, the old one hears FALSE before the new one hears TRUE.
    EXPECT_EQ(events, (std::vector<std::string>{"X FALSE", "Y TRUE"}));
    events.clear();
    y->SetBind(false);
    // The stack binds the new top before the popped node hears of it.
    EXPECT_EQ(events, (std::vector<std::string>{"X TRUE", "Y FALSE"}));
    EXPECT_EQ(world->GetViewpoint(), x);
    y->SetBind(true);
    events.clear();
    // X now lies beneath Y and is already unbound, so taking its bind away changes no isBound and
    // leaves Y on top.
    x->SetBind(false);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(world->GetViewpoint(), y);
}

TEST_F(WorldLayer, NavigationInfoIsHandedToTheViewer)
{
    auto* first = Add<CKvoNavigationInfo>(Layer(), "N1");
    Realize();
    // Never set: the default type and the change of isBound give walk.
    EXPECT_EQ(first->GetNavigationMode(), eNavigationModeWalk);
    EXPECT_EQ(first->GetTransitionMode(), eNavigationTransitionLinear);
    EXPECT_EQ(app.viewer->GetNavigationMode(), eNavigationModeWalk);

    auto* examine = Add<CKvoNavigationInfo>(Layer(), "N2");
    auto* type = new CKvoArray<CKvoString*>;
    auto* text = new CKvoString("EXAMINE");
    type->push_back(text);
    text->UnRef();
    // Type and speed are in place before SetBind, so the binding has EXAMINE and 3 to hand over.
    examine->SetType(type);
    type->UnRef();
    examine->SetSpeed(3.0f);
    examine->SetBind(true);
    EXPECT_EQ(app.viewer->GetNavigationMode(), eNavigationModeExamine);
    EXPECT_EQ(app.viewer->GetSpeed(), 3.0);
    EXPECT_EQ(world->GetNavigationInfo(), examine);

    examine->SetBind(false);
    first->SetBind(false);
    EXPECT_EQ(world->GetNavigationInfo(), nullptr);
    // Values unlike the defaults, set by hand while nothing is bound, so that walk and speed 1
    // below cannot be leftovers.
    app.viewer->SetNavigationMode(eNavigationModeExamine);
    app.viewer->SetSpeed(7.0);
    // The stack ends empty again, yet the viewer must keep walk and speed 1 rather than return to
    // examine and 7.
    first->SetBind(true);
    first->SetBind(false);
    EXPECT_EQ(app.viewer->GetNavigationMode(), eNavigationModeWalk);
    EXPECT_EQ(app.viewer->GetSpeed(), 1.0);
}

TEST_F(WorldLayer, ADestroyedBoundNodeLeavesTheStack)
{
    auto* first = Add<CKvoNavigationInfo>(Layer(), "N1");
    auto* second = Add<CKvoNavigationInfo>(Layer(), "N2");
    Realize();
    second->SetBind(true);
    ASSERT_EQ(world->GetNavigationInfo(), second);
    Layer()->RemoveChild(second); // the last reference: destroyed
    EXPECT_EQ(world->GetNavigationInfo(), first);
    EXPECT_TRUE(first->IsBound());
    // A traversal after the destruction would run into a stale pointer to the second node;
    // unbinding the first must then leave the stack empty.
    Frame();
    first->SetBind(false);
    EXPECT_EQ(world->GetNavigationInfo(), nullptr);
}

TEST_F(WorldLayer, AScaledViewpointScalesTheViewersMoves)
{
    auto* t = new CKvoTransform;
    t->SetScale(point3(2, 2, 2));
    Layer()->AddChild(t);
    t->UnRef();
    auto* v = Add<CKvoViewpoint>(t, "V");
    v->SetCenterOfRotation(point3(1, 0, 0));
    Realize();
    Frame();
    // The transform above the viewpoint doubles each axis, so the viewer gets scale 2 and the
    // local centre of rotation x 1 arrives as 2.
    const point3D scale = app.viewer->GetViewScale();
    EXPECT_NEAR(scale.x, 2.0, 1e-5);
    EXPECT_NEAR(scale.y, 2.0, 1e-5);
    EXPECT_NEAR(scale.z, 2.0, 1e-5);
    EXPECT_NEAR(app.viewer->GetCenterOfRotation().x, 2.0, 1e-5);
}

TEST_F(WorldLayer, TheHeadlightFollowsTheBoundNavigationInfo)
{
    Realize();
    Frame();
    EXPECT_TRUE(world->GetCamera()->GetHeadlightOn());
    // Added after Realize to an empty stack, it becomes bound without SetBind; the camera takes
    // over its headlight in the next Frame.
    auto* n = Add<CKvoNavigationInfo>(Layer(), "N");
    n->SetHeadlight(false);
    ASSERT_EQ(world->GetNavigationInfo(), n);
    Frame();
    EXPECT_FALSE(world->GetCamera()->GetHeadlightOn());
}

// A layer that notes its drawing and picking.
class CNotingLayer : public CKvoLayer3D {
public:
    CNotingLayer(std::vector<std::string>* log, const char* name, const char* type, bool hit)
        : m_log(log), m_name(name), m_hit(hit)
    {
        auto* t = new CKvoString(type);
        SetType(t);
        t->UnRef();
    }
    void Render(CKvoDevice* device) override
    {
        m_log->push_back("draw " + m_name);
        // The base class still draws, so the device log holds this layer's clear as well.
        CKvoLayer3D::Render(device);
    }
    // Answers with the fixed hit and skips the base class, so no geometry is needed to steer the
    // picking.
    bool Pick() override
    {
        m_log->push_back("pick " + m_name);
        return m_hit;
    }

private:
    // Borrowed. The tests' local list is gone before the fixture's world, so only Render and Pick
    // may use it, not a destructor.
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_hit;
};

TEST_F(WorldLayer, LayersDrawInListOrderAndPickFrontToBack)
{
    std::vector<std::string> order;
    auto add = [&](const char* name, const char* type, bool hit) {
        auto* l = new CNotingLayer(&order, name, type, hit);
        Layer()->AddChild(l);
        l->UnRef();
    };
    add("bg1", "BACKGROUND", false);
    add("fg1", "FOREGROUND", false);
    // Lower case counts as background too, while an unknown type such as "anything" lands among
    // the foreground layers.
    add("bg2", "background", false);
    add("fg2", "anything", false);
    Realize();
    EXPECT_EQ(world->GetBackgroundLayers().size(), 2u);
    EXPECT_EQ(world->GetForegroundLayers().size(), 2u);
    Frame();
    // No layer reports a hit, so all four are asked; drawing below runs in exactly the reverse
    // order.
    EXPECT_EQ(order, (std::vector<std::string>{"pick fg2", "pick fg1", "pick bg1", "pick bg2"}));
    order.clear();
    app.log.Clear();
    world->Render(app.GetDevice());
    EXPECT_EQ(order, (std::vector<std::string>{"draw bg2", "draw bg1", "draw fg1", "draw fg2"}));
    // Each of the five layers draws after a depth-only clear.
    int clears = 0;
    // Starts at 1 because each match also looks at the line before it.
    for (std::size_t i = 1; i < app.log.lines.size(); ++i)
        if (app.log.lines[i] == "Clear(0,1,00000000,1)") {
            EXPECT_EQ(app.log.lines[i - 1], "EnableLighting(1)");
            ++clears;
        }
    EXPECT_EQ(clears, 5);
}

TEST_F(WorldLayer, TheFrontMostLayerWithAHitTakesThePointer)
{
    std::vector<std::string> order;
    // The later layer fg2 lies in front and is asked first; it misses, so the pick goes on to fg1.
    for (auto [name, hit] : {std::pair{"fg1", true}, std::pair{"fg2", false}}) {
        auto* l = new CNotingLayer(&order, name, "FOREGROUND", hit);
        Layer()->AddChild(l);
        l->UnRef();
    }
    Realize();
    Frame();
    EXPECT_EQ(order, (std::vector<std::string>{"pick fg2", "pick fg1"}));
}

TEST_F(WorldLayer, Layer3DNearPlaneWithoutNavigationInfo)
{
    auto* layer = new CKvoLayer3D;
    Layer()->AddChild(layer);
    layer->UnRef();
    Realize();
    Frame();
    double n = 0, f = 0;
    // The near plane has a fixed expected value, while the far plane need only lie beyond it.
    layer->ComputeClipPlanes(&n, &f, 0);
    EXPECT_NEAR(n, 0.125, 1e-6);
    EXPECT_GT(f, n);
    EXPECT_TRUE(layer->GetCamera()->GetHeadlightOn());
}

} // namespace
