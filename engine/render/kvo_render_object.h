// The retained render graph's tree: the common base of its objects and the
// render group that holds children. Each object is what one path instance of
// a scene node made (its owner); boxes are world-space caches emptied up to
// the root by any change below.
#pragma once

#include <list>
#include <vector>

#include "engine/core/frustum.h"
#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_bounding_box.h"
#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_node.h"

class CKvoRenderObject;
class CKvoDevice;
class CKvoDrawable;
class CKvoRenderGraph;
class CKvoRenderGroup;

// One hit of a pick or collision query. The mesh tests fill the point and
// normal in the mesh's own space; the other members are left zero. The
// drawable that reports the hit gives it its path (the render groups from
// the graph down to its parent, owned by the list that keeps the hit) and
// moves point and normal into world space.
struct KVO_API sKvoPickHit {
    CKvoRenderObject* object = nullptr;
    CKvoRenderObject** path = nullptr;
    int pathLength = 0;
    point3 point{0, 0, 0};
    point3 normal{0, 0, 0};
    int word0 = 0;
    int word1 = 0;

    // array[0 .. n-1] of object's GetDepth entries, filled by FillPath.
    void MakePath();
    void FreePath();
};

// The hits gathered by one query. The mesh tests append every hit; the
// render graph's queries keep only the best one through Add. Paths are
// freed with the list.
struct KVO_API sKvoRenderGraphPickList {
    sKvoRenderGraphPickList() = default;
    ~sKvoRenderGraphPickList() { Clear(); }
    sKvoRenderGraphPickList(const sKvoRenderGraphPickList&) = delete;
    sKvoRenderGraphPickList& operator=(const sKvoRenderGraphPickList&) = delete;

    void Append(const sKvoPickHit& hit) { hits.push_back(hit); }
    // Keeps at most one hit, compared in view space (the point through the
    // view matrix): mode 0 the nearer (smaller z; the held one stays on a
    // tie), mode 1 the higher (greater y, strictly); other modes keep the
    // held hit. The list takes the hit's path and frees the path of the
    // hit it does not keep.
    void Add(const matrix4* view, const sKvoPickHit& hit, int mode);
    // Frees every hit's path and empties the list.
    void Clear();
    bool IsEmpty() const { return hits.empty(); }

    std::vector<sKvoPickHit> hits;
};

// The drawables that culling found visible.
using CKvoDrawableList = std::vector<CKvoDrawable*, CKvoAllocator<CKvoDrawable*>>;

// Not a CKvoObject: no reference count. The parent group lists its children;
// the owning node's path instance deletes them. A deleted object leaves its
// parent group first, so no group ever lists a freed child.
class KVO_API CKvoRenderObject : public CKvoInstanceData {
public:
    CKvoRenderObject() = default;
    ~CKvoRenderObject() override;
    CKvoRenderObject(const CKvoRenderObject&) = delete;
    CKvoRenderObject& operator=(const CKvoRenderObject&) = delete;

    virtual void SetParent(CKvoRenderGroup* group);
    virtual void Attach(CKvoRenderGroup* group);
    virtual void Detach();
    // 0 at the root.
    virtual int GetDepth();
    // array[0 .. n-1]: the render groups from the root down to the parent.
    virtual void FillPath(CKvoRenderObject** array, int n);
    // Empties the box here and in every ancestor.
    virtual void InvalidateBoundingBox();
    // The box's outline and its corner's three edges.
    virtual void DrawBoundingBox(CKvoDevice* device);
    virtual void SetBoundingBox(const CKvoBoundingBox& box);
    virtual void GetBoundingBox(CKvoBoundingBox* box);
    virtual void Cull(CKvoFrustum* frustum, CKvoDrawableList* visible);
    // Pick and collision queries into the list; the base object has nothing
    // to hit.
    virtual void TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                          sKvoRenderGraphPickList* list);
    virtual void SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                               sKvoRenderGraphPickList* list);
    virtual void CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode, bool collideOnly,
                                sKvoRenderGraphPickList* list);
    virtual CKvoRenderGraph* GetRenderGraph();
    virtual void SetOwner(CKvoNode* owner);
    virtual CKvoNode* GetOwner();
    virtual void SetCollide(bool collide);
    virtual bool GetCollide();

    CKvoRenderGroup* GetParent() const { return m_parent; }
    // The box as it stands, without rebuilding.
    const CKvoBoundingBox& GetBounds() const { return m_bounds; }

protected:
    CKvoRenderGroup* m_parent = nullptr;
    CKvoBoundingBox m_bounds;
    bool m_collide = false;
    CKvoNode* m_owner = nullptr;
};

class KVO_API CKvoRenderGroup : public CKvoRenderObject {
public:
    using ChildList = std::list<CKvoRenderObject*, CKvoAllocator<CKvoRenderObject*>>;

    CKvoRenderGroup() = default;
    // Frees the list, not the children, which are told they have no parent.
    ~CKvoRenderGroup() override;

    void DrawBoundingBox(CKvoDevice* device) override;
    // Rebuilt from the children when empty.
    void GetBoundingBox(CKvoBoundingBox* box) override;
    void Cull(CKvoFrustum* frustum, CKvoDrawableList* visible) override;

    // A child that has another parent leaves it first, so that an object is
    // listed once, under one group.
    virtual void AddChild(CKvoRenderObject* child);
    virtual void RemoveChild(CKvoRenderObject* child);
    virtual void RemoveAllChildren();

    // Queries reach the children when the group's box passes; an empty box
    // holds nothing to find.
    void TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                  sKvoRenderGraphPickList* list) override;
    void SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                       sKvoRenderGraphPickList* list) override;
    void CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode, bool collideOnly,
                        sKvoRenderGraphPickList* list) override;

    const ChildList& GetChildren() const { return m_children; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }

protected:
    // Unlinks the child without telling it (the child is going away).
    void ForgetChild(CKvoRenderObject* child);

    ChildList m_children;

    friend class CKvoRenderObject;
};
