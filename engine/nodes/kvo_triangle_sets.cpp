/*
 * Turns the coordinates of triangle sets, fans and strips into a mesh of drawable primitives.
 * Realize drops the old mesh and calls the set's CreateMesh, which gathers the data nodes with
 * TriangleSources and makes its vertices with TriangleVertex. The indexed and the plain set build
 * one primitive and share FinishTriangles; fans and strips build one primitive for each count, of
 * the kind that NewRun supplies. A build that finds no world, no coordinates or, for the indexed
 * set, no indices returns early and leaves m_mesh null.
 */
#include "engine/nodes/kvo_triangle_sets.h"

#include <algorithm>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_mesh.h"

using TSB = CKvoTriangleSetBase;
using ITS = CKvoIndexedTriangleSet;
using TFS = CKvoTriangleFanSet;
using TSS = CKvoTriangleStripSet;

// The index has a field and a set_ method but no _changed entry, so SetIndex has no listeners to
// call, unlike the counts of fans and strips.
constinit CKvoClassMember ITS::m_fieldindex =
    KvoFieldMember("index", eMFInt32, &KvoGetterOf<&ITS::GetIndex>, &KvoSetterOf<&ITS::SetIndex>);
constinit CKvoClassMember ITS::m_methodset_index = KvoMethodMember("set_index", eMFInt32, &KvoSetterOf<&ITS::SetIndex>);
constinit CKvoClassMember TFS::m_fieldfanCount =
    KvoFieldMember("fanCount", eMFInt32, &KvoGetterOf<&TFS::GetFanCount>, &KvoSetterOf<&TFS::SetFanCount>);
constinit CKvoClassMember TFS::m_methodset_fanCount =
    KvoMethodMember("set_fanCount", eMFInt32, &KvoSetterOf<&TFS::SetFanCount>);
constinit CKvoClassMember TFS::m_callbackfanCount_changed =
    KvoCallbackMember("fanCount_changed", eMFInt32, &KvoCallbackListOf<&TFS::m_countsChanged>);
constinit CKvoClassMember TSS::m_fieldstripCount =
    KvoFieldMember("stripCount", eMFInt32, &KvoGetterOf<&TSS::GetStripCount>, &KvoSetterOf<&TSS::SetStripCount>);
constinit CKvoClassMember TSS::m_methodset_stripCount =
    KvoMethodMember("set_stripCount", eMFInt32, &KvoSetterOf<&TSS::SetStripCount>);
constinit CKvoClassMember TSS::m_callbackstripCount_changed =
    KvoCallbackMember("stripCount_changed", eMFInt32, &KvoCallbackListOf<&TSS::m_countsChanged>);

