// The pointing-device sensors: the abstract base with its over, activation,
// grab and drag logic, and the TouchSensor, PlaneSensor, CylinderSensor and
// SphereSensor built on it. A sensor is over when its group is the sensor
// group of its layer's pick manager (see kvo_pick_manager.h); a press first
// seen while over activates it, and it drags until the button is up, in the
// local frame of its group taken at activation.
#pragma once

#include "engine/behaviour/kvo_pick_manager.h"
#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_sensor.h"
#include "engine/core/matrix4.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/host/application.h"

// Base of the four pointing-device sensors, which differ in SetIsActive, Drag and the cursors. It
// owns the state they share: the active and over flags, the last pointer position, the press time
// and the frame taken at activation. Drag is pure, so the class cannot be created by itself.
class KVO_API CKvoPickSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoPickSensor)

public:
    ~CKvoPickSensor() override;

    // One record for the whole class, shared by every instance; the listeners of a single sensor
    // belong to its own m_isOver list. The derived classes keep the same split between static
    // records and per-instance callback lists.
    static CKvoClassMember m_callbackisOver;

    void Poll() override;
    // Disabled while active: the grab is released and isActive FALSE sent.
    void SetEnabled(bool value) override;

    // The group through which the sensor is hit (a parent, climbing out of
    // proto instances, else the owner group), with the hit, or null.
    virtual CKvoNode* FindHit(CKvoPickManager* manager, sKvoPointerHit* out);
    virtual void SetIsOver(bool value);
    // from, to and hitPoint in the sensor's local coordinates.
    virtual void SetIsActive(bool active, point3 from, point3 to, point3 hitPoint);
    // Every concrete sensor must supply this, since turning a pointer ray into a point, a
    // translation or a rotation is what sets them apart. It takes the same three points as
    // SetIsActive.
    virtual void Drag(point3 from, point3 to, point3 hitPoint) = 0;
    // Fallback for a sensor that names no cursor of its own. The four sensors below override both
    // cursor methods.
    virtual cCursor GetOverCursor() { return cApplication::helpCursor; }
    virtual cCursor GetActiveCursor() { return cApplication::helpCursor; }
    // Answers from the stored flag without any picking, so the result is only as fresh as the last
    // state change.
    virtual bool GetIsActive() { return m_isActiveState; }
    virtual bool GetIsOver() { return m_isOverState; }

protected:
    // Protected because only derived sensors may construct the base; the enabled flag is handed
    // straight on to CKvoSensor.
    explicit CKvoPickSensor(bool enabled) : CKvoSensor(enabled) {}
    // The pick manager of the sensor's layer, or null.
    virtual CKvoPickManager* GetPickManager();

    // Kept apart from m_isOverState because a drag lasts until the button is up, even when the
    // pointer has left the sensor's geometry in the meantime. Code that changes one flag must not
    // assume that the other follows.
    bool m_isActiveState = false;
    bool m_isOverState = false;
    int m_lastX = 10000;
    int m_lastY = 10000;
    double m_pressTime = -1.0;
    // Held for the whole drag. If the frame were taken anew on each move, a sensor whose output
    // moves its own group would measure the pointer against a frame that it is itself shifting.
    matrix4 m_activation;
    CKvoCallbackList m_isOver;
};

// Reports where and when the geometry is touched and has no fields of its own, only event outs. It
// needs no clamp limits or offset, because it does not accumulate anything from one drag to the
// next.
class KVO_API CKvoTouchSensor : public CKvoPickSensor {
    KVO_DECLARE_CLASS(CKvoTouchSensor)

public:
    CKvoTouchSensor();
    ~CKvoTouchSensor() override;

    // Each of these four event outs has its listener list among the protected members below, so a
    // new event out needs both a record here and a list there.
    static CKvoClassMember m_callbackhitNormal_changed;
    static CKvoClassMember m_callbackhitPoint_changed;
    static CKvoClassMember m_callbackhitTexCoord_changed;
    static CKvoClassMember m_callbacktouchTime;

