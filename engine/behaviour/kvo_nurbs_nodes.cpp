/*
 * Implements three scene nodes that evaluate NURBS surfaces through a CKvoNurbsEvaluator: one
 * yields texture points on request, one answers a fraction with a position and a normal, and one
 * tessellates a patch into triangle strips. Setters store the value and in most cases mark the
 * node changed; the evaluator sees new fields only when Update or a mesh build hands them over,
 * and Validate must follow before its result flags are read. The patch picks an open or a closed
 * build per mesh; the closed one wraps the control net and knots around the seam, and both end in
 * Tessellate.
 */
#include "engine/behaviour/kvo_nurbs_nodes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_primitive.h"

namespace {

// The class test is made on the node, but the cast is made on what GetImplementation returns, so
// the result need not be the node pointer itself. A node of another class gives null. The callers
// here that may hold a null node test for it first.
template <class T>
T* NurbsNodeOf(CKvoNode* node)
{
    return KvoIsNodeOf(node, T::GetClassData()) ? static_cast<T*>(node->GetImplementation()) : nullptr;
}

// Null for a null node or one that is not a coordinate. The rest of the code relies on this,
// because a controlPoint slot can be set to a node of any class.
CKvoCoordinate* NurbsCoordinateOf(CKvoNode* node)
{
    return node ? NurbsNodeOf<CKvoCoordinate>(node) : nullptr;
}

// Accepts both kinds of texture node the patch can use; NurbsTextureMode later tells them apart.
bool NurbsIsTexCoordNode(CKvoNode* node)
{
    return KvoIsNodeOf(node, CKvoTextureCoordinate::GetClassData()) ||
           KvoIsNodeOf(node, CKvoNurbsTextureCoordinate::GetClassData());
}

} // namespace

// ---------------------------------------------------------------------------
// NurbsTextureCoordinate

using NTC = CKvoNurbsTextureCoordinate;

// Each member below ties a field, method or callback name to its value type and accessors.
// constinit has them initialized at compile time, so the tables that take their addresses do not
// depend on the order of static construction.
constinit CKvoClassMember NTC::m_fieldcontrolPoint = KvoFieldMember(
    "controlPoint", eMFVec2f, &KvoGetterOf<&NTC::GetControlPoint>, &KvoSetterOf<&NTC::SetControlPoint>);
constinit CKvoClassMember NTC::m_fieldweight =
    KvoFieldMember("weight", eMFDouble, &KvoGetterOf<&NTC::GetWeight>, &KvoSetterOf<&NTC::SetWeight>);
constinit CKvoClassMember NTC::m_fielduDimension =
    KvoFieldMember("uDimension", eSFInt32, &KvoGetterOf<&NTC::GetUDimension>, &KvoSetterOf<&NTC::SetUDimension>);
constinit CKvoClassMember NTC::m_fieldvDimension =
    KvoFieldMember("vDimension", eSFInt32, &KvoGetterOf<&NTC::GetVDimension>, &KvoSetterOf<&NTC::SetVDimension>);
constinit CKvoClassMember NTC::m_fielduKnot =
    KvoFieldMember("uKnot", eMFDouble, &KvoGetterOf<&NTC::GetUKnot>, &KvoSetterOf<&NTC::SetUKnot>);
constinit CKvoClassMember NTC::m_fieldvKnot =
    KvoFieldMember("vKnot", eMFDouble, &KvoGetterOf<&NTC::GetVKnot>, &KvoSetterOf<&NTC::SetVKnot>);
constinit CKvoClassMember NTC::m_fielduOrder =
    KvoFieldMember("uOrder", eSFInt32, &KvoGetterOf<&NTC::GetUOrder>, &KvoSetterOf<&NTC::SetUOrder>);
constinit CKvoClassMember NTC::m_fieldvOrder =
    KvoFieldMember("vOrder", eSFInt32, &KvoGetterOf<&NTC::GetVOrder>, &KvoSetterOf<&NTC::SetVOrder>);
// Only controlPoint and weight have a set_ method and a _changed callback in this node; the
// dimensions, knots and orders are reachable as plain fields alone.
constinit CKvoClassMember NTC::m_methodset_controlPoint =
    KvoMethodMember("set_controlPoint", eMFVec2f, &KvoSetterOf<&NTC::SetControlPoint>);
constinit CKvoClassMember NTC::m_methodset_weight =
    KvoMethodMember("set_weight", eMFDouble, &KvoSetterOf<&NTC::SetWeight>);
constinit CKvoClassMember NTC::m_callbackcontrolPoint_changed =
    KvoCallbackMember("controlPoint_changed", eMFVec2f, &KvoCallbackListOf<&NTC::m_controlPointChanged>);
constinit CKvoClassMember NTC::m_callbackweight_changed =
    KvoCallbackMember("weight_changed", eMFDouble, &KvoCallbackListOf<&NTC::m_weightChanged>);

namespace {
// The class is registered with this table, inherited metadata members first. A new member has to
// be defined above and listed here as well.
CKvoClassMember* nurbsTexCoordMembers[] = {
    &CKvoNode::m_fieldmetadata,   &CKvoNode::m_methodset_metadata,     &CKvoNode::m_callbackmetadata_changed,
    &NTC::m_fieldcontrolPoint,    &NTC::m_fieldweight,                 &NTC::m_fielduDimension,
    &NTC::m_fieldvDimension,      &NTC::m_fielduKnot,                  &NTC::m_fieldvKnot,
    &NTC::m_fielduOrder,          &NTC::m_fieldvOrder,                 &NTC::m_methodset_controlPoint,
    &NTC::m_methodset_weight,     &NTC::m_callbackcontrolPoint_changed, &NTC::m_callbackweight_changed};
}

// The member count is computed from the table, so adding an entry needs no second edit.
KVO_IMPLEMENT_CLASS(CKvoNurbsTextureCoordinate, CKvoNode, &KvoCreate<CKvoNurbsTextureCoordinate>, nurbsTexCoordMembers,
                    static_cast<std::int32_t>(sizeof nurbsTexCoordMembers / sizeof nurbsTexCoordMembers[0]))

NTC::CKvoNurbsTextureCoordinate()
    : m_controlPoint(new TexArray), m_weight(new DoubleArray), m_uKnot(new DoubleArray), m_vKnot(new DoubleArray)
{
    // Marks the new node changed, so that the first GetTexCoord runs Update and the evaluator gets
    // the arrays and numbers.
    SetChanged();
}

