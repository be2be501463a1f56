/*
 * Keeps the fog's colour, type and range and turns them into settings for a device fog object. The
 * setters store a value, mark the node changed and then send its event; they never touch the
 * device. Traverse records the node's world matrix and raises a separate flag when it differs.
 * Update, while the node is bound and either mark is set, scales the range by the last recorded
 * matrix, configures the device fog and decides whether the fog is active. Realize has to run with
 * a graphics object available before there is a device fog to configure.
 */
#include "engine/nodes/kvo_fog.h"

#include <cfloat>
#include <cstring>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_update_visitor.h"

// GetColor is overloaded, so the cast picks the version that writes through a pointer. The other
// two fields need it for the same reason.
constinit CKvoClassMember CKvoFog::m_fieldcolor =
    KvoFieldMember("color", eSFColor,
                   &KvoGetterOf<static_cast<void (CKvoFog::*)(color3*) const>(&CKvoFog::GetColor)>,
                   &KvoSetterOf<&CKvoFog::SetColor>);
constinit CKvoClassMember CKvoFog::m_fieldfogType =
    KvoFieldMember("fogType", eSFString,
                   &KvoGetterOf<static_cast<void (CKvoFog::*)(CKvoString**) const>(&CKvoFog::GetFogType)>,
                   &KvoSetterOf<&CKvoFog::SetFogType>);
constinit CKvoClassMember CKvoFog::m_fieldvisibilityRange =
    KvoFieldMember("visibilityRange", eSFFloat,
                   &KvoGetterOf<static_cast<void (CKvoFog::*)(float*) const>(&CKvoFog::GetVisibilityRange)>,
                   &KvoSetterOf<&CKvoFog::SetVisibilityRange>);
constinit CKvoClassMember CKvoFog::m_methodset_color =
    KvoMethodMember("set_color", eSFColor, &KvoSetterOf<&CKvoFog::SetColor>);
constinit CKvoClassMember CKvoFog::m_methodset_fogType =
    KvoMethodMember("set_fogType", eSFString, &KvoSetterOf<&CKvoFog::SetFogType>);
constinit CKvoClassMember CKvoFog::m_methodset_visibilityRange =
    KvoMethodMember("set_visibilityRange", eSFFloat, &KvoSetterOf<&CKvoFog::SetVisibilityRange>);
constinit CKvoClassMember CKvoFog::m_callbackcolor_changed =
    KvoCallbackMember("color_changed", eSFColor, &KvoCallbackListOf<&CKvoFog::m_colorChanged>);
constinit CKvoClassMember CKvoFog::m_callbackfogType_changed =
    KvoCallbackMember("fogType_changed", eSFString, &KvoCallbackListOf<&CKvoFog::m_fogTypeChanged>);
constinit CKvoClassMember CKvoFog::m_callbackvisibilityRange_changed =
    KvoCallbackMember("visibilityRange_changed", eSFFloat, &KvoCallbackListOf<&CKvoFog::m_visibilityRangeChanged>);

namespace {
CKvoClassMember* fogMembers[] = {&CKvoNode::m_fieldmetadata,
                                 &CKvoNode::m_methodset_metadata,
                                 &CKvoNode::m_callbackmetadata_changed,
                                 &CKvoFog::m_fieldcolor,
                                 &CKvoFog::m_fieldfogType,
                                 &CKvoFog::m_fieldvisibilityRange,
                                 &CKvoBindableNode::m_methodset_bind,
                                 &CKvoFog::m_methodset_color,
                                 &CKvoFog::m_methodset_fogType,
                                 &CKvoFog::m_methodset_visibilityRange,
                                 &CKvoBindableNode::m_callbackisBound,
                                 &CKvoBindableNode::m_callbackbindTime,
                                 &CKvoFog::m_callbackcolor_changed,
                                 &CKvoFog::m_callbackfogType_changed,
                                 &CKvoFog::m_callbackvisibilityRange_changed};
} // namespace

// The member count comes from the size of the table, so a new entry needs no other edit.
KVO_IMPLEMENT_CLASS(CKvoFog, CKvoBindableNode, &KvoCreate<CKvoFog>, fogMembers,
                    static_cast<std::int32_t>(sizeof fogMembers / sizeof fogMembers[0]))

CKvoFog::CKvoFog() : m_fogType(new CKvoString("LINEAR")), m_matrix(matrix4::Identity) {}

