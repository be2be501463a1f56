/*
 * Skins and displaces the geometry of H-Anim figures. A humanoid binds its joints by storing each
 * skin point and normal in the joint's own space. On later updates it zeroes the shared coordinate
 * and normal arrays and lets the joint tree add its weighted share back in. Displacers add
 * weighted offsets on top, through a joint in the posed skin or through a segment in its own
 * coordinate. Setters store the value, mark what must be redone and then call the callbacks, so
 * the heavy work waits for Update. Bind must come before Skin, since skinning reads the rest data
 * that binding takes.
 */
#include "engine/behaviour/kvo_hanim.h"

#include <algorithm>
#include <cmath>

#include "engine/core/matrix_inverse.h"
#include "engine/nodes/kvo_composed_geometry.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/nodes/kvo_tree_depth.h"

// Defines the field, its set_ input and its _changed output (list I of the
// class's callback block m_lists).
#define KVO_HANIM_DEFINE(CLS, NAME, TYPE, GETTER, SETTER, I)                                         \
    constinit CKvoClassMember CLS::m_field##NAME =                                                   \
        KvoFieldMember(#NAME, TYPE, &KvoGetterOf<&CLS::GETTER>, &KvoSetterOf<&CLS::SETTER>);         \
    constinit CKvoClassMember CLS::m_methodset_##NAME =                                              \
        KvoMethodMember("set_" #NAME, TYPE, &KvoSetterOf<&CLS::SETTER>);                             \
    constinit CKvoClassMember CLS::m_callback##NAME##_changed =                                      \
        KvoCallbackMember(#NAME "_changed", TYPE, &KvoCallbackListIn<&CLS::m_lists, CLS::I>);

namespace {

// State bits of the H-Anim nodes.
constexpr std::uint32_t kHAnimBit256 = 256;
// Each class gives these bits its own meaning. 512 stands for new displacements in a displacer, a
// new skinNormal in a humanoid, and changed displacers in a segment.
constexpr std::uint32_t kHAnimBit512 = 512;
// Set only by the displacer's SetWeight.
constexpr std::uint32_t kHAnimBit1024 = 1024;

// Tests the class first and casts the node's implementation, not the node itself, since the two
// may be different objects. A node of another class gives null, which the loops below use to skip
// foreign entries.
template <class T>
T* HAnimNodeOf(CKvoNode* node)
{
    return KvoIsNodeOf(node, T::GetClassData()) ? static_cast<T*>(node->GetImplementation()) : nullptr;
}

// Swaps a held string and its reference. A null value leaves the slot as it was, so a slot that
// starts with a string never becomes null and can be released without a test.
void HAnimHoldString(CKvoString*& slot, CKvoString* value)
{
    if (!value)
        return;
    // Taken before the old reference is dropped, so that setting the string already held cannot
    // destroy it when the slot has the last reference.
    value->Ref();
    slot->UnRef();
    slot = value;
}

// Like the string version, but null is a real value here and empties the slot; the destructors use
// that to release. The count is kept on the node's object, while the slot stores the pointer as
// given.
void HAnimHoldNode(CKvoNode*& slot, CKvoNode* value)
{
    // The new node is referenced before the old one is released, which keeps a node alive when it
    // is set again over itself.
    if (value)
        KvoNodeObject(value)->Ref();
    if (slot)
        KvoNodeObject(slot)->UnRef();
    slot = value;
}

// The vector through the matrix without its translation.
point3 HAnimVector(const matrix4& m, const point3& v)
{
    // Elements 12 to 14, the translation, are left out because directions and offsets must not
    // move with the origin. With a matrix that only translates by (5, 0, 0), the vector (1, 0, 0)
    // stays (1, 0, 0), while a point would go to (6, 0, 0).
    const float* e = m.m;
    return point3(v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
                  v.x * e[2] + v.y * e[6] + v.z * e[10]);
}

// Gives the inverse as a value, for TakeRestData to carry skin points from the posed space back
// into a joint's space.
matrix4 HAnimInverse(const matrix4& m)
{
    matrix4 inv;
    InvertMatrix4(inv.m, m);
    return inv;
}

} // namespace

// ---------------------------------------------------------------------------
// The H-Anim name and the displacer watch.

CKvoHAnimName::CKvoHAnimName() : m_name(new CKvoString("")) {}

// The name is never null: the constructor makes an empty string and Set always leaves one in
// place.
CKvoHAnimName::~CKvoHAnimName()
{
    m_name->UnRef();
}

// Takes any counted object but keeps only strings. Null or an object of another type resets the
// name to a new empty string instead of being refused, so callers that want null ignored must test
// for it first, as the SetHAnimName methods do.
void CKvoHAnimName::Set(CKvoRefObject* object)
{
    auto* text = dynamic_cast<CKvoString*>(object);
    if (text) {
        text->Ref();
    } else {
        // The new string arrives with the one reference this object owns, so this branch takes no
        // further Ref.
        text = new CKvoString("");
    }
    // Released only after the new text has its reference, so passing in the string already held is
    // harmless.
    m_name->UnRef();
    m_name = text;
}

// Moves the watch to a new list: the old registrations go first, then each displacer in the list
// gets three callbacks, for coordIndex, displacements and weight. Two displacers make six entries.
// A null list just ends the watch, and nodes that are not displacers are passed over. The owner
// goes in as userData, so it must call Clear before it dies.
void CKvoDisplacerWatch::Watch(CKvoArray<CKvoNode*>* nodes, KvoCallbackFunction function, void* userData)
{
    Clear();
    if (!nodes)
        return;
    for (CKvoNode* node : *nodes) {
        CKvoHAnimDisplacer* d = HAnimNodeOf<CKvoHAnimDisplacer>(node);
        if (!d)
            continue;
        for (CKvoClassMember* member :
             {&CKvoHAnimDisplacer::m_callbackcoordIndex_changed, &CKvoHAnimDisplacer::m_callbackdisplacements_changed,
              &CKvoHAnimDisplacer::m_callbackweight_changed}) {
            // A registration that returns null leaves no entry, so Clear has nothing to undo for
            // it.
            if (CKvoCallback* c = d->AddCallback(member, function, userData)) {
                // The list holds the displacer, so the entry outlives it
                // only until the owner replaces the list or goes.
                KvoNodeObject(d)->Ref();
                // Each entry has its own reference, so a displacer listed twice is registered and
                // released twice, in balance.
                m_entries.push_back({KvoNodeObject(d), member, c});
            }
        }
    }
}

// Undoes each registration with the member and callback handle stored for it. Calling it on an
// empty watch does nothing.
void CKvoDisplacerWatch::Clear()
{
    std::vector<Entry, CKvoAllocator<Entry>> entries;
    // The entries move to a local list first, so m_entries is already empty if a release below
    // destroys a displacer and leads back here.
    entries.swap(m_entries);
    for (const Entry& e : entries) {
        // Must precede the UnRef, since the entry may hold the last reference to the displacer.
        e.object->RemoveCallback(e.member, e.callback);
        e.object->UnRef();
    }
}

// ---------------------------------------------------------------------------
// HAnimDisplacer

using HD = CKvoHAnimDisplacer;

// The last argument picks the callback list in m_lists and must be the same constant that the
// field's setter passes to CallCallbacks; otherwise listeners would be registered on one list and
// another would be called.
KVO_HANIM_DEFINE(HD, coordIndex, eMFInt32, GetCoordIndex, SetCoordIndex, kCoordIndex)
KVO_HANIM_DEFINE(HD, displacements, eMFVec3f, GetDisplacements, SetDisplacements, kDisplacements)
KVO_HANIM_DEFINE(HD, name, eSFString, GetHAnimName, SetHAnimName, kName)
KVO_HANIM_DEFINE(HD, weight, eSFFloat, GetWeight, SetWeight, kWeight)

namespace {
// The table repeats the inherited metadata members next to the class's own ones. After those three
// come fields, then set_ methods, then callbacks, each group in alphabetical order.
CKvoClassMember* displacerMembers[] = {
    &CKvoNode::m_fieldmetadata,          &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &HD::m_fieldcoordIndex,              &HD::m_fielddisplacements,       &HD::m_fieldname,
    &HD::m_fieldweight,                  &HD::m_methodset_coordIndex,     &HD::m_methodset_displacements,
    &HD::m_methodset_name,               &HD::m_methodset_weight,         &HD::m_callbackcoordIndex_changed,
    &HD::m_callbackdisplacements_changed, &HD::m_callbackname_changed,    &HD::m_callbackweight_changed};
}

// The count is worked out from the table, so a member added there needs no second edit here.
KVO_IMPLEMENT_CLASS(CKvoHAnimDisplacer, CKvoNode, &KvoCreate<CKvoHAnimDisplacer>, displacerMembers,
                    static_cast<std::int32_t>(sizeof displacerMembers / sizeof displacerMembers[0]))

HD::CKvoHAnimDisplacer() : m_coordIndex(new IntArray), m_displacements(new PointArray) {}

// Both arrays exist from construction, so they are released without a test; the held node may be
// null and goes through the helper that allows it.
HD::~CKvoHAnimDisplacer()
{
    m_coordIndex->UnRef();
    m_displacements->UnRef();
    HAnimHoldNode(m_heldNode, nullptr);
}

// Replaces the node and its reference; null lets go of the current one. Nothing is marked changed
// and no callback runs.
void HD::SetHeldNode(CKvoNode* node)
{
    HAnimHoldNode(m_heldNode, node);
}

// The caller gets the pointer without a reference of its own, and null when no node is held.
CKvoNode* HD::GetHeldNode()
{
    return m_heldNode;
}

// Adds the weighted displacements to skin points, turning each one by the joint's matrix first.
// The joint calls it while skinning, after its own skin points are in. With weight 0.5 and an
// identity matrix, a displacement of (0, 2, 0) raises its point by 1.
void HD::DisplaceTransformed(CKvoArray<point3>* points, const matrix4& matrix)
{
    if (points && !m_coordIndex->empty()) {
        // Indices and displacements pair up by position, and the shorter list sets the end. Five
        // indices with three displacements move three points.
        const std::size_t n = std::min(m_coordIndex->size(), m_displacements->size());
        for (std::size_t i = 0; i < n; ++i) {
            const int k = (*m_coordIndex)[i];
            // Negative indices and those past the end are skipped. An index that occurs twice gets
            // both displacements, since the values are added.
            if (k >= 0 && static_cast<std::size_t>(k) < points->size())
                (*points)[static_cast<std::size_t>(k)] += HAnimVector(matrix, (*m_displacements)[i]) * m_weight;
        }
    }
    // Runs even when there were no points or indices, so the displacer does not stay marked after
    // a skinning pass.
    ClearChanged();
}

// The segment's form: displacements are added as they stand, because the segment's points are
// already in the same space. It adds to what is there, so the caller must put the rest shape back
// first. Unlike the transformed form, it leaves the changed mark alone.
void HD::Displace(CKvoArray<point3>* points)
{
    if (!points || m_coordIndex->empty())
        return;
    const std::size_t n = std::min(m_coordIndex->size(), m_displacements->size());
    for (std::size_t i = 0; i < n; ++i) {
        const int k = (*m_coordIndex)[i];
        if (k >= 0 && static_cast<std::size_t>(k) < points->size())
            (*points)[static_cast<std::size_t>(k)] += (*m_displacements)[i] * m_weight;
    }
}

// The attachment is the H-Anim name. Setting it here stores the name without calling the name
// callbacks; SetHAnimName does both.
void HD::SetAttachment(CKvoRefObject* object)
{
    m_name.Set(object);
}

CKvoRefObject* HD::GetAttachment()
{
    return m_name.Get();
}

// The callbacks run last so that listeners read the new array. Among those listeners are the
// joints and segments watching this displacer, which mark themselves for a new pass.
void HD::SetCoordIndex(IntArray* value)
{
    KvoHoldArray(m_coordIndex, value);
    SetChanged();
    SetStateBits(kHAnimBit256);
    m_lists.CallCallbacks(kCoordIndex, &m_coordIndex);
}

void HD::SetDisplacements(PointArray* value)
{
    KvoHoldArray(m_displacements, value);
    SetChanged();
    SetStateBits(kHAnimBit512);
    m_lists.CallCallbacks(kDisplacements, &m_displacements);
}

// A null name is ignored, where SetAttachment would reset it to empty. The displacer is not marked
// changed, since the name plays no part in the shape.
void HD::SetHAnimName(CKvoString* name)
{
    if (!name)
        return;
    SetAttachment(name);
    // The callbacks take the address of the value, so the pointer is copied to a local that
    // outlives the call.
    CKvoString* held = m_name.Get();
    m_lists.CallCallbacks(kName, &held);
}

// The weight is not clamped: 0 switches the displacement off, values above 1 exaggerate it and
// negative ones reverse it.
void HD::SetWeight(float weight)
{
    m_weight = weight;
    SetChanged();
    SetStateBits(kHAnimBit1024);
    m_lists.CallCallbacks(kWeight, &m_weight);
}

// ---------------------------------------------------------------------------
// HAnimJoint

using HJ = CKvoHAnimJoint;

// Only the skin lists and displacers affect the computed skin. The limits and stiffness are stored
// and reported, and nothing here applies them to the rotation.
KVO_HANIM_DEFINE(HJ, displacers, eMFNode, GetDisplacers, SetDisplacers, kDisplacers)
KVO_HANIM_DEFINE(HJ, limitOrientation, eSFRotation, GetLimitOrientationValue, SetLimitOrientation, kLimitOrientation)
KVO_HANIM_DEFINE(HJ, llimit, eMFFloat, GetLlimit, SetLlimit, kLlimit)
KVO_HANIM_DEFINE(HJ, name, eSFString, GetHAnimName, SetHAnimName, kName)
KVO_HANIM_DEFINE(HJ, skinCoordIndex, eMFInt32, GetSkinCoordIndex, SetSkinCoordIndex, kSkinCoordIndex)
KVO_HANIM_DEFINE(HJ, skinCoordWeight, eMFFloat, GetSkinCoordWeight, SetSkinCoordWeight, kSkinCoordWeight)
KVO_HANIM_DEFINE(HJ, skinNormalIndex, eMFInt32, GetSkinNormalIndex, SetSkinNormalIndex, kSkinNormalIndex)
KVO_HANIM_DEFINE(HJ, skinNormalWeight, eMFFloat, GetSkinNormalWeight, SetSkinNormalWeight, kSkinNormalWeight)
KVO_HANIM_DEFINE(HJ, stiffness, eMFFloat, GetStiffness, SetStiffness, kStiffness)
KVO_HANIM_DEFINE(HJ, ulimit, eMFFloat, GetUlimit, SetUlimit, kUlimit)

namespace {
using TR = CKvoTransform;
using GR = CKvoGroup;
// Joins the members of the node, the group, the transform and the joint in one table, so the
// children and the transform fields can be reached by name on a joint as well.
CKvoClassMember* jointMembers[] = {&CKvoNode::m_fieldmetadata,
                                   &CKvoNode::m_methodset_metadata,
                                   &CKvoNode::m_callbackmetadata_changed,
                                   &GR::m_fieldbboxCenter,
                                   &GR::m_fieldbboxSize,
                                   &TR::m_fieldcenter,
                                   &GR::m_fieldchildren,
                                   &HJ::m_fielddisplacers,
                                   &HJ::m_fieldlimitOrientation,
                                   &HJ::m_fieldllimit,
                                   &HJ::m_fieldname,
                                   &TR::m_fieldrotation,
                                   &TR::m_fieldscale,
                                   &TR::m_fieldscaleOrientation,
                                   &HJ::m_fieldskinCoordIndex,
                                   &HJ::m_fieldskinCoordWeight,
                                   &HJ::m_fieldskinNormalIndex,
                                   &HJ::m_fieldskinNormalWeight,
                                   &HJ::m_fieldstiffness,
                                   &TR::m_fieldtranslation,
                                   &HJ::m_fieldulimit,
                                   &GR::m_methodaddChildren,
                                   &GR::m_methodremoveChildren,
                                   &TR::m_methodset_center,
                                   &GR::m_methodset_children,
                                   &HJ::m_methodset_displacers,
                                   &HJ::m_methodset_limitOrientation,
                                   &HJ::m_methodset_llimit,
                                   &HJ::m_methodset_name,
                                   &TR::m_methodset_rotation,
                                   &TR::m_methodset_scale,
                                   &TR::m_methodset_scaleOrientation,
                                   &HJ::m_methodset_skinCoordIndex,
                                   &HJ::m_methodset_skinCoordWeight,
                                   &HJ::m_methodset_skinNormalIndex,
                                   &HJ::m_methodset_skinNormalWeight,
                                   &HJ::m_methodset_stiffness,
                                   &TR::m_methodset_translation,
                                   &HJ::m_methodset_ulimit,
                                   &TR::m_callbackcenter_changed,
                                   &GR::m_callbackchildren_changed,
                                   &HJ::m_callbackdisplacers_changed,
                                   &HJ::m_callbacklimitOrientation_changed,
                                   &HJ::m_callbackllimit_changed,
                                   &HJ::m_callbackname_changed,
                                   &TR::m_callbackrotation_changed,
                                   &TR::m_callbackscale_changed,
                                   &TR::m_callbackscaleOrientation_changed,
                                   &HJ::m_callbackskinCoordIndex_changed,
                                   &HJ::m_callbackskinCoordWeight_changed,
                                   &HJ::m_callbackskinNormalIndex_changed,
                                   &HJ::m_callbackskinNormalWeight_changed,
                                   &HJ::m_callbackstiffness_changed,
                                   &TR::m_callbacktranslation_changed,
                                   &HJ::m_callbackulimit_changed};

// Calls visit(joint) on each joint directly below the group: child joints,
// and the joints found depth first inside child groups that are not joints.
template <class Visit>
void ForEachChildJoint(CKvoGroup* group, Visit visit)
{
    // Bounds the recursion: past the depth limit the subtree is silently left out. A group that
    // contains itself therefore cannot recurse without end.
    CKvoTreeDepth depth;
    if (!depth.Within())
        return;
    const CKvoChildList& children = group->GetChildList();
    for (std::size_t i = 0; i < children.size(); ++i) {
        CKvoNode* child = children[i];
        // The walk stops at each joint it finds. The visitor goes on below it, because it has to
        // pass that joint's matrix down.
        if (CKvoHAnimJoint* joint = HAnimNodeOf<CKvoHAnimJoint>(child)) {
            visit(joint);
        } else if (child && child->GetImplementation() && child->GetImplementation()->IsGroup()) {
            // Groups such as segments are looked through. The visitor gets only the joint, so
            // matrices of the groups in between do not reach it.
            ForEachChildJoint(static_cast<CKvoGroup*>(child->GetImplementation()), visit);
        }
    }
}
} // namespace

// Registered with the transform as base, so the setters below can extend the transform's setters
// and still serve its set_ inputs.
KVO_IMPLEMENT_CLASS(CKvoHAnimJoint, CKvoTransform, &KvoCreate<CKvoHAnimJoint>, jointMembers,
                    static_cast<std::int32_t>(sizeof jointMembers / sizeof jointMembers[0]))

HJ::CKvoHAnimJoint()
    : m_displacers(new NodeArray), m_limitOrientation(0, 0, 1, 0), m_llimit(new FloatArray),
      m_skinCoordIndex(new IntArray), m_skinCoordWeight(new FloatArray), m_skinNormalIndex(new IntArray),
      m_skinNormalWeight(new FloatArray), m_stiffness(new FloatArray), m_ulimit(new FloatArray),
      m_lastMatrix(matrix4::Identity)
{
}

HJ::~CKvoHAnimJoint()
{
    // The callbacks go before the displacers they are registered on.
    m_watch.Clear();
    // The arrays were all made in the constructor and are released without null tests.
    m_displacers->UnRef();
    m_llimit->UnRef();
    m_skinCoordIndex->UnRef();
    m_skinCoordWeight->UnRef();
    m_skinNormalIndex->UnRef();
    m_skinNormalWeight->UnRef();
    m_stiffness->UnRef();
    m_ulimit->UnRef();
}

// The Update right after Realize makes the local matrix at once, so that a Bind that follows does
// not work from an unset one.
void HJ::Realize()
{
    CKvoTransform::Realize();
    CKvoTransform::Update();
}

// A joint cannot redo the skin alone, because several joints may add to one point. It only passes
// the news upwards, towards the humanoid that runs the whole pass.
void HJ::ChildChanged(CKvoNode*)
{
    NotifyParents();
}

// This and the four setters below add one step to the transform's setter: once bound, the joint
// tells its parents that the skin is out of date. Before Bind there is no skin to redo, so nothing
// is sent.
void HJ::SetCenter(point3 center)
{
    CKvoTransform::SetCenter(center);
    if (m_bound)
        NotifyParents();
}

// Moving a joint keeps its rest data: the stored points are in joint space and only the matrix
// applied to them differs.
void HJ::SetTranslation(point3 translation)
{
    CKvoTransform::SetTranslation(translation);
    if (m_bound)
        NotifyParents();
}

void HJ::SetScale(point3 scale)
{
    CKvoTransform::SetScale(scale);
    if (m_bound)
        NotifyParents();
}

// The usual input of an animation. It costs one skinning pass at the next update and no new
// binding.
void HJ::SetRotation(sKvoRotation rotation)
{
    CKvoTransform::SetRotation(rotation);
    if (m_bound)
        NotifyParents();
}

void HJ::SetScaleOrientation(sKvoRotation orientation)
{
    CKvoTransform::SetScaleOrientation(orientation);
    if (m_bound)
        NotifyParents();
}

// Anything but a string empties the name, and no callback runs.
void HJ::SetAttachment(CKvoRefObject* object)
{
    m_name.Set(object);
}

CKvoRefObject* HJ::GetAttachment()
{
    return m_name.Get();
}

// Stores the joint's share of the skin in its own space, so that M times a rest point gives back
// the point as it is now. If M raises by 1 and a point lies at y = 3, the rest value is y = 2;
// should the joint later stand at 2, the point comes out at y = 4. A null coordinate or normal
// leaves its half empty, and Skin then adds nothing for it.
void HJ::TakeRestData(CKvoCoordinate* coordinate, CKvoNormal* normal, const matrix4& M)
{
    m_restPoints.clear();
    m_hasRestPoint.clear();
    m_restNormals.clear();
    m_hasRestNormal.clear();
    // The matrix and the cleared request are recorded before the early return below, so a joint
    // without skin lists also counts as done.
    m_lastMatrix = M;
    m_rebind = false;
    // An index without a weight, or a weight without an index, is not used.
    const std::size_t n = std::min(m_skinCoordIndex->size(), m_skinCoordWeight->size());
    const std::size_t m = std::min(m_skinNormalIndex->size(), m_skinNormalWeight->size());
    if (n == 0 && m == 0)
        return;
    const matrix4 inv = HAnimInverse(M);
    if (coordinate) {
        const CKvoArray<point3>* points = coordinate->GetPointArray();
        m_restPoints.assign(n, point3(0, 0, 0));
        // The flags keep rest entry i in step with index entry i. An index out of range keeps its
        // place with false, so the entries after it do not shift.
        m_hasRestPoint.assign(n, false);
        for (std::size_t i = 0; i < n; ++i) {
            const int k = (*m_skinCoordIndex)[i];
            if (k >= 0 && static_cast<std::size_t>(k) < points->size()) {
                m_restPoints[i] = inv * (*points)[static_cast<std::size_t>(k)];
                m_hasRestPoint[i] = true;
            }
        }
    }
    if (normal) {
        const CKvoArray<point3>* vectors = normal->GetVectorArray();
        m_restNormals.assign(m, point3(0, 0, 0));
        m_hasRestNormal.assign(m, false);
        for (std::size_t i = 0; i < m; ++i) {
            const int k = (*m_skinNormalIndex)[i];
            if (k >= 0 && static_cast<std::size_t>(k) < vectors->size()) {
                // Normals are directions, so the translation of the inverse must not touch them.
                m_restNormals[i] = HAnimVector(inv, (*vectors)[static_cast<std::size_t>(k)]);
                m_hasRestNormal[i] = true;
            }
        }
    }
}

// Takes the present pose and the present points as the rest state, for this joint and then for the
// joints below it. The matrix handed down is the local one times the parent's. From here on the
// joint's setters report changes upwards.
void HJ::Bind(CKvoCoordinate* coordinate, CKvoNormal* normal, const matrix4& parent)
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return;
    m_bound = true;
    const matrix4 M = LocalMatrix() * parent;
    TakeRestData(coordinate, normal, M);
    ForEachChildJoint(this, [&](CKvoHAnimJoint* joint) { joint->Bind(coordinate, normal, M); });
}

// Takes rest data again only for the joints whose skin lists changed, leaving the rest of the tree
// as bound.
void HJ::RebindChanged(CKvoCoordinate* coordinate, CKvoNormal* normal)
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return;
    // The coordinate now holds the result of the last skinning, so the points must be taken back
    // through the matrix of that same pass. A joint's newer transform would not match them.
    if (m_rebind)
        TakeRestData(coordinate, normal, m_lastMatrix);
    ForEachChildJoint(this, [&](CKvoHAnimJoint* joint) { joint->RebindChanged(coordinate, normal); });
}

// Tells whether this joint or one below it waits for new rest data. The mark is set only on bound
// joints, so an unbound tree gives false.
bool HJ::NeedsRebind()
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return false;
    bool found = m_rebind;
    // Once a mark is found, the remaining siblings are still visited but their subtrees are no
    // longer searched.
    if (!found)
        ForEachChildJoint(this, [&](CKvoHAnimJoint* joint) { found = found || joint->NeedsRebind(); });
    return found;
}

