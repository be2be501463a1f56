// The view-dependent sensors. ProximitySensor reports where the viewer is
// inside a box of its own coordinates; VisibilitySensor whether its box lies
// in the camera's view volume. Both are sensed once per frame by the
// application's sensor poll. LOD and Billboard (and media nodes) own private
// ProximitySensors with an infinite box to follow the viewer.
#pragma once

#include "engine/core/kvo_sensor.h"
#include "engine/core/matrix4.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"

class CKvoCamera;

class KVO_API CKvoProximitySensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoProximitySensor)

public:
    CKvoProximitySensor();
    ~CKvoProximitySensor() override;

    static CKvoClassMember m_fieldcenter;
    static CKvoClassMember m_fieldsize;
    static CKvoClassMember m_methodset_center;
    static CKvoClassMember m_methodset_size;
    static CKvoClassMember m_callbackcenter_changed;
    static CKvoClassMember m_callbacksize_changed;
    static CKvoClassMember m_callbackposition_changed;
    static CKvoClassMember m_callbackorientation_changed;
    static CKvoClassMember m_callbackenterTime;
    static CKvoClassMember m_callbackexitTime;

    // The sensor realize; takes the layer's camera and, with the default
    // coordinate convention, flips the local z.
    void Realize() override;
    // Records the inverse of the place's world matrix (the last path wins).
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void Poll() override;
    virtual void Sense();

    virtual void SetCenter(point3 value);
    virtual void GetCenter(point3* out);
    virtual void GetCenter2(point3* out);
    virtual void SetSize(point3 value);
    virtual void GetSize(point3* out);
    virtual void GetSize2(point3* out);

    // Sends isActive and, in a world, enterTime or exitTime.
    void SetActive(bool active);
    bool IsActive() const { return m_isActiveValue != 0; }
    point3 GetPosition() const { return m_position; }
    sKvoRotation GetOrientation() const { return m_orientation; }

protected:
    point3 m_center{0, 0, 0};
    point3 m_size{0, 0, 0};
    std::uint8_t m_isActiveValue = 0;
    std::uint8_t m_insideNow = 0;
    point3 m_position{1e-5f, 1e-5f, 1e-5f};
    point3 m_lastPosition{1e-5f, 1e-5f, 1e-5f};
    sKvoRotation m_orientation{1e-5f, 1e-5f, 1e-5f, 1e-5f};
    sKvoRotation m_lastOrientation{1e-5f, 1e-5f, 1e-5f, 1e-5f};
    matrix4 m_inverseWorld;
    CKvoCamera* m_camera = nullptr;
    std::uint8_t m_flip = 0;
    CKvoCallbackList m_centerChanged;
    CKvoCallbackList m_sizeChanged;
    CKvoCallbackList m_positionChanged;
    CKvoCallbackList m_orientationChanged;
    CKvoCallbackList m_enterTime;
    CKvoCallbackList m_exitTime;
};

class KVO_API CKvoVisibilitySensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoVisibilitySensor)

public:
    CKvoVisibilitySensor();
    ~CKvoVisibilitySensor() override;

    static CKvoClassMember m_fieldcenter;
    static CKvoClassMember m_fieldsize;
    static CKvoClassMember m_methodset_center;
    static CKvoClassMember m_methodset_size;
    static CKvoClassMember m_callbackcenter_changed;
    static CKvoClassMember m_callbacksize_changed;
    static CKvoClassMember m_callbackenterTime;
    static CKvoClassMember m_callbackexitTime;

    void Realize() override;
    // Records the place's world matrix.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    void Poll() override;
    virtual void Sense();

    virtual void SetCenter(point3 value);
    virtual void GetCenter(point3* out);
    virtual void GetCenter2(point3* out);
    virtual void SetSize(point3 value);
    virtual void GetSize(point3* out);
    virtual void GetSize2(point3* out);

    void SetActive(bool active);
    bool IsActive() const { return m_isActiveValue != 0; }

protected:
    point3 m_center{0, 0, 0};
    point3 m_size{0, 0, 0};
    std::uint8_t m_isActiveValue = 0;
    std::uint8_t m_visibleNow = 0;
    matrix4 m_world;
    CKvoCallbackList m_centerChanged;
    CKvoCallbackList m_sizeChanged;
    CKvoCallbackList m_enterTime;
    CKvoCallbackList m_exitTime;
};
