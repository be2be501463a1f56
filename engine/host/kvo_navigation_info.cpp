/*
 * Publishes the node's fields through static member records and derives the viewer's modes from
 * them. A setter stores its value, marks the node changed and calls the field's callback list; the
 * modes stay as they were until Update runs, reads the type and transitionType strings and clears
 * the mark. The avatar size getters read their array directly and so need no Update. The three
 * arrays are never null, because the constructor creates them and the setters refuse null.
 */
#include "engine/host/kvo_navigation_info.h"

#include <cstring>

#include "engine/core/kvo_string_array.h"

using NI = CKvoNavigationInfo;

// The records are constant-initialised, so they are complete before any constructor of a static
// object runs, in whatever order the files are initialised.
constinit CKvoClassMember NI::m_fieldavatarSize =
    KvoFieldMember("avatarSize", eMFFloat, &KvoGetterOf<&NI::GetAvatarSize>, &KvoSetterOf<&NI::SetAvatarSize>);
constinit CKvoClassMember NI::m_fieldheadlight =
    KvoFieldMember("headlight", eSFBool, &KvoGetterOf<&NI::GetHeadlight>, &KvoSetterOf<&NI::SetHeadlight>);
constinit CKvoClassMember NI::m_fieldspeed =
    KvoFieldMember("speed", eSFFloat, &KvoGetterOf<&NI::GetSpeed>, &KvoSetterOf<&NI::SetSpeed>);
constinit CKvoClassMember NI::m_fieldtransitionType = KvoFieldMember(
    "transitionType", eMFString, &KvoGetterOf<&NI::GetTransitionType>, &KvoSetterOf<&NI::SetTransitionType>);
constinit CKvoClassMember NI::m_fieldtype =
    KvoFieldMember("type", eMFString, &KvoGetterOf<&NI::GetType>, &KvoSetterOf<&NI::SetType>);
constinit CKvoClassMember NI::m_fieldvisibilityLimit = KvoFieldMember(
    "visibilityLimit", eSFFloat, &KvoGetterOf<&NI::GetVisibilityLimit>, &KvoSetterOf<&NI::SetVisibilityLimit>);
// The set_ records name the same setters as the fields, so an event sent to set_avatarSize and a
// write to avatarSize have the same effect.
constinit CKvoClassMember NI::m_methodset_avatarSize =
    KvoMethodMember("set_avatarSize", eMFFloat, &KvoSetterOf<&NI::SetAvatarSize>);
constinit CKvoClassMember NI::m_methodset_headlight =
    KvoMethodMember("set_headlight", eSFBool, &KvoSetterOf<&NI::SetHeadlight>);
constinit CKvoClassMember NI::m_methodset_speed = KvoMethodMember("set_speed", eSFFloat, &KvoSetterOf<&NI::SetSpeed>);
constinit CKvoClassMember NI::m_methodset_transitionType =
    KvoMethodMember("set_transitionType", eMFString, &KvoSetterOf<&NI::SetTransitionType>);
constinit CKvoClassMember NI::m_methodset_type = KvoMethodMember("set_type", eMFString, &KvoSetterOf<&NI::SetType>);
constinit CKvoClassMember NI::m_methodset_visibilityLimit =
    KvoMethodMember("set_visibilityLimit", eSFFloat, &KvoSetterOf<&NI::SetVisibilityLimit>);
// The initialiser of a static member is in the scope of its class, which is why these records may
// name the protected callback lists.
constinit CKvoClassMember NI::m_callbackavatarSize_changed =
    KvoCallbackMember("avatarSize_changed", eMFFloat, &KvoCallbackListOf<&NI::m_avatarSizeChanged>);
constinit CKvoClassMember NI::m_callbackheadlight_changed =
    KvoCallbackMember("headlight_changed", eSFBool, &KvoCallbackListOf<&NI::m_headlightChanged>);
constinit CKvoClassMember NI::m_callbackspeed_changed =
    KvoCallbackMember("speed_changed", eSFFloat, &KvoCallbackListOf<&NI::m_speedChanged>);
constinit CKvoClassMember NI::m_callbacktransitionType_changed =
    KvoCallbackMember("transitionType_changed", eMFString, &KvoCallbackListOf<&NI::m_transitionTypeChanged>);
constinit CKvoClassMember NI::m_callbacktype_changed =
    KvoCallbackMember("type_changed", eMFString, &KvoCallbackListOf<&NI::m_typeChanged>);
constinit CKvoClassMember NI::m_callbackvisibilityLimit_changed =
    KvoCallbackMember("visibilityLimit_changed", eSFFloat, &KvoCallbackListOf<&NI::m_visibilityLimitChanged>);

