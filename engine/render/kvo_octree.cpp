/*
 * Sorts a primitive's triangles into a tree of boxes and answers ray, sphere and capsule queries
 * from it. A root constructor goes through BuildRoot, which measures the triangles once, and
 * Build, which then splits nodes recursively until they are small, deep or not worth splitting.
 * The three queries differ only in a small local Test with a Box and a Triangle check. Stamped
 * takes the tree's lock and issues a new stamp, then Query descends through boxes that pass and
 * tests the triangles listed in the leaves. Nodes of one tree share the lock and stamps through a
 * block that the root deletes.
 */
#include "engine/render/kvo_octree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_render_object.h"

namespace {

// Grows the extent that queries test, so that a triangle touching an
// octant's face is found from both sides.
constexpr float kBoxTolerance = 0.001f;

// The axis-aligned extent of one triangle, with the axes in the order x, y, z. Build compares it
// with a node's centre, so the corners are fetched once per tree and not again at each level.
struct TriangleBox {
    float lo[3], hi[3];
};

} // namespace

// The query stamps: a triangle listed by several leaves is tested once per
// query. Queries of one tree take its lock.
struct CKvoOctree::Shared {
    std::mutex mutex;
    // One entry for each triangle of the primitive, indexed by triangle number: the stamp of the
    // last query that tested it. 0 means not tested yet.
    std::vector<std::uint32_t, CKvoAllocator<std::uint32_t>> stamps;
    std::uint32_t stamp = 0;
    int triangles = 0;
};

// What the build of one tree shares: every triangle's box, and how many
// more index entries the copies of triangles that straddle octants may
// take, so that crowded or huge triangles cannot blow the tree up.
struct CKvoOctree::BuildContext {
    CKvoPrimitive* primitive = nullptr;
    // Indexed by triangle number, not by position in a node's list, so each level of the tree can
    // look a box up directly.
    std::vector<TriangleBox, CKvoAllocator<TriangleBox>> boxes;
    // Drawn down by Build as nodes split. The build is depth first, so the subtree of octant 0
    // spends its share before octant 1 is built.
    long long spare = 0;
    Shared* shared = nullptr;
};

// Example: a ray from (-5,0,0) through (-3,0,0) against the box -1..1. Only x lies outside, so its
// candidate plane is -1 and t = (-1 + 5) / 2 = 2. The entry point has y = 0 and z = 0, both in
// range, so the box is hit although t is past the end point.
bool KvoRayHitsBox(const point3& start, const point3& end, const float* mn, const float* mx)
{
    const float s[3] = {start.x, start.y, start.z};
    const float d[3] = {end.x - start.x, end.y - start.y, end.z - start.z};
    float candidate[3] = {0, 0, 0};
    bool middle[3] = {false, false, false};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        if (s[i] < mn[i]) {
            candidate[i] = mn[i];
            inside = false;
        } else if (s[i] > mx[i]) {
            candidate[i] = mx[i];
            inside = false;
        } else {
            middle[i] = true;
        }
    }
    if (inside)
        return true;
    // Axes that offer no entry plane, because the start lies between both planes or the ray runs
    // parallel to them, get -1 and lose to any plane ahead.
    float t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = !middle[i] && d[i] != 0.0f ? (candidate[i] - s[i]) / d[i] : -1.0f;
    int which = 0;
    for (int i = 1; i < 3; ++i)
        if (t[i] > t[which])
            which = i;
    // The negated comparison also rejects a NaN parameter. A negative one means that the box is
    // behind the start or the ray runs parallel to the planes it would have to cross.
    if (!(t[which] >= 0.0f))
        return false;
    for (int i = 0; i < 3; ++i) {
        if (i == which)
            continue;
        // A parallel axis whose start is outside its range fails here, as c stays at the start's
        // coordinate.
        const float c = s[i] + t[which] * d[i];
        if (c < mn[i] || c > mx[i])
            return false;
    }
    return true;
}

CKvoOctree::CKvoOctree(CKvoPrimitive* primitive, const CKvoBoundingBox& box) : m_box(box)
{
    const int n = primitive ? std::max(0, primitive->NumTriangles()) : 0;
    m_count = n;
    // At least one entry is allocated, so an empty primitive still has a list of its own to free.
    m_indices = static_cast<int*>(KvoAllocate(static_cast<std::size_t>(std::max(n, 1)) * sizeof(int)));
    for (int i = 0; i < n; ++i)
        m_indices[i] = i;
    try {
        BuildRoot(primitive, 0);
    } catch (...) {
        // A constructor that throws never gets its destructor run, so what was built so far must
        // be released here before passing the exception on.
        Release();
        throw;
    }
}

