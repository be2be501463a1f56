/*
 * Sweeps a 2D cross-section along a spine and builds the mesh of the side surface and the optional
 * caps. Realize and Update call Build, which gets one matrix per spine point from
 * ComputeSpineFrames, places the cross-section with it, and works out crease-dependent normals and
 * texture coordinates before it replaces the mesh. The sides are indexed triangles, split over
 * several primitives when 16-bit indices run out. BuildCap closes the ends, reading the m_capTex
 * coordinates that Build must fill first. The array setters mark the node changed, so the next
 * Update rebuilds.
 */
#include "engine/nodes/kvo_extrusion.h"

#include <algorithm>
#include <cmath>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_tesselator.h"

using EX = CKvoExtrusion;

constinit CKvoClassMember EX::m_fieldbeginCap =
    KvoFieldMember("beginCap", eSFBool, &KvoGetterOf<&EX::GetBeginCap>, &KvoSetterOf<&EX::SetBeginCap>);
constinit CKvoClassMember EX::m_fieldccw =
    KvoFieldMember("ccw", eSFBool, &KvoGetterOf<&EX::GetCcw>, &KvoSetterOf<&EX::SetCcw>);
constinit CKvoClassMember EX::m_fieldconvex =
    KvoFieldMember("convex", eSFBool, &KvoGetterOf<&EX::GetConvex>, &KvoSetterOf<&EX::SetConvex>);
constinit CKvoClassMember EX::m_fieldcreaseAngle =
    KvoFieldMember("creaseAngle", eSFFloat, &KvoGetterOf<&EX::GetCreaseAngle>, &KvoSetterOf<&EX::SetCreaseAngle>);
constinit CKvoClassMember EX::m_fieldcrossSection = KvoFieldMember(
    "crossSection", eMFVec2f, &KvoGetterOf<&EX::GetCrossSection>, &KvoSetterOf<&EX::SetCrossSection>);
constinit CKvoClassMember EX::m_fieldendCap =
    KvoFieldMember("endCap", eSFBool, &KvoGetterOf<&EX::GetEndCap>, &KvoSetterOf<&EX::SetEndCap>);
constinit CKvoClassMember EX::m_fieldorientation = KvoFieldMember(
    "orientation", eMFRotation, &KvoGetterOf<&EX::GetOrientation>, &KvoSetterOf<&EX::SetOrientation>);
constinit CKvoClassMember EX::m_fieldscale =
    KvoFieldMember("scale", eMFVec2f, &KvoGetterOf<&EX::GetScale>, &KvoSetterOf<&EX::SetScale>);
constinit CKvoClassMember EX::m_fieldspine =
    KvoFieldMember("spine", eMFVec3f, &KvoGetterOf<&EX::GetSpine>, &KvoSetterOf<&EX::SetSpine>);
// The set_ methods use the same setters as the fields, so either way in marks the geometry
// changed.
constinit CKvoClassMember EX::m_methodset_crossSection =
    KvoMethodMember("set_crossSection", eMFVec2f, &KvoSetterOf<&EX::SetCrossSection>);
constinit CKvoClassMember EX::m_methodset_orientation =
    KvoMethodMember("set_orientation", eMFRotation, &KvoSetterOf<&EX::SetOrientation>);
constinit CKvoClassMember EX::m_methodset_scale = KvoMethodMember("set_scale", eMFVec2f, &KvoSetterOf<&EX::SetScale>);
constinit CKvoClassMember EX::m_methodset_spine = KvoMethodMember("set_spine", eMFVec3f, &KvoSetterOf<&EX::SetSpine>);

