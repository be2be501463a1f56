// Pick and collision queries through the render graph: boxes prune whole
// subtrees, drawables test their meshes in their own space, and the graph's
// pick list keeps the best hit in world space.
#include <cmath>

#include "engine/core/collision.h"
#include "engine/core/matrix_inverse.h"
#include "engine/nodes/kvo_geometry.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_octree.h"
#include "engine/render/kvo_render_graph.h"

namespace {

void MinMax(const CKvoBoundingBox& box, float* mn, float* mx)
{
    point3 lo, hi;
    box.GetMinMax(lo, hi);
    mn[0] = lo.x, mn[1] = lo.y, mn[2] = lo.z;
    mx[0] = hi.x, mx[1] = hi.y, mx[2] = hi.z;
}

bool RayPasses(const CKvoBoundingBox& box, const point3& start, const point3& end)
{
    float mn[3], mx[3];
    MinMax(box, mn, mx);
    return KvoRayHitsBox(start, end, mn, mx);
}

// The centre within the box's extent on every axis; the radius is not
// added, so a sphere that only reaches into the box from outside passes by.
bool SpherePasses(const CKvoBoundingBox& box, const point3& centre)
{
    float mn[3], mx[3];
    MinMax(box, mn, mx);
    const float c[3] = {centre.x, centre.y, centre.z};
    for (int i = 0; i < 3; ++i)
        if (!(c[i] >= mn[i] && c[i] <= mx[i]))
            return false;
    return true;
}

bool CapsulePasses(const CKvoBoundingBox& box, const point3& a, const point3& b, float radius)
{
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    return CapsuleOverlapsBox(a, b, radius, mn, mx);
}

// The direction through the matrix, without its translation.
point3 Direction(const matrix4& m, const point3& d)
{
    return m * d - m.GetLoc();
}

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

void sKvoPickHit::MakePath()
{
    FreePath();
    pathLength = object ? object->GetDepth() : 0;
    if (pathLength <= 0) {
        pathLength = 0;
        return;
    }
    path = new CKvoRenderObject*[static_cast<std::size_t>(pathLength)]();
    object->FillPath(path, pathLength);
}

void sKvoPickHit::FreePath()
{
    delete[] path;
    path = nullptr;
}

void sKvoRenderGraphPickList::Add(const matrix4* view, const sKvoPickHit& hit, int mode)
{
    if (hits.empty()) {
        hits.push_back(hit);
        return;
    }
    sKvoPickHit& held = hits.front();
    const point3 h = view ? *view * held.point : held.point;
    const point3 n = view ? *view * hit.point : hit.point;
    bool replace = false;
    if (mode == 0)
        replace = !(h.z <= n.z);
    else if (mode == 1)
        replace = n.y > h.y;
    if (replace) {
        held.FreePath();
        held = hit;
    } else {
        sKvoPickHit dropped = hit;
        dropped.FreePath();
    }
}

void sKvoRenderGraphPickList::Clear()
{
    for (sKvoPickHit& hit : hits)
        hit.FreePath();
    hits.clear();
}

void CKvoRenderGroup::TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                               sKvoRenderGraphPickList* list)
{
    if (m_bounds.IsEmpty() || !RayPasses(m_bounds, start, end))
        return;
    for (CKvoRenderObject* child : m_children)
        child->TestPick(view, start, end, mode, collideOnly, list);
}

void CKvoRenderGroup::SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                                    sKvoRenderGraphPickList* list)
{
    if (m_bounds.IsEmpty() || !SpherePasses(m_bounds, centre))
        return;
    for (CKvoRenderObject* child : m_children)
        child->SphereCollide(view, centre, radius, mode, collideOnly, list);
}

void CKvoRenderGroup::CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode,
                                     bool collideOnly, sKvoRenderGraphPickList* list)
{
    if (m_bounds.IsEmpty() || !CapsulePasses(m_bounds, a, b, radius))
        return;
    for (CKvoRenderObject* child : m_children)
        child->CapsuleCollide(view, a, b, radius, mode, collideOnly, list);
}

void CKvoRenderGraph::TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                               sKvoRenderGraphPickList* list)
{
    if (m_bounds.IsEmpty())
        GetBoundingBox(nullptr);
    CKvoRenderGroup::TestPick(view, start, end, mode, collideOnly, list);
}

void CKvoRenderGraph::SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                                    sKvoRenderGraphPickList* list)
{
    if (m_bounds.IsEmpty())
        GetBoundingBox(nullptr);
    CKvoRenderGroup::SphereCollide(view, centre, radius, mode, collideOnly, list);
}

void CKvoRenderGraph::CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode,
                                     bool collideOnly, sKvoRenderGraphPickList* list)
{
    if (m_bounds.IsEmpty())
        GetBoundingBox(nullptr);
    CKvoRenderGroup::CapsuleCollide(view, a, b, radius, mode, collideOnly, list);
}

