/*
 * Implements the light nodes and the tables of fields, methods and callbacks through which they
 * are reached by name. A realizing traversal gives each path to a light its own render light,
 * creates the device light, assigns an index and lists it in a light group; later traversals look
 * that render light up by path. Values then reach the device in two steps: ApplyInstance sends
 * colours, attenuation, cone angles and the switch, and TransformLight sends direction, position
 * and range. The setters follow this split. Those whose value goes through ApplyInstance call
 * SetChanged, since Update can resend it without a traversal, while direction, location and radius
 * need the world matrix step in Traverse and call SetBoundsDirty.
 */
#include "engine/nodes/kvo_light.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cstdint>

#include "engine/core/kvo_world.h"
#include "engine/render/kvo_graphics.h"
#include "engine/render/kvo_render_state.h"
#include "engine/render/kvo_update_visitor.h"

using LT = CKvoLight;
using PL = CKvoPointLight;
using SL = CKvoSpotLight;

// constinit makes the compiler reject any member that would need run-time initialisation, so these
// objects are complete before any dynamic initialiser in the program can use them. A field and its
// set_ method name the same setter, so writing through either one stores, marks and notifies in
// the same way.
constinit CKvoClassMember LT::m_fieldambientIntensity = KvoFieldMember(
    "ambientIntensity", eSFFloat, &KvoGetterOf<&LT::GetAmbientIntensity>, &KvoSetterOf<&LT::SetAmbientIntensity>);
constinit CKvoClassMember LT::m_fieldcolor =
    KvoFieldMember("color", eSFColor, &KvoGetterOf<&LT::GetColor>, &KvoSetterOf<&LT::SetColor>);
constinit CKvoClassMember LT::m_fielddirection =
    KvoFieldMember("direction", eSFVec3f, &KvoGetterOf<&LT::GetDirection>, &KvoSetterOf<&LT::SetDirection>);
constinit CKvoClassMember LT::m_fieldintensity =
    KvoFieldMember("intensity", eSFFloat, &KvoGetterOf<&LT::GetIntensity>, &KvoSetterOf<&LT::SetIntensity>);
constinit CKvoClassMember LT::m_fieldlocation =
    KvoFieldMember("location", eSFVec3f, &KvoGetterOf<&LT::GetLocation>, &KvoSetterOf<&LT::SetLocation>);
constinit CKvoClassMember LT::m_fieldon =
    KvoFieldMember("on", eSFBool, &KvoGetterOf<&LT::GetOn>, &KvoSetterOf<&LT::SetOn>);
constinit CKvoClassMember LT::m_methodset_ambientIntensity =
    KvoMethodMember("set_ambientIntensity", eSFFloat, &KvoSetterOf<&LT::SetAmbientIntensity>);
constinit CKvoClassMember LT::m_methodset_color = KvoMethodMember("set_color", eSFColor, &KvoSetterOf<&LT::SetColor>);
constinit CKvoClassMember LT::m_methodset_direction =
    KvoMethodMember("set_direction", eSFVec3f, &KvoSetterOf<&LT::SetDirection>);
constinit CKvoClassMember LT::m_methodset_intensity =
    KvoMethodMember("set_intensity", eSFFloat, &KvoSetterOf<&LT::SetIntensity>);
constinit CKvoClassMember LT::m_methodset_location =
    KvoMethodMember("set_location", eSFVec3f, &KvoSetterOf<&LT::SetLocation>);
constinit CKvoClassMember LT::m_methodset_on = KvoMethodMember("set_on", eSFBool, &KvoSetterOf<&LT::SetOn>);
// Each callback member points at the list that the matching setter calls, so a listener added
// under the _changed name hears writes made through the field, the set_ method or the C++ setter.
constinit CKvoClassMember LT::m_callbackambientIntensity_changed = KvoCallbackMember(
    "ambientIntensity_changed", eSFFloat, &KvoCallbackListOf<&LT::m_ambientIntensityChanged>);
constinit CKvoClassMember LT::m_callbackcolor_changed =
    KvoCallbackMember("color_changed", eSFColor, &KvoCallbackListOf<&LT::m_colorChanged>);
