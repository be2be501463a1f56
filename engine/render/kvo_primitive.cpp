/*
 * Holds the vertices and indices of drawable shapes and answers picking and collision against
 * their triangles. The concrete shapes differ in how NumTriangles and GetTriangle read those
 * lists, and the query methods of the base work through these two. The bounding box and the octree
 * are caches: the lit edit methods drop them, the box is computed again on demand, and Sort builds
 * the tree. Until a usable tree exists, queries walk the triangles one by one. An optional second
 * primitive holds the back faces and is asked after the front ones.
 */
#include "engine/render/kvo_primitive.h"

#include <cfloat>
#include <algorithm>
#include <cmath>

#include "engine/host/application.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_graphics.h"
#include "engine/render/kvo_octree.h"
#include "engine/render/kvo_render_object.h"
#include "engine/core/collision.h"

namespace {

// Recognises the FLT_MAX mark left by InvalidateBoundingBox. Checking one corner is enough because
// all of them are set together, and at that magnitude the 0.001 amounts to plain equality.
bool BoxNotComputed(const CKvoBoundingBox& box)
{
    const point3& c = box.m_points[0];
    return std::fabs(c.x - FLT_MAX) < 0.001f && std::fabs(c.y - FLT_MAX) < 0.001f &&
           std::fabs(c.z - FLT_MAX) < 0.001f;
}

// Starts from the first vertex rather than from zero, so a shape away from the origin does not get
// a box stretched to it. Positions with x from 2 to 6 give centre 4 and size 4. An empty list
// gives a box of zero size at the origin. It is a template because lit and unlit vertices are
// different types.
template <class List>
void BoxOfPositions(const List& vertices, CKvoBoundingBox& box)
{
    point3 lo(0, 0, 0), hi(0, 0, 0);
    if (!vertices.empty())
        lo = hi = vertices.front().position;
    for (const auto& v : vertices) {
        lo = point3(std::fmin(lo.x, v.position.x), std::fmin(lo.y, v.position.y), std::fmin(lo.z, v.position.z));
        hi = point3(std::fmax(hi.x, v.position.x), std::fmax(hi.y, v.position.y), std::fmax(hi.z, v.position.z));
    }
    box.SetCenterSize((lo + hi) * 0.5f, hi - lo);
}

// Swapping b and c flips the sign, which is how back faces come to look the other way. A triangle
// without area returns the unnormalised cross product, not a division by zero.
point3 FaceNormal(const point3& a, const point3& b, const point3& c)
{
    point3 n = Cross(b - a, c - a);
    float len = n.Mag();
    return len > 0.0f ? n * (1.0f / len) : n;
}

bool NearlyEqual(const point3& a, const point3& b)
{
    return std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.y - b.y) <= 0.001f && std::fabs(a.z - b.z) <= 0.001f;
}

// -1 behind, 0 on the plane, 1 in front, within 0.001.
int Side(const point3& n, float d, const point3& p)
{
    // A true distance only because the callers pass a unit normal. For a triangle without area the
    // normal and d are zero, both ends count as on the plane, and the crossing test fails.
    float s = Dot(n, p) + d;
    return s > 0.001f ? 1 : s < -0.001f ? -1 : 0;
}

// Measured in fractions of an edge, not in units of length: on an edge 10 long it allows 0.001.
constexpr float kEdgeSlack = 1e-4f;

