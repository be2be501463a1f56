/*
 * Places a group's children by a matrix composed from the node's fields, and puts that work off
 * until the node is next traversed. A setter stores its value, marks the bounds dirty and calls
 * the listeners, but leaves the matrix as it was; Traverse calls Update on a changed node before
 * it reads the matrix. The radius, box and path queries read the matrix without composing it
 * themselves. Products run from left to right: in a * b a point goes through a first, which is why
 * a child's matrix stands to the left of its parent's.
 */
#include "engine/nodes/kvo_transform.h"

#include "engine/render/kvo_update_visitor.h"

// constinit makes these entries ready before any dynamic initializer runs, so code that runs at
// start-up in another source file can already use them.
constinit CKvoClassMember CKvoTransform::m_fieldcenter = KvoFieldMember(
    "center", eSFVec3f, &KvoGetterOf<&CKvoTransform::GetCenter>, &KvoSetterOf<&CKvoTransform::SetCenter>);
constinit CKvoClassMember CKvoTransform::m_fieldtranslation =
    KvoFieldMember("translation", eSFVec3f, &KvoGetterOf<&CKvoTransform::GetTranslation>,
                   &KvoSetterOf<&CKvoTransform::SetTranslation>);
constinit CKvoClassMember CKvoTransform::m_fieldscale = KvoFieldMember(
    "scale", eSFVec3f, &KvoGetterOf<&CKvoTransform::GetScale>, &KvoSetterOf<&CKvoTransform::SetScale>);
constinit CKvoClassMember CKvoTransform::m_fieldrotation = KvoFieldMember(
    "rotation", eSFRotation, &KvoGetterOf<&CKvoTransform::GetRotation>, &KvoSetterOf<&CKvoTransform::SetRotation>);
constinit CKvoClassMember CKvoTransform::m_fieldscaleOrientation =
    KvoFieldMember("scaleOrientation", eSFRotation, &KvoGetterOf<&CKvoTransform::GetScaleOrientation>,
                   &KvoSetterOf<&CKvoTransform::SetScaleOrientation>);
// The set_ entries go through the same setters as the fields, so an event and a field write have
// the same effects, callbacks included.
constinit CKvoClassMember CKvoTransform::m_methodset_center =
    KvoMethodMember("set_center", eSFVec3f, &KvoSetterOf<&CKvoTransform::SetCenter>);
constinit CKvoClassMember CKvoTransform::m_methodset_translation =
    KvoMethodMember("set_translation", eSFVec3f, &KvoSetterOf<&CKvoTransform::SetTranslation>);
constinit CKvoClassMember CKvoTransform::m_methodset_scale =
    KvoMethodMember("set_scale", eSFVec3f, &KvoSetterOf<&CKvoTransform::SetScale>);
constinit CKvoClassMember CKvoTransform::m_methodset_rotation =
    KvoMethodMember("set_rotation", eSFRotation, &KvoSetterOf<&CKvoTransform::SetRotation>);
constinit CKvoClassMember CKvoTransform::m_methodset_scaleOrientation =
    KvoMethodMember("set_scaleOrientation", eSFRotation, &KvoSetterOf<&CKvoTransform::SetScaleOrientation>);
// Each entry picks its list out of the shared m_listeners block by the enum value. That value has
// to be the one the matching setter passes to CallCallbacks, or listeners of one field would hear
// of another.
constinit CKvoClassMember CKvoTransform::m_callbackcenter_changed =
    KvoCallbackMember("center_changed", eSFVec3f, &KvoCallbackListIn<&CKvoTransform::m_listeners, CKvoTransform::kCenterChanged>);
constinit CKvoClassMember CKvoTransform::m_callbacktranslation_changed =
    KvoCallbackMember("translation_changed", eSFVec3f, &KvoCallbackListIn<&CKvoTransform::m_listeners, CKvoTransform::kTranslationChanged>);
constinit CKvoClassMember CKvoTransform::m_callbackscale_changed =
    KvoCallbackMember("scale_changed", eSFVec3f, &KvoCallbackListIn<&CKvoTransform::m_listeners, CKvoTransform::kScaleChanged>);
