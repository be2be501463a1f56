// A frame of the least world: the main layer traverses its content into its
// render graph and draws it with the default camera through the device.
#include <gtest/gtest.h>

#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_world_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/recording_device.h"
#include "tests/engine/render/render_test_nodes.h"
#include "tests/engine/render/test_application.h"

namespace {

struct World : ::testing::Test {
    void SetUp() override
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log, 800, 600);
        app.SetDevice(device);
        geometry = new CTestGeometry(&log, "box");
        geometry->MakeMesh(device, point3(-0.5f, -0.5f, -0.5f), point3(0.5f, 0.5f, 0.5f));
        world = new CKvoWorld(&app, nullptr);
    }
    void TearDown() override
    {
        world->UnRef();
        geometry->UnRef();
    }
    // Puts a shape at the point of the layer's coordinates.
    CTestShape* Place(const point3& at)
    {
        auto* shape = new CTestShape(geometry, at);
        world->GetLayer()->AddChild(shape);
        shape->UnRef();
        return shape;
    }
    // Puts a screen layer into the world layer and a shape at its origin.
    CTestShape* PlaceInScreenLayer(CKvoLayer2D*& layer)
    {
        layer = new CKvoLayer2D;
        world->GetLayer()->AddChild(layer);
        layer->UnRef();
        auto* shape = new CTestShape(geometry, point3(0, 0, 0));
        layer->AddChild(shape);
        shape->UnRef();
        return shape;
    }
    void Frame()
    {
        log.Clear();
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
        world->Render(device);
    }

    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
    CTestGeometry* geometry = nullptr;
    CKvoWorld* world = nullptr;
};

TEST_F(World, TheMainLayerIsTheWorldsChildAndAnswersForItself)
{
    CKvoLayer* layer = world->GetLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->IsWorldLayer());
    EXPECT_EQ(layer->GetParent(), world);
    EXPECT_EQ(layer->GetLayer(), layer);
    EXPECT_EQ(layer->GetWorld(), world);
    EXPECT_EQ(world->GetWorld(), world);
    EXPECT_EQ(world->GetApp(), &app);
    EXPECT_EQ(world->GetDevice(), device);
    EXPECT_EQ(world->GetScene(), nullptr);
    EXPECT_EQ(world->GetCamera(), nullptr);

    world->Realize();
    EXPECT_EQ(world->GetRenderGraphCount(), 1);
    EXPECT_EQ(world->GetRenderGraph(0)->GetOwner(), world);
    // The camera took light number 0.
    EXPECT_EQ(world->AllocLight(), 1);
    world->FreeLight(1);
    EXPECT_EQ(world->AllocLight(), 2);
    CKvoCamera* camera = world->GetCamera();
    ASSERT_NE(camera, nullptr);
    // The bound default viewpoint places the camera in the frame.
    Frame();
    EXPECT_NEAR(camera->GetFieldOfView(), 0.785398f, 1e-6f);
    // (0, 0, 10) looking along -z in the layer, whose z is mirrored.
    EXPECT_EQ(camera->GetPosition(), point3(0, 0, -10));
    point3 direction, up;
    camera->GetOrientation(&direction, &up);
    EXPECT_EQ(direction, point3(0, 0, 1));
}

TEST_F(World, AFrameRunsEndToEnd)
{
    CTestShape* shape = Place(point3(0, 0, 0));
    world->Realize();
    Frame();
    ASSERT_GE(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], "BeginFrame");
    EXPECT_EQ(log.lines[1], "BeginScene");
    // The world starts clearing to the application's colour, transparent black.
    EXPECT_EQ(log.lines[2], "Clear(1,1,00000000,1)");
    EXPECT_EQ(log.lines.back(), "EndScene");
    EXPECT_TRUE(log.Has("Clear(0,1,00000000,1)"));
    EXPECT_TRUE(log.Has("EnableLighting(1)"));
    EXPECT_EQ(log.Starting("Draw("), (std::vector<std::string>{"Draw(box,0)"}));
    EXPECT_EQ(world->GetRenderGraph(0)->GetVisibleCount(), 1);
    EXPECT_EQ(shape->GetState() | world->GetLayer()->GetState(), 0u);
    auto* d = static_cast<CKvoDrawable*>(shape->GetInstance(0));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->GetCollide());
    // The clip planes hold the unit box 9.5 .. 10.5 in front of the camera
    // with a margin on both sides, so that its front and back faces are
    // never on a plane (a flat world facing the camera lies on both).
    EXPECT_NEAR(world->GetCamera()->GetNearDistance(), 0.95 * 9.5, 1e-4);
    EXPECT_NEAR(world->GetCamera()->GetFarDistance(), 10.5 / 0.95, 1e-3);

    // Nothing changed: the same drawable is drawn again.
    Frame();
    EXPECT_EQ(log.Starting("Draw("), (std::vector<std::string>{"Draw(box,0)"}));
    EXPECT_EQ(shape->GetInstanceCount(), 1);

    world->SetBackgroundColor(0xFF203040);
    Frame();
    EXPECT_EQ(log.lines[2], "Clear(1,1,ff203040,1)");
}

TEST_F(World, ContentBehindTheDefaultViewpointIsCulled)
{
    // The viewer stands at layer z 10: z 20 is behind it, z 0 in front.
    auto* behindGeometry = new CTestGeometry(&log, "behind");
    behindGeometry->MakeMesh(device, point3(-0.5f, -0.5f, -0.5f), point3(0.5f, 0.5f, 0.5f));
    auto* behind = new CTestShape(behindGeometry, point3(0, 0, 20));
    world->GetLayer()->AddChild(behind);
    behind->UnRef();
    behindGeometry->UnRef();
    Place(point3(0, 0, 0));
    world->Realize();
    Frame();
    EXPECT_EQ(log.Starting("Draw("), (std::vector<std::string>{"Draw(box,0)"}));
    EXPECT_EQ(world->GetRenderGraph(0)->GetVisibleCount(), 1);
}

