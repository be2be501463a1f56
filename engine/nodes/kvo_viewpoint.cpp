/*
 * Places the layer's camera from a position and orientation in the scene, combined with an offset
 * the user has moved away from it. Setters store a value and mark the node changed; Traverse
 * records the world matrix; Update builds the model matrix, joins the two and, while the node is
 * bound, passes the result to the viewer's animation or straight to the camera. SetBind decides
 * beforehand whether the offset is cleared or taken from the present camera. SaveUserOffsets
 * inverts the matrices left by the last Update and Traverse, so its result depends on both having
 * run.
 */
#include "engine/nodes/kvo_viewpoint.h"

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/host/application.h"
#include "engine/host/kvo_viewer.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_update_visitor.h"

using VP = CKvoViewpoint;

// The casts choose the const getter that writes through a pointer, and constinit guarantees that
// the descriptors need no run-time initialization, so other static objects can refer to them at
// any point of start-up.
constinit CKvoClassMember VP::m_fieldfieldOfView =
    KvoFieldMember("fieldOfView", eSFFloat, &KvoGetterOf<static_cast<void (VP::*)(float*) const>(&VP::GetFieldOfView)>,
                   &KvoSetterOf<&VP::SetFieldOfView>);
constinit CKvoClassMember VP::m_fieldjump = KvoFieldMember(
    "jump", eSFBool, &KvoGetterOf<static_cast<void (VP::*)(bool*) const>(&VP::GetJump)>, &KvoSetterOf<&VP::SetJump>);
constinit CKvoClassMember VP::m_fieldorientation =
    KvoFieldMember("orientation", eSFRotation,
                   &KvoGetterOf<static_cast<void (VP::*)(sKvoRotation*) const>(&VP::GetOrientation)>,
                   &KvoSetterOf<&VP::SetOrientation>);
constinit CKvoClassMember VP::m_fieldposition =
    KvoFieldMember("position", eSFVec3f, &KvoGetterOf<static_cast<void (VP::*)(point3*) const>(&VP::GetPosition)>,
                   &KvoSetterOf<&VP::SetPosition>);
constinit CKvoClassMember VP::m_fielddescription =
    KvoFieldMember("description", eSFString,
                   &KvoGetterOf<static_cast<void (VP::*)(CKvoString**) const>(&VP::GetDescription)>,
                   &KvoSetterOf<&VP::SetDescription>);
constinit CKvoClassMember VP::m_fieldcenterOfRotation =
    KvoFieldMember("centerOfRotation", eSFVec3f,
                   &KvoGetterOf<static_cast<void (VP::*)(point3*) const>(&VP::GetCenterOfRotation)>,
                   &KvoSetterOf<&VP::SetCenterOfRotation>);
constinit CKvoClassMember VP::m_methodset_fieldOfView =
    KvoMethodMember("set_fieldOfView", eSFFloat, &KvoSetterOf<&VP::SetFieldOfView>);
constinit CKvoClassMember VP::m_methodset_jump = KvoMethodMember("set_jump", eSFBool, &KvoSetterOf<&VP::SetJump>);
constinit CKvoClassMember VP::m_methodset_orientation =
    KvoMethodMember("set_orientation", eSFRotation, &KvoSetterOf<&VP::SetOrientation>);
constinit CKvoClassMember VP::m_methodset_position =
    KvoMethodMember("set_position", eSFVec3f, &KvoSetterOf<&VP::SetPosition>);
constinit CKvoClassMember VP::m_methodset_description =
    KvoMethodMember("set_description", eSFString, &KvoSetterOf<&VP::SetDescription>);
constinit CKvoClassMember VP::m_methodset_centerOfRotation =
    KvoMethodMember("set_centerOfRotation", eSFVec3f, &KvoSetterOf<&VP::SetCenterOfRotation>);
constinit CKvoClassMember VP::m_callbackfieldOfView_changed =
    KvoCallbackMember("fieldOfView_changed", eSFFloat, &KvoCallbackListOf<&VP::m_fieldOfViewChanged>);
constinit CKvoClassMember VP::m_callbackjump_changed =
    KvoCallbackMember("jump_changed", eSFBool, &KvoCallbackListOf<&VP::m_jumpChanged>);
constinit CKvoClassMember VP::m_callbackorientation_changed =
    KvoCallbackMember("orientation_changed", eSFRotation, &KvoCallbackListOf<&VP::m_orientationChanged>);
constinit CKvoClassMember VP::m_callbackposition_changed =
    KvoCallbackMember("position_changed", eSFVec3f, &KvoCallbackListOf<&VP::m_positionChanged>);
constinit CKvoClassMember VP::m_callbackdescription_changed =
    KvoCallbackMember("description_changed", eSFString, &KvoCallbackListOf<&VP::m_descriptionChanged>);
