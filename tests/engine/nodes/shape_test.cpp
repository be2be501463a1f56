// Shape, Appearance and Material over the recording device: what each
// drawable receives, the device material and its textured copy, the
// sorting of Appearance children and the Shape's setters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_texture_transform.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_render_state.h"
#include "world_fixture.h"

namespace {

// Compares channel by channel within 1e-6, since values such as 0.2 * 0.8 are computed in float
// and need not equal the literal 0.16 bit for bit.
void ExpectColor(const color4& c, float r, float g, float b, float a)
{
    EXPECT_NEAR(c.r, r, 1e-6f);
    EXPECT_NEAR(c.g, g, 1e-6f);
    EXPECT_NEAR(c.b, b, 1e-6f);
    EXPECT_NEAR(c.a, a, 1e-6f);
}

// Counts the calls of one event out.
int* Listen(CKvoObject* object, CKvoClassMember& member, int* counter)
{
    // The counter travels as the callback's user pointer, so the int must outlive every event the
    // object can still fire. The tests keep it on their stack and release the object before they
    // return.
    member.m_accessor1.list(object)->AddCallback(new CKvoCallback(
        [](CKvoObject*, CKvoClassMember*, void*, void* n) { ++*static_cast<int*>(n); }, object, &member, counter));
    return counter;
}

// Shape { Appearance { Material } geometry }, the caller's references kept
// by the Shape.
CKvoShape* MakeShape(CKvoGeometry* geometry, CKvoMaterial** material = nullptr)
{
    auto* shape = new CKvoShape;
    auto* appearance = new CKvoAppearance;
    auto* m = new CKvoMaterial;
    appearance->SetMaterial(m);
    shape->SetAppearance(appearance);
    if (geometry)
        shape->SetGeometry(geometry);
    if (material)
        *material = m;
    // Drops the creation references: the appearance now holds the material and the shape holds the
    // appearance, so the caller's one UnRef of the shape lets go of the whole chain. The pointer
    // in *material is borrowed and needs no UnRef.
    m->UnRef();
    appearance->UnRef();
    if (geometry)
        geometry->UnRef();
    return shape;
}

// The world matrices sent for drawables (the frame's reset to identity
// left out).
std::vector<std::string> DrawnMatrices(const CCallLog& log)
{
    // Matrices are compared as logged text. A drawable placed exactly at identity would be dropped
    // too, so callers either move their shapes or expect an empty list.
    std::vector<std::string> out;
    for (const std::string& line : log.Starting("SetWorldMatrix("))
        if (line != "SetWorldMatrix(" + MatrixText(matrix4::Identity) + ")")
            out.push_back(line);
    return out;
}

// Null until the material is realized. The downcast holds only in a CRecordingWorld, whose device
// hands out recording materials.
CRecordingMaterial* DeviceMaterial(CKvoMaterial* m)
{
    return static_cast<CRecordingMaterial*>(m->GetDeviceMaterial());
}

// Follows one Material from before it joins a world through later edits. The pointer d is fetched
// once and reread after each Frame(), so the test also relies on updates writing into the same
// device object instead of replacing it.
TEST(Material, DeviceValuesFollowTheFields)
{
    CRecordingWorld w;
    CKvoMaterial* material = nullptr;
    CKvoShape* shape = MakeShape(new CKvoBox, &material);
    EXPECT_EQ(material->GetDeviceMaterial(), nullptr);
    w.Add(shape);
    shape->UnRef();
    CRecordingMaterial* d = DeviceMaterial(material);
    ASSERT_NE(d, nullptr);
    // Ambient is the product of ambientIntensity and diffuseColor: 0.2 * 0.8 = 0.16 for the
    // defaults.
    ExpectColor(d->ambient, 0.16f, 0.16f, 0.16f, 1);
    ExpectColor(d->diffuse, 0.8f, 0.8f, 0.8f, 1);
    ExpectColor(d->specular, 0, 0, 0, 1);
    ExpectColor(d->emissive, 0, 0, 0, 1);
    // The default shininess of 0.2 gives 7.4 and a shininess of 0 gives 1 (checked below), which
    // fits 1 + 32 * shininess.
    EXPECT_NEAR(d->power, 7.4f, 1e-5f);
    // The textured copy has a white diffuse colour, so that the material's grey does not darken
    // the texture it is multiplied with.
    ExpectColor(static_cast<CRecordingMaterial*>(material->GetTexturedMaterial())->diffuse, 1, 1, 1, 1);

    // Clamped values are stored, the event carries the value received.
    float sent = 0;
    CKvoClassMember& member = CKvoMaterial::m_callbacktransparency_changed;
    member.m_accessor1.list(material)->AddCallback(new CKvoCallback(
        [](CKvoObject*, CKvoClassMember*, void* v, void* out) { *static_cast<float*>(out) = *static_cast<float*>(v); },
        material, &member, &sent));
    material->SetTransparency(1.5f);
    EXPECT_FLOAT_EQ(material->GetTransparency(), 1.0f);
    EXPECT_FLOAT_EQ(sent, 1.5f);
    // NaN fails every ordered comparison, so it slips through a clamp that only tests for "too
    // small" and "too large". It must end as 0 like -0.3 does, or the device would receive a NaN
    // power.
    for (float shininess : {-0.3f, std::numeric_limits<float>::quiet_NaN()}) {
        material->SetShininess(shininess);
        EXPECT_EQ(material->GetShininess(), 0.0f);
        // The setter only stores and marks; the device value is rewritten during the frame, so
        // power is read after it.
        w.Frame();
        EXPECT_FLOAT_EQ(d->power, 1.0f);
    }
    // Alpha is 1 - transparency, taken from the clamped 1.0. The received 1.5 would have given
    // -0.5.
    EXPECT_FLOAT_EQ(d->diffuse.a, 0.0f);

    material->SetTransparency(0.25f);
    material->SetDiffuseColor(color3(1, 0, 0));
    w.Frame();
    auto* textured = static_cast<CRecordingMaterial*>(material->GetTexturedMaterial());
    // Transparency 0.25 reaches the textured copy as alpha 0.75 while its colour stays white. Its
    // ambient still comes from the real diffuse colour: 0.2 * (1, 0, 0), with alpha left at 1.
    ExpectColor(textured->diffuse, 1, 1, 1, 0.75f);
    ExpectColor(textured->ambient, 0.2f, 0, 0, 1);
}

// A material outside any world has no device to create from. The setter still clamps (2 becomes 1)
// and marks the change, and an explicit Update() must return without making either device
// material.
TEST(Material, ChangesBeforeRealizeOnlyMark)
{
    auto* m = new CKvoMaterial;
    m->SetAmbientIntensity(2);
    EXPECT_FLOAT_EQ(m->GetAmbientIntensity(), 1.0f);
    EXPECT_TRUE(m->IsChanged());
    m->Update();
    EXPECT_EQ(m->GetDeviceMaterial(), nullptr);
    EXPECT_EQ(m->GetTexturedMaterial(), nullptr);
    m->UnRef();
}

// AddChild sorts a node by its class into the matching member, and the setters work on the same
// child list. The test checks that the member, the child list and the events stay in step
// whichever way a node comes or goes.
TEST(Appearance, ChildrenLandInTheirMembers)
{
    auto* appearance = new CKvoAppearance;
    auto* material = new CKvoMaterial;
    auto* transform = new CKvoTransform;
    appearance->AddChild(material);
    appearance->AddChild(transform);
    CKvoNode* out = nullptr;
    appearance->GetMaterial(&out);
    EXPECT_EQ(out, material);
    EXPECT_EQ(appearance->GetMaterialNode(), material);
    // A grouping node that is no shader sits in the shader member but is
    // never applied as one.
    appearance->GetShader(&out);
    EXPECT_EQ(out, transform);
    EXPECT_EQ(appearance->GetShaderNode(), nullptr);

    int changed = 0;
    Listen(appearance, CKvoAppearance::m_callbackmaterial_changed, &changed);
    // Setting the node already held is a no-op, and the null below removes it without an event.
    // The counter therefore first moves when the material is set again after its removal.
    appearance->SetMaterial(material);
    EXPECT_EQ(changed, 0);
    appearance->SetMaterial(nullptr);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(appearance->GetMaterialNode(), nullptr);
    // Only the transform is left: clearing the member also took the material out of the child
    // list. The test's own reference keeps the material alive so that it can be set again.
    EXPECT_EQ(appearance->GetChildCount(), 1);
    appearance->SetMaterial(material);
    EXPECT_EQ(changed, 1);
    // Removal through the child list has to clear the member as well, or it would go on pointing
    // at a node the appearance no longer holds.
    appearance->RemoveChild(material);
    EXPECT_EQ(appearance->GetMaterialNode(), nullptr);
    // A texture transform is a grouping node too, but lands in its own
    // member, never in the shader's.
    auto* textureTransform = new CKvoTextureTransform;
    appearance->AddChild(textureTransform);
    EXPECT_EQ(appearance->GetTextureTransformNode(), textureTransform);
    appearance->GetShader(&out);
    EXPECT_EQ(out, transform);
    textureTransform->UnRef();
    material->UnRef();
    transform->UnRef();
    appearance->UnRef();
}

// The shape has an Appearance and joins the world like the others, so the missing geometry is the
// only reason for having no instance and sending no matrix.
TEST(Shape, WithoutGeometryThereIsNoDrawable)
{
    CRecordingWorld w;
    CKvoShape* shape = MakeShape(nullptr);
    w.Add(shape);
    w.Frame();
    EXPECT_EQ(shape->GetInstanceCount(), 0);
    EXPECT_TRUE(DrawnMatrices(w.log).empty());
    shape->UnRef();
}

TEST(Shape, DrawablesCarryMaterialFlagsAndTransparency)
{
    CRecordingWorld w;
    CKvoMaterial* material = nullptr;
    CKvoShape* shape = MakeShape(new CKvoSphere, &material);
    w.Add(shape);
    w.Frame();
    ASSERT_EQ(shape->GetInstanceCount(), 1);
    // The drawable and its render state are fetched once and reread after each change below, so
    // the shape has to update them in place.
    auto* d = static_cast<CKvoDrawable*>(shape->GetInstance(0));
    CKvoRenderState* state = d->GetRenderState();
    EXPECT_EQ(state->GetMaterial(), material->GetDeviceMaterial());
    EXPECT_EQ(state->GetRenderFlags(), kKvoRenderFlagLit);
    EXPECT_FALSE(state->IsTransparent());
    EXPECT_TRUE(d->GetCollide());

    material->SetTransparency(0.5f);
    w.Frame();
    EXPECT_TRUE(state->IsTransparent());

    // Without an appearance: no material, no lighting bit.
    CKvoNode* appearance = shape->GetAppearanceNode();
    // SetAppearance(nullptr) drops the shape's reference. This one keeps the appearance and its
    // material alive until the next frame has moved the render state off their device material.
    KvoNodeObject(appearance)->Ref();
    shape->SetAppearance(nullptr);
    w.Frame();
    EXPECT_EQ(state->GetMaterial(), nullptr);
    EXPECT_EQ(state->GetRenderFlags(), 0);
    KvoNodeObject(appearance)->UnRef();
    shape->UnRef();
}

TEST(Shape, TheGeometryScaleMultipliesTheWorldMatrix)
{
    CRecordingWorld w;
    auto* box = new CKvoBox;
    box->SetSize(point3(4, 2, 2));
    CKvoShape* shape = MakeShape(box);
    auto* transform = new CKvoTransform;
    transform->SetTranslation(point3(1, 2, 3));
    // A rotation combined with an unequal scale makes a wrong multiplication order show in the
    // axes of the matrix and not just in its translation.
    transform->SetRotation(sKvoRotation(0, 1, 0, 0.5f));
    transform->AddChild(shape);
    shape->UnRef();
    w.Add(transform);
    w.Frame();
    // The box is drawn from a mesh of edge 2, so size (4, 2, 2) becomes scale (2, 1, 1). The
    // factors apply from left to right: geometry scale, then Transform, then the layer. Scaling
    // after the rotation would stretch the box along the world's x axis instead of its own.
    const matrix4 expected =
        matrix4::Scale(point3(2, 1, 1)) * *transform->GetMatrix() * w.world->GetLayer()->GetLayerMatrix();
    EXPECT_EQ(DrawnMatrices(w.log),
              (std::vector<std::string>{"SetWorldMatrix(" + MatrixText(expected) + ")"}));
    transform->UnRef();
}

TEST(Shape, SettingTheSameGeometryFiresNothingAndNullRemovesSilently)
{
    auto* shape = new CKvoShape;
    auto* box = new CKvoBox;
    int changed = 0;
    Listen(shape, CKvoShape::m_callbackgeometry_changed, &changed);
    shape->SetGeometry(box);
    EXPECT_EQ(changed, 1);
    // Wipes the mark left by the first call, so that a state of 0 afterwards proves the repeated
    // node was turned away before anything was marked.
    shape->ClearState();
    shape->SetGeometry(box);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(shape->GetState(), 0u);
    shape->SetGeometry(nullptr);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(shape->GetGeometryNode(), nullptr);
    EXPECT_EQ(shape->GetChildCount(), 0);
    // Removal leaves no change mark and sends no event, so neither can be used to notice that the
    // geometry is gone.
    EXPECT_FALSE(shape->IsChanged());
    // Children given by the loader land in the members.
    shape->AddChild(box);
    EXPECT_EQ(shape->GetGeometryNode(), box);
    box->UnRef();
    shape->UnRef();
}

// One Shape under two parents gets an instance per path from the root. Instances follow the order
// in which the paths were added: 0 belongs to left, 1 to right.
TEST(Shape, OneDrawablePerTransformPath)
{
    CRecordingWorld w;
    CKvoShape* shape = MakeShape(new CKvoCone);
    auto* left = new CKvoTransform;
    auto* right = new CKvoTransform;
    left->SetTranslation(point3(-2, 0, 0));
    right->SetTranslation(point3(2, 0, 0));
    left->AddChild(shape);
    right->AddChild(shape);
    shape->UnRef();
    w.Add(left);
    w.Add(right);
    w.Frame();
    ASSERT_EQ(shape->GetInstanceCount(), 2);
    const matrix4& m0 = static_cast<CKvoDrawable*>(shape->GetInstance(0))->GetRenderState()->GetMatrix();
    const matrix4& m1 = static_cast<CKvoDrawable*>(shape->GetInstance(1))->GetRenderState()->GetMatrix();
    // Element 12 holds the x translation. Neither the cone's scale nor a mirroring in z touches
    // it, so it equals the Transform's x.
    EXPECT_FLOAT_EQ(m0.m[12], -2);
    EXPECT_FLOAT_EQ(m1.m[12], 2);
    EXPECT_EQ(DrawnMatrices(w.log).size(), 2u);
    // Moving one Transform moves only its own drawable.
    right->SetTranslation(point3(3, 0, 0));
    w.Frame();
    EXPECT_FLOAT_EQ(static_cast<CKvoDrawable*>(shape->GetInstance(0))->GetRenderState()->GetMatrix().m[12], -2);
    EXPECT_FLOAT_EQ(static_cast<CKvoDrawable*>(shape->GetInstance(1))->GetRenderState()->GetMatrix().m[12], 3);
    left->UnRef();
    right->UnRef();
}

} // namespace

