/*
 * Senses, from the position and direction of the layer's camera, whether the viewer is inside a
 * box or a box is in view, and reports changes through callbacks. Traverse records the node's
 * place in the world, as an inverse matrix for CKvoProximitySensor and as a plain one for
 * CKvoVisibilitySensor; Poll then runs Sense, which works with whatever matrix was recorded last.
 * Sense compares its result with the activity last reported and calls SetActive only on a
 * difference. Both classes share SendActivity, which sends isActive first and then enterTime or
 * exitTime. The member tables expose fields, setters and callback lists to the class registration.
 */
#include "engine/nodes/kvo_view_sensors.h"

#include <cfloat>
#include <iterator>
#include <cmath>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/frustum.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/core/quaternion.h"
#include "engine/host/application.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_update_visitor.h"

using PS = CKvoProximitySensor;
using VS = CKvoVisibilitySensor;

// constinit makes the compiler reject a run-time initializer, so the descriptors are ready before
// dynamic initialization begins in other translation units. The cast fixes the getter's exact
// signature, the one that writes through a pointer.
constinit CKvoClassMember PS::m_fieldcenter = KvoFieldMember(
    "center", eSFVec3f, &KvoGetterOf<static_cast<void (PS::*)(point3*)>(&PS::GetCenter)>, &KvoSetterOf<&PS::SetCenter>);
constinit CKvoClassMember PS::m_fieldsize = KvoFieldMember(
    "size", eSFVec3f, &KvoGetterOf<static_cast<void (PS::*)(point3*)>(&PS::GetSize)>, &KvoSetterOf<&PS::SetSize>);
constinit CKvoClassMember PS::m_methodset_center =
    KvoMethodMember("set_center", eSFVec3f, &KvoSetterOf<&PS::SetCenter>);
constinit CKvoClassMember PS::m_methodset_size = KvoMethodMember("set_size", eSFVec3f, &KvoSetterOf<&PS::SetSize>);
constinit CKvoClassMember PS::m_callbackcenter_changed =
    KvoCallbackMember("center_changed", eSFVec3f, &KvoCallbackListOf<&PS::m_centerChanged>);
constinit CKvoClassMember PS::m_callbacksize_changed =
    KvoCallbackMember("size_changed", eSFVec3f, &KvoCallbackListOf<&PS::m_sizeChanged>);
constinit CKvoClassMember PS::m_callbackposition_changed =
    KvoCallbackMember("position_changed", eSFVec3f, &KvoCallbackListOf<&PS::m_positionChanged>);
constinit CKvoClassMember PS::m_callbackorientation_changed =
    KvoCallbackMember("orientation_changed", eSFRotation, &KvoCallbackListOf<&PS::m_orientationChanged>);
constinit CKvoClassMember PS::m_callbackenterTime =
    KvoCallbackMember("enterTime", eSFTime, &KvoCallbackListOf<&PS::m_enterTime>);
constinit CKvoClassMember PS::m_callbackexitTime =
    KvoCallbackMember("exitTime", eSFTime, &KvoCallbackListOf<&PS::m_exitTime>);

constinit CKvoClassMember VS::m_fieldcenter = KvoFieldMember(
    "center", eSFVec3f, &KvoGetterOf<static_cast<void (VS::*)(point3*)>(&VS::GetCenter)>, &KvoSetterOf<&VS::SetCenter>);
constinit CKvoClassMember VS::m_fieldsize = KvoFieldMember(
    "size", eSFVec3f, &KvoGetterOf<static_cast<void (VS::*)(point3*)>(&VS::GetSize)>, &KvoSetterOf<&VS::SetSize>);
constinit CKvoClassMember VS::m_methodset_center =
    KvoMethodMember("set_center", eSFVec3f, &KvoSetterOf<&VS::SetCenter>);
constinit CKvoClassMember VS::m_methodset_size = KvoMethodMember("set_size", eSFVec3f, &KvoSetterOf<&VS::SetSize>);
constinit CKvoClassMember VS::m_callbackcenter_changed =
    KvoCallbackMember("center_changed", eSFVec3f, &KvoCallbackListOf<&VS::m_centerChanged>);
constinit CKvoClassMember VS::m_callbacksize_changed =
    KvoCallbackMember("size_changed", eSFVec3f, &KvoCallbackListOf<&VS::m_sizeChanged>);
constinit CKvoClassMember VS::m_callbackenterTime =
    KvoCallbackMember("enterTime", eSFTime, &KvoCallbackListOf<&VS::m_enterTime>);
constinit CKvoClassMember VS::m_callbackexitTime =
    KvoCallbackMember("exitTime", eSFTime, &KvoCallbackListOf<&VS::m_exitTime>);