constinit CKvoClassMember CKvoTransform::m_callbackrotation_changed =
    KvoCallbackMember("rotation_changed", eSFRotation, &KvoCallbackListIn<&CKvoTransform::m_listeners, CKvoTransform::kRotationChanged>);
constinit CKvoClassMember CKvoTransform::m_callbackscaleOrientation_changed = KvoCallbackMember(
    "scaleOrientation_changed", eSFRotation, &KvoCallbackListIn<&CKvoTransform::m_listeners, CKvoTransform::kScaleOrientationChanged>);

namespace {
// Inherited members are listed again here next to the node's own. The class is given this table
// and its sizeof count, so a new member needs a row here besides its definition above.
CKvoClassMember* transformMembers[] = {&CKvoNode::m_fieldmetadata,
                                       &CKvoNode::m_methodset_metadata,
                                       &CKvoNode::m_callbackmetadata_changed,
                                       &CKvoGroup::m_fieldbboxCenter,
                                       &CKvoGroup::m_fieldbboxSize,
                                       &CKvoGroup::m_fieldchildren,
                                       &CKvoTransform::m_fieldcenter,
                                       &CKvoTransform::m_fieldtranslation,
                                       &CKvoTransform::m_fieldscale,
                                       &CKvoTransform::m_fieldrotation,
                                       &CKvoTransform::m_fieldscaleOrientation,
                                       &CKvoGroup::m_methodaddChildren,
                                       &CKvoGroup::m_methodremoveChildren,
                                       &CKvoGroup::m_methodset_bboxCenter,
                                       &CKvoGroup::m_methodset_bboxSize,
                                       &CKvoGroup::m_methodset_children,
                                       &CKvoTransform::m_methodset_center,
                                       &CKvoTransform::m_methodset_translation,
                                       &CKvoTransform::m_methodset_scale,
                                       &CKvoTransform::m_methodset_rotation,
                                       &CKvoTransform::m_methodset_scaleOrientation,
                                       &CKvoGroup::m_callbackbboxCenter_changed,
                                       &CKvoGroup::m_callbackbboxSize_changed,
                                       &CKvoGroup::m_callbackchildren_changed,
                                       &CKvoTransform::m_callbackcenter_changed,
                                       &CKvoTransform::m_callbacktranslation_changed,
                                       &CKvoTransform::m_callbackscale_changed,
                                       &CKvoTransform::m_callbackrotation_changed,
                                       &CKvoTransform::m_callbackscaleOrientation_changed};

// The box's corner and adjacent corners through the matrix.
void PlaceBox(CKvoBoundingBox& box, const matrix4& m)
{
    // The stored points are positions, not edge vectors, so each takes the whole matrix,
    // translation included. A rotation therefore gives a turned box rather than a larger one along
    // the axes.
    for (point3& p : box.m_points)
        p = m * p;
}

point3 Axis(const sKvoRotation& r)
{
    return point3(r.x, r.y, r.z);
}

// The rotation by the angle (times the sign) about the value's axis; a zero
// axis, as X3D takes it, is no rotation (its matrix would be all NaN and
// hide everything below).
matrix4 Rotation(const sKvoRotation& r, float sign = 1.0f)
{
    const point3 axis = Axis(r);
    // The length is tested before AxisAngle sees the axis, and a tiny axis counts as zero too.
    if (axis.Mag() < 1.1920929e-7f)
        return matrix4::Identity;
    return matrix4::AxisAngle(axis, sign * r.angle);
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoTransform, CKvoGroup, &KvoCreate<CKvoTransform>, transformMembers,
                    static_cast<std::int32_t>(sizeof transformMembers / sizeof transformMembers[0]))

// The rotations of the node start about z, not about the value type's y.
CKvoTransform::CKvoTransform()
    : m_center(0, 0, 0), m_translation(0, 0, 0), m_scale(1, 1, 1),
      m_rotation(0, 0, 1, 0), m_scaleOrientation(0, 0, 1, 0)
{
}

CKvoTransform::~CKvoTransform()
{
    // The block came from KvoAllocate with a placement new, so it goes back through KvoFree and
    // not through delete. It is null when nothing ever asked for the matrix.
    if (m_matrix)
        KvoFree(m_matrix);
}

void CKvoTransform::Realize()
{
    CKvoGroup::Realize();
    // The mark comes after the group's own realize, so nothing done there can take it away before
    // the first Traverse tests it.
    SetBoundsDirty();
}

void CKvoTransform::Update()
{
    // GetMatrix makes the block on the first call, so from here on LocalMatrix returns the
    // composed matrix and no longer the shared identity.
    ComposeMatrix(GetMatrix(), m_translation, m_rotation, m_scale, m_scaleOrientation, m_center);
    ClearChanged();
}

void CKvoTransform::Traverse(CKvoUpdateVisitor* visitor)
{
    // An unrealized node is left without an Update and keeps its changed mark for a later pass.
    if (!IsRealized() || !visitor)
        return;
    // This stands before the traverse bit test, so a node whose children are skipped still gets a
    // current matrix for the queries that read it.
    if (IsChanged())
        Update();
    if (!TestStateBits(eKvoStateTraverse))
        return;
    const bool screen = visitor->GetScreenMode();
    // A copy of the parent's matrix, put back after the children so that siblings visited next are
    // not placed by this node as well.
    matrix4 saved;
    if (screen)
        visitor->GetScreenMatrix(&saved);
    else
        visitor->GetWorldMatrix(&saved);
    // The local matrix stands on the left: a child's point is placed in this node first and then
    // in everything above it.
    matrix4 placed = LocalMatrix() * saved;
    if (screen)
        visitor->SetScreenMatrix(&placed);
    else
        visitor->SetWorldMatrix(&placed);
    CKvoGroup::Traverse(visitor);
    if (visitor->GetScreenMode())
        visitor->SetScreenMatrix(&saved);
    else
        visitor->SetWorldMatrix(&saved);
}

float CKvoTransform::GetRadius()
{
    float r = CKvoGroup::GetRadius();
    return (LocalMatrix() * point3(r, 0, 0)).Mag();
}

void CKvoTransform::GetBoundingBox(CKvoBoundingBox* box)
{
    CKvoGroup::GetBoundingBox(nullptr);
    // The cached box itself is moved, so later readers of the cache get it in the parent's space.
    // An empty box is left as it is.
    if (m_box && !m_box->box.IsEmpty())
        PlaceBox(m_box->box, LocalMatrix());
    // box may be null; then only the cached box is brought up to date.
    if (box)
        *box = GetCachedBoundingBox();
}

matrix4* CKvoTransform::GetMatrix()
{
    // Starting from the identity means that a caller who comes before the first Update places
    // nothing wrongly by uninitialized values.
    if (!m_matrix)
        m_matrix = new (KvoAllocate(sizeof(matrix4))) matrix4(matrix4::Identity);
    return m_matrix;
}

void CKvoTransform::SetCenter(point3 center)
{
    // The second method is virtual too, so an override of it also catches the calls that come in
    // through the field and set_center.
    SetCenter2(center);
}

void CKvoTransform::SetCenter2(point3 center)
{
    // The value is stored before the callbacks run, so a listener that reads the center back gets
    // the new one. It receives the address of the member, and the matrix is still the old one at
    // that moment.
    m_center = center;
    SetBoundsDirty();
    m_listeners.CallCallbacks(kCenterChanged, &m_center);
}

void CKvoTransform::GetCenter(point3* center)
{
    if (center)
        *center = m_center;
}

void CKvoTransform::SetTranslation(point3 translation)
{
    SetTranslation2(translation);
}

void CKvoTransform::SetTranslation2(point3 translation)
{
    m_translation = translation;
    SetBoundsDirty();
    m_listeners.CallCallbacks(kTranslationChanged, &m_translation);
}

void CKvoTransform::GetTranslation(point3* translation)
{
    GetTranslation2(translation);
}

void CKvoTransform::GetTranslation2(point3* translation)
{
    if (translation)
        *translation = m_translation;
}

void CKvoTransform::SetScale(point3 scale)
{
    SetScale2(scale);
}

void CKvoTransform::SetScale2(point3 scale)
{
    m_scale = scale;
    SetBoundsDirty();
    m_listeners.CallCallbacks(kScaleChanged, &m_scale);
}

void CKvoTransform::GetScale(point3* scale)
{
    GetScale2(scale);
}

void CKvoTransform::GetScale2(point3* scale)
{
    if (scale)
        *scale = m_scale;
}

void CKvoTransform::SetRotation(sKvoRotation rotation)
{
    SetRotation2(rotation);
}

void CKvoTransform::SetRotation2(sKvoRotation rotation)
{
    m_rotation = rotation;
    SetBoundsDirty();
    m_listeners.CallCallbacks(kRotationChanged, &m_rotation);
}

void CKvoTransform::GetRotation(sKvoRotation* rotation)
{
    GetRotation2(rotation);
}

void CKvoTransform::GetRotation2(sKvoRotation* rotation)
{
    if (rotation)
        *rotation = m_rotation;
}

void CKvoTransform::SetScaleOrientation(sKvoRotation orientation)
{
    SetScaleOrientation2(orientation);
}

void CKvoTransform::SetScaleOrientation2(sKvoRotation orientation)
{
    m_scaleOrientation = orientation;
    SetBoundsDirty();
    m_listeners.CallCallbacks(kScaleOrientationChanged, &m_scaleOrientation);
}

void CKvoTransform::GetScaleOrientation(sKvoRotation* orientation)
{
    GetScaleOrientation2(orientation);
}

void CKvoTransform::GetScaleOrientation2(sKvoRotation* orientation)
{
    if (orientation)
        *orientation = m_scaleOrientation;
}

// Scaling and rotation keep the center in place. With center (1, 0, 0), scale (2, 2, 2) and no
// rotation or translation, the point (2, 0, 0) goes to (1, 0, 0), is scaled to (2, 0, 0) and moves
// back to (3, 0, 0), while the center itself stays at (1, 0, 0).
void CKvoTransform::ComposeMatrix(matrix4* out, const point3& translation, const sKvoRotation& rotation,
                                  const point3& scale, const sKvoRotation& scaleOrientation, const point3& center)
{
    if (!out)
        return;
    // With no center and no scale orientation angle, four of the seven factors are the identity,
    // so the short product gives the same matrix with two multiplications instead of six.
    if (center.x == 0.0f && center.y == 0.0f && center.z == 0.0f && scaleOrientation.angle == 0.0f) {
        *out = matrix4::Scale(scale) * Rotation(rotation) * matrix4::Translation(translation);
        return;
    }
    *out = matrix4::Translation(point3(-center.x, -center.y, -center.z)) * Rotation(scaleOrientation, -1.0f) *
           matrix4::Scale(scale) * Rotation(scaleOrientation) * Rotation(rotation) * matrix4::Translation(center) *
           matrix4::Translation(translation);
}

void CKvoTransform::GetPathMatrix(CKvoNode* node, CKvoNode** path, int count, matrix4* out)
{
    // Without a path, or with a count of zero or less, the result is the identity.
    if (!out)
        return;
    *out = matrix4::Identity;
    if (!path)
        return;
    for (int i = 0; i < count; ++i) {
        CKvoNode* element = path[i];
        // Null entries are passed over before the comparison with node, so a null node matches
        // nothing and the whole path is multiplied.
        if (!element)
            continue;
        // Other nodes on the path add nothing. The class test has to come before the cast, and the
        // new matrix goes on the left because the path runs from the root down.
        if (KvoIsNodeOf(element, CKvoTransform::GetClassData()))
            *out = *static_cast<CKvoTransform*>(element->GetImplementation())->GetMatrix() * *out;
        // Tested after the multiplication, so that node's own matrix is part of the result.
        if (element == node)
            break;
    }
}

void CKvoTransform::Transpose(matrix4* out, const matrix4* in)
{
    if (!out || !in)
        return;
    // The copy lets out and in be the same matrix; without it element 1 would be overwritten
    // before element 4 could take its old value.
    const matrix4 copy = *in;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r * 4 + c] = copy.m[c * 4 + r];
}
