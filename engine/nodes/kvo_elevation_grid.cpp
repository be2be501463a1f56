/*
 * Turns the height array and the optional colour, normal and texture-coordinate nodes into a
 * triangle mesh. Realize and Update both go through CreateMesh, which checks the dimensions,
 * gathers the inputs into one sGridSources and hands it to one of two builders. BuildIndexed
 * shares a vertex between neighbouring quads, while BuildPerQuad writes six unshared vertices per
 * quad and opens a new primitive when one fills up. Both pass their primitives through
 * FinishGridPrimitive. SetHeight sets the change flag that makes Update rebuild, and the flag is
 * cleared once the build is done.
 */
#include "engine/nodes/kvo_elevation_grid.h"

#include <algorithm>
#include <cmath>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"

using EG = CKvoElevationGrid;
using CG = CKvoComposedGeometry;

// constinit makes the compiler reject a member that is not constant-initialised, so these are
// ready before any dynamic initialiser runs.
constinit CKvoClassMember EG::m_fieldcreaseAngle =
    KvoFieldMember("creaseAngle", eSFFloat, &KvoGetterOf<&EG::GetCreaseAngle>, &KvoSetterOf<&EG::SetCreaseAngle>);
constinit CKvoClassMember EG::m_fieldheight =
    KvoFieldMember("height", eMFFloat, &KvoGetterOf<&EG::GetHeight>, &KvoSetterOf<&EG::SetHeight>);
constinit CKvoClassMember EG::m_fieldxDimension =
    KvoFieldMember("xDimension", eSFInt32, &KvoGetterOf<&EG::GetXDimension>, &KvoSetterOf<&EG::SetXDimension>);
constinit CKvoClassMember EG::m_fieldxSpacing =
    KvoFieldMember("xSpacing", eSFFloat, &KvoGetterOf<&EG::GetXSpacing>, &KvoSetterOf<&EG::SetXSpacing>);
constinit CKvoClassMember EG::m_fieldzDimension =
    KvoFieldMember("zDimension", eSFInt32, &KvoGetterOf<&EG::GetZDimension>, &KvoSetterOf<&EG::SetZDimension>);
constinit CKvoClassMember EG::m_fieldzSpacing =
    KvoFieldMember("zSpacing", eSFFloat, &KvoGetterOf<&EG::GetZSpacing>, &KvoSetterOf<&EG::SetZSpacing>);
constinit CKvoClassMember EG::m_methodset_height = KvoMethodMember("set_height", eMFFloat, &KvoSetterOf<&EG::SetHeight>);

namespace {
// The inherited coord members are left out: positions come from the heights, and CreateMesh does
// not read m_coord.
CKvoClassMember* elevationGridMembers[] = {
    &CKvoNode::m_fieldmetadata,  &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &CG::m_fieldccw,             &CG::m_fieldcolor,               &CG::m_fieldcolorPerVertex,
    &EG::m_fieldcreaseAngle,     &EG::m_fieldheight,              &CG::m_fieldnormal,
    &CG::m_fieldnormalPerVertex, &CKvoGeometry::m_fieldsolid,     &CG::m_fieldtexCoord,
    &EG::m_fieldxDimension,      &EG::m_fieldxSpacing,            &EG::m_fieldzDimension,
    &EG::m_fieldzSpacing,        &CG::m_methodset_color,          &EG::m_methodset_height,
    &CG::m_methodset_normal,     &CG::m_methodset_texCoord,       &CG::m_callbackcolor_changed,
    &CG::m_callbacknormal_changed, &CG::m_callbacktexCoord_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoElevationGrid, CKvoComposedGeometry, &KvoCreate<CKvoElevationGrid>, elevationGridMembers,
                    static_cast<std::int32_t>(sizeof elevationGridMembers / sizeof elevationGridMembers[0]))

// What one build reads.
struct CKvoElevationGrid::sGridSources {
    // The pointers are borrowed from the node arrays, so a value of this struct must not outlive
    // the build that filled it.
    CKvoDevice* device = nullptr;
    int X = 0, Z = 0;
    const float* height = nullptr;
    const point3* normals = nullptr;
    int normalCount = 0;
    const color3* colors = nullptr;
    int colorCount = 0;
    // Kept apart from colorCount, because a colour node with an empty list sets this yet supplies
    // no colours.
    bool hasColorNode = false;
    const sKvoPoint2* texCoords = nullptr;
    int texCount = 0;
    float xSpacing = 1, zSpacing = 1;