namespace {

// The table for class registration names inherited CKvoNode and CKvoSensor members beside the
// class's own, so a new descriptor has to be added here as well as defined above.
CKvoClassMember* proximityMembers[] = {&CKvoNode::m_fieldmetadata,
                                       &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed,
                                       &PS::m_fieldcenter,
                                       &CKvoSensor::m_fieldenabled,
                                       &PS::m_fieldsize,
                                       &PS::m_methodset_center,
                                       &CKvoSensor::m_methodset_enabled,
                                       &PS::m_methodset_size,
                                       &PS::m_callbackcenter_changed,
                                       &CKvoSensor::m_callbackenabled_changed,
                                       &PS::m_callbacksize_changed,
                                       &CKvoSensor::m_callbackisActive,
                                       &PS::m_callbackposition_changed,
                                       &PS::m_callbackorientation_changed,
                                       &PS::m_callbackenterTime,
                                       &PS::m_callbackexitTime};

// Same layout as the proximity table, but without position_changed and orientation_changed, since
// this sensor reports only activity and its times.
CKvoClassMember* visibilityMembers[] = {&CKvoNode::m_fieldmetadata,
                                        &CKvoNode::m_methodset_metadata,
                                        &CKvoNode::m_callbackmetadata_changed,
                                        &VS::m_fieldcenter,
                                        &CKvoSensor::m_fieldenabled,
                                        &VS::m_fieldsize,
                                        &VS::m_methodset_center,
                                        &CKvoSensor::m_methodset_enabled,
                                        &VS::m_methodset_size,
                                        &VS::m_callbackcenter_changed,
                                        &CKvoSensor::m_callbackenabled_changed,
                                        &VS::m_callbacksize_changed,
                                        &CKvoSensor::m_callbackisActive,
                                        &VS::m_callbackenterTime,
                                        &VS::m_callbackexitTime};

// The camera of the node's layer; null without a layer or camera.
CKvoCamera* SensorLayerCamera(CKvoNode* node)
{
    CKvoLayer* layer = node->GetLayer();
    return layer ? layer->GetCamera() : nullptr;
}

double SensorClockNow(cApplication* app)
{
    // Without an application or a clock the time is 0.0, so enterTime and exitTime still have a
    // value to send.
    CKvoTime* clock = app ? app->GetClock() : nullptr;
    return clock ? clock->GetCurrentTime() : 0.0;
}

bool DiffersByMilli(const point3& a, const point3& b)
{
    // Compares axis by axis, not by distance: a difference of 0.0009 on all three axes counts as
    // equal, while 0.002 on a single one counts as different.
    return std::fabs(a.x - b.x) >= 0.001f || std::fabs(a.y - b.y) >= 0.001f || std::fabs(a.z - b.z) >= 0.001f;
}


// isActive with the new state; then, in a world, enterTime or exitTime with
// the clock's time, and the state kept. True when the state changed.
bool SendActivity(CKvoSensor* sensor, CKvoCallbackList& isActive, CKvoCallbackList& enter, CKvoCallbackList& exit,
                  std::uint8_t& state, bool active)
{
    // Repeating the current state sends nothing, so a caller may pass the sensed value without
    // checking it first.
    if (active == (state != 0))
        return false;
    isActive.CallCallbacks(&active);
    if (!sensor->GetWorld())
        return false;
    double t = SensorClockNow(sensor->GetApp());
    (active ? enter : exit).CallCallbacks(&t);
    // The state is written after the callbacks, so a handler that asks IsActive() during isActive,
    // enterTime or exitTime still gets the previous value.
    state = active ? 1 : 0;
    return true;
}

} // namespace

// The count comes from the array itself, so it follows the table when entries are added or
// removed.
KVO_IMPLEMENT_CLASS(CKvoProximitySensor, CKvoSensor, &KvoCreate<CKvoProximitySensor>, proximityMembers,
                    static_cast<std::int32_t>(std::size(proximityMembers)))
KVO_IMPLEMENT_CLASS(CKvoVisibilitySensor, CKvoSensor, &KvoCreate<CKvoVisibilitySensor>, visibilityMembers,
                    static_cast<std::int32_t>(std::size(visibilityMembers)))

CKvoProximitySensor::CKvoProximitySensor() : CKvoSensor(true), m_inverseWorld(matrix4::Identity) {}

CKvoProximitySensor::~CKvoProximitySensor() = default;

void CKvoProximitySensor::Realize()
{
    CKvoSensor::Realize();
    m_camera = SensorLayerCamera(this);
    // Element 10 is the z term on the diagonal, so -1 mirrors local z in the initial identity
    // matrix. That matrix serves until Traverse records an inverse; m_flip stays set and makes
    // Sense look along the reversed direction.
    if (GetWorld() && m_app && m_app->GetOptions(eKvoOptionCoordinateSwitch) == 1) {
        m_inverseWorld.m[10] = -1.0f;
        m_flip = 1;
    }
}

