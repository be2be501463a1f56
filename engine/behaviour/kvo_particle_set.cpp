/*
 * Draws each point of a coordinate node as a textured square that is kept parallel to the screen.
 * Setters and ChildChanged set state bits, Update sees them and has CreateMesh build the squares
 * in chunks, and RenderFor lets UpdateBillboards turn them before drawing. The turn goes chunk by
 * chunk, through the octree where there is one, and ends in PlaceParticle, which rewrites
 * positions only. Squares that look very small are also copied into a second mesh. The camera of
 * the last turn is remembered, so a camera at rest costs no new turn.
 */
#include "engine/behaviour/kvo_particle_set.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frustum.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_octree.h"
#include "engine/render/kvo_primitive.h"

namespace {

// State bits of the particle set.
constexpr std::uint32_t kParticleColorBit = 512;
// Each constant is a separate bit, so Update can test all three with one mask and Realize can
// clear them together.
constexpr std::uint32_t kParticleCoordBit = 1024;
constexpr std::uint32_t kParticleSizeBit = 2048;

// Gives null both for a null node and for a node of another class, so callers need a single test.
// The class check has to come before the cast, since static_cast verifies nothing.
template <class T>
T* ParticleNodeOf(CKvoNode* node)
{
    return node && KvoIsNodeOf(node, T::GetClassData()) ? static_cast<T*>(node->GetImplementation()) : nullptr;
}

// Turns a direction by the matrix: the x axis (1, 0, 0) becomes (e[0], e[1], e[2]). Elements 12 to
// 14 are not read, so a translation does not shift the result, as it would for a point.
point3 ParticleVector(const matrix4& m, const point3& v)
{
    const float* e = m.m;
    return point3(v.x * e[0] + v.y * e[4] + v.z * e[8], v.x * e[1] + v.y * e[5] + v.z * e[9],
                  v.x * e[2] + v.y * e[6] + v.z * e[10]);
}

bool Near(const point3& a, const point3& b)
{
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}

// Takes the pointer by reference so that it can be set to null; a second call on the same member
// then does nothing.
void ReleaseMesh(CKvoMesh*& mesh)
{
    if (mesh)
        mesh->UnRef();
    mesh = nullptr;
}

} // namespace

using PS = CKvoParticleSet;

constinit CKvoClassMember PS::m_fieldcolor =
    KvoFieldMember("color", eSFNode, &KvoGetterOf<&PS::GetColor>, &KvoSetterOf<&PS::SetColor>);
constinit CKvoClassMember PS::m_fieldcoord =
    KvoFieldMember("coord", eSFNode, &KvoGetterOf<&PS::GetCoord>, &KvoSetterOf<&PS::SetCoord>);
constinit CKvoClassMember PS::m_fieldsize =
    KvoFieldMember("size", eMFFloat, &KvoGetterOf<&PS::GetSize>, &KvoSetterOf<&PS::SetSize>);
// The set_ methods use the same setters as the fields, so both ways of writing mark the same state
// bits and reach the same listeners.
constinit CKvoClassMember PS::m_methodset_color = KvoMethodMember("set_color", eSFNode, &KvoSetterOf<&PS::SetColor>);
constinit CKvoClassMember PS::m_methodset_coord = KvoMethodMember("set_coord", eSFNode, &KvoSetterOf<&PS::SetCoord>);
constinit CKvoClassMember PS::m_methodset_size = KvoMethodMember("set_size", eMFFloat, &KvoSetterOf<&PS::SetSize>);
constinit CKvoClassMember PS::m_callbackcolor_changed =
    KvoCallbackMember("color_changed", eSFNode, &KvoCallbackListIn<&PS::m_lists, PS::kColor>);
constinit CKvoClassMember PS::m_callbackcoord_changed =
    KvoCallbackMember("coord_changed", eSFNode, &KvoCallbackListIn<&PS::m_lists, PS::kCoord>);
constinit CKvoClassMember PS::m_callbacksize_changed =
    KvoCallbackMember("size_changed", eMFFloat, &KvoCallbackListIn<&PS::m_lists, PS::kSize>);