// Adds this joint's part of the skin and then that of the joints below. It only adds, so the
// arrays must have been zeroed before the root is called. A point shared by two joints with
// weights 0.25 and 0.75 gets a quarter of one position and three quarters of the other; if neither
// has moved, that is the original point.
void HJ::Skin(CKvoCoordinate* coordinate, CKvoNormal* normal, const matrix4& parent)
{
    CKvoTreeDepth depth;
    if (!depth.Within())
        return;
    // Brings the local matrix up to date before it is used; the joints below need it as their
    // parent matrix.
    CKvoTransform::Update();
    const matrix4 M = LocalMatrix() * parent;
    // Kept for RebindChanged, which needs the matrix that made the points now in the coordinate.
    m_lastMatrix = M;
    if (coordinate) {
        CKvoArray<point3>* points = coordinate->GetPointArray();
        // The rest data may be older than the lists, so its size also limits the loop and a list
        // that has grown cannot read past it.
        const std::size_t n = std::min({m_skinCoordIndex->size(), m_skinCoordWeight->size(), m_restPoints.size()});
        for (std::size_t i = 0; i < n; ++i) {
            const int k = (*m_skinCoordIndex)[i];
            if (m_hasRestPoint[i] && k >= 0 && static_cast<std::size_t>(k) < points->size())
                (*points)[static_cast<std::size_t>(k)] += (M * m_restPoints[i]) * (*m_skinCoordWeight)[i];
        }
    }
    if (normal) {
        CKvoArray<point3>* vectors = normal->GetVectorArray();
        const std::size_t m =
            std::min({m_skinNormalIndex->size(), m_skinNormalWeight->size(), m_restNormals.size()});
        for (std::size_t i = 0; i < m; ++i) {
            const int k = (*m_skinNormalIndex)[i];
            if (m_hasRestNormal[i] && k >= 0 && static_cast<std::size_t>(k) < vectors->size())
                (*vectors)[static_cast<std::size_t>(k)] += HAnimVector(M, m_restNormals[i]) * (*m_skinNormalWeight)[i];
        }
    }
    // Displacements follow the skin points and turn with this joint's matrix. Since each pass
    // starts from zeroed points, they do not pile up from one pass to the next.
    if (coordinate)
        for (CKvoNode* node : *m_displacers)
            if (CKvoHAnimDisplacer* d = HAnimNodeOf<CKvoHAnimDisplacer>(node))
                d->DisplaceTransformed(coordinate->GetPointArray(), M);
    ForEachChildJoint(this, [&](CKvoHAnimJoint* joint) { joint->Skin(coordinate, normal, M); });
}