// The members of a set: the inherited ones alphabetically in each group, the
// set's own after the coord entry of the group.
namespace {
CKvoClassMember* indexedTriangleSetMembers[] = {
    &CKvoNode::m_fieldmetadata,
    &CKvoNode::m_methodset_metadata,
    &CKvoNode::m_callbackmetadata_changed,
    &CKvoComposedGeometry::m_fieldccw,
    &CKvoComposedGeometry::m_fieldcolor,
    &CKvoComposedGeometry::m_fieldcolorPerVertex,
    &CKvoComposedGeometry::m_fieldcoord,
    &ITS::m_fieldindex,
    &CKvoComposedGeometry::m_fieldnormal,
    &CKvoComposedGeometry::m_fieldnormalPerVertex,
    &CKvoGeometry::m_fieldsolid,
    &CKvoComposedGeometry::m_fieldtexCoord,
    &CKvoComposedGeometry::m_methodset_color,
    &CKvoComposedGeometry::m_methodset_coord,
    &ITS::m_methodset_index,
    &CKvoComposedGeometry::m_methodset_normal,
    &CKvoComposedGeometry::m_methodset_texCoord,
    &CKvoComposedGeometry::m_callbackcolor_changed,
    &CKvoComposedGeometry::m_callbackcoord_changed,
    &CKvoComposedGeometry::m_callbacknormal_changed,
    &CKvoComposedGeometry::m_callbacktexCoord_changed};
// The plain set adds no member of its own: the order of the coordinates alone says which three
// make a triangle.
CKvoClassMember* triangleSetMembers[] = {
    &CKvoNode::m_fieldmetadata,
    &CKvoNode::m_methodset_metadata,
    &CKvoNode::m_callbackmetadata_changed,
    &CKvoComposedGeometry::m_fieldccw,
    &CKvoComposedGeometry::m_fieldcolor,
    &CKvoComposedGeometry::m_fieldcolorPerVertex,
    &CKvoComposedGeometry::m_fieldcoord,
    &CKvoComposedGeometry::m_fieldnormal,
    &CKvoComposedGeometry::m_fieldnormalPerVertex,
    &CKvoGeometry::m_fieldsolid,
    &CKvoComposedGeometry::m_fieldtexCoord,
    &CKvoComposedGeometry::m_methodset_color,
    &CKvoComposedGeometry::m_methodset_coord,
    &CKvoComposedGeometry::m_methodset_normal,
    &CKvoComposedGeometry::m_methodset_texCoord,
    &CKvoComposedGeometry::m_callbackcolor_changed,
    &CKvoComposedGeometry::m_callbackcoord_changed,
    &CKvoComposedGeometry::m_callbacknormal_changed,
    &CKvoComposedGeometry::m_callbacktexCoord_changed};
CKvoClassMember* triangleFanSetMembers[] = {
    &CKvoNode::m_fieldmetadata,
    &CKvoNode::m_methodset_metadata,
    &CKvoNode::m_callbackmetadata_changed,
    &CKvoComposedGeometry::m_fieldccw,
    &CKvoComposedGeometry::m_fieldcolor,
    &CKvoComposedGeometry::m_fieldcolorPerVertex,
    &CKvoComposedGeometry::m_fieldcoord,
    &TFS::m_fieldfanCount,
    &CKvoComposedGeometry::m_fieldnormal,
    &CKvoComposedGeometry::m_fieldnormalPerVertex,
    &CKvoGeometry::m_fieldsolid,
    &CKvoComposedGeometry::m_fieldtexCoord,
    &CKvoComposedGeometry::m_methodset_color,
    &CKvoComposedGeometry::m_methodset_coord,
    &TFS::m_methodset_fanCount,
    &CKvoComposedGeometry::m_methodset_normal,
    &CKvoComposedGeometry::m_methodset_texCoord,
    &CKvoComposedGeometry::m_callbackcolor_changed,
    &CKvoComposedGeometry::m_callbackcoord_changed,
    &TFS::m_callbackfanCount_changed,
    &CKvoComposedGeometry::m_callbacknormal_changed,
    &CKvoComposedGeometry::m_callbacktexCoord_changed};
CKvoClassMember* triangleStripSetMembers[] = {
    &CKvoNode::m_fieldmetadata,
    &CKvoNode::m_methodset_metadata,
    &CKvoNode::m_callbackmetadata_changed,
    &CKvoComposedGeometry::m_fieldccw,
    &CKvoComposedGeometry::m_fieldcolor,
    &CKvoComposedGeometry::m_fieldcolorPerVertex,
    &CKvoComposedGeometry::m_fieldcoord,
    &TSS::m_fieldstripCount,
    &CKvoComposedGeometry::m_fieldnormal,
    &CKvoComposedGeometry::m_fieldnormalPerVertex,
    &CKvoGeometry::m_fieldsolid,
    &CKvoComposedGeometry::m_fieldtexCoord,
    &CKvoComposedGeometry::m_methodset_color,
    &CKvoComposedGeometry::m_methodset_coord,
    &TSS::m_methodset_stripCount,
    &CKvoComposedGeometry::m_methodset_normal,
    &CKvoComposedGeometry::m_methodset_texCoord,
    &CKvoComposedGeometry::m_callbackcolor_changed,
    &CKvoComposedGeometry::m_callbackcoord_changed,
    &TSS::m_callbackstripCount_changed,
    &CKvoComposedGeometry::m_callbacknormal_changed,
    &CKvoComposedGeometry::m_callbacktexCoord_changed};
} // namespace

// It works on the arrays themselves only; given a pointer, sizeof would yield a wrong count
// without any error.
#define KVO_MEMBER_COUNT(a) static_cast<std::int32_t>(sizeof a / sizeof a[0])
KVO_IMPLEMENT_CLASS(CKvoIndexedTriangleSet, CKvoComposedGeometry, &KvoCreate<CKvoIndexedTriangleSet>,
                    indexedTriangleSetMembers, KVO_MEMBER_COUNT(indexedTriangleSetMembers))