// The index array belongs to the tree from the call on, even when the build throws: Release frees
// it then, and the caller must not free it again. A negative count is taken as 0.
CKvoOctree::CKvoOctree(CKvoPrimitive* primitive, int* indices, int count, const CKvoBoundingBox& box, int depth)
    : m_indices(indices), m_count(std::max(0, count)), m_box(box)
{
    try {
        BuildRoot(primitive, depth);
    } catch (...) {
        Release();
        throw;
    }
}

// Only stores its arguments. The query extent stays zero until Build runs on the node, and m_root
// stays false so that the node never deletes the shared block.
CKvoOctree::CKvoOctree(Shared* shared, int* indices, int count, const CKvoBoundingBox& box)
    : m_indices(indices), m_count(count), m_box(box), m_shared(shared)
{
}

CKvoOctree::~CKvoOctree()
{
    Release();
}

// Clears each pointer after freeing it, so a second call finds nothing left to delete. The shared
// block goes only with the root, and after the children that point to it.
void CKvoOctree::Release()
{
    for (CKvoOctree*& child : m_children) {
        delete child;
        child = nullptr;
    }
    KvoFree(m_indices);
    m_indices = nullptr;
    m_count = 0;
    if (m_root)
        delete m_shared;
    m_shared = nullptr;
    m_root = false;
}

// Sets m_root before allocating the shared block, so Release will delete that block if a later
// step throws. Stamps and boxes are sized by the primitive's triangle count and not by m_count,
// because a tree over a few triangles still uses their original numbers.
void CKvoOctree::BuildRoot(CKvoPrimitive* primitive, int depth)
{
    m_root = true;
    m_shared = new Shared;
    BuildContext context;
    context.primitive = primitive;
    context.shared = m_shared;
    // Indices outside the primitive's triangles are listed nowhere.
    const int total = primitive ? std::max(0, primitive->NumTriangles()) : 0;
    m_shared->triangles = total;
    m_builtTriangles = total;
    m_shared->stamps.assign(static_cast<std::size_t>(total), 0u);
    context.boxes.resize(static_cast<std::size_t>(total));
    for (int k = 0; k < m_count; ++k) {
        const int i = m_indices[k];
        if (i < 0 || i >= total)
            continue;
        tri t;
        primitive->GetTriangle(i, &t);
        TriangleBox& b = context.boxes[static_cast<std::size_t>(i)];
        b.lo[0] = std::min({t.v[0].x, t.v[1].x, t.v[2].x});
        b.lo[1] = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
        b.lo[2] = std::min({t.v[0].z, t.v[1].z, t.v[2].z});
        b.hi[0] = std::max({t.v[0].x, t.v[1].x, t.v[2].x});
        b.hi[1] = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
        b.hi[2] = std::max({t.v[0].z, t.v[1].z, t.v[2].z});
    }
    // The copies may at most double the index entries, beside a few leaves'
    // worth for small trees.
    context.spare = 2LL * m_count + 8LL * kLeafSize;
    Build(context, depth);
}

