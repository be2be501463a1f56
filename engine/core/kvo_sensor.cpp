/*
 * Keeps a sensor's enabled flag and its place in the application's sensor list in step. Realize
 * finds the application through the world and adds an enabled sensor; from then on SetEnabled adds
 * or removes it, and the destructor takes out one that is still registered. World and layer
 * lookups fall back on the owner node. Traverse records one instance for each visit.
 */
#include "engine/core/kvo_sensor.h"

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_update_visitor.h"

constinit CKvoClassMember CKvoSensor::m_fieldenabled = KvoFieldMember(
    "enabled", eSFBool, &KvoGetterOf<&CKvoSensor::GetEnabled>, &KvoSetterOf<&CKvoSensor::SetEnabled>);
constinit CKvoClassMember CKvoSensor::m_methodset_enabled =
    KvoMethodMember("set_enabled", eSFBool, &KvoSetterOf<&CKvoSensor::SetEnabled>);
constinit CKvoClassMember CKvoSensor::m_callbackenabled_changed =
    KvoCallbackMember("enabled_changed", eSFBool, &KvoCallbackListOf<&CKvoSensor::m_enabledChanged>);
constinit CKvoClassMember CKvoSensor::m_callbackisActive =
    KvoCallbackMember("isActive", eSFBool, &KvoCallbackListOf<&CKvoSensor::m_isActive>);

namespace {
CKvoClassMember* sensorMembers[] = {&CKvoSensor::m_fieldenabled, &CKvoSensor::m_methodset_enabled,
                                    &CKvoSensor::m_callbackenabled_changed, &CKvoSensor::m_callbackisActive};
}

// The 4 is the number of entries in sensorMembers and has to change with that table.
KVO_IMPLEMENT_CLASS(CKvoSensor, CKvoNode, nullptr, sensorMembers, 4)

CKvoSensorInstance::~CKvoSensorInstance() = default;

CKvoSensor::CKvoSensor(bool enabled) : m_enabled(enabled) {}

CKvoSensor::~CKvoSensor()
{
    if (IsRegistered())
        m_app->RemoveSensor(this);
}

void CKvoSensor::Realize()
{
    // Realizing again registers nothing twice.
    const bool wasRegistered = IsRegistered();
    // Without a world m_app keeps its earlier value; while that is null, nothing is registered.
    if (CKvoWorld* world = GetWorld())
        m_app = world->GetApp();
    if (m_enabled && m_app && !wasRegistered)
        m_app->AddSensor(this);
    CKvoNode::Realize();
}

CKvoWorld* CKvoSensor::GetWorld()
{
    CKvoWorld* world = CKvoNode::GetWorld();
    if (!world && m_owner)
        world = m_owner->GetWorld();
    return world;
}

CKvoLayer* CKvoSensor::GetLayer()
{
    CKvoLayer* layer = CKvoNode::GetLayer();
    if (!layer && m_owner)
        layer = m_owner->GetLayer();
    return layer;
}

void CKvoSensor::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    CKvoNodePath& path = visitor->GetNodePath();
    // The counter rises even when an instance is reused, so successive visits get their own
    // numbers: with 2 on entry, this visit is 2 and the next 3.
    const int visit = m_currentInstance++;
    if (ReuseInstance(visit, path))
        return;
    AddInstance(new CKvoSensorInstance(this), path);
}

void CKvoSensor::Enable()
{
    SetEnabled(true);
}

void CKvoSensor::Disable()
{
    SetEnabled(false);
}

void CKvoSensor::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    // Before Realize only the flag changes, and Realize goes by it later.
    if (IsRealized() && m_app) {
        if (value)
            m_app->AddSensor(this);
        else
            m_app->RemoveSensor(this);
    }
    m_enabled = value;
    // The flag is stored first, so a callback that reads it sees the new value.
    m_enabledChanged.CallCallbacks(&m_enabled);
}

void CKvoSensor::GetEnabled(bool* value)
{
    if (value)
        *value = m_enabled;
}

bool CKvoSensor::IsEnabled()
{
    return m_enabled;
}

void CKvoSensor::SetOwnerNode(CKvoNode* owner)
{
    m_owner = owner;
}

CKvoNode* CKvoSensor::GetOwnerNode()
{
    return m_owner;
}
