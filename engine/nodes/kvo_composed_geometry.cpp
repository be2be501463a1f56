/*
 * Keeps a geometry's colour, coordinate, normal and texture coordinate nodes both as group
 * children and in typed fields, and rebuilds the mesh from them. The data setters go through one
 * replace routine that swaps the child, marks the geometry and, when the new node is accepted,
 * sets a change bit and sends the event. A change inside a data node arrives through ChildChanged
 * and sets the same bits. RebuildMesh and RebuildSet then have CreateMesh produce the mesh and
 * refresh the bounding box and triangle count.
 */
#include "engine/nodes/kvo_composed_geometry.h"

#include "engine/core/kvo_world.h"
#include "engine/nodes/kvo_geometry_data.h"
#include "engine/render/kvo_mesh.h"

using CG = CKvoComposedGeometry;

constinit CKvoClassMember CG::m_fieldccw =
    KvoFieldMember("ccw", eSFBool, &KvoGetterOf<&CG::GetCcw>, &KvoSetterOf<&CG::SetCcw>);
constinit CKvoClassMember CG::m_fieldcolor =
    KvoFieldMember("color", eSFNode, &KvoGetterOf<&CG::GetColor>, &KvoSetterOf<&CG::SetColor>);
constinit CKvoClassMember CG::m_fieldcolorPerVertex = KvoFieldMember(
    "colorPerVertex", eSFBool, &KvoGetterOf<&CG::GetColorPerVertex>, &KvoSetterOf<&CG::SetColorPerVertex>);
constinit CKvoClassMember CG::m_fieldcoord =
    KvoFieldMember("coord", eSFNode, &KvoGetterOf<&CG::GetCoord>, &KvoSetterOf<&CG::SetCoord>);
constinit CKvoClassMember CG::m_fieldnormal =
    KvoFieldMember("normal", eSFNode, &KvoGetterOf<&CG::GetNormal>, &KvoSetterOf<&CG::SetNormal>);
constinit CKvoClassMember CG::m_fieldnormalPerVertex = KvoFieldMember(
    "normalPerVertex", eSFBool, &KvoGetterOf<&CG::GetNormalPerVertex>, &KvoSetterOf<&CG::SetNormalPerVertex>);
constinit CKvoClassMember CG::m_fieldtexCoord = KvoFieldMember(
    "texCoord", eSFNode, &KvoGetterOf<static_cast<void (CG::*)(CKvoNode**)>(&CG::GetTexCoordNode)>,
    &KvoSetterOf<&CG::SetTexCoord>);
constinit CKvoClassMember CG::m_methodset_color = KvoMethodMember("set_color", eSFNode, &KvoSetterOf<&CG::SetColor>);
constinit CKvoClassMember CG::m_methodset_coord = KvoMethodMember("set_coord", eSFNode, &KvoSetterOf<&CG::SetCoord>);
constinit CKvoClassMember CG::m_methodset_normal =
    KvoMethodMember("set_normal", eSFNode, &KvoSetterOf<&CG::SetNormal>);
constinit CKvoClassMember CG::m_methodset_texCoord =
    KvoMethodMember("set_texCoord", eSFNode, &KvoSetterOf<&CG::SetTexCoord>);
// The four events share one list object and are told apart by index; each setter must pass
// SetDataNode the index used here, or its event reaches the wrong listeners.
constinit CKvoClassMember CG::m_callbackcolor_changed =
    KvoCallbackMember("color_changed", eSFNode, &KvoCallbackListIn<&CG::m_lists, CG::kColorChanged>);
constinit CKvoClassMember CG::m_callbackcoord_changed =
    KvoCallbackMember("coord_changed", eSFNode, &KvoCallbackListIn<&CG::m_lists, CG::kCoordChanged>);
constinit CKvoClassMember CG::m_callbacknormal_changed =
    KvoCallbackMember("normal_changed", eSFNode, &KvoCallbackListIn<&CG::m_lists, CG::kNormalChanged>);
constinit CKvoClassMember CG::m_callbacktexCoord_changed =
    KvoCallbackMember("texCoord_changed", eSFNode, &KvoCallbackListIn<&CG::m_lists, CG::kTexCoordChanged>);

// Registered without a creator or a member table of its own.
KVO_IMPLEMENT_CLASS(CKvoComposedGeometry, CKvoGeometry, nullptr, nullptr, 0)

CG::~CKvoComposedGeometry() = default;

// The kind is judged on the node's implementation, which may be a different object, while callers
// store the node itself. Null means no field takes this node; classes derived from the four kinds
// match too.
CKvoNode** CG::FieldFor(CKvoNode* node)
{
    CKvoNode* impl = node ? node->GetImplementation() : nullptr;
    if (!impl)
        return nullptr;
    CKvoClass* cls = impl->GetClass();
    if (!cls)
        return nullptr;
    if (cls->IsA(CKvoColor::GetClassData()))
        return &m_color;
    if (cls->IsA(CKvoCoordinate::GetClassData()))
        return &m_coord;
    if (cls->IsA(CKvoNormal::GetClassData()))
        return &m_normal;
    if (cls->IsA(CKvoTextureCoordinate::GetClassData()))
        return &m_texCoord;
    return nullptr;
}

