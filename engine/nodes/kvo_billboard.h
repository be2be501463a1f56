// Billboard and Collision: groups that change how their children are
// traversed. A Billboard turns its children toward the viewer (about its
// axis, or fully when the axis is zero), following the viewer through a
// private ProximitySensor. A Collision with collide FALSE turns the
// visitor's collide flag off for its children.
#pragma once

#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_group.h"

class CKvoProximitySensor;

class KVO_API CKvoBillboard : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoBillboard)

public:
    CKvoBillboard();
    ~CKvoBillboard() override;

    static CKvoClassMember m_fieldaxisOfRotation;
    static CKvoClassMember m_methodset_axisOfRotation;
    static CKvoClassMember m_callbackaxisOfRotation_changed;

    void Realize() override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void PostTraverse() override;

    // Marks nothing: the axis applies at the next traversal that viewer
    // movement causes.
    virtual void SetAxisOfRotation(point3 value);
    virtual void GetAxisOfRotation(point3* out);
    virtual void GetAxisOfRotation2(point3* out);

    // The rotation that turns the children toward the viewer, for the
    // Billboard's world matrix; identity without a camera.
    matrix4 ComputeRotation(const matrix4& world);
    CKvoProximitySensor* GetViewerSensor() const { return m_sensor; }
    bool IsScreenAligned() const;

protected:
    point3 m_axisOfRotation{0, 1, 0};
    CKvoProximitySensor* m_sensor;
    CKvoCallbackList m_axisOfRotationChanged;
};

class KVO_API CKvoCollision : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoCollision)

public:
    CKvoCollision();
    ~CKvoCollision() override;

    static CKvoClassMember m_fieldcollide;
    static CKvoClassMember m_fieldproxy;
    static CKvoClassMember m_methodset_collide;
    static CKvoClassMember m_callbackcollide_changed;
    static CKvoClassMember m_callbackcollideTime;

    // The group realize, then marked changed.
    void Realize() override;
    void Update() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;

    virtual void SetCollide(bool value);
    virtual void GetCollide(bool* out);
    // Holds a reference on the proxy.
    virtual void SetProxy(CKvoNode* node);
    virtual void GetProxy(CKvoNode** out);
    bool GetCollide() const { return m_collide != 0; }

protected:
    std::uint8_t m_collide = 1;
    CKvoNode* m_proxy = nullptr;
    CKvoCallbackList m_collideChanged;
    CKvoCallbackList m_collideTime;
};