namespace {
CKvoClassMember* extrusionMembers[] = {
    &CKvoNode::m_fieldmetadata,   &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &EX::m_fieldbeginCap,         &EX::m_fieldccw,                 &EX::m_fieldconvex,
    &EX::m_fieldcreaseAngle,      &EX::m_fieldcrossSection,        &EX::m_fieldendCap,
    &EX::m_fieldorientation,      &EX::m_fieldscale,               &CKvoGeometry::m_fieldsolid,
    &EX::m_fieldspine,            &EX::m_methodset_crossSection,   &EX::m_methodset_orientation,
    &EX::m_methodset_scale,       &EX::m_methodset_spine};

// Half a turn in radians, used to turn the asin result into an obtuse angle for a spine that
// points down.
constexpr float kExtrusionHalfTurn = 3.1415925f;
// The number of vertices that 16-bit indices can address in one side primitive. A position has up
// to four normals and so four vertices, and a band of quads needs two rings, which is why Build
// accepts at most 65536 / 8 = 8192 cross-section points.
constexpr int kSideVertexLimit = 0x10000;

point3 ExtrusionUnit(const point3& v)
{
    // A zero vector comes back unchanged instead of being divided by zero, so callers may get a
    // length of 0.
    const float len = v.Mag();
    return len > 0.0f ? v * (1.0f / len) : v;
}

// Lengths along a polyline, as parameters from 0 to 1.
template <class Distance>
void PolylineParameters(int n, Distance distance, std::vector<float, CKvoAllocator<float>>* out)
{
    // distance(i) must give the length from point i - 1 to point i. Segments of 1 and 3 give the
    // parameters 0, 0.25 and 1.
    out->assign(static_cast<std::size_t>(n), 0.0f);
    float total = 0.0f;
    for (int i = 1; i < n; ++i) {
        total += distance(i);
        (*out)[static_cast<std::size_t>(i)] = total;
    }
    // When the points all but coincide there is no length to divide by, and the index is used:
    // four points give 0, 0.25, 0.5 and 0.75.
    for (int i = 0; i < n; ++i)
        (*out)[static_cast<std::size_t>(i)] =
            total > 1e-6f ? (*out)[static_cast<std::size_t>(i)] / total : static_cast<float>(i) / static_cast<float>(n);
}

} // namespace

KVO_IMPLEMENT_CLASS(CKvoExtrusion, CKvoGeometry, &KvoCreate<CKvoExtrusion>, extrusionMembers,
                    static_cast<std::int32_t>(sizeof extrusionMembers / sizeof extrusionMembers[0]))

EX::CKvoExtrusion()
    : m_crossSection(new Point2Array), m_orientation(new RotationArray), m_scale(new Point2Array),
      m_spine(new PointArray)
{
    // The default is a 2 x 2 square, its first point repeated at the end so that Build sees a
    // closed outline, swept one unit up the y axis.
    for (const sKvoPoint2& p : {sKvoPoint2(1, 1), sKvoPoint2(1, -1), sKvoPoint2(-1, -1), sKvoPoint2(-1, 1),
                                sKvoPoint2(1, 1)})
        m_crossSection->push_back(p);
    m_orientation->push_back(sKvoRotation(0, 0, 1, 0));
    m_scale->push_back(sKvoPoint2(1, 1));
    m_spine->push_back(point3(0, 0, 0));
    m_spine->push_back(point3(0, 1, 0));
}

EX::~CKvoExtrusion()
{
    m_crossSection->UnRef();
    m_orientation->UnRef();
    m_scale->UnRef();
    m_spine->UnRef();
}

void EX::SetCrossSection(Point2Array* value)
{
    // The setter changes no mesh itself; the flag makes the next Update do it.
    KvoHoldArray(m_crossSection, value);
    SetChanged();
}

void EX::SetOrientation(RotationArray* value)
{
    KvoHoldArray(m_orientation, value);
    SetChanged();
}

void EX::SetScale(Point2Array* value)
{
    KvoHoldArray(m_scale, value);
    SetChanged();
}

void EX::SetSpine(PointArray* value)
{
    KvoHoldArray(m_spine, value);
    SetChanged();
}

void EX::Realize()
{
    // The mesh is built before the base class realizes, and the flag is cleared last so that the
    // next Update has no field change left over from before.
    Build();
    CKvoGeometry::Realize();
    ClearChanged();
}

