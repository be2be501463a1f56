// The H-Anim nodes: a humanoid deforms its skin coordinates (and normals)
// by linear blend skinning from the matrices of its skeleton of joints;
// segments hold the geometry of one body part and morph their own
// coordinates with displacers; sites are named Transforms; displacers are
// weighted point offsets used by segments and, transformed, by joints.
// Everything runs in the update traversal on the render thread.
#pragma once

#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/nodes/kvo_transform.h"

class CKvoCoordinate;
class CKvoNormal;

// Declares the field, its set_ input and its _changed output.
#define KVO_HANIM_MEMBER(NAME)                                                                       \
    static CKvoClassMember m_field##NAME;                                                            \
    static CKvoClassMember m_methodset_##NAME;                                                       \
    static CKvoClassMember m_callback##NAME##_changed;

// The H-Anim name of a node, held through the node's attachment.
class KVO_API CKvoHAnimName {
public:
    CKvoHAnimName();
    ~CKvoHAnimName();
    CKvoHAnimName(const CKvoHAnimName&) = delete;
    CKvoHAnimName& operator=(const CKvoHAnimName&) = delete;
    // Holds a string; anything else (or null) gives the empty name.
    void Set(CKvoRefObject* object);
    CKvoString* Get() const { return m_name; }

private:
    CKvoString* m_name;
};

// The callbacks a joint or segment keeps on the outputs of its displacers,
// removed when the list is replaced and when the owner goes.
class KVO_API CKvoDisplacerWatch {
public:
    CKvoDisplacerWatch() = default;
    ~CKvoDisplacerWatch() { Clear(); }
    CKvoDisplacerWatch(const CKvoDisplacerWatch&) = delete;
    CKvoDisplacerWatch& operator=(const CKvoDisplacerWatch&) = delete;
    // Registers the function on coordIndex_changed, displacements_changed
    // and weight_changed of every displacer of the list.
    void Watch(CKvoArray<CKvoNode*>* nodes, KvoCallbackFunction function, void* userData);
    void Clear();

private:
    struct Entry {
        CKvoObject* object;
        CKvoClassMember* member;
        CKvoCallback* callback;
    };
    std::vector<Entry, CKvoAllocator<Entry>> m_entries;
};

class KVO_API CKvoHAnimDisplacer : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoHAnimDisplacer)

public:
    using IntArray = CKvoArray<int>;
    using PointArray = CKvoArray<point3>;
    CKvoHAnimDisplacer();
    ~CKvoHAnimDisplacer() override;

    KVO_HANIM_MEMBER(coordIndex)
    KVO_HANIM_MEMBER(displacements)
    KVO_HANIM_MEMBER(name)
    KVO_HANIM_MEMBER(weight)

    // Not used by the displacement; null allowed.
    virtual void SetHeldNode(CKvoNode* node);
    virtual CKvoNode* GetHeldNode();
    // point[k] += weight x (displacement i through the matrix), for each
    // entry i with k = coordIndex[i] in range; then the changed bit goes.
    // An offset is a direction: the matrix's translation, which the skinned
    // point already carries, is not added again.
    virtual void DisplaceTransformed(CKvoArray<point3>* points, const matrix4& matrix);
    // point[k] += weight x displacement i.
    virtual void Displace(CKvoArray<point3>* points);

    void SetAttachment(CKvoRefObject* object) override;
    CKvoRefObject* GetAttachment() override;

    void SetCoordIndex(IntArray* value);
    void GetCoordIndex(IntArray** out) { *out = m_coordIndex; }
    void SetDisplacements(PointArray* value);
    void GetDisplacements(PointArray** out) { *out = m_displacements; }
    void SetHAnimName(CKvoString* name);
    void GetHAnimName(CKvoString** out) { *out = m_name.Get(); }
    void SetWeight(float weight);
    float GetWeight() { return m_weight; }

protected:
    IntArray* m_coordIndex;
    PointArray* m_displacements;
    CKvoHAnimName m_name;
    float m_weight = 0.0f;
    CKvoNode* m_heldNode = nullptr;
    enum { kCoordIndex, kDisplacements, kName, kWeight };
    CKvoCallbackBlock<4> m_lists;
};