NTC::~CKvoNurbsTextureCoordinate()
{
    // Drops only this node's references. The evaluator holds its own on whatever arrays it was
    // last given and is destroyed after this body.
    m_controlPoint->UnRef();
    m_weight->UnRef();
    m_uKnot->UnRef();
    m_vKnot->UnRef();
}

// Hands every field to the evaluator in one go. After a setter has replaced an array, the
// evaluator keeps the former one until this runs, so readers have to call it first when IsChanged
// is true.
void NTC::Update()
{
    m_evaluator.SetOrders(m_uOrder, m_vOrder);
    m_evaluator.SetKnots(m_uKnot, m_vKnot);
    m_evaluator.SetDimensions(m_uDimension, m_vDimension);
    m_evaluator.SetWeights(m_weight);
    // Only texture points are wanted from this evaluator, so it is given no positions; GetTexCoord
    // accordingly checks TextureValid, not the result of Validate.
    m_evaluator.SetControlPoints(nullptr);
    m_evaluator.SetTexturePoints(m_controlPoint);
    ClearChanged();
}

// Evaluates the texture net at normalized s and t, bringing the evaluator up to date first. On
// failure it returns false with out set to 0, 0; Tessellate then ignores out and keeps the surface
// parameters.
bool NTC::GetTexCoord(double s, double t, float out[2])
{
    if (IsChanged())
        Update();
    out[0] = out[1] = 0.0f;
    // Cheap to call for every vertex, as the flags are recomputed only when the evaluator is
    // dirty.
    m_evaluator.Validate();
    if (!m_evaluator.TextureValid())
        return false;
    sKvoPoint2 q(0, 0);
    if (!m_evaluator.EvaluateAt(s, t, nullptr, nullptr, &q))
        return false;
    out[0] = q.x;
    out[1] = q.y;
    return true;
}

void NTC::SetControlPoint(TexArray* value)
{
    KvoHoldArray(m_controlPoint, value);
    SetChanged();
    // The parents are told as well, because a patch surface bakes these texture points into its
    // vertices and has to build them again.
    NotifyParents();
    // Callbacks run last, so a listener that reads the node back finds the new array already in
    // place.
    m_controlPointChanged.CallCallbacks(&m_controlPoint);
}

void NTC::SetWeight(DoubleArray* value)
{
    KvoHoldArray(m_weight, value);
    SetChanged();
    m_weightChanged.CallCallbacks(&m_weight);
}

void NTC::SetUKnot(DoubleArray* value)
{
    KvoHoldArray(m_uKnot, value);
    SetChanged();
}

void NTC::SetVKnot(DoubleArray* value)
{
    KvoHoldArray(m_vKnot, value);
    SetChanged();
}

// ---------------------------------------------------------------------------
// NurbsSurfaceInterpolator

using NSI = CKvoNurbsSurfaceInterpolator;

constinit CKvoClassMember NSI::m_fieldcontrolPoint = KvoFieldMember(
    "controlPoint", eSFNode, &KvoGetterOf<&NSI::GetControlPoint>, &KvoSetterOf<&NSI::SetControlPoint>);
constinit CKvoClassMember NSI::m_fieldweight =
    KvoFieldMember("weight", eMFDouble, &KvoGetterOf<&NSI::GetWeight>, &KvoSetterOf<&NSI::SetWeight>);
constinit CKvoClassMember NSI::m_fielduDimension =
    KvoFieldMember("uDimension", eSFInt32, &KvoGetterOf<&NSI::GetUDimension>, &KvoSetterOf<&NSI::SetUDimension>);
constinit CKvoClassMember NSI::m_fieldvDimension =
    KvoFieldMember("vDimension", eSFInt32, &KvoGetterOf<&NSI::GetVDimension>, &KvoSetterOf<&NSI::SetVDimension>);
constinit CKvoClassMember NSI::m_fielduKnot =
    KvoFieldMember("uKnot", eMFDouble, &KvoGetterOf<&NSI::GetUKnot>, &KvoSetterOf<&NSI::SetUKnot>);
constinit CKvoClassMember NSI::m_fieldvKnot =
    KvoFieldMember("vKnot", eMFDouble, &KvoGetterOf<&NSI::GetVKnot>, &KvoSetterOf<&NSI::SetVKnot>);
constinit CKvoClassMember NSI::m_fielduOrder =
    KvoFieldMember("uOrder", eSFInt32, &KvoGetterOf<&NSI::GetUOrder>, &KvoSetterOf<&NSI::SetUOrder>);
constinit CKvoClassMember NSI::m_fieldvOrder =
    KvoFieldMember("vOrder", eSFInt32, &KvoGetterOf<&NSI::GetVOrder>, &KvoSetterOf<&NSI::SetVOrder>);
constinit CKvoClassMember NSI::m_methodset_controlPoint =
    KvoMethodMember("set_controlPoint", eSFNode, &KvoSetterOf<&NSI::SetControlPoint>);
constinit CKvoClassMember NSI::m_methodset_weight =
    KvoMethodMember("set_weight", eMFDouble, &KvoSetterOf<&NSI::SetWeight>);
// set_fraction has no matching field: it is an input event only, answered through position_changed
// and normal_changed.
constinit CKvoClassMember NSI::m_methodset_fraction =
    KvoMethodMember("set_fraction", eSFVec2f, &KvoSetterOf<&NSI::SetFraction>);
constinit CKvoClassMember NSI::m_callbackcontrolPoint_changed =
    KvoCallbackMember("controlPoint_changed", eSFNode, &KvoCallbackListOf<&NSI::m_controlPointChanged>);
constinit CKvoClassMember NSI::m_callbackweight_changed =
    KvoCallbackMember("weight_changed", eMFDouble, &KvoCallbackListOf<&NSI::m_weightChanged>);
constinit CKvoClassMember NSI::m_callbackposition_changed =
    KvoCallbackMember("position_changed", eSFVec3f, &KvoCallbackListOf<&NSI::m_positionChanged>);
constinit CKvoClassMember NSI::m_callbacknormal_changed =
    KvoCallbackMember("normal_changed", eSFVec3f, &KvoCallbackListOf<&NSI::m_normalChanged>);

