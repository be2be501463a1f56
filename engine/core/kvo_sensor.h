// The base of the engine's sensor nodes: the X3D members every sensor has
// (enabled, set_enabled, enabled_changed, isActive), registration in the
// application's sensor list while the sensor is realized, enabled and
// attached to an application, and one path instance for every place where
// the update traversal meets the sensor, reused from traversal to traversal.
#pragma once

#include "engine/core/kvo_bounding_box.h"
#include "engine/nodes/kvo_node.h"

class cApplication;
class CKvoSensor;

// What a sensor records for one path instance: an empty box and the sensor.
class KVO_API CKvoSensorInstance : public CKvoInstanceData {
public:
    explicit CKvoSensorInstance(CKvoSensor* owner) : m_owner(owner) {}
    ~CKvoSensorInstance() override;

    CKvoBoundingBox m_box;
    CKvoSensor* m_owner;
};

class KVO_API CKvoSensor : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoSensor)

public:
    ~CKvoSensor() override;

    static CKvoClassMember m_fieldenabled;
    static CKvoClassMember m_methodset_enabled;
    static CKvoClassMember m_callbackenabled_changed;
    static CKvoClassMember m_callbackisActive;

    // Takes the application from the world and registers an enabled sensor.
    void Realize() override;
    // The node's own answers, else the owner node's.
    CKvoWorld* GetWorld() override;
    CKvoLayer* GetLayer() override;
    // Records the visit as a path instance.
    void Traverse(CKvoUpdateVisitor* visitor) override;

    // The per-frame step of the sensor class.
    virtual void Poll() = 0;
    virtual void Enable();
    virtual void Disable();
    virtual void SetEnabled(bool value);
    // Copies the flag out; nothing for a null pointer.
    virtual void GetEnabled(bool* value);
    virtual bool IsEnabled();
    virtual void SetOwnerNode(CKvoNode* owner);
    virtual CKvoNode* GetOwnerNode();

    cApplication* GetApp() const { return m_app; }

protected:
    explicit CKvoSensor(bool enabled);

    // The sensor is in the application's list exactly when this holds.
    bool IsRegistered() { return m_enabled && m_app && IsRealized(); }

    bool m_enabled;
    // Not reference-held: the owner is the node that holds the sensor.
    CKvoNode* m_owner = nullptr;
    cApplication* m_app = nullptr;
    CKvoCallbackList m_enabledChanged;
    CKvoCallbackList m_isActive;
};
