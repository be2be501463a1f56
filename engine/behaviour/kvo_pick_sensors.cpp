/*
 * Turns a layer's pointer state into the events of the pointing-device sensors. Poll looks up the
 * hit for the sensor's group, updates isOver, and on a fresh press takes a grab and fixes the
 * matrix of the sensor's local space for the whole drag. It then calls the virtual SetIsActive,
 * where a subclass records its start values, and Drag, where it derives its output from the
 * current ray and those values. Releasing the button or disabling the sensor ends the drag through
 * SetIsActive(false), which may save the result as the next offset.
 */
#include "engine/behaviour/kvo_pick_sensors.h"

#include <cmath>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_member_records.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_proto.h"
#include "engine/nodes/kvo_transform.h"

namespace {

// Marks the absence of a hit point: Poll passes it when the pointer is off the group and on
// release.
const point3 kNoPoint(1e-5f, 1e-5f, 1e-5f);

cApplication* AppOf(CKvoNode* node)
{
    CKvoWorld* world = node->GetWorld();
    return world ? world->GetApp() : nullptr;
}

// Without a clock the time is 0.0, which stays distinct from the -1.0 that Poll uses for no button
// down.
double NowOf(cApplication* app)
{
    CKvoTime* clock = app ? app->GetClock() : nullptr;
    return clock ? clock->GetCurrentTime() : 0.0;
}

} // namespace

// ---- the pointing-device sensor base -----------------------------------------

KVO_EVENT_OUT_RECORD(CKvoPickSensor, isOver, eSFBool, m_isOver)

namespace {
CKvoClassMember* pickSensorMembers[] = {&CKvoSensor::m_callbackisActive, &CKvoPickSensor::m_callbackisOver};
}

KVO_IMPLEMENT_CLASS(CKvoPickSensor, CKvoSensor, nullptr, pickSensorMembers,
                    static_cast<std::int32_t>(sizeof pickSensorMembers / sizeof pickSensorMembers[0]))

CKvoPickSensor::~CKvoPickSensor()
{
    // A sensor destroyed while active leaves no grab behind.
    if (m_isActiveState && m_app && m_app->FindGrabObject(this))
        m_app->RemoveGrabObject(this);
}

// Disabling in mid-drag ends the drag as a release would. SetIsActive is virtual, so the release
// work of the subclass, such as touchTime or autoOffset, runs too, before the base receives the
// new value.
void CKvoPickSensor::SetEnabled(bool value)
{
    if (!value && m_isActiveState) {
        if (m_app && m_app->FindGrabObject(this)) {
            m_app->RemoveGrabObject(this);
            m_app->SetDefaultCursor();
        }
        m_lastX = m_lastY = 10000;
        SetIsActive(false, kNoPoint, kNoPoint, kNoPoint);
    }
    CKvoSensor::SetEnabled(value);
}

CKvoPickManager* CKvoPickSensor::GetPickManager()
{
    CKvoLayer* layer = GetLayer();
    return layer ? layer->GetPickManager() : nullptr;
}

// Returns the group that owns the current hit, or null, in which case out is untouched. GetHitFor
// accepts only the manager's sensor group, which is a node of the hit's path, and Poll relies on
// this to know where to stop walking that path.
CKvoNode* CKvoPickSensor::FindHit(CKvoPickManager* manager, sKvoPointerHit* out)
{
    if (!manager)
        return nullptr;
    if (ParentList* parents = GetParents())
        for (CKvoNode* parent : *parents) {
            // A sensor in a proto instance's body: climb out of the instance.
            CKvoNode* node = parent;
            while (node && dynamic_cast<CKvoProto*>(node))
                node = node->GetParent();
            if (node && manager->GetHitFor(node, out))
                return node;
        }
    // Tried only after every parent has failed.
    CKvoNode* owner = GetOwnerNode();
    if (owner && owner->IsGroup() && manager->GetHitFor(owner, out))
        return owner;
    return nullptr;
}

void CKvoPickSensor::SetIsOver(bool value)
{
    if (value == m_isOverState)
        return;
    // Stored before the callbacks run, so a handler that reads the state sees the new value.
    m_isOverState = value;
    m_isOver.CallCallbacks(&value);
}