namespace {
CKvoClassMember* surfaceInterpolatorMembers[] = {
    &CKvoNode::m_fieldmetadata,        &CKvoNode::m_methodset_metadata,  &CKvoNode::m_callbackmetadata_changed,
    &NSI::m_fieldcontrolPoint,         &NSI::m_fieldweight,              &NSI::m_fielduDimension,
    &NSI::m_fieldvDimension,           &NSI::m_fielduKnot,               &NSI::m_fieldvKnot,
    &NSI::m_fielduOrder,               &NSI::m_fieldvOrder,              &NSI::m_methodset_controlPoint,
    &NSI::m_methodset_weight,          &NSI::m_methodset_fraction,       &NSI::m_callbackcontrolPoint_changed,
    &NSI::m_callbackweight_changed,    &NSI::m_callbackposition_changed, &NSI::m_callbacknormal_changed};
}

KVO_IMPLEMENT_CLASS(CKvoNurbsSurfaceInterpolator, CKvoGroup, &KvoCreate<CKvoNurbsSurfaceInterpolator>,
                    surfaceInterpolatorMembers,
                    static_cast<std::int32_t>(sizeof surfaceInterpolatorMembers / sizeof surfaceInterpolatorMembers[0]))

NSI::CKvoNurbsSurfaceInterpolator() : m_weight(new DoubleArray), m_uKnot(new DoubleArray), m_vKnot(new DoubleArray) {}

NSI::~CKvoNurbsSurfaceInterpolator()
{
    m_weight->UnRef();
    m_uKnot->UnRef();
    m_vKnot->UnRef();
}

// The counterpart of the texture node's Update: positions come from the coordinate child and no
// texture points are given. Without a usable coordinate the evaluator gets null points, and
// SetFraction then sends nothing.
void NSI::Update()
{
    m_evaluator.SetOrders(m_uOrder, m_vOrder);
    m_evaluator.SetKnots(m_uKnot, m_vKnot);
    m_evaluator.SetDimensions(m_uDimension, m_vDimension);
    m_evaluator.SetWeights(m_weight);
    m_evaluator.SetTexturePoints(nullptr);
    CKvoCoordinate* c = NurbsCoordinateOf(m_controlPoint);
    m_evaluator.SetControlPoints(c ? c->GetPointArray() : nullptr);
    ClearChanged();
}

void NSI::AddChild(CKvoNode* node)
{
    // Comparing the count before and after shows whether the base class really took the node; one
    // it did not add must not become the control point.
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    if (GetChildCount() != before && NurbsCoordinateOf(node))
        m_controlPoint = node;
}

void NSI::RemoveChild(CKvoNode* node)
{
    // The slot is cleared before the base class lets go of the node, so that it cannot outlast a
    // node released by the removal.
    if (node && node == m_controlPoint)
        m_controlPoint = nullptr;
    CKvoGroup::RemoveChild(node);
}

// A change in any child marks the node changed, so the next SetFraction fetches the coordinate's
// point array again.
void NSI::ChildChanged(CKvoNode*)
{
    SetChanged();
}

// Takes f.x as the u parameter and f.y as the v parameter, both normalized. If the net cannot be
// evaluated it returns without an event, and the last position and normal stay as they were.
void NSI::SetFraction(sKvoPoint2 f)
{
    // An event that arrives before the traversal has seen a change uses
    // the surface as it is now, not the one before the change.
    if (IsChanged())
        Update();
    m_evaluator.Validate();
    if (!m_evaluator.PositionsValid())
        return;
    point3 p, n;
    if (!m_evaluator.EvaluateAt(f.x, f.y, &p, &n, nullptr))
        return;
    // Both results are stored before the first callback, so a listener to position_changed that
    // reads the normal gets the one belonging to the same fraction.
    m_position = p;
    m_normal = n;
    m_positionChanged.CallCallbacks(&m_position);
    m_normalChanged.CallCallbacks(&m_normal);
}

// Swaps the coordinate child: the old node leaves the children before the new one joins. Setting
// the node already in the slot does nothing, not even a callback.
void NSI::SetControlPoint(CKvoNode* node)
{
    if (node == m_controlPoint)
        return;
    if (m_controlPoint)
        RemoveChild(m_controlPoint);
    m_controlPoint = nullptr;
    if (!node)
        return;
    AddChild(node);
    // AddChild fills the slot only for a coordinate node; this sets it for any class. The slot may
    // thus hold a node that NurbsCoordinateOf turns into null, which evaluates as no control
    // points.
    m_controlPoint = node;
    SetChanged();
    m_controlPointChanged.CallCallbacks(&m_controlPoint);
}

void NSI::SetWeight(DoubleArray* value)
{
    KvoHoldArray(m_weight, value);
    SetChanged();
    m_weightChanged.CallCallbacks(&m_weight);
}

void NSI::SetUKnot(DoubleArray* value)
{
    KvoHoldArray(m_uKnot, value);
    SetChanged();
}

void NSI::SetVKnot(DoubleArray* value)
{
    KvoHoldArray(m_vKnot, value);
    SetChanged();
}

// ---------------------------------------------------------------------------
// NurbsPatchSurface

using NPS = CKvoNurbsPatchSurface;

constinit CKvoClassMember NPS::m_fieldcontrolPoint = KvoFieldMember(
    "controlPoint", eSFNode, &KvoGetterOf<&NPS::GetControlPoint>, &KvoSetterOf<&NPS::SetControlPoint>);
constinit CKvoClassMember NPS::m_fieldtexCoord =
    KvoFieldMember("texCoord", eSFNode, &KvoGetterOf<&NPS::GetTexCoordNode>, &KvoSetterOf<&NPS::SetTexCoordNode>);
constinit CKvoClassMember NPS::m_fielduTessellation = KvoFieldMember(
    "uTessellation", eSFInt32, &KvoGetterOf<&NPS::GetUTessellation>, &KvoSetterOf<&NPS::SetUTessellation>);
constinit CKvoClassMember NPS::m_fieldvTessellation = KvoFieldMember(
    "vTessellation", eSFInt32, &KvoGetterOf<&NPS::GetVTessellation>, &KvoSetterOf<&NPS::SetVTessellation>);
constinit CKvoClassMember NPS::m_fieldweight =
    KvoFieldMember("weight", eMFDouble, &KvoGetterOf<&NPS::GetWeight>, &KvoSetterOf<&NPS::SetWeight>);
constinit CKvoClassMember NPS::m_fielduClosed =
    KvoFieldMember("uClosed", eSFBool, &KvoGetterOf<&NPS::GetUClosed>, &KvoSetterOf<&NPS::SetUClosed>);