    point3 Position(int r, int c) const
    {
        // Heights are stored row by row along x: with X = 4, row 2 and column 1 read height[9].
        return point3(static_cast<float>(c) * xSpacing, height[r * X + c], static_cast<float>(r) * zSpacing);
    }
    sKvoPoint2 Tex(int r, int c) const
    {
        if (texCount > 0)
            return texCoords[std::min(r * X + c, texCount - 1)];
        // Without a list the texture spans the grid once: column 2 of X = 5 gives 2 / 4 = 0.5.
        // CreateMesh has ensured that X and Z are at least 2, so neither divisor is zero.
        return sKvoPoint2(static_cast<float>(c) / static_cast<float>(X - 1),
                          static_cast<float>(r) / static_cast<float>(Z - 1));
    }
};

namespace {

// Entry i of a list, the last one when the list is shorter.
template <class T>
const T& GridEntry(const T* list, int count, int i)
{
    // Needs a count of at least 1, since 0 would give index -1; the builders test the count before
    // calling.
    return list[std::min(i, count - 1)];
}

void FinishGridPrimitive(CKvoMesh* mesh, CKvoPrimitive* p, CKvoDevice* device, bool generate, float crease,
                         bool solid)
{
    mesh->AddPrimitive(p);
    if (generate)
        p->GenerateNormals(crease);
    if (!solid)
        p->GenerateBackfaces(device);
    // Buffering comes last, after the steps that add normals and back faces to the primitive.
    p->BufferVertices(device);
}

} // namespace

EG::CKvoElevationGrid() : m_height(new FloatArray) {}

EG::~CKvoElevationGrid()
{
    m_height->UnRef();
}

void EG::SetHeight(FloatArray* value)
{
    KvoHoldArray(m_height, value);
    SetChanged();
}

void EG::Realize()
{
    CreateMesh();
    CKvoGeometry::Realize();
    // Cleared after the build, so that the first Update does not build the same mesh again.
    ClearChanged();
}

void EG::Update()
{
    if (IsChanged()) {
        if (m_mesh) {
            m_mesh->UnRef();
            m_mesh = nullptr;
        }
        CreateMesh();
        GenBoundingBox();
        // CreateMesh makes no mesh when there is no world, hence the fallback to 0.
        m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
    }
    ClearChanged();
}

void EG::CreateMesh()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    if (m_mesh)
        m_mesh->UnRef();
    m_mesh = new CKvoMesh;
    // The box is reset before the dimension check, so a rejected grid ends with an empty mesh and
    // a zero box instead of its earlier extents.
    for (point3& p : Box().m_points)
        p = point3(0, 0, 0);
    // 64-bit values keep the product from overflowing: 70000 x 70000 is 4.9 billion. Once the
    // check below has passed, every height[r * X + c] lies inside the array.
    const std::int64_t X = m_xDimension, Z = m_zDimension;
    if (X < 2 || Z < 2 || static_cast<std::int64_t>(m_height->size()) < X * Z)
        return;
    sGridSources s;
    cApplication* app = world->GetApp();
    s.device = app ? app->GetDevice() : nullptr;
    s.X = static_cast<int>(X);
    s.Z = static_cast<int>(Z);
    s.height = m_height->data();
    s.xSpacing = m_xSpacing;
    s.zSpacing = m_zSpacing;
    if (CKvoNormal* n = KvoDataNode<CKvoNormal>(m_normal)) {
        s.normals = n->GetVectorArray()->data();
        s.normalCount = static_cast<int>(n->GetVectorArray()->size());
    }
    if (CKvoColor* c = KvoDataNode<CKvoColor>(m_color)) {
        s.hasColorNode = true;
        s.colors = c->GetColorArray()->data();
        s.colorCount = static_cast<int>(c->GetColorArray()->size());
    }
    if (CKvoTextureCoordinate* t = KvoDataNode<CKvoTextureCoordinate>(m_texCoord)) {
        s.texCoords = t->GetPointArray()->data();
        s.texCount = static_cast<int>(t->GetPointArray()->size());
    }
    // One value per quad cannot sit on a shared vertex, so such normals or colours need separate
    // corners; an empty list does not count. The size test looks at the whole height array. As X *
    // Z is no larger than that, an indexed grid has at most 16384 vertices and its indices fit in
    // 16 bits.
    const bool perQuad = (s.normalCount > 0 && !m_normalPerVertex) || (s.colorCount > 0 && !m_colorPerVertex) ||
                         m_height->size() > 16384;
    if (perQuad) {
        BuildPerQuad(s);
    } else if (BuildIndexed(s) && !s.hasColorNode) {
        // BuildIndexed returns true on its one path, so here the lack of a colour node decides.
        m_mesh->SetDiffuseColor(color4::White);
    }
}

