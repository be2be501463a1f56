/*
 * Turns coordinates, index lists and optional normals, colours and texture coordinates into the
 * primitives of a CKvoMesh. Setters mark the node changed, and Realize or a later Update then
 * builds the mesh. BuildMesh gathers all inputs into one sSources of borrowed pointers, making
 * crease normals when no normal node is set, and calls BuildPrimitives once or once per texture
 * stage. BuildPrimitives tries one indexed list with shared vertices first and falls back to plain
 * triangle lists. Both builders walk the faces through ForEachTriangle and resolve each corner
 * through CornerAttributes, so they agree on triangles and on the treatment of bad indices.
 */
#include "engine/nodes/kvo_indexed_face_set.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/nodes/kvo_multi_texture_coordinate.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_tesselator.h"

using IFS = CKvoIndexedFaceSet;
using CG = CKvoComposedGeometry;

// A field member carries a getter and a setter, while a set_ member below carries only the setter,
// the same function the field uses. constinit has these members initialised before any dynamic
// initialiser runs, so code in other translation units can use them during start-up.
constinit CKvoClassMember IFS::m_fieldcolorIndex =
    KvoFieldMember("colorIndex", eMFInt32, &KvoGetterOf<&IFS::GetColorIndex>, &KvoSetterOf<&IFS::SetColorIndex>);
constinit CKvoClassMember IFS::m_fieldconvex =
    KvoFieldMember("convex", eSFBool, &KvoGetterOf<&IFS::GetConvex>, &KvoSetterOf<&IFS::SetConvex>);
constinit CKvoClassMember IFS::m_fieldcoordIndex =
    KvoFieldMember("coordIndex", eMFInt32, &KvoGetterOf<&IFS::GetCoordIndex>, &KvoSetterOf<&IFS::SetCoordIndex>);
constinit CKvoClassMember IFS::m_fieldcreaseAngle =
    KvoFieldMember("creaseAngle", eSFFloat, &KvoGetterOf<&IFS::GetCreaseAngle>, &KvoSetterOf<&IFS::SetCreaseAngle>);
constinit CKvoClassMember IFS::m_fieldnormalIndex =
    KvoFieldMember("normalIndex", eMFInt32, &KvoGetterOf<&IFS::GetNormalIndex>, &KvoSetterOf<&IFS::SetNormalIndex>);
constinit CKvoClassMember IFS::m_fieldtexCoordIndex = KvoFieldMember(
    "texCoordIndex", eMFInt32, &KvoGetterOf<&IFS::GetTexCoordIndex>, &KvoSetterOf<&IFS::SetTexCoordIndex>);
constinit CKvoClassMember IFS::m_methodset_colorIndex =
    KvoMethodMember("set_colorIndex", eMFInt32, &KvoSetterOf<&IFS::SetColorIndex>);
constinit CKvoClassMember IFS::m_methodset_coordIndex =
    KvoMethodMember("set_coordIndex", eMFInt32, &KvoSetterOf<&IFS::SetCoordIndex>);
constinit CKvoClassMember IFS::m_methodset_normalIndex =
    KvoMethodMember("set_normalIndex", eMFInt32, &KvoSetterOf<&IFS::SetNormalIndex>);
constinit CKvoClassMember IFS::m_methodset_texCoordIndex =
    KvoMethodMember("set_texCoordIndex", eMFInt32, &KvoSetterOf<&IFS::SetTexCoordIndex>);

