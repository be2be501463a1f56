/*
 * Works out, on each traversal, a rotation that faces a group's children to the viewer, and
 * switches the visitor's collide flag off around the children of a group that does not collide. A
 * private sensor reports viewer movement through two callbacks, which mark the Billboard's matrix
 * dirty. Traverse then swaps the turned matrix into the visitor for the children and puts the old
 * one back. Both groups change state that the visitor shares with the rest of the walk, so each
 * restores what it changed before returning.
 */
#include "engine/nodes/kvo_billboard.h"

#include <algorithm>
#include <cfloat>
#include <iterator>
#include <cmath>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_view_sensors.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_update_visitor.h"

using BB = CKvoBillboard;
using CO = CKvoCollision;

// constinit makes the compiler reject an initializer that needs run-time work, so these records
// are filled in before any dynamic initializer can read them.
constinit CKvoClassMember BB::m_fieldaxisOfRotation =
    KvoFieldMember("axisOfRotation", eSFVec3f,
                   &KvoGetterOf<static_cast<void (BB::*)(point3*)>(&BB::GetAxisOfRotation)>,
                   &KvoSetterOf<&BB::SetAxisOfRotation>);
constinit CKvoClassMember BB::m_methodset_axisOfRotation =
    KvoMethodMember("set_axisOfRotation", eSFVec3f, &KvoSetterOf<&BB::SetAxisOfRotation>);
constinit CKvoClassMember BB::m_callbackaxisOfRotation_changed =
    KvoCallbackMember("axisOfRotation_changed", eSFVec3f, &KvoCallbackListOf<&BB::m_axisOfRotationChanged>);

// The cast picks the overload that writes through a pointer; the class also has a const GetCollide
// that returns the flag.
constinit CKvoClassMember CO::m_fieldcollide =
    KvoFieldMember("collide", eSFBool, &KvoGetterOf<static_cast<void (CO::*)(bool*)>(&CO::GetCollide)>,
                   &KvoSetterOf<&CO::SetCollide>);
constinit CKvoClassMember CO::m_fieldproxy =
    KvoFieldMember("proxy", eSFNode, &KvoGetterOf<&CO::GetProxy>, &KvoSetterOf<&CO::SetProxy>);
constinit CKvoClassMember CO::m_methodset_collide =
    KvoMethodMember("set_collide", eSFBool, &KvoSetterOf<&CO::SetCollide>);
constinit CKvoClassMember CO::m_callbackcollide_changed =
    KvoCallbackMember("collide_changed", eSFBool, &KvoCallbackListOf<&CO::m_collideChanged>);
constinit CKvoClassMember CO::m_callbackcollideTime =
    KvoCallbackMember("collideTime", eSFTime, &KvoCallbackListOf<&CO::m_collideTime>);

namespace {

CKvoClassMember* billboardMembers[] = {&CKvoNode::m_fieldmetadata,
                                       &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed,
                                       &BB::m_fieldaxisOfRotation,
                                       &CKvoGroup::m_fieldbboxCenter,
                                       &CKvoGroup::m_fieldbboxSize,
                                       &CKvoGroup::m_fieldchildren,
                                       &CKvoGroup::m_methodaddChildren,
                                       &CKvoGroup::m_methodremoveChildren,
                                       &BB::m_methodset_axisOfRotation,
                                       &CKvoGroup::m_methodset_bboxCenter,
                                       &CKvoGroup::m_methodset_bboxSize,
                                       &CKvoGroup::m_methodset_children,
                                       &BB::m_callbackaxisOfRotation_changed,
                                       &CKvoGroup::m_callbackbboxCenter_changed,
                                       &CKvoGroup::m_callbackbboxSize_changed,
                                       &CKvoGroup::m_callbackchildren_changed};

CKvoClassMember* collisionMembers[] = {&CKvoNode::m_fieldmetadata,
                                       &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed,
                                       &CKvoGroup::m_fieldbboxCenter,
                                       &CKvoGroup::m_fieldbboxSize,
                                       &CKvoGroup::m_fieldchildren,
                                       &CO::m_fieldcollide,
                                       &CO::m_fieldproxy,
                                       &CKvoGroup::m_methodaddChildren,
                                       &CKvoGroup::m_methodremoveChildren,
                                       &CKvoGroup::m_methodset_bboxCenter,
                                       &CKvoGroup::m_methodset_bboxSize,
                                       &CKvoGroup::m_methodset_children,
                                       &CO::m_methodset_collide,
                                       &CKvoGroup::m_callbackbboxCenter_changed,
                                       &CKvoGroup::m_callbackbboxSize_changed,
                                       &CKvoGroup::m_callbackchildren_changed,
                                       &CO::m_callbackcollide_changed,
                                       &CO::m_callbackcollideTime};

// Each component is tested by itself, so (0.0005, 0, 0) counts as zero while (0, 0.002, 0) is
// still an axis. An axis that passes as non-zero is long enough to normalize.
bool IsZeroAxis(const point3& v)
{
    return std::fabs(v.x) < 0.001f && std::fabs(v.y) < 0.001f && std::fabs(v.z) < 0.001f;
}

void OnBillboardViewerMoved(CKvoObject*, CKvoClassMember*, void*, void* billboard)
{
    static_cast<CKvoBillboard*>(billboard)->SetMatrixDirty();
}

// About an axis the rotation depends on the viewer's position alone, so a turn of the head matters
// only to a screen-aligned Billboard, whose rotation is built from the camera's direction and up
// vector.
void OnBillboardViewerTurned(CKvoObject*, CKvoClassMember*, void*, void* billboard)
{
    auto* b = static_cast<CKvoBillboard*>(billboard);
    if (b->IsScreenAligned())
        b->SetMatrixDirty();
}

} // namespace