constinit CKvoClassMember LT::m_callbackdirection_changed =
    KvoCallbackMember("direction_changed", eSFVec3f, &KvoCallbackListOf<&LT::m_directionChanged>);
constinit CKvoClassMember LT::m_callbackintensity_changed =
    KvoCallbackMember("intensity_changed", eSFFloat, &KvoCallbackListOf<&LT::m_intensityChanged>);
constinit CKvoClassMember LT::m_callbacklocation_changed =
    KvoCallbackMember("location_changed", eSFVec3f, &KvoCallbackListOf<&LT::m_locationChanged>);
constinit CKvoClassMember LT::m_callbackon_changed =
    KvoCallbackMember("on_changed", eSFBool, &KvoCallbackListOf<&LT::m_onChanged>);

constinit CKvoClassMember PL::m_fieldattenuation =
    KvoFieldMember("attenuation", eSFVec3f, &KvoGetterOf<&PL::GetAttenuation>, &KvoSetterOf<&PL::SetAttenuation>);
// The getter is GetRadiusValue because GetRadius is an override of a base class virtual. Both
// return m_radius.
constinit CKvoClassMember PL::m_fieldradius =
    KvoFieldMember("radius", eSFFloat, &KvoGetterOf<&PL::GetRadiusValue>, &KvoSetterOf<&PL::SetRadius>);
constinit CKvoClassMember PL::m_methodset_attenuation =
    KvoMethodMember("set_attenuation", eSFVec3f, &KvoSetterOf<&PL::SetAttenuation>);
constinit CKvoClassMember PL::m_methodset_radius =
    KvoMethodMember("set_radius", eSFFloat, &KvoSetterOf<&PL::SetRadius>);
constinit CKvoClassMember PL::m_callbackattenuation_changed =
    KvoCallbackMember("attenuation_changed", eSFVec3f, &KvoCallbackListOf<&PL::m_attenuationChanged>);
constinit CKvoClassMember PL::m_callbackradius_changed =
    KvoCallbackMember("radius_changed", eSFFloat, &KvoCallbackListOf<&PL::m_radiusChanged>);

constinit CKvoClassMember SL::m_fieldbeamWidth =
    KvoFieldMember("beamWidth", eSFFloat, &KvoGetterOf<&SL::GetBeamWidth>, &KvoSetterOf<&SL::SetBeamWidth>);
constinit CKvoClassMember SL::m_fieldcutOffAngle =
    KvoFieldMember("cutOffAngle", eSFFloat, &KvoGetterOf<&SL::GetCutOffAngle>, &KvoSetterOf<&SL::SetCutOffAngle>);
constinit CKvoClassMember SL::m_methodset_beamWidth =
    KvoMethodMember("set_beamWidth", eSFFloat, &KvoSetterOf<&SL::SetBeamWidth>);
constinit CKvoClassMember SL::m_methodset_cutOffAngle =
    KvoMethodMember("set_cutOffAngle", eSFFloat, &KvoSetterOf<&SL::SetCutOffAngle>);
constinit CKvoClassMember SL::m_callbackbeamWidth_changed =
    KvoCallbackMember("beamWidth_changed", eSFFloat, &KvoCallbackListOf<&SL::m_beamWidthChanged>);
constinit CKvoClassMember SL::m_callbackcutOffAngle_changed =
    KvoCallbackMember("cutOffAngle_changed", eSFFloat, &KvoCallbackListOf<&SL::m_cutOffAngleChanged>);