namespace {
// This has to stay an array and not become a pointer: the class registration below derives the
// member count from its sizeof, so a new entry is counted by itself.
CKvoClassMember* particleSetMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &PS::m_fieldcolor,          &PS::m_fieldcoord,               &PS::m_fieldsize,
    &PS::m_methodset_color,     &PS::m_methodset_coord,          &PS::m_methodset_size,
    &PS::m_callbackcolor_changed, &PS::m_callbackcoord_changed,  &PS::m_callbacksize_changed};
}

KVO_IMPLEMENT_CLASS(CKvoParticleSet, CKvoGeometry, &KvoCreate<CKvoParticleSet>, particleSetMembers,
                    static_cast<std::int32_t>(sizeof particleSetMembers / sizeof particleSetMembers[0]))

PS::CKvoParticleSet() : m_size(new FloatArray) {}

PS::~CKvoParticleSet()
{
    // m_size is created in the constructor and read without a null test in CreateMesh and
    // UpdateBillboards, so it must point to an array for the whole life of the object.
    m_size->UnRef();
    ReleaseMesh(m_smallMesh);
}

void PS::Realize()
{
    CreateMesh();
    // What the fields were given before is built now, not again at the
    // first update.
    ClearStateBits(kParticleColorBit | kParticleCoordBit | kParticleSizeBit);
    CKvoGeometry::Realize();
}

void PS::Update()
{
    // New points, colours or sizes build the squares anew; the camera test
    // then turns them at the next draw.
    if (IsChanged() && TestStateBits(kParticleColorBit | kParticleCoordBit | kParticleSizeBit)) {
        CreateMesh();
        GenBoundingBox();
        // CreateMesh writes two triangles per point, so 1000 points count as 2000. Without a
        // coordinate node there is no mesh and the count is 0.
        m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
        if (CKvoWorld* world = GetWorld())
            world->SetChanged();
    }
    ClearChanged();
}

void PS::AddChild(CKvoNode* node)
{
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    // An unchanged count means the group did not take the node; it must not be remembered as
    // colour or coordinate then.
    if (GetChildCount() == before)
        return;
    if (ParticleNodeOf<CKvoColor>(node))
        m_color = node;
    else if (ParticleNodeOf<CKvoCoordinate>(node))
        m_coord = node;
}

// The member pointers are dropped before the base class removes the node, so none is left pointing
// at a node that may be released there.
void PS::RemoveChild(CKvoNode* node)
{
    if (node && node == m_color)
        m_color = nullptr;
    if (node && node == m_coord)
        m_coord = nullptr;
    CKvoGroup::RemoveChild(node);
}

void PS::ChildChanged(CKvoNode* node)
{
    if (node && node == m_color)
        SetStateBits(kParticleColorBit);
    else if (node && node == m_coord)
        SetStateBits(kParticleCoordBit);
    // Update rebuilds only when the change mark and one of the particle bits are both set, so a
    // change in some other child does not by itself cause a new mesh.
    SetChanged();
}

// Looks at the node and not at its contents: a colour node with an empty array still gives 2.
int PS::GetRenderFlags()
{
    return m_color ? 2 : 0;
}

// Half the diagonal of the box: from (0, 0, 0) to (2, 4, 4) the diagonal is 6 and the radius 3.
float PS::GetRadius()
{
    const CKvoBoundingBox& box = GetCachedBoundingBox();
    if (box.IsEmpty())
        return 0.0f;
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    return (mx - mn).Mag() * 0.5f;
}

void PS::GetObjectCenter(point3* center)
{
    if (!center)
        return;
    const CKvoBoundingBox& box = GetCachedBoundingBox();
    // An empty box has no meaningful corners to average, so the origin stands in for the centre.
    if (box.IsEmpty()) {
        *center = point3(0, 0, 0);
        return;
    }
    point3 mn, mx;
    box.GetMinMax(mn, mx);
    *center = (mn + mx) * 0.5f;
}

void PS::SetColor(CKvoNode* node)
{
    if (node == m_color)
        return;
    if (m_color)
        RemoveChild(m_color);
    m_color = nullptr;
    if (!node)
        return;
    AddChild(node);
    // AddChild records the node only if the child count grew and the class matched, so it is set
    // here for the remaining cases. CreateMesh checks the class again before it reads colours.
    m_color = node;
    SetStateBits(kParticleColorBit);
    SetChanged();
    m_lists.CallCallbacks(kColor, &m_color);
}