// Only stored and reported; the skin and the bounds stay as they are.
void HJ::SetLimitOrientation(sKvoRotation rotation)
{
    m_limitOrientation = rotation;
    m_lists.CallCallbacks(kLimitOrientation, &m_limitOrientation);
}

void HJ::GetLimitOrientation(sKvoRotation* out)
{
    if (out)
        *out = m_limitOrientation;
}

// Called by the watch when a displacer's coordIndex, displacements or weight changes. No rebind is
// asked for, because displacements are not part of the rest data; a new skinning pass is enough.
void HJ::DisplacerChanged(CKvoObject*, CKvoClassMember*, void*, void* userData)
{
    auto* joint = static_cast<CKvoHAnimJoint*>(userData);
    joint->SetBoundsDirty();
    joint->NotifyParents();
}

void HJ::SetDisplacers(NodeArray* value)
{
    KvoHoldArray(m_displacers, value);
    // Follows the swap so that the watch registers on the list now held and leaves the displacers
    // of the old one.
    m_watch.Watch(m_displacers, &HJ::DisplacerChanged, this);
    SetBoundsDirty();
    m_lists.CallCallbacks(kDisplacers, &m_displacers);
}

// Shared by the four skin list setters. A bound joint asks for new rest data at the humanoid's
// next update; an unbound one need not, as Bind will read the lists anyway. Setting an index list
// and then its weights before that update costs one retake, not two.
void HJ::SkinListChanged()
{
    SetBoundsDirty();
    if (m_bound) {
        m_rebind = true;
        NotifyParents();
    }
}