namespace {

// The members declared by CKvoLight itself. The tables of the concrete lights below name the
// inherited members again, so a member added here has to be added to each of them that should list
// it.
CKvoClassMember* lightMembers[] = {
    &LT::m_fieldambientIntensity,      &LT::m_fieldcolor,
    &LT::m_fielddirection,             &LT::m_fieldintensity,
    &LT::m_fieldlocation,              &LT::m_fieldon,
    &LT::m_methodset_ambientIntensity, &LT::m_methodset_color,
    &LT::m_methodset_direction,        &LT::m_methodset_intensity,
    &LT::m_methodset_location,         &LT::m_methodset_on,
    &LT::m_callbackambientIntensity_changed, &LT::m_callbackcolor_changed,
    &LT::m_callbackdirection_changed,  &LT::m_callbackintensity_changed,
    &LT::m_callbacklocation_changed,   &LT::m_callbackon_changed};

// The location members are left out of this table, although the class still inherits m_location
// and TransformLight still sends a position made from it.
CKvoClassMember* directionalLightMembers[] = {&CKvoNode::m_fieldmetadata,
                                              &LT::m_fieldambientIntensity,
                                              &LT::m_fieldcolor,
                                              &LT::m_fielddirection,
                                              &LT::m_fieldintensity,
                                              &LT::m_fieldon,
                                              &CKvoNode::m_methodset_metadata,
                                              &LT::m_methodset_ambientIntensity,
                                              &LT::m_methodset_color,
                                              &LT::m_methodset_direction,
                                              &LT::m_methodset_intensity,
                                              &LT::m_methodset_on,
                                              &CKvoNode::m_callbackmetadata_changed,
                                              &LT::m_callbackambientIntensity_changed,
                                              &LT::m_callbackcolor_changed,
                                              &LT::m_callbackdirection_changed,
                                              &LT::m_callbackintensity_changed,
                                              &LT::m_callbackon_changed};

// The direction members are listed here too, although the default direction of a point light is
// the zero vector.
CKvoClassMember* pointLightMembers[] = {&CKvoNode::m_fieldmetadata,
                                        &LT::m_fieldambientIntensity,
                                        &LT::m_fieldcolor,
                                        &LT::m_fielddirection,
                                        &LT::m_fieldintensity,
                                        &LT::m_fieldon,
                                        &LT::m_fieldlocation,
                                        &PL::m_fieldattenuation,
                                        &PL::m_fieldradius,
                                        &CKvoNode::m_methodset_metadata,
                                        &LT::m_methodset_ambientIntensity,
                                        &LT::m_methodset_color,
                                        &LT::m_methodset_direction,
                                        &LT::m_methodset_intensity,
                                        &LT::m_methodset_on,
                                        &LT::m_methodset_location,
                                        &PL::m_methodset_attenuation,
                                        &PL::m_methodset_radius,
                                        &CKvoNode::m_callbackmetadata_changed,
                                        &LT::m_callbackambientIntensity_changed,
                                        &LT::m_callbackcolor_changed,
                                        &LT::m_callbackdirection_changed,
                                        &LT::m_callbackintensity_changed,
                                        &LT::m_callbackon_changed,
                                        &LT::m_callbacklocation_changed,
                                        &PL::m_callbackattenuation_changed,
                                        &PL::m_callbackradius_changed};

// Takes members from all four classes: CKvoNode, CKvoLight, CKvoPointLight and CKvoSpotLight.
CKvoClassMember* spotLightMembers[] = {&CKvoNode::m_fieldmetadata,
                                       &LT::m_fieldambientIntensity,
                                       &PL::m_fieldattenuation,
                                       &SL::m_fieldbeamWidth,
                                       &LT::m_fieldcolor,
                                       &SL::m_fieldcutOffAngle,
                                       &LT::m_fielddirection,
                                       &LT::m_fieldintensity,
                                       &LT::m_fieldlocation,
                                       &LT::m_fieldon,
                                       &PL::m_fieldradius,
                                       &CKvoNode::m_methodset_metadata,
                                       &LT::m_methodset_ambientIntensity,
                                       &PL::m_methodset_attenuation,
                                       &SL::m_methodset_beamWidth,
                                       &LT::m_methodset_color,
                                       &SL::m_methodset_cutOffAngle,
                                       &LT::m_methodset_direction,
                                       &LT::m_methodset_intensity,
                                       &LT::m_methodset_location,
                                       &LT::m_methodset_on,
                                       &PL::m_methodset_radius,
                                       &CKvoNode::m_callbackmetadata_changed,
                                       &LT::m_callbackambientIntensity_changed,
                                       &PL::m_callbackattenuation_changed,
                                       &SL::m_callbackbeamWidth_changed,
                                       &LT::m_callbackcolor_changed,
                                       &SL::m_callbackcutOffAngle_changed,
                                       &LT::m_callbackdirection_changed,
                                       &LT::m_callbackintensity_changed,
                                       &LT::m_callbacklocation_changed,
                                       &LT::m_callbackon_changed,
                                       &PL::m_callbackradius_changed};

} // namespace