// The base ignores the three points; they are there for the overrides. Those do their own work
// before this change test, so a repeated release would send touchTime again. The callers therefore
// release only a sensor that is active or holds the grab.
void CKvoPickSensor::SetIsActive(bool active, point3, point3, point3)
{
    if (active == m_isActiveState)
        return;
    m_isActiveState = active;
    m_isActive.CallCallbacks(&active);
}

// One step of the sensor, in a fixed order: pending changes, hover, press time, then either the
// running drag or a new activation. An exclusive grab in the application silences the sensor
// completely.
void CKvoPickSensor::Poll()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    cApplication* app = world->GetApp();
    if (!app || app->GetExclusiveGrab())
        return;
    if (IsChanged())
        Update();
    CKvoPickManager* manager = GetPickManager();
    if (!manager)
        return;
    const int x = manager->GetX(), y = manager->GetY();
    point3 from, to;
    manager->GetRay(&from, &to);
    sKvoPointerHit hit;
    CKvoNode* group = FindHit(manager, &hit);
    point3 local = kNoPoint;
    // Replaces the world ray with the local one in place. Without a hit on the group, local stays
    // kNoPoint.
    auto toLocal = [&](const matrix4& inv) {
        if (group)
            local = inv * hit.point;
        from = inv * from;
        to = inv * to;
    };
    // A running drag uses the matrix stored at the press, not the current one. If the sensor's
    // output moves a transform above it, the drag would otherwise be measured in a space that
    // shifts with its own result.
    if (m_isActiveState) {
        matrix4 inv;
        InvertMatrix4(inv.m, m_activation);
        toLocal(inv);
    }
    // Hover is updated during a drag as well, and before Drag is called, because the touch and
    // sphere sensors read m_isOverState there to tell whether the hit point is usable.
    if (group && !m_isOverState) {
        app->SetCursor(GetOverCursor());
        SetIsOver(true);
    } else if (!group && m_isOverState) {
        app->SetDefaultCursor();
        SetIsOver(false);
    }
    const int down = app->GetMouseDown();
    const double now = NowOf(app);
    // Remembers when the buttons went from all up to down. A second button pressed while one is
    // held does not restart the time.
    if (down == 0)
        m_pressTime = -1.0;
    else if (m_pressTime == -1.0)
        m_pressTime = now;

    // Holding the grab means a drag is running, and it goes on even when the pointer has left the
    // geometry.
    if (app->FindGrabObject(this)) {
        if (!(down & 1)) {
            app->RemoveGrabObject(this);
            app->SetDefaultCursor();
            m_lastX = m_lastY = 10000;
            // No override reads the points on release, so placeholders are enough.
            SetIsActive(false, kNoPoint, kNoPoint, kNoPoint);
            return;
        }
        // A resting pointer sends nothing, even if the ray has changed because the camera moved.
        if (x == m_lastX && y == m_lastY)
            return;
        Drag(from, to, local);
        m_lastX = x;
        m_lastY = y;
        return;
    }
    // Only a press that begins over the group activates. Pressed over it at time 5.0, the sensor
    // sees 5.0 < 5.0, which is false, and goes on. Pressed elsewhere at 5.0 and moved onto it at
    // 5.2, it sees 5.0 < 5.2 and returns.
    if (!group || !(down & 1) || m_pressTime < now)
        return;
    app->AddGrabObject(this);
    app->SetCursor(GetActiveCursor());
    // Collects the transforms from the outermost node down to the sensor's group. The group's own
    // matrix is included because the test for the end comes after the multiplication; transforms
    // below the group do not belong to the sensor's space.
    m_activation.MakeIdent();
    for (CKvoNode* node : hit.path) {
        if (node && KvoIsNodeOf(node, CKvoTransform::GetClassData()))
            m_activation = *static_cast<CKvoTransform*>(node->GetImplementation())->GetMatrix() * m_activation;
        if (node == group)
            break;
    }
    matrix4 inv;
    InvertMatrix4(inv.m, m_activation);
    toLocal(inv);
    // SetIsActive must precede Drag, which measures against the start values recorded there. Drag
    // follows at once so that a sensor can send its first value with the press.
    SetIsActive(true, from, to, local);
    Drag(from, to, local);
    m_lastX = x;
    m_lastY = y;
}