void HJ::SetLlimit(FloatArray* value)
{
    KvoHoldArray(m_llimit, value);
    m_lists.CallCallbacks(kLlimit, &m_llimit);
}

// Null is ignored, without callbacks. A new name does not touch the skin.
void HJ::SetHAnimName(CKvoString* name)
{
    if (!name)
        return;
    SetAttachment(name);
    CKvoString* held = m_name.Get();
    m_lists.CallCallbacks(kName, &held);
}

void HJ::SetSkinCoordIndex(IntArray* value)
{
    KvoHoldArray(m_skinCoordIndex, value);
    // The request is made before the callbacks, so a listener that starts an update already finds
    // it.
    SkinListChanged();
    m_lists.CallCallbacks(kSkinCoordIndex, &m_skinCoordIndex);
}

void HJ::SetSkinCoordWeight(FloatArray* value)
{
    KvoHoldArray(m_skinCoordWeight, value);
    SkinListChanged();
    m_lists.CallCallbacks(kSkinCoordWeight, &m_skinCoordWeight);
}

// Follows the same path as the point indices; the retake covers points and normals together.
void HJ::SetSkinNormalIndex(IntArray* value)
{
    KvoHoldArray(m_skinNormalIndex, value);
    SkinListChanged();
    m_lists.CallCallbacks(kSkinNormalIndex, &m_skinNormalIndex);
}