// CKvoLight has no create function because it is only a base: its constructor is protected and
// needs a type and a direction. The counts come from std::size, so lengthening a table needs no
// second edit here.
KVO_IMPLEMENT_CLASS(CKvoLight, CKvoNode, nullptr, lightMembers, static_cast<std::int32_t>(std::size(lightMembers)))
KVO_IMPLEMENT_CLASS(CKvoDirectionalLight, CKvoLight, &KvoCreate<CKvoDirectionalLight>, directionalLightMembers,
                    static_cast<std::int32_t>(std::size(directionalLightMembers)))
KVO_IMPLEMENT_CLASS(CKvoPointLight, CKvoLight, &KvoCreate<CKvoPointLight>, pointLightMembers,
                    static_cast<std::int32_t>(std::size(pointLightMembers)))
KVO_IMPLEMENT_CLASS(CKvoSpotLight, CKvoPointLight, &KvoCreate<CKvoSpotLight>, spotLightMembers,
                    static_cast<std::int32_t>(std::size(spotLightMembers)))

CKvoLight::CKvoLight(int type, point3 direction) : m_type(type), m_direction(direction) {}

CKvoLight::~CKvoLight() = default;

void CKvoLight::Realize()
{
    CKvoNode::Realize();
    SetChanged();
}

void CKvoLight::Update()
{
    // With either bit set the work is left to Traverse, which calls ApplyInstance itself. This
    // shortcut sends no direction, position or range, because those depend on a matrix that only a
    // traversal supplies.
    if (!TestStateBits(eKvoStateRealizeDirty | eKvoStateMatrixDirty))
        ApplyInstances();
    // Cleared in both cases. No pending colour is lost when the node is dirty, because Traverse
    // applies the values without looking at the changed mark.
    ClearChanged();
}

// MakeRenderLight is the one place here that adds instance data, and what it adds is always a
// CKvoRenderLight. The static_casts in this class rely on that, so data of another type must not
// be put into a light's instance list.
CKvoRenderLight* CKvoLight::MakeRenderLight(int i, CKvoNodePath& path)
{
    if (CKvoInstanceData* data = ReuseInstance(i, path))
        return static_cast<CKvoRenderLight*>(data);
    auto* light = new CKvoRenderLight;
    light->SetOwner(this);
    AddInstance(light, path);
    return light;
}

CKvoRenderLight* CKvoLight::GetRenderLight(int i)
{
    // A null instance stays null through the cast, so callers must test the result.
    return static_cast<CKvoRenderLight*>(GetInstance(i));
}

// Runs once for each visit to the node, so a light reached by two paths is handled twice, each
// time with its own render light and world matrix. The order matters: the device light must exist
// before ApplyInstance and TransformLight, which send it nothing when it is null.
void CKvoLight::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    // Read once, so that the choice of instance and the group step below agree for the whole
    // visit.
    const bool realizing = TestStateBits(eKvoStateRealizeDirty) != 0;
    // Instances are numbered in visiting order while realizing, so with the counter at 0 the first
    // path takes instance 0 and the second instance 1. Other visits must not advance the counter
    // and search by path instead.
    CKvoRenderLight* light = realizing ? MakeRenderLight(m_currentInstance++, visitor->GetNodePath())
                                       : static_cast<CKvoRenderLight*>(FindInstance(visitor->GetNodePath()));
    // Outside a realize, a path that has no render light yet is skipped.
    if (!light)
        return;
    CKvoWorld* world = GetWorld();
    // The device light is created once and then kept by the render light. Creating it needs the
    // application object, which comes from the world, so without a world the visit ends here and
    // nothing is applied or grouped.
    if (!light->GetDeviceLight()) {
        if (!world)
            return;
        light->CreateDeviceLight(world->GetApp(), m_type);
    }
    // An index of -1 means none has been assigned. A reused render light keeps the index it has,
    // so realizing again does not take another one from the world.
    if (light->GetIndex() == -1 && world)
        light->SetIndex(world->AllocLight());
    CKvoLightGroup* group = m_type == 0 ? visitor->GetCurrentLightGroup() : visitor->GetGlobalLightGroup();
    // Group membership changes only while realizing; other visits just refresh the values of a
    // light that is already listed. The type is set again because the render light may be a reused
    // one.
    if (realizing) {
        light->SetType(m_type);
        // A light realized again (its group's children changed) may still be
        // listed in a group that was not emptied, such as the global one.
        if (group && std::find(group->GetLights().begin(), group->GetLights().end(), light) == group->GetLights().end())
            group->Add(light);
    }
    // Both calls are virtual, so point and spot lights add their own device values here before the
    // shared ones.
    ApplyInstance(light);
    matrix4 matrix;
    visitor->GetWorldMatrix(&matrix);
    TransformLight(light, &matrix);
}