bool EG::BuildIndexed(const sGridSources& s)
{
    auto* p = new CKvoIndexedTriangleList(s.device);
    CKvoVertexList& vertices = *p->GetVertices();
    CKvoIndexList& indices = *p->GetIndices();
    vertices.reserve(static_cast<std::size_t>(s.X) * static_cast<std::size_t>(s.Z));
    indices.reserve(6 * static_cast<std::size_t>(s.X - 1) * static_cast<std::size_t>(s.Z - 1));
    auto add = [&indices](int a, int b, int c) {
        indices.push_back(static_cast<std::uint16_t>(a));
        indices.push_back(static_cast<std::uint16_t>(b));
        indices.push_back(static_cast<std::uint16_t>(c));
    };
    for (int r = 0; r < s.Z; ++r)
        for (int c = 0; c < s.X; ++c) {
            const int index = r * s.X + c;
            // The upward normal is a starting value: a normal list replaces it just below, and
            // without a list normals are generated at the end.
            sKvoVertex v(s.Position(r, c), point3(0, 1, 0), s.Tex(r, c), 0xFFFFFFFFu);
            if (s.normalCount > 0)
                v.normal = GridEntry(s.normals, s.normalCount, index);
            if (s.colorCount > 0)
                v.SetDiffuseColor(color4(GridEntry(s.colors, s.colorCount, index), 1.0f));
            vertices.push_back(v);
            if (r >= 1 && c >= 1) {
                // The vertex just added closes the quad behind it, whose other corners are already
                // in the list. With X = 3, row 1 and column 1 give D = 4, C = 3, B = 1, A = 0.
                // Both windings split the quad along A-D.
                const int D = index, C = index - 1, B = index - s.X, A = index - s.X - 1;
                if (m_ccw) {
                    add(D, A, C);
                    add(D, B, A);
                } else {
                    add(D, C, A);
                    add(D, A, B);
                }
            }
        }
    // The vertices were pushed straight into the primitive's list, so a box worked out earlier
    // would not cover them.
    p->InvalidateBoundingBox();
    FinishGridPrimitive(m_mesh, p, s.device, s.normalCount == 0, m_creaseAngle, m_solid != 0);
    return true;
}