// ---- TouchSensor --------------------------------------------------------------

KVO_EVENT_OUT_RECORD(CKvoTouchSensor, hitNormal_changed, eSFVec3f, m_hitNormalChanged)
KVO_EVENT_OUT_RECORD(CKvoTouchSensor, hitPoint_changed, eSFVec3f, m_hitPointChanged)
KVO_EVENT_OUT_RECORD(CKvoTouchSensor, hitTexCoord_changed, eSFVec2f, m_hitTexCoordChanged)
KVO_EVENT_OUT_RECORD(CKvoTouchSensor, touchTime, eSFTime, m_touchTime)

KVO_NODE_CLASS_RECORD(CKvoTouchSensor, CKvoPickSensor,
    &CKvoSensor::m_fieldenabled,
    &CKvoSensor::m_methodset_enabled,
    &CKvoSensor::m_callbackenabled_changed,
    &CKvoTouchSensor::m_callbackhitNormal_changed,
    &CKvoTouchSensor::m_callbackhitPoint_changed,
    &CKvoTouchSensor::m_callbackhitTexCoord_changed,
    &CKvoSensor::m_callbackisActive,
    &CKvoPickSensor::m_callbackisOver,
    &CKvoTouchSensor::m_callbacktouchTime)

CKvoTouchSensor::CKvoTouchSensor() : CKvoPickSensor(true) {}

CKvoTouchSensor::~CKvoTouchSensor() = default;

// On release touchTime goes out before isActive turns false. The last sent point is cleared, so
// the next press is compared with kNoPoint and not with a point from this one.
void CKvoTouchSensor::SetIsActive(bool active, point3 from, point3 to, point3 hitPoint)
{
    if (!active) {
        // Every release, over the geometry or not.
        double now = NowOf(AppOf(this));
        m_touchTime.CallCallbacks(&now);
        m_sentHitPoint = kNoPoint;
    }
    CKvoPickSensor::SetIsActive(active, from, to, hitPoint);
}

// Poll calls this only at the press and while the button is held, so hovering alone sends no hit
// point. Off the geometry there is no point to send, and a point within 0.001 of the last one on
// all three axes is dropped.
void CKvoTouchSensor::Drag(point3, point3, point3 hitPoint)
{
    if (!m_isOverState)
        return;
    if (std::fabs(hitPoint.x - m_sentHitPoint.x) < 0.001f && std::fabs(hitPoint.y - m_sentHitPoint.y) < 0.001f &&
        std::fabs(hitPoint.z - m_sentHitPoint.z) < 0.001f)
        return;
    m_sentHitPoint = hitPoint;
    m_hitPointChanged.CallCallbacks(&hitPoint);
}

// ---- PlaneSensor --------------------------------------------------------------

using PlaS = CKvoPlaneSensor;
KVO_FIELD_RECORD(PlaS, autoOffset, AutoOffset, eSFBool, bool)
KVO_FIELD_RECORD(PlaS, maxPosition, MaxPosition, eSFVec2f, sKvoPoint2)
KVO_FIELD_RECORD(PlaS, minPosition, MinPosition, eSFVec2f, sKvoPoint2)
KVO_FIELD_RECORD(PlaS, offset, Offset, eSFVec3f, point3)
KVO_EVENT_OUT_RECORD(PlaS, autoOffset_changed, eSFBool, m_autoOffsetChanged)
KVO_EVENT_OUT_RECORD(PlaS, maxPosition_changed, eSFVec2f, m_maxPositionChanged)
KVO_EVENT_OUT_RECORD(PlaS, minPosition_changed, eSFVec2f, m_minPositionChanged)
KVO_EVENT_OUT_RECORD(PlaS, offset_changed, eSFVec3f, m_offsetChanged)
KVO_EVENT_OUT_RECORD(PlaS, trackPoint_changed, eSFVec3f, m_trackPointChanged)
KVO_EVENT_OUT_RECORD(PlaS, translation_changed, eSFVec3f, m_translationChanged)