// Finds where the segment meets the triangle's plane, then checks that the point lies within the
// edges. Both outputs are written only on a hit.
bool SegmentHitsTriangle(const tri& t, const point3& from, const point3& to, point3* hit, point3* normal)
{
    point3 n = FaceNormal(t.v[0], t.v[1], t.v[2]);
    float d = -Dot(n, t.v[0]);
    int sf = Side(n, d, from), st = Side(n, d, to);
    // Accepts only segments that go from the front towards the back, including those that start or
    // end on the plane. A segment arriving from behind misses, so such hits need a triangle with
    // reversed winding.
    bool crossed = (sf > 0 && st <= 0) || (st < 0 && sf >= 0);
    if (!crossed)
        return false;
    float denom = Dot(n, to) - Dot(n, from);
    if (denom == 0.0f)
        return false;
    // Example: the plane z = 0 with normal +z and a segment from z = 2 to z = -1. Then d = 0,
    // denom = -3 and tt = -2 / -3, so the hit lies two thirds of the way along.
    float tt = (-d - Dot(n, from)) / denom;
    point3 p = from + (to - from) * tt;
    // Barycentric coordinates of p over the edges v1 - v0 and v2 - v0.
    point3 e1 = t.v[1] - t.v[0], e2 = t.v[2] - t.v[0], w = p - t.v[0];
    // Example: corners (0,0,0), (4,0,0), (0,4,0) and p = (1,2,0). d11 = d22 = 16, d12 = 0, w1 = 4,
    // w2 = 8 and det = 256, so u = 0.25 and v = 0.5. Their sum of 0.75 is below 1, so p is inside.
    float d11 = Dot(e1, e1), d12 = Dot(e1, e2), d22 = Dot(e2, e2);
    float w1 = Dot(w, e1), w2 = Dot(w, e2);
    float det = d11 * d22 - d12 * d12;
    if (det == 0.0f)
        return false;
    float u = (d22 * w1 - d12 * w2) / det;
    float v = (d11 * w2 - d12 * w1) / det;
    // A little slack on the edges: a segment through the edge two triangles
    // share must not pass between them by rounding.
    if (!(u >= -kEdgeSlack && u <= 1.0f + kEdgeSlack && v >= -kEdgeSlack && u + v <= 1.0f + kEdgeSlack))
        return false;
    *hit = p;
    *normal = n;
    return true;
}

int Clamp0(int n)
{
    return n < 0 ? 0 : n;
}

} // namespace

// Any missing link from the device to the graphics object leaves the primitive without a buffer;
// its geometry, box and queries work all the same. When the primitive hands itself to
// CreateVertexBuffer, the type and indexed flag are set, but the derived class is not constructed
// yet.
CKvoPrimitive::CKvoPrimitive(CKvoDevice* device, eKvoPrimitiveType type, bool indexed)
    : m_type(type), m_indexed(indexed)
{
    InvalidateBoundingBox();
    cApplication* app = device ? device->GetApp() : nullptr;
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    if (graphics)
        m_buffer = graphics->CreateVertexBuffer(this);
}

// Owns all three. Deleting the back faces runs this destructor again for their own buffer and
// tree.
CKvoPrimitive::~CKvoPrimitive()
{
    delete m_octree;
    delete m_buffer;
    delete m_backFaces;
}

void CKvoPrimitive::InvalidateBoundingBox()
{
    for (point3& p : m_box.m_points)
        p = point3(FLT_MAX, FLT_MAX, FLT_MAX);
}

void CKvoPrimitive::GenBoundingBox()
{
    BoxOfPositions(m_vertices, m_box);
}

// Returns 1 when there is no buffer to refresh and 0 otherwise. Callers here ignore the result, so
// edits work without a device.
int CKvoPrimitive::UpdatePrimitive()
{
    if (!m_buffer)
        return 1;
    m_buffer->Update();
    return 0;
}

void CKvoPrimitive::Render(CKvoDevice* device)
{
    if (m_buffer)
        m_buffer->Render(device);
    if (m_backFaces)
        m_backFaces->Render(device);
}

// Dropping the tree and the box only costs work at the next use, so adding many vertices in a row
// does not recompute anything in between.
void CKvoPrimitive::AddVertex(const sKvoVertex& vertex)
{
    m_vertices.push_back(vertex);
    DeleteOctree();
    InvalidateBoundingBox();
}

void CKvoPrimitive::AddIndex(std::uint16_t index)
{
    m_indices.push_back(index);
    DeleteOctree();
    InvalidateBoundingBox();
}

// The source must not point into this primitive's own list, as the reserve may move it. A count of
// zero or less, or a null pointer, adds nothing but still drops the caches.
void CKvoPrimitive::AddVertices(int n, const sKvoVertex* vertices)
{
    if (n > 0 && vertices) {
        std::size_t count = static_cast<std::size_t>(n);
        if (m_vertices.capacity() - m_vertices.size() < count)
            m_vertices.reserve(m_vertices.size() + count);
        m_vertices.insert(m_vertices.end(), vertices, vertices + count);
    }
    DeleteOctree();
    InvalidateBoundingBox();
}

void CKvoPrimitive::AddIndices(int n, const std::uint16_t* indices)
{
    if (n > 0 && indices) {
        std::size_t count = static_cast<std::size_t>(n);
        if (m_indices.capacity() - m_indices.size() < count)
            m_indices.reserve(m_indices.size() + count);
        m_indices.insert(m_indices.end(), indices, indices + count);
    }
    DeleteOctree();
    InvalidateBoundingBox();
}

