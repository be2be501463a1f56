/*
 * Turns coordinate, colour and index data into meshes of poly lines and point lists. A setter or a
 * changed child sets state bits on the node; the next Update then drops the old mesh and calls the
 * class's own CreateMesh, which gathers its input through GetSources, makes each vertex with
 * Vertex and hands finished runs to AddUnlit. Realize builds the first mesh the same way. The node
 * classes share one base for the two child slots, the callback lists and the rebuild, and differ
 * only in how they cut the points into primitives.
 */
#include "engine/nodes/kvo_line_sets.h"

#include <algorithm>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_composed_geometry.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_mesh.h"

using UG = CKvoUnlitGeometry;
using ILS = CKvoIndexedLineSet;
using LS = CKvoLineSet;

constinit CKvoClassMember UG::m_fieldcolor =
    KvoFieldMember("color", eSFNode, &KvoGetterOf<&UG::GetColor>, &KvoSetterOf<&UG::SetColor>);
constinit CKvoClassMember UG::m_fieldcoord =
    KvoFieldMember("coord", eSFNode, &KvoGetterOf<&UG::GetCoord>, &KvoSetterOf<&UG::SetCoord>);
constinit CKvoClassMember UG::m_methodset_color = KvoMethodMember("set_color", eSFNode, &KvoSetterOf<&UG::SetColor>);
constinit CKvoClassMember UG::m_methodset_coord = KvoMethodMember("set_coord", eSFNode, &KvoSetterOf<&UG::SetCoord>);
// The slot number picks one list out of the shared m_lists block. It has to be the same number the
// setter passes to CallCallbacks, or listeners registered under this name would not hear the
// change.
constinit CKvoClassMember UG::m_callbackcolor_changed =
    KvoCallbackMember("color_changed", eSFNode, &KvoCallbackListIn<&UG::m_lists, UG::kColorChanged>);
constinit CKvoClassMember UG::m_callbackcoord_changed =
    KvoCallbackMember("coord_changed", eSFNode, &KvoCallbackListIn<&UG::m_lists, UG::kCoordChanged>);

constinit CKvoClassMember ILS::m_fieldcolorIndex =
    KvoFieldMember("colorIndex", eMFInt32, &KvoGetterOf<&ILS::GetColorIndex>, &KvoSetterOf<&ILS::SetColorIndex>);
constinit CKvoClassMember ILS::m_fieldcolorPerVertex = KvoFieldMember(
    "colorPerVertex", eSFBool, &KvoGetterOf<&ILS::GetColorPerVertex>, &KvoSetterOf<&ILS::SetColorPerVertex>);
constinit CKvoClassMember ILS::m_fieldcoordIndex =
    KvoFieldMember("coordIndex", eMFInt32, &KvoGetterOf<&ILS::GetCoordIndex>, &KvoSetterOf<&ILS::SetCoordIndex>);
constinit CKvoClassMember ILS::m_methodset_colorIndex =
    KvoMethodMember("set_colorIndex", eMFInt32, &KvoSetterOf<&ILS::SetColorIndex>);
constinit CKvoClassMember ILS::m_methodset_colorPerVertex =
    KvoMethodMember("set_colorPerVertex", eSFBool, &KvoSetterOf<&ILS::SetColorPerVertex>);
constinit CKvoClassMember ILS::m_methodset_coordIndex =
    KvoMethodMember("set_coordIndex", eMFInt32, &KvoSetterOf<&ILS::SetCoordIndex>);
// The kOwnChanged slots are numbered per class: here 0 is colorIndex, 1 is colorPerVertex and 2 is
// coordIndex, while the line set uses 0 for lineCount. The setters below must use the same
// pairing.
constinit CKvoClassMember ILS::m_callbackcolorIndex_changed =
    KvoCallbackMember("colorIndex_changed", eMFInt32, &KvoCallbackListIn<&ILS::m_lists, UG::kOwnChanged0>);