KVO_NODE_CLASS_RECORD(CKvoPlaneSensor, CKvoPickSensor,
    &PlaS::m_fieldautoOffset, &CKvoSensor::m_fieldenabled, &PlaS::m_fieldmaxPosition, &PlaS::m_fieldminPosition,
    &PlaS::m_fieldoffset, &PlaS::m_methodset_autoOffset, &CKvoSensor::m_methodset_enabled, &PlaS::m_methodset_maxPosition,
    &PlaS::m_methodset_minPosition, &PlaS::m_methodset_offset, &PlaS::m_callbackautoOffset_changed,
    &CKvoSensor::m_callbackenabled_changed, &PlaS::m_callbackmaxPosition_changed, &PlaS::m_callbackminPosition_changed,
    &PlaS::m_callbackoffset_changed, &PlaS::m_callbacktrackPoint_changed, &PlaS::m_callbacktranslation_changed,
    &CKvoSensor::m_callbackisActive, &CKvoPickSensor::m_callbackisOver)

CKvoPlaneSensor::CKvoPlaneSensor() : CKvoPickSensor(true) {}
CKvoPlaneSensor::~CKvoPlaneSensor() = default;

// Like the other field setters here, stores the value, marks the node changed and then notifies,
// so handlers see the new state. The event is sent even when the value is the same as before.
void PlaS::SetAutoOffset(bool value)
{
    m_autoOffset = value;
    SetChanged();
    m_autoOffsetChanged.CallCallbacks(&value);
}

void PlaS::SetMaxPosition(sKvoPoint2 value)
{
    m_maxPosition = value;
    SetChanged();
    m_maxPositionChanged.CallCallbacks(&value);
}

void PlaS::SetMinPosition(sKvoPoint2 value)
{
    m_minPosition = value;
    SetChanged();
    m_minPositionChanged.CallCallbacks(&value);
}

void PlaS::SetOffset(point3 value)
{
    m_offset = value;
    SetChanged();
    m_offsetChanged.CallCallbacks(&value);
}

// Meets the line through from and to with the local plane z = 0. It returns false and leaves out
// alone when the two points coincide or the line runs parallel to the plane. The line extends both
// ways, so a crossing behind from counts too.
bool PlaS::IntersectPlane(const point3& from, const point3& to, point3* out)
{
    point3 d = to - from;
    if (d.MagSquared() == 0.0f)
        return false;
    d.Normalize();
    if (d.z == 0.0f)
        return false;
    // From (0,0,10) to (3,0,6), d is (0.6,0,-0.8) and t is -12.5, which gives x = 0 + 0.6 * 12.5 =
    // 7.5.
    const float t = from.z / d.z;
    *out = point3(from.x - d.x * t, from.y - d.y * t, 0.0f);
    return true;
}

void PlaS::SetIsActive(bool active, point3 from, point3 to, point3 hitPoint)
{
    if (active) {
        // Two start points are kept: the hit on the geometry, for the track point, and the ray's
        // crossing with the plane, for the translation.
        m_activationHit = hitPoint;
        point3 p;
        if (IntersectPlane(from, to, &p))
            m_activationPlane = p;
    } else if (m_autoOffset) {
        // Saves the last translation, already clamped, so that the next drag continues from where
        // this one stopped.
        SetOffset(m_translation);
    }
    CKvoPickSensor::SetIsActive(active, from, to, hitPoint);
}

void PlaS::Drag(point3 from, point3 to, point3)
{
    point3 i;
    if (!IntersectPlane(from, to, &i))
        return;
    // The movement in the plane since the press, added to the offset. Both plane points have z =
    // 0, so z is always that of the offset.
    point3 t = i - m_activationPlane + m_offset;
    // Each axis is limited only if its maximum is not below its minimum; equal limits lock it.
    // With minimum (0,0) and maximum (2,-1), a translation of (3,1,0) becomes (2,1,0), since y is
    // free.
    if (m_maxPosition.x >= m_minPosition.x) {
        if (t.x > m_maxPosition.x)
            t.x = m_maxPosition.x;
        if (t.x < m_minPosition.x)
            t.x = m_minPosition.x;
    }
    if (m_maxPosition.y >= m_minPosition.y) {
        if (t.y > m_maxPosition.y)
            t.y = m_maxPosition.y;
        if (t.y < m_minPosition.y)
            t.y = m_minPosition.y;
    }
    m_translation = t;
    // The track point is not clamped: it is the original hit moved by the full distance covered in
    // the plane.
    point3 track = i + m_activationHit - m_activationPlane;
    m_trackPointChanged.CallCallbacks(&track);
    m_translationChanged.CallCallbacks(&t);
}