// An index outside the list is ignored; it never extends the list.
void CKvoPrimitive::SetVertex(int i, const sKvoVertex& vertex)
{
    if (i >= 0 && static_cast<std::size_t>(i) < m_vertices.size())
        m_vertices[static_cast<std::size_t>(i)] = vertex;
    DeleteOctree();
    InvalidateBoundingBox();
}

// Replaces positions only, keeping normals and colours. The shorter list decides: 4 coordinates
// for 6 vertices leave the last two where they were.
void CKvoPrimitive::SetCoordinates(const CKvoArray<point3>& coordinates)
{
    std::size_t n = std::min(coordinates.size(), m_vertices.size());
    for (std::size_t i = 0; i < n; ++i)
        m_vertices[i].position = coordinates[i];
    DeleteOctree();
    UpdatePrimitive();
    InvalidateBoundingBox();
}

// The pointer must be cleared, since both MaybeMakeOctree and the queries take a non-null one for
// a live tree.
void CKvoPrimitive::DeleteOctree()
{
    delete m_octree;
    m_octree = nullptr;
}

// The box comes first because it becomes the root box of the tree. Up to 512 triangles no tree is
// made: it would be a single leaf and save nothing over the plain loop.
void CKvoPrimitive::MaybeMakeOctree()
{
    if (m_octree)
        return;
    if (BoxNotComputed(m_box))
        GenBoundingBox();
    if (NumTriangles() <= CKvoOctree::kLeafSize)
        return;
    point3 mn, mx;
    m_box.GetMinMax(mn, mx);
    // Refuses a shape shrunk to a point, which octants cannot separate. Written as a negation so
    // that a NaN size is refused as well.
    if (!((mx - mn).Mag() > 1.1920929e-7f))
        return;
    m_octree = new CKvoOctree(this, m_box);
}

// Reorders nothing: it prepares the trees for later queries. After an edit has deleted the tree,
// queries fall back to the full loop until this is called again.
void CKvoPrimitive::Sort()
{
    MaybeMakeOctree();
    if (m_backFaces)
        m_backFaces->Sort();
}

// Used by both the octree and the plain loop, so the two paths judge a triangle alike. With a null
// list the answer is still given but no record is kept.
bool CKvoPrimitive::PickTriangle(const tri& t, const point3& from, const point3& to, sKvoRenderGraphPickList* list)
{
    sKvoPickHit hit;
    if (!SegmentHitsTriangle(t, from, to, &hit.point, &hit.normal))
        return false;
    if (list)
        list->Append(hit);
    return true;
}

namespace {
// Whether the triangle's box overlaps the range lo..hi on every axis. The
// contact tests below are exact only near the triangle's plane: a triangle
// out of a sphere's or a capsule's reach can still pass them.
bool TriangleInRange(const tri& t, const point3& lo, const point3& hi)
{
    // The comparisons include equality, so a triangle that just touches the range still goes on to
    // the contact test.
    return std::fmax(std::fmax(t.v[0].x, t.v[1].x), t.v[2].x) >= lo.x &&
           std::fmin(std::fmin(t.v[0].x, t.v[1].x), t.v[2].x) <= hi.x &&
           std::fmax(std::fmax(t.v[0].y, t.v[1].y), t.v[2].y) >= lo.y &&
           std::fmin(std::fmin(t.v[0].y, t.v[1].y), t.v[2].y) <= hi.y &&
           std::fmax(std::fmax(t.v[0].z, t.v[1].z), t.v[2].z) >= lo.z &&
           std::fmin(std::fmin(t.v[0].z, t.v[1].z), t.v[2].z) <= hi.z;
}
} // namespace

// The reported point is the triangle's first corner, not the place of contact. The radius is made
// positive for the range only; the contact test receives it as given.
bool CKvoPrimitive::SphereTriangle(const tri& t, const point3& centre, float radius, sKvoRenderGraphPickList* list)
{
    const float r = std::fabs(radius);
    if (!TriangleInRange(t, centre - point3(r, r, r), centre + point3(r, r, r)) ||
        !SphereIntersectsTriangle(centre, radius, t.v[0], t.v[1], t.v[2]))
        return false;
    sKvoPickHit hit;
    hit.point = t.v[0];
    hit.normal = FaceNormal(t.v[0], t.v[1], t.v[2]);
    if (list)
        list->Append(hit);
    return true;
}