void CKvoProximitySensor::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    matrix4 world;
    visitor->GetWorldMatrix(&world);
    // Inverts into a local matrix, because a failed inversion must not leave partial results in
    // m_inverseWorld. InvertMatrix4 returns 0 on success.
    matrix4 inverse;
    // A singular place keeps the last inverse.
    if (InvertMatrix4(inverse.m, world) == 0)
        m_inverseWorld = inverse;
    CKvoSensor::Traverse(visitor);
}

void CKvoProximitySensor::Poll()
{
    Sense();
}

void CKvoProximitySensor::Sense()
{
    // Pending field changes are handled before the box is built from m_center and m_size.
    if (IsChanged())
        Update();
    CKvoBoundingBox box;
    box.SetCenterSize(m_center, m_size);
    point3 min, max;
    box.GetMinMax(min, max);
    // The camera may have been made after the sensor was realized.
    if (!m_camera)
        m_camera = SensorLayerCamera(this);
    // With no camera there is nothing to compare, so the last reported activity stands and no
    // callback runs.
    if (!m_camera)
        return;
    point3 P = m_camera->GetPosition(), D, U;
    m_camera->GetOrientation(&D, &U);
    const matrix4& M = m_inverseWorld;
    // Directions go through the matrix as points, so the image of the origin is subtracted to
    // remove the translation. With a shift of (5,0,0), direction (0,0,1) becomes (5,0,1), and
    // minus (5,0,0) it is (0,0,1) again.
    const point3 O = M * point3(0, 0, 0);
    const point3 p = M * P;
    point3 d = M * D - O;
    point3 u = M * U - O;
    // Scale in the matrix changes the length, so both vectors are brought back to unit length; a
    // zero vector is left alone, as it has no direction to normalize.
    if (d.MagSquared() > 0.0f)
        d.Normalize();
    if (u.MagSquared() > 0.0f)
        u.Normalize();
    // The test runs in the sensor's own coordinates, so the box stays axis-aligned however the
    // node is rotated. The faces belong to the box: with x from -1 to 1, a viewer at exactly x = 1
    // is inside.
    const bool inside = min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    if (!inside) {
        m_insideNow = 0;
    } else {
        m_position = p;
        // Outside a world the position is kept for GetPosition(), but orientation, activity and
        // callbacks are left untouched.
        if (!GetWorld())
            return;
        // ObjectLookAt needs a target point, not a direction, so one is made a unit step from the
        // viewer, backwards when m_flip is set.
        const point3 target = m_flip ? p - d : p + d;
        matrix4 look = matrix4::ObjectLookAt(p, target, u);
        sKvoQuaternion q;
        QuaternionFromMatrix(q, look);
        sKvoRotation r = QuaternionToRotation(q);
        // The same rotation, given with the axis nearest the up vector.
        if (DiffersByMilli(point3(r.x, r.y, r.z), u)) {
            // Negating both axis and angle describes the same rotation: 90 degrees about +y equals
            // -90 degrees about -y. All four values must change together.
            r.x = -r.x;
            r.y = -r.y;
            r.z = -r.z;
            r.angle = -r.angle;
        }
        m_orientation = r;
        m_insideNow = 1;
    }
    // m_insideNow is this poll's result and m_isActiveValue the last reported one. Activity goes
    // out before position and orientation, so listeners hear of the entry before the first values.
    if ((m_insideNow != 0) != (m_isActiveValue != 0))
        SetActive(m_insideNow != 0);
    if (!m_insideNow)
        return;
    // m_lastPosition moves only when a position is sent, so slow drift adds up instead of being
    // lost: at 0.0004 per poll along x, the third poll reaches 0.0012 and is reported.
    if (DiffersByMilli(m_position, m_lastPosition)) {
        m_lastPosition = m_position;
        m_positionChanged.CallCallbacks(&m_position);
    }
    const sKvoRotation& a = m_orientation;
    const sKvoRotation& b = m_lastOrientation;
    // The axis has the same 0.001 tolerance, but the angle is compared exactly, so the smallest
    // turn is reported.
    if (DiffersByMilli(point3(a.x, a.y, a.z), point3(b.x, b.y, b.z)) || a.angle != b.angle) {
        m_lastOrientation = m_orientation;
        m_orientationChanged.CallCallbacks(&m_orientation);
    }
}