void CG::AddChild(CKvoNode* node)
{
    // The base class reports no refusal, so an unchanged child count is the sign that the node was
    // not taken, and the field must then stay as it is.
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    if (GetChildCount() == before)
        return;
    if (CKvoNode** field = FieldFor(node))
        *field = node;
}

void CG::RemoveChild(CKvoNode* node)
{
    // Done before the base removal, which may release the node. A field that holds another node of
    // the same kind is left alone.
    if (CKvoNode** field = FieldFor(node))
        if (*field == node)
            *field = nullptr;
    CKvoGroup::RemoveChild(node);
}

// Answers true only if the new node ended up in the field: the same node, null and a refused node
// all give false. Null still removes the old child and marks the geometry.
bool KvoReplaceDataChild(CKvoGroup* geometry, CKvoNode*& field, CKvoNode* node, bool bounds)
{
    if (node == field)
        return false;
    // The old pointer is copied because RemoveChild may clear the field behind this reference.
    if (CKvoNode* old = field) {
        geometry->RemoveChild(old);
        field = nullptr;
    }
    if (bounds)
        geometry->SetBoundsDirty();
    else
        geometry->SetChanged();
    if (!node)
        return false;
    const int before = geometry->GetChildCount();
    geometry->AddChild(node);
    if (geometry->GetChildCount() == before)
        return false;
    // Set here as well, since the geometry may be a group whose AddChild does not fill the field.
    field = node;
    return true;
}

void CG::SetDataNode(CKvoNode*& field, CKvoNode* node, std::uint32_t bit, int list)
{
    // Compares addresses, not nodes, to learn which field this is: only new coordinates can move
    // the bounds.
    if (KvoReplaceDataChild(this, field, node, &field == &m_coord)) {
        SetStateBits(bit);
        m_lists.CallCallbacks(static_cast<std::size_t>(list), &field);
    }
}

void CG::SetColor(CKvoNode* node)
{
    SetDataNode(m_color, node, eKvoChangedColor, kColorChanged);
}

void CG::SetCoord(CKvoNode* node)
{
    SetDataNode(m_coord, node, eKvoChangedCoord, kCoordChanged);
}

void CG::SetNormal(CKvoNode* node)
{
    SetDataNode(m_normal, node, eKvoChangedNormal, kNormalChanged);
}

void CG::SetTexCoord(CKvoNode* node)
{
    SetDataNode(m_texCoord, node, eKvoChangedTexCoord, kTexCoordChanged);
}

void CG::SetCcw(bool on)
{
    m_ccw = on ? 1 : 0;
    SetStateBits(eKvoChangedCcw);
    SetChanged();
}

void CG::SetColorPerVertex(bool on)
{
    m_colorPerVertex = on ? 1 : 0;
    SetStateBits(eKvoChangedColorPerVertex);
    SetChanged();
}

void CG::SetNormalPerVertex(bool on)
{
    m_normalPerVertex = on ? 1 : 0;
    SetStateBits(eKvoChangedNormalPerVertex);
    SetChanged();
}

// A child outside the four fields sets no bit of its own but still marks the geometry changed.
void CG::ChildChanged(CKvoNode* node)
{
    if (node == m_color) {
        SetStateBits(eKvoChangedColor);
    } else if (node == m_coord) {
        SetStateBits(eKvoChangedCoord);
        // Moved points can change the extent as well as the look.
        SetMatrixDirty();
    } else if (node == m_normal) {
        SetStateBits(eKvoChangedNormal);
    } else if (node == m_texCoord) {
        SetStateBits(eKvoChangedTexCoord);
    }
    SetChanged();
}

int CG::GetRenderFlags()
{
    return m_color ? 5 : 0;
}

CKvoNode* CG::GetTexCoord()
{
    return m_texCoord;
}

void CG::RebuildMesh()
{
    // Cleared first so that a CreateMesh that produces nothing leaves null, which the test below
    // relies on.
    if (m_mesh) {
        m_mesh->UnRef();
        m_mesh = nullptr;
    }
    CreateMesh();
    if (m_mesh) {
        GenBoundingBox();
        m_triangleCount = m_mesh->NumTriangles();
        if (CKvoWorld* world = GetWorld())
            world->SetChanged();
    }
}

// Does nothing unless a change or a dirty matrix is pending. A mesh that has primitives is emptied
// and offered to CreateMesh for reuse, not dropped beforehand as in RebuildMesh.
void CG::RebuildSet()
{
    if (!TestStateBits(eKvoStateChanged | eKvoStateMatrixDirty))
        return;
    if (m_mesh && !m_mesh->GetPrimitives()->empty()) {
        CKvoMesh::PrimitiveList* list = m_mesh->GetPrimitives();
        // The list holds plain pointers, so each primitive is deleted before clear forgets it.
        for (CKvoPrimitive* p : *list)
            delete p;
        list->clear();
        CKvoMesh* old = m_mesh;
        CreateMesh();
        // CreateMesh may refill the same mesh or put another in its place. Only in the second case
        // is the old reference released here, so CreateMesh must not release it itself.
        if (m_mesh != old)
            old->UnRef();
        GenBoundingBox();
        m_triangleCount = m_mesh ? m_mesh->NumTriangles() : 0;
    } else {
        // A set without a mesh, or whose mesh came out empty, builds anew.
        RebuildMesh();
    }
    // Comes last, so that marks set during the rebuild do not trigger another one.
    ClearChanged();
}