// The reported point lies on the capsule's segment, not on the triangle: from (0,0,0) to (10,0,0)
// a fraction of 0.25 gives (2.5,0,0). The radius is given per axis.
bool CKvoPrimitive::CapsuleTriangle(const tri& t, const point3& start, const point3& end, const point3& radius,
                                    sKvoRenderGraphPickList* list)
{
    const point3 r(std::fabs(radius.x), std::fabs(radius.y), std::fabs(radius.z));
    const point3 lo(std::fmin(start.x, end.x), std::fmin(start.y, end.y), std::fmin(start.z, end.z));
    const point3 hi(std::fmax(start.x, end.x), std::fmax(start.y, end.y), std::fmax(start.z, end.z));
    float fraction = 0.0f;
    if (!TriangleInRange(t, lo - r, hi + r) ||
        !CapsuleIntersectsTriangle(start, end, radius, t.v[0], t.v[1], t.v[2], &fraction))
        return false;
    sKvoPickHit hit;
    hit.point = start + (end - start) * fraction;
    hit.normal = FaceNormal(t.v[0], t.v[1], t.v[2]);
    if (list)
        list->Append(hit);
    return true;
}

namespace {
// The octree answers only while it lists the primitive's triangles as they
// are.
bool Usable(CKvoOctree* octree, int triangles)
{
    // Equal counts cannot reveal moved corners. That is why methods that change positions delete
    // the tree, or scale it along.
    return octree && octree->GetBuiltTriangles() == triangles;
}
} // namespace

// Appends all hits in no order of distance; a caller that wants the nearest must compare the
// records. The back faces are queried even after a front hit, each side using its own tree or
// loop.
bool CKvoPrimitive::TestPick(point3 from, point3 to, sKvoRenderGraphPickList* list)
{
    bool result = false;
    const int n = NumTriangles();
    if (Usable(m_octree, n)) {
        result = m_octree->TestPick(this, from, to, list);
    } else {
        for (int i = 0; i < n; ++i) {
            tri t;
            GetTriangle(i, &t);
            if (PickTriangle(t, from, to, list))
                result = true;
        }
    }
    if (m_backFaces && m_backFaces->TestPick(from, to, list))
        result = true;
    return result;
}

// Chooses between tree and loop as TestPick does. A triangle and its back face can both touch the
// sphere, and each then adds a record of its own.
bool CKvoPrimitive::SphereCollide(point3 centre, float radius, sKvoRenderGraphPickList* list)
{
    bool result = false;
    const int n = NumTriangles();
    if (Usable(m_octree, n)) {
        result = m_octree->SphereCollide(this, centre, radius, list);
    } else {
        for (int i = 0; i < n; ++i) {
            tri t;
            GetTriangle(i, &t);
            if (SphereTriangle(t, centre, radius, list))
                result = true;
        }
    }
    if (m_backFaces && m_backFaces->SphereCollide(centre, radius, list))
        result = true;
    return result;
}

// Same choice of path again; the start and end may be given in either order as far as the range
// check is concerned.
bool CKvoPrimitive::CapsuleCollide(const point3& start, const point3& end, const point3& radius,
                                   sKvoRenderGraphPickList* list)
{
    bool result = false;
    const int n = NumTriangles();
    if (Usable(m_octree, n)) {
        result = m_octree->CapsuleCollide(this, start, end, radius, list);
    } else {
        for (int i = 0; i < n; ++i) {
            tri t;
            GetTriangle(i, &t);
            if (CapsuleTriangle(t, start, end, radius, list))
                result = true;
        }
    }
    if (m_backFaces && m_backFaces->CapsuleCollide(start, end, radius, list))
        result = true;
    return result;
}

// Returns 0 on success and 1 when this primitive or its back faces have no buffer. The front is
// already buffered when a back-face failure is reported.
int CKvoPrimitive::BufferVertices(CKvoDevice* device)
{
    if (!m_buffer)
        return 1;
    m_buffer->BufferVertices(device);
    if (m_backFaces && m_backFaces->BufferVertices(device) != 0)
        return 1;
    return 0;
}

// Computes the box on the first request after a change and reuses it until the next one. With a
// null argument the call still fills the cache.
void CKvoPrimitive::GetBoundingBox(CKvoBoundingBox* box)
{
    if (BoxNotComputed(m_box))
        GenBoundingBox();
    if (box)
        *box = m_box;
}

void CKvoPrimitive::SetDiffuseColor(const color4& color)
{
    SetDiffuseColor(color.MakeDWord());
}