    void SetIsActive(bool active, point3 from, point3 to, point3 hitPoint) override;
    void Drag(point3 from, point3 to, point3 hitPoint) override;
    // Both cursor methods return the same cursor, so the pointer keeps its shape when a press
    // turns over into active. The other three sensors do likewise with their own cursors.
    cCursor GetOverCursor() override { return cApplication::touchSensorCursor; }
    cCursor GetActiveCursor() override { return cApplication::touchSensorCursor; }

protected:
    // Starts at 1e-5 in each coordinate, not at zero, so a hit at exactly the origin is not equal
    // to the starting value.
    point3 m_sentHitPoint{1e-5f, 1e-5f, 1e-5f};
    CKvoCallbackList m_hitNormalChanged;
    CKvoCallbackList m_hitPointChanged;
    CKvoCallbackList m_hitTexCoordChanged;
    CKvoCallbackList m_touchTime;
};

// Turns a drag into a translation in the local plane z = 0. IntersectPlane supplies the point
// under the pointer and can fail for a ray parallel to the plane, so its result has to be checked
// before the point is used.
class KVO_API CKvoPlaneSensor : public CKvoPickSensor {
    KVO_DECLARE_CLASS(CKvoPlaneSensor)

public:
    CKvoPlaneSensor();
    ~CKvoPlaneSensor() override;

    // The four fields each come with three records: the field, a set_ event in and a _changed
    // event out. trackPoint and translation are results of the drag and have an event out only.
    static CKvoClassMember m_fieldautoOffset;
    static CKvoClassMember m_fieldmaxPosition;
    static CKvoClassMember m_fieldminPosition;
    static CKvoClassMember m_fieldoffset;
    static CKvoClassMember m_methodset_autoOffset;
    static CKvoClassMember m_methodset_maxPosition;
    static CKvoClassMember m_methodset_minPosition;
    static CKvoClassMember m_methodset_offset;
    static CKvoClassMember m_callbackautoOffset_changed;
    static CKvoClassMember m_callbackmaxPosition_changed;
    static CKvoClassMember m_callbackminPosition_changed;
    static CKvoClassMember m_callbackoffset_changed;
    static CKvoClassMember m_callbacktrackPoint_changed;
    static CKvoClassMember m_callbacktranslation_changed;

    void SetIsActive(bool active, point3 from, point3 to, point3 hitPoint) override;
    void Drag(point3 from, point3 to, point3 hitPoint) override;
    cCursor GetOverCursor() override { return cApplication::planeSensorCursor; }
    cCursor GetActiveCursor() override { return cApplication::planeSensorCursor; }

    virtual void SetAutoOffset(bool value);
    // The pointer form of a getter ignores a null argument; the form without arguments returns the
    // same value. The other field getters in these sensors follow this pattern.
    virtual void GetAutoOffset(bool* out) { if (out) *out = m_autoOffset; }
    virtual bool GetAutoOffset() { return m_autoOffset; }
    virtual void SetMaxPosition(sKvoPoint2 value);
    virtual void GetMaxPosition(sKvoPoint2* out) { if (out) *out = m_maxPosition; }
    // Returned by value, so changing the result does not touch the sensor; a new limit has to go
    // through SetMaxPosition.
    virtual sKvoPoint2 GetMaxPosition() { return m_maxPosition; }
    virtual void SetMinPosition(sKvoPoint2 value);
    virtual void GetMinPosition(sKvoPoint2* out) { if (out) *out = m_minPosition; }
    virtual sKvoPoint2 GetMinPosition() { return m_minPosition; }
    virtual void SetOffset(point3 value);
    virtual void GetOffset(point3* out) { if (out) *out = m_offset; }
    virtual point3 GetOffset() { return m_offset; }