namespace {
// The members of the node and geometry bases are listed by hand beside the class's own. The count
// handed to KVO_IMPLEMENT_CLASS comes from sizeof, so a new member needs only its entry here.
CKvoClassMember* faceSetMembers[] = {
    &CKvoNode::m_fieldmetadata,      &CKvoNode::m_methodset_metadata,   &CKvoNode::m_callbackmetadata_changed,
    &CG::m_fieldccw,                 &CG::m_fieldcolor,                 &IFS::m_fieldcolorIndex,
    &CG::m_fieldcolorPerVertex,      &IFS::m_fieldconvex,               &CG::m_fieldcoord,
    &IFS::m_fieldcoordIndex,         &IFS::m_fieldcreaseAngle,          &CG::m_fieldnormal,
    &IFS::m_fieldnormalIndex,        &CG::m_fieldnormalPerVertex,       &CKvoGeometry::m_fieldsolid,
    &CG::m_fieldtexCoord,            &IFS::m_fieldtexCoordIndex,        &CG::m_methodset_color,
    &IFS::m_methodset_colorIndex,    &CG::m_methodset_coord,            &IFS::m_methodset_coordIndex,
    &CG::m_methodset_normal,         &IFS::m_methodset_normalIndex,     &CG::m_methodset_texCoord,
    &IFS::m_methodset_texCoordIndex, &CG::m_callbackcolor_changed,      &CG::m_callbackcoord_changed,
    &CG::m_callbacknormal_changed,   &CG::m_callbacktexCoord_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoIndexedFaceSet, CKvoComposedGeometry, &KvoCreate<CKvoIndexedFaceSet>, faceSetMembers,
                    static_cast<std::int32_t>(sizeof faceSetMembers / sizeof faceSetMembers[0]))

namespace {

using TexList = std::vector<sKvoPoint2, CKvoAllocator<sKvoPoint2>>;

// The corner records and smoothing groups of one point are worked out for
// this many corners at most; further corners keep their face normals.
constexpr int kMaxCornersPerPoint = 300;
// Coordinates below this count build one indexed list.
constexpr int kIndexedCoordLimit = 21846;

// A point index outside the list stands for the last point: with 8 points both -5 and 8 give 7.
// The count must be at least 1, since with 0 the result would be -1; BuildMesh returns early for
// an empty point list.
int ClampPoint(int v, int count)
{
    return v < 0 || v >= count ? count - 1 : v;
}

// Unlike ClampPoint, a bad index into an attribute list falls back to the first entry. A count of
// 0 also gives 0, so callers must know that the list has entries before they read through the
// result.
int EntryOr0(int i, int count)
{
    return i < 0 || i >= count ? 0 : i;
}

// Entry i of an index array, 0 when the array is shorter.
int At(const int* array, int count, int i)
{
    return array && i >= 0 && i < count ? array[i] : 0;
}

point3 Normalised(const point3& n)
{
    const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
    const float inv = 1.0f / std::sqrt(len2);
    return point3(n.x * inv, n.y * inv, n.z * inv);
}

// The colour nodes handled here give no alpha, so 1.0 is packed for every entry.
std::uint32_t Pack(const color3& c)
{
    return color4(c, 1.0f).MakeDWord();
}

// Gives null without a world or an application. BuildTriangleLists then works with a fixed
// primitive limit instead of the device's.
CKvoDevice* DeviceOf(CKvoWorld* world)
{
    cApplication* app = world ? world->GetApp() : nullptr;
    return app ? app->GetDevice() : nullptr;
}

// Hands a filled primitive to the mesh. Back faces are generated before Sort and BufferVertices so
// that those steps run on the complete primitive. Callers stop using p afterwards;
// BuildTriangleLists starts a new one for further triangles.
void FinishPrimitive(CKvoMesh* mesh, CKvoPrimitive* p, CKvoDevice* device, bool solid, int stage)
{
    if (!solid)
        p->GenerateBackfaces(device);
    p->Sort();
    p->BufferVertices(device);
    mesh->AddPrimitive(p);
    p->SetLevel(stage);
}

// The index array of one kind of data: its own list when it has entries
// (per vertex it must cover coordIndex), else coordIndex when bound per
// vertex, else none. False when a per-vertex list is too short.
bool ChooseIndexArray(const CKvoArray<int>* own, bool perVertex, const IFS::sSources& s, const int** array,
                      int* count)
{
    const int n = static_cast<int>(own->size());
    if (n == 0) {
        // Bound per face without a list of its own, the outputs stay untouched. The null array
        // then tells CornerAttributes to use the face number itself as the entry.
        if (perVertex) {
            *array = s.coordIndex;
            *count = s.coordIndexCount;
        }
        return true;
    }
    // The per-vertex list is read at the same positions as coordIndex, separators included, so it
    // needs as many entries. For {0,1,2,-1} a list of 3 entries is refused. A per-face list is not
    // checked here, because At covers the faces past its end.
    if (perVertex && n < s.coordIndexCount)
        return false;
    *array = own->data();
    *count = n;
    return true;
}

} // namespace

// The arrays start empty rather than null, because BuildMesh asks for their sizes directly. Each
// holds one reference, which the destructor drops.
IFS::CKvoIndexedFaceSet()
    : m_colorIndex(new IndexArray), m_coordIndex(new IndexArray), m_normalIndex(new IndexArray),
      m_texCoordIndex(new IndexArray)
{
}

IFS::~CKvoIndexedFaceSet()
{
    m_colorIndex->UnRef();
    m_coordIndex->UnRef();
    m_normalIndex->UnRef();
    m_texCoordIndex->UnRef();
}

// Only holds the new array and marks the node; the mesh stays as it was until the next Update. The
// other index setters work the same way.
void IFS::SetColorIndex(IndexArray* value)
{
    KvoHoldArray(m_colorIndex, value);
    SetChanged();
}

void IFS::SetCoordIndex(IndexArray* value)
{
    KvoHoldArray(m_coordIndex, value);
    SetChanged();
}

void IFS::SetNormalIndex(IndexArray* value)
{
    KvoHoldArray(m_normalIndex, value);
    SetChanged();
}

void IFS::SetTexCoordIndex(IndexArray* value)
{
    KvoHoldArray(m_texCoordIndex, value);
    SetChanged();
}

// Stored as 0 or 1. ForEachTriangle sends faces of more than three corners to the tesselator only
// while this is 0.
void IFS::SetConvex(bool on)
{
    m_convex = on ? 1 : 0;
    SetChanged();
}

// The angle is in radians, as it goes straight to std::cos. It has an effect only when no normal
// node is set.
void IFS::SetCreaseAngle(float angle)
{
    m_creaseAngle = angle;
    SetChanged();
}

// The mesh is built before the base class realizes, and the change mark is cleared last so that
// values set before this point do not cause a second build at the next Update.
void IFS::Realize()
{
    CreateMesh();
    CKvoGeometry::Realize();
    ClearChanged();
}

// A matrix change rebuilds the mesh as well as a changed field does. The mark is cleared on both
// paths.
void IFS::Update()
{
    if (TestStateBits(eKvoStateChanged | eKvoStateMatrixDirty))
        RebuildMesh();
    ClearChanged();
}

// Replaces the mesh with a new one and fills it. BuildMesh has several early returns, and after
// each of them m_mesh is still a valid mesh without primitives, not null.
void IFS::CreateMesh()
{
    if (m_mesh)
        m_mesh->UnRef();
    m_mesh = new CKvoMesh;
    // An empty mesh has no box of its own: the node's box is cleared so that
    // a mesh that came out empty leaves no stale bounds behind.
    for (point3& p : Box().m_points)
        p = point3(0, 0, 0);
    BuildMesh();
}

// The format is passed to snprintf with the node's name as its one argument, so it may hold at
// most one conversion, a %s. Without an application there is nowhere to report to and the call
// does nothing.
void IFS::Warn(const char* format)
{
    CKvoWorld* world = GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    if (!app)
        return;
    CKvoString* name = GetName();
    const char* text = name && name->GetBuf() ? name->GetBuf() : "";
    // Sized to the name: a long DEF name is neither cut nor written past
    // the end.
    const int length = std::snprintf(nullptr, 0, format, text);
    // snprintf returns a negative value on an encoding error, which must not reach the size
    // computation below.
    if (length < 0)
        return;
    // One extra character leaves room for the terminator that snprintf writes; the resize after
    // the second call drops it again.
    std::string message(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(message.data(), message.size(), format, text);
    message.resize(static_cast<std::size_t>(length));
    app->Warn(message.c_str());
}

// Fills sSources step by step and stops at the first input that cannot be used, leaving the mesh
// empty. The order matters: coordIndex must be in s before ChooseIndexArray runs, because that
// falls back to it and measures the other lists against it.
void IFS::BuildMesh()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    CKvoColor* colorNode = KvoDataNode<CKvoColor>(m_color);
    CKvoCoordinate* coordNode = KvoDataNode<CKvoCoordinate>(m_coord);
    CKvoNormal* normalNode = KvoDataNode<CKvoNormal>(m_normal);
    const int m = static_cast<int>(m_coordIndex->size());
    // Without points there is no last point to stand in for bad indices:
    // the face set has no coordinates to draw.
    if (!coordNode || m == 0 || coordNode->GetPointArray()->empty()) {
        Warn(kNoCoordinates);
        return;
    }
    sSources s;
    const CKvoArray<point3>* points = coordNode->GetPointArray();
    s.coords = points->data();
    s.coordCount = static_cast<int>(points->size());
    s.coordIndex = m_coordIndex->data();
    s.coordIndexCount = m;

    // s only points into these two lists, so they are declared at function level and must outlive
    // every BuildPrimitives call below.
    NormalList generated;
    IntList generatedIndex;
    // Generated normals come with one index per coordIndex position, so they are always read per
    // corner and m_normalPerVertex plays no part here.
    if (!normalNode) {
        if (!GenerateCreaseNormals(s.coords, s.coordCount, s.coordIndex, m, m_ccw != 0, m_creaseAngle, &generated,
                                   &generatedIndex))
            return;
        s.generatedNormals = true;
        s.normals = generated.data();
        s.normalCount = static_cast<int>(generated.size());
        s.normalIndex = generatedIndex.data();
        s.normalIndexCount = static_cast<int>(generatedIndex.size());
    } else {
        s.normals = normalNode->GetVectorArray()->data();
        s.normalCount = static_cast<int>(normalNode->GetVectorArray()->size());
        if (!ChooseIndexArray(m_normalIndex, m_normalPerVertex != 0, s, &s.normalIndex, &s.normalIndexCount)) {
            Warn(kTooFewNormalIndices);
            return;
        }
        s.normalPerFace = !m_normalPerVertex;
    }

    if (colorNode) {
        s.colors = colorNode->GetColorArray()->data();
        s.colorCount = static_cast<int>(colorNode->GetColorArray()->size());
        if (!ChooseIndexArray(m_colorIndex, m_colorPerVertex != 0, s, &s.colorIndex, &s.colorIndexCount)) {
            Warn(kTooFewColorIndices);
            return;
        }
        s.colorPerFace = !m_colorPerVertex;
    }

    // One TextureCoordinate as the only source, with the count check.
    auto useSingle = [&](CKvoTextureCoordinate* t) -> bool {
        s.texCoords = t->GetPointArray()->data();
        s.texCoordCount = static_cast<int>(t->GetPointArray()->size());
        if (!ChooseIndexArray(m_texCoordIndex, true, s, &s.texIndex, &s.texIndexCount)) {
            Warn(kTooFewTexCoordIndices);
            return false;
        }
        return true;
    };

    if (CKvoTextureCoordinate* t = KvoDataNode<CKvoTextureCoordinate>(m_texCoord)) {
        if (!useSingle(t))
            return;
        BuildPrimitives(0, s);
    } else if (auto* multi = KvoDataNode<CKvoMultiTextureCoordinate>(m_texCoord)) {
        const int count = multi->GetCount();
        // Stages that share one TextureCoordinate need only one set of vertices. The entries {A,
        // A} give one distinct node and a single build for stage 0, while {A, B, A} gives two and
        // is built three times, for stages 0 to 2.
        std::vector<CKvoTextureCoordinate*, CKvoAllocator<CKvoTextureCoordinate*>> distinct;
        for (int i = 0; i < count; ++i)
            if (CKvoTextureCoordinate* t = multi->GetTextureCoordinate(i))
                if (std::find(distinct.begin(), distinct.end(), t) == distinct.end())
                    distinct.push_back(t);
        if (distinct.empty()) {
            BuildPrimitives(0, s);
        } else if (distinct.size() == 1) {
            if (!useSingle(distinct.front()))
                return;
            BuildPrimitives(0, s);
        } else {
            for (int i = 0; i < count; ++i) {
                // Each stage starts from a copy of s, which has no texture coordinates at this
                // point. A stage whose entry is null keeps it that way, and PrepareTex generates
                // coordinates for it.
                sSources stage = s;
                if (CKvoTextureCoordinate* t = multi->GetTextureCoordinate(i)) {
                    stage.texCoords = t->GetPointArray()->data();
                    stage.texCoordCount = static_cast<int>(t->GetPointArray()->size());
                    // No count check here: a shorter list is read as far
                    // as it goes (corners past its end take entry 0).
                    const bool own = !m_texCoordIndex->empty();
                    stage.texIndex = own ? m_texCoordIndex->data() : s.coordIndex;
                    stage.texIndexCount = own ? static_cast<int>(m_texCoordIndex->size()) : m;
                }
                BuildPrimitives(i, stage);
            }
        }
    } else {
        BuildPrimitives(0, s);
    }
}

// BuildIndexedTriangleList returns false only when it ran out of 16-bit indices, and it has then
// added nothing to the mesh, so the same stage can be built again as plain lists. When there is
// nothing to draw it returns true, which keeps the fallback from running.
void IFS::BuildPrimitives(int stage, const sSources& sources)
{
    if (sources.coordCount < kIndexedCoordLimit) {
        if (BuildIndexedTriangleList(stage, sources))
            return;
    }
    BuildTriangleLists(stage, sources);
}

// On entry count is the number of corners of the face; on return it is the length of the result,
// which holds corner numbers within the face, three per triangle. The caller frees the result with
// KvoFree. Failure gives null and a count of 0, and ForEachTriangle then falls back to a fan.
int* IFS::TesselateFace(const point3* coords, int coordCount, const int* face, int& count)
{
    const int n = count;
    std::vector<double, CKvoAllocator<double>> points(static_cast<std::size_t>(n) * 3);
    for (int k = 0; k < n; ++k) {
        const point3& p = coords[ClampPoint(face[k], coordCount)];
        points[3 * k] = p.x;
        points[3 * k + 1] = p.y;
        points[3 * k + 2] = p.z;
    }
    CKvoTesselator tesselator;
    int* result = tesselator.Tesselate(points.data(), count);
    if (!result || count == 0) {
        if (result)
            KvoFree(result);
        count = 0;
        return nullptr;
    }
    return result;
}

// Calls f with three positions in coordIndex, not point numbers, so that the caller can look up
// other index lists at the same places. For {0,1,2,3,-1,4,5,6,-1} and convex faces it passes
// (0,1,2) and (0,2,3) with face 0, then (5,6,7) with face 1. The -1 after the last face may be
// left out.
template <class F>
void IFS::ForEachTriangle(const sSources& s, F&& f)
{
    const int m = s.coordIndexCount;
    int faceIndex = 0;
    int pos = 0;
    while (pos < m) {
        const int start = pos;
        while (pos < m && s.coordIndex[pos] != -1)
            ++pos;
        const int n = pos - start;
        if (n >= 3) {
            int* local = nullptr;
            int localCount = n;
            // A triangle cannot be concave, so only larger faces pay for the tesselator.
            if (!m_convex && n > 3)
                local = TesselateFace(s.coords, s.coordCount, s.coordIndex + start, localCount);
            if (local) {
                for (int t = 0; t + 2 < localCount; t += 3) {
                    int corner[3];
                    for (int k = 0; k < 3; ++k) {
                        int c = local[t + k];
                        // A corner number outside the face, or one whose coordIndex entry is
                        // negative, is replaced by the face's first corner. The position handed to
                        // f therefore stays within this face.
                        if (c < 0 || c >= n || s.coordIndex[start + c] < 0)
                            c = 0;
                        corner[k] = start + c;
                    }
                    f(corner, faceIndex);
                }
                KvoFree(local);
            } else {
                // The fan around the first corner fits convex faces; it also serves concave ones
                // for which the tesselator gave no result.
                for (int k = 0; k + 2 < n; ++k) {
                    int corner[3] = {start, start + k + 1, start + k + 2};
                    f(corner, faceIndex);
                }
            }
        }
        // Faces with fewer than three corners are counted although they draw nothing. Otherwise
        // the per-face normals and colours of all later faces would shift by one.
        ++faceIndex;
        ++pos; // past the -1
    }
}

namespace {

// The normal, colour and texture indices of one corner by the binding rules.
struct sCornerAttributes {
    int normal = -1;
    int color = -1;
    int tex = -1;
};

// Gives entry numbers into the attribute lists, with -1 for an attribute that is not there. Per
// vertex the index list is read at pos; per face it is read at the face number, or the face number
// is the entry when there is no list. With a per-face colorIndex of {2,0}, face 0 takes colour 2,
// face 1 colour 0, and face 2, past the end, colour 0.
sCornerAttributes CornerAttributes(const IFS::sSources& s, int pos, int face)
{
    sCornerAttributes a;
    if (s.normals) {
        int i;
        if (s.generatedNormals || !s.normalPerFace)
            i = At(s.normalIndex, s.normalIndexCount, pos);
        else
            i = s.normalIndex ? At(s.normalIndex, s.normalIndexCount, face) : face;
        a.normal = EntryOr0(i, s.normalCount);
    }
    if (s.colors && s.colorCount > 0) {
        int i;
        if (!s.colorPerFace)
            i = At(s.colorIndex, s.colorIndexCount, pos);
        else
            i = s.colorIndex ? At(s.colorIndex, s.colorIndexCount, face) : face;
        a.color = EntryOr0(i, s.colorCount);
    }
    if (s.texCoords && s.texCoordCount > 0 && s.texIndex)
        a.tex = EntryOr0(At(s.texIndex, s.texIndexCount, pos), s.texCoordCount);
    return a;
}

// The texture coordinates a stage reads: its own, or generated ones over
// coordIndex.
struct sStageTex {
    TexList generated;
    IFS::sSources sources;
};

// When coordinates are generated, out->sources points into out->generated. The sStageTex must
// therefore stay alive, and its list unchanged, for as long as the sources are read.
void PrepareTex(const IFS::sSources& in, sStageTex* out)
{
    out->sources = in;
    if (in.texCoords && in.texCoordCount > 0)
        return;
    IFS::GenerateTexCoords(&out->generated, in.coords, in.coordCount);
    out->sources.texCoords = out->generated.data();
    out->sources.texCoordCount = static_cast<int>(out->generated.size());
    // There is one generated coordinate per point, so coordIndex itself serves as the texture
    // index.
    out->sources.texIndex = in.coordIndex;
    out->sources.texIndexCount = in.coordIndexCount;
}

} // namespace

// Vertex i starts out as point i, and the first corner to use a point writes its attributes there.
// A later corner that needs other attributes gets a vertex of its own at the end of the list.
// Points without conflicts are thus shared by all their triangles.
bool IFS::BuildIndexedTriangleList(int stage, const sSources& in)
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return true;
    sStageTex tex;
    PrepareTex(in, &tex);
    const sSources& s = tex.sources;
    // A Normal node without vectors gives no normal to any corner.
    if (!s.generatedNormals && s.normalCount == 0)
        return true;
    CKvoDevice* device = DeviceOf(world);
    auto* p = new CKvoIndexedTriangleList(device);
    CKvoVertexList& vertices = *p->GetVertices();
    CKvoIndexList& indices = *p->GetIndices();
    vertices.reserve(static_cast<std::size_t>(s.coordCount));
    // These defaults last wherever an attribute is missing: a face set without colours stays
    // white. The slots of all points must exist before the walk, since the index v written below
    // is the point number.
    for (int i = 0; i < s.coordCount; ++i)
        vertices.push_back(sKvoVertex(s.coords[i], point3(0, 0, 0), sKvoPoint2(-1, -1), 0xFFFFFFFFu));
    indices.reserve(static_cast<std::size_t>((s.coordIndexCount / 4 + 1) * 3));