class KVO_API CKvoHAnimJoint : public CKvoTransform {
    KVO_DECLARE_CLASS(CKvoHAnimJoint)

public:
    using IntArray = CKvoArray<int>;
    using FloatArray = CKvoArray<float>;
    using NodeArray = CKvoArray<CKvoNode*>;
    CKvoHAnimJoint();
    ~CKvoHAnimJoint() override;

    KVO_HANIM_MEMBER(displacers)
    KVO_HANIM_MEMBER(limitOrientation)
    KVO_HANIM_MEMBER(llimit)
    KVO_HANIM_MEMBER(name)
    KVO_HANIM_MEMBER(skinCoordIndex)
    KVO_HANIM_MEMBER(skinCoordWeight)
    KVO_HANIM_MEMBER(skinNormalIndex)
    KVO_HANIM_MEMBER(skinNormalWeight)
    KVO_HANIM_MEMBER(stiffness)
    KVO_HANIM_MEMBER(ulimit)

    // Transform realize followed by the Transform update.
    void Realize() override;
    void ChildChanged(CKvoNode* node) override;
    void SetCenter(point3 center) override;
    void SetTranslation(point3 translation) override;
    void SetScale(point3 scale) override;
    void SetRotation(sKvoRotation rotation) override;
    void SetScaleOrientation(sKvoRotation orientation) override;
    void SetAttachment(CKvoRefObject* object) override;
    CKvoRefObject* GetAttachment() override;

    // Adds the weighted skinned rest data of this joint and the joints
    // below it to the coordinate's points (and the normal's vectors).
    virtual void Skin(CKvoCoordinate* coordinate, CKvoNormal* normal, const matrix4& parent);
    // Takes the rest data of this joint and the joints below it from the
    // current points in their bind-time frames.
    virtual void Bind(CKvoCoordinate* coordinate, CKvoNormal* normal, const matrix4& parent);
    virtual void SetLimitOrientation(sKvoRotation rotation);
    virtual void GetLimitOrientation(sKvoRotation* out);
    virtual sKvoRotation GetLimitOrientation() { return m_limitOrientation; }

    // Retakes the rest data of the joints whose skin lists changed since
    // their bind, in the frame of their last skinning (Bind's frame when
    // they were never skinned); the others keep theirs.
    void RebindChanged(CKvoCoordinate* coordinate, CKvoNormal* normal);
    // True when this joint or one below it waits for that.
    bool NeedsRebind();
    bool IsBound() const { return m_bound; }
    std::size_t GetRestPointCount() const { return m_restPoints.size(); }

    void SetDisplacers(NodeArray* value);
    void GetDisplacers(NodeArray** out) { *out = m_displacers; }
    void GetLimitOrientationValue(sKvoRotation* out) { GetLimitOrientation(out); }
    void SetLlimit(FloatArray* value);
    void GetLlimit(FloatArray** out) { *out = m_llimit; }
    void SetHAnimName(CKvoString* name);
    void GetHAnimName(CKvoString** out) { *out = m_name.Get(); }
    void SetSkinCoordIndex(IntArray* value);
    void GetSkinCoordIndex(IntArray** out) { *out = m_skinCoordIndex; }
    void SetSkinCoordWeight(FloatArray* value);
    void GetSkinCoordWeight(FloatArray** out) { *out = m_skinCoordWeight; }
    void SetSkinNormalIndex(IntArray* value);
    void GetSkinNormalIndex(IntArray** out) { *out = m_skinNormalIndex; }
    void SetSkinNormalWeight(FloatArray* value);
    void GetSkinNormalWeight(FloatArray** out) { *out = m_skinNormalWeight; }
    void SetStiffness(FloatArray* value);
    void GetStiffness(FloatArray** out) { *out = m_stiffness; }
    void SetUlimit(FloatArray* value);
    void GetUlimit(FloatArray** out) { *out = m_ulimit; }

protected:
    // The rest data of this joint alone, in the frame M.
    void TakeRestData(CKvoCoordinate* coordinate, CKvoNormal* normal, const matrix4& M);
    // A skin list changed: the bounds are dirty and, once bound, the
    // joint rebinds at the humanoid's next update.
    void SkinListChanged();
    static void DisplacerChanged(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);