void PS::SetCoord(CKvoNode* node)
{
    if (node == m_coord)
        return;
    if (m_coord)
        RemoveChild(m_coord);
    m_coord = nullptr;
    if (!node)
        return;
    AddChild(node);
    m_coord = node;
    SetStateBits(kParticleCoordBit);
    // The points decide the extents of the set, so the bounds are marked dirty here, where
    // SetColor marks only a change.
    SetBoundsDirty();
    m_lists.CallCallbacks(kCoord, &m_coord);
}

// Unlike the node setters there is no test for the same value: setting the same array again still
// marks a rebuild and calls the listeners.
void PS::SetSize(FloatArray* value)
{
    KvoHoldArray(m_size, value);
    SetStateBits(kParticleSizeBit);
    SetChanged();
    m_lists.CallCallbacks(kSize, &m_size);
}

void PS::CreateMesh()
{
    ReleaseMesh(m_mesh);
    ReleaseMesh(m_smallMesh);
    m_billboardsValid = false;
    // With a zero direction stored, a camera direction of length 1 can never pass as near, so the
    // first draw after a build always turns the new squares.
    m_lastPosition = m_lastDirection = m_lastUp = point3(0, 0, 0);
    CKvoCoordinate* coordinate = ParticleNodeOf<CKvoCoordinate>(m_coord);
    CKvoWorld* world = GetWorld();
    if (!coordinate || !world)
        return;
    cApplication* app = world->GetApp();
    CKvoDevice* device = app ? app->GetDevice() : nullptr;
    CKvoColor* color = ParticleNodeOf<CKvoColor>(m_color);
    const CKvoArray<point3>& points = *coordinate->GetPointArray();
    const int N = static_cast<int>(points.size());
    const int sizes = static_cast<int>(m_size->size());
    const int colors = color ? static_cast<int>(color->GetColorArray()->size()) : 0;
    m_mesh = new CKvoMesh;
    m_smallMesh = new CKvoMesh;
    // Carries the latest colour forward: with 3 points and the colours red and green, the third
    // square is green too. With no colours at all the squares stay white.
    color4 last = color4::White;
    // Chunk c covers the points from c * kChunk on. UpdateBillboards computes its offsets by the
    // same rule, so the two must change together.
    for (int first = 0; first < N; first += kChunk) {
        const int count = std::min(kChunk, N - first);
        auto* quads = new CKvoTriangleList(device, false);
        quads->GetVertices()->reserve(6 * static_cast<std::size_t>(count));
        sKvoVertex six[6];
        for (int n = 0; n < count; ++n) {
            const int i = first + n;
            const float h = (i < sizes ? (*m_size)[static_cast<std::size_t>(i)] : 1.0f) * 0.5f;
            if (i < colors)
                last = color4((*color->GetColorArray())[static_cast<std::size_t>(i)], 1.0f);
            const point3& P = points[static_cast<std::size_t>(i)];
            // Top left, bottom left, bottom right, then bottom right, top right, top left:
            // counterclockwise seen from +z. PlaceParticle writes its corners in this same order,
            // because texture coordinates and colours are set only here.
            const point3 corner[6] = {point3(P.x - h, P.y + h, P.z), point3(P.x - h, P.y - h, P.z),
                                      point3(P.x + h, P.y - h, P.z), point3(P.x + h, P.y - h, P.z),
                                      point3(P.x + h, P.y + h, P.z), point3(P.x - h, P.y + h, P.z)};
            const sKvoPoint2 tex[6] = {{0, 1}, {0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 6; ++k)
                six[k] = sKvoVertex(corner[k], point3::k, tex[k], last);
            quads->AddVertices(6, six);
        }
        quads->InvalidateBoundingBox();
        m_mesh->AddPrimitive(quads);
        quads->Sort();
        // Each chunk gets an empty partner at the same index, to be filled by UpdateBillboardCell.
        m_smallMesh->AddPrimitive(new CKvoTriangleList(device, false));
    }
    if (!color)
        m_mesh->SetDiffuseColor(color4::White);
    for (CKvoPrimitive* p : *m_mesh->GetPrimitives())
        p->BufferVertices(device);
}

void PS::RenderFor(CKvoDevice* device, int level, CKvoCamera* camera, const matrix4& world)
{
    if (!m_mesh || !device)
        return;
    if (!m_billboardsValid && camera)
        UpdateBillboards(device, camera, world);
    // A small particle is in both meshes, as its vertices are copied and its square stays in
    // m_mesh.
    if (m_smallMesh)
        m_smallMesh->Render(device, level);
    m_mesh->Render(device, level);
    // Every frame tests the camera again.
    m_billboardsValid = false;
}

// The index i counts within the chunk, not within the whole set: i = 2 writes vertices 12 to 17.
// An index past the vertex list is ignored.
void PS::PlaceParticle(CKvoPrimitive* quads, int i, const point3& p, float size, const point3* corners)
{
    const float h = size * 0.5f;
    CKvoVertexList& v = *quads->GetVertices();
    const std::size_t at = 6 * static_cast<std::size_t>(i);
    if (at + 6 > v.size())
        return;
    static const int order[6] = {0, 1, 2, 2, 3, 0};
    for (int k = 0; k < 6; ++k)
        v[at + static_cast<std::size_t>(k)].position = p + corners[order[k]] * h;
}

void PS::UpdateBillboards(CKvoDevice* device, CKvoCamera* camera, const matrix4& world)
{
    const point3 position = camera->GetPosition();
    point3 direction, up;
    camera->GetOrientation(&direction, &up);
    // The comparison is with the camera of the last turn, not of the last frame, so slow movement
    // adds up until it passes the tolerance.
    if (Near(position, m_lastPosition) && Near(direction, m_lastDirection) && Near(up, m_lastUp)) {
        m_billboardsValid = true;
        return;
    }
    CKvoCoordinate* coordinate = ParticleNodeOf<CKvoCoordinate>(m_coord);
    if (!coordinate || !m_mesh)
        return;
    matrix4 inv;
    // Points and squares are in local space, so the camera is brought there once instead of moving
    // every point into world space.
    InvertMatrix4(inv.m, world);
    const point3 localPosition = inv * position;
    const point3 localDirection = ParticleVector(inv, direction);
    point3 localUp = ParticleVector(inv, up);
    // Facing against the view direction, not towards the camera position, lets one rotation serve
    // all squares.
    point3 toward = localDirection * -1.0f;
    matrix4 rotation = matrix4::Identity;
    if (toward.MagSquared() > 0.0f && localUp.MagSquared() > 0.0f) {
        toward.Normalize();
        localUp.Normalize();
        // Rounding can push the dot product slightly past 1, where acos gives NaN; hence the
        // clamp. If up and toward are almost parallel they define no sideways axis, and the
        // identity rotation is kept.
        const float angle = std::acos(std::clamp(Dot(toward, localUp), -1.0f, 1.0f));
        if (angle > 0.001f && angle < static_cast<float>(M_PI) - 0.001f)
            rotation = matrix4::ObjectLookAt(point3(0, 0, 0), toward, localUp);
    }
    const float height = static_cast<float>(std::max(device->Height(), 1));
    const float pixelFactor = std::tan(camera->GetFieldOfView() * 0.5f) / height;
    const CKvoArray<point3>& points = *coordinate->GetPointArray();
    CKvoMesh::PrimitiveList& quads = *m_mesh->GetPrimitives();
    CKvoMesh::PrimitiveList* small = m_smallMesh ? m_smallMesh->GetPrimitives() : nullptr;
    for (std::size_t c = 0; c < quads.size(); ++c) {
        const std::size_t first = c * kChunk;
        // The coordinate node may hold fewer points now than when the mesh was built; chunks
        // beyond the end have nothing to read.
        if (first >= points.size())
            break;
        const int count = static_cast<int>(std::min<std::size_t>(kChunk, points.size() - first));
        const int sizeCount =
            m_size->size() > first ? static_cast<int>(std::min<std::size_t>(kChunk, m_size->size() - first)) : 0;
        CKvoPrimitive* s = small && c < small->size() ? (*small)[c] : nullptr;
        if (s) {
            s->GetVertices()->clear();
            s->UpdatePrimitive();
        }
        UpdateBillboardChunk(quads[c], s, device, camera, rotation, points.data() + first, count,
                             sizeCount > 0 ? m_size->data() + first : nullptr, sizeCount, localPosition, world,
                             pixelFactor);
    }
    // Stored only after the squares were turned. The early return for a missing coordinate leaves
    // the old values, so the next draw tries again.
    m_lastPosition = position;
    m_lastDirection = direction;
    m_lastUp = up;
    m_billboardsValid = true;
}

void PS::UpdateBillboardChunk(CKvoPrimitive* quads, CKvoPrimitive* small, CKvoDevice* device, CKvoCamera* camera,
                              const matrix4& rotation, const point3* points, int pointCount, const float* sizes,
                              int sizeCount, const point3& cameraPosition, const matrix4& world, float pixelFactor)
{
    const point3 R(rotation.m[0], rotation.m[1], rotation.m[2]);
    const point3 U(rotation.m[4], rotation.m[5], rotation.m[6]);
    // Corners for a half edge of 1, which PlaceParticle scales by half the size. With the identity
    // rotation the first is (-1, 1, 0), the top left as in CreateMesh.
    const point3 corners[4] = {U - R, R * -1.0f - U, R - U, R + U};
    // Quads beyond the sizes given have edge 1.
    m_sizes.assign(static_cast<std::size_t>(pointCount), 1.0f);
    for (int i = 0; i < sizeCount && i < pointCount; ++i)
        m_sizes[static_cast<std::size_t>(i)] = sizes[i];
    if (CKvoOctree* root = quads->GetOctree()) {
        // A mark equal to m_pass means the square was already placed in this walk, so a second
        // triangle of the same square is skipped.
        m_placed.assign(static_cast<std::size_t>(pointCount), 0u);
        ++m_pass;
        UpdateBillboardCell(quads, small, device, camera, root, points, corners, cameraPosition, world, pixelFactor);
    } else {
        // Without an octree every square is placed, and none is copied to the small mesh.
        for (int i = 0; i < pointCount; ++i)
            PlaceParticle(quads, i, points[i], m_sizes[static_cast<std::size_t>(i)], corners);
    }
    quads->UpdatePrimitive();
    if (small) {
        small->InvalidateBoundingBox();
        small->BufferVertices(device);
    }
}

void PS::UpdateBillboardCell(CKvoPrimitive* quads, CKvoPrimitive* small, CKvoDevice* device, CKvoCamera* camera,
                             CKvoOctree* cell, const point3* points, const point3* corners,
                             const point3& cameraPosition, const matrix4& world, float pixelFactor)
{
    if (!cell)
        return;
    if (!cell->IsLeaf()) {
        for (int o = 0; o < 8; ++o) {
            CKvoOctree* child = cell->GetChild(o);
            if (!child || child->GetBox().IsEmpty())
                continue;
            // Works on a copy, since the corners are moved to world space for the frustum test and
            // the octree's own box must stay local.
            CKvoBoundingBox box = child->GetBox();
            for (point3& p : box.m_points)
                p = world * p;
            if (camera->GetFrustum().IsBoxOutside(box))
                continue;
            UpdateBillboardCell(quads, small, device, camera, child, points, corners, cameraPosition, world,
                                pixelFactor);
        }
        return;
    }
    const int* triangles = cell->GetTriangles();
    const int count = static_cast<int>(m_sizes.size());
    for (int t = 0; t < cell->GetTriangleCount(); ++t) {
        // Two consecutive triangles form one square, so triangles 6 and 7 both lead to square 3.
        const int i = triangles[t] / 2;
        if (i < 0 || i >= count || m_placed[static_cast<std::size_t>(i)] == m_pass)
            continue;
        m_placed[static_cast<std::size_t>(i)] = m_pass;
        const float size = m_sizes[static_cast<std::size_t>(i)];
        PlaceParticle(quads, i, points[i], size, corners);
        const float distance = (cameraPosition - points[i]).Mag();
        // With a 90 degree field of view and a height of 500, pixelFactor is 0.002; at distance
        // 100 a size of 0.1 gives 0.1 / 0.2 = 0.5 and is copied, a size of 0.3 gives 1.5 and is
        // not. The test for > 0 avoids dividing by zero when the camera sits on the point. The
        // copy must follow PlaceParticle to get the turned corners.
        if (small && distance * pixelFactor > 0.0f && size / (distance * pixelFactor) < 1.0f)
            small->AddVertices(6, quads->GetVertices()->data() + 6 * static_cast<std::size_t>(i));
    }
}