    // With a per-vertex index, corners are compared by entry number, and normalOf, colorOf and
    // texOf remember which entry the shared vertex took. Without one, normals and colours are
    // compared by value and the list stays empty.
    const bool normalMap = s.generatedNormals || (s.normalIndex && !s.normalPerFace);
    const bool colorMap = s.colors && s.colorCount > 0 && s.colorIndex && !s.colorPerFace;
    const bool texMap = s.texCoords && s.texCoordCount > 0 && s.texIndex;
    const std::size_t n = static_cast<std::size_t>(s.coordCount);
    std::vector<std::uint8_t, CKvoAllocator<std::uint8_t>> used(n, 0);
    IntList normalOf(normalMap ? n : 0), colorOf(colorMap ? n : 0), texOf(texMap ? n : 0);
    bool overflow = false;

    ForEachTriangle(s, [&](const int corner[3], int face) {
        if (overflow)
            return;
        std::uint16_t out[3];
        for (int k = 0; k < 3; ++k) {
            const int pos = corner[k];
            const int v = ClampPoint(s.coordIndex[pos], s.coordCount);
            const std::size_t vi = static_cast<std::size_t>(v);
            // Works on a copy, so attributes that agree with the shared vertex are carried into a
            // split one. If point 4 was first used with normal 0 and colour 2, a corner with
            // normal 1 and colour 2 appends a vertex that differs only in its normal. Point 4
            // keeps normal 0, and later corners are again compared with that, not with the
            // appended vertex.
            sKvoVertex w = vertices[vi];
            bool own = false;
            const sCornerAttributes a = CornerAttributes(s, pos, face);
            if (a.normal >= 0) {
                const point3 normal = s.generatedNormals ? s.normals[a.normal] : Normalised(s.normals[a.normal]);
                if (used[vi]) {
                    // Two faces may have different entries that hold the same direction. Comparing
                    // by value within 0.001 lets such neighbours, for example coplanar ones, still
                    // share the vertex.
                    if (normalMap) {
                        if (normalOf[vi] != a.normal) {
                            own = true;
                            w.normal = normal;
                        }
                    } else if (std::fabs(normal.x - w.normal.x) >= 0.001f ||
                               std::fabs(normal.y - w.normal.y) >= 0.001f ||
                               std::fabs(normal.z - w.normal.z) >= 0.001f) {
                        own = true;
                        w.normal = normal;
                    }
                } else {
                    w.normal = normal;
                    if (normalMap)
                        normalOf[vi] = a.normal;
                }
            }
            if (a.color >= 0) {
                const std::uint32_t packed = Pack(s.colors[a.color]);
                if (used[vi]) {
                    // Without a per-vertex index the packed colours are compared, so two faces of
                    // equal colour share the vertex even if their entries differ.
                    if (colorMap ? colorOf[vi] != a.color : packed != w.diffuse) {
                        own = true;
                        w.diffuse = packed;
                    }
                } else {
                    w.diffuse = packed;
                    if (colorMap)
                        colorOf[vi] = a.color;
                }
            }
            if (a.tex >= 0) {
                if (used[vi]) {
                    if (texOf[vi] != a.tex) {
                        own = true;
                        w.tex = s.texCoords[a.tex];
                    }
                } else {
                    w.tex = s.texCoords[a.tex];
                    texOf[vi] = a.tex;
                }
            }
            used[vi] = 1;
            if (own) {
                // A vertex past 65,535 cannot be named by a 16-bit index.
                if (vertices.size() > 0xFFFF) {
                    overflow = true;
                    return;
                }
                out[k] = static_cast<std::uint16_t>(vertices.size());
                vertices.push_back(w);
            } else {
                out[k] = static_cast<std::uint16_t>(v);
                vertices[vi] = w;
            }
        }
        // Swapping the last two corners reverses the winding of a clockwise face while its first
        // corner stays first.
        indices.push_back(out[0]);
        indices.push_back(m_ccw ? out[1] : out[2]);
        indices.push_back(m_ccw ? out[2] : out[1]);
    });
    // The primitive has not been added to the mesh yet, so it is still owned here and must be
    // deleted.
    if (overflow) {
        delete p;
        return false;
    }
    p->InvalidateBoundingBox();
    FinishPrimitive(m_mesh, p, device, m_solid != 0, stage);
    m_mesh->RaiseLevel(stage);
    return true;
}