KVO_IMPLEMENT_CLASS(CKvoTriangleSet, CKvoComposedGeometry, &KvoCreate<CKvoTriangleSet>, triangleSetMembers,
                    KVO_MEMBER_COUNT(triangleSetMembers))
KVO_IMPLEMENT_CLASS(CKvoTriangleFanSet, CKvoComposedGeometry, &KvoCreate<CKvoTriangleFanSet>, triangleFanSetMembers,
                    KVO_MEMBER_COUNT(triangleFanSetMembers))
KVO_IMPLEMENT_CLASS(CKvoTriangleStripSet, CKvoComposedGeometry, &KvoCreate<CKvoTriangleStripSet>,
                    triangleStripSetMembers, KVO_MEMBER_COUNT(triangleStripSetMembers))
#undef KVO_MEMBER_COUNT

namespace {

// The sources of one build, taken by class: no Coordinate, no build.
struct sTriangleSources {
    // The pointers lead into the arrays of the data nodes and own nothing, so they hold only as
    // long as those arrays are not changed, which is the length of one build.
    CKvoDevice* device = nullptr;
    const point3* points = nullptr;
    int pointCount = 0;
    const point3* normals = nullptr;
    int normalCount = 0;
    const color3* colors = nullptr;
    int colorCount = 0;
    const sKvoPoint2* texCoords = nullptr;
    int texCount = 0;
    // These tell that the node is there, even if its list is empty. They are kept apart from the
    // pointers because an empty Normal node still stops normals from being generated.
    bool hasColor = false;
    bool hasNormal = false;
};

bool TriangleSources(CKvoComposedGeometry* node, sTriangleSources* s)
{
    CKvoWorld* world = node->GetWorld();
    CKvoCoordinate* coord = KvoDataNode<CKvoCoordinate>(node->GetCoordNode());
    // Both are tested before anything is written to s, so a failed call leaves it at its defaults.
    if (!world || !coord)
        return false;
    cApplication* app = world->GetApp();
    // The device may be null when the world has no application; the build goes on and passes the
    // null to the primitives.
    s->device = app ? app->GetDevice() : nullptr;
    s->points = coord->GetPointArray()->data();
    s->pointCount = static_cast<int>(coord->GetPointArray()->size());
    if (CKvoNormal* n = KvoDataNode<CKvoNormal>(node->GetNormalNode())) {
        s->hasNormal = true;
        s->normals = n->GetVectorArray()->data();
        s->normalCount = static_cast<int>(n->GetVectorArray()->size());
    }
    if (CKvoColor* c = KvoDataNode<CKvoColor>(node->GetColorNode())) {
        s->hasColor = true;
        s->colors = c->GetColorArray()->data();
        s->colorCount = static_cast<int>(c->GetColorArray()->size());
    }
    if (CKvoTextureCoordinate* t = KvoDataNode<CKvoTextureCoordinate>(node->GetTexCoordNode())) {
        s->texCoords = t->GetPointArray()->data();
        s->texCount = static_cast<int>(t->GetPointArray()->size());
    }
    return true;
}

// The vertex of coordinate i; past the end of the normal list a vertex keeps
// the normal of the vertex made before it.
sKvoVertex TriangleVertex(const sTriangleSources& s, int i, point3& lastNormal)
{
    // lastNormal belongs to the caller and lives through the whole build. With two normals and
    // four coordinates made in order, vertices 2 and 3 both get normals[1]; with no normals at all
    // each vertex keeps the caller's starting value.
    if (s.normals && i < s.normalCount)
        lastNormal = s.normals[i];
    // points[i] is read without a test, so the caller has to keep i below pointCount. The other
    // lists may be shorter: past their ends the vertex keeps the diffuse value and the texture
    // coordinate given here.
    sKvoVertex v(s.points[i], lastNormal, sKvoPoint2(0, 0), 0xFFFFFFFFu);
    // A Color entry has three components, so the fourth is fixed at 1.
    if (s.colors && i < s.colorCount)
        v.SetDiffuseColor(color4(s.colors[i], 1.0f));
    if (s.texCoords && i < s.texCount)
        v.tex = s.texCoords[i];
    return v;
}

// Shared end of the indexed set and the triangle set.
void FinishTriangles(CKvoMesh* mesh, CKvoPrimitive* p, const sTriangleSources& s, float crease, bool solid)
{
    // From here the primitive is reached through the mesh, while p stays usable for the steps
    // below.
    mesh->AddPrimitive(p);
    if (!s.hasColor)
        mesh->SetDiffuseColor(color4::White);
    // Normals come before the back faces, so the faces added for a set that is not solid start
    // from vertices that already have theirs.
    if (!s.hasNormal)
        p->GenerateNormals(crease);
    if (!solid)
        p->GenerateBackfaces(s.device);
    p->Sort();
    // Buffering comes last, since the steps above may still change the vertices and their order.
    p->BufferVertices(s.device);
}

// Smooth normals: the float one step below the float nearest pi.
constexpr float kSmoothCrease = 3.1415925f;

} // namespace