void EX::Update()
{
    // A dirty matrix also leads to a rebuild here, not just a changed field.
    if (!TestStateBits(eKvoStateChanged | eKvoStateMatrixDirty))
        return;
    if (m_mesh) {
        m_mesh->UnRef();
        m_mesh = nullptr;
    }
    Build();
    // Build does not touch the box, so the old corners are cleared here before the new bounds are
    // made.
    for (point3& p : Box().m_points)
        p = point3(0, 0, 0);
    GenBoundingBox();
    m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
    ClearChanged();
}

bool EX::SpineClosed() const
{
    // Two points cannot enclose anything, so closing takes at least three. The ends may differ by
    // just under 0.001 on each axis.
    const std::size_t n = m_spine->size();
    if (n < 3)
        return false;
    const point3& a = (*m_spine)[0];
    const point3& b = (*m_spine)[n - 1];
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}

// Gives one matrix per spine point. A first pass finds the tangent Y and the plane normal Z of
// each point, borrowing from neighbours where the spine is degenerate; a second pass turns them
// into axes and adds orientation, scale and position. The orientation and scale arrays must not be
// empty, which Build checks before calling.
void EX::ComputeSpineFrames(MatrixList* frames)
{
    const int n = static_cast<int>(m_spine->size());
    frames->clear();
    if (n < 1)
        return;
    const point3* s = m_spine->data();
    const bool closed = SpineClosed();
    // These defaults remain when no point yields a direction, and they lead to an unrotated frame.
    std::vector<point3, CKvoAllocator<point3>> Y(static_cast<std::size_t>(n), point3(0, 1, 0));
    std::vector<point3, CKvoAllocator<point3>> Z(static_cast<std::size_t>(n), point3(0, 0, 1));
    std::vector<std::uint8_t, CKvoAllocator<std::uint8_t>> yValid(static_cast<std::size_t>(n), 0);
    std::vector<std::uint8_t, CKvoAllocator<std::uint8_t>> zValid(static_cast<std::size_t>(n), 0);
    int lastY = -1, lastZ = -1;
    bool anyComputedZ = false;
    // The first tangent found is also copied back to the points before it, which had nothing to
    // borrow. Later gaps are filled forwards from lastY. setZ does the same for the plane normals.
    auto setY = [&](int i, const point3& y) {
        Y[static_cast<std::size_t>(i)] = y;
        yValid[static_cast<std::size_t>(i)] = 1;
        if (lastY < 0)
            for (int j = 0; j < i; ++j)
                if (!yValid[static_cast<std::size_t>(j)]) {
                    Y[static_cast<std::size_t>(j)] = y;
                    yValid[static_cast<std::size_t>(j)] = 1;
                }
        lastY = i;
    };
    auto setZ = [&](int i, const point3& z) {
        Z[static_cast<std::size_t>(i)] = z;
        zValid[static_cast<std::size_t>(i)] = 1;
        if (lastZ < 0)
            for (int j = 0; j < i; ++j)
                if (!zValid[static_cast<std::size_t>(j)]) {
                    Z[static_cast<std::size_t>(j)] = z;
                    zValid[static_cast<std::size_t>(j)] = 1;
                }
        lastZ = i;
    };
    auto takeLastZ = [&](int i) {
        if (lastZ >= 0)
            setZ(i, Z[static_cast<std::size_t>(lastZ)]);
    };
    for (int i = 0; i < n; ++i) {
        const bool end = i == 0 || i == n - 1;
        point3 y;
        // Both ends of a closed spine take the tangent across the seam, from the last but one
        // point to the second, so that the first and last rings line up. An open end uses its
        // single segment.
        if (n < 2)
            y = point3(0, 0, 0);
        else if (i == 0)
            y = closed ? s[1] - s[n - 2] : s[1] - s[0];
        else if (i == n - 1)
            y = closed ? s[1] - s[n - 2] : s[n - 1] - s[n - 2];
        else
            y = s[i + 1] - s[i - 1];
        // The neighbours coincide, so there is no direction here; the point keeps the previous
        // tangent and normal, or waits for the back-fill if none has been found yet.
        if (y.Mag() <= 0.0001f) {
            if (lastY >= 0)
                setY(i, Y[static_cast<std::size_t>(lastY)]);
            takeLastZ(i);
            continue;
        }
        setY(i, ExtrusionUnit(y));
        point3 z;
        if (end && closed)
            z = Cross(s[1] - s[0], s[n - 2] - s[0]);
        else if (end) {
            // An open end has a neighbour on one side and so no plane of its own. The last point
            // borrows the previous normal, and the first is filled by the first setZ that follows.
            takeLastZ(i);
            continue;
        } else
            z = Cross(s[i + 1] - s[i], s[i - 1] - s[i]);
        // Three points in a line define no plane, so the previous normal carries on through
        // straight stretches.
        if (z.Mag() <= 0.0001f) {
            takeLastZ(i);
            continue;
        }
        z = ExtrusionUnit(z);
        // The cross product changes sign where the spine bends the other way, as in an S. Without
        // the flip the cross-section would jump half a turn there.
        if (lastZ >= 0 && Dot(z, Z[static_cast<std::size_t>(lastZ)]) < 0.0f)
            z = -z;
        anyComputedZ = true;
        setZ(i, z);
    }
    // With tangents but no plane normal anywhere, the spine lies on one line. Its frames then come
    // from turning the y axis onto the tangent.
    const bool straight = !anyComputedZ && lastY >= 0;
    const std::size_t orientations = m_orientation->size();
    const std::size_t scales = m_scale->size();
    for (int i = 0; i < n; ++i) {
        matrix4 frame;
        frame.MakeIdent();
        const point3& y = Y[static_cast<std::size_t>(i)];
        if (!straight) {
            // A borrowed Z need not be perpendicular to this tangent, so x is made from both and z
            // is then made again from x and y.
            const point3 x = ExtrusionUnit(Cross(y, Z[static_cast<std::size_t>(i)]));
            const point3 z = ExtrusionUnit(Cross(x, y));
            const point3 rows[3] = {x, y, z};
            for (int r = 0; r < 3; ++r) {
                frame.m[4 * r] = rows[r].x;
                frame.m[4 * r + 1] = rows[r].y;
                frame.m[4 * r + 2] = rows[r].z;
            }
        } else {
            point3 axis = Cross(point3(0, 1, 0), y);
            const float len = axis.Mag();
            // The cross product's length is the sine of the angle. Rounding can push it just past
            // 1, where asin gives NaN, hence the min.
            float angle = std::asin(std::min(len, 1.0f));
            // A spine along the y axis gives no cross product, so the z axis stands in. Since asin
            // stops at a quarter turn, a downward tangent takes the supplement: (0, -1, 0) has
            // length 0 and angle 0, which becomes half a turn about z.
            axis = len < 0.0001f ? point3(0, 0, 1) : axis * (1.0f / len);
            if (y.y < 0.0f)
                angle = kExtrusionHalfTurn - angle;
            frame = matrix4::AxisAngle(axis, angle);
        }
        // A list shorter than the spine repeats its last entry, so a single rotation serves the
        // whole spine. An empty list would make orientations - 1 wrap round.
        const sKvoRotation& o = (*m_orientation)[std::min(static_cast<std::size_t>(i), orientations - 1)];
        matrix4 rotation;
        const point3 oAxis(o.x, o.y, o.z);
        // A zero axis has no direction to turn about and counts as no rotation.
        if (oAxis.MagSquared() > 0.0f)
            rotation = matrix4::AxisAngle(oAxis, o.angle);
        else
            rotation.MakeIdent();
        matrix4 m = rotation * frame;
        const sKvoPoint2& sc = (*m_scale)[std::min(static_cast<std::size_t>(i), scales - 1)];
        // Rows 0 and 2 carry the cross-section's x and y in Build, so the scale acts along the
        // section's own axes, whatever the rotation.
        for (int k = 0; k < 3; ++k) {
            m.m[k] *= sc.x;
            m.m[8 + k] *= sc.y;
        }
        // The position is written after scaling, so the scale does not move the ring off its spine
        // point.
        m.m[12] = s[i].x;
        m.m[13] = s[i].y;
        m.m[14] = s[i].z;
        frames->push_back(m);
    }
}