// ---- CylinderSensor -----------------------------------------------------------

using CylS = CKvoCylinderSensor;
KVO_FIELD_RECORD(CylS, autoOffset, AutoOffset, eSFBool, bool)
KVO_FIELD_RECORD(CylS, diskAngle, DiskAngle, eSFFloat, float)
KVO_FIELD_RECORD(CylS, minAngle, MinAngle, eSFFloat, float)
KVO_FIELD_RECORD(CylS, maxAngle, MaxAngle, eSFFloat, float)
KVO_FIELD_RECORD(CylS, offset, Offset, eSFFloat, float)
KVO_EVENT_OUT_RECORD(CylS, autoOffset_changed, eSFBool, m_autoOffsetChanged)
KVO_EVENT_OUT_RECORD(CylS, diskAngle_changed, eSFFloat, m_diskAngleChanged)
KVO_EVENT_OUT_RECORD(CylS, minAngle_changed, eSFFloat, m_minAngleChanged)
KVO_EVENT_OUT_RECORD(CylS, maxAngle_changed, eSFFloat, m_maxAngleChanged)
KVO_EVENT_OUT_RECORD(CylS, offset_changed, eSFFloat, m_offsetChanged)
KVO_EVENT_OUT_RECORD(CylS, rotation_changed, eSFRotation, m_rotationChanged)
KVO_EVENT_OUT_RECORD(CylS, trackPoint_changed, eSFVec3f, m_trackPointChanged)

KVO_NODE_CLASS_RECORD(CKvoCylinderSensor, CKvoPickSensor,
    &CylS::m_fieldautoOffset, &CylS::m_fielddiskAngle, &CKvoSensor::m_fieldenabled, &CylS::m_fieldminAngle,
    &CylS::m_fieldmaxAngle, &CylS::m_fieldoffset, &CylS::m_methodset_autoOffset, &CylS::m_methodset_diskAngle,
    &CKvoSensor::m_methodset_enabled, &CylS::m_methodset_minAngle, &CylS::m_methodset_maxAngle, &CylS::m_methodset_offset,
    &CylS::m_callbackautoOffset_changed, &CylS::m_callbackdiskAngle_changed, &CKvoSensor::m_callbackenabled_changed,
    &CylS::m_callbackminAngle_changed, &CylS::m_callbackmaxAngle_changed, &CylS::m_callbackoffset_changed,
    &CylS::m_callbackrotation_changed, &CylS::m_callbacktrackPoint_changed, &CKvoSensor::m_callbackisActive,
    &CKvoPickSensor::m_callbackisOver)

CKvoCylinderSensor::CKvoCylinderSensor() : CKvoPickSensor(true) {}
CKvoCylinderSensor::~CKvoCylinderSensor() = default;

void CylS::SetAutoOffset(bool value)
{
    m_autoOffset = value;
    SetChanged();
    m_autoOffsetChanged.CallCallbacks(&value);
}

void CylS::SetDiskAngle(float value)
{
    m_diskAngle = value;
    SetChanged();
    m_diskAngleChanged.CallCallbacks(&value);
}

void CylS::SetMinAngle(float value)
{
    m_minAngle = value;
    SetChanged();
    m_minAngleChanged.CallCallbacks(&value);
}

void CylS::SetMaxAngle(float value)
{
    m_maxAngle = value;
    SetChanged();
    m_maxAngleChanged.CallCallbacks(&value);
}

void CylS::SetOffset(float value)
{
    m_offset = value;
    SetChanged();
    m_offsetChanged.CallCallbacks(&value);
}

// The limits count only when the minimum is really below the maximum. Equal limits leave the angle
// free, unlike in the PlaneSensor, where they lock the axis.
float CylS::Clamp(float angle) const
{
    if (m_minAngle < m_maxAngle) {
        if (angle < m_minAngle)
            angle = m_minAngle;
        if (angle > m_maxAngle)
            angle = m_maxAngle;
    }
    return angle;
}

