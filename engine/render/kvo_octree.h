// A spatial index over one primitive's triangles for picking and collision:
// each node splits its box into eight octants; leaves list the indices of
// the triangles whose boxes reach into them. Triangles are fetched from the
// primitive at every query, so the tree holds indices only.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_bounding_box.h"

class CKvoPrimitive;
struct sKvoRenderGraphPickList;

// The slab test of a ray from start through end against the extent mn..mx:
// a start inside always hits; otherwise the plane with the largest entry
// parameter must lie ahead (not behind the start) and the entry point
// within the other two ranges. The end point does not bound the ray.
KVO_API bool KvoRayHitsBox(const point3& start, const point3& end, const float* mn, const float* mx);

class KVO_API CKvoOctree : public CKvoAllocated {
public:
    // Leaves hold at most this many triangles unless splitting gains
    // nothing.
    static constexpr int kLeafSize = 512;
    // No node lies deeper than this.
    static constexpr int kMaxDepth = 16;

    // The root: every triangle of the primitive (0 .. NumTriangles - 1).
    CKvoOctree(CKvoPrimitive* primitive, const CKvoBoundingBox& box);
    // A tree over some of the primitive's triangles, as deep as depth
    // already: takes ownership of the index array (from KvoAllocate).
    CKvoOctree(CKvoPrimitive* primitive, int* indices, int count, const CKvoBoundingBox& box, int depth);
    ~CKvoOctree();
    CKvoOctree(const CKvoOctree&) = delete;
    CKvoOctree& operator=(const CKvoOctree&) = delete;

    // Each triangle hit appends one record to the list, once per query
    // however many leaves list it; true when any was hit.
    bool TestPick(CKvoPrimitive* primitive, const point3& start, const point3& end, sKvoRenderGraphPickList* list);
    bool SphereCollide(CKvoPrimitive* primitive, const point3& centre, float radius, sKvoRenderGraphPickList* list);
    bool CapsuleCollide(CKvoPrimitive* primitive, const point3& a, const point3& b, const point3& radius,
                        sKvoRenderGraphPickList* list);

    // Scales every box with the primitive's positions.
    void Scale(float f);

    bool IsLeaf() const;
    int GetTriangleCount() const { return m_count; }
    const int* GetTriangles() const { return m_indices; }
    CKvoOctree* GetChild(int octant) const { return m_children[octant]; }
    const CKvoBoundingBox& GetBox() const { return m_box; }
    // The triangle count of the primitive when the tree was built.
    int GetBuiltTriangles() const { return m_builtTriangles; }

private:
    struct Shared;
    struct BuildContext;

    // A node below the root, not yet built.
    CKvoOctree(Shared* shared, int* indices, int count, const CKvoBoundingBox& box);
    // Makes the shared state and builds this node as a root.
    void BuildRoot(CKvoPrimitive* primitive, int depth);
    void Build(BuildContext& context, int depth);
    // Deletes the children and the lists.
    void Release();

    template <class Test>
    bool Query(const Test& test);

    int* m_indices = nullptr;
    int m_count = 0;
    CKvoOctree* m_children[8] = {};
    CKvoBoundingBox m_box;
    float m_min[3] = {0, 0, 0}, m_max[3] = {0, 0, 0};
    // Held by the root, shared with every node of its tree.
    Shared* m_shared = nullptr;
    bool m_root = false;
    int m_builtTriangles = 0;
};