// Vertices are rewritten only when the colour differs from the last one set, but the buffer update
// and the back faces follow in either case.
void CKvoPrimitive::SetDiffuseColor(std::uint32_t color)
{
    if (color != m_diffuseColor) {
        for (sKvoVertex& v : m_vertices)
            v.diffuse = color;
        m_diffuseColor = color;
    }
    UpdatePrimitive();
    if (m_backFaces)
        m_backFaces->SetDiffuseColor(color);
}

void CKvoPrimitive::Scale(float f)
{
    // Multiplies positions about the origin and leaves normals alone. The triangle count does not
    // change, so a tree scaled along stays usable.
    for (sKvoVertex& v : m_vertices)
        v.position *= f;
    // The tree keeps its lists; its boxes follow the positions.
    if (m_octree)
        m_octree->Scale(f);
    UpdatePrimitive();
    // The box is marked stale and not scaled; the next request derives it from the new positions.
    InvalidateBoundingBox();
}

eKvoPrimitiveType CKvoPrimitive::GetPrimitiveType()
{
    return m_type;
}

// Hands out the live list. Edits through it bypass the dropping of tree and box, so the caller has
// to see to those caches.
CKvoVertexList* CKvoPrimitive::GetVertices()
{
    return &m_vertices;
}

CKvoIndexList* CKvoPrimitive::GetIndices()
{
    return &m_indices;
}

bool CKvoPrimitive::IsIndexed()
{
    return m_indexed;
}

bool CKvoPrimitive::ValidIndex(int i)
{
    // The range of a 16-bit index, the type of the index list. GenerateNormals asks this before
    // adding a vertex.
    return i >= 0 && i <= 65535;
}

bool CKvoPrimitive::IsLit()
{
    return true;
}

CKvoUnlitPrimitive::CKvoUnlitPrimitive(CKvoDevice* device, eKvoPrimitiveType type, bool indexed)
    : CKvoPrimitive(device, type, indexed)
{
}

CKvoUnlitPrimitive::~CKvoUnlitPrimitive() = default;

// Unlit shapes keep their vertices in a separate list, so the base version would measure the wrong
// one.
void CKvoUnlitPrimitive::GenBoundingBox()
{
    BoxOfPositions(m_unlitVertices, m_box);
}

int CKvoUnlitPrimitive::UpdatePrimitive()
{
    return 0;
}

void CKvoUnlitPrimitive::Render(CKvoDevice* device)
{
    if (m_buffer)
        m_buffer->Render(device);
}

int CKvoUnlitPrimitive::BufferVertices(CKvoDevice*)
{
    return 0;
}

void CKvoUnlitPrimitive::SetDiffuseColor(const color4& color)
{
    SetDiffuseColor(color.MakeDWord());
}

// Returns at once for an unchanged colour. No buffer update follows a change here, unlike in the
// lit version.
void CKvoUnlitPrimitive::SetDiffuseColor(std::uint32_t color)
{
    if (color == m_diffuseColor)
        return;
    for (sKvoUnlitVertex& v : m_unlitVertices)
        v.diffuse = color;
    m_diffuseColor = color;
}

void CKvoUnlitPrimitive::Scale(float f)
{
    for (sKvoUnlitVertex& v : m_unlitVertices)
        v.position *= f;
}

// As in the lit version, the shorter list decides how many positions are replaced.
void CKvoUnlitPrimitive::SetCoordinates(const CKvoArray<point3>& coordinates)
{
    std::size_t n = std::min(coordinates.size(), m_unlitVertices.size());
    for (std::size_t i = 0; i < n; ++i)
        m_unlitVertices[i].position = coordinates[i];
    InvalidateBoundingBox();
}

bool CKvoUnlitPrimitive::IsLit()
{
    return false;
}

void CKvoUnlitPrimitive::AddUnlitVertices(int n, const sKvoUnlitVertex* vertices)
{
    if (n <= 0 || !vertices)
        return;
    std::size_t count = static_cast<std::size_t>(n);
    if (m_unlitVertices.capacity() - m_unlitVertices.size() < count)
        m_unlitVertices.reserve(m_unlitVertices.size() + count);
    m_unlitVertices.insert(m_unlitVertices.end(), vertices, vertices + count);
}

void CKvoUnlitPrimitive::SetUnlitVertex(int i, const sKvoUnlitVertex& vertex)
{
    if (i >= 0 && static_cast<std::size_t>(i) < m_unlitVertices.size())
        m_unlitVertices[static_cast<std::size_t>(i)] = vertex;
}

CKvoUnlitVertexList* CKvoUnlitPrimitive::GetUnlitVertices()
{
    return &m_unlitVertices;
}