TSB::~CKvoTriangleSetBase() = default;

void TSB::Realize()
{
    // The pointer is cleared as well as released: CreateMesh may return without making a mesh, and
    // m_mesh would then still point to the one given up here.
    if (m_mesh) {
        m_mesh->UnRef();
        m_mesh = nullptr;
    }
    // The mesh is made before the base class is realized, so the base finds it in place. The
    // changed mark is cleared at the end because this build has already used the current fields.
    CreateMesh();
    CKvoGeometry::Realize();
    ClearChanged();
}

void TSB::Update()
{
    RebuildSet();
}

// IndexedTriangleSet.
ITS::CKvoIndexedTriangleSet() : m_index(new IndexArray) {}

ITS::~CKvoIndexedTriangleSet()
{
    // Gives up the reference to the array made by the constructor or to the one that SetIndex put
    // in its place.
    m_index->UnRef();
}

void ITS::SetIndex(IndexArray* value)
{
    // CreateMesh and the destructor use m_index without a null test, so it has to hold an array at
    // all times.
    KvoHoldArray(m_index, value);
    // The mesh is not rebuilt here. The marks leave that to a later update, so several changes in
    // a row need not cost a build each.
    SetStateBits(eKvoChangedIndex);
    SetChanged();
}

void ITS::CreateMesh()
{
    sTriangleSources s;
    // An empty index list ends the build before anything is allocated, and the set has no mesh.
    if (!TriangleSources(this, &s) || m_index->empty())
        return;
    auto* p = new CKvoIndexedTriangleList(s.device);
    // 16-bit indices address the first 65,536 coordinates only.
    const int vertexCount = std::min(s.pointCount, 0x10000);
    p->GetVertices()->reserve(static_cast<std::size_t>(vertexCount));
    // The normal for vertices made before any Normal entry has been read.
    point3 lastNormal(0, 0, 1);
    // One vertex is made for each coordinate, used or not, so the index values stay valid as they
    // are.
    for (int i = 0; i < vertexCount; ++i)
        p->GetVertices()->push_back(TriangleVertex(s, i, lastNormal));
    const int* index = m_index->data();
    // The division drops an incomplete last triangle: eight indices give two triangles and the
    // last two indices are ignored.
    const int triangles = static_cast<int>(m_index->size() / 3);
    CKvoIndexList& out = *p->GetIndices();
    out.reserve(static_cast<std::size_t>(triangles) * 3);
    for (int t = 0; t < triangles; ++t) {
        // The range test on these has to come before the casts to 16 bits, as 65536 would turn
        // into 0 there and name a wrong vertex.
        const int a = index[3 * t], b = index[3 * t + 1], c = index[3 * t + 2];
        // A triangle that names a vertex the list does not hold is left out.
        if (a < 0 || b < 0 || c < 0 || a >= vertexCount || b >= vertexCount || c >= vertexCount)
            continue;
        out.push_back(static_cast<std::uint16_t>(a));
        // When m_ccw is false the second and third corners change places, so 0, 1, 2 is stored as
        // 0, 2, 1 and faces the other way.
        out.push_back(static_cast<std::uint16_t>(m_ccw ? b : c));
        out.push_back(static_cast<std::uint16_t>(m_ccw ? c : b));
    }
    // The vertices were pushed straight into the list, so a box computed earlier would not cover
    // them.
    p->InvalidateBoundingBox();
    auto* mesh = new CKvoMesh;
    // The crease angle matters only without a Normal node: normals per vertex are smoothed across
    // edges, while 0 keeps the faces flat.
    FinishTriangles(mesh, p, s, m_normalPerVertex ? kSmoothCrease : 0.0f, m_solid != 0);
    m_mesh = mesh;
}