void CKvoProximitySensor::SetActive(bool active)
{
    // Goes on to the reset only after a completed exit; an entry, an unchanged state or a missing
    // world ends here.
    if (!SendActivity(this, m_isActive, m_enterTime, m_exitTime, m_isActiveValue, active) || active)
        return;
    // Both positions return to their starting value, so the next entry reports its position unless
    // it lies within 0.001 of this value on every axis. The last orientation is kept, so an
    // unchanged one is not sent again.
    m_position = point3(1e-5f, 1e-5f, 1e-5f);
    m_lastPosition = m_position;
}

void CKvoProximitySensor::SetCenter(point3 value)
{
    // The value is stored before the callbacks run, and they receive the address of the member, so
    // listeners see the new center.
    m_center = value;
    SetMatrixDirty();
    m_centerChanged.CallCallbacks(&m_center);
}

void CKvoProximitySensor::GetCenter(point3* out)
{
    *out = m_center;
}

void CKvoProximitySensor::GetCenter2(point3* out)
{
    // Unlike GetCenter, which needs a valid pointer, this variant accepts null and then does
    // nothing.
    if (out)
        *out = m_center;
}

void CKvoProximitySensor::SetSize(point3 value)
{
    m_size = value;
    SetMatrixDirty();
    m_sizeChanged.CallCallbacks(&m_size);
}

void CKvoProximitySensor::GetSize(point3* out)
{
    *out = m_size;
}

void CKvoProximitySensor::GetSize2(point3* out)
{
    if (out)
        *out = m_size;
}

CKvoVisibilitySensor::CKvoVisibilitySensor() : CKvoSensor(true), m_world(matrix4::Identity) {}

CKvoVisibilitySensor::~CKvoVisibilitySensor() = default;

void CKvoVisibilitySensor::Realize()
{
    CKvoSensor::Realize();
}

void CKvoVisibilitySensor::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    // Kept as a forward matrix, not inverted, because Sense carries the box out to world space
    // instead of bringing the camera in.
    visitor->GetWorldMatrix(&m_world);
    CKvoSensor::Traverse(visitor);
}

void CKvoVisibilitySensor::Poll()
{
    Sense();
}

void CKvoVisibilitySensor::Sense()
{
    if (IsChanged())
        Update();
    // The camera is looked up on every call and not cached, so a change of the layer's camera
    // takes effect at the next poll.
    CKvoCamera* camera = SensorLayerCamera(this);
    if (!camera)
        return;
    const CKvoFrustum& frustum = camera->GetFrustum();
    // The box is held as one corner and its three neighbours along the axes. Center (0,0,0) and
    // size (2,2,2) give corner (-1,-1,-1) and px (1,-1,-1). Transforming these four points keeps
    // rotation and shear, which a minimum and maximum would lose.
    point3 corner = m_center - m_size * 0.5f;
    point3 px = corner + point3(m_size.x, 0, 0);
    point3 py = corner + point3(0, m_size.y, 0);
    point3 pz = corner + point3(0, 0, m_size.z);
    // A corner at FLT_MAX is passed on as it is, since multiplying such a value could overflow to
    // infinity.
    if (corner.x != FLT_MAX) {
        corner = m_world * corner;
        px = m_world * px;
        py = m_world * py;
        pz = m_world * pz;
    }
    CKvoBoundingBox box;
    box.m_points[0] = corner;
    box.m_points[1] = px;
    box.m_points[2] = py;
    box.m_points[3] = pz;
    // Whatever the frustum does not rule out counts as visible, so a box does not have to be
    // wholly in view to activate the sensor.
    const bool visible = !frustum.IsBoxOutside(box);
    m_visibleNow = visible ? 1 : 0;
    if (visible != (m_isActiveValue != 0))
        SetActive(visible);
}

void CKvoVisibilitySensor::SetActive(bool active)
{
    // The result is not needed, because unlike the proximity sensor there is no position to reset
    // on exit.
    SendActivity(this, m_isActive, m_enterTime, m_exitTime, m_isActiveValue, active);
}

void CKvoVisibilitySensor::SetCenter(point3 value)
{
    m_center = value;
    SetMatrixDirty();
    m_centerChanged.CallCallbacks(&m_center);
}

void CKvoVisibilitySensor::GetCenter(point3* out)
{
    *out = m_center;
}

void CKvoVisibilitySensor::GetCenter2(point3* out)
{
    if (out)
        *out = m_center;
}

void CKvoVisibilitySensor::SetSize(point3 value)
{
    // As with the center, the order is store, mark the matrix dirty, then notify with the member's
    // address.
    m_size = value;
    SetMatrixDirty();
    m_sizeChanged.CallCallbacks(&m_size);
}

void CKvoVisibilitySensor::GetSize(point3* out)
{
    *out = m_size;
}

void CKvoVisibilitySensor::GetSize2(point3* out)
{
    if (out)
        *out = m_size;
}