// The type string is released without a null check: the constructor creates one and SetFogType
// refuses null.
CKvoFog::~CKvoFog()
{
    delete m_deviceFog;
    m_deviceFog = nullptr;
    m_fogType->UnRef();
}

int CKvoFog::GetFogCode(const CKvoString* type)
{
    // A null string or a string without a buffer is swapped for a literal, because strcmp must not
    // get a null pointer.
    const char* s = type && type->GetBuf() ? type->GetBuf() : "";
    if (std::strcmp(s, "LINEAR") == 0)
        return 0;
    if (std::strcmp(s, "EXPONENTIAL") == 0)
        return 1;
    if (std::strcmp(s, "EXPONENTIALSQUARED") == 0)
        return 2;
    return 3;
}

// The device fog is created once; a second Realize keeps the existing object. Without a world,
// application or graphics it stays null, and Update then computes its values without sending them.
void CKvoFog::Realize()
{
    CKvoBindableNode::Realize();
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    if (app && app->GetGraphics() && !m_deviceFog)
        m_deviceFog = app->GetGraphics()->CreateFog();
}

void CKvoFog::Update()
{
    if (!IsBound() || !(IsChanged() || m_placeChanged))
        return;
    m_placeChanged = false;
    const int code = GetFogCode(m_fogType);
    float range = m_visibilityRange;
    // A range of zero or an unknown type turns the fog off through m_active alone. The device fog,
    // m_end and m_density keep their earlier values, so read IsFogActive first.
    if (range == 0.0f || code == 3) {
        m_active = false;
        ClearChanged();
        return;
    }
    // The range is a length in the node's coordinates: only the rotation
    // and scale of its place apply.
    if (GetParentTransform()) {
        // Subtracting the transformed origin removes the translation. With a scale of 2 and a move
        // of 5 along x, a range of 10 gives 25 - 5 = 20. The length is measured along the node's x
        // axis, so that axis's scale counts.
        const point3 origin = m_matrix * point3(0, 0, 0);
        range = (m_matrix * point3(range, 0, 0) - origin).Mag();
    }
    // Written as a negated test so that NaN is caught along with zero and negative values; the
    // division below then gets a positive divisor.
    if (!(range > FLT_EPSILON))
        range = FLT_EPSILON;
    m_end = range;
    // Density falls as the range grows: a range of 20 gives an end of 20 and a density of 0.1.
    m_density = 2.0f / range;
    if (m_deviceFog) {
        m_deviceFog->SetColor(m_color.r, m_color.g, m_color.b);
        m_deviceFog->SetStart(0.0f);
        m_deviceFog->SetEnd(m_end);
        m_deviceFog->SetDensity(m_density);
        m_deviceFog->SetMode(code);
    }
    m_active = true;
    ClearChanged();
}

void CKvoFog::Traverse(CKvoUpdateVisitor* visitor)
{
    if (visitor) {
        matrix4 world;
        visitor->GetWorldMatrix(&world);
        // The range follows a place that moved or scaled, also in the frame
        // that first records it.
        if (std::memcmp(world.m, m_matrix.m, sizeof world.m) != 0) {
            // The matrix starts as identity, so a first visit to an untransformed place raises no
            // flag. The comparison is bit by bit; 0 and -0 count as different, which costs just
            // one more update.
            m_matrix = world;
            m_placeChanged = true;
        }
    }
    CKvoBindableNode::Traverse(visitor);
}

// The result of the last Update that passed the bound check; losing the binding does not reset it
// here.
bool CKvoFog::IsFogActive()
{
    return m_active;
}

CKvoGraphics::Fog* CKvoFog::GetDeviceFog()
{
    return m_deviceFog;
}

void CKvoFog::SetColor(color3 value)
{
    m_color = value;
    SetChanged();
    m_colorChanged.CallCallbacks(&m_color);
}

// Null is ignored: the old text stays and no event is sent.
void CKvoFog::SetFogType(CKvoString* value)
{
    if (!value)
        return;
    // The new string is referenced before the old one is released, so setting the string already
    // held cannot free it.
    value->Ref();
    m_fogType->UnRef();
    m_fogType = value;
    m_mode = GetFogCode(m_fogType);
    SetChanged();
    m_fogTypeChanged.CallCallbacks(&m_fogType);
}

// Stores the range unscaled. Update scales a local copy, so repeated updates do not compound the
// scale.
void CKvoFog::SetVisibilityRange(float value)
{
    m_visibilityRange = value;
    SetChanged();
    m_visibilityRangeChanged.CallCallbacks(&m_visibilityRange);
}