void EX::AddPrimitive(CKvoPrimitive* p, bool generateNormals, bool buffer)
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    CKvoDevice* device = app ? app->GetDevice() : nullptr;
    m_mesh->AddPrimitive(p);
    if (generateNormals)
        p->GenerateNormals(m_creaseAngle);
    if (!m_solid)
        p->GenerateBackfaces(device);
    if (buffer)
        p->BufferVertices(device);
}

// Returns indices the caller must release with KvoFree, or null with a count of 0 when the
// tesselator gives nothing. indexCount is set to the vertex count going in and holds the index
// count coming out.
int* EX::TessellateCap(int count, const sKvoVertex* vertices, int& indexCount)
{
    std::vector<double, CKvoAllocator<double>> points(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        points[3 * static_cast<std::size_t>(i)] = vertices[i].position.x;
        points[3 * static_cast<std::size_t>(i) + 1] = vertices[i].position.y;
        points[3 * static_cast<std::size_t>(i) + 2] = vertices[i].position.z;
    }
    CKvoTesselator tesselator;
    indexCount = count;
    int* indices = tesselator.Tesselate(points.data(), indexCount);
    if (!indices || indexCount == 0) {
        // A buffer can come back with a count of 0; it is released here because the caller sees
        // just null.
        if (indices)
            KvoFree(indices);
        indexCount = 0;
        return nullptr;
    }
    return indices;
}