constinit CKvoClassMember NPS::m_fieldvClosed =
    KvoFieldMember("vClosed", eSFBool, &KvoGetterOf<&NPS::GetVClosed>, &KvoSetterOf<&NPS::SetVClosed>);
constinit CKvoClassMember NPS::m_fielduDimension =
    KvoFieldMember("uDimension", eSFInt32, &KvoGetterOf<&NPS::GetUDimension>, &KvoSetterOf<&NPS::SetUDimension>);
constinit CKvoClassMember NPS::m_fieldvDimension =
    KvoFieldMember("vDimension", eSFInt32, &KvoGetterOf<&NPS::GetVDimension>, &KvoSetterOf<&NPS::SetVDimension>);
constinit CKvoClassMember NPS::m_fielduKnot =
    KvoFieldMember("uKnot", eMFDouble, &KvoGetterOf<&NPS::GetUKnot>, &KvoSetterOf<&NPS::SetUKnot>);
constinit CKvoClassMember NPS::m_fieldvKnot =
    KvoFieldMember("vKnot", eMFDouble, &KvoGetterOf<&NPS::GetVKnot>, &KvoSetterOf<&NPS::SetVKnot>);
constinit CKvoClassMember NPS::m_fielduOrder =
    KvoFieldMember("uOrder", eSFInt32, &KvoGetterOf<&NPS::GetUOrder>, &KvoSetterOf<&NPS::SetUOrder>);
constinit CKvoClassMember NPS::m_fieldvOrder =
    KvoFieldMember("vOrder", eSFInt32, &KvoGetterOf<&NPS::GetVOrder>, &KvoSetterOf<&NPS::SetVOrder>);
constinit CKvoClassMember NPS::m_methodset_controlPoint =
    KvoMethodMember("set_controlPoint", eSFNode, &KvoSetterOf<&NPS::SetControlPoint>);
constinit CKvoClassMember NPS::m_methodset_texCoord =
    KvoMethodMember("set_texCoord", eSFNode, &KvoSetterOf<&NPS::SetTexCoordNode>);
constinit CKvoClassMember NPS::m_methodset_uTessellation =
    KvoMethodMember("set_uTessellation", eSFInt32, &KvoSetterOf<&NPS::SetUTessellation>);
constinit CKvoClassMember NPS::m_methodset_vTessellation =
    KvoMethodMember("set_vTessellation", eSFInt32, &KvoSetterOf<&NPS::SetVTessellation>);
constinit CKvoClassMember NPS::m_methodset_weight =
    KvoMethodMember("set_weight", eMFDouble, &KvoSetterOf<&NPS::SetWeight>);
// The patch keeps its callback lists together in m_lists, picked by index. The index here has to
// be the one the matching setter passes to CallCallbacks, or listeners would hear the wrong field.
constinit CKvoClassMember NPS::m_callbackcontrolPoint_changed =
    KvoCallbackMember("controlPoint_changed", eSFNode, &KvoCallbackListIn<&NPS::m_lists, NPS::kControlPoint>);
constinit CKvoClassMember NPS::m_callbacktexCoord_changed =
    KvoCallbackMember("texCoord_changed", eSFNode, &KvoCallbackListIn<&NPS::m_lists, NPS::kTexCoord>);
constinit CKvoClassMember NPS::m_callbackuTessellation_changed =
    KvoCallbackMember("uTessellation_changed", eSFInt32, &KvoCallbackListIn<&NPS::m_lists, NPS::kUTessellation>);
constinit CKvoClassMember NPS::m_callbackvTessellation_changed =
    KvoCallbackMember("vTessellation_changed", eSFInt32, &KvoCallbackListIn<&NPS::m_lists, NPS::kVTessellation>);
constinit CKvoClassMember NPS::m_callbackweight_changed =
    KvoCallbackMember("weight_changed", eMFDouble, &KvoCallbackListIn<&NPS::m_lists, NPS::kWeight>);