void EG::BuildPerQuad(const sGridSources& s)
{
    const int X = s.X, Z = s.Z;
    // Normals have three sources: the node's list, the primitive's own generator for crease angles
    // under 0.05, and the corner table below for larger ones.
    const bool generate = s.normalCount == 0 && m_creaseAngle < 0.05f;
    // Four corner normals per grid vertex, one per quadrant around it.
    std::vector<point3, CKvoAllocator<point3>> corner;
    if (s.normalCount == 0 && m_creaseAngle >= 0.05f) {
        corner.assign(static_cast<std::size_t>(X) * static_cast<std::size_t>(Z) * 4, point3(0, 1, 0));
        // Comparing cosines avoids an acos per pair, and the 0.01 adds tolerance: a crease angle
        // of 0.5 gives 0.8776 - 0.01 = 0.8676, so quads 0.52 radians apart still blend.
        const float threshold = std::cos(m_creaseAngle) - 0.01f;
        // Neighbours in circular order: previous row, next column, next row, previous column.
        // Quadrant k lies between neighbours k and k + 1, so quadrant 1 is towards the next row
        // and next column.
        const int dr[4] = {-1, 0, 1, 0}, dc[4] = {0, 1, 0, -1};
        for (int r = 0; r < Z; ++r)
            for (int c = 0; c < X; ++c) {
                const point3 P = s.Position(r, c);
                bool has[4];
                point3 N[4];
                for (int k = 0; k < 4; ++k) {
                    const int rr = r + dr[k], cc = c + dc[k];
                    has[k] = rr >= 0 && rr < Z && cc >= 0 && cc < X;
                    if (has[k])
                        N[k] = s.Position(rr, cc);
                }
                bool quad[4];
                point3 qn[4];
                for (int k = 0; k < 4; ++k) {
                    const int k1 = (k + 1) % 4;
                    quad[k] = has[k] && has[k1];
                    // This operand order gives an upward normal on a flat grid. The quad's far
                    // corner plays no part.
                    if (quad[k])
                        qn[k] = Cross(P - N[k], N[k1] - N[k]).Normalized();
                }
                auto smooth = [&](int a, int b) { return quad[a] && quad[b] && Dot(qn[a], qn[b]) > threshold; };
                int group[4] = {-1, -1, -1, -1};
                int groups = 0, previous = -1;
                // Walks round the vertex and lets a quad join the group of the one before it when
                // the edge between them is smooth; a missing quad or a crease starts a new group.
                for (int k = 0; k < 4; ++k) {
                    if (!quad[k])
                        continue;
                    if (previous >= 0 && previous == k - 1 && smooth(k - 1, k))
                        group[k] = group[previous];
                    else
                        group[k] = groups++;
                    previous = k;
                }
                // The walk does not compare quadrants 3 and 0, which also touch. Groups 0, 1, 1, 2
                // with a smooth 3-0 edge become 0, 1, 1, 0.
                if (quad[0] && smooth(3, 0) && groups > 1) {
                    const int last = groups - 1;
                    for (int k = 0; k < 4; ++k)
                        if (group[k] == last)
                            group[k] = 0;
                }
                point3 sum[4] = {point3(0, 0, 0), point3(0, 0, 0), point3(0, 0, 0), point3(0, 0, 0)};
                for (int k = 0; k < 4; ++k)
                    if (group[k] >= 0)
                        sum[group[k]] += qn[k];
                for (int k = 0; k < 4; ++k) {
                    if (group[k] < 0)
                        continue;
                    point3 n = sum[group[k]].Normalized();
                    // Clockwise grids reverse their triangles, so the normal is turned to match.
                    corner[(static_cast<std::size_t>(r) * X + c) * 4 + k] = m_ccw ? n : -n;
                }
            }
    }
    // Without a device the limit is 21845 triangles, which is 65535 vertices in whole triangles.
    const int m = s.device ? s.device->GetMaxPrimitiveCount() : 65535 / 3;
    std::int64_t remaining = 6 * static_cast<std::int64_t>(X - 1) * (Z - 1);
    auto newList = [&]() {
        auto* p = new CKvoTriangleList(s.device, false);
        p->GetVertices()->reserve(static_cast<std::size_t>(std::max<std::int64_t>(
            0, std::min<std::int64_t>(remaining, 3 * static_cast<std::int64_t>(m) - 54))));
        return p;
    };
    CKvoTriangleList* p = newList();
    int triangles = 0;
    const bool solid = m_solid != 0;
    for (int r = 0; r + 1 < Z; ++r)
        for (int c = 0; c + 1 < X; ++c) {
            // A row has X - 1 quads: with X = 4, row 2 and column 1 give quad 7.
            const int quadNumber = r * (X - 1) + c;
            const int cr[4] = {r, r, r + 1, r + 1}, cc[4] = {c, c + 1, c, c + 1};
            // The quadrant of each corner's vertex that this quad fills.
            const int quadrant[4] = {1, 2, 0, 3};
            sKvoVertex v[4];
            for (int k = 0; k < 4; ++k) {
                const int index = cr[k] * X + cc[k];
                v[k] = sKvoVertex(s.Position(cr[k], cc[k]), point3(0, 1, 0), s.Tex(cr[k], cc[k]), 0xFFFFFFFFu);
                // The corner table is filled only when there is no normal list, so these two cases
                // cannot compete.
                if (!corner.empty())
                    v[k].normal = corner[static_cast<std::size_t>(index) * 4 + quadrant[k]];
                else if (s.normalCount > 0)
                    v[k].normal = GridEntry(s.normals, s.normalCount, m_normalPerVertex ? index : quadNumber);
                if (s.colorCount > 0)
                    v[k].SetDiffuseColor(
                        color4(GridEntry(s.colors, s.colorCount, m_colorPerVertex ? index : quadNumber), 1.0f));
            }
            // Corners 0 and 1 lie on row r, 2 and 3 on the next row. Both orders share the 0-3
            // diagonal, and the first faces up.
            static const int ccwOrder[6] = {1, 0, 3, 0, 2, 3};
            static const int cwOrder[6] = {0, 1, 3, 0, 3, 2};
            for (int k : m_ccw ? ccwOrder : cwOrder)
                p->GetVertices()->push_back(v[k]);
            triangles += 2;
            // Triangles grow by two, so with a limit m above 20 a list closes at m - 19 or m - 18
            // triangles. The latter is 3 * m - 54 vertices, just what newList reserves at most.
            if (triangles > m - 20) {
                p->InvalidateBoundingBox();
                FinishGridPrimitive(m_mesh, p, s.device, generate, m_creaseAngle, solid);
                // Counted in vertices, three per triangle, so that the next list reserves no more
                // than is left.
                remaining -= 3 * triangles;
                triangles = 0;
                p = newList();
            }
        }
    p->InvalidateBoundingBox();
    FinishGridPrimitive(m_mesh, p, s.device, generate, m_creaseAngle, solid);
}