// Writes three full vertices for every triangle and shares none, so there is no index to overflow.
// The triangles are spread over as many primitives as the device's limit requires.
void IFS::BuildTriangleLists(int stage, const sSources& in)
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    sStageTex tex;
    PrepareTex(in, &tex);
    const sSources& s = tex.sources;
    if (!s.generatedNormals && s.normalCount == 0)
        return;
    CKvoDevice* device = DeviceOf(world);
    // Without a device the limit is 21845 triangles, which keeps the vertex count of a list within
    // 65535.
    const int maxCount = device ? device->GetMaxPrimitiveCount() : 65535 / 3;
    // The limit is in vertices and leaves a margin of 100 triangles: 21845 gives 21745 * 3 =
    // 65235. The lower bound of 1 keeps it positive for a device with a very small maximum.
    const std::size_t limit = static_cast<std::size_t>(std::max(maxCount - 100, 1)) * 3;
    const bool solid = m_solid != 0;
    auto* p = new CKvoTriangleList(device, false);
    const std::size_t expected = static_cast<std::size_t>(s.coordIndexCount) / 4 * 6;
    p->GetVertices()->reserve(std::min(expected, limit + 3));
    ForEachTriangle(s, [&](const int corner[3], int face) {
        const int order[3] = {0, m_ccw ? 1 : 2, m_ccw ? 2 : 1};
        CKvoVertexList& vertices = *p->GetVertices();
        for (int k : order) {
            const int pos = corner[k];
            const int v = ClampPoint(s.coordIndex[pos], s.coordCount);
            sKvoVertex w(s.coords[v], point3(0, 0, 0), sKvoPoint2(-1, -1), 0xFFFFFFFFu);
            const sCornerAttributes a = CornerAttributes(s, pos, face);
            if (a.normal >= 0)
                w.normal = s.generatedNormals ? s.normals[a.normal] : Normalised(s.normals[a.normal]);
            if (a.color >= 0)
                w.diffuse = Pack(s.colors[a.color]);
            if (a.tex >= 0)
                w.tex = s.texCoords[a.tex];
            vertices.push_back(w);
        }
        // Tested after a whole triangle, so a triangle is never split between two lists. The limit
        // is a multiple of 3, so a list is closed at exactly limit + 3 vertices, which is also the
        // most that is reserved. The lambda holds p by reference, and the next triangle goes into
        // the new list.
        if (vertices.size() > limit) {
            p->InvalidateBoundingBox();
            FinishPrimitive(m_mesh, p, device, solid, stage);
            p = new CKvoTriangleList(device, false);
            p->GetVertices()->reserve(std::min(expected, limit + 3));
        }
    });
    p->InvalidateBoundingBox();
    FinishPrimitive(m_mesh, p, device, solid, stage);
    m_mesh->RaiseLevel(stage);
}