// Resends the values that need no matrix to every existing render light. Entries in the list may
// be null or carry no data yet, and those are passed over.
void CKvoLight::ApplyInstances()
{
    for (sKvoPathInstance* instance : m_instances)
        if (instance && instance->data)
            ApplyInstance(static_cast<CKvoRenderLight*>(instance->data));
}

void CKvoLight::ApplyInstance(CKvoRenderLight* light)
{
    if (!light)
        return;
    if (CKvoGraphics::Light* device = light->GetDeviceLight()) {
        const color3& c = m_color;
        // The two intensities are independent factors on the same colour, and the products are not
        // clamped. With colour (1, 0.5, 0), intensity 2 and ambient intensity 0.1, diffuse becomes
        // (2, 1, 0) and ambient (0.1, 0.05, 0). Specular follows neither the colour nor the
        // intensities.
        const float i = m_intensity, a = m_ambientIntensity;
        const color4 diffuse(c.r * i, c.g * i, c.b * i, 1.0f);
        const color4 ambient(c.r * a, c.g * a, c.b * a, 1.0f);
        device->SetDiffuse(&diffuse);
        device->SetSpecular(&color4::White);
        device->SetAmbient(&ambient);
    }
    // Outside the device test, so the switch is recorded on the render light even when it has no
    // device light.
    light->SetOn(m_on);
}

void CKvoLight::TransformLight(CKvoRenderLight* light, const matrix4* matrix)
{
    CKvoGraphics::Light* device = light ? light->GetDeviceLight() : nullptr;
    if (!device || !matrix)
        return;
    const point3 position = *matrix * m_location;
    // Subtracting the transformed origin removes the translation, leaving only rotation and scale.
    // With a pure translation of (5, 0, 0) and direction (0, 0, -1), this is (5, 0, -1) - (5, 0,
    // 0) = (0, 0, -1).
    point3 direction = *matrix * m_direction - *matrix * point3(0, 0, 0);
    // Scale in the matrix changes the length, so the vector is made unit length again. A zero
    // direction, the default of point lights, is sent as it is, because normalising it would
    // divide by zero.
    if (direction.MagSquared() > 0.0f)
        direction.Normalize();
    device->SetDirection(&direction);
    device->SetPosition(&position);
}

// The pattern of all the setters: store, mark the node, then notify. Listeners get a pointer to
// the member itself and so see the new value. There is no test for an equal value, so setting the
// same one again still marks and notifies.
void CKvoLight::SetAmbientIntensity(float value)
{
    m_ambientIntensity = value;
    SetChanged();
    m_ambientIntensityChanged.CallCallbacks(&m_ambientIntensity);
}

void CKvoLight::SetColor(color3 value)
{
    m_color = value;
    SetChanged();
    m_colorChanged.CallCallbacks(&m_color);
}

// The vector need not be unit length: it is stored as given, and TransformLight normalises its own
// transformed copy.
void CKvoLight::SetDirection(point3 value)
{
    m_direction = value;
    SetBoundsDirty();
    m_directionChanged.CallCallbacks(&m_direction);
}

void CKvoLight::SetIntensity(float value)
{
    m_intensity = value;
    SetChanged();
    m_intensityChanged.CallCallbacks(&m_intensity);
}

void CKvoLight::SetLocation(point3 value)
{
    m_location = value;
    SetBoundsDirty();
    m_locationChanged.CallCallbacks(&m_location);
}

void CKvoLight::SetOn(bool value)
{
    m_on = value;
    SetChanged();
    m_onChanged.CallCallbacks(&m_on);
}