void EX::BuildCap(bool begin, const point3* ring)
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    CKvoDevice* device = app ? app->GetDevice() : nullptr;
    const int n = static_cast<int>(m_crossSection->size());
    // The caps look in opposite directions along the spine, so one of them needs its outline
    // reversed: the begin cap for counterclockwise geometry, the end cap for clockwise.
    const bool reversed = (m_ccw && begin) || (!m_ccw && !begin);
    CKvoVertexList vertices;
    vertices.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Position and texture coordinate use the same index i, so reversing the order does not
        // detach the texture from its point.
        const int i = reversed ? n - 1 - k : k;
        vertices.push_back(sKvoVertex(ring[i], point3(0, 1, 0), m_capTex[static_cast<std::size_t>(i)], 0xFFFFFFFFu));
    }
    CKvoPrimitive* p;
    // A fan from the first vertex covers a convex outline correctly; other outlines go through the
    // tesselator, and the cap is dropped if that fails.
    if (m_convex) {
        p = new CKvoTriangleFan(device, false);
        p->AddVertices(n, vertices.data());
    } else {
        int count = 0;
        int* indices = TessellateCap(n, vertices.data(), count);
        if (!indices)
            return;
        p = new CKvoIndexedTriangleList(device);
        p->AddVertices(n, vertices.data());
        for (int i = 0; i < count; ++i)
            p->AddIndex(static_cast<std::uint16_t>(indices[i]));
        KvoFree(indices);
    }
    // A crease angle of 0 is passed for the flat cap, whatever the angle used for the sides.
    p->GenerateNormals(0.0f);
    if (!m_solid)
        p->GenerateBackfaces(device);
    m_mesh->AddPrimitive(p);
}