// Makes normals for a face set that has none. At every point, corners whose faces meet in an edge
// and differ by less than the crease angle are joined into groups, and a group shares one averaged
// normal. The indices run parallel to coordIndex, with -1 at its separators. Returns false without
// points or indices.
bool IFS::GenerateCreaseNormals(const point3* P, int pointCount, const int* coordIndex, int m, bool ccw,
                                float creaseAngle, NormalList* normals, IntList* indices)
{
    if (m <= 0 || pointCount <= 0 || !P || !coordIndex)
        return false;
    normals->clear();
    normals->reserve(static_cast<std::size_t>(m));
    indices->assign(static_cast<std::size_t>(m), 0);
    for (int i = 0; i < m; ++i)
        if (coordIndex[i] < 0)
            (*indices)[static_cast<std::size_t>(i)] = -1;

    // The faces: start and corner count, in order.
    IntList faceStart, faceSize;
    // The split must match the one in ForEachTriangle, as the positions recorded here are the ones
    // that CornerAttributes later looks up.
    for (int pos = 0; pos < m;) {
        const int start = pos;
        while (pos < m && coordIndex[pos] != -1)
            ++pos;
        faceStart.push_back(start);
        faceSize.push_back(pos - start);
        ++pos;
    }
    const int faceCount = static_cast<int>(faceStart.size());

    // Face normals.
    NormalList faceNormal(static_cast<std::size_t>(faceCount));
    for (int f = 0; f < faceCount; ++f) {
        const int* c = coordIndex + faceStart[static_cast<std::size_t>(f)];
        const int n = faceSize[static_cast<std::size_t>(f)];
        // Adds up the cross products of the fan around the first corner. The parts of a concave
        // face that fold back count negative, so the sum still points to the proper side. The unit
        // square gives (0,0,1) twice, and the sum (0,0,2) is scaled to (0,0,1).
        point3 sum(0, 0, 0);
        if (n >= 3) {
            const point3& p0 = P[ClampPoint(c[0], pointCount)];
            for (int k = 2; k < n; ++k) {
                const point3 a = P[ClampPoint(c[k - 1], pointCount)] - p0;
                const point3 b = P[ClampPoint(c[k], pointCount)] - p0;
                sum += ccw ? Cross(a, b) : Cross(b, a);
            }
        }
        const float len2 = sum.MagSquared();
        // A face with fewer than three corners or almost no area has no usable direction. It takes
        // (0,0,1) instead of a division by a length near zero.
        faceNormal[static_cast<std::size_t>(f)] = (n < 3 || len2 < 1e-20f) ? point3(0, 0, 1) : sum * (1.0f / std::sqrt(len2));
    }

    // For every point, the faces that use it, one entry per corner, in
    // coordIndex order (a counting sort over the corners).
    IntList first(static_cast<std::size_t>(pointCount) + 1, 0);
    // Counts go one slot higher than the point, so that the running sum turns first[p] into the
    // start and first[p + 1] into the end of its entries. For {0,1,2,-1,2,1,3,-1} and 4 points the
    // counts 1,2,2,1 become first = {0,1,3,5,6}, and facesAt becomes {0,0,1,0,1,1}.
    for (int f = 0; f < faceCount; ++f)
        for (int k = 0; k < faceSize[static_cast<std::size_t>(f)]; ++k)
            ++first[static_cast<std::size_t>(ClampPoint(coordIndex[faceStart[static_cast<std::size_t>(f)] + k], pointCount)) + 1];
    for (int p = 0; p < pointCount; ++p)
        first[static_cast<std::size_t>(p) + 1] += first[static_cast<std::size_t>(p)];
    IntList facesAt(static_cast<std::size_t>(first[static_cast<std::size_t>(pointCount)]));
    {
        // A copy of the start positions is advanced while filling, because first is still needed
        // unchanged for the ranges of each point.
        IntList fill(first.begin(), first.end() - 1);
        for (int f = 0; f < faceCount; ++f)
            for (int k = 0; k < faceSize[static_cast<std::size_t>(f)]; ++k) {
                const int p = ClampPoint(coordIndex[faceStart[static_cast<std::size_t>(f)] + k], pointCount);
                facesAt[static_cast<std::size_t>(fill[static_cast<std::size_t>(p)]++)] = f;
            }
    }

    // Comparing cosines avoids an arc cosine for each pair. The 0.01 absorbs rounding: at an angle
    // of 0 the threshold is 0.99, so coplanar faces, whose normals have a dot product of about 1,
    // are still smoothed together.
    const float threshold = static_cast<float>(std::cos(creaseAngle) - 0.01);
    struct sRecord {
        int prev, next, face, pos, group;
    };
    std::vector<sRecord, CKvoAllocator<sRecord>> records;
    NormalList groupNormal;
    IntList groupSize;
    for (int p = 0; p < pointCount; ++p) {
        const int b0 = first[static_cast<std::size_t>(p)], b1 = first[static_cast<std::size_t>(p) + 1];
        if (b0 == b1)
            continue;
        records.clear();
        for (int e = b0; e < b1; ++e) {
            const int f = facesAt[static_cast<std::size_t>(e)];
            const int start = faceStart[static_cast<std::size_t>(f)];
            const int n = faceSize[static_cast<std::size_t>(f)];
            int k = 0;
            while (k < n && ClampPoint(coordIndex[start + k], pointCount) != p)
                ++k;
            // The neighbours wrap around the ends of the face. In face {0,1,2} point 1 has prev 0
            // and next 2; in face {2,1,3} it has prev 2 and next 3.
            const int prev = ClampPoint(coordIndex[start + (k + n - 1) % n], pointCount);
            const int next = ClampPoint(coordIndex[start + (k + 1) % n], pointCount);
            records.push_back({prev, next, f, start + k, -1});
        }
        // Corners past the working table keep their face normals.
        const int grouped = std::min(static_cast<int>(records.size()), kMaxCornersPerPoint);
        int groups = 0;
        for (int a = 0; a < grouped; ++a)
            for (int b = a + 1; b < grouped; ++b) {
                sRecord& ra = records[static_cast<std::size_t>(a)];
                sRecord& rb = records[static_cast<std::size_t>(b)];
                // Two faces wound the same way run along their common edge in opposite directions,
                // so the next point of one is the prev point of the other. In the faces {0,1,2}
                // and {2,1,3} that point is 2. Faces that touch only at the point itself are not
                // joined by this pair.
                if (!(ra.prev == rb.next || ra.next == rb.prev))
                    continue;
                if (!(Dot(faceNormal[static_cast<std::size_t>(ra.face)], faceNormal[static_cast<std::size_t>(rb.face)]) >
                      threshold))
                    continue;
                if (ra.group >= 0 && rb.group >= 0) {
                    if (ra.group != rb.group) {
                        // Both corners already belong to groups, so the two groups become one. The
                        // number is saved first because rb refers to a record that the loop itself
                        // relabels.
                        const int from = rb.group;
                        for (int r = 0; r < grouped; ++r)
                            if (records[static_cast<std::size_t>(r)].group == from)
                                records[static_cast<std::size_t>(r)].group = ra.group;
                    }
                } else if (ra.group >= 0) {
                    rb.group = ra.group;
                } else if (rb.group >= 0) {
                    ra.group = rb.group;
                } else if (groups < kMaxCornersPerPoint) {
                    ra.group = rb.group = groups++;
                }
            }
        // The face normals have unit length, so each corner counts the same in the average,
        // whatever the size of its face.
        groupNormal.assign(static_cast<std::size_t>(groups), point3(0, 0, 0));
        groupSize.assign(static_cast<std::size_t>(groups), 0);
        for (int r = 0; r < grouped; ++r) {
            const sRecord& rec = records[static_cast<std::size_t>(r)];
            if (rec.group >= 0) {
                groupNormal[static_cast<std::size_t>(rec.group)] += faceNormal[static_cast<std::size_t>(rec.face)];
                ++groupSize[static_cast<std::size_t>(rec.group)];
            }
        }
        IntList groupOut(static_cast<std::size_t>(groups), -1);
        for (int g = 0; g < groups; ++g) {
            // A group that was merged into another has no corners left. It writes no normal, and
            // no record refers to its number any more.
            if (groupSize[static_cast<std::size_t>(g)] == 0)
                continue;
            point3 n = groupNormal[static_cast<std::size_t>(g)];
            // Normals that cancel out are left as summed, since scaling a length near zero would
            // give meaningless values.
            if (groupSize[static_cast<std::size_t>(g)] > 1 && n.MagSquared() >= 1e-20f)
                n = n * (1.0f / std::sqrt(n.MagSquared()));
            groupOut[static_cast<std::size_t>(g)] = static_cast<int>(normals->size());
            normals->push_back(n);
        }
        // All corners of a group get the same entry number, which is what lets
        // BuildIndexedTriangleList keep one vertex for them. A corner without a group gets an
        // entry of its own holding its face normal, and so is split off there.
        for (const sRecord& rec : records) {
            int out;
            if (rec.group >= 0) {
                out = groupOut[static_cast<std::size_t>(rec.group)];
            } else {
                out = static_cast<int>(normals->size());
                normals->push_back(faceNormal[static_cast<std::size_t>(rec.face)]);
            }
            (*indices)[static_cast<std::size_t>(rec.pos)] = out;
        }
    }
    return true;
}