// The count comes from the table itself, so a new entry needs no second edit here.
KVO_IMPLEMENT_CLASS(CKvoBillboard, CKvoGroup, &KvoCreate<CKvoBillboard>, billboardMembers, static_cast<std::int32_t>(std::size(billboardMembers)))
KVO_IMPLEMENT_CLASS(CKvoCollision, CKvoGroup, &KvoCreate<CKvoCollision>, collisionMembers, static_cast<std::int32_t>(std::size(collisionMembers)))

CKvoBillboard::CKvoBillboard() : m_sensor(new CKvoProximitySensor)
{
    // Both callbacks get this Billboard as their user pointer and cast it back without a check, so
    // it must be registered as exactly this type.
    m_sensor->SetOwnerNode(this);
    m_sensor->AddCallback(&CKvoProximitySensor::m_callbackposition_changed, &OnBillboardViewerMoved, this);
    m_sensor->AddCallback(&CKvoProximitySensor::m_callbackorientation_changed, &OnBillboardViewerTurned, this);
    // The largest float on every side keeps the viewer inside the sensor's box wherever it goes,
    // so movement is reported at any distance.
    m_sensor->SetSize(point3(FLT_MAX, FLT_MAX, FLT_MAX));
}

CKvoBillboard::~CKvoBillboard()
{
    m_sensor->UnRef();
}

bool CKvoBillboard::IsScreenAligned() const
{
    return IsZeroAxis(m_axisOfRotation);
}

// The constructor does not put the sensor among the children, so realize and the three traversal
// steps are each passed on to it by hand.
void CKvoBillboard::Realize()
{
    CKvoGroup::Realize();
    m_sensor->Realize();
}

void CKvoBillboard::PreTraverse()
{
    CKvoGroup::PreTraverse();
    m_sensor->PreTraverse();
}

void CKvoBillboard::PostTraverse()
{
    CKvoGroup::PostTraverse();
    m_sensor->PostTraverse();
}

void CKvoBillboard::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor || !TestStateBits(eKvoStateTraverse))
        return;
    // The sensor goes first, while the visitor still holds the unturned matrix; after the swap its
    // own place would turn with the children.
    m_sensor->Traverse(visitor);
    matrix4 world;
    visitor->GetWorldMatrix(&world);
    matrix4 turned = ComputeRotation(world) * world;
    visitor->SetWorldMatrix(&turned);
    CKvoGroup::Traverse(visitor);
    // Nodes visited after this one would otherwise inherit the turn.
    visitor->SetWorldMatrix(&world);
}