namespace {
// Besides its own members the patch lists solid from CKvoGeometry; CreateMesh uses it to decide on
// back faces.
CKvoClassMember* patchSurfaceMembers[] = {&CKvoNode::m_fieldmetadata,
                                          &CKvoNode::m_methodset_metadata,
                                          &CKvoNode::m_callbackmetadata_changed,
                                          &NPS::m_fieldcontrolPoint,
                                          &NPS::m_fieldtexCoord,
                                          &NPS::m_fielduTessellation,
                                          &NPS::m_fieldvTessellation,
                                          &NPS::m_fieldweight,
                                          &CKvoGeometry::m_fieldsolid,
                                          &NPS::m_fielduClosed,
                                          &NPS::m_fieldvClosed,
                                          &NPS::m_fielduDimension,
                                          &NPS::m_fieldvDimension,
                                          &NPS::m_fielduKnot,
                                          &NPS::m_fieldvKnot,
                                          &NPS::m_fielduOrder,
                                          &NPS::m_fieldvOrder,
                                          &NPS::m_methodset_controlPoint,
                                          &NPS::m_methodset_texCoord,
                                          &NPS::m_methodset_uTessellation,
                                          &NPS::m_methodset_vTessellation,
                                          &NPS::m_methodset_weight,
                                          &NPS::m_callbackcontrolPoint_changed,
                                          &NPS::m_callbacktexCoord_changed,
                                          &NPS::m_callbackuTessellation_changed,
                                          &NPS::m_callbackvTessellation_changed,
                                          &NPS::m_callbackweight_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoNurbsPatchSurface, CKvoGeometry, &KvoCreate<CKvoNurbsPatchSurface>, patchSurfaceMembers,
                    static_cast<std::int32_t>(sizeof patchSurfaceMembers / sizeof patchSurfaceMembers[0]))

NPS::CKvoNurbsPatchSurface() : m_weight(new DoubleArray), m_uKnot(new DoubleArray), m_vKnot(new DoubleArray) {}

NPS::~CKvoNurbsPatchSurface()
{
    m_weight->UnRef();
    m_uKnot->UnRef();
    m_vKnot->UnRef();
}

// Samples along one direction. A positive tessellation T gives T + 1, zero gives 2 * dimension +
// 1, and a negative one gives |T| per control point plus one: T = -3 with dimension 4 gives 13.
// The sum is done in long long, so that large values cannot overflow before the clamp to 0..512.
// Callers refuse results of 1 or less.
int NPS::SampleCount(int tessellation, int dimension)
{
    const long long T = tessellation, D = dimension;
    long long n;
    if (T > 0)
        n = T + 1;
    else if (T == 0)
        n = 2 * D + 1;
    else
        n = 1 - T * D;
    // A tessellation beyond what any display shows is not honoured: a
    // hostile count would build gigabytes of strips.
    return static_cast<int>(std::clamp<long long>(n, 0, 512));
}

// Builds a mesh at once, then marks the node changed again, so that the next Update rebuilds it
// and also sets the bounding box and the triangle count.
void NPS::Realize()
{
    CreateMesh();
    CKvoGeometry::Realize();
    SetChanged();
}

// The one place where a pending change becomes a new mesh. The box and the triangle count are
// taken after CreateMesh because both describe the new mesh. Without a world CreateMesh returns
// early and leaves the former mesh, if there is one.
void NPS::Update()
{
    if (IsChanged()) {
        CreateMesh();
        GenBoundingBox();
        m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
        if (CKvoWorld* world = GetWorld())
            world->SetChanged();
    }
    ClearChanged();
}

// Sorts an accepted child into a slot by its class. The last coordinate or texture node added
// takes the slot; children of other classes are kept without one.
void NPS::AddChild(CKvoNode* node)
{
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    if (GetChildCount() == before)
        return;
    if (NurbsCoordinateOf(node))
        m_controlPoint = node;
    else if (NurbsIsTexCoordNode(node))
        m_texCoord = node;
}

void NPS::RemoveChild(CKvoNode* node)
{
    if (node && node == m_controlPoint)
        m_controlPoint = nullptr;
    if (node && node == m_texCoord)
        m_texCoord = nullptr;
    CKvoGroup::RemoveChild(node);
}

// Only the control points shape the surface, so a change in the texture node leaves the matrix
// state alone. Either way the mesh is due to be rebuilt.
void NPS::ChildChanged(CKvoNode* node)
{
    if (node && node == m_controlPoint)
        SetMatrixDirty();
    SetChanged();
}

CKvoNode* NPS::GetTexCoord()
{
    return m_texCoord;
}

void NPS::SetControlPoint(CKvoNode* node)
{
    if (node == m_controlPoint)
        return;
    if (m_controlPoint)
        RemoveChild(m_controlPoint);
    m_controlPoint = nullptr;
    if (!node)
        return;
    AddChild(node);
    m_controlPoint = node;
    SetChanged();
    m_lists.CallCallbacks(kControlPoint, &m_controlPoint);
}

void NPS::SetTexCoordNode(CKvoNode* node)
{
    if (node == m_texCoord)
        return;
    if (m_texCoord)
        RemoveChild(m_texCoord);
    m_texCoord = nullptr;
    if (!node)
        return;
    AddChild(node);
    m_texCoord = node;
    SetChanged();
    m_lists.CallCallbacks(kTexCoord, &m_texCoord);
}

// Any value is stored as it is; SampleCount gives zero and negative numbers their meaning and
// limits the result when the mesh is built.
void NPS::SetUTessellation(int n)
{
    m_uTessellation = n;
    SetChanged();
    m_lists.CallCallbacks(kUTessellation, &m_uTessellation);
}

void NPS::SetVTessellation(int n)
{
    m_vTessellation = n;
    SetChanged();
    m_lists.CallCallbacks(kVTessellation, &m_vTessellation);
}

void NPS::SetWeight(DoubleArray* value)
{
    KvoHoldArray(m_weight, value);
    SetChanged();
    m_lists.CallCallbacks(kWeight, &m_weight);
}

void NPS::SetUKnot(DoubleArray* value)
{
    KvoHoldArray(m_uKnot, value);
    SetChanged();
}

void NPS::SetVKnot(DoubleArray* value)
{
    KvoHoldArray(m_vKnot, value);
    SetChanged();
}

// Tells whether the net really closes in one direction (0 for u, 1 for v): the closed flag must be
// set, the dimension and order must both exceed 2, there must be exactly U * V points, and each
// line's first and last point must coincide. One open line is enough to make the answer false.
bool NPS::IsClosed(int direction, CKvoCoordinate* coordinate)
{
    const bool closed = direction == 0 ? m_uClosed : m_vClosed;
    const int U = m_uDimension, V = m_vDimension;
    const int dimension = direction == 0 ? U : V;
    const int order = direction == 0 ? m_uOrder : m_vOrder;
    if (!closed || !coordinate || U <= 0 || V <= 0 || dimension <= 2 || order <= 2)
        return false;
    const CKvoArray<point3>& P = *coordinate->GetPointArray();
    if (P.size() != static_cast<std::size_t>(U) * static_cast<std::size_t>(V))
        return false;
    const int lines = direction == 0 ? V : U;
    for (int l = 0; l < lines; ++l) {
        // Points are stored with u running fastest, so point (u, v) is at u + v * U. For U = 4 and
        // V = 3, the u line l = 1 runs from index 4 to 7 and the v line l = 1 from index 1 to 9.
        const std::size_t first = direction == 0 ? static_cast<std::size_t>(l) * U : static_cast<std::size_t>(l);
        const std::size_t last = direction == 0 ? first + static_cast<std::size_t>(U - 1)
                                                : static_cast<std::size_t>(l) + static_cast<std::size_t>(V - 1) * U;
        // The squared distance is compared, so the ends may be up to about 0.001 apart.
        if ((P[first] - P[last]).MagSquared() > 1e-6f)
            return false;
    }
    return true;
}

// Replaces the mesh as a whole; nothing of the former one is reused. The device handed on is null
// when the world has no application.
void NPS::CreateMesh()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    if (m_mesh) {
        m_mesh->UnRef();
        m_mesh = nullptr;
    }
    cApplication* app = world->GetApp();
    CKvoDevice* device = app ? app->GetDevice() : nullptr;
    m_mesh = new CKvoMesh;
    CKvoCoordinate* coordinate = NurbsCoordinateOf(m_controlPoint);
    // Closure is judged afresh for every mesh, since the points may have moved. BuildClosed can
    // still clear a flag when the knots of that direction cannot be extended.
    m_closedInUse[0] = IsClosed(0, coordinate);
    m_closedInUse[1] = IsClosed(1, coordinate);
    bool built = false;
    if (m_closedInUse[0] || m_closedInUse[1])
        built = BuildClosed(device);
    else
        built = BuildOpen(device);
    if (!built) {
        // Whatever strips a failed build left are dropped: no surface.
        for (CKvoPrimitive* p : *m_mesh->GetPrimitives())
            delete p;
        // The primitives have just been deleted, so the list must not keep their pointers. The
        // mesh itself stays, with no primitives in it.
        m_mesh->GetPrimitives()->clear();
        return;
    }
    m_mesh->SetDiffuseColor(color4::White);
    for (CKvoPrimitive* p : *m_mesh->GetPrimitives()) {
        // Back faces are made before the vertices are buffered, so that they are part of what gets
        // buffered.
        if (!m_solid)
            p->GenerateBackfaces(device);
        p->BufferVertices(device);
    }
}