// Type 0 is the value Traverse tests to choose the current light group instead of the global one.
// The default direction looks down the negative z axis.
CKvoDirectionalLight::CKvoDirectionalLight() : CKvoLight(0, point3(0, 0, -1)) {}

CKvoDirectionalLight::~CKvoDirectionalLight() = default;

CKvoPointLight::CKvoPointLight() : CKvoLight(1, point3(0, 0, 0)) {}

// Lets CKvoSpotLight pass its own type and direction through while it shares the attenuation and
// radius.
CKvoPointLight::CKvoPointLight(int type, point3 direction) : CKvoLight(type, direction) {}

CKvoPointLight::~CKvoPointLight() = default;

// Adds the attenuation, then leaves colours and the switch to the base version, which must still
// be called. A null light is accepted, as in the base.
void CKvoPointLight::ApplyInstance(CKvoRenderLight* light)
{
    if (CKvoGraphics::Light* device = light ? light->GetDeviceLight() : nullptr)
        device->SetAttenuation(m_attenuation.x, m_attenuation.y, m_attenuation.z);
    CKvoLight::ApplyInstance(light);
}

void CKvoPointLight::TransformLight(CKvoRenderLight* light, const matrix4* matrix)
{
    // The range is sent here and not in ApplyInstance, so a new radius reaches the device through
    // Traverse and not through the shortcut in Update.
    if (CKvoGraphics::Light* device = light ? light->GetDeviceLight() : nullptr)
        device->SetRange(m_radius);
    CKvoLight::TransformLight(light, matrix);
}

float CKvoPointLight::GetRadius()
{
    return m_radius;
}

void CKvoPointLight::SetAttenuation(point3 value)
{
    m_attenuation = value;
    SetChanged();
    m_attenuationChanged.CallCallbacks(&m_attenuation);
}

void CKvoPointLight::SetRadius(float value)
{
    m_radius = value;
    // The radius is also what GetRadius reports, so more than the device value depends on it and
    // SetChanged alone would not be enough.
    SetBoundsDirty();
    m_radiusChanged.CallCallbacks(&m_radius);
}

// The defaults sit one float step below pi/2 and pi/4.
CKvoSpotLight::CKvoSpotLight()
    : CKvoPointLight(2, point3(0, 0, -1)),
      m_beamWidth(std::bit_cast<float>(std::uint32_t{0x3FC90FDA})),
      m_cutOffAngle(std::bit_cast<float>(std::uint32_t{0x3F490FDA}))
{
}

CKvoSpotLight::~CKvoSpotLight() = default;

// Calls CKvoLight::ApplyInstance directly, passing over the point light version, which is why the
// attenuation is set again here. Anything added to CKvoPointLight::ApplyInstance has to be
// repeated here to reach spot lights. TransformLight is not overridden, so the range still comes
// from the point light.
void CKvoSpotLight::ApplyInstance(CKvoRenderLight* light)
{
    if (CKvoGraphics::Light* device = light ? light->GetDeviceLight() : nullptr) {
        device->SetAttenuation(m_attenuation.x, m_attenuation.y, m_attenuation.z);
        // Keeps the inner cone from being wider than the outer one. With the defaults, a beam
        // width of about 1.571 and a cut-off of about 0.785, both angles are sent as 0.785.
        device->SetInnerAngle(std::min(m_beamWidth, m_cutOffAngle));
        device->SetOuterAngle(m_cutOffAngle);
    }
    CKvoLight::ApplyInstance(light);
}

// The value is stored without limiting it to the cut-off angle, so GetBeamWidth returns what was
// set and a later, larger cut-off lets the beam widen again. With a beam width of 1.0, a cut-off
// of 0.5 gives an inner angle of 0.5, and raising the cut-off to 1.2 gives 1.0.
void CKvoSpotLight::SetBeamWidth(float value)
{
    m_beamWidth = value;
    SetChanged();
    m_beamWidthChanged.CallCallbacks(&m_beamWidth);
}

// A change here can move both cone angles on the device, because the inner one is limited by this
// value, but only the cut-off listeners are called.
void CKvoSpotLight::SetCutOffAngle(float value)
{
    m_cutOffAngle = value;
    SetChanged();
    m_cutOffAngleChanged.CallCallbacks(&m_cutOffAngle);
}