matrix4 CKvoBillboard::ComputeRotation(const matrix4& world)
{
    CKvoLayer* layer = GetLayer();
    CKvoCamera* camera = layer ? layer->GetCamera() : nullptr;
    if (!camera)
        return matrix4::Identity;
    matrix4 inverse;
    // A world matrix without an inverse, such as one with a zero scale, leaves the children
    // unturned.
    if (InvertMatrix4(inverse.m, world) != 0)
        return matrix4::Identity;
    // Where the world's origin lands in local space. Subtracting it from a transformed direction
    // takes out the translation, which must not affect directions.
    const point3 origin = inverse * point3(0, 0, 0);
    if (!IsScreenAligned()) {
        // The direction from the Billboard's origin to the viewer, local.
        point3 v = inverse * camera->GetPosition();
        if (v.MagSquared() == 0.0f)
            return matrix4::Identity;
        v.Normalize();
        const point3 a = m_axisOfRotation.Normalized();
        // Normal of the plane through the axis and the viewer. Both inputs have length one, so its
        // squared length is the squared sine of the angle between them: the 0.001 limit gives up
        // within about 1.8 degrees of the axis, where the plane is ill defined.
        point3 n = Cross(a, v);
        // The viewer on the axis line.
        if (Dot(n, n) < 0.001f)
            return matrix4::Identity;
        n.Normalize();
        CKvoWorld* w = GetWorld();
        if (!w)
            return matrix4::Identity;
        cApplication* app = w->GetApp();
        // The local direction that is to face the viewer; the coordinate switch option flips its
        // sign.
        const point3 z = app && app->GetOptions(eKvoOptionCoordinateSwitch) == 1 ? point3(0, 0, 1) : point3(0, 0, -1);
        float angle = 0.0f;
        // When the facing direction is the axis itself no turn about it can move it, so the angle
        // stays 0.
        if (Dot(z - a, z - a) >= 0.001f) {
            // The facing direction laid into that plane. With axis (0,1,0), z (0,0,1) and the
            // viewer at (5,0,5), n is (0.707,0,-0.707) and q is (0.5,0,0.5), which makes an angle
            // of 45 degrees.
            point3 q = z - Dot(z, n) * n;
            if (q.MagSquared() < 1e-12f) {
                // z is perpendicular to the plane of the axis and the viewer:
                // the limit from either side is a quarter turn toward the
                // viewer.
                angle = 1.5707963f;
                // With axis (0,1,0), z (0,0,1) and the viewer at (5,0,0), the cross product is
                // (0,1,0) and the quarter turn stays positive; at (-5,0,0) it becomes negative.
                if (Dot(a, Cross(z, v)) < 0.0f)
                    angle = -angle;
            } else {
                q.Normalize();
                // The projection can point away from the viewer. For a viewer at (0,0,-5) and z
                // (0,0,1) the flip gives (0,0,-1), hence a half turn.
                if (Dot(q, v) < 0.0f)
                    q = -q;
                // Rounding can push the dot product just past 1, where acos gives NaN; the clamp
                // prevents that. acos also loses the sign, which the cross product against the
                // axis restores.
                angle = std::acos(std::clamp(Dot(z, q), -1.0f, 1.0f));
                if (Dot(a, Cross(z, q)) < 0.0f)
                    angle = -angle;
            }
        }
        return matrix4::AxisAngle(a, angle);
    }
    point3 D, U;
    camera->GetOrientation(&D, &U);
    const point3 b = inverse * D - origin;
    point3 u = inverse * U - origin;
    if (b.MagSquared() == 0.0f || u.MagSquared() == 0.0f)
        return matrix4::Identity;
    // Points back against the view direction, so the children face the screen whatever the
    // viewer's position.
    const point3 n = (-b).Normalized();
    u.Normalize();
    // An up vector along the facing direction fixes no sideways direction for the look-at, so the
    // children then stay unturned.
    if (std::fabs(std::acos(std::clamp(Dot(n, u), -1.0f, 1.0f))) > 0.001f)
        return matrix4::ObjectLookAt(point3(0, 0, 0), n, u);
    return matrix4::Identity;
}

void CKvoBillboard::SetAxisOfRotation(point3 value)
{
    // Stored as given, in any length, since ComputeRotation normalizes it; stored before the
    // callbacks so that listeners reading the node see the new axis.
    m_axisOfRotation = value;
    m_axisOfRotationChanged.CallCallbacks(&m_axisOfRotation);
}

void CKvoBillboard::GetAxisOfRotation(point3* out)
{
    *out = m_axisOfRotation;
}

// Unlike GetAxisOfRotation, accepts a null pointer and then does nothing.
void CKvoBillboard::GetAxisOfRotation2(point3* out)
{
    if (out)
        *out = m_axisOfRotation;
}

CKvoCollision::CKvoCollision() = default;

CKvoCollision::~CKvoCollision()
{
    if (m_proxy)
        KvoNodeObject(m_proxy)->UnRef();
}

void CKvoCollision::Realize()
{
    CKvoGroup::Realize();
    SetChanged();
}

void CKvoCollision::Update()
{
    ClearChanged();
}

void CKvoCollision::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    // The proxy is no child of the group, so it is walked here, under the collide flag as it came
    // in.
    if (m_proxy && TestStateBits(eKvoStateTraverse))
        m_proxy->Traverse(visitor);
    const bool c = visitor->GetCollide();
    // True only if this node is the one to switch the flag off. Inside an outer Collision that
    // already did, the flag arrives false, so an inner one neither turns it on nor restores it to
    // true too early.
    const bool off = c && !m_collide;
    if (off)
        visitor->SetCollide(false);
    CKvoGroup::Traverse(visitor);
    if (off)
        visitor->SetCollide(true);
}

void CKvoCollision::SetCollide(bool value)
{
    m_collide = value ? 1 : 0;
    SetChanged();
    // Listeners get the address of the bool argument, not of the byte-sized member, so the pointer
    // is good only during the call.
    m_collideChanged.CallCallbacks(&value);
}

void CKvoCollision::GetCollide(bool* out)
{
    *out = m_collide != 0;
}

void CKvoCollision::SetProxy(CKvoNode* node)
{
    if (node == m_proxy)
        return;
    // The new proxy is referenced before the old one is released, in case the old one holds the
    // last reference to it.
    if (node)
        KvoNodeObject(node)->Ref();
    if (m_proxy)
        KvoNodeObject(m_proxy)->UnRef();
    m_proxy = node;
}

// The caller gets the bare pointer, without a reference of its own.
void CKvoCollision::GetProxy(CKvoNode** out)
{
    *out = m_proxy;
}