void EX::Build()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    // Too little input for a surface ends the build before m_mesh is touched. Update has dropped
    // the old mesh by then, so it ends with none.
    const int ns = static_cast<int>(m_spine->size());
    const int nc = static_cast<int>(m_crossSection->size());
    if (ns < 2 || nc < 2 || m_scale->empty() || m_orientation->empty())
        return;
    // A cross-section too long for one pair of rings in 16-bit indices.
    if (static_cast<std::int64_t>(nc) * 8 > kSideVertexLimit)
        return;
    cApplication* app = world->GetApp();
    CKvoDevice* device = app ? app->GetDevice() : nullptr;
    const sKvoPoint2* cs = m_crossSection->data();
    const point3* spine = m_spine->data();

    MatrixList frames;
    ComputeSpineFrames(&frames);
    // One position per spine point and cross-section point, stored ring by ring; BuildCap relies
    // on a ring being contiguous.
    std::vector<point3, CKvoAllocator<point3>> pos(static_cast<std::size_t>(ns) * nc);
    for (int s = 0; s < ns; ++s) {
        const float* m = frames[static_cast<std::size_t>(s)].m;
        for (int c = 0; c < nc; ++c) {
            const float x = cs[c].x, y = cs[c].y;
            // The cross-section lies in the frame's x-z plane: its y runs along row 2, and row 1,
            // the spine direction, takes no part.
            pos[static_cast<std::size_t>(s) * nc + c] =
                point3(x * m[0] + y * m[8] + m[12], x * m[1] + y * m[9] + m[13], x * m[2] + y * m[10] + m[14]);
        }
    }
    auto P = [&](int s, int c) -> const point3& { return pos[static_cast<std::size_t>(s) * nc + c]; };

    // Normals: up to four per position, and the one each adjacent face uses.
    const bool csClosed = cs[0].x == cs[nc - 1].x && cs[0].y == cs[nc - 1].y;
    // The spine closes within a tolerance, whereas the cross-section's first and last points must
    // be exactly equal.
    const bool spClosed = SpineClosed();
    // In a closed list the first and last entries are the same point, so a step past an end skips
    // the duplicate: with 5 entries, -1 becomes 3 and 5 becomes 1. In an open list -1 means no
    // neighbour.
    auto wrap = [](int i, int count, bool closed) {
        if (closed) {
            if (i == -1)
                return count - 2;
            if (i == count)
                return 1;
        }
        return i < 0 || i >= count ? -1 : i;
    };
    // The 0.01 keeps rounding from splitting faces that meet right at the crease angle: for a
    // quarter turn the threshold is -0.01, and perpendicular faces with a dot product of 0 still
    // blend.
    const float threshold = std::cos(m_creaseAngle) - 0.01f;
    const std::size_t positions = static_cast<std::size_t>(ns) * nc;
    // A position has four slots for normals, normalCount says how many are used, and faceNormal
    // maps each of the four faces round it to a slot.
    std::vector<point3, CKvoAllocator<point3>> normals(positions * 4);
    std::vector<std::uint8_t, CKvoAllocator<std::uint8_t>> normalCount(positions, 0);
    std::vector<std::int8_t, CKvoAllocator<std::int8_t>> faceNormal(positions * 4, 0);
    // Neighbours in circular order: next ring, next section point, previous ring, previous section
    // point. Face k lies between neighbours k and k + 1, and diagS and diagC lead to its far
    // corner.
    const int ds[4] = {1, 0, -1, 0}, dc[4] = {0, 1, 0, -1};
    const int diagS[4] = {1, -1, -1, 1}, diagC[4] = {1, 1, -1, -1};
    for (int s = 0; s < ns; ++s)
        for (int c = 0; c < nc; ++c) {
            const point3& V = P(s, c);
            int ns_[4], nc_[4];
            bool has[4];
            for (int k = 0; k < 4; ++k) {
                ns_[k] = wrap(s + ds[k], ns, spClosed);
                nc_[k] = wrap(c + dc[k], nc, csClosed);
                has[k] = ns_[k] >= 0 && nc_[k] >= 0;
            }
            bool face[4];
            point3 fn[4];
            for (int k = 0; k < 4; ++k) {
                const int k1 = (k + 1) % 4;
                face[k] = has[k] && has[k1];
                if (!face[k])
                    continue;
                const point3& A = P(ns_[k], nc_[k]);
                const point3& B = P(ns_[k1], nc_[k1]);
                const float e0 = (A - V).Mag(), e1 = (B - A).Mag(), e2 = (V - B).Mag();
                const float shortest = std::min({e0, e1, e2}), longest = std::max({e0, e1, e2});
                point3 n = Cross(V - A, B - A);
                // Where points nearly meet, as on a ring scaled to almost nothing, the triangle at
                // this corner is a sliver with an unreliable normal. If its shortest edge is under
                // 1% of the longest, the other half of the quad, through the far corner, supplies
                // the normal with the same facing.
                if (longest > 1e-10f && shortest < 0.01f * longest) {
                    const int dS = wrap(s + diagS[k], ns, spClosed), dC = wrap(c + diagC[k], nc, csClosed);
                    if (dS >= 0 && dC >= 0)
                        n = Cross(P(dS, dC) - B, A - B);
                }
                fn[k] = ExtrusionUnit(n);
            }
            auto smooth = [&](int a, int b) { return face[a] && face[b] && Dot(fn[a], fn[b]) > threshold; };
            // Neighbouring faces share a group, and so a normal, while the edge between them is
            // smooth; a gap or a crease opens a new group.
            int group[4] = {-1, -1, -1, -1};
            int groups = 0, previous = -1;
            for (int k = 0; k < 4; ++k) {
                if (!face[k])
                    continue;
                if (previous == k - 1 && previous >= 0 && smooth(k - 1, k))
                    group[k] = group[previous];
                else
                    group[k] = groups++;
                previous = k;
            }
            // Faces 3 and 0 also touch, but the loop does not compare them. If they blend, the
            // last group joins group 0: 0, 1, 1, 2 becomes 0, 1, 1, 0.
            if (smooth(0, 3) && groups > 1) {
                const int last = groups - 1;
                for (int k = 0; k < 4; ++k)
                    if (group[k] == last)
                        group[k] = 0;
                // The highest number has just gone, so the remaining groups still run from 0
                // without a gap and can serve as slots.
                --groups;
            }
            const std::size_t at = static_cast<std::size_t>(s) * nc + c;
            point3 sum[4] = {point3(0, 0, 0), point3(0, 0, 0), point3(0, 0, 0), point3(0, 0, 0)};
            for (int k = 0; k < 4; ++k)
                if (group[k] >= 0)
                    sum[group[k]] += fn[k];
            // At least one normal is kept, so each position has a vertex and slot 0 is valid for
            // faces that do not exist.
            const int count = std::max(groups, 1);
            for (int g = 0; g < count; ++g) {
                point3 n = ExtrusionUnit(sum[g]);
                normals[at * 4 + static_cast<std::size_t>(g)] = m_ccw ? n : -n;
            }
            normalCount[at] = static_cast<std::uint8_t>(count);
            for (int k = 0; k < 4; ++k)
                faceNormal[at * 4 + static_cast<std::size_t>(k)] = static_cast<std::int8_t>(std::max(group[k], 0));
        }

    // Texture coordinates.
    std::vector<float, CKvoAllocator<float>> u, v;
    // u follows the length along the cross-section and v the length along the spine, so unevenly
    // spaced points do not stretch the texture.
    PolylineParameters(nc, [&](int i) {
        const float dx = cs[i].x - cs[i - 1].x, dy = cs[i].y - cs[i - 1].y;
        return std::sqrt(dx * dx + dy * dy);
    }, &u);
    PolylineParameters(ns, [&](int i) { return (spine[i] - spine[i - 1]).Mag(); }, &v);

    // The old mesh is released only now, when the input has been accepted and the new positions
    // and normals are ready.
    if (m_mesh)
        m_mesh->UnRef();
    m_mesh = new CKvoMesh;
    if (m_beginCap || m_endCap) {
        // Caps map the cross-section's bounding box to 0..1: with x from -1 to 1, a point at 0.5
        // gets 1.5 / 2 = 0.75.
        float lo[2] = {cs[0].x, cs[0].y}, hi[2] = {cs[0].x, cs[0].y};
        for (int c = 1; c < nc; ++c) {
            lo[0] = std::min(lo[0], cs[c].x);
            hi[0] = std::max(hi[0], cs[c].x);
            lo[1] = std::min(lo[1], cs[c].y);
            hi[1] = std::max(hi[1], cs[c].y);
        }
        float w = hi[0] - lo[0], h = hi[1] - lo[1];
        // A section with no extent on one axis would divide by zero; with 1 its coordinate is 0.
        if (w < 1e-9f)
            w = 1.0f;
        if (h < 1e-9f)
            h = 1.0f;
        // The member outlives a build, so the previous coordinates must go before BuildCap indexes
        // it by section point.
        m_capTex.clear();
        for (int c = 0; c < nc; ++c)
            m_capTex.push_back(sKvoPoint2((cs[c].x - lo[0]) / w, (cs[c].y - lo[1]) / h));
    }

    // Sides: the vertices of a position are its normals' vertices in a row.
    auto* side = new CKvoIndexedTriangleList(device);
    // For each section point, the index of its first vertex in the current side list; ring is for
    // this spine point, previous for the one before.
    std::vector<int, CKvoAllocator<int>> ring(static_cast<std::size_t>(nc)), previous(static_cast<std::size_t>(nc));
    // Appends one vertex per normal of each position, in slot order. corner depends on that order
    // when it adds the slot to the first index.
    auto addRing = [&](int s, std::vector<int, CKvoAllocator<int>>& first) {
        for (int c = 0; c < nc; ++c) {
            const std::size_t at = static_cast<std::size_t>(s) * nc + c;
            first[static_cast<std::size_t>(c)] = static_cast<int>(side->GetVertices()->size());
            for (int g = 0; g < normalCount[at]; ++g)
                side->AddVertex(sKvoVertex(P(s, c), normals[at * 4 + static_cast<std::size_t>(g)],
                                           sKvoPoint2(u[static_cast<std::size_t>(c)], v[static_cast<std::size_t>(s)]),
                                           0xFFFFFFFFu));
        }
    };
    auto corner = [&](int s, int c, int k, const std::vector<int, CKvoAllocator<int>>& first) {
        const std::size_t at = static_cast<std::size_t>(s) * nc + c;
        return static_cast<std::uint16_t>(first[static_cast<std::size_t>(c)] +
                                          faceNormal[at * 4 + static_cast<std::size_t>(k)]);
    };
    for (int s = 0; s < ns; ++s) {
        addRing(s, ring);
        if (s > 0) {
            for (int c = 0; c + 1 < nc; ++c) {
                // Each corner takes the normal of the face the quad is for it.
                const std::uint16_t a = corner(s - 1, c, 0, previous), b = corner(s - 1, c + 1, 3, previous);
                const std::uint16_t d = corner(s, c, 1, ring), e = corner(s, c + 1, 2, ring);
                // The two triangles share the b-d edge. Clockwise geometry swaps two corners in
                // each, in step with the negated normals.
                const std::uint16_t tri[6] = {m_ccw ? a : b, m_ccw ? b : a, d, m_ccw ? d : b, m_ccw ? b : d, e};
                side->AddIndices(6, tri);
            }
        }
        previous.swap(ring);
        // Tests the worst case, four vertices for each point of the next ring, so a list may close
        // a little early but its indices stay within 16 bits. The last spine point opens no new
        // list, as no quads would follow.
        if (s + 1 < ns && side->GetVertices()->size() + 4 * static_cast<std::size_t>(nc) > kSideVertexLimit) {
            AddPrimitive(side, false, true);
            // Indices restart at 0 in the new list, so the current ring is added to it again and
            // its new first indices go into previous.
            side = new CKvoIndexedTriangleList(device);
            // The next quads refer to this spine point's vertices again.
            addRing(s, previous);
        }
    }
    // A list without quads has not been handed to the mesh, so it is deleted here.
    if (!side->GetIndices()->empty())
        AddPrimitive(side, false, true);
    else
        delete side;

    // BuildCap reads nc consecutive positions from this address: the first ring here, the last
    // ring for the end cap.
    if (m_beginCap)
        BuildCap(true, &P(0, 0));
    if (m_endCap)
        BuildCap(false, &P(ns - 1, 0));
}