void HJ::SetSkinNormalWeight(FloatArray* value)
{
    KvoHoldArray(m_skinNormalWeight, value);
    SkinListChanged();
    m_lists.CallCallbacks(kSkinNormalWeight, &m_skinNormalWeight);
}

void HJ::SetStiffness(FloatArray* value)
{
    KvoHoldArray(m_stiffness, value);
    m_lists.CallCallbacks(kStiffness, &m_stiffness);
}

void HJ::SetUlimit(FloatArray* value)
{
    KvoHoldArray(m_ulimit, value);
    m_lists.CallCallbacks(kUlimit, &m_ulimit);
}

// ---------------------------------------------------------------------------
// HAnimHumanoid

using HH = CKvoHAnimHumanoid;

// Skeleton and skin change the child list, and skinCoord and skinNormal lead to a new bind. The
// other fields are stored and reported.
KVO_HANIM_DEFINE(HH, info, eMFString, GetInfo, SetInfo, kInfo)
KVO_HANIM_DEFINE(HH, joints, eMFNode, GetJoints, SetJoints, kJoints)
KVO_HANIM_DEFINE(HH, name, eSFString, GetHAnimName, SetHAnimName, kName)
KVO_HANIM_DEFINE(HH, segments, eMFNode, GetSegments, SetSegments, kSegments)
KVO_HANIM_DEFINE(HH, sites, eMFNode, GetSites, SetSites, kSites)
KVO_HANIM_DEFINE(HH, skeleton, eMFNode, GetSkeleton, SetSkeleton, kSkeleton)
KVO_HANIM_DEFINE(HH, skin, eMFNode, GetSkin, SetSkin, kSkin)
KVO_HANIM_DEFINE(HH, skinCoord, eSFNode, GetSkinCoord, SetSkinCoord, kSkinCoord)
KVO_HANIM_DEFINE(HH, skinNormal, eSFNode, GetSkinNormal, SetSkinNormal, kSkinNormal)
KVO_HANIM_DEFINE(HH, version, eSFString, GetVersion, SetVersion, kVersion)
KVO_HANIM_DEFINE(HH, viewpoints, eMFNode, GetViewpoints, SetViewpoints, kViewpoints)