TEST_F(World, AnUnrealizedWorldTraversesNothing)
{
    Place(point3(0, 0, 0));
    Frame();
    EXPECT_TRUE(log.Starting("Draw(").empty());
    EXPECT_EQ(world->GetRenderGraphCount(), 0);
}

TEST_F(World, ContentRemovedBetweenFramesIsGone)
{
    CTestShape* shape = Place(point3(0, 0, 0));
    world->Realize();
    Frame();
    world->GetLayer()->RemoveChild(shape);
    Frame();
    EXPECT_TRUE(log.Starting("Draw(").empty());
}

// A screen layer inside the world layer: the world layer's pass must leave
// it alone, so that its own pass builds its render groups and draws its
// content, in this frame and the next ones.
TEST_F(World, AScreenLayerInsideTheWorldLayerDrawsItsContentInItsOwnPass)
{
    CKvoLayer2D* layer = nullptr;
    CTestShape* shape = PlaceInScreenLayer(layer);
    world->Realize();
    ASSERT_EQ(world->GetForegroundLayers().size(), 1u);
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        EXPECT_EQ(log.Starting("Draw("), (std::vector<std::string>{"Draw(box,0)"})) << "frame " << frame;
        EXPECT_EQ(world->GetRenderGraph(layer->GetRenderGraphIndex())->GetVisibleCount(), 1) << "frame " << frame;
        EXPECT_EQ(world->GetRenderGraph(0)->GetVisibleCount(), 0) << "frame " << frame;
    }
    EXPECT_EQ(shape->GetInstanceCount(), 1);
}

// A shape whose box is a cube of the given edge.
class CSizedShape : public CTestShape {
public:
    CSizedShape(CTestGeometry* geometry, const point3& at, float edge) : CTestShape(geometry, at), m_center(at), m_edge(edge) {}
    void GetBoundingBox(CKvoBoundingBox* box) override
    {
        Box().SetCenterSize(m_center, point3(m_edge, m_edge, m_edge));
        if (box)
            *box = GetCachedBoundingBox();
    }

private:
    point3 m_center;
    float m_edge;
};

// A nested layer is drawn apart: its content does not widen the box, the
// radius or the clip planes of the layer that holds it.
TEST_F(World, AScreenLayerStaysOutOfTheWorldLayersBoxAndClipPlanes)
{
    Place(point3(0, 0, 0));
    auto* layer = new CKvoLayer2D;
    world->GetLayer()->AddChild(layer);
    layer->UnRef();
    auto* big = new CSizedShape(geometry, point3(0, 0, 0), 500);
    layer->AddChild(big);
    big->UnRef();
    world->Realize();
    for (int frame = 0; frame < 2; ++frame) {
        Frame();
        // As with the unit box alone: it lies 9.5 .. 10.5 in front of the camera.
        CKvoBoundingBox box;
        world->GetLayer()->GetBoundingBox(&box);
        point3 mn, mx;
        box.GetMinMax(mn, mx);
        EXPECT_NEAR(mn.x, -0.5f, 1e-5f) << frame;
        EXPECT_NEAR(mx.y, 0.5f, 1e-5f) << frame;
        EXPECT_NEAR(mx.z, 0.5f, 1e-5f) << frame;
        EXPECT_NEAR(world->GetLayer()->GetRadius(), 0.8660254f, 1e-4f) << frame;
        // The far plane stands 1/0.95 of the far corner's distance away.
        EXPECT_NEAR(world->GetCamera()->GetFarDistance(), 10.5 * 1.0526316, 1e-4) << frame;
        double n = 0, f = 0;
        world->GetWorldLayer()->ComputeClipPlanes(&n, &f, 0);
        EXPECT_NEAR(f, 10.5 * 1.0526316, 1e-4) << frame;
    }
    // The screen layer keeps the big box as its own.
    CKvoBoundingBox own;
    layer->GetBoundingBox(&own);
    point3 mn, mx;
    own.GetMinMax(mn, mx);
    EXPECT_GT(mx.x - mn.x, 1.0f);
}

// The world is often realized before the device's first frame applies the
// size the host asked for: the screen layer's first layout is then made for
// the old size. Once the device has its new size, the layout's new scale
// must reach the content, which the next passes place under it.
TEST_F(World, AScreenLayerRealizedBeforeAResizePlacesItsContentForTheNewSize)
{
    CKvoLayer2D* layer = nullptr;
    CTestShape* shape = PlaceInScreenLayer(layer);
    world->Realize();
    Frame();
    device->measuredClient = {0, 0, 320, 240};
    device->UpdateRectangles();
    device->MakeViewport();
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // The default layout spans the viewport: the content is scaled by its
    // size in pixels.
    auto* drawable = static_cast<CKvoDrawable*>(shape->GetInstance(0));
    ASSERT_NE(drawable, nullptr);
    const matrix4& placed = drawable->GetRenderState()->GetMatrix();
    EXPECT_FLOAT_EQ(placed.m[0], 320.0f);
    EXPECT_FLOAT_EQ(placed.m[5], 240.0f);
    EXPECT_FLOAT_EQ(layer->GetVolume()[1] - layer->GetVolume()[0], 320.0f);
    EXPECT_EQ(log.Starting("Draw("), (std::vector<std::string>{"Draw(box,0)"}));
}

} // namespace