// TriangleSet.
CKvoTriangleSet::CKvoTriangleSet() = default;
CKvoTriangleSet::~CKvoTriangleSet() = default;

void CKvoTriangleSet::CreateMesh()
{
    sTriangleSources s;
    if (!TriangleSources(this, &s))
        return;
    auto* p = new CKvoTriangleList(s.device, false);
    // Coordinates that do not fill a triangle are left out: seven points give two triangles and
    // the seventh is unused.
    const int triangles = s.pointCount / 3;
    p->GetVertices()->reserve(static_cast<std::size_t>(triangles) * 3);
    point3 lastNormal(0, 0, 1);
    for (int t = 0; t < triangles; ++t) {
        // For t = 1 the corners are 3, 4, 5, or 3, 5, 4 when m_ccw is false. There are no indices
        // to swap, so the vertices themselves are made in the reversed order.
        const int order[3] = {3 * t, m_ccw ? 3 * t + 1 : 3 * t + 2, m_ccw ? 3 * t + 2 : 3 * t + 1};
        for (int i : order)
            p->GetVertices()->push_back(TriangleVertex(s, i, lastNormal));
    }
    p->InvalidateBoundingBox();
    auto* mesh = new CKvoMesh;
    // No two triangles share a vertex here, and the crease is 0 whatever m_normalPerVertex says.
    FinishTriangles(mesh, p, s, 0.0f, m_solid != 0);
    m_mesh = mesh;
}

// Fans and strips.
CKvoTriangleRunSet::CKvoTriangleRunSet() : m_counts(new IndexArray) {}

CKvoTriangleRunSet::~CKvoTriangleRunSet()
{
    m_counts->UnRef();
}

void CKvoTriangleRunSet::SetCounts(IndexArray* value)
{
    KvoHoldArray(m_counts, value);
    SetChanged();
    // The callbacks run after the array is stored and the set is marked. They receive the address
    // of the array pointer, not the array itself.
    m_countsChanged.CallCallbacks(&m_counts);
}

void CKvoTriangleRunSet::CreateMesh()
{
    sTriangleSources s;
    if (!TriangleSources(this, &s))
        return;
    auto* mesh = new CKvoMesh;
    // d is the next unused coordinate and runs on through all the counts. With ten points and
    // counts 4, 5 and 3 the runs take points 0 to 3, 4 to 8 and then only point 9.
    int d = 0;
    // Declared outside the loop, so a normal list that ends early carries its last normal on into
    // the following runs.
    point3 lastNormal(0, 0, 1);
    // Once the coordinates are used up, the remaining counts make no primitives. Coordinates
    // beyond the sum of the counts are not drawn.
    for (std::size_t k = 0; k < m_counts->size() && d < s.pointCount; ++k) {
        const int want = (*m_counts)[k];
        // Cutting the count to what is left keeps d within the points, and a zero or negative
        // count becomes 0, so the cast in reserve gets no negative value. Such a count still makes
        // a primitive, without vertices, and uses up no coordinates.
        const int n = want > 0 ? std::min(want, s.pointCount - d) : 0;
        CKvoPrimitive* p = NewRun(s.device);
        p->GetVertices()->reserve(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j, ++d)
            p->GetVertices()->push_back(TriangleVertex(s, d, lastNormal));
        p->InvalidateBoundingBox();
        // Normals are made for each run by itself, before its back faces as in FinishTriangles.
        if (!s.hasNormal)
            p->GenerateNormals(0.0f);
        if (!m_solid)
            p->GenerateBackfaces(s.device);
        mesh->AddPrimitive(p);
    }
    // With an empty count list the set still gets a mesh, one without primitives, unlike the early
    // return above.
    m_mesh = mesh;
}

TFS::CKvoTriangleFanSet() = default;
TFS::~CKvoTriangleFanSet() = default;

// Called once for each count. The new primitive is handed to the mesh by the caller, so nothing is
// kept here.
CKvoPrimitive* TFS::NewRun(CKvoDevice* device)
{
    return new CKvoTriangleFan(device, false);
}

TSS::CKvoTriangleStripSet() = default;
TSS::~CKvoTriangleStripSet() = default;

// Strips differ from fans only in this class of primitive; the vertices are laid out in the same
// way for both.
CKvoPrimitive* TSS::NewRun(CKvoDevice* device)
{
    return new CKvoTriangleStrip(device, false);
}