// Triangle lists.

CKvoTriangleList::CKvoTriangleList(CKvoDevice* device, bool indexed) : CKvoPrimitive(device, eKvoTriangleList, indexed) {}

// Gives all three corners the face normal, so the shape looks faceted and the crease angle plays
// no part. Writing the bound as t + 2 < size avoids an unsigned underflow on an empty list; with 7
// vertices, the seventh is left alone.
int CKvoTriangleList::GenerateNormals(float)
{
    for (std::size_t t = 0; t + 2 < m_vertices.size(); t += 3) {
        point3 n = FaceNormal(m_vertices[t].position, m_vertices[t + 1].position, m_vertices[t + 2].position);
        for (std::size_t k = 0; k < 3; ++k)
            m_vertices[t + k].normal = n;
    }
    return 0;
}

namespace {
// Works on a copy, so the front vertex keeps its normal. Turning the winding is left to the
// caller.
sKvoVertex Reversed(sKvoVertex v)
{
    v.normal = v.normal * -1.0f;
    return v;
}
} // namespace

// Corners 0, 1, 2 become 0, 2, 1, which turns the face normal round and lets picking hit the shape
// from behind. The new list is complete before the old one is deleted and replaced.
void CKvoTriangleList::GenerateBackfaces(CKvoDevice* device)
{
    auto* back = new CKvoTriangleList(device, false);
    for (std::size_t t = 0; t + 2 < m_vertices.size(); t += 3) {
        back->AddVertex(Reversed(m_vertices[t]));
        back->AddVertex(Reversed(m_vertices[t + 2]));
        back->AddVertex(Reversed(m_vertices[t + 1]));
    }
    delete m_backFaces;
    m_backFaces = back;
}

int CKvoTriangleList::NumTriangles()
{
    return static_cast<int>(m_vertices.size() / 3);
}

// Does no range check: i must lie in 0..NumTriangles() - 1. The other GetTriangle versions that
// read vertices expect the same.
void CKvoTriangleList::GetTriangle(int i, tri* out)
{
    for (int k = 0; k < 3; ++k)
        out->v[k] = m_vertices[static_cast<std::size_t>(3 * i + k)].position;
}

CKvoIndexedTriangleList::CKvoIndexedTriangleList(CKvoDevice* device) : CKvoPrimitive(device, eKvoTriangleList, true) {}

// Smooths normals across shared vertices, but splits a vertex where faces meet at a crease angle
// or more, in radians. It may therefore lengthen the vertex list and redirect indices. Indices
// must already lie within the list.
int CKvoIndexedTriangleList::GenerateNormals(float creaseAngle)
{
    // Zero marks a vertex that no face has reached yet; the loop below then takes the first face's
    // normal as it is.
    for (sKvoVertex& v : m_vertices)
        v.normal = point3(0, 0, 0);
    int next = static_cast<int>(m_vertices.size());
    const point3 zero(0, 0, 0);
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3) {
        point3 a = m_vertices[m_indices[t]].position, b = m_vertices[m_indices[t + 1]].position,
               c = m_vertices[m_indices[t + 2]].position;
        point3 cross = Cross(b - a, c - a);
        float len = cross.Mag();
        // Skips triangles without area or with non-finite corners, which have no direction to
        // contribute.
        if (!std::isfinite(len) || len < 1.1920929e-7f)
            continue;
        point3 n = cross * (1.0f / len);
        for (std::size_t k = 0; k < 3; ++k) {
            std::uint16_t v = m_indices[t + k];
            point3 m = m_vertices[v].normal;
            // Rounding can push the dot product of two unit vectors just past 1, where acos gives
            // NaN. Such normals are nearly parallel, so NaN counts as compatible.
            float angle = std::acos(Dot(m, n));
            bool compatible = NearlyEqual(m, zero) || NearlyEqual(m, n) || std::isnan(angle) || angle < creaseAngle;
            // Faces at right angles differ by about 1.57: a crease angle of 0.5 splits the corner,
            // one of 2 blends it. When next reaches 65536 no index can name another vertex, so the
            // corner is blended after all.
            if (!compatible && ValidIndex(next)) {
                sKvoVertex copy = m_vertices[v];
                copy.normal = n;
                m_vertices.push_back(copy);
                m_indices[t + k] = static_cast<std::uint16_t>(next);
                ++next;
            } else {
                // Renormalised after each face, so later faces weigh more and the result depends
                // on triangle order.
                m_vertices[v].normal = (m + n).Normalized();
            }
        }
    }
    // The octree may stay: a split copies the position, so the triangles and their count are the
    // same as before.
    InvalidateBoundingBox();
    return 0;
}

