// Pick and collision queries through the render graph: the pick list that
// keeps the best hit, the ray/box pruning, drawables testing their meshes
// in their own space under rotated, scaled and singular matrices, the
// collide-only flag, and the camera entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/nodes/kvo_geometry.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_octree.h"
#include "engine/render/kvo_render_graph.h"
#include "recording_device.h"
#include "test_application.h"

namespace {

// A geometry whose mesh is an axis-aligned box from mn to mx, its faces
// wound outwards.
class CBoxGeometry : public CKvoGeometry {
public:
    CBoxGeometry(CKvoDevice* device, const point3& mn, const point3& mx)
    {
        auto* mesh = new CKvoMesh;
        auto* p = new CKvoIndexedTriangleList(device);
        for (int i = 0; i < 8; ++i)
            p->AddVertex(sKvoVertex(point3((i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z)));
        // -x, +x, -y, +y, -z, +z, two triangles each, counter-clockwise seen
        // from outside.
        static const std::uint16_t faces[] = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                                              2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
        p->AddIndices(36, faces);
        mesh->AddPrimitive(p);
        SetMesh(mesh);
    }
};

struct Queries : ::testing::Test {
    void SetUp() override
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log, 800, 600);
        app.SetDevice(device);
        camera = new CKvoCamera(&app, 0, true);
        camera->SetFieldOfView(static_cast<float>(M_PI / 4));
    }
    void TearDown() override
    {
        drawables.clear();
        groups.clear();
        for (CBoxGeometry* g : geometries)
            g->UnRef();
        camera->UnRef();
    }
    // A unit cube (or the box mn..mx) under the matrix, in the parent.
    CKvoDrawable* Add(const matrix4& m, CKvoRenderGroup* parent = nullptr, bool collide = true,
                      point3 mn = point3(-0.5f, -0.5f, -0.5f), point3 mx = point3(0.5f, 0.5f, 0.5f))
    {
        auto* g = new CBoxGeometry(device, mn, mx);
        geometries.push_back(g);
        auto d = std::make_unique<CKvoDrawable>();
        d->SetGeometry(g);
        d->SetCollide(collide);
        d->GetRenderState()->SetMatrix(m);
        (parent ? parent : &graph)->AddChild(d.get());
        drawables.push_back(std::move(d));
        return drawables.back().get();
    }
    CKvoRenderGroup* Group(CKvoRenderGroup* parent = nullptr)
    {
        groups.push_back(std::make_unique<CKvoRenderGroup>());
        (parent ? parent : &graph)->AddChild(groups.back().get());
        return groups.back().get();
    }
    static matrix4 At(float x, float y, float z) { return matrix4::Translation(point3(x, y, z)); }

    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
    CKvoCamera* camera = nullptr;
    CKvoRenderGraph graph;
    std::vector<CBoxGeometry*> geometries;
    std::vector<std::unique_ptr<CKvoRenderGroup>> groups;
    std::vector<std::unique_ptr<CKvoDrawable>> drawables;
};