namespace {

// The render group of a moved Transform holds its drawables' boxes placed
// once by the world matrix.
TEST(Shape, RenderGroupBoxesUnderATransformArePlacedOnce)
{
    CRecordingWorld w;
    CKvoShape* shape = MakeShape(new CKvoBox);
    auto* transform = new CKvoTransform;
    transform->SetTranslation(point3(3, 0, 0));
    transform->AddChild(shape);
    shape->UnRef();
    w.Add(transform);
    w.Frame();
    // The first frame has already placed the group's box around x 3. If the new matrix were
    // applied to that placed box, its centre would land at 3 + 4 = 7 instead of 4.
    transform->SetTranslation(point3(4, 0, 0));
    w.Frame();
    auto* group = static_cast<CKvoRenderGroup*>(transform->GetInstance(0));
    ASSERT_NE(group, nullptr);
    CKvoBoundingBox box;
    group->GetBoundingBox(&box);
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    // Layer space x 3..5, z mirrored by the layer.
    EXPECT_NEAR(mn.x, 3, 1e-5f);
    EXPECT_NEAR(mx.x, 5, 1e-5f);
    // Mirroring turns -1 into 1 and the other way round, so the minimum and maximum have to be
    // sorted again after the transformation.
    EXPECT_NEAR(mn.z, -1, 1e-5f);
    EXPECT_NEAR(mx.z, 1, 1e-5f);
    EXPECT_EQ(DrawnMatrices(w.log).size(), 1u);
    transform->UnRef();
}

} // namespace