namespace {
// The texture mode of the texCoord node: 1 a TextureCoordinate, 2 a
// NurbsTextureCoordinate, else 0 (the surface parameters).
int NurbsTextureMode(CKvoNode* node)
{
    if (node && NurbsNodeOf<CKvoNurbsTextureCoordinate>(node))
        return 2;
    if (node && NurbsNodeOf<CKvoTextureCoordinate>(node))
        return 1;
    return 0;
}
} // namespace

// Tessellates the net as given over the full 0..1 range in both directions. BuildClosed also falls
// back to it when no direction can be closed, so it sets every evaluator input itself and relies
// on nothing from an earlier build.
bool NPS::BuildOpen(CKvoDevice* device)
{
    const int nu = SampleCount(m_uTessellation, m_uDimension);
    const int nv = SampleCount(m_vTessellation, m_vDimension);
    int mode = NurbsTextureMode(m_texCoord);
    CKvoCoordinate* coordinate = NurbsCoordinateOf(m_controlPoint);
    m_evaluator.SetOrders(m_uOrder, m_vOrder);
    m_evaluator.SetKnots(m_uKnot, m_vKnot);
    m_evaluator.SetDimensions(m_uDimension, m_vDimension);
    m_evaluator.SetWeights(m_weight);
    m_evaluator.SetControlPoints(coordinate ? coordinate->GetPointArray() : nullptr);
    // A plain TextureCoordinate goes in as a second net that shares the surface's knots and
    // weights. A NurbsTextureCoordinate has an evaluator of its own, which Tessellate asks vertex
    // by vertex.
    m_evaluator.SetTexturePoints(mode == 1 ? NurbsNodeOf<CKvoTextureCoordinate>(m_texCoord)->GetPointArray() : nullptr);
    m_evaluator.Validate();
    // At least two samples are needed each way: Tessellate divides by nu - 1 and nv - 1, and a
    // strip needs two rows.
    if (!m_evaluator.PositionsValid() || nu <= 1 || nv <= 1)
        return false;
    // A TextureCoordinate without one point per control point gives the
    // surface parameters, as no texCoord does.
    if (mode == 1 && !m_evaluator.TextureValid())
        mode = 0;
    const double range[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
    const bool closed[2] = {false, false};
    return Tessellate(device, nu, nv, range, closed, mode);
}

// Walks the surface row by row in u and joins each row to the one before it with a triangle strip,
// giving nu - 1 strips of 2 * nv vertices. The evaluator must be validated and nu and nv must
// exceed 1. With 13 samples each way that makes 12 strips of 26 vertices, or 24 triangles each.
bool NPS::Tessellate(CKvoDevice* device, int nu, int nv, const double range[2][2], const bool closed[2], int mode)
{
    const double du = 1.0 / (nu - 1), dv = 1.0 / (nv - 1);
    auto* nurbsTex = mode == 2 ? NurbsNodeOf<CKvoNurbsTextureCoordinate>(m_texCoord) : nullptr;
    // Maps a fraction of the visible surface to an evaluator parameter. A closed direction covers
    // only its sub-range, since the rest of the extended net repeats the surface: with a range of
    // 1/6 to 5/6, the fraction 0.5 stays 0.5 and 0 becomes 1/6.
    auto sampleOf = [&](int direction, double fraction) {
        if (!closed[direction])
            return fraction;
        return range[direction][0] + fraction * (range[direction][1] - range[direction][0]);
    };
    // The v bases are the same for every row, so they are computed once and reused; only the u
    // basis changes with i.
    std::vector<CKvoNurbsEvaluator::sSample, CKvoAllocator<CKvoNurbsEvaluator::sSample>> vs(
        static_cast<std::size_t>(nv));
    for (int j = 0; j < nv; ++j)
        m_evaluator.ComputeVBasis(sampleOf(1, j * dv), &vs[static_cast<std::size_t>(j)], true);
    std::vector<sKvoVertex, CKvoAllocator<sKvoVertex>> previous(static_cast<std::size_t>(nv)),
        row(static_cast<std::size_t>(nv));
    std::vector<sKvoVertex, CKvoAllocator<sKvoVertex>> strip(2 * static_cast<std::size_t>(nv));
    CKvoNurbsEvaluator::sSample us;
    for (int i = 0; i < nu; ++i) {
        const double s = i * du;
        m_evaluator.ComputeUBasis(sampleOf(0, s), &us, true);
        for (int j = 0; j < nv; ++j) {
            const double t = j * dv;
            point3 p, n;
            sKvoPoint2 q(0, 0);
            m_evaluator.EvaluateWithNormal(us, vs[static_cast<std::size_t>(j)], &p, &n, mode == 1 ? &q : nullptr);
            // The default texture point is the fraction of the visible surface, not the mapped
            // parameter, so the texture runs from 0 to 1 even where a closed direction uses a
            // sub-range. The NURBS texture node is asked with the same fractions.
            sKvoPoint2 tex(static_cast<float>(s), static_cast<float>(t));
            if (mode == 1) {
                tex = q;
            } else if (nurbsTex) {
                float out[2];
                if (nurbsTex->GetTexCoord(s, t, out))
                    tex = sKvoPoint2(out[0], out[1]);
            }
            row[static_cast<std::size_t>(j)] = sKvoVertex(p, n, tex, 0xFFFFFFFFu);
        }
        if (i > 0) {
            for (int j = 0; j < nv; ++j) {
                // The rows alternate, previous row first: (i-1, j), (i, j), (i-1, j+1), (i, j+1).
                // This order sets the winding of the triangles and so which side is the front.
                strip[2 * static_cast<std::size_t>(j)] = previous[static_cast<std::size_t>(j)];
                strip[2 * static_cast<std::size_t>(j) + 1] = row[static_cast<std::size_t>(j)];
            }
            auto* p = new CKvoTriangleStrip(device, false);
            p->AddVertices(2 * nv, strip.data());
            p->InvalidateBoundingBox();
            m_mesh->AddPrimitive(p);
        }
        // Swapping hands this row on without copying it; the old contents of row are overwritten
        // in the next pass.
        previous.swap(row);
    }
    return true;
}

// Builds the knots for a direction widened by order - 1 control points at each end and finds the
// part that covers the surface once. Returns false when the caller's knots have the wrong count,
// decrease somewhere or are all equal; range then stays 1, 0, which means no sub-range. The steps
// below follow dimension 7, order 3 and knots 0 0 0 1 2 3 4 5 5 5.
bool NPS::ExtendKnots(int direction, DoubleArray* out, double range[2])
{
    DoubleArray* given = direction == 0 ? m_uKnot : m_vKnot;
    const int dimension = direction == 0 ? m_uDimension : m_vDimension;
    const int k = direction == 0 ? m_uOrder : m_vOrder;
    const int e = k - 1;
    const int N = dimension + k;
    range[0] = 1.0;
    range[1] = 0.0;
    if (static_cast<int>(given->size()) != N)
        return false;
    const DoubleArray& K = *given;
    for (int i = 1; i < N; ++i)
        if (K[static_cast<std::size_t>(i)] < K[static_cast<std::size_t>(i - 1)])
            return false;
    int n = -1, I = -1;
    for (int i = 1; i < N && n < 0; ++i)
        if (K[static_cast<std::size_t>(i)] - K[static_cast<std::size_t>(i - 1)] > 1e-6)
            n = i - 1;
    for (int j = N - 2; j >= 0 && I < 0; --j)
        if (K[static_cast<std::size_t>(j + 1)] - K[static_cast<std::size_t>(j)] > 1e-6)
            I = j + 1;
    if (n < 0 || I < 0 || n >= I)
        return false;
    // Each added control point needs one more knot, so 2 * e are added; the example goes from 10
    // to 14.
    const int M = N + 2 * e;
    out->resize(static_cast<std::size_t>(M));
    DoubleArray& X = *out;
    // Indices are clamped into the array, so an access past either end lands on the first or last
    // knot.
    auto at = [&](int i) -> double& { return X[static_cast<std::size_t>(std::clamp(i, 0, M - 1))]; };
    // The distinct run moves up by e places to leave room for the new knots before it: the
    // example's 0 1 2 3 4 5 now stands at indices 4 to 9.
    for (int i = n; i <= I; ++i)
        at(i + e) = K[static_cast<std::size_t>(i)];
    // Values the copy did not reach (a short middle run) stand at its ends.
    auto copied = [&](int i) { return at(std::clamp(i, n + e, I + e)); };
    // Q is the mean knot step of the run. The new ends are measured from knots e places inside it,
    // which for evenly spaced knots gives the old ends again: with Q = 1, start is 2 - 2 = 0 and
    // end is 3 + 2 = 5.
    const double Q = (at(I + e) - at(n + e)) / (I - n);
    const double start = copied(n + 2 * e) - e * Q;
    const double end = copied(I) + e * Q;
    at(n + e) = start;
    at(I + e) = end;
    // Spaces e knots evenly on both sides of each end. Equal spacing around start and end makes
    // the basis behave alike on both sides of the seam, at the price of uneven inner knots near
    // the ends being replaced.
    for (int j = 1; j <= e; ++j) {
        at(n + e - j) = start - j * Q;
        at(n + e + j) = start + j * Q;
        at(I + e + j) = end + j * Q;
        at(I + e - j) = end - j * Q;
    }
    // The places left over at both ends repeat the outermost new knot. The example is now -2 -2 -2
    // -1 0 1 2 3 4 5 6 7 7 7.
    for (int i = 0; i < n; ++i)
        at(i) = at(n);
    for (int i = I + 2 * e + 1; i < M; ++i)
        at(i) = at(I + 2 * e);
    // Finds where one turn of the surface begins and ends. An even order puts these on knots, an
    // odd one halfway between two. In the example a = 3 and b = 10, so the turn runs from -0.5 to
    // 5.5: six steps, one fewer than the 7 control points because the last repeats the first.
    const int a = n + k / 2, b = I + 2 * e - k / 2;
    double from, to;
    if (k % 2 == 0) {
        from = at(a);
        to = at(b);
    } else {
        from = (at(a) + at(a + 1)) / 2;
        to = (at(b - 1) + at(b)) / 2;
    }
    const double X0 = X[0], X1 = X[static_cast<std::size_t>(M - 1)];
    // Tessellate works with fractions, so the turn is given relative to the whole knot vector: 1.5
    // / 9 to 7.5 / 9, about 0.167 to 0.833.
    if (X1 - X0 > 1e-6) {
        range[0] = (from - X0) / (X1 - X0);
        range[1] = (to - X0) / (X1 - X0);
    }
    return true;
}

// Turns a closed surface into an open one on a larger net: the points next to the seam are
// repeated beyond it, so the surface passes smoothly over the seam, and only one turn is then
// tessellated. Called only when IsClosed held for at least one direction, so a coordinate with
// exactly uDim * vDim points is present.
bool NPS::BuildClosed(CKvoDevice* device)
{
    CKvoCoordinate* coordinate = NurbsCoordinateOf(m_controlPoint);
    const int uDim = m_uDimension, vDim = m_vDimension;
    bool closed[2] = {m_closedInUse[0], m_closedInUse[1]};
    // A range that ends before it starts marks a direction without a sub-range; this is tested
    // again after validation.
    double range[2][2] = {{1.0, 0.0}, {1.0, 0.0}};
    auto* uKnots = new DoubleArray;
    auto* vKnots = new DoubleArray;
    bool extended[2] = {false, false};
    for (int d = 0; d < 2; ++d)
        if (closed[d]) {
            extended[d] = ExtendKnots(d, d == 0 ? uKnots : vKnots, range[d]);
            // Knots of the right count with no distinct inner knot have no
            // periodic extension: that direction is taken as open.
            if (!extended[d] && (d == 0 ? m_uKnot : m_vKnot)->size() ==
                                    static_cast<std::size_t>((d == 0 ? uDim + m_uOrder : vDim + m_vOrder))) {
                bool ordered = true;
                const DoubleArray& K = *(d == 0 ? m_uKnot : m_vKnot);
                for (std::size_t i = 1; i < K.size(); ++i)
                    ordered = ordered && K[i] >= K[i - 1];
                if (ordered)
                    closed[d] = false;
            }
        }
    m_closedInUse[0] = closed[0];
    m_closedInUse[1] = closed[1];
    if (!closed[0] && !closed[1]) {
        uKnots->UnRef();
        vKnots->UnRef();
        // The extension arrays are released first, because BuildOpen uses the caller's knots.
        return BuildOpen(device);
    }
    // Extra columns (e) and rows (f) on each side; a direction that is not closed gets none. With
    // 7 columns, order 3 and u closed, U is 7 + 2 * 2 = 11.
    const int e = closed[0] ? m_uOrder - 1 : 0;
    const int f = closed[1] ? m_vOrder - 1 : 0;
    const int U = uDim + 2 * e, V = vDim + 2 * f;
    int mode = NurbsTextureMode(m_texCoord);
    CKvoTextureCoordinate* texNode = mode == 1 ? NurbsNodeOf<CKvoTextureCoordinate>(m_texCoord) : nullptr;
    const std::size_t count = static_cast<std::size_t>(uDim) * static_cast<std::size_t>(vDim);
    // Texture points and weights are carried over only when there is one per control point;
    // otherwise the evaluator gets none.
    const bool withTex = texNode && texNode->GetPointArray()->size() == count;
    const bool withWeights = m_weight->size() == count;
    auto* points = new CKvoArray<point3>;
    auto* tex = withTex ? new CKvoArray<sKvoPoint2> : nullptr;
    auto* weights = withWeights ? new DoubleArray : nullptr;
    const std::size_t extendedCount = static_cast<std::size_t>(U) * static_cast<std::size_t>(V);
    points->resize(extendedCount);
    if (tex)
        tex->resize(extendedCount);
    if (weights)
        weights->resize(extendedCount);
    const CKvoArray<point3>& P = *coordinate->GetPointArray();
    auto index = [U](int c, int r) { return static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * U; };
    auto copy = [&](std::size_t to, std::size_t from) {
        (*points)[to] = (*points)[from];
        if (tex)
            (*tex)[to] = (*tex)[from];
        if (weights)
            (*weights)[to] = (*weights)[from];
    };
    // Puts the caller's net in the middle of the larger one, leaving the borders to be filled by
    // wrapping.
    for (int r = 0; r < vDim; ++r)
        for (int c = 0; c < uDim; ++c) {
            const std::size_t from = static_cast<std::size_t>(c) + static_cast<std::size_t>(r) * uDim;
            const std::size_t to = index(c + e, r + f);
            (*points)[to] = P[from];
            if (tex)
                (*tex)[to] = (*texNode->GetPointArray())[from];
            if (weights)
                (*weights)[to] = (*m_weight)[from];
        }
    if (closed[0])
        for (int r = f; r < f + vDim; ++r) {
            for (int m = 0; m < e; ++m) {
                // Fills the borders from the far side of the seam. The source skips one column
                // because the last repeats the first: with 7 columns and e = 2, columns 1 and 0
                // come from 7 and 6, and columns 9 and 10 from 3 and 4. m must count upward, as on
                // a narrow net a source column may itself be one filled just before.
                copy(index(e - 1 - m, r), index(uDim + e - 2 - m, r));
                copy(index(uDim + e + m, r), index(e + 1 + m, r));
            }
            // The seam is in the net twice, as the caller's first and last column. Both get the
            // same weight, so the two copies pull alike.
            if (weights) {
                (*weights)[index(e, r)] = 1.0;
                (*weights)[index(uDim + e - 1, r)] = 1.0;
            }
        }
    // Runs after the u pass and over all U columns, the wrapped ones included, so that the corners
    // of the larger net are filled too.
    if (closed[1])
        for (int c = 0; c < U; ++c) {
            for (int m = 0; m < f; ++m) {
                copy(index(c, f - 1 - m), index(c, vDim + f - 2 - m));
                copy(index(c, vDim + f + m), index(c, f + 1 + m));
            }
            if (weights) {
                (*weights)[index(c, f)] = 1.0;
                (*weights)[index(c, vDim + f - 1)] = 1.0;
            }
        }
    // Counts the widened dimension, so an automatic or negative tessellation yields more samples
    // than on the open net: 7 columns widened to 11 give 23 at tessellation 0. A positive one is
    // unaffected.
    const int nu = SampleCount(m_uTessellation, U);
    const int nv = SampleCount(m_vTessellation, V);
    m_evaluator.SetOrders(m_uOrder, m_vOrder);
    // A closed direction whose knots could not be extended passes null, as the caller's knots do
    // not fit the widened net. An open one keeps the caller's.
    m_evaluator.SetKnots(closed[0] ? (extended[0] ? uKnots : nullptr) : m_uKnot,
                         closed[1] ? (extended[1] ? vKnots : nullptr) : m_vKnot);
    m_evaluator.SetDimensions(U, V);
    m_evaluator.SetWeights(weights);
    m_evaluator.SetControlPoints(points);
    m_evaluator.SetTexturePoints(tex);
    // The evaluator has taken its own references, so those from creation are dropped here, ahead
    // of the early return below. The knot arrays are released even if they were not handed over.
    points->UnRef();
    if (tex)
        tex->UnRef();
    if (weights)
        weights->UnRef();
    uKnots->UnRef();
    vKnots->UnRef();
    m_evaluator.Validate();
    if (!m_evaluator.PositionsValid() || nu <= 1 || nv <= 1)
        return false;
    if (mode == 1 && !m_evaluator.TextureValid())
        mode = 0;
    // A closed direction without a sub-range keeps clear of the repeated
    // spans at both ends of its knots in use.
    for (int d = 0; d < 2; ++d)
        if (closed[d] && !(range[d][1] > range[d][0])) {
            const CKvoNurbsKnots& knots = d == 0 ? m_evaluator.UKnots() : m_evaluator.VKnots();
            const int k = knots.GetOrder();
            const auto* X = knots.InUse();
            // The margin is k / 2 times the first knot after the k leading ones: for order 3 and a
            // knot of 1/9 the range becomes 1/9 to 8/9. The clamp below 0.5 keeps the range from
            // becoming empty.
            double g = X && static_cast<int>(X->size()) > k ? (*X)[static_cast<std::size_t>(k)] * (k / 2) : 0.0;
            g = std::clamp(g, 0.0, 0.49);
            range[d][0] = g;
            range[d][1] = 1.0 - g;
        }
    return Tessellate(device, nu, nv, range, closed, mode);
}