// Projects the points onto the two longest sides of their bounding box, giving one coordinate per
// point. An empty input leaves the list empty.
void IFS::GenerateTexCoords(TexList* out, const point3* coords, int count)
{
    out->clear();
    if (!coords || count <= 0)
        return;
    float lo[3] = {coords[0].x, coords[0].y, coords[0].z};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (int i = 1; i < count; ++i) {
        const float v[3] = {coords[i].x, coords[i].y, coords[i].z};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], v[a]);
            hi[a] = std::max(hi[a], v[a]);
        }
    }
    float size[3];
    for (int a = 0; a < 3; ++a) {
        size[a] = hi[a] - lo[a];
        // When all points coincide even the longest side is 0, and the division below would fail.
        // With the tiny size, 0 / 1e-9 gives 0.
        if (size[a] == 0.0f)
            size[a] = 1e-9f;
    }
    int S = 0;
    for (int a = 1; a < 3; ++a)
        if (size[a] > size[S])
            S = a;
    // These are the two axes other than S, in ascending order. Both choices need a strictly larger
    // side to change, so on a tie the lower axis wins: a cube maps x to S and y to T.
    const int o1 = S == 0 ? 1 : 0, o2 = S == 2 ? 1 : 2;
    const int T = size[o2] > size[o1] ? o2 : o1;
    out->reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float v[3] = {coords[i].x, coords[i].y, coords[i].z};
        // Both parts are divided by the longest side, so the texture is not stretched. In a box of
        // 4 by 2 by 1 the first part runs from 0 to 1 along x and the second from 0 to 0.5 along
        // y.
        out->push_back(sKvoPoint2((v[S] - lo[S]) / size[S], (v[T] - lo[T]) / size[S]));
    }
}