    // The point where the ray meets the plane z = 0, or false when it runs
    // parallel to it.
    static bool IntersectPlane(const point3& from, const point3& to, point3* out);

protected:
    bool m_autoOffset = true;
    // Under the VRML and X3D rule an axis is limited only when its maximum is not below its
    // minimum. The defaults, maximum -1 and minimum 0, therefore leave both axes free, while equal
    // limits would pin an axis to one value.
    sKvoPoint2 m_maxPosition{-1, -1};
    sKvoPoint2 m_minPosition{0, 0};
    point3 m_offset{0, 0, 0};
    point3 m_activationHit{1e-5f, 1e-5f, 1e-5f};
    point3 m_activationPlane{1e-5f, 1e-5f, 1e-5f};
    point3 m_translation{0, 0, 0};
    CKvoCallbackList m_autoOffsetChanged;
    CKvoCallbackList m_maxPositionChanged;
    CKvoCallbackList m_minPositionChanged;
    CKvoCallbackList m_offsetChanged;
    CKvoCallbackList m_trackPointChanged;
    CKvoCallbackList m_translationChanged;
};

// Turns a drag into a rotation about the local y axis, in one of two ways: on a flat disk across
// the axis or on the barrel around it. Intersect yields an angle in both cases, and Clamp keeps it
// within the limits.
class KVO_API CKvoCylinderSensor : public CKvoPickSensor {
    KVO_DECLARE_CLASS(CKvoCylinderSensor)

public:
    CKvoCylinderSensor();
    ~CKvoCylinderSensor() override;

    static CKvoClassMember m_fieldautoOffset;
    static CKvoClassMember m_fielddiskAngle;
    static CKvoClassMember m_fieldminAngle;
    static CKvoClassMember m_fieldmaxAngle;
    static CKvoClassMember m_fieldoffset;
    static CKvoClassMember m_methodset_autoOffset;
    static CKvoClassMember m_methodset_diskAngle;
    static CKvoClassMember m_methodset_minAngle;
    static CKvoClassMember m_methodset_maxAngle;
    static CKvoClassMember m_methodset_offset;
    static CKvoClassMember m_callbackautoOffset_changed;
    static CKvoClassMember m_callbackdiskAngle_changed;
    static CKvoClassMember m_callbackminAngle_changed;
    static CKvoClassMember m_callbackmaxAngle_changed;
    static CKvoClassMember m_callbackoffset_changed;
    static CKvoClassMember m_callbackrotation_changed;
    static CKvoClassMember m_callbacktrackPoint_changed;

    void SetIsActive(bool active, point3 from, point3 to, point3 hitPoint) override;
    void Drag(point3 from, point3 to, point3 hitPoint) override;
    cCursor GetOverCursor() override { return cApplication::cylinderSensorCursor; }
    cCursor GetActiveCursor() override { return cApplication::cylinderSensorCursor; }

    virtual void SetAutoOffset(bool value);
    virtual void GetAutoOffset(bool* out) { if (out) *out = m_autoOffset; }
    virtual bool GetAutoOffset() { return m_autoOffset; }
    virtual void SetDiskAngle(float value);
    virtual void GetDiskAngle(float* out) { if (out) *out = m_diskAngle; }
    virtual float GetDiskAngle() { return m_diskAngle; }
    virtual void SetMinAngle(float value);
    virtual void GetMinAngle(float* out) { if (out) *out = m_minAngle; }
    virtual float GetMinAngle() { return m_minAngle; }
    virtual void SetMaxAngle(float value);
    virtual void GetMaxAngle(float* out) { if (out) *out = m_maxAngle; }
    virtual float GetMaxAngle() { return m_maxAngle; }
    virtual void SetOffset(float value);
    virtual void GetOffset(float* out) { if (out) *out = m_offset; }
    virtual float GetOffset() { return m_offset; }

    // Tells which of the two surfaces is in use; it reads the stored choice and does not work it
    // out again.
    bool IsDiskMode() const { return m_diskMode; }

protected:
    // The ray (P, unit D) against the disk or the barrel: the point (when
    // one is written) and the clamped angle about the axis.
    bool Intersect(const point3& p, const point3& d, point3* point, bool* pointWritten, float* angle);
    // Const, so it cannot disturb the drag state; Intersect is not const and may.
    float Clamp(float angle) const;