// Finds the angle about the local y axis at which the ray from p along the unit vector d points.
// The result is false when no usable angle exists, and then angle may or may not have been
// written. A true result with pointWritten false means a ray that misses the barrel: it has an
// angle but no surface point.
bool CylS::Intersect(const point3& p, const point3& d, point3* point, bool* pointWritten, float* angle)
{
    *pointWritten = false;
    // Disk mode meets the ray with the horizontal plane at the height of the first hit. The angle
    // is 0 on +x and a quarter turn on -z, the positive direction about y. Near the axis the angle
    // is undefined, so such points are rejected.
    if (m_diskMode) {
        if (std::fabs(d.y) < 1e-5f)
            return false;
        const float t = (m_diskHeight - p.y) / d.y;
        *point = p + d * t;
        *pointWritten = true;
        if (std::fabs(point->x) < 1e-5f && std::fabs(point->z) < 1e-5f)
            return false;
        *angle = Clamp(std::atan2(-point->z, point->x));
        return true;
    }
    // The plane of x and -z.
    float ax = d.x, ay = -d.z;
    // Seen along the axis, A is the ray's direction and B the perpendicular to it, both scaled to
    // length 1 where they have a length.
    const float al = std::sqrt(ax * ax + ay * ay);
    float bx = d.z, by = d.x;
    const float bl = std::sqrt(bx * bx + by * by);
    if (al > 0.0f) {
        ax /= al;
        ay /= al;
    }
    if (bl > 0.0f) {
        bx /= bl;
        by /= bl;
    }
    const float qx = p.x, qy = -p.z;
    // a B + b A = Q.
    const float det = bx * ay - ax * by;
    // With both vectors at unit length det is about -1, so this catches a ray that runs along the
    // axis and has no direction in this view.
    if (std::fabs(det) < 1e-5f) {
        *angle = Clamp(0.0f);
        return false;
    }
    // The signed distance of the ray's line from the axis. With radius 5 and a = 3, s2 is 16, and
    // the line cuts the circle 4 units to either side of the foot point a * B.
    const float a = (qx * ay - ax * qy) / det;
    const float s2 = m_radius * m_radius - a * a;
    float result;
    if (s2 > 1e-5f) {
        const float s = std::sqrt(s2);
        const float x1x = a * bx + s * ax, x1y = a * by + s * ay;
        const float x2x = a * bx - s * ax, x2y = a * by - s * ay;
        const float d1 = (x1x - qx) * (x1x - qx) + (x1y - qy) * (x1y - qy);
        const float d2 = (x2x - qx) * (x2x - qx) + (x2y - qy) * (x2y - qy);
        // Takes the crossing nearer to the ray's start, the side of the barrel that faces the
        // viewer.
        const float xx = d1 < d2 ? x1x : x2x, xy = d1 < d2 ? x1y : x2y;
        result = std::atan2(xy, xx);
        m_lastBarrelAngle = result;
        const float t = std::fabs(ax) > std::fabs(ay) ? (xx - qx) / ax : (xy - qy) / ay;
        *point = p + d * t;
        *pointWritten = true;
        m_lastBarrelHit = true;
    } else {
        // At the first miss after a hit, the last two angles tell which way the drag was turning.
        // The sign is then kept for as long as the pointer stays outside.
        if (m_lastBarrelHit)
            m_overshootSign = m_previousAngle < m_lastAngle ? 1.0f : -1.0f;
        m_lastBarrelHit = false;
        // Beyond the edge the turn continues with the distance. With radius 3 and a = 5 it adds
        // sqrt(25 - 9) / 3, about 1.33 radians, to the last barrel angle. The max is needed
        // because a ray just inside the edge also comes here and would give a negative root.
        const float outside = m_radius > 0.0f ? std::sqrt(std::max(0.0f, a * a - m_radius * m_radius)) / m_radius : 0.0f;
        result = m_lastBarrelAngle + m_overshootSign * outside;
    }
    *angle = Clamp(result);
    return true;
}