namespace {
// The group's children field and its add and remove methods are absent: on a humanoid the children
// are given through skeleton and skin.
CKvoClassMember* humanoidMembers[] = {&CKvoNode::m_fieldmetadata,
                                      &CKvoNode::m_methodset_metadata,
                                      &CKvoNode::m_callbackmetadata_changed,
                                      &GR::m_fieldbboxCenter,
                                      &GR::m_fieldbboxSize,
                                      &TR::m_fieldcenter,
                                      &HH::m_fieldinfo,
                                      &HH::m_fieldjoints,
                                      &HH::m_fieldname,
                                      &TR::m_fieldrotation,
                                      &TR::m_fieldscale,
                                      &TR::m_fieldscaleOrientation,
                                      &HH::m_fieldsegments,
                                      &HH::m_fieldsites,
                                      &HH::m_fieldskeleton,
                                      &HH::m_fieldskin,
                                      &HH::m_fieldskinCoord,
                                      &HH::m_fieldskinNormal,
                                      &TR::m_fieldtranslation,
                                      &HH::m_fieldversion,
                                      &HH::m_fieldviewpoints,
                                      &TR::m_methodset_center,
                                      &HH::m_methodset_info,
                                      &HH::m_methodset_joints,
                                      &HH::m_methodset_name,
                                      &TR::m_methodset_rotation,
                                      &TR::m_methodset_scale,
                                      &TR::m_methodset_scaleOrientation,
                                      &HH::m_methodset_segments,
                                      &HH::m_methodset_sites,
                                      &HH::m_methodset_skeleton,
                                      &HH::m_methodset_skin,
                                      &HH::m_methodset_skinCoord,
                                      &HH::m_methodset_skinNormal,
                                      &TR::m_methodset_translation,
                                      &HH::m_methodset_version,
                                      &HH::m_methodset_viewpoints,
                                      &TR::m_callbackcenter_changed,
                                      &HH::m_callbackinfo_changed,
                                      &HH::m_callbackjoints_changed,
                                      &HH::m_callbackname_changed,
                                      &TR::m_callbackrotation_changed,
                                      &TR::m_callbackscale_changed,
                                      &TR::m_callbackscaleOrientation_changed,
                                      &HH::m_callbacksegments_changed,
                                      &HH::m_callbacksites_changed,
                                      &HH::m_callbackskeleton_changed,
                                      &HH::m_callbackskin_changed,
                                      &HH::m_callbackskinCoord_changed,
                                      &HH::m_callbackskinNormal_changed,
                                      &TR::m_callbacktranslation_changed,
                                      &HH::m_callbackversion_changed,
                                      &HH::m_callbackviewpoints_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoHAnimHumanoid, CKvoTransform, &KvoCreate<CKvoHAnimHumanoid>, humanoidMembers,
                    static_cast<std::int32_t>(sizeof humanoidMembers / sizeof humanoidMembers[0]))

HH::CKvoHAnimHumanoid()
    : m_info(new StringArray), m_joints(new NodeArray), m_segments(new NodeArray), m_sites(new NodeArray),
      m_skeleton(new NodeArray), m_skin(new NodeArray), m_version(new CKvoString("")), m_viewpoints(new NodeArray)
{
}

// The arrays and the version string are always present. The two skin nodes may be null and so go
// through HAnimHoldNode.
HH::~CKvoHAnimHumanoid()
{
    m_info->UnRef();
    m_joints->UnRef();
    m_segments->UnRef();
    m_sites->UnRef();
    m_skeleton->UnRef();
    m_skin->UnRef();
    HAnimHoldNode(m_skinCoord, nullptr);
    HAnimHoldNode(m_skinNormal, nullptr);
    m_version->UnRef();
    m_viewpoints->UnRef();
}

// Null both when no node is set and when the node is not a Coordinate. Bind and Update then leave
// the skin alone.
CKvoCoordinate* HH::SkinCoordinate()
{
    return m_skinCoord ? HAnimNodeOf<CKvoCoordinate>(m_skinCoord) : nullptr;
}

// Normals are optional: with null here, the points are skinned without them.
CKvoNormal* HH::SkinNormal()
{
    return m_skinNormal ? HAnimNodeOf<CKvoNormal>(m_skinNormal) : nullptr;
}

// Without a skinCoord there is nothing to bind yet; one that is set later is bound by Update
// through its state bit.
void HH::Realize()
{
    CKvoTransform::Realize();
    if (m_skinCoord)
        Bind();
}

// Binds when a skin node was replaced, then skins when that happened or a child's matrix changed.
// A joint that merely rotates thus goes straight to skinning with the rest data it has. The
// changed mark is cleared last, after the state bits have been read.
void HH::Update()
{
    CKvoTransform::Update();
    if (m_skinCoord) {
        if (TestStateBits(kHAnimBit256 | kHAnimBit512))
            Bind();
        CKvoCoordinate* coordinate = SkinCoordinate();
        if (coordinate && TestStateBits(kHAnimBit256 | kHAnimBit512 | eKvoStateChildMatrixDirty)) {
            CKvoNormal* normal = SkinNormal();
            // Joints whose skin lists changed since their bind take their
            // rest data again before the skin is recomputed.
            ForEachChildJoint(this, [&](CKvoHAnimJoint* joint) {
                // Asks first, so a branch without changed lists is left after the search.
                if (joint->NeedsRebind())
                    joint->RebindChanged(coordinate, normal);
            });
            Skin(coordinate, normal);
        }
    }
    ClearChanged();
}

// Marks the humanoid changed when something below reports, which is where the joints' notices are
// meant to end.
void HH::ChildChanged(CKvoNode*)
{
    SetChanged();
}

void HH::SetAttachment(CKvoRefObject* object)
{
    m_name.Set(object);
}

CKvoRefObject* HH::GetAttachment()
{
    return m_name.Get();
}

// Binds the joints that are direct children, each from the identity. The skin is therefore
// computed in the humanoid's own space, without its transform.
void HH::BindJoints(CKvoCoordinate* coordinate, CKvoNormal* normal)
{
    const CKvoChildList& children = GetChildList();
    for (std::size_t i = 0; i < children.size(); ++i)
        if (CKvoHAnimJoint* joint = HAnimNodeOf<CKvoHAnimJoint>(children[i]))
            joint->Bind(coordinate, normal, matrix4::Identity);
}

// Makes the current contents of skinCoord the rest shape. Without a usable Coordinate it does
// nothing.
void HH::Bind()
{
    CKvoCoordinate* coordinate = SkinCoordinate();
    if (!coordinate)
        return;
    CKvoNormal* normal = SkinNormal();
    // The matrix as the Transform update makes it, without taking the
    // changed mark the first skinning waits for.
    ComposeMatrix(GetMatrix(), m_translation, m_rotation, m_scale, m_scaleOrientation, m_center);
    BindJoints(coordinate, normal);
}

// Rebuilds the whole skin: zero the points and normals, let the root joint add everything, bring
// the normals to unit length and report the new points. A point that no joint adds to stays at the
// origin.
void HH::Skin(CKvoCoordinate* coordinate, CKvoNormal* normal)
{
    CKvoHAnimJoint* root = nullptr;
    const CKvoChildList& children = GetChildList();
    // The first joint among the children is the root of the pass.
    for (std::size_t i = 0; i < children.size() && !root; ++i)
        root = HAnimNodeOf<CKvoHAnimJoint>(children[i]);
    // Comes before the zeroing, so a humanoid without a joint keeps its points as they are.
    if (!root || !coordinate)
        return;
    for (point3& p : *coordinate->GetPointArray())
        p = point3::Zero;
    if (normal)
        for (point3& v : *normal->GetVectorArray())
            v = point3::Zero;
    root->Skin(coordinate, normal, matrix4::Identity);
    if (normal)
        for (point3& v : *normal->GetVectorArray()) {
            // Weighted sums of normals are rarely of unit length. (0, 3, 4) has length 5 and
            // becomes (0, 0.6, 0.8); a normal that got no share stays zero, which avoids a
            // division by zero.
            const float length = v.Mag();
            if (length > 0.0f)
                v = v * (1.0f / length);
        }
    // Reported once, after both arrays are complete, so that nobody is told of a half-built skin.
    coordinate->PointsChanged();
}

// Skeleton and skin share one child list, so only the nodes of the old array are taken out and
// those of the new one added; the other field's children stay.
void HH::ReplaceChildList(NodeArray*& slot, NodeArray* value)
{
    NodeArray* old = slot;
    // Replacing the slot may drop the last reference to the old array, which is still needed to
    // know which children to remove.
    old->Ref();
    KvoHoldArray(slot, value);
    // Old nodes leave before new ones enter, so a node in both arrays is a child again at the end.
    RemoveChildren(old);
    old->UnRef();
    AddChildren(slot);
}

void HH::SetInfo(StringArray* value)
{
    KvoHoldArray(m_info, value);
    m_lists.CallCallbacks(kInfo, &m_info);
}

// A list for reference only: binding and skinning find the joints through the child list, so a
// joint named here but absent from the skeleton is not skinned.
void HH::SetJoints(NodeArray* value)
{
    KvoHoldArray(m_joints, value);
    m_lists.CallCallbacks(kJoints, &m_joints);
}

void HH::SetHAnimName(CKvoString* name)
{
    if (!name)
        return;
    SetAttachment(name);
    CKvoString* held = m_name.Get();
    m_lists.CallCallbacks(kName, &held);
}

void HH::SetSegments(NodeArray* value)
{
    KvoHoldArray(m_segments, value);
    m_lists.CallCallbacks(kSegments, &m_segments);
}

void HH::SetSites(NodeArray* value)
{
    KvoHoldArray(m_sites, value);
    m_lists.CallCallbacks(kSites, &m_sites);
}

// The joints that drive the skin come in this way. No bind is requested here; that is left to
// Realize or to a new skinCoord or skinNormal.
void HH::SetSkeleton(NodeArray* value)
{
    ReplaceChildList(m_skeleton, value);
    m_lists.CallCallbacks(kSkeleton, &m_skeleton);
}

void HH::SetSkin(NodeArray* value)
{
    ReplaceChildList(m_skin, value);
    m_lists.CallCallbacks(kSkin, &m_skin);
}

// Binding waits for the next Update, which reads this bit and takes the new node's points as the
// rest shape. With null, Update passes over the skin.
void HH::SetSkinCoord(CKvoNode* node)
{
    HAnimHoldNode(m_skinCoord, node);
    SetStateBits(kHAnimBit256);
    m_lists.CallCallbacks(kSkinCoord, &m_skinCoord);
}

// Also leads to a full bind, so the points are taken as rest again together with the normals.
void HH::SetSkinNormal(CKvoNode* node)
{
    HAnimHoldNode(m_skinNormal, node);
    SetStateBits(kHAnimBit512);
    m_lists.CallCallbacks(kSkinNormal, &m_skinNormal);
}

// A null value keeps the old string, yet the callbacks still run and report it.
void HH::SetVersion(CKvoString* value)
{
    HAnimHoldString(m_version, value);
    m_lists.CallCallbacks(kVersion, &m_version);
}

void HH::SetViewpoints(NodeArray* value)
{
    KvoHoldArray(m_viewpoints, value);
    m_lists.CallCallbacks(kViewpoints, &m_viewpoints);
}

// ---------------------------------------------------------------------------
// HAnimSegment

using HS = CKvoHAnimSegment;

// Coord and displacers drive the computed shape; mass, centerOfMass and momentsOfInertia are data
// that nothing here uses for it.
KVO_HANIM_DEFINE(HS, centerOfMass, eSFVec3f, GetCenterOfMassValue, SetCenterOfMass, kCenterOfMass)
KVO_HANIM_DEFINE(HS, coord, eSFNode, GetCoord, SetCoord, kCoord)
KVO_HANIM_DEFINE(HS, displacers, eMFNode, GetDisplacers, SetDisplacers, kDisplacers)
KVO_HANIM_DEFINE(HS, mass, eSFFloat, GetMass, SetMass, kMass)
KVO_HANIM_DEFINE(HS, momentsOfInertia, eMFFloat, GetMomentsOfInertia, SetMomentsOfInertia, kMomentsOfInertia)
KVO_HANIM_DEFINE(HS, name, eSFString, GetHAnimName, SetHAnimName, kName)

namespace {
// A segment is a group and not a transform, so the table has the children members but no
// translation, rotation or scale.
CKvoClassMember* segmentMembers[] = {&CKvoNode::m_fieldmetadata,
                                     &CKvoNode::m_methodset_metadata,
                                     &CKvoNode::m_callbackmetadata_changed,
                                     &GR::m_fieldbboxCenter,
                                     &GR::m_fieldbboxSize,
                                     &HS::m_fieldcenterOfMass,
                                     &GR::m_fieldchildren,
                                     &HS::m_fieldcoord,
                                     &HS::m_fielddisplacers,
                                     &HS::m_fieldmass,
                                     &HS::m_fieldmomentsOfInertia,
                                     &HS::m_fieldname,
                                     &GR::m_methodaddChildren,
                                     &GR::m_methodremoveChildren,
                                     &HS::m_methodset_centerOfMass,
                                     &GR::m_methodset_children,
                                     &HS::m_methodset_coord,
                                     &HS::m_methodset_displacers,
                                     &HS::m_methodset_mass,
                                     &HS::m_methodset_momentsOfInertia,
                                     &HS::m_methodset_name,
                                     &HS::m_callbackcenterOfMass_changed,
                                     &GR::m_callbackchildren_changed,
                                     &HS::m_callbackcoord_changed,
                                     &HS::m_callbackdisplacers_changed,
                                     &HS::m_callbackmass_changed,
                                     &HS::m_callbackmomentsOfInertia_changed,
                                     &HS::m_callbackname_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoHAnimSegment, CKvoGroup, &KvoCreate<CKvoHAnimSegment>, segmentMembers,
                    static_cast<std::int32_t>(sizeof segmentMembers / sizeof segmentMembers[0]))

HS::CKvoHAnimSegment() : m_displacers(new NodeArray), m_momentsOfInertia(new FloatArray) {}

HS::~CKvoHAnimSegment()
{
    // The callbacks carry this segment as userData, so they must go before any of its parts.
    m_watch.Clear();
    HAnimHoldNode(m_coord, nullptr);
    m_displacers->UnRef();
    m_momentsOfInertia->UnRef();
}

// Copies the undisplaced points for Update to start from. With no displacers the copy stays empty,
// since the coordinate is then never altered here.
void HS::TakeRestPoints()
{
    m_restPoints.clear();
    if (!m_coord || m_displacers->empty())
        return;
    if (CKvoCoordinate* c = HAnimNodeOf<CKvoCoordinate>(m_coord))
        m_restPoints.assign(c->GetPointArray()->begin(), c->GetPointArray()->end());
}

// Taken at realization, while the coordinate still holds the points as given.
void HS::Realize()
{
    CKvoGroup::Realize();
    TakeRestPoints();
}

// Rebuilds the coordinate as rest shape plus displacements. Bit 256 takes a new rest shape first;
// bit 512 alone keeps the old one.
void HS::Update()
{
    if (TestStateBits(kHAnimBit256))
        TakeRestPoints();
    if (TestStateBits(kHAnimBit256 | kHAnimBit512) && m_coord && !m_displacers->empty()) {
        CKvoCoordinate* c = HAnimNodeOf<CKvoCoordinate>(m_coord);
        // A coordinate whose point count differs from the copy is left as it is, because the copy
        // no longer fits it.
        if (c && c->GetPointArray()->size() == m_restPoints.size()) {
            CKvoArray<point3>* points = c->GetPointArray();
            // Restoring the rest shape first keeps displacements from piling up. With x = 1 at
            // rest and a displacement of 2, weight 0.5 gives 2, and a later weight of 1 gives 3
            // and not 4.
            std::copy(m_restPoints.begin(), m_restPoints.end(), points->begin());
            for (CKvoNode* node : *m_displacers)
                if (CKvoHAnimDisplacer* d = HAnimNodeOf<CKvoHAnimDisplacer>(node))
                    d->Displace(points);
            c->PointsChanged();
        }
    }
    ClearChanged();
}

void HS::SetAttachment(CKvoRefObject* object)
{
    m_name.Set(object);
}

CKvoRefObject* HS::GetAttachment()
{
    return m_name.Get();
}

// Stored and reported without marking the segment changed, since the shape does not depend on it.
void HS::SetCenterOfMass(point3 center)
{
    m_centerOfMass = center;
    m_lists.CallCallbacks(kCenterOfMass, &m_centerOfMass);
}

void HS::GetCenterOfMass(point3* out)
{
    if (out)
        *out = m_centerOfMass;
}

// The bit makes the next Update copy the new node's points as the rest shape and displace them.
// Null empties the slot, and Update then leaves the shape alone.
void HS::SetCoord(CKvoNode* node)
{
    HAnimHoldNode(m_coord, node);
    SetChanged();
    SetStateBits(kHAnimBit256);
    m_lists.CallCallbacks(kCoord, &m_coord);
}

void HS::DisplacerChanged(CKvoObject*, CKvoClassMember*, void*, void* userData)
{
    auto* segment = static_cast<CKvoHAnimSegment*>(userData);
    segment->SetChanged();
    // Bit 512 and not 256: the coordinate now holds displaced points, and taking those as the rest
    // shape would build the old displacement in.
    segment->SetStateBits(kHAnimBit512);
}

void HS::SetDisplacers(NodeArray* value)
{
    // Must be read before the array is replaced, as it decides below whether a rest shape already
    // exists.
    const bool hadNone = m_displacers->empty();
    KvoHoldArray(m_displacers, value);
    SetChanged();
    SetStateBits(kHAnimBit512);
    // Displacers given to a realized segment that had none find the rest
    // shape in the coordinate as it is now.
    if (IsRealized() && hadNone)
        SetStateBits(kHAnimBit256);
    SetMatrixDirty();
    m_watch.Watch(m_displacers, &HS::DisplacerChanged, this);
    m_lists.CallCallbacks(kDisplacers, &m_displacers);
}

void HS::SetMass(float mass)
{
    m_mass = mass;
    m_lists.CallCallbacks(kMass, &m_mass);
}

// Unlike the mass setter, this one also marks the segment changed, though it sets neither of the
// bits that make Update rebuild the points.
void HS::SetMomentsOfInertia(FloatArray* value)
{
    KvoHoldArray(m_momentsOfInertia, value);
    SetChanged();
    m_lists.CallCallbacks(kMomentsOfInertia, &m_momentsOfInertia);
}

// Ignores null; otherwise stores the name through the attachment and reports it.
void HS::SetHAnimName(CKvoString* name)
{
    if (!name)
        return;
    SetAttachment(name);
    CKvoString* held = m_name.Get();
    m_lists.CallCallbacks(kName, &held);
}

// ---------------------------------------------------------------------------
// HAnimSite

using HT = CKvoHAnimSite;

// Written out by hand because a site has a single callback list, m_nameChanged, and not the block
// of lists that the macro expects.
constinit CKvoClassMember HT::m_fieldname =
    KvoFieldMember("name", eSFString, &KvoGetterOf<&HT::GetHAnimName>, &KvoSetterOf<&HT::SetHAnimName>);
constinit CKvoClassMember HT::m_methodset_name =
    KvoMethodMember("set_name", eSFString, &KvoSetterOf<&HT::SetHAnimName>);
constinit CKvoClassMember HT::m_callbackname_changed =
    KvoCallbackMember("name_changed", eSFString, &KvoCallbackListOf<&HT::m_nameChanged>);

namespace {
// Apart from the name, the entries all belong to the node, group and transform classes.
CKvoClassMember* siteMembers[] = {&CKvoNode::m_fieldmetadata,
                                  &CKvoNode::m_methodset_metadata,
                                  &CKvoNode::m_callbackmetadata_changed,
                                  &GR::m_fieldbboxCenter,
                                  &GR::m_fieldbboxSize,
                                  &TR::m_fieldcenter,
                                  &GR::m_fieldchildren,
                                  &HT::m_fieldname,
                                  &TR::m_fieldrotation,
                                  &TR::m_fieldscale,
                                  &TR::m_fieldscaleOrientation,
                                  &TR::m_fieldtranslation,
                                  &GR::m_methodaddChildren,
                                  &GR::m_methodremoveChildren,
                                  &TR::m_methodset_center,
                                  &GR::m_methodset_children,
                                  &HT::m_methodset_name,
                                  &TR::m_methodset_rotation,
                                  &TR::m_methodset_scale,
                                  &TR::m_methodset_scaleOrientation,
                                  &TR::m_methodset_translation,
                                  &TR::m_callbackcenter_changed,
                                  &GR::m_callbackchildren_changed,
                                  &HT::m_callbackname_changed,
                                  &TR::m_callbackrotation_changed,
                                  &TR::m_callbackscale_changed,
                                  &TR::m_callbackscaleOrientation_changed,
                                  &TR::m_callbacktranslation_changed};
} // namespace

// The site adds no Update or Realize of its own here; it behaves as a transform with a name.
KVO_IMPLEMENT_CLASS(CKvoHAnimSite, CKvoTransform, &KvoCreate<CKvoHAnimSite>, siteMembers,
                    static_cast<std::int32_t>(sizeof siteMembers / sizeof siteMembers[0]))

HT::~CKvoHAnimSite() = default;

// Stores the name silently; a null or foreign object empties it.
void HT::SetAttachment(CKvoRefObject* object)
{
    m_name.Set(object);
}

CKvoRefObject* HT::GetAttachment()
{
    return m_name.Get();
}

// Null is ignored, and the callbacks get the string as stored, after the change.
void HT::SetHAnimName(CKvoString* name)
{
    if (!name)
        return;
    SetAttachment(name);
    CKvoString* held = m_name.Get();
    m_nameChanged.CallCallbacks(&held);
}