    bool m_autoOffset = true;
    // In radians: 0.262 is about 15 degrees (0.262 * 180 / 3.1416 = 15.01).
    float m_diskAngle = 0.262f;
    // As with the plane sensor's limits, the defaults have the maximum (-1) below the minimum (0),
    // which in VRML and X3D means that the angle is not limited.
    float m_minAngle = 0.0f;
    float m_maxAngle = -1.0f;
    // A plain angle, because the axis is fixed; the plane sensor's offset is a point and the
    // sphere sensor's a whole rotation.
    float m_offset = 0.0f;
    float m_radius = 0.0f;
    point3 m_activationHit{1e-5f, 1e-5f, 1e-5f};
    point3 m_trackPoint{1e-5f, 1e-5f, 1e-5f};
    // Axis (0, 1, 0) with angle 0, which is no turn at all.
    sKvoRotation m_rotation{0, 1, 0, 0};
    float m_diskHeight = 0.0f;
    // Drag receives only the current ray, so whatever relates it to earlier ones has to live in
    // members such as these angles.
    float m_lastAngle = 0.0f;
    float m_previousAngle = 0.0f;
    float m_initialAngle = 0.0f;
    bool m_diskMode = false;
    float m_lastBarrelAngle = 0.0f;
    float m_overshootSign = 1.0f;
    bool m_lastBarrelHit = false;
    CKvoCallbackList m_autoOffsetChanged;
    CKvoCallbackList m_diskAngleChanged;
    CKvoCallbackList m_minAngleChanged;
    CKvoCallbackList m_maxAngleChanged;
    CKvoCallbackList m_offsetChanged;
    CKvoCallbackList m_rotationChanged;
    CKvoCallbackList m_trackPointChanged;
};

// Turns a drag into a free rotation about the group's local origin. As no axis is fixed, both the
// offset and the result are full rotations, and there are no angle limits to set.
class KVO_API CKvoSphereSensor : public CKvoPickSensor {
    KVO_DECLARE_CLASS(CKvoSphereSensor)

public:
    CKvoSphereSensor();
    ~CKvoSphereSensor() override;

    // Only autoOffset and offset are fields with a set_ event in; rotation and trackPoint are sent
    // but cannot be set.
    static CKvoClassMember m_fieldautoOffset;
    static CKvoClassMember m_fieldoffset;
    static CKvoClassMember m_methodset_autoOffset;
    static CKvoClassMember m_methodset_offset;
    static CKvoClassMember m_callbackautoOffset_changed;
    static CKvoClassMember m_callbackoffset_changed;
    static CKvoClassMember m_callbackrotation_changed;
    static CKvoClassMember m_callbacktrackPoint_changed;

    void SetIsActive(bool active, point3 from, point3 to, point3 hitPoint) override;
    void Drag(point3 from, point3 to, point3 hitPoint) override;
    cCursor GetOverCursor() override { return cApplication::sphereSensorCursor; }
    cCursor GetActiveCursor() override { return cApplication::sphereSensorCursor; }

    virtual void SetAutoOffset(bool value);
    virtual void GetAutoOffset(bool* out) { if (out) *out = m_autoOffset; }
    virtual bool GetAutoOffset() { return m_autoOffset; }
    virtual void SetOffset(sKvoRotation value);
    virtual void GetOffset(sKvoRotation* out) { if (out) *out = m_offset; }
    virtual sKvoRotation GetOffset() { return m_offset; }

protected:
    bool m_autoOffset = true;
    // Angle 0 about the y axis, so a first drag starts from no turn unless an offset is set.
    sKvoRotation m_offset{0, 1, 0, 0};
    point3 m_activationFrom{1e-5f, 1e-5f, 1e-5f};
    point3 m_trackPoint{1e-5f, 1e-5f, 1e-5f};
    sKvoRotation m_rotation{0, 1, 0, 0};
    // A unit vector along negative z until an activation replaces it.
    point3 m_activationDirection{0, 0, -1};
    int m_activationX = 0;
    int m_activationY = 0;
    CKvoCallbackList m_autoOffsetChanged;
    CKvoCallbackList m_offsetChanged;
    CKvoCallbackList m_rotationChanged;
    CKvoCallbackList m_trackPointChanged;
};
