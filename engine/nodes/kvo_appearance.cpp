/*
 * Keeps the look of a surface in two scene nodes. The appearance is a group whose material,
 * shader, texture and texture transform are both children and named fields; the material turns its
 * colours and factors into graphics device materials. The member tables bind field names to
 * getters, setters and listener lists. The appearance's child list and its four raw member
 * pointers have to stay in step, so AddChild, RemoveChild and SetMember each touch both. Material
 * setters store the value, mark the node changed and call listeners; the device material follows
 * at the next Update of a realized node, which the appearance's Update passes on to changed
 * members.
 */
#include "engine/nodes/kvo_appearance.h"

#include <cmath>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_shader_node.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/nodes/kvo_texture_transform.h"

namespace {

// Node members: the getter copies the pointer out without a reference.
float Clamp01OrZero(float v)
{
    // NaN needs its own test: it compares false with both bounds and would otherwise be returned
    // as it is. So NaN and -0.5 give 0, 0.3 stays 0.3 and 1.7 gives 1.
    if (std::isnan(v) || v < 0.0f)
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

// Each field is exposed three ways: a field member with getter and setter, a set_ method that
// shares that setter, and a _changed callback list. As constinit objects they are initialized
// statically, before any dynamic initializer could read them.
constinit CKvoClassMember CKvoAppearance::m_fieldmaterial =
    KvoFieldMember("material", eSFNode, &KvoGetterOf<&CKvoAppearance::GetMaterial>,
                   &KvoSetterOf<&CKvoAppearance::SetMaterial>);
constinit CKvoClassMember CKvoAppearance::m_fieldshader = KvoFieldMember(
    "shader", eSFNode, &KvoGetterOf<&CKvoAppearance::GetShader>, &KvoSetterOf<&CKvoAppearance::SetShader>);
constinit CKvoClassMember CKvoAppearance::m_fieldtexture = KvoFieldMember(
    "texture", eSFNode, &KvoGetterOf<&CKvoAppearance::GetTexture>, &KvoSetterOf<&CKvoAppearance::SetTexture>);
constinit CKvoClassMember CKvoAppearance::m_fieldtextureTransform =
    KvoFieldMember("textureTransform", eSFNode, &KvoGetterOf<&CKvoAppearance::GetTextureTransform>,
                   &KvoSetterOf<&CKvoAppearance::SetTextureTransform>);
constinit CKvoClassMember CKvoAppearance::m_methodset_material =
    KvoMethodMember("set_material", eSFNode, &KvoSetterOf<&CKvoAppearance::SetMaterial>);
constinit CKvoClassMember CKvoAppearance::m_methodset_shader =
    KvoMethodMember("set_shader", eSFNode, &KvoSetterOf<&CKvoAppearance::SetShader>);
constinit CKvoClassMember CKvoAppearance::m_methodset_texture =
    KvoMethodMember("set_texture", eSFNode, &KvoSetterOf<&CKvoAppearance::SetTexture>);
constinit CKvoClassMember CKvoAppearance::m_methodset_textureTransform =
    KvoMethodMember("set_textureTransform", eSFNode, &KvoSetterOf<&CKvoAppearance::SetTextureTransform>);
// The index given here picks the list inside m_listeners, and the setters pass the same constant
// to CallCallbacks. The two must agree, or a change of one field would be reported to the
// listeners of another.
constinit CKvoClassMember CKvoAppearance::m_callbackmaterial_changed =
    KvoCallbackMember("material_changed", eSFNode, &KvoCallbackListIn<&CKvoAppearance::m_listeners, CKvoAppearance::kMaterialChanged>);
constinit CKvoClassMember CKvoAppearance::m_callbackshader_changed =
    KvoCallbackMember("shader_changed", eSFNode, &KvoCallbackListIn<&CKvoAppearance::m_listeners, CKvoAppearance::kShaderChanged>);
constinit CKvoClassMember CKvoAppearance::m_callbacktexture_changed =
    KvoCallbackMember("texture_changed", eSFNode, &KvoCallbackListIn<&CKvoAppearance::m_listeners, CKvoAppearance::kTextureChanged>);
constinit CKvoClassMember CKvoAppearance::m_callbacktextureTransform_changed = KvoCallbackMember(
    "textureTransform_changed", eSFNode, &KvoCallbackListIn<&CKvoAppearance::m_listeners, CKvoAppearance::kTextureTransformChanged>);

// The type tag has to match the accessors: eSFFloat goes with a setter that takes a float,
// eSFColor with one that takes a color3.
constinit CKvoClassMember CKvoMaterial::m_fieldambientIntensity =
    KvoFieldMember("ambientIntensity", eSFFloat, &KvoGetterOf<&CKvoMaterial::GetAmbientIntensity>,
                   &KvoSetterOf<&CKvoMaterial::SetAmbientIntensity>);
constinit CKvoClassMember CKvoMaterial::m_fielddiffuseColor =
    KvoFieldMember("diffuseColor", eSFColor, &KvoGetterOf<&CKvoMaterial::GetDiffuseColor>,
                   &KvoSetterOf<&CKvoMaterial::SetDiffuseColor>);
constinit CKvoClassMember CKvoMaterial::m_fieldemissiveColor =
    KvoFieldMember("emissiveColor", eSFColor, &KvoGetterOf<&CKvoMaterial::GetEmissiveColor>,
                   &KvoSetterOf<&CKvoMaterial::SetEmissiveColor>);
constinit CKvoClassMember CKvoMaterial::m_fieldshininess = KvoFieldMember(
    "shininess", eSFFloat, &KvoGetterOf<&CKvoMaterial::GetShininess>, &KvoSetterOf<&CKvoMaterial::SetShininess>);
constinit CKvoClassMember CKvoMaterial::m_fieldspecularColor =
    KvoFieldMember("specularColor", eSFColor, &KvoGetterOf<&CKvoMaterial::GetSpecularColor>,
                   &KvoSetterOf<&CKvoMaterial::SetSpecularColor>);
constinit CKvoClassMember CKvoMaterial::m_fieldtransparency =
    KvoFieldMember("transparency", eSFFloat, &KvoGetterOf<&CKvoMaterial::GetTransparency>,
                   &KvoSetterOf<&CKvoMaterial::SetTransparency>);
constinit CKvoClassMember CKvoMaterial::m_methodset_ambientIntensity =
    KvoMethodMember("set_ambientIntensity", eSFFloat, &KvoSetterOf<&CKvoMaterial::SetAmbientIntensity>);
constinit CKvoClassMember CKvoMaterial::m_methodset_diffuseColor =
    KvoMethodMember("set_diffuseColor", eSFColor, &KvoSetterOf<&CKvoMaterial::SetDiffuseColor>);
constinit CKvoClassMember CKvoMaterial::m_methodset_emissiveColor =
    KvoMethodMember("set_emissiveColor", eSFColor, &KvoSetterOf<&CKvoMaterial::SetEmissiveColor>);
constinit CKvoClassMember CKvoMaterial::m_methodset_shininess =
    KvoMethodMember("set_shininess", eSFFloat, &KvoSetterOf<&CKvoMaterial::SetShininess>);
constinit CKvoClassMember CKvoMaterial::m_methodset_specularColor =
    KvoMethodMember("set_specularColor", eSFColor, &KvoSetterOf<&CKvoMaterial::SetSpecularColor>);
constinit CKvoClassMember CKvoMaterial::m_methodset_transparency =
    KvoMethodMember("set_transparency", eSFFloat, &KvoSetterOf<&CKvoMaterial::SetTransparency>);
// Same scheme as in the appearance: the constant here must be the one that the field's setter
// hands to SetClamped or SetColor.
constinit CKvoClassMember CKvoMaterial::m_callbackambientIntensity_changed = KvoCallbackMember(
    "ambientIntensity_changed", eSFFloat, &KvoCallbackListIn<&CKvoMaterial::m_listeners, CKvoMaterial::kAmbientIntensityChanged>);
constinit CKvoClassMember CKvoMaterial::m_callbackdiffuseColor_changed =
    KvoCallbackMember("diffuseColor_changed", eSFColor, &KvoCallbackListIn<&CKvoMaterial::m_listeners, CKvoMaterial::kDiffuseColorChanged>);
constinit CKvoClassMember CKvoMaterial::m_callbackemissiveColor_changed = KvoCallbackMember(
    "emissiveColor_changed", eSFColor, &KvoCallbackListIn<&CKvoMaterial::m_listeners, CKvoMaterial::kEmissiveColorChanged>);
constinit CKvoClassMember CKvoMaterial::m_callbackshininess_changed =
    KvoCallbackMember("shininess_changed", eSFFloat, &KvoCallbackListIn<&CKvoMaterial::m_listeners, CKvoMaterial::kShininessChanged>);
constinit CKvoClassMember CKvoMaterial::m_callbackspecularColor_changed = KvoCallbackMember(
    "specularColor_changed", eSFColor, &KvoCallbackListIn<&CKvoMaterial::m_listeners, CKvoMaterial::kSpecularColorChanged>);
constinit CKvoClassMember CKvoMaterial::m_callbacktransparency_changed =
    KvoCallbackMember("transparency_changed", eSFFloat, &KvoCallbackListIn<&CKvoMaterial::m_listeners, CKvoMaterial::kTransparencyChanged>);

namespace {
// The table the class is registered with, so a new member has to be listed here as well as defined
// above. The metadata members are those of CKvoNode itself; although the class is registered with
// CKvoGroup as its base, no member of the group is listed.
CKvoClassMember* appearanceMembers[] = {&CKvoNode::m_fieldmetadata,
                                        &CKvoNode::m_methodset_metadata,
                                        &CKvoNode::m_callbackmetadata_changed,
                                        &CKvoAppearance::m_fieldmaterial,
                                        &CKvoAppearance::m_fieldshader,
                                        &CKvoAppearance::m_fieldtexture,
                                        &CKvoAppearance::m_fieldtextureTransform,
                                        &CKvoAppearance::m_methodset_material,
                                        &CKvoAppearance::m_methodset_shader,
                                        &CKvoAppearance::m_methodset_texture,
                                        &CKvoAppearance::m_methodset_textureTransform,
                                        &CKvoAppearance::m_callbackmaterial_changed,
                                        &CKvoAppearance::m_callbackshader_changed,
                                        &CKvoAppearance::m_callbacktexture_changed,
                                        &CKvoAppearance::m_callbacktextureTransform_changed};
// The six material fields with their set_ methods and callbacks, after the metadata members shared
// with CKvoNode.
CKvoClassMember* materialMembers[] = {&CKvoNode::m_fieldmetadata,
                                      &CKvoNode::m_methodset_metadata,
                                      &CKvoNode::m_callbackmetadata_changed,
                                      &CKvoMaterial::m_fieldambientIntensity,
                                      &CKvoMaterial::m_fielddiffuseColor,
                                      &CKvoMaterial::m_fieldemissiveColor,
                                      &CKvoMaterial::m_fieldshininess,
                                      &CKvoMaterial::m_fieldspecularColor,
                                      &CKvoMaterial::m_fieldtransparency,
                                      &CKvoMaterial::m_methodset_ambientIntensity,
                                      &CKvoMaterial::m_methodset_diffuseColor,
                                      &CKvoMaterial::m_methodset_emissiveColor,
                                      &CKvoMaterial::m_methodset_shininess,
                                      &CKvoMaterial::m_methodset_specularColor,
                                      &CKvoMaterial::m_methodset_transparency,
                                      &CKvoMaterial::m_callbackambientIntensity_changed,
                                      &CKvoMaterial::m_callbackdiffuseColor_changed,
                                      &CKvoMaterial::m_callbackemissiveColor_changed,
                                      &CKvoMaterial::m_callbackshininess_changed,
                                      &CKvoMaterial::m_callbackspecularColor_changed,
                                      &CKvoMaterial::m_callbacktransparency_changed};
} // namespace

// The count is computed from the array, so a table can grow without a second number to keep up to
// date.
KVO_IMPLEMENT_CLASS(CKvoAppearance, CKvoGroup, &KvoCreate<CKvoAppearance>, appearanceMembers,
                    static_cast<std::int32_t>(sizeof appearanceMembers / sizeof appearanceMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoMaterial, CKvoNode, &KvoCreate<CKvoMaterial>, materialMembers,
                    static_cast<std::int32_t>(sizeof materialMembers / sizeof materialMembers[0]))

CKvoAppearance::~CKvoAppearance() = default;

// Material, texture and texture transform are recognised before the
// grouping test of the shader, so that a texture or texture-transform class
// that derives from the group base never lands in the shader member.
CKvoNode** CKvoAppearance::MemberFor(CKvoNode* node)
{
    if (KvoIsNodeOf(node, CKvoMaterial::GetClassData()))
        return &m_material;
    if (KvoIsNodeOf(node, CKvoTexture::GetClassData()))
        return &m_texture;
    if (KvoIsNodeOf(node, CKvoTextureTransform::GetClassData()))
        return &m_textureTransform;
    // The widest test comes last: any group that is none of the kinds above counts as the shader,
    // whether or not it is a real shader node. GetShaderNode sorts that out when the member is
    // used.
    if (KvoIsNodeOf(node, CKvoGroup::GetClassData()))
        return &m_shader;
    // A node of no known kind has no member; it can still be an ordinary child of the group.
    return nullptr;
}

// Adds the child through the group and then points the member of its kind at it, so a node added
// as a child also shows up as a field.
void CKvoAppearance::AddChild(CKvoNode* node)
{
    // The group reports no result, so a refused child is noticed by a child count that has not
    // moved. Without the test a member could point at a node that is not a child.
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    if (GetChildCount() == before)
        return;
    // The latest child of a kind takes the member: after materials A and B are added, the material
    // field is B, and A is not removed here. No _changed callback is sent on this path.
    if (CKvoNode** member = MemberFor(node))
        *member = node;
}

void CKvoAppearance::RemoveChild(CKvoNode* node)
{
    // The member is emptied only if it is this very node. With materials A and B added in that
    // order, removing A leaves the field at B. It is done before the group lets the child go, as
    // the member is a plain pointer that would not notice the node's end.
    if (CKvoNode** member = MemberFor(node); member && *member == node)
        *member = nullptr;
    CKvoGroup::RemoveChild(node);
}

// Common body of the four field setters: takes the old node out of the group, puts the new one in
// and calls the listeners of the given index. The node's kind is not tested here, so the typed
// getters test it when they read the member.
void CKvoAppearance::SetMember(CKvoNode*& member, CKvoNode* node, std::size_t changed)
{
    // Writing the node already held changes nothing and sends no event; without this test the node
    // would be removed from the group and added again.
    if (node == member)
        return;
    // The member is cleared before the removal, so it never points at a node the group has already
    // given up. The group's own RemoveChild is called, as the override's extra work is done here.
    if (CKvoNode* old = member) {
        member = nullptr;
        CKvoGroup::RemoveChild(old);
    }
    if (!node)
        return;
    const int before = GetChildCount();
    // The override is bypassed on purpose of the field: it would choose a member by the node's
    // kind, while here the caller has named the member. A refusal leaves the field empty, since
    // the old child is already out.
    CKvoGroup::AddChild(node);
    // A refused child (the Appearance itself or an ancestor) is no member.
    if (GetChildCount() == before)
        return;
    member = node;
    // Listeners get the address of the member, that is a pointer to a node pointer, and run after
    // both the child list and the member hold the new node.
    m_listeners.CallCallbacks(changed, &member);
}

void CKvoAppearance::SetMaterial(CKvoNode* node)
{
    SetMember(m_material, node, kMaterialChanged);
}

void CKvoAppearance::SetShader(CKvoNode* node)
{
    SetMember(m_shader, node, kShaderChanged);
}

void CKvoAppearance::SetTexture(CKvoNode* node)
{
    SetMember(m_texture, node, kTextureChanged);
}

void CKvoAppearance::SetTextureTransform(CKvoNode* node)
{
    SetMember(m_textureTransform, node, kTextureTransformChanged);
}

// The four getters hand out the plain pointer without adding a reference, and do nothing when out
// is null.
void CKvoAppearance::GetMaterial(CKvoNode** out)
{
    if (out)
        *out = m_material;
}

void CKvoAppearance::GetShader(CKvoNode** out)
{
    if (out)
        *out = m_shader;
}

void CKvoAppearance::GetTexture(CKvoNode** out)
{
    if (out)
        *out = m_texture;
}

void CKvoAppearance::GetTextureTransform(CKvoNode** out)
{
    if (out)
        *out = m_textureTransform;
}

// The kind is tested before the cast because SetMember stores any node the group accepts; a node
// of another kind in the field answers null here.
CKvoMaterial* CKvoAppearance::GetMaterialNode()
{
    return KvoIsNodeOf(m_material, CKvoMaterial::GetClassData())
               ? static_cast<CKvoMaterial*>(m_material->GetImplementation())
               : nullptr;
}

// Only a real shader node is ever applied as one: any other grouping node
// in the member (a Transform written there by a hostile file) is ignored.
CKvoShaderNode* CKvoAppearance::GetShaderNode()
{
    // The group test only narrows the node down; the dynamic_cast then answers null for a group
    // whose implementation is no shader node.
    if (!KvoIsNodeOf(m_shader, CKvoGroup::GetClassData()))
        return nullptr;
    return dynamic_cast<CKvoShaderNode*>(m_shader->GetImplementation());
}

CKvoTexture* CKvoAppearance::GetTextureNode()
{
    return KvoIsNodeOf(m_texture, CKvoTexture::GetClassData())
               ? static_cast<CKvoTexture*>(m_texture->GetImplementation())
               : nullptr;
}

CKvoTextureTransform* CKvoAppearance::GetTextureTransformNode()
{
    return KvoIsNodeOf(m_textureTransform, CKvoTextureTransform::GetClassData())
               ? static_cast<CKvoTextureTransform*>(m_textureTransform->GetImplementation())
               : nullptr;
}

// Brings the changed members up to date first and clears the appearance's own mark last.
void CKvoAppearance::Update()
{
    // The shader entry takes any group, not just what GetShaderNode would answer, so a plain group
    // in that member is updated too. Empty or mismatched members give null and are skipped below.
    CKvoNode* members[] = {GetMaterialNode(),
                           KvoIsNodeOf(m_shader, CKvoGroup::GetClassData()) ? m_shader->GetImplementation() : nullptr,
                           GetTextureNode(), GetTextureTransformNode()};
    for (CKvoNode* m : members)
        if (m && m->IsChanged())
            m->Update();
    ClearChanged();
}

CKvoMaterial::CKvoMaterial()
    : m_diffuseColor(0.8f, 0.8f, 0.8f), m_emissiveColor(0, 0, 0), m_specularColor(0, 0, 0)
{
}

// The material owns both device materials; either may still be null, which delete accepts.
CKvoMaterial::~CKvoMaterial()
{
    delete m_deviceMaterial;
    delete m_texturedMaterial;
}

// Answers null as long as the node has no world, the world no application or the application no
// graphics, so callers have to test the result.
CKvoGraphics* CKvoMaterial::GetGraphics()
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    return app ? app->GetGraphics() : nullptr;
}

// Creates the device material if there is none and fills it at once through Update. Without
// graphics it stops after the base class's part, and a later Update creates the material instead.
void CKvoMaterial::Realize()
{
    CKvoNode::Realize();
    CKvoGraphics* graphics = GetGraphics();
    if (!graphics)
        return;
    if (!m_deviceMaterial)
        m_deviceMaterial = graphics->CreateMaterial();
    SetChanged();
    Update();
}

// Before the node is realized this only clears the changed mark. No value is lost by that, as
// Realize runs Update again and the whole device material is computed from the fields each time.
void CKvoMaterial::Update()
{
    if (IsRealized()) {
        if (!m_deviceMaterial) {
            CKvoGraphics* graphics = GetGraphics();
            // Returning here skips ClearChanged, so the node stays marked and a later Update tries
            // again.
            if (!graphics)
                return;
            m_deviceMaterial = graphics->CreateMaterial();
        }
        ComputeDeviceMaterial();
    }
    ClearChanged();
}

// Writes every field into the device material, whichever one changed.
void CKvoMaterial::ComputeDeviceMaterial()
{
    if (!m_deviceMaterial)
        return;
    const color3& d = m_diffuseColor;
    // Opacity travels in the diffuse alpha: a transparency of 0.25 gives an alpha of 0.75.
    const color4 diffuse(d.r, d.g, d.b, 1.0f - m_transparency);
    const color4 specular(m_specularColor.r, m_specularColor.g, m_specularColor.b, 1.0f);
    const color4 emissive(m_emissiveColor.r, m_emissiveColor.g, m_emissiveColor.b, 1.0f);
    const float ai = m_ambientIntensity;
    // Ambient is a share of the diffuse colour: an intensity of 0.2 with a diffuse of 0.8 gives
    // 0.16 in each channel.
    const color4 ambient(ai * d.r, ai * d.g, ai * d.b, 1.0f);
    m_deviceMaterial->SetDiffuse(&diffuse);
    m_deviceMaterial->SetSpecular(&specular);
    m_deviceMaterial->SetEmissive(&emissive);
    m_deviceMaterial->SetAmbient(&ambient);
    // Maps shininess from 0..1 to an exponent from 1 to 33, so 0.2 gives 7.4. The range rests on
    // the clamp in SetClamped.
    m_deviceMaterial->SetPower(m_shininess * 32.0f + 1.0f);
}

// Answers a second device material for textured drawing, made at the first request and refilled on
// every call. It stays owned by this node, so callers must not delete it; null means there is no
// graphics object or the creation failed.
CKvoGraphics::Material* CKvoMaterial::GetTexturedMaterial()
{
    CKvoGraphics* graphics = GetGraphics();
    if (!graphics)
        return nullptr;
    if (!m_texturedMaterial)
        m_texturedMaterial = graphics->CreateMaterial();
    if (!m_texturedMaterial)
        return nullptr;
    // The copy has to come before the diffuse is set, or it would overwrite the white. It carries
    // the specular, emissive, ambient and power values of the last computation.
    if (m_deviceMaterial)
        m_texturedMaterial->Copy(m_deviceMaterial);
    // White replaces the diffuse colour, so that colour does not tint the texture, while the alpha
    // still follows the transparency field.
    const color4 white(1, 1, 1, 1.0f - m_transparency);
    m_texturedMaterial->SetDiffuse(&white);
    return m_texturedMaterial;
}

// Common body of the float setters. The field is stored and the node marked before the listeners
// run, so a listener that reads the field back finds the new, clamped value. Writing an equal
// value still marks the node and calls them.
void CKvoMaterial::SetClamped(float& field, float value, std::size_t changed)
{
    field = Clamp01OrZero(value);
    SetChanged();
    m_listeners.CallCallbacks(changed, &value);
}

// The colour counterpart of SetClamped, in the same order; the components are stored as given.
void CKvoMaterial::SetColor(color3& field, color3 value, std::size_t changed)
{
    field = value;
    SetChanged();
    m_listeners.CallCallbacks(changed, &field);
}

void CKvoMaterial::SetAmbientIntensity(float value)
{
    SetClamped(m_ambientIntensity, value, kAmbientIntensityChanged);
}

void CKvoMaterial::SetDiffuseColor(color3 value)
{
    SetColor(m_diffuseColor, value, kDiffuseColorChanged);
}

void CKvoMaterial::SetEmissiveColor(color3 value)
{
    SetColor(m_emissiveColor, value, kEmissiveColorChanged);
}

void CKvoMaterial::SetShininess(float value)
{
    SetClamped(m_shininess, value, kShininessChanged);
}

void CKvoMaterial::SetSpecularColor(color3 value)
{
    SetColor(m_specularColor, value, kSpecularColorChanged);
}

void CKvoMaterial::SetTransparency(float value)
{
    SetClamped(m_transparency, value, kTransparencyChanged);
}
