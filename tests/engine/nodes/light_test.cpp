// The light nodes over the recording device: render lights per path
// instance, the light groups they join, the values their device lights get
// and when those are sent again.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "engine/core/kvo_world.h"
#include "engine/nodes/kvo_light.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_render_state.h"
#include "scene_build_util.h"
#include "world_fixture.h"

namespace {

// Whether the drawable of the shape's first path instance is lit by the
// render light: its light group or one enclosing it, or the global group.
bool IsLitBy(CKvoRenderLight* light, CKvoShape* shape, CKvoRenderGraph* graph)
{
    // The instance belongs to a path through the scene, so there must have been a frame before
    // this is called. Without an instance or a light the answer is false.
    auto* d = static_cast<CKvoDrawable*>(shape->GetInstance(0));
    if (!d || !light)
        return false;
    auto holds = [light](CKvoLightGroup* g) {
        return std::find(g->GetLights().begin(), g->GetLights().end(), light) != g->GetLights().end();
    };
    if (holds(graph->GetGlobalLightGroup()))
        return true;
    // The search goes from the group in the drawable's render state outwards through the parents,
    // since a light in an enclosing group also lights what is nested inside it.
    for (CKvoLightGroup* g = d->GetRenderState()->GetLightGroup(); g; g = g->GetParent())
        if (holds(g))
            return true;
    return false;
}

// Gives null when the path instance has no render light or the render light has no device light.
// The cast holds only for lights made by the recording device.
CRecordingLight* DeviceLight(CKvoLight* light, int i = 0)
{
    CKvoRenderLight* r = light->GetRenderLight(i);
    return r ? static_cast<CRecordingLight*>(r->GetDeviceLight()) : nullptr;
}

struct Lights : ::testing::Test {
    // The graph is looked up through the index kept by the world's main layer, which is where the
    // scenes of these tests are drawn.
    CKvoRenderGraph* Graph() { return w.world->GetRenderGraph(w.world->GetLayer()->GetRenderGraphIndex()); }
    CRecordingWorld w;
};

// The directional light and the point light are both under the transform. Only the first is
// confined to it, so the box outside the transform tells the two kinds apart.
TEST_F(Lights, DirectionalLightsLightTheirSiblingsOnlyAndPointAndSpotLightsTheWholeScene)
{
    auto* group = new CKvoGroup;
    auto* transform = AddTo<CKvoTransform>(group);
    CKvoShape* inside = AddBox(transform);
    auto* directional = AddTo<CKvoDirectionalLight>(transform);
    CKvoShape* outside = AddBox(group);
    auto* point = AddTo<CKvoPointLight>(transform);
    auto* spot = AddTo<CKvoSpotLight>(group);
    w.Add(group);
    group->UnRef();
    w.Frame();

    ASSERT_NE(DeviceLight(directional), nullptr);
    EXPECT_EQ(DeviceLight(directional)->GetType(), 0);
    EXPECT_EQ(DeviceLight(point)->GetType(), 1);
    EXPECT_EQ(DeviceLight(spot)->GetType(), 2);
    EXPECT_TRUE(IsLitBy(directional->GetRenderLight(0), inside, Graph()));
    EXPECT_FALSE(IsLitBy(directional->GetRenderLight(0), outside, Graph()));
    // The casts are needed because a braced list must have one element type, and the two lights
    // are of different classes.
    for (CKvoLight* global : {static_cast<CKvoLight*>(point), static_cast<CKvoLight*>(spot)}) {
        EXPECT_TRUE(IsLitBy(global->GetRenderLight(0), inside, Graph()));
        EXPECT_TRUE(IsLitBy(global->GetRenderLight(0), outside, Graph()));
    }
    // Three different indices from the world's counter.
    const int a = directional->GetRenderLight(0)->GetIndex(), b = point->GetRenderLight(0)->GetIndex(),
              c = spot->GetRenderLight(0)->GetIndex();
    // An index of -1 marks a render light that was never given one, so the smallest of the three
    // must be at least 0.
    EXPECT_GE(std::min({a, b, c}), 0);
    EXPECT_TRUE(a != b && b != c && a != c);
    // The global lights are switched on for the frame.
    EXPECT_TRUE(w.log.Has("SetLightEnable(" + std::to_string(b) + ",1)"));

    // A second frame adds nothing again.
    w.Frame();
    // The two are the point and the spot light, as the directional light does not join the global
    // group. If lights joined again each frame without the group being emptied, there would be
    // four here.
    EXPECT_EQ(Graph()->GetGlobalLightGroup()->GetLights().size(), 2u);
}

TEST_F(Lights, ValuesReachTheDeviceLightAndChangesAreSentWithoutATraversal)
{
    auto* transform = new CKvoTransform;
    transform->SetTranslation(point3(1, 2, 3));
    auto* spot = AddTo<CKvoSpotLight>(transform);
    spot->SetColor(color3(1, 0.5f, 0.25f));
    spot->SetIntensity(0.5f);
    spot->SetAmbientIntensity(0.2f);
    spot->SetLocation(point3(1, 0, 0));
    spot->SetDirection(point3(0, 0, -4));
    spot->SetAttenuation(point3(1, 0.5f, 0.25f));
    spot->SetRadius(7);
    spot->SetBeamWidth(1.0f);
    spot->SetCutOffAngle(0.5f);
    auto* zero = AddTo<CKvoPointLight>(transform);
    w.Add(transform);
    transform->UnRef();
    w.Frame();

    CRecordingLight* d = DeviceLight(spot);
    ASSERT_NE(d, nullptr);
    // Diffuse is the colour times the intensity, so (1, 0.5, 0.25) at 0.5 becomes (0.5, 0.25,
    // 0.125), while alpha stays 1.
    EXPECT_FLOAT_EQ(d->diffuse.r, 0.5f);
    EXPECT_FLOAT_EQ(d->diffuse.g, 0.25f);
    EXPECT_FLOAT_EQ(d->diffuse.b, 0.125f);
    EXPECT_FLOAT_EQ(d->diffuse.a, 1.0f);
    // Ambient is the colour times the ambient intensity alone: 1 * 0.2 in red and 0.25 * 0.2 =
    // 0.05 in blue. The intensity of 0.5 would have halved both. Specular red stays at 1 and is
    // not scaled either.
    EXPECT_FLOAT_EQ(d->ambient.r, 0.2f);
    EXPECT_FLOAT_EQ(d->ambient.b, 0.05f);
    EXPECT_FLOAT_EQ(d->specular.r, 1.0f);
    EXPECT_FLOAT_EQ(d->attenuation[1], 0.5f);
    EXPECT_FLOAT_EQ(d->range, 7.0f);
    // The beam is wider than the cut-off: both angles are the cut-off.
    EXPECT_FLOAT_EQ(d->inner, 0.5f);
    EXPECT_FLOAT_EQ(d->outer, 0.5f);
    // The location (1, 0, 0) is moved by the translation (1, 2, 3) to (2, 2, 3), and the layer's
    // scale then turns z into -3.
    EXPECT_FLOAT_EQ(d->position.x, 2.0f);
    EXPECT_FLOAT_EQ(d->position.y, 2.0f);
    // The main layer's (1, 1, -1) scale of the default convention applies.
    EXPECT_FLOAT_EQ(d->position.z, -3.0f);
    // The direction (0, 0, -4) is brought to unit length and its z is turned round by the layer's
    // scale. The translation plays no part, as a direction has no place.
    EXPECT_FLOAT_EQ(d->direction.z, 1.0f);
    // A zero direction stays zero, whatever the translation.
    CRecordingLight* z = DeviceLight(zero);
    // A point light has a zero direction by default. Dividing it by its length would give NaN,
    // which the last check of this group would catch.
    EXPECT_EQ(z->direction.x, 0.0f);
    EXPECT_EQ(z->direction.y, 0.0f);
    EXPECT_EQ(z->direction.z, 0.0f);
    EXPECT_FALSE(std::isnan(z->direction.x));

    // Colour and intensity go out through Update; the light is not traversed
    // (its position, moved behind its back, stays).
    d->position = point3(9, 9, 9);
    // The intensity has no effect on the placement, so this must not mark the matrix as dirty. The
    // planted position of 9 is still there after the frame, while diffuse has changed.
    spot->SetIntensity(1.0f);
    EXPECT_FALSE(spot->TestStateBits(eKvoStateMatrixDirty));
    w.Frame();
    EXPECT_FLOAT_EQ(d->diffuse.r, 1.0f);
    EXPECT_FLOAT_EQ(d->position.x, 9.0f);
    // A new location re-transforms.
    spot->SetLocation(point3(0, 0, 0));
    // The location is now the origin, so the translation alone gives x = 1 and the planted 9 is
    // overwritten. The pointer d is still good because the device light is kept between frames.
    w.Frame();
    EXPECT_FLOAT_EQ(d->position.x, 1.0f);
}

TEST_F(Lights, OffKeepsTheRenderLightAndSwitchesItOffForEveryDraw)
{
    auto* group = new CKvoGroup;
    AddBox(group);
    auto* point = AddTo<CKvoPointLight>(group);
    w.Add(group);
    group->UnRef();
    w.Frame();
    const std::string index = std::to_string(point->GetRenderLight(0)->GetIndex());
    EXPECT_TRUE(w.log.Has("SetLightEnable(" + index + ",1)"));

    point->SetOn(false);
    w.Frame();
    // A light that is off stays in the global group with its render light, so turning it on again
    // needs no new one. It is the on flag that keeps it from being enabled.
    EXPECT_EQ(Graph()->GetGlobalLightGroup()->GetLights().size(), 1u);
    EXPECT_FALSE(point->GetRenderLight(0)->GetOn());
    // This entry was in the log after the first frame, so the check relies on the log holding just
    // the latest frame.
    EXPECT_FALSE(w.log.Has("SetLightEnable(" + index + ",1)"));
}

TEST(LightsOutsideAWorld, GetNoDeviceLightAndJoinNoGroup)
{
    auto* group = new CKvoGroup;
    auto* point = AddTo<CKvoPointLight>(group);
    // With no world to run the frame, the test does the steps itself: realize the nodes, set up a
    // visitor with a graph, then the three traversal calls in their order.
    group->Realize();
    CKvoRenderGraph graph;
    CKvoUpdateVisitor visitor;
    visitor.Init(&graph, nullptr);
    group->PreTraverse();
    group->Traverse(&visitor);
    group->PostTraverse();
    CKvoRenderLight* light = point->GetRenderLight(0);
    // Having no render light at all is accepted here too. If there is one, it must have neither a
    // device light nor an index, because both come from a world.
    if (light) {
        EXPECT_EQ(light->GetDeviceLight(), nullptr);
        EXPECT_EQ(light->GetIndex(), -1);
    }
    EXPECT_TRUE(graph.GetGlobalLightGroup()->GetLights().empty());
    group->UnRef();
}

TEST_F(Lights, AWorldThatMakesAndDropsManyLightInstancesStillLights)
{
    auto* group = new CKvoGroup;
    AddBox(group);
    w.Add(group);
    // Each round draws one frame with the light and one without it, so a render light is really
    // made and dropped every time instead of the two changes cancelling out before a frame.
    for (int i = 0; i < 40; ++i) {
        auto* light = AddTo<CKvoPointLight>(group);
        w.Frame();
        group->RemoveChild(light);
        w.Frame();
    }
    auto* last = AddTo<CKvoPointLight>(group);
    w.Frame();
    // Indices only grow, but the device still switches the light on.
    EXPECT_GE(last->GetRenderLight(0)->GetIndex(), 40);
    // Either sign is enough: the device reports the light as active, or the log of this frame
    // shows it being enabled.
    EXPECT_TRUE(w.device->IsLightActive(last->GetRenderLight(0)->GetIndex()) ||
                w.log.Has("SetLightEnable(" + std::to_string(last->GetRenderLight(0)->GetIndex()) + ",1)"));
    // The 40 removed lights must have left the group, so just the last one is in it.
    EXPECT_EQ(Graph()->GetGlobalLightGroup()->GetLights().size(), 1u);
    group->UnRef();
}

TEST(LightRecords, DefaultsAndFieldsOfTheThreeClasses)
{
    CKvoSpotLight spot;
    // The default angles are compared by their bit patterns, so even the neighbouring float value
    // would fail.
    EXPECT_EQ(spot.GetBeamWidth(), std::bit_cast<float>(0x3FC90FDAu));
    EXPECT_EQ(spot.GetCutOffAngle(), std::bit_cast<float>(0x3F490FDAu));
    EXPECT_EQ(spot.GetDirection().z, -1.0f);
    EXPECT_EQ(spot.GetRadius(), 100.0f);
    CKvoPointLight point;
    // Unlike the other two classes a point light starts with a zero direction, which is why a zero
    // direction has to survive the transform.
    EXPECT_EQ(point.GetDirection().z, 0.0f);
    EXPECT_EQ(point.GetAttenuation().x, 1.0f);
    CKvoDirectionalLight directional;
    EXPECT_EQ(directional.GetDirection().z, -1.0f);
    EXPECT_TRUE(directional.GetOn());
    EXPECT_EQ(directional.GetIntensity(), 1.0f);

    struct Row {
        CKvoClass* cls;
        const char* member;
        bool present;
    };
    // The absent rows matter as much as the present ones: a directional light must not offer a
    // location or radius, nor a point light a beam width. The set_ and _changed names are members
    // of their own beside the field.
    const Row rows[] = {
        {CKvoDirectionalLight::GetClassData(), "direction", true},
        {CKvoDirectionalLight::GetClassData(), "location", false},
        {CKvoDirectionalLight::GetClassData(), "radius", false},
        {CKvoPointLight::GetClassData(), "location", true},
        {CKvoPointLight::GetClassData(), "attenuation", true},
        {CKvoPointLight::GetClassData(), "radius", true},
        {CKvoPointLight::GetClassData(), "beamWidth", false},
        {CKvoSpotLight::GetClassData(), "beamWidth", true},
        {CKvoSpotLight::GetClassData(), "cutOffAngle", true},
        {CKvoSpotLight::GetClassData(), "set_cutOffAngle", true},
        {CKvoSpotLight::GetClassData(), "radius_changed", true},
    };
    for (const Row& r : rows) {
        bool found = false;
        CKvoClassMember** members = r.cls->GetMemberTable();
        for (int i = 0; i < r.cls->GetNumMembers(); ++i)
            found = found || std::string(members[i]->GetName()) == r.member;
        EXPECT_EQ(found, r.present) << r.cls->GetName() << "." << r.member;
    }
    // The common base class has no create function, so a light can be made by class only through a
    // more specific one.
    EXPECT_EQ(CKvoLight::GetClassData()->GetCreateObject(), nullptr);

    // Values through the records, as routes and scripts set them.
    float width = 0.25f;
    // The accessors take the object and a pointer to the value, without a type check at the call,
    // so the variable must have exactly the type of the field.
    CKvoSpotLight::m_methodset_beamWidth.m_accessor1.function(&spot, &width);
    EXPECT_EQ(spot.GetBeamWidth(), 0.25f);
    bool off = false;
    // The record belongs to the base class but works on a spot light, as the field is inherited.
    CKvoLight::m_fieldon.m_accessor2.function(&spot, &off);
    EXPECT_FALSE(spot.GetOn());
}

} // namespace