constinit CKvoClassMember VP::m_callbackcenterOfRotation_changed =
    KvoCallbackMember("centerOfRotation_changed", eSFVec3f, &KvoCallbackListOf<&VP::m_centerOfRotationChanged>);

namespace {
// Lists the inherited metadata and binding members together with the viewpoint's own, since
// registration receives this single table. The count passed below is computed from the array and
// follows its length.
CKvoClassMember* viewpointMembers[] = {&CKvoNode::m_fieldmetadata,
                                       &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed,
                                       &VP::m_fieldfieldOfView,
                                       &VP::m_fieldjump,
                                       &VP::m_fieldorientation,
                                       &VP::m_fieldposition,
                                       &VP::m_fielddescription,
                                       &VP::m_fieldcenterOfRotation,
                                       &CKvoBindableNode::m_methodset_bind,
                                       &VP::m_methodset_fieldOfView,
                                       &VP::m_methodset_jump,
                                       &VP::m_methodset_orientation,
                                       &VP::m_methodset_position,
                                       &VP::m_methodset_description,
                                       &VP::m_methodset_centerOfRotation,
                                       &CKvoBindableNode::m_callbackbindTime,
                                       &VP::m_callbackfieldOfView_changed,
                                       &CKvoBindableNode::m_callbackisBound,
                                       &VP::m_callbackjump_changed,
                                       &VP::m_callbackorientation_changed,
                                       &VP::m_callbackposition_changed,
                                       &VP::m_callbackdescription_changed,
                                       &VP::m_callbackcenterOfRotation_changed};

// The point as a row vector through the matrix taken as floats.
point3D Through(const matrix4& m, const point3D& p)
{
    // Narrows the double point to float for the product and widens the result again, so the
    // precision is that of matrix4.
    return point3D(m * point3(p));
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoViewpoint, CKvoBindableNode, &KvoCreate<CKvoViewpoint>, viewpointMembers,
                    static_cast<std::int32_t>(sizeof viewpointMembers / sizeof viewpointMembers[0]))

CKvoViewpoint::CKvoViewpoint()
    : m_orientation(0, 0, 1, 0), m_position(0, 0, 10), m_description(new CKvoString("")),
      m_centerOfRotation(0, 0, 0), m_userPosition(0, 0, 0), m_userDirection(0, 0, 1), m_userUp(0, 1, 0),
      m_worldMatrix(matrix4D::Identity), m_modelMatrix(matrix4D::Identity)
{
}

CKvoViewpoint::~CKvoViewpoint()
{
    // No null check is needed: the constructor creates a string and SetDescription refuses null,
    // so the node holds one reference throughout its life.
    m_description->UnRef();
}

void CKvoViewpoint::Realize()
{
    // A node without a layer is still realized, but is not added to a layer's viewpoints.
    if (CKvoLayer* layer = GetLayer())
        layer->AddViewpoint(this);
    CKvoBindableNode::Realize();
}

void CKvoViewpoint::Update()
{
    CKvoWorld* world = GetWorld();
    // Returns with the changed mark still set, so the pending change is not lost while the node is
    // outside a world.
    if (!world)
        return;
    cApplication* app = world->GetApp();
    // A missing application counts as flipped. The flag selects the viewing direction before
    // rotation: -z when flipped, +z otherwise.
    const bool flipped = !app || app->GetOptions(0) == 1;
    point3D up(0, 1, 0);
    point3D dir(0, 0, flipped ? -1.0 : 1.0);
    const matrix4D r = matrix4D::AxisAngle(
        point3D(m_orientation.x, m_orientation.y, m_orientation.z), static_cast<double>(m_orientation.angle));
    const point3D origin(0, 0, 0);
    // Rotates up and direction as points and subtracts the rotated origin, so that only the linear
    // part of the matrix acts on them.
    up = (r * up) - (r * origin);
    dir = (r * dir) - (r * origin);
    up.Normalize();
    dir.Normalize();
    const point3D position(m_position);
    // Built whether or not the node is bound, because SaveUserOffsets needs this matrix when the
    // viewpoint is about to be bound.
    m_modelMatrix.ToObjectLookAt(position, position + dir, up);
    // Points are row vectors here, so the left matrix acts first: viewpoint space to the node's
    // local space, then to the world.
    const matrix4D c = m_modelMatrix * m_worldMatrix;
    // The user offset is given in viewpoint space. With the cleared offset (0,0,0), the default
    // position (0,0,10) and an identity world matrix, the camera lands at (0,0,10); moving the
    // node's parent carries the offset along.
    const point3D cameraPosition = c * m_userPosition;
    point3D cameraDirection = (c * m_userDirection) - (c * origin);
    point3D cameraUp = (c * m_userUp) - (c * origin);
    // A scaled world matrix would stretch these vectors, so they are made unit length before they
    // reach the camera.
    cameraDirection.Normalize();
    cameraUp.Normalize();
    CKvoLayer* layer = GetLayer();
    CKvoCamera* camera = layer ? layer->GetCamera() : nullptr;
    // Only a bound viewpoint may touch the camera; otherwise the viewpoints of one layer would
    // overwrite each other's view.
    if (m_bound && camera) {
        camera->SetFieldOfView(m_fieldOfView);
        CKvoViewer* viewer = app ? app->GetViewer() : nullptr;
        // The viewer gets the target only if it animates transitions, and it may decline by
        // returning false. In both remaining cases the camera is set at once. The field of view
        // above is not part of the animation and changes immediately.
        const bool animated = viewer && viewer->AnimateTransitions() &&
                              viewer->SetAnimationTarget(cameraPosition, cameraDirection, cameraUp);
        if (!animated) {
            camera->SetPosition(point3(cameraPosition));
            camera->SetOrientation(point3(cameraDirection), point3(cameraUp));
        }
    }
    ClearChanged();
}

void CKvoViewpoint::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    matrix4 world;
    visitor->GetWorldMatrix(&world);
    // Only records the matrix; the camera follows when Update next runs. With several paths to the
    // node, the last one traversed remains.
    m_worldMatrix = matrix4D(world);
}