void CylS::SetIsActive(bool active, point3 from, point3 to, point3 hitPoint)
{
    if (active) {
        m_activationHit = hitPoint;
        point3 d = to - from;
        if (d.MagSquared() > 0.0f)
            d.Normalize();
        // The angle between the ray and the axis, whichever way the ray points. Values near 1 are
        // taken as 0, which also keeps rounding above 1 away from acos. With a disk angle of
        // 0.262, d.y = -0.98 gives 0.20 and disk mode, while -0.9 gives 0.45 and barrel mode. The
        // mode holds for the whole drag.
        const float a = std::fabs(d.y) > 0.999f ? 0.0f : std::acos(std::fabs(d.y));
        m_diskMode = a < m_diskAngle;
        if (m_diskMode)
            m_diskHeight = hitPoint.y;
        else
            m_radius = std::sqrt(hitPoint.x * hitPoint.x + hitPoint.z * hitPoint.z);
        m_trackPoint = hitPoint;
        // Mode and radius or disk height must be set by now, since Intersect reads them to find
        // the starting angle.
        m_lastBarrelHit = false;
        point3 point;
        bool written = false;
        float angle = 0.0f;
        Intersect(from, d, &point, &written, &angle);
        m_initialAngle = angle;
        m_lastAngle = m_previousAngle = angle;
        m_lastBarrelAngle = angle;
        m_rotation = sKvoRotation(0, 1, 0, m_offset);
    } else if (m_autoOffset) {
        SetOffset(m_rotation.angle);
    }
    CKvoPickSensor::SetIsActive(active, from, to, hitPoint);
}

void CylS::Drag(point3 from, point3 to, point3)
{
    point3 d = to - from;
    if (d.MagSquared() == 0.0f)
        return;
    d.Normalize();
    point3 point;
    bool written = false;
    float angle = 0.0f;
    if (!Intersect(from, d, &point, &written, &angle))
        return;
    // Changes of up to 0.001 radians are skipped without updating m_lastAngle, so a slow turn adds
    // up until it is large enough to send.
    if (std::fabs(angle - m_lastAngle) <= 0.001f)
        return;
    m_previousAngle = m_lastAngle;
    m_lastAngle = angle;
    // Pressed at 0.5 and now at 1.2 with an offset of 0.3, the rotation is 1.0 radians about y.
    m_rotation = sKvoRotation(0, 1, 0, angle - m_initialAngle + m_offset);
    m_trackPoint = written ? point : from;
    m_trackPointChanged.CallCallbacks(&m_trackPoint);
    sKvoRotation r = m_rotation;
    m_rotationChanged.CallCallbacks(&r);
}

// ---- SphereSensor -------------------------------------------------------------

using SphS = CKvoSphereSensor;
KVO_FIELD_RECORD(SphS, autoOffset, AutoOffset, eSFBool, bool)
KVO_FIELD_RECORD(SphS, offset, Offset, eSFRotation, sKvoRotation)
KVO_EVENT_OUT_RECORD(SphS, autoOffset_changed, eSFBool, m_autoOffsetChanged)
KVO_EVENT_OUT_RECORD(SphS, offset_changed, eSFRotation, m_offsetChanged)
KVO_EVENT_OUT_RECORD(SphS, rotation_changed, eSFRotation, m_rotationChanged)
KVO_EVENT_OUT_RECORD(SphS, trackPoint_changed, eSFVec3f, m_trackPointChanged)

KVO_NODE_CLASS_RECORD(CKvoSphereSensor, CKvoPickSensor,
    &SphS::m_fieldautoOffset, &CKvoSensor::m_fieldenabled, &SphS::m_fieldoffset, &SphS::m_methodset_autoOffset,
    &CKvoSensor::m_methodset_enabled, &SphS::m_methodset_offset, &SphS::m_callbackautoOffset_changed,
    &CKvoSensor::m_callbackenabled_changed, &SphS::m_callbackoffset_changed, &SphS::m_callbackrotation_changed,
    &SphS::m_callbacktrackPoint_changed, &CKvoSensor::m_callbackisActive, &CKvoPickSensor::m_callbackisOver)

CKvoSphereSensor::CKvoSphereSensor() : CKvoPickSensor(true) {}
CKvoSphereSensor::~CKvoSphereSensor() = default;

void SphS::SetAutoOffset(bool value)
{
    m_autoOffset = value;
    SetChanged();
    m_autoOffsetChanged.CallCallbacks(&value);
}

void SphS::SetOffset(sKvoRotation value)
{
    m_offset = value;
    SetChanged();
    m_offsetChanged.CallCallbacks(&value);
}

