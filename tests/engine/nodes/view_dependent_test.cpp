// The view-dependent nodes in a recording world: ProximitySensor and
// VisibilitySensor events, Switch and LOD choices, Billboard rotations,
// Collision's flag and WorldInfo's values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_world.h"
#include "engine/nodes/kvo_billboard.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_switch.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/nodes/kvo_view_sensors.h"
#include "engine/nodes/kvo_world_info.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_render_state.h"
#include "scene_build_util.h"
#include "world_fixture.h"

namespace {

// Event names in the order they were sent.
struct EventLog {
    std::vector<std::string> names;
    void Listen(CKvoObject* object, CKvoClassMember& member)
    {
        object->AddCallback(
            &member,
            [](CKvoObject*, CKvoClassMember* m, void*, void* log) {
                static_cast<EventLog*>(log)->names.push_back(m->GetName());
            },
            this);
    }
    int Count(const std::string& name) const
    {
        int n = 0;
        for (const std::string& s : names)
            n += s == name;
        return n;
    }
};

// A world without the main layer's z flip, so local and world coordinates
// agree; the camera is placed by the tests.
struct ViewDependent : ::testing::Test {
    ViewDependent() { w.app.SetOptions(eKvoOptionCoordinateSwitch, 0); }
    CKvoCamera* Camera() { return w.world->GetLayer()->GetCamera(); }
    // Moves the camera as navigation does: the bound viewpoint keeps the
    // pose as its user offsets, since it places the camera every frame.
    void Place(point3 position, point3 direction = point3(0, 0, -1), point3 up = point3(0, 1, 0))
    {
        Camera()->SetPosition(position);
        Camera()->SetOrientation(direction, up);
        if (CKvoViewpoint* v = w.world->GetViewpoint())
            v->SaveUserOffsets(position, direction, up);
    }
    // Frames until the default viewpoint is bound and has placed the camera.
    void Settle()
    {
        for (int i = 0; i < 3; ++i)
            w.Frame();
    }
    // The update pass, then the sensors' poll.
    void Frame()
    {
        w.Frame();
        w.app.PollSensors(nullptr, nullptr);
    }
    CRecordingWorld w;
};

TEST_F(ViewDependent, ProximitySensorEntersMovesAndExits)
{
    auto* sensor = AddTo<CKvoProximitySensor>(w.world->GetLayer());
    sensor->SetSize(point3(10, 10, 10));
    EventLog log;
    for (CKvoClassMember* m : {&CKvoSensor::m_callbackisActive, &CKvoProximitySensor::m_callbackenterTime,
                               &CKvoProximitySensor::m_callbackexitTime,
                               &CKvoProximitySensor::m_callbackposition_changed,
                               &CKvoProximitySensor::m_callbackorientation_changed})
        log.Listen(sensor, *m);
    w.world->Realize();
    Settle();
    Place(point3(1, 2, 3));
    Frame();
    ASSERT_EQ(log.names.size(), 4u);
    EXPECT_EQ(log.names[0], "isActive");
    EXPECT_EQ(log.names[1], "enterTime");
    EXPECT_EQ(log.names[2], "position_changed");
    EXPECT_EQ(log.names[3], "orientation_changed");
    EXPECT_TRUE(sensor->IsActive());
    EXPECT_FLOAT_EQ(sensor->GetPosition().y, 2.0f);

    // Under 0.001 in every component: nothing.
    log.names.clear();
    Place(point3(1.0005f, 2, 3));
    Frame();
    EXPECT_TRUE(log.names.empty());

    // Exactly on a face is inside.
    Place(point3(5, 0, 0));
    Frame();
    EXPECT_EQ(log.Count("position_changed"), 1);
    EXPECT_TRUE(sensor->IsActive());

    log.names.clear();
    Place(point3(5.5f, 0, 0));
    Frame();
    EXPECT_EQ(log.names, (std::vector<std::string>{"isActive", "exitTime"}));
    EXPECT_FALSE(sensor->IsActive());

    // Back where it left: the position is sent again, the unchanged
    // orientation is not.
    log.names.clear();
    Place(point3(5, 0, 0));
    Frame();
    EXPECT_EQ(log.names, (std::vector<std::string>{"isActive", "enterTime", "position_changed"}));
}

TEST_F(ViewDependent, ProximitySensorsOfSizeZeroOrWithoutACameraNeverFire)
{
    auto* zero = AddTo<CKvoProximitySensor>(w.world->GetLayer());
    EventLog log;
    log.Listen(zero, CKvoSensor::m_callbackisActive);
    w.world->Realize();
    Settle();
    Place(point3(0.5f, 0, 0));
    Frame();
    EXPECT_TRUE(log.names.empty());

    // Outside a world there is no layer and so no camera.
    auto* group = new CKvoGroup;
    auto* lone = AddTo<CKvoProximitySensor>(group);
    lone->SetSize(point3(FLT_MAX, FLT_MAX, FLT_MAX));
    group->Realize();
    lone->Sense();
    EXPECT_FALSE(lone->IsActive());
    group->UnRef();
}

TEST_F(ViewDependent, VisibilitySensorSeesItsCentreInTheFrustumAndNothingBehind)
{
    auto* ahead = AddTo<CKvoVisibilitySensor>(w.world->GetLayer());
    ahead->SetCenter(point3(0, 0, -5));
    auto* behind = AddTo<CKvoVisibilitySensor>(w.world->GetLayer());
    behind->SetCenter(point3(0, 0, 5));
    behind->SetSize(point3(1, 1, 1));
    w.world->Realize();
    Settle();
    Place(point3(0, 0, 0));
    Frame();
    EXPECT_TRUE(ahead->IsActive());
    EXPECT_FALSE(behind->IsActive());
}

TEST_F(ViewDependent, SwitchDrawsOnlyItsChoice)
{
    auto* sw = AddTo<CKvoSwitch>(w.world->GetLayer());
    CKvoShape* first = AddBox(sw);
    CKvoShape* second = AddBox(sw);
    EventLog log;
    log.Listen(sw, CKvoSwitch::m_callbackwhichChoice_changed);
    w.world->Realize();
    Frame();
    // -1 draws nothing.
    EXPECT_EQ(first->GetInstanceCount() + second->GetInstanceCount(), 0);
    EXPECT_EQ(sw->GetRadius(), 0.0f);
    sw->SetWhichChoice(1);
    Frame();
    EXPECT_EQ(first->GetInstanceCount(), 0);
    EXPECT_EQ(second->GetInstanceCount(), 1);
    EXPECT_EQ(sw->GetChosenChild(), second);
    EXPECT_EQ(sw->GetRadius(), second->GetRadius());
    // The current value sends nothing and marks nothing.
    log.names.clear();
    sw->SetWhichChoice(1);
    EXPECT_TRUE(log.names.empty());
    EXPECT_FALSE(sw->TestStateBits(eKvoStateChildrenDirty));
    // The child count is out of range.
    sw->SetWhichChoice(2);
    EXPECT_EQ(sw->GetChosenChild(), nullptr);
    EXPECT_EQ(sw->GetRadius(), 0.0f);

    // choice is the children list under another name.
    auto* nodes = new CKvoArray<CKvoNode*>;
    nodes->push_back(first);
    CKvoSwitch::m_fieldchoice.m_accessor2.function(sw, &nodes);
    nodes->UnRef();
    EXPECT_EQ(sw->GetChildCount(), 1);
    CKvoSwitch empty;
    empty.SetWhichChoice(0);
    EXPECT_EQ(empty.GetChosenChild(), nullptr);
}

TEST(LevelOfDetail, ComputeLevelPicksByRangeAndClampsToTheLastChild)
{
    struct Row {
        std::vector<float> range;
        int levels;
        float distance;
        int expected;
    };
    const Row rows[] = {
        {{10, 20}, 3, 5, 0}, {{10, 20}, 3, 10, 1}, {{10, 20}, 3, 25, 2}, {{10, 20, 30}, 2, 35, 1}, {{}, 3, 50, 0},
    };
    for (const Row& r : rows) {
        CKvoLOD lod;
        std::vector<CKvoNode*> children;
        for (int i = 0; i < r.levels; ++i) {
            auto* g = new CKvoGroup;
            lod.AddChild(g);
            children.push_back(g);
            g->UnRef();
        }
        auto* range = new CKvoArray<float>;
        for (float f : r.range)
            range->push_back(f);
        lod.SetRange(range);
        range->UnRef();
        EXPECT_EQ(lod.ComputeLevel(r.distance, 0, 0), children[static_cast<std::size_t>(r.expected)])
            << r.range.size() << " ranges, distance " << r.distance;
    }
    CKvoLOD none;
    EXPECT_EQ(none.ComputeLevel(1, 2, 3), nullptr);
}

TEST_F(ViewDependent, LodShowsNothingBeforeTheViewerIsReportedThenTheLevelOfItsDistance)
{
    auto* lod = AddTo<CKvoLOD>(w.world->GetLayer());
    CKvoShape* near = AddBox(lod);
    CKvoShape* far = AddBox(lod);
    auto* range = new CKvoArray<float>;
    range->push_back(10);
    lod->SetRange(range);
    range->UnRef();
    w.world->Realize();
    Settle();
    Place(point3(0, 0, 5));
    w.Frame();
    EXPECT_EQ(near->GetInstanceCount() + far->GetInstanceCount(), 0);
    w.app.PollSensors(nullptr, nullptr);
    Frame();
    EXPECT_EQ(lod->GetCurrentLevel(), near);
    EXPECT_EQ(near->GetInstanceCount(), 1);
    Place(point3(0, 0, 15));
    Frame();
    Frame();
    EXPECT_EQ(lod->GetCurrentLevel(), far);
    EXPECT_EQ(lod->GetSelectedChild(), 1);
    EXPECT_EQ(far->GetInstanceCount(), 1);
}

// The angle about y of a rotation matrix that turns about y.
float YAngle(const matrix4& r)
{
    // Row vectors: (1, 0, 0) goes to row 0 = (cos, 0, -sin).
    return std::atan2(-r.m[2], r.m[0]);
}

TEST_F(ViewDependent, BillboardTurnsAboutItsAxisTowardTheViewer)
{
    auto* billboard = AddTo<CKvoBillboard>(w.world->GetLayer());
    w.world->Realize();
    Settle();
    struct Row {
        point3 viewer;
        float angle;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    const Row rows[] = {
        {point3(0, 0, -10), 0.0f},                  // straight ahead on local -z
        {point3(s * 10, 0, -s * 10), -0.78539816f}, // (1, 0, -1) / sqrt 2
        {point3(0, 10, 0), 0.0f},                   // on the axis
        {point3(10, 0, 0), -1.5707963f},            // the quarter-turn case
    };
    for (const Row& r : rows) {
        Place(r.viewer);
        matrix4 m = billboard->ComputeRotation(matrix4::Identity);
        for (float f : m.m)
            EXPECT_TRUE(std::isfinite(f));
        EXPECT_NEAR(YAngle(m), r.angle, 1e-4f) << r.viewer.x << " " << r.viewer.y << " " << r.viewer.z;
        // The local -z axis is turned onto the viewer's side.
        if (r.viewer.y == 0) {
            const point3 turned = m * point3(0, 0, -1) - m * point3(0, 0, 0);
            EXPECT_GT(Dot(turned, r.viewer), 0.0f);
        }
    }
    // Option 0 = 0 with the axis (0, 0, -1): no turn wherever the viewer is.
    billboard->SetAxisOfRotation(point3(0, 0, -1));
    Place(point3(3, 4, 5));
    matrix4 m = billboard->ComputeRotation(matrix4::Identity);
    EXPECT_NEAR(m.m[0], 1.0f, 1e-5f);
    EXPECT_NEAR(m.m[5], 1.0f, 1e-5f);
}

TEST_F(ViewDependent, ScreenAlignedBillboardsFollowTheCameraTurningAndAxisChangesWait)
{
    auto* billboard = AddTo<CKvoBillboard>(w.world->GetLayer());
    billboard->SetAxisOfRotation(point3(0, 0, 0));
    AddBox(billboard);
    w.world->Realize();
    Settle();
    Place(point3(0, 0, 10), point3(0, 0, -1));
    Frame();
    Frame();
    matrix4 before = billboard->ComputeRotation(matrix4::Identity);
    Place(point3(0, 0, 10), point3(1, 0, 0));
    w.app.PollSensors(nullptr, nullptr);
    // The turn alone marks the screen-aligned Billboard.
    EXPECT_TRUE(billboard->TestStateBits(eKvoStateMatrixDirty));
    matrix4 after = billboard->ComputeRotation(matrix4::Identity);
    EXPECT_GT(std::fabs(after.m[0] - before.m[0]) + std::fabs(after.m[8] - before.m[8]), 0.5f);
    w.Frame();

    // An axis change marks nothing.
    billboard->SetAxisOfRotation(point3(0, 1, 0));
    EXPECT_FALSE(billboard->TestStateBits(eKvoStateMatrixDirty));
}

TEST_F(ViewDependent, CollisionFalseClearsTheFlagForItsChildrenOnly)
{
    auto* outer = AddTo<CKvoCollision>(w.world->GetLayer());
    auto* inner = AddTo<CKvoCollision>(outer);
    inner->SetCollide(false);
    CKvoShape* inside = AddBox(inner);
    CKvoShape* after = AddBox(outer);
    auto* proxy = new CKvoShape;
    inner->SetProxy(proxy);
    proxy->UnRef();
    w.world->Realize();
    Frame();
    auto drawable = [](CKvoShape* s) { return static_cast<CKvoDrawable*>(s->GetInstance(0)); };
    ASSERT_NE(drawable(inside), nullptr);
    EXPECT_FALSE(drawable(inside)->GetCollide());
    EXPECT_TRUE(drawable(after)->GetCollide());
    // The proxy is held, never realized and makes nothing.
    EXPECT_EQ(proxy->GetInstanceCount(), 0);
    CKvoNode* held = nullptr;
    inner->GetProxy(&held);
    EXPECT_EQ(held, proxy);

    // Under a part with collisions off already, the flag stays off.
    auto* off = AddTo<CKvoCollision>(w.world->GetLayer());
    off->SetCollide(false);
    auto* nested = AddTo<CKvoCollision>(off);
    nested->SetCollide(false);
    AddBox(nested);
    CKvoShape* sibling = AddBox(off);
    Frame();
    EXPECT_FALSE(drawable(sibling)->GetCollide());
}

TEST(WorldInfo, StartsEmptyAndHoldsItsValues)
{
    CKvoWorldInfo info;
    ASSERT_NE(info.GetInfo(), nullptr);
    EXPECT_TRUE(info.GetInfo()->empty());
    ASSERT_NE(info.GetTitle(), nullptr);
    EXPECT_STREQ(info.GetTitle()->GetBuf() ? info.GetTitle()->GetBuf() : "", "");
    auto* first = new CKvoString("first");
    auto* second = new CKvoString("second");
    info.SetTitle(first);
    EXPECT_EQ(first->GetRefCount(), 2);
    info.SetTitle(second);
    EXPECT_EQ(first->GetRefCount(), 1);
    first->UnRef();
    second->UnRef();
    CKvoString* title = nullptr;
    CKvoWorldInfo::m_fieldtitle.m_accessor1.function(&info, &title);
    EXPECT_STREQ(title->GetBuf(), "second");
}

} // namespace

namespace {

void ExpectPoint(const point3& p, float x, float y, float z)
{
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST_F(ViewDependent, ViewpointsPlaceTheCameraAndKeepOrForgetTheUsersPose)
{
    auto* transform = AddTo<CKvoTransform>(w.world->GetLayer());
    auto* first = AddTo<CKvoViewpoint>(transform);
    auto* second = AddTo<CKvoViewpoint>(w.world->GetLayer());
    second->SetPosition(point3(0, 0, 20));
    w.world->Realize();
    Frame();
    EXPECT_TRUE(first->IsBound());
    ExpectPoint(Camera()->GetPosition(), 0, 0, 10);
    EXPECT_NEAR(Camera()->GetFieldOfView(), 0.785398f, 1e-6f);

    // fieldOfView of an unbound viewpoint changes no camera.
    second->SetFieldOfView(0.4f);
    Frame();
    EXPECT_NEAR(Camera()->GetFieldOfView(), 0.785398f, 1e-6f);

    // A parent moved: the camera follows by the next frame.
    transform->SetTranslation(point3(3, 0, 0));
    Frame();
    ExpectPoint(Camera()->GetPosition(), 3, 0, 10);

    // The user navigates; binding with jump FALSE keeps that pose.
    Place(point3(1, 1, 1));
    second->SetJump(false);
    second->SetBind(true);
    Frame();
    ExpectPoint(Camera()->GetPosition(), 1, 1, 1);
    EXPECT_NEAR(Camera()->GetFieldOfView(), 0.4f, 1e-6f);
    // With jump TRUE the camera goes back onto the viewpoint.
    second->SetBind(false);
    Place(point3(5, 5, 5));
    second->SetJump(true);
    second->SetBind(true);
    Frame();
    ExpectPoint(Camera()->GetPosition(), 0, 0, 20);
}

} // namespace