    NodeArray* m_displacers;
    sKvoRotation m_limitOrientation;
    FloatArray* m_llimit;
    CKvoHAnimName m_name;
    IntArray* m_skinCoordIndex;
    FloatArray* m_skinCoordWeight;
    IntArray* m_skinNormalIndex;
    FloatArray* m_skinNormalWeight;
    FloatArray* m_stiffness;
    FloatArray* m_ulimit;
    bool m_bound = false;
    bool m_rebind = false;
    // The skinning matrix of the last bind or skinning.
    matrix4 m_lastMatrix;
    // One entry per skin entry; false where the index was out of range.
    std::vector<point3, CKvoAllocator<point3>> m_restPoints;
    std::vector<bool, CKvoAllocator<bool>> m_hasRestPoint;
    std::vector<point3, CKvoAllocator<point3>> m_restNormals;
    std::vector<bool, CKvoAllocator<bool>> m_hasRestNormal;
    CKvoDisplacerWatch m_watch;
    enum {
        kDisplacers,
        kLimitOrientation,
        kLlimit,
        kName,
        kSkinCoordIndex,
        kSkinCoordWeight,
        kSkinNormalIndex,
        kSkinNormalWeight,
        kStiffness,
        kUlimit
    };
    CKvoCallbackBlock<10> m_lists;
};

class KVO_API CKvoHAnimHumanoid : public CKvoTransform {
    KVO_DECLARE_CLASS(CKvoHAnimHumanoid)

public:
    using NodeArray = CKvoArray<CKvoNode*>;
    using StringArray = CKvoArray<CKvoString*>;
    CKvoHAnimHumanoid();
    ~CKvoHAnimHumanoid() override;

    KVO_HANIM_MEMBER(info)
    KVO_HANIM_MEMBER(joints)
    KVO_HANIM_MEMBER(name)
    KVO_HANIM_MEMBER(segments)
    KVO_HANIM_MEMBER(sites)
    KVO_HANIM_MEMBER(skeleton)
    KVO_HANIM_MEMBER(skin)
    KVO_HANIM_MEMBER(skinCoord)
    KVO_HANIM_MEMBER(skinNormal)
    KVO_HANIM_MEMBER(version)
    KVO_HANIM_MEMBER(viewpoints)

    void Realize() override;
    void Update() override;
    void ChildChanged(CKvoNode* node) override;
    void SetAttachment(CKvoRefObject* object) override;
    CKvoRefObject* GetAttachment() override;

    // Bind on every child joint with the identity.
    virtual void BindJoints(CKvoCoordinate* coordinate, CKvoNormal* normal);
    // The rest data of the whole skeleton from the current skin.
    virtual void Bind();
    // The skin recomputed from the first child joint down.
    virtual void Skin(CKvoCoordinate* coordinate, CKvoNormal* normal);

    void SetInfo(StringArray* value);
    void GetInfo(StringArray** out) { *out = m_info; }
    void SetJoints(NodeArray* value);
    void GetJoints(NodeArray** out) { *out = m_joints; }
    void SetHAnimName(CKvoString* name);
    void GetHAnimName(CKvoString** out) { *out = m_name.Get(); }
    void SetSegments(NodeArray* value);
    void GetSegments(NodeArray** out) { *out = m_segments; }
    void SetSites(NodeArray* value);
    void GetSites(NodeArray** out) { *out = m_sites; }
    void SetSkeleton(NodeArray* value);
    void GetSkeleton(NodeArray** out) { *out = m_skeleton; }
    void SetSkin(NodeArray* value);
    void GetSkin(NodeArray** out) { *out = m_skin; }
    void SetSkinCoord(CKvoNode* node);
    void GetSkinCoord(CKvoNode** out) { *out = m_skinCoord; }
    void SetSkinNormal(CKvoNode* node);
    void GetSkinNormal(CKvoNode** out) { *out = m_skinNormal; }
    void SetVersion(CKvoString* value);
    void GetVersion(CKvoString** out) { *out = m_version; }
    void SetViewpoints(NodeArray* value);
    void GetViewpoints(NodeArray** out) { *out = m_viewpoints; }

protected:
    // The skinCoord's Coordinate and the skinNormal's Normal, or null.
    CKvoCoordinate* SkinCoordinate();
    CKvoNormal* SkinNormal();
    // Replaces a list whose nodes are children of the humanoid.
    void ReplaceChildList(NodeArray*& slot, NodeArray* value);