#include "tests/engine/render/render_test_nodes.h"

namespace {

// The material keeps its default transparency of 0, so the drawable can become transparent only
// through the texture.
TEST(Shape, ATextureWithAlphaMakesTheDrawableTransparent)
{
    CRecordingWorld w;
    CKvoMaterial* material = nullptr;
    CKvoShape* shape = MakeShape(new CKvoBox, &material);
    auto* texture = new CTestTexture(&w.log, 1, true);
    CKvoNode* appearanceNode = shape->GetAppearanceNode();
    auto* appearance = static_cast<CKvoAppearance*>(appearanceNode);
    appearance->AddChild(texture);
    EXPECT_EQ(appearance->GetTextureNode(), texture);
    EXPECT_EQ(appearance->GetShaderNode(), nullptr);
    w.Add(shape);
    w.Frame();
    auto* d = static_cast<CKvoDrawable*>(shape->GetInstance(0));
    CKvoRenderState* state = d->GetRenderState();
    EXPECT_TRUE(state->IsTransparent());
    EXPECT_EQ(state->GetTexture(), texture);
    // Without decoded texture data the ordinary material stays.
    EXPECT_EQ(state->GetMaterial(), material->GetDeviceMaterial());
    EXPECT_EQ(state->GetRenderFlags(), kKvoRenderFlagLit);
    texture->UnRef();
    shape->UnRef();
}

TEST(Layer, TheMainLayerIsATransformMirroredInZ)
{
    for (auto [option, z] : {std::pair{1, -1.0f}, std::pair{0, 1.0f}}) {
        CRecordingWorld w;
        // Set after the world is constructed but before Realize(), so the layer must not read the
        // option any earlier. Option 1 gives a z scale of -1, option 0 leaves it at 1.
        w.app.SetOptions(eKvoOptionCoordinateSwitch, option);
        w.world->Realize();
        CKvoLayer* layer = w.world->GetLayer();
        EXPECT_TRUE(layer->GetClass()->IsA(CKvoTransform::GetClassData()));
        point3 scale;
        layer->GetScale(&scale);
        EXPECT_EQ(scale, point3(1, 1, z));
        EXPECT_FLOAT_EQ(layer->GetLayerMatrix().m[10], z);
        // A node in the layer finds it as its parent transform.
        auto* group = new CKvoGroup;
        layer->AddChild(group);
        EXPECT_EQ(group->GetParentTransform(), layer);
        group->UnRef();
    }
}

} // namespace