namespace {

// A rotation as a quaternion: x, y and z are the vector part, w the scalar part.
struct sQuat {
    double x, y, z, w;
};

// The axis may have any length, because it is divided out here; Drag depends on this for its cross
// product. An axis of practically no length gives the identity.
sQuat ToQuat(const sKvoRotation& r)
{
    const double len = std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z);
    if (len < 1e-9)
        return {0, 0, 0, 1};
    const double s = std::sin(r.angle / 2.0) / len;
    return {r.x * s, r.y * s, r.z * s, std::cos(r.angle / 2.0)};
}

// True when the vector part vanishes, that is, when the quaternion turns nothing.
bool Tiny(const sQuat& q)
{
    return std::fabs(q.x) < 1e-9 && std::fabs(q.y) < 1e-9 && std::fabs(q.z) < 1e-9;
}

// a x b: b applied first.
sQuat Multiply(const sQuat& a, const sQuat& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

sKvoRotation ToRotation(const sQuat& q)
{
    const double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // The length is the sine of half the angle, so turns below about 0.002 radians become no
    // rotation about a valid axis, and the divisions below never meet zero.
    if (len < 0.001)
        return sKvoRotation(0, 1, 0, 0);
    const double angle = 2.0 * std::atan2(len, q.w);
    return sKvoRotation(static_cast<float>(q.x / len), static_cast<float>(q.y / len), static_cast<float>(q.z / len),
                        static_cast<float>(angle));
}

} // namespace

void SphS::SetIsActive(bool active, point3 from, point3 to, point3 hitPoint)
{
    if (active) {
        point3 d = to - from;
        if (d.MagSquared() > 0.0f)
            d.Normalize();
        // Drag needs the ray and the pointer position of the press: the ray gives the axis of the
        // turn, the position its amount.
        m_activationDirection = d;
        m_activationFrom = from;
        if (CKvoPickManager* manager = GetPickManager()) {
            m_activationX = manager->GetX();
            m_activationY = manager->GetY();
        }
        // Starting from the offset means that a press released without movement writes the same
        // offset back.
        m_rotation = m_offset;
        m_trackPoint = hitPoint;
    } else if (m_autoOffset) {
        SetOffset(m_rotation);
    }
    CKvoPickSensor::SetIsActive(active, from, to, hitPoint);
}

void SphS::Drag(point3 from, point3, point3 hitPoint)
{
    CKvoPickManager* manager = GetPickManager();
    if (!manager)
        return;
    const float dx = static_cast<float>(manager->GetX() - m_activationX);
    const float dy = static_cast<float>(manager->GetY() - m_activationY);
    // The shift of the ray's start since the press gives the direction of the drag. At the press
    // itself it is zero, so the first Drag sends nothing.
    point3 v = from - m_activationFrom;
    if (v.Mag() <= 1e-6f)
        return;
    v.Normalize();
    const point3& r = m_activationDirection;
    // The cross product of movement and view direction. Moving along +x while looking along -z
    // gives +y, so the front of the sphere follows the pointer.
    const point3 axis(v.y * r.z - v.z * r.y, v.z * r.x - v.x * r.z, v.x * r.y - v.y * r.x);
    // A hundredth of a radian per pixel of straight distance from the press: 30 across and 40 down
    // make 50 pixels, or 0.5 radians.
    const float angle = std::sqrt(dx * dx + dy * dy) * 0.01f;
    // The drag is always the whole turn since the press and is applied after the offset, so no
    // error builds up from event to event.
    const sQuat drag = ToQuat(sKvoRotation(axis.x, axis.y, axis.z, angle));
    const sQuat offset = ToQuat(m_offset);
    sQuat result;
    if (Tiny(drag))
        result = offset;
    else if (Tiny(offset))
        result = drag;
    else
        result = Multiply(drag, offset);
    m_rotation = ToRotation(result);
    // Off the geometry the hit point is not defined: the last one stays.
    if (m_isOverState)
        m_trackPoint = hitPoint;
    m_trackPointChanged.CallCallbacks(&m_trackPoint);
    sKvoRotation out = m_rotation;
    m_rotationChanged.CallCallbacks(&out);
}