// All vertices are copied in order, so the old index numbers remain valid for the copy and only
// the last two of each triple trade places.
void CKvoIndexedTriangleList::GenerateBackfaces(CKvoDevice* device)
{
    auto* back = new CKvoIndexedTriangleList(device);
    for (const sKvoVertex& v : m_vertices)
        back->AddVertex(Reversed(v));
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3) {
        back->AddIndex(m_indices[t]);
        back->AddIndex(m_indices[t + 2]);
        back->AddIndex(m_indices[t + 1]);
    }
    delete m_backFaces;
    m_backFaces = back;
}

int CKvoIndexedTriangleList::NumTriangles()
{
    return static_cast<int>(m_indices.size() / 3);
}

void CKvoIndexedTriangleList::GetTriangle(int i, tri* out)
{
    for (int k = 0; k < 3; ++k)
        out->v[k] = m_vertices[m_indices[static_cast<std::size_t>(3 * i + k)]].position;
}

// Strips: odd triangles swap their last two corners to keep the winding.

namespace {
void StripCorners(int i, int c[3])
{
    // Triangle 2 uses corners 2, 3, 4 and triangle 3 uses 3, 5, 4. Without the swap, normals would
    // alternate from one triangle to the next.
    c[0] = i;
    c[1] = (i % 2 == 0) ? i + 1 : i + 2;
    c[2] = (i % 2 == 0) ? i + 2 : i + 1;
}
} // namespace

CKvoTriangleStrip::CKvoTriangleStrip(CKvoDevice* device, bool indexed) : CKvoPrimitive(device, eKvoTriangleStrip, indexed)
{
}

// Walks the strip in order, because each triangle starts from the normal its first vertex got from
// the one before. With four vertices, triangle 0 sets vertices 0 to 2 to n0, then triangle 1 sets
// 1 to 3 to the blend of n0 and n1, while vertex 0 keeps n0.
int CKvoTriangleStrip::GenerateNormals(float)
{
    for (sKvoVertex& v : m_vertices)
        v.normal = point3(0, 0, 0);
    for (int i = 0; i + 2 < static_cast<int>(m_vertices.size()); ++i) {
        tri t;
        GetTriangle(i, &t);
        point3 n = FaceNormal(t.v[0], t.v[1], t.v[2]);
        point3 s = (m_vertices[static_cast<std::size_t>(i)].normal + n).Normalized();
        for (int k = 0; k < 3; ++k)
            m_vertices[static_cast<std::size_t>(i + k)].normal = s;
    }
    return 0;
}

// Exchanging the vertices of each pair reverses the winding while the result remains a strip: 0,
// 1, 2, 3, 4 becomes 1, 0, 3, 2, 4. The unpaired last vertex of an odd count is appended as it is.
void CKvoTriangleStrip::GenerateBackfaces(CKvoDevice* device)
{
    auto* back = new CKvoTriangleStrip(device, false);
    std::size_t n = m_vertices.size();
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        back->AddVertex(Reversed(m_vertices[i + 1]));
        back->AddVertex(Reversed(m_vertices[i]));
    }
    if (n % 2 == 1)
        back->AddVertex(Reversed(m_vertices[n - 1]));
    delete m_backFaces;
    m_backFaces = back;
}

// Five vertices make three triangles. Fewer than three would give a negative count, which the
// clamp turns into 0.
int CKvoTriangleStrip::NumTriangles()
{
    return Clamp0(static_cast<int>(m_vertices.size()) - 2);
}

void CKvoTriangleStrip::GetTriangle(int i, tri* out)
{
    int c[3];
    StripCorners(i, c);
    for (int k = 0; k < 3; ++k)
        out->v[k] = m_vertices[static_cast<std::size_t>(c[k])].position;
}

CKvoIndexedTriangleStrip::CKvoIndexedTriangleStrip(CKvoDevice* device) : CKvoPrimitive(device, eKvoTriangleStrip, true) {}

int CKvoIndexedTriangleStrip::GenerateNormals(float)
{
    return 0;
}

void CKvoIndexedTriangleStrip::GenerateBackfaces(CKvoDevice*) {}

int CKvoIndexedTriangleStrip::NumTriangles()
{
    return Clamp0(static_cast<int>(m_indices.size()) - 2);
}