constinit CKvoClassMember ILS::m_callbackcolorPerVertex_changed =
    KvoCallbackMember("colorPerVertex_changed", eSFBool, &KvoCallbackListIn<&ILS::m_lists, UG::kOwnChanged1>);
constinit CKvoClassMember ILS::m_callbackcoordIndex_changed =
    KvoCallbackMember("coordIndex_changed", eMFInt32, &KvoCallbackListIn<&ILS::m_lists, UG::kOwnChanged2>);

constinit CKvoClassMember LS::m_fieldlineCount =
    KvoFieldMember("lineCount", eMFInt32, &KvoGetterOf<&LS::GetLineCount>, &KvoSetterOf<&LS::SetLineCount>);
constinit CKvoClassMember LS::m_methodset_lineCount =
    KvoMethodMember("set_lineCount", eMFInt32, &KvoSetterOf<&LS::SetLineCount>);
constinit CKvoClassMember LS::m_callbacklineCount_changed =
    KvoCallbackMember("lineCount_changed", eMFInt32, &KvoCallbackListIn<&LS::m_lists, UG::kOwnChanged0>);

namespace {
// Inherited members are listed again by hand, so a member added to the node or unlit base must be
// added to each of these tables too. The element count is taken with sizeof at KVO_IMPLEMENT_CLASS
// and follows by itself.
CKvoClassMember* indexedLineSetMembers[] = {
    &CKvoNode::m_fieldmetadata,        &CKvoNode::m_methodset_metadata,       &CKvoNode::m_callbackmetadata_changed,
    &UG::m_fieldcolor,                 &ILS::m_fieldcolorIndex,               &ILS::m_fieldcolorPerVertex,
    &UG::m_fieldcoord,                 &ILS::m_fieldcoordIndex,               &UG::m_methodset_color,
    &ILS::m_methodset_colorIndex,      &ILS::m_methodset_colorPerVertex,      &UG::m_methodset_coord,
    &ILS::m_methodset_coordIndex,      &UG::m_callbackcolor_changed,          &ILS::m_callbackcolorIndex_changed,
    &ILS::m_callbackcolorPerVertex_changed, &UG::m_callbackcoord_changed,     &ILS::m_callbackcoordIndex_changed};
CKvoClassMember* lineSetMembers[] = {
    &CKvoNode::m_fieldmetadata, &CKvoNode::m_methodset_metadata, &CKvoNode::m_callbackmetadata_changed,
    &UG::m_fieldcolor,          &UG::m_fieldcoord,               &LS::m_fieldlineCount,
    &UG::m_methodset_color,     &UG::m_methodset_coord,          &LS::m_methodset_lineCount,
    &UG::m_callbackcolor_changed, &UG::m_callbackcoord_changed,  &LS::m_callbacklineCount_changed};
CKvoClassMember* pointSetMembers[] = {&CKvoNode::m_fieldmetadata,     &CKvoNode::m_methodset_metadata,
                                      &CKvoNode::m_callbackmetadata_changed, &UG::m_fieldcolor,
                                      &UG::m_fieldcoord,                 &UG::m_methodset_color,
                                      &UG::m_methodset_coord,            &UG::m_callbackcolor_changed,
                                      &UG::m_callbackcoord_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoIndexedLineSet, CKvoGeometry, &KvoCreate<CKvoIndexedLineSet>, indexedLineSetMembers,
                    static_cast<std::int32_t>(sizeof indexedLineSetMembers / sizeof indexedLineSetMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoLineSet, CKvoGeometry, &KvoCreate<CKvoLineSet>, lineSetMembers,
                    static_cast<std::int32_t>(sizeof lineSetMembers / sizeof lineSetMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoPointSet, CKvoGeometry, &KvoCreate<CKvoPointSet>, pointSetMembers,
                    static_cast<std::int32_t>(sizeof pointSetMembers / sizeof pointSetMembers[0]))

namespace {

// What a build takes from the world and the data children.
struct sUnlitSources {
    // May stay null when the world has no application; GetSources still succeeds and the
    // primitives are then created with a null device.
    CKvoDevice* device = nullptr;
    // Borrowed from the Coordinate node's array, as colors is from the Color node's, so a
    // sUnlitSources is only good while those arrays stay unchanged. The builds keep it as a local
    // for that reason.
    const point3* points = nullptr;
    int pointCount = 0;
    const color3* colors = nullptr;
    int colorCount = 0;
};

// Fails only without a world or a Coordinate child. A missing Color child is not a failure: colors
// stays null and Vertex falls back to white. An empty coordinate array also succeeds, with
// pointCount 0, so callers that care must test for it.
bool GetSources(CKvoGeometry* node, CKvoNode* color, CKvoNode* coord, sUnlitSources* s)
{
    CKvoWorld* world = node->GetWorld();
    CKvoCoordinate* c = KvoDataNode<CKvoCoordinate>(coord);
    if (!world || !c)
        return false;
    cApplication* app = world->GetApp();
    s->device = app ? app->GetDevice() : nullptr;
    s->points = c->GetPointArray()->data();
    s->pointCount = static_cast<int>(c->GetPointArray()->size());
    if (CKvoColor* k = KvoDataNode<CKvoColor>(color)) {
        s->colors = k->GetColorArray()->data();
        s->colorCount = static_cast<int>(k->GetColorArray()->size());
    }
    return true;
}

// The point index is not checked and must lie in 0 .. pointCount - 1. The colour index may be
// anything: one outside the colour array, such as the -1 the indexed build uses for "none", leaves
// the vertex opaque white.
sKvoUnlitVertex Vertex(const sUnlitSources& s, int point, int color)
{
    sKvoUnlitVertex v(s.points[point], sKvoPoint2(0, 0), 0xFFFFFFFFu);
    if (s.colors && color >= 0 && color < s.colorCount)
        v.SetDiffuseColor(color4(s.colors[color], 1.0f));
    return v;
}

using UnlitList = std::vector<sKvoUnlitVertex, CKvoAllocator<sKvoUnlitVertex>>;

// Callers clear and refill the same list for the next primitive, so the vertex pointer passed on
// holds this primitive's data only during the call. An empty list still adds a primitive, with
// zero vertices.
void AddUnlit(CKvoMesh* mesh, CKvoUnlitPrimitive* p, const UnlitList& vertices)
{
    p->AddUnlitVertices(static_cast<int>(vertices.size()), vertices.data());
    mesh->AddPrimitive(p);
}

} // namespace

// The shared part.
UG::~CKvoUnlitGeometry() = default;

// The mesh is built before the base class realizes, so it is already in place for that step. The
// change marks are cleared last, so that they do not cause a second build at the next Update.
void UG::Realize()
{
    CreateMesh();
    CKvoGeometry::Realize();
    ClearChanged();
}

void UG::Update()
{
    // A dirty matrix rebuilds as well as a changed field. The individual field bits are not looked
    // at here: whatever changed, the whole mesh is made anew.
    if (TestStateBits(eKvoStateChanged | eKvoStateMatrixDirty)) {
        // CreateMesh can return without setting a mesh, for instance once the Coordinate child is
        // gone. Dropping the old mesh and nulling the pointer first keeps the former lines from
        // being drawn on in that case.
        if (m_mesh) {
            m_mesh->UnRef();
            m_mesh = nullptr;
        }
        CreateMesh();
        GenBoundingBox();
        // Runs after CreateMesh because it reads the new mesh; with no mesh the count must go back
        // to 0 rather than keep the old figure.
        m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
        if (CKvoWorld* world = GetWorld())
            world->SetChanged();
    }
    ClearChanged();
}

void UG::AddChild(CKvoNode* node)
{
    // The group may decline the node, which shows only in an unchanged child count. The slots must
    // not point at a node that is not a child, hence the early return.
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    if (GetChildCount() == before)
        return;
    // A further Color or Coordinate child takes over the slot from the earlier one. A child of any
    // other class stays in the group without a slot.
    if (KvoIsNodeOf(node, CKvoColor::GetClassData()))
        m_color = node;
    else if (KvoIsNodeOf(node, CKvoCoordinate::GetClassData()))
        m_coord = node;
}

void UG::RemoveChild(CKvoNode* node)
{
    // The slot is emptied before the group lets go of the node, so it never points at a node that
    // may already be released.
    if (node == m_color)
        m_color = nullptr;
    else if (node == m_coord)
        m_coord = nullptr;
    CKvoGroup::RemoveChild(node);
}

void UG::ChildChanged(CKvoNode* node)
{
    if (node == m_color)
        SetStateBits(kColorBit);
    else if (node == m_coord)
        SetStateBits(m_coordBit);
    // Reached for every child, so a change in one that fills neither slot also triggers a rebuild,
    // just without a field bit.
    SetChanged();
}

void UG::SetColor(CKvoNode* node)
{
    // Bits and event follow only when the helper reports a replacement. Listeners get the address
    // of the slot, which by then holds the new node.
    if (KvoReplaceDataChild(this, m_color, node)) {
        SetStateBits(kColorBit);
        m_lists.CallCallbacks(kColorChanged, &m_color);
    }
}

void UG::SetCoord(CKvoNode* node)
{
    if (KvoReplaceDataChild(this, m_coord, node, true)) {
        SetStateBits(m_coordBit);
        m_lists.CallCallbacks(kCoordChanged, &m_coord);
    }
}

// The event goes out last, so a listener that reads the field back sees the new array and a node
// already marked changed. Nothing compares old and new: setting the same array again also rebuilds
// and notifies.
void UG::SetIndexArray(IndexArray*& slot, IndexArray* value, std::uint32_t bit, int list)
{
    KvoHoldArray(slot, value);
    SetStateBits(bit);
    SetChanged();
    m_lists.CallCallbacks(static_cast<std::size_t>(list), &slot);
}

// IndexedLineSet.
ILS::CKvoIndexedLineSet() : CKvoUnlitGeometry(4096), m_colorIndex(new IndexArray), m_coordIndex(new IndexArray) {}

// Neither pointer is tested, here or in CreateMesh, so both slots must hold an array for the
// node's whole life; the constructor starts them with empty ones.
ILS::~CKvoIndexedLineSet()
{
    m_colorIndex->UnRef();
    m_coordIndex->UnRef();
}

void ILS::SetColorIndex(IndexArray* value)
{
    // Bits are assigned per class and must not overlap within one. The indexed set uses 512 for
    // color, 1024 colorIndex, 2048 colorPerVertex, 4096 coord and 8192 coordIndex; in the line set
    // 1024 is coord and 2048 lineCount.
    SetIndexArray(m_colorIndex, value, 1024, kOwnChanged0);
}

void ILS::SetCoordIndex(IndexArray* value)
{
    SetIndexArray(m_coordIndex, value, 8192, kOwnChanged2);
}

void ILS::SetColorPerVertex(bool on)
{
    m_colorPerVertex = on ? 1 : 0;
    SetStateBits(2048);
    SetChanged();
    // The member is a byte, not a bool, so listeners are given the address of a real bool. It
    // lives only until the callbacks return.
    bool value = on;
    m_lists.CallCallbacks(kOwnChanged1, &value);
}

void ILS::CreateMesh()
{
    sUnlitSources s;
    const int m = static_cast<int>(m_coordIndex->size());
    if (!GetSources(this, m_color, m_coord, &s) || m == 0)
        return;
    const int* coordIndex = m_coordIndex->data();
    const int* colorIndex = nullptr;
    int colorIndexCount = 0;
    // Picks the colour indices: an explicit colorIndex wins; without one, per-vertex colouring
    // reuses coordIndex; per-line colouring leaves the pointer null, and the line number itself
    // then selects the colour.
    if (s.colors) {
        if (!m_colorIndex->empty()) {
            colorIndex = m_colorIndex->data();
            colorIndexCount = static_cast<int>(m_colorIndex->size());
        } else if (m_colorPerVertex) {
            colorIndex = coordIndex;
            colorIndexCount = m;
        }
    }
    auto* mesh = new CKvoMesh;
    UnlitList vertices;
    int line = 0;
    for (int pos = 0; pos < m; ++line) {
        const int start = pos;
        while (pos < m && coordIndex[pos] != -1)
            ++pos;
        vertices.clear();
        vertices.reserve(static_cast<std::size_t>(pos - start));
        for (int i = start; i < pos; ++i) {
            // A vertex whose index names no point is left out of its line.
            const int v = coordIndex[i];
            if (v < 0 || v >= s.pointCount)
                continue;
            int color = -1;
            if (s.colors) {
                if (!colorIndex)
                    color = line;
                else if (m_colorPerVertex)
                    color = i < colorIndexCount ? colorIndex[i] : -1;
                else
                    color = line < colorIndexCount ? colorIndex[line] : -1;
            }
            vertices.push_back(Vertex(s, v, color));
        }
        AddUnlit(mesh, new CKvoPolyLine(s.device, false), vertices);
        ++pos; // past the -1
    }
    SetMesh(mesh);
}

// LineSet.
LS::CKvoLineSet() : CKvoUnlitGeometry(1024), m_lineCount(new IndexArray) {}

LS::~CKvoLineSet()
{
    m_lineCount->UnRef();
}

void LS::SetLineCount(IndexArray* value)
{
    SetIndexArray(m_lineCount, value, 2048, kOwnChanged0);
}

void LS::CreateMesh()
{
    sUnlitSources s;
    if (!GetSources(this, m_color, m_coord, &s))
        return;
    auto* mesh = new CKvoMesh;
    UnlitList vertices;
    int i = 0;
    // i runs on across lines, since each line starts where the last one stopped. With 5 points and
    // counts 3 and 4, the first line takes points 0 to 2 and the second is cut to points 3 and 4.
    // Points beyond the sum of the counts are not drawn.
    for (std::size_t k = 0; k < m_lineCount->size() && i < s.pointCount; ++k) {
        const int want = (*m_lineCount)[k];
        // A zero or negative count becomes an empty line and uses up no points.
        const int n = want > 0 ? std::min(want, s.pointCount - i) : 0;
        vertices.clear();
        vertices.reserve(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j, ++i)
            vertices.push_back(Vertex(s, i, i));
        AddUnlit(mesh, new CKvoPolyLine(s.device, false), vertices);
    }
    SetMesh(mesh);
}

// PointSet.
CKvoPointSet::CKvoPointSet() : CKvoUnlitGeometry(1024) {}
CKvoPointSet::~CKvoPointSet() = default;

void CKvoPointSet::CreateMesh()
{
    sUnlitSources s;
    if (!GetSources(this, m_color, m_coord, &s) || s.pointCount == 0)
        return;
    auto* mesh = new CKvoMesh;
    UnlitList vertices;
    // Splits the points into lists of at most kPointsPerList: 70000 points give lists of 32768,
    // 32768 and 4464. The vertex index i keeps counting over all lists, so point and colour stay
    // paired.
    for (int first = 0; first < s.pointCount; first += kPointsPerList) {
        const int n = std::min(kPointsPerList, s.pointCount - first);
        vertices.clear();
        vertices.reserve(static_cast<std::size_t>(n));
        for (int i = first; i < first + n; ++i)
            vertices.push_back(Vertex(s, i, i));
        AddUnlit(mesh, new CKvoPointList(s.device, false), vertices);
    }
    SetMesh(mesh);
}