namespace {
// The class's whole member table, with the records inherited from CKvoNode and CKvoBindableNode
// listed beside its own. A new record has to be entered here as well as defined above; the count
// given to KVO_IMPLEMENT_CLASS follows from the array's size.
CKvoClassMember* navigationInfoMembers[] = {&CKvoNode::m_fieldmetadata,
                                            &CKvoNode::m_methodset_metadata,
                                            &CKvoNode::m_callbackmetadata_changed,
                                            &NI::m_fieldavatarSize,
                                            &NI::m_fieldheadlight,
                                            &NI::m_fieldspeed,
                                            &NI::m_fieldtransitionType,
                                            &NI::m_fieldtype,
                                            &NI::m_fieldvisibilityLimit,
                                            &CKvoBindableNode::m_methodset_bind,
                                            &NI::m_methodset_avatarSize,
                                            &NI::m_methodset_headlight,
                                            &NI::m_methodset_speed,
                                            &NI::m_methodset_transitionType,
                                            &NI::m_methodset_type,
                                            &NI::m_methodset_visibilityLimit,
                                            &CKvoBindableNode::m_callbackbindTime,
                                            &CKvoBindableNode::m_callbackisBound,
                                            &NI::m_callbackavatarSize_changed,
                                            &NI::m_callbackheadlight_changed,
                                            &NI::m_callbackspeed_changed,
                                            &NI::m_callbacktransitionType_changed,
                                            &NI::m_callbacktype_changed,
                                            &NI::m_callbackvisibilityLimit_changed};

// These three values serve twice: the constructor fills avatarSize with them, and the getters fall
// back on them when the array is too short.
constexpr float kDefaultCollisionRadius = 0.25f;
constexpr float kDefaultAvatarHeight = 1.6f;
constexpr float kDefaultMaxStepHeight = 0.75f;

// The code of one type string; comparisons are exact.
eNavigationMode TypeCode(const CKvoString* text)
{
    // A null string object and a string without a buffer are both read as empty text, which
    // matches no name and ends as eNavigationModeFly.
    const char* s = text && text->GetBuf() ? text->GetBuf() : "";
    if (std::strcmp(s, "NONE") == 0)
        return eNavigationModeNone;
    if (std::strcmp(s, "EXAMINE") == 0)
        return eNavigationModeExamine;
    if (std::strcmp(s, "FLY") == 0)
        return eNavigationModeFly;
    if (std::strcmp(s, "WALK") == 0)
        return eNavigationModeWalk;
    if (std::strcmp(s, "LOOKAT") == 0)
        return eNavigationModeLookAt;
    // "ANY" has no code of its own and ends here, as does any unknown or differently cased text:
    // "walk" gives eNavigationModeFly, not eNavigationModeWalk.
    return eNavigationModeFly;
}

} // namespace

KVO_IMPLEMENT_CLASS(CKvoNavigationInfo, CKvoBindableNode, &KvoCreate<CKvoNavigationInfo>, navigationInfoMembers,
                    static_cast<std::int32_t>(sizeof navigationInfoMembers / sizeof navigationInfoMembers[0]))

CKvoNavigationInfo::CKvoNavigationInfo()
    : m_avatarSize(new FloatArray), m_transitionType(KvoMakeStringArray({"LINEAR"})), m_type(KvoMakeStringArray({"WALK", "ANY"}))
{
    // The order of the pushes sets the meaning of each index: 0 is the collision radius, 1 the
    // avatar height, 2 the step height.
    m_avatarSize->push_back(kDefaultCollisionRadius);
    m_avatarSize->push_back(kDefaultAvatarHeight);
    m_avatarSize->push_back(kDefaultMaxStepHeight);
}

CKvoNavigationInfo::~CKvoNavigationInfo()
{
    // Gives up the node's own references; an array that someone else still holds a reference to
    // lives on.
    m_avatarSize->UnRef();
    m_transitionType->UnRef();
    m_type->UnRef();
}

void CKvoNavigationInfo::Realize()
{
    CKvoBindableNode::Realize();
}