// Applies the corner swap to positions in the index list, then looks up the vertices, so the
// parity of i matters and not that of the index values.
void CKvoIndexedTriangleStrip::GetTriangle(int i, tri* out)
{
    int c[3];
    StripCorners(i, c);
    for (int k = 0; k < 3; ++k)
        out->v[k] = m_vertices[m_indices[static_cast<std::size_t>(c[k])]].position;
}

// Fans around their first vertex.

CKvoTriangleFan::CKvoTriangleFan(CKvoDevice* device, bool indexed) : CKvoPrimitive(device, eKvoTriangleFan, indexed) {}

// Gives the whole fan one normal, built from consecutive triples such as 0, 1, 2 and 1, 2, 3
// rather than from the fan's own triangles. That suits a flat convex outline, where the triples
// agree.
int CKvoTriangleFan::GenerateNormals(float)
{
    point3 s(0, 0, 0);
    for (std::size_t k = 1; k + 1 < m_vertices.size(); ++k)
        s = (s + FaceNormal(m_vertices[k - 1].position, m_vertices[k].position, m_vertices[k + 1].position))
                .Normalized();
    for (sKvoVertex& v : m_vertices)
        v.normal = s;
    return 0;
}

// Keeps the hub in front and lists the rim backwards: 0, 1, 2, 3 becomes 0, 3, 2, 1. Stopping at 1
// leaves out the hub and keeps the unsigned counter from passing below zero.
void CKvoTriangleFan::GenerateBackfaces(CKvoDevice* device)
{
    auto* back = new CKvoTriangleFan(device, false);
    if (!m_vertices.empty()) {
        back->AddVertex(Reversed(m_vertices[0]));
        for (std::size_t i = m_vertices.size() - 1; i >= 1; --i)
            back->AddVertex(Reversed(m_vertices[i]));
    }
    delete m_backFaces;
    m_backFaces = back;
}

int CKvoTriangleFan::NumTriangles()
{
    return Clamp0(static_cast<int>(m_vertices.size()) - 2);
}

// Triangle i joins the hub to rim vertices i + 1 and i + 2, so the last valid i is the vertex
// count minus 3.
void CKvoTriangleFan::GetTriangle(int i, tri* out)
{
    out->v[0] = m_vertices[0].position;
    out->v[1] = m_vertices[static_cast<std::size_t>(i + 1)].position;
    out->v[2] = m_vertices[static_cast<std::size_t>(i + 2)].position;
}

CKvoIndexedTriangleFan::CKvoIndexedTriangleFan(CKvoDevice* device) : CKvoPrimitive(device, eKvoTriangleFan, true) {}

int CKvoIndexedTriangleFan::GenerateNormals(float)
{
    return 0;
}

void CKvoIndexedTriangleFan::GenerateBackfaces(CKvoDevice*) {}

int CKvoIndexedTriangleFan::NumTriangles()
{
    return Clamp0(static_cast<int>(m_indices.size()) - 2);
}

// The hub is whichever vertex the first index names, not necessarily vertex 0.
void CKvoIndexedTriangleFan::GetTriangle(int i, tri* out)
{
    out->v[0] = m_vertices[m_indices[0]].position;
    out->v[1] = m_vertices[m_indices[static_cast<std::size_t>(i + 1)]].position;
    out->v[2] = m_vertices[m_indices[static_cast<std::size_t>(i + 2)]].position;
}

// Lines and points.

CKvoPolyLine::CKvoPolyLine(CKvoDevice* device, bool indexed) : CKvoUnlitPrimitive(device, eKvoPolyLine, indexed) {}
int CKvoPolyLine::GenerateNormals(float)
{
    return 0;
}
void CKvoPolyLine::GenerateBackfaces(CKvoDevice*) {}
// With no triangles, the base's query loops do not run and MaybeMakeOctree makes no tree, so lines
// are neither picked nor collided with.
int CKvoPolyLine::NumTriangles()
{
    return 0;
}
void CKvoPolyLine::GetTriangle(int, tri*) {}

CKvoPointList::CKvoPointList(CKvoDevice* device, bool indexed) : CKvoUnlitPrimitive(device, eKvoPointList, indexed) {}
int CKvoPointList::GenerateNormals(float)
{
    return 0;
}
void CKvoPointList::GenerateBackfaces(CKvoDevice*) {}
// Points stay out of picking and collision in the same way, and the empty GetTriangle below is not
// reached from those loops.
int CKvoPointList::NumTriangles()
{
    return 0;
}
void CKvoPointList::GetTriangle(int, tri*) {}