    StringArray* m_info;
    NodeArray* m_joints;
    CKvoHAnimName m_name;
    NodeArray* m_segments;
    NodeArray* m_sites;
    NodeArray* m_skeleton;
    NodeArray* m_skin;
    CKvoNode* m_skinCoord = nullptr;
    CKvoNode* m_skinNormal = nullptr;
    CKvoString* m_version;
    NodeArray* m_viewpoints;
    enum {
        kInfo,
        kJoints,
        kName,
        kSegments,
        kSites,
        kSkeleton,
        kSkin,
        kSkinCoord,
        kSkinNormal,
        kVersion,
        kViewpoints
    };
    CKvoCallbackBlock<11> m_lists;
};

class KVO_API CKvoHAnimSegment : public CKvoGroup {
    KVO_DECLARE_CLASS(CKvoHAnimSegment)

public:
    using NodeArray = CKvoArray<CKvoNode*>;
    using FloatArray = CKvoArray<float>;
    CKvoHAnimSegment();
    ~CKvoHAnimSegment() override;

    KVO_HANIM_MEMBER(centerOfMass)
    KVO_HANIM_MEMBER(coord)
    KVO_HANIM_MEMBER(displacers)
    KVO_HANIM_MEMBER(mass)
    KVO_HANIM_MEMBER(momentsOfInertia)
    KVO_HANIM_MEMBER(name)

    void Realize() override;
    void Update() override;
    void SetAttachment(CKvoRefObject* object) override;
    CKvoRefObject* GetAttachment() override;

    virtual void SetCenterOfMass(point3 center);
    virtual void GetCenterOfMass(point3* out);
    virtual point3 GetCenterOfMass() { return m_centerOfMass; }

    void GetCenterOfMassValue(point3* out) { GetCenterOfMass(out); }
    void SetCoord(CKvoNode* node);
    void GetCoord(CKvoNode** out) { *out = m_coord; }
    void SetDisplacers(NodeArray* value);
    void GetDisplacers(NodeArray** out) { *out = m_displacers; }
    void SetMass(float mass);
    float GetMass() { return m_mass; }
    void SetMomentsOfInertia(FloatArray* value);
    void GetMomentsOfInertia(FloatArray** out) { *out = m_momentsOfInertia; }
    void SetHAnimName(CKvoString* name);
    void GetHAnimName(CKvoString** out) { *out = m_name.Get(); }
    std::size_t GetRestPointCount() const { return m_restPoints.size(); }

protected:
    void TakeRestPoints();
    static void DisplacerChanged(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);

    point3 m_centerOfMass{0, 0, 0};
    CKvoNode* m_coord = nullptr;
    NodeArray* m_displacers;
    float m_mass = 0.0f;
    FloatArray* m_momentsOfInertia;
    CKvoHAnimName m_name;
    std::vector<point3, CKvoAllocator<point3>> m_restPoints;
    CKvoDisplacerWatch m_watch;
    enum { kCenterOfMass, kCoord, kDisplacers, kMass, kMomentsOfInertia, kName };
    CKvoCallbackBlock<6> m_lists;
};

class KVO_API CKvoHAnimSite : public CKvoTransform {
    KVO_DECLARE_CLASS(CKvoHAnimSite)

public:
    CKvoHAnimSite() = default;
    ~CKvoHAnimSite() override;

    KVO_HANIM_MEMBER(name)

    void SetAttachment(CKvoRefObject* object) override;
    CKvoRefObject* GetAttachment() override;
    void SetHAnimName(CKvoString* name);
    void GetHAnimName(CKvoString** out) { *out = m_name.Get(); }

protected:
    CKvoHAnimName m_name;
    CKvoCallbackList m_nameChanged;
};