namespace {
// The view matrix of a camera: the inverse of its placement.
matrix4 ViewOf(CKvoCamera* camera)
{
    matrix4 view = matrix4::Identity;
    if (camera)
        InvertMatrix4(view.m, camera->GetMatrix());
    return view;
}
} // namespace

void CKvoRenderGraph::TestPickFromCamera(CKvoDevice* device, CKvoCamera* camera, point3 start, point3 end, int mode,
                                         bool collideOnly, sKvoRenderGraphPickList* list)
{
    UpdateScreenDrawables(device, camera);
    const matrix4 view = ViewOf(camera);
    TestPick(&view, start, end, mode, collideOnly, list);
}

void CKvoRenderGraph::SphereCollideFromCamera(CKvoDevice* device, CKvoCamera* camera, point3 centre, float radius,
                                              int mode, bool collideOnly, sKvoRenderGraphPickList* list)
{
    UpdateScreenDrawables(device, camera);
    const matrix4 view = ViewOf(camera);
    SphereCollide(&view, centre, radius, mode, collideOnly, list);
}

void CKvoRenderGraph::CapsuleCollideFromCamera(CKvoDevice* device, CKvoCamera* camera, point3 a, point3 b,
                                               float radius, int mode, bool collideOnly,
                                               sKvoRenderGraphPickList* list)
{
    UpdateScreenDrawables(device, camera);
    const matrix4 view = ViewOf(camera);
    CapsuleCollide(&view, a, b, radius, mode, collideOnly, list);
}

namespace {

// What the drawable queries share: the mesh and the matrix from the mesh's
// space to the world's and back. A matrix without an inverse (a shape
// scaled to nothing) has no space to test in, and is not hit.
struct DrawableSpace {
    CKvoMesh* mesh = nullptr;
    matrix4 m;
    matrix4 inv;

    bool Make(CKvoGeometry* geometry, const matrix4& draw)
    {
        mesh = geometry ? geometry->GetMesh() : nullptr;
        if (!mesh)
            return false;
        m = draw;
        return InvertMatrix4(inv.m, m) == 0;
    }
};

// The mesh's hits, moved into world space with the drawable's path, go to
// the caller's list, which keeps the best.
void Report(CKvoDrawable* drawable, const DrawableSpace& space, const matrix4* view, int mode,
            sKvoRenderGraphPickList& local, sKvoRenderGraphPickList* list)
{
    for (sKvoPickHit& found : local.hits) {
        if (!list)
            break;
        sKvoPickHit hit;
        hit.object = drawable;
        hit.point = space.m * found.point;
        hit.normal = Direction(space.m, found.normal);
        hit.word0 = found.word0;
        hit.word1 = found.word1;
        hit.MakePath();
        list->Add(view, hit, mode);
    }
    local.Clear();
}

} // namespace

void CKvoDrawable::TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                            sKvoRenderGraphPickList* list)
{
    if (collideOnly && !m_collide)
        return;
    if (m_bounds.IsEmpty() || !RayPasses(m_bounds, start, end))
        return;
    DrawableSpace space;
    if (!space.Make(m_geometry, m_state.GetDrawMatrix()))
        return;
    sKvoRenderGraphPickList local;
    space.mesh->TestPick(space.inv * start, space.inv * end, &local);
    Report(this, space, view, mode, local, list);
}

void CKvoDrawable::SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                                 sKvoRenderGraphPickList* list)
{
    if (collideOnly && !m_collide)
        return;
    if (m_bounds.IsEmpty() || !SpherePasses(m_bounds, centre))
        return;
    DrawableSpace space;
    if (!space.Make(m_geometry, m_state.GetDrawMatrix()))
        return;
    // A uniform scale: the length of a unit vector through the inverse. (Its
    // first diagonal element alone is 0 under a quarter turn.)
    const point3 unit = Direction(space.inv, point3(1, 0, 0));
    sKvoRenderGraphPickList local;
    space.mesh->SphereCollide(space.inv * centre, radius * unit.Mag(), &local);
    Report(this, space, view, mode, local, list);
}

void CKvoDrawable::CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode, bool collideOnly,
                                  sKvoRenderGraphPickList* list)
{
    if (collideOnly && !m_collide)
        return;
    if (m_bounds.IsEmpty() || !CapsulePasses(m_bounds, a, b, radius))
        return;
    DrawableSpace space;
    if (!space.Make(m_geometry, m_state.GetDrawMatrix()))
        return;
    // The world sphere's extent along each axis of the mesh's space: the
    // lengths of the inverse's columns (their sums shrink, or turn
    // negative, under a rotation).
    const float* v = space.inv.m;
    const point3 extent(radius * Length(v[0], v[4], v[8]), radius * Length(v[1], v[5], v[9]),
                        radius * Length(v[2], v[6], v[10]));
    sKvoRenderGraphPickList local;
    space.mesh->CapsuleCollide(space.inv * a, space.inv * b, extent, &local);
    Report(this, space, view, mode, local, list);
}