void CKvoViewpoint::SetBind(bool value)
{
    // With jump the offset is cleared, so the view moves to the viewpoint itself. Without it the
    // offset is taken from the present camera, so the view stays where it is: a camera at (0,0,15)
    // stays there although the viewpoint is at (0,0,10). Unbinding leaves the offset alone. This
    // comes before the base call so that binding already finds the right offset.
    if (value && m_jump)
        Restore();
    else if (value)
        SaveUserOffsets();
    CKvoBindableNode::SetBind(value);
}

void CKvoViewpoint::SaveUserOffsets()
{
    CKvoLayer* layer = GetLayer();
    CKvoCamera* camera = layer ? layer->GetCamera() : nullptr;
    // Without a camera the earlier offset is kept.
    if (!camera)
        return;
    point3 direction, up;
    camera->GetOrientation(&direction, &up);
    SaveUserOffsets(camera->GetPosition(), direction, up);
}

void CKvoViewpoint::SaveUserOffsets(const point3& position, const point3& direction, const point3& up)
{
    matrix4D inverse;
    // Inverts the same product that Update applies, so that putting the saved offset through
    // Update gives back the camera passed in, up to float rounding. A change to the order of the
    // factors must be made in both places.
    InvertMatrix4D(inverse.m, m_modelMatrix * m_worldMatrix);
    const matrix4 m(inverse);
    const point3D origin = Through(m, point3D(0, 0, 0));
    m_userPosition = Through(m, point3D(position));
    // The image of the origin is subtracted to drop the translation, as in Update, since a
    // direction must not depend on where the viewpoint stands.
    m_userDirection = Through(m, point3D(direction)) - origin;
    m_userUp = Through(m, point3D(up)) - origin;
    // The inverse carries the reciprocal of any world scale, so the lengths are reset: under a
    // scale of 2 a unit direction would come out 0.5 long.
    m_userDirection.Normalize();
    m_userUp.Normalize();
}

void CKvoViewpoint::Restore()
{
    // The neutral offset, equal to the constructor's values: no displacement, looking along +z of
    // viewpoint space with +y up. The flipped convention needs no case here, since Update has
    // already put it into the model matrix.
    m_userPosition = point3D(0, 0, 0);
    m_userDirection = point3D(0, 0, 1);
    m_userUp = point3D(0, 1, 0);
}

void CKvoViewpoint::SetFieldOfView(float value)
{
    // The value reaches the camera in Update, and only while the viewpoint is bound.
    m_fieldOfView = value;
    SetChanged();
}

void CKvoViewpoint::SetJump(bool value)
{
    // Read at the next SetBind(true); changing it while bound does not move the camera or alter
    // the saved offset.
    m_jump = value;
    SetChanged();
}

void CKvoViewpoint::SetOrientation(sKvoRotation value)
{
    m_orientation = value;
    // Marked changed before the listeners run, so a handler already finds the node with its new
    // value and awaiting an update.
    SetChanged();
    m_orientationChanged.CallCallbacks(&m_orientation);
}

void CKvoViewpoint::SetPosition(point3 value)
{
    m_position = value;
    SetChanged();
    m_positionChanged.CallCallbacks(&m_position);
}

void CKvoViewpoint::SetDescription(CKvoString* value)
{
    if (!value)
        return;
    // The new string is referenced before the old one is released. If both are the same object,
    // releasing first could destroy it while it is still in use.
    value->Ref();
    m_description->UnRef();
    m_description = value;
    SetChanged();
}

void CKvoViewpoint::SetCenterOfRotation(point3 value)
{
    // Stored and announced here, but not used by Update, so it does not affect where the camera is
    // placed.
    m_centerOfRotation = value;
    SetChanged();
    m_centerOfRotationChanged.CallCallbacks(&m_centerOfRotation);
}