// Turns a node into a leaf or an inner node. It sets the query extent before the early returns,
// since Query checks that extent on leaves too. A refused split simply leaves the list in place,
// so a leaf may exceed kLeafSize.
void CKvoOctree::Build(BuildContext& context, int depth)
{
    point3 mn, mx;
    m_box.GetMinMax(mn, mx);
    const float lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
    for (int i = 0; i < 3; ++i) {
        m_min[i] = lo[i] - kBoxTolerance;
        m_max[i] = hi[i] + kBoxTolerance;
    }
    if (m_count <= kLeafSize || depth >= kMaxDepth)
        return;
    const float centre[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};

    // The octants a triangle's box reaches: per axis the lower half (up to
    // and with the centre) and the upper half (beyond it), as the octant of
    // a point counts a coordinate above the centre's as upper.
    auto octants = [&](int index) {
        // Bit o stands for octant o, whose own bits 4, 2 and 1 mean upper x, y and z. A box that
        // straddles the centre in x and lies low in y and z reaches octants 0 and 4, giving the
        // mask 17. An index without a box gets 0 and drops out when the node splits.
        unsigned mask = 0;
        if (index < 0 || static_cast<std::size_t>(index) >= context.boxes.size())
            return mask;
        const TriangleBox& b = context.boxes[static_cast<std::size_t>(index)];
        bool lower[3], upper[3];
        for (int a = 0; a < 3; ++a) {
            lower[a] = b.lo[a] <= centre[a];
            upper[a] = b.hi[a] > centre[a];
        }
        for (int o = 0; o < 8; ++o) {
            const bool ux = (o & 4) != 0, uy = (o & 2) != 0, uz = (o & 1) != 0;
            if ((ux ? upper[0] : lower[0]) && (uy ? upper[1] : lower[1]) && (uz ? upper[2] : lower[2]))
                mask |= 1u << o;
        }
        return mask;
    };

    int counts[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    long long total = 0;
    for (int k = 0; k < m_count; ++k) {
        const unsigned mask = octants(m_indices[k]);
        for (int o = 0; o < 8; ++o)
            if (mask & (1u << o)) {
                ++counts[o];
                ++total;
            }
    }
    // Splitting gains nothing when no octant holds fewer triangles than
    // this node; it is refused when the copies would overrun the tree's
    // allowance.
    bool gain = false;
    // If 600 triangles all cross the centre, each octant would hold 600 again, so the node stays a
    // leaf. A gain also implies at least one filled octant, hence a child, which is what IsLeaf
    // relies on.
    for (int o = 0; o < 8; ++o)
        if (counts[o] > 0 && counts[o] < m_count)
            gain = true;
    if (!gain || total - m_count > context.spare)
        return;
    // The total can fall below m_count when indices were dropped; the clamp keeps that from
    // raising the allowance.
    context.spare -= std::max(0LL, total - m_count);

    // The first pass counted, so each list is allocated at its exact size. The second pass must
    // compute the same masks, or filled would run past counts.
    int* lists[8] = {};
    int filled[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    try {
        for (int o = 0; o < 8; ++o)
            if (counts[o] > 0)
                lists[o] = static_cast<int*>(KvoAllocate(static_cast<std::size_t>(counts[o]) * sizeof(int)));
    } catch (...) {
        for (int* list : lists)
            KvoFree(list);
        throw;
    }
    for (int k = 0; k < m_count; ++k) {
        const unsigned mask = octants(m_indices[k]);
        for (int o = 0; o < 8; ++o)
            if (mask & (1u << o))
                lists[o][filled[o]++] = m_indices[k];
    }
    for (int o = 0; o < 8; ++o) {
        if (!lists[o])
            continue;
        // Octant 5, for example, takes the upper half in x, the lower in y and the upper in z.
        // Neighbours share the centre plane exactly; the tolerance is added by each child's own
        // Build.
        point3 cmn((o & 4) ? centre[0] : lo[0], (o & 2) ? centre[1] : lo[1], (o & 1) ? centre[2] : lo[2]);
        point3 cmx((o & 4) ? hi[0] : centre[0], (o & 2) ? hi[1] : centre[1], (o & 1) ? hi[2] : centre[2]);
        CKvoBoundingBox box;
        box.SetMinMax(cmn, cmx);
        CKvoOctree* child = nullptr;
        try {
            child = new CKvoOctree(context.shared, lists[o], counts[o], box);
        } catch (...) {
            for (int* rest : lists)
                KvoFree(rest);
            throw;
        }
        if (!child) {
            for (int* rest : lists)
                KvoFree(rest);
            throw CKvoError("Octree allocation failed.");
        }
        // The child owns its list from here; a failed build below leaves
        // the children made so far to this node's clean-up.
        lists[o] = nullptr;
        // Attached before it is built, so that a throw further down leaves the child reachable for
        // Release on the root.
        m_children[o] = child;
        try {
            child->Build(context, depth + 1);
        } catch (...) {
            for (int* rest : lists)
                KvoFree(rest);
            throw;
        }
    }
    // An inner node keeps no list of its own.
    KvoFree(m_indices);
    m_indices = nullptr;
    m_count = 0;
}

bool CKvoOctree::IsLeaf() const
{
    for (CKvoOctree* child : m_children)
        if (child)
            return false;
    return true;
}

// Collects all hits instead of stopping at the first, so siblings are visited even after one has
// answered true. It must run inside Stamped, which provides the lock and a stamp that no entry
// holds yet.
template <class Test>
bool CKvoOctree::Query(const Test& test)
{
    if (!test.Box(m_min, m_max))
        return false;
    bool any = false;
    if (IsLeaf()) {
        auto& stamps = m_shared->stamps;
        const std::uint32_t stamp = m_shared->stamp;
        for (int k = 0; k < m_count; ++k) {
            const int i = m_indices[k];
            if (i < 0 || static_cast<std::size_t>(i) >= stamps.size() || stamps[static_cast<std::size_t>(i)] == stamp)
                continue;
            // Marked before the test and whatever its result, so a triangle that misses is not
            // tested again from another leaf either.
            stamps[static_cast<std::size_t>(i)] = stamp;
            if (test.Triangle(i))
                any = true;
        }
        return any;
    }
    for (CKvoOctree* child : m_children)
        if (child && child->Query(test))
            any = true;
    return any;
}

namespace {

// Runs one query over a tree with a fresh stamp, under the tree's lock.
template <class State, class Run>
bool Stamped(State* shared, const Run& run)
{
    // The state's type is a template parameter because Shared is private to CKvoOctree and cannot
    // be named by a free function.
    if (!shared)
        return false;
    // Held for the whole run. A std::mutex is not recursive, so nothing called from run may query
    // the same tree again.
    std::lock_guard<std::mutex> lock(shared->mutex);
    // When the counter wraps to 0, old entries could equal new stamps. All are cleared and
    // counting restarts at 1, keeping 0 for untested.
    if (++shared->stamp == 0) {
        std::fill(shared->stamps.begin(), shared->stamps.end(), 0u);
        shared->stamp = 1;
    }
    return run();
}

} // namespace

// The primitive must be the one the tree was built over, since the leaves hold only its triangle
// numbers. Box treats the ray as unbounded; the end point takes effect in PickTriangle.
bool CKvoOctree::TestPick(CKvoPrimitive* primitive, const point3& start, const point3& end,
                          sKvoRenderGraphPickList* list)
{
    struct Test {
        CKvoPrimitive* primitive;
        point3 start, end;
        sKvoRenderGraphPickList* list;
        bool Box(const float* mn, const float* mx) const { return KvoRayHitsBox(start, end, mn, mx); }
        bool Triangle(int i) const
        {
            tri t;
            primitive->GetTriangle(i, &t);
            return CKvoPrimitive::PickTriangle(t, start, end, list);
        }
    } test{primitive, start, end, list};
    return primitive && Stamped(m_shared, [&] { return Query(test); });
}

bool CKvoOctree::SphereCollide(CKvoPrimitive* primitive, const point3& centre, float radius,
                               sKvoRenderGraphPickList* list)
{
    struct Test {
        CKvoPrimitive* primitive;
        point3 centre;
        float radius;
        sKvoRenderGraphPickList* list;
        // The centre within the box grown by the radius on every axis.
        bool Box(const float* mn, const float* mx) const
        {
            const float c[3] = {centre.x, centre.y, centre.z};
            // The grown box is a coarse filter. With the box -1..1 and radius 1, the centre
            // (1.9,1.9,0) passes although the nearest edge is about 1.27 away; SphereTriangle
            // makes the decision.
            const float r = std::fabs(radius);
            for (int i = 0; i < 3; ++i)
                if (!(c[i] >= mn[i] - r && c[i] <= mx[i] + r))
                    return false;
            return true;
        }
        bool Triangle(int i) const
        {
            tri t;
            primitive->GetTriangle(i, &t);
            return CKvoPrimitive::SphereTriangle(t, centre, radius, list);
        }
    } test{primitive, centre, radius, list};
    return primitive && Stamped(m_shared, [&] { return Query(test); });
}

bool CKvoOctree::CapsuleCollide(CKvoPrimitive* primitive, const point3& a, const point3& b, const point3& radius,
                                sKvoRenderGraphPickList* list)
{
    struct Test {
        CKvoPrimitive* primitive;
        point3 a, b, radius;
        sKvoRenderGraphPickList* list;
        // The segment's extent grown by the radius on each axis overlaps the
        // box.
        bool Box(const float* mn, const float* mx) const
        {
            const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
            const float r[3] = {std::fabs(radius.x), std::fabs(radius.y), std::fabs(radius.z)};
            for (int i = 0; i < 3; ++i) {
                // A segment from x = 0 to x = 10 with an x radius of 1 covers -1..11. Each axis
                // uses its own radius.
                const float lo = std::min(pa[i], pb[i]) - r[i], hi = std::max(pa[i], pb[i]) + r[i];
                if (!(hi >= mn[i] && lo <= mx[i]))
                    return false;
            }
            return true;
        }
        bool Triangle(int i) const
        {
            tri t;
            primitive->GetTriangle(i, &t);
            return CKvoPrimitive::CapsuleTriangle(t, a, b, radius, list);
        }
    } test{primitive, a, b, radius, list};
    return primitive && Stamped(m_shared, [&] { return Query(test); });
}

// Scaling about the origin moves boxes and triangles alike, so the lists remain right. A negative
// factor swaps the ends: 1..3 times -2 gives -2 and -6, reordered to -6..-2. The query extents are
// derived anew from the box, which keeps their tolerance at 0.001 instead of scaling it.
void CKvoOctree::Scale(float f)
{
    point3 mn, mx;
    m_box.GetMinMax(mn, mx);
    mn *= f;
    mx *= f;
    m_box.SetMinMax(point3(std::min(mn.x, mx.x), std::min(mn.y, mx.y), std::min(mn.z, mx.z)),
                    point3(std::max(mn.x, mx.x), std::max(mn.y, mx.y), std::max(mn.z, mx.z)));
    m_box.GetMinMax(mn, mx);
    const float lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
    for (int i = 0; i < 3; ++i) {
        m_min[i] = lo[i] - kBoxTolerance;
        m_max[i] = hi[i] + kBoxTolerance;
    }
    for (CKvoOctree* child : m_children)
        if (child)
            child->Scale(f);
}