void CKvoNavigationInfo::Update()
{
    // Without the mark the strings are not read again, so a mode given to SetNavigationMode stays
    // in force.
    if (!IsChanged())
        return;
    // The first entry alone sets the mode, while every entry is checked for LOOKAT. The default
    // {"WALK", "ANY"} gives eNavigationModeWalk, and the eNavigationModeFly from "ANY" is ignored;
    // {"EXAMINE", "LOOKAT"} gives eNavigationModeExamine with m_lookAt true. An empty array leaves
    // the mode as it was.
    for (std::size_t i = 0; i < m_type->size(); ++i) {
        const eNavigationMode code = TypeCode((*m_type)[i]);
        if (i == 0)
            m_navigationMode = code;
        // Once allowed, looking at objects stays allowed.
        if (code == eNavigationModeLookAt)
            m_lookAt = true;
    }
    // Only the first entry counts: {"TELEPORT", "LINEAR"} gives eNavigationTransitionTeleport. An
    // empty array or an unknown first name keeps the earlier transition mode.
    if (!m_transitionType->empty()) {
        const CKvoString* first = (*m_transitionType)[0];
        const char* s = first && first->GetBuf() ? first->GetBuf() : "";
        if (std::strcmp(s, "LINEAR") == 0)
            m_transitionMode = eNavigationTransitionLinear;
        else if (std::strcmp(s, "ANIMATE") == 0)
            m_transitionMode = eNavigationTransitionAnimate;
        else if (std::strcmp(s, "TELEPORT") == 0)
            m_transitionMode = eNavigationTransitionTeleport;
    }
    ClearChanged();
}

float CKvoNavigationInfo::GetCollisionRadius()
{
    // Each of the three getters tests the length for its own index, so a short array is used as
    // far as it goes: {0.5, 1.8} gives radius 0.5, height 1.8 and the default step height 0.75.
    return m_avatarSize->size() > 0 ? (*m_avatarSize)[0] : kDefaultCollisionRadius;
}

float CKvoNavigationInfo::GetAvatarHeight()
{
    return m_avatarSize->size() > 1 ? (*m_avatarSize)[1] : kDefaultAvatarHeight;
}

float CKvoNavigationInfo::GetMaxStepHeight()
{
    return m_avatarSize->size() > 2 ? (*m_avatarSize)[2] : kDefaultMaxStepHeight;
}

// Sets the mode without touching the type field or the changed mark. It lasts until an Update
// finds the node changed and type not empty; a call to SetSpeed is enough to mark the node.
void CKvoNavigationInfo::SetNavigationMode(eNavigationMode mode)
{
    m_navigationMode = mode;
}

// Until the first Update that does its work this is eNavigationModeFly, the member's initial
// value, although type starts with "WALK".
eNavigationMode CKvoNavigationInfo::GetNavigationMode()
{
    return m_navigationMode;
}

eNavigationTransitionMode CKvoNavigationInfo::GetTransitionMode()
{
    return m_transitionMode;
}

bool CKvoNavigationInfo::GetLookAt()
{
    return m_lookAt;
}

void CKvoNavigationInfo::SetAvatarSize(FloatArray* value)
{
    // Null is ignored altogether: the old array stays, the node is not marked and no event is
    // sent.
    if (!value)
        return;
    KvoHoldArray(m_avatarSize, value);
    SetChanged();
    // Listeners get the address of the member that holds the array pointer, not the array itself.
    // The member is set before the call, so a listener that asks the getter sees the new array
    // too.
    m_avatarSizeChanged.CallCallbacks(&m_avatarSize);
}

void CKvoNavigationInfo::SetHeadlight(bool value)
{
    m_headlight = value;
    SetChanged();
    m_headlightChanged.CallCallbacks(&m_headlight);
}

void CKvoNavigationInfo::SetSpeed(float value)
{
    m_speed = value;
    SetChanged();
    m_speedChanged.CallCallbacks(&m_speed);
}

void CKvoNavigationInfo::SetTransitionType(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_transitionType, value);
    SetChanged();
    m_transitionTypeChanged.CallCallbacks(&m_transitionType);
}

// The new strings act on GetNavigationMode and GetLookAt only after the next Update; type_changed
// is sent before that.
void CKvoNavigationInfo::SetType(StringArray* value)
{
    if (!value)
        return;
    KvoHoldArray(m_type, value);
    SetChanged();
    m_typeChanged.CallCallbacks(&m_type);
}

// Update does not read this value, but the mark still makes it derive the modes again from the
// strings.
void CKvoNavigationInfo::SetVisibilityLimit(float value)
{
    m_visibilityLimit = value;
    SetChanged();
    m_visibilityLimitChanged.CallCallbacks(&m_visibilityLimit);
}

void CKvoNavigationInfo::GetAvatarSize(FloatArray** out)
{
    *out = m_avatarSize;
}

// No reference is added for the caller, and a later SetTransitionType makes the node hold another
// array.
void CKvoNavigationInfo::GetTransitionType(StringArray** out)
{
    *out = m_transitionType;
}

void CKvoNavigationInfo::GetType(StringArray** out)
{
    *out = m_type;
}