void ExpectNear(const point3& a, const point3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(Queries, PickListKeepsTheNearerTheFirstOfATieOrTheStrictlyHigher)
{
    CKvoRenderGroup* inner = Group(Group());
    CKvoDrawable* d = Add(At(0, 0, 0), inner);
    auto hit = [&](float y, float z) {
        sKvoPickHit h;
        h.object = d;
        h.point = point3(0, y, z);
        h.MakePath();
        return h;
    };
    // The view turns z around: the world's larger z is nearer.
    const matrix4 view = matrix4::Scale(point3(1, 1, -1));
    {
        sKvoRenderGraphPickList list;
        list.Add(&view, hit(0, 1), 0);
        list.Add(&view, hit(0, 2), 0);
        list.Add(&view, hit(5, 2), 0);
        list.Add(&view, hit(0, -3), 0);
        ASSERT_EQ(list.hits.size(), 1u);
        EXPECT_EQ(list.hits[0].point, point3(0, 0, 2));
        ASSERT_EQ(list.hits[0].pathLength, 3);
        EXPECT_EQ(list.hits[0].path[0], &graph);
        EXPECT_EQ(list.hits[0].path[2], inner);
        list.Clear();
        EXPECT_TRUE(list.hits.empty());
    }
    {
        sKvoRenderGraphPickList list;
        list.Add(&view, hit(1, 0), 1);
        list.Add(&view, hit(1, 5), 1);
        EXPECT_EQ(list.hits[0].point, point3(0, 1, 0));
        list.Add(&view, hit(2, 5), 1);
        EXPECT_EQ(list.hits[0].point, point3(0, 2, 5));
        // Another mode keeps what it holds.
        list.Add(&view, hit(9, 9), 7);
        EXPECT_EQ(list.hits[0].point, point3(0, 2, 5));
    }
}

TEST(KvoRayHitsBox, StartInsideHitsAwayMissesAndTheEndDoesNotBound)
{
    const float mn[3] = {-1, -1, -1}, mx[3] = {1, 1, 1};
    EXPECT_TRUE(KvoRayHitsBox(point3(0.5f, 0, 0), point3(0.6f, 0, 0), mn, mx));
    // Pointing away: the line would cross the box behind the start.
    EXPECT_FALSE(KvoRayHitsBox(point3(0, 0, 5), point3(0, 0, 6), mn, mx));
    // Ending before the box still passes.
    EXPECT_TRUE(KvoRayHitsBox(point3(0, 0, 5), point3(0, 0, 4), mn, mx));
    EXPECT_FALSE(KvoRayHitsBox(point3(3, 0, 5), point3(3, 0, 4), mn, mx));
    // Along a face's plane from outside that range.
    EXPECT_FALSE(KvoRayHitsBox(point3(-5, 2, 0), point3(5, 2, 0), mn, mx));
    EXPECT_TRUE(KvoRayHitsBox(point3(-5, 0.5f, 0.5f), point3(5, 0.5f, 0.5f), mn, mx));
}

TEST_F(Queries, NearerOfTwoBoxesWinsAndHitsComeBackInWorldSpace)
{
    Add(At(0, 0, 0));
    CKvoDrawable* near = Add(At(0, 0, -3));
    // A box beyond the far one, and one beside the ray.
    Add(At(0, 0, 6));
    Add(At(4, 0, -3));
    sKvoRenderGraphPickList list;
    const matrix4 view = matrix4::Identity;
    graph.TestPick(&view, point3(0.2f, 0.1f, -10), point3(0.2f, 0.1f, 10), 0, false, &list);
    ASSERT_EQ(list.hits.size(), 1u);
    EXPECT_EQ(list.hits[0].object, near);
    ExpectNear(list.hits[0].point, point3(0.2f, 0.1f, -3.5f));
    ExpectNear(list.hits[0].normal, point3(0, 0, -1));
    EXPECT_EQ(list.hits[0].pathLength, 1);
    // Seen from the other side (a view looking down -z) the +z box is the
    // nearest.
    list.Clear();
    const matrix4 back = matrix4::Scale(point3(1, 1, -1));
    graph.TestPick(&back, point3(0.2f, 0.1f, 10), point3(0.2f, 0.1f, -10), 0, false, &list);
    ASSERT_EQ(list.hits.size(), 1u);
    ExpectNear(list.hits[0].point, point3(0.2f, 0.1f, 6.5f));
}

TEST_F(Queries, AGroupWithAnEmptyBoxAsksNoneOfItsChildren)
{
    CKvoRenderGroup* group = Group();
    Add(At(0, 0, 0), group);
    const matrix4 view = matrix4::Identity;
    sKvoRenderGraphPickList list;
    ASSERT_TRUE(group->GetBounds().IsEmpty());
    group->TestPick(&view, point3(0, 0, -5), point3(0, 0, 5), 0, false, &list);
    group->SphereCollide(&view, point3(0, 0, 0.4f), 0.5f, 0, false, &list);
    group->CapsuleCollide(&view, point3(0, 0, -5), point3(0, 0, 5), 0.5f, 0, false, &list);
    EXPECT_TRUE(list.hits.empty());
    // The graph rebuilds its boxes first.
    graph.TestPick(&view, point3(0, 0, -5), point3(0, 0, 5), 0, false, &list);
    EXPECT_EQ(list.hits.size(), 1u);
    list.Clear();
    // A graph without children finds nothing.
    CKvoRenderGraph empty;
    empty.TestPick(&view, point3(0, 0, -5), point3(0, 0, 5), 0, false, &list);
    empty.CapsuleCollide(&view, point3(0, 0, -5), point3(0, 0, 5), 1, 0, false, &list);
    EXPECT_TRUE(list.hits.empty());
}

TEST_F(Queries, SpheresMustStartInsideTheBoxCapsulesReachIntoIt)
{
    Add(At(0, 0, 0));
    const matrix4 view = matrix4::Identity;
    sKvoRenderGraphPickList list;
    // Centre 0.3 outside the +x face, radius 0.5: the box test of spheres
    // adds no radius.
    graph.SphereCollide(&view, point3(0.8f, 0, 0), 0.5f, 0, false, &list);
    EXPECT_TRUE(list.hits.empty());
    graph.CapsuleCollide(&view, point3(0.8f, 0, 0), point3(0.75f, 0, 0), 0.5f, 0, false, &list);
    EXPECT_EQ(list.hits.size(), 1u);
}

TEST_F(Queries, RotatedAndScaledDrawablesCollideAsTheyAreDrawn)
{
    // A slab 4 wide in x, turned a quarter about y so that it is 4 deep in
    // z, and a twin drawn that way without a turn.
    CKvoRenderGraph twinGraph;
    const point3 mn(-2, -0.5f, -0.5f), mx(2, 0.5f, 0.5f);
    Add(matrix4::YRot(static_cast<float>(M_PI / 2)), nullptr, true, mn, mx);
    CKvoDrawable* twin = Add(matrix4::Identity, &twinGraph, true, point3(-0.5f, -0.5f, -2), point3(0.5f, 0.5f, 2));
    ASSERT_NE(twin, nullptr);
    const matrix4 view = matrix4::Identity;
    // Spheres of radius 0.6 (hit only from inside the box) and capsules of
    // that radius moving a little towards the slab.
    struct Case {
        point3 centre, move;
        bool sphere, capsule;
    } cases[] = {
        {point3(0, 0, 1.8f), point3(0, 0, 0), true, false},
        {point3(0.45f, 0, 0), point3(0, 0, 0), true, false},
        {point3(0, 0.9f, 1.5f), point3(0, -0.05f, 0), false, true},
        {point3(0, 1.2f, 1.5f), point3(0, -0.05f, 0), false, false},
        {point3(0, 0, 2.4f), point3(0, 0, -0.05f), false, true},
        {point3(0.9f, 0, 0), point3(-0.05f, 0, 0), false, true},
    };
    for (const Case& c : cases) {
        for (CKvoRenderGraph* g : {&graph, &twinGraph}) {
            const char* which = g == &graph ? "turned" : "twin";
            sKvoRenderGraphPickList sphere, capsule;
            g->SphereCollide(&view, c.centre, 0.6f, 0, true, &sphere);
            EXPECT_EQ(!sphere.hits.empty(), c.sphere) << which << " sphere at " << c.centre.x << "," << c.centre.y
                                                      << "," << c.centre.z;
            if (c.move == point3(0, 0, 0))
                continue;
            g->CapsuleCollide(&view, c.centre, c.centre + c.move, 0.6f, 0, true, &capsule);
            EXPECT_EQ(!capsule.hits.empty(), c.capsule) << which << " capsule at " << c.centre.x << ","
                                                        << c.centre.y << "," << c.centre.z;
        }
    }
    // Twice the size: a sphere of radius 0.6 reaches a face 0.5 away.
    CKvoRenderGraph scaled;
    Add(matrix4::Scale(point3(2, 2, 2)), &scaled);
    sKvoRenderGraphPickList list;
    scaled.SphereCollide(&view, point3(0, 0.5f, 0), 0.6f, 0, true, &list);
    EXPECT_EQ(list.hits.size(), 1u);
    list.Clear();
    scaled.CapsuleCollide(&view, point3(0, 1.5f, 0), point3(0, 1.45f, 0), 0.6f, 0, true, &list);
    ASSERT_EQ(list.hits.size(), 1u);
    EXPECT_NEAR(list.hits[0].normal.y / list.hits[0].normal.Mag(), 1.0f, 1e-4f);
}

TEST_F(Queries, ASingularMatrixIsNeverHit)
{
    Add(matrix4::Scale(point3(1, 0, 1)));
    const matrix4 view = matrix4::Identity;
    sKvoRenderGraphPickList list;
    graph.TestPick(&view, point3(0.1f, 5, 0.1f), point3(0.1f, -5, 0.1f), 0, false, &list);
    graph.SphereCollide(&view, point3(0, 0, 0), 1, 0, false, &list);
    graph.CapsuleCollide(&view, point3(0, 1, 0), point3(0, -1, 0), 1, 1, false, &list);
    EXPECT_TRUE(list.hits.empty());
}

TEST_F(Queries, CollideOnlySkipsDrawablesOutsideCollisionPicksDoNot)
{
    Add(At(0, 0, 0), nullptr, false);
    const matrix4 view = matrix4::Identity;
    sKvoRenderGraphPickList list;
    graph.CapsuleCollide(&view, point3(0, 0, -5), point3(0, 0, 5), 0.1f, 0, true, &list);
    graph.TestPick(&view, point3(0, 0, -5), point3(0, 0, 5), 0, true, &list);
    EXPECT_TRUE(list.hits.empty());
    graph.TestPick(&view, point3(0, 0, -5), point3(0, 0, 5), 0, false, &list);
    EXPECT_EQ(list.hits.size(), 1u);
    list.Clear();
    graph.CapsuleCollide(&view, point3(0, 0, -5), point3(0, 0, 5), 0.1f, 0, false, &list);
    EXPECT_EQ(list.hits.size(), 1u);
}

TEST_F(Queries, CameraEntryPointsCompareThroughTheInverseOfTheCamera)
{
    // The camera stands at x = 10 looking down -x: the box at x = 5 is
    // nearer than the one at the origin.
    camera->SetPosition(point3(10, 0, 0));
    camera->SetOrientation(point3(-1, 0, 0), point3(0, 1, 0));
    Add(At(0, 0, 0));
    CKvoDrawable* near = Add(At(5, 0, 0));
    sKvoRenderGraphPickList list;
    graph.TestPickFromCamera(device, camera, point3(10, 0.1f, 0.1f), point3(-10, 0.1f, 0.1f), 0, false, &list);
    ASSERT_EQ(list.hits.size(), 1u);
    EXPECT_EQ(list.hits[0].object, near);
    list.Clear();
    graph.CapsuleCollideFromCamera(device, camera, point3(10, 0.1f, 0.1f), point3(-10, 0.1f, 0.1f), 0.2f, 0, true,
                                   &list);
    ASSERT_EQ(list.hits.size(), 1u);
    EXPECT_EQ(list.hits[0].object, near);
    list.Clear();
    // Terrain mode keeps the highest: a downward capsule over two steps,
    // the lower one found first.
    Add(At(5, -1, 3));
    Add(At(5, 1, 3));
    graph.CapsuleCollideFromCamera(device, camera, point3(5, 5, 3.2f), point3(5, -5, 3.2f), 0.1f, 1, true, &list);
    ASSERT_EQ(list.hits.size(), 1u);
    EXPECT_NEAR(list.hits[0].point.y, 1.6f, 0.01f);
    list.Clear();
    graph.SphereCollideFromCamera(device, camera, point3(5, 0.2f, 0), 0.4f, 0, true, &list);
    EXPECT_EQ(list.hits.size(), 1u);
}

} // namespace
