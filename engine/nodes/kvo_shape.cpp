/*
 * Fills drawables for the render side from a Shape's geometry and appearance, one drawable for
 * each path that leads to the Shape. In a realizing pass Traverse makes or reuses them by a
 * running index and gives them to the visitor; in other passes it looks them up by path and
 * refreshes them in place. UpdateDrawable does the loading for both, and PreTraverse uses it to
 * refresh the whole set. The geometry and appearance pointers follow the child list through
 * AddChild and RemoveChild, with SetMember adding the change events.
 */
#include "engine/nodes/kvo_shape.h"

#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_geometry.h"
#include "engine/nodes/kvo_multi_texture_coordinate.h"
#include "engine/nodes/kvo_shader_node.h"
#include "engine/nodes/kvo_texture.h"
#include "engine/nodes/kvo_texture_transform.h"
#include "engine/render/kvo_render_state.h"
#include "engine/render/kvo_update_visitor.h"

namespace {

// m_geometry keeps the node as it was given, possibly a PROTO instance; this yields the geometry
// behind it, or null for another kind of node.
CKvoGeometry* GeometryOf(CKvoNode* node)
{
    return KvoIsNodeOf(node, CKvoGeometry::GetClassData()) ? static_cast<CKvoGeometry*>(node->GetImplementation())
                                                            : nullptr;
}

CKvoAppearance* AppearanceOf(CKvoNode* node)
{
    return KvoIsNodeOf(node, CKvoAppearance::GetClassData())
               ? static_cast<CKvoAppearance*>(node->GetImplementation())
               : nullptr;
}

} // namespace

constinit CKvoClassMember CKvoShape::m_fieldgeometry = KvoFieldMember(
    "geometry", eSFNode, &KvoGetterOf<&CKvoShape::GetGeometry>, &KvoSetterOf<&CKvoShape::SetGeometry>);
constinit CKvoClassMember CKvoShape::m_fieldappearance = KvoFieldMember(
    "appearance", eSFNode, &KvoGetterOf<&CKvoShape::GetAppearance>, &KvoSetterOf<&CKvoShape::SetAppearance>);
constinit CKvoClassMember CKvoShape::m_methodset_geometry =
    KvoMethodMember("set_geometry", eSFNode, &KvoSetterOf<&CKvoShape::SetGeometry>);
constinit CKvoClassMember CKvoShape::m_methodset_appearance =
    KvoMethodMember("set_appearance", eSFNode, &KvoSetterOf<&CKvoShape::SetAppearance>);
// The constant picks the list inside m_listeners. SetMember gets the same constant from
// SetGeometry, so the two must stay paired or listeners hear the wrong field.
constinit CKvoClassMember CKvoShape::m_callbackgeometry_changed =
    KvoCallbackMember("geometry_changed", eSFNode, &KvoCallbackListIn<&CKvoShape::m_listeners, CKvoShape::kGeometryChanged>);
constinit CKvoClassMember CKvoShape::m_callbackappearance_changed =
    KvoCallbackMember("appearance_changed", eSFNode, &KvoCallbackListIn<&CKvoShape::m_listeners, CKvoShape::kAppearanceChanged>);

namespace {
CKvoClassMember* shapeMembers[] = {&CKvoNode::m_fieldmetadata,         &CKvoNode::m_methodset_metadata,
                                   &CKvoNode::m_callbackmetadata_changed, &CKvoShape::m_fieldgeometry,
                                   &CKvoShape::m_fieldappearance,      &CKvoShape::m_methodset_geometry,
                                   &CKvoShape::m_methodset_appearance, &CKvoShape::m_callbackgeometry_changed,
                                   &CKvoShape::m_callbackappearance_changed};
} // namespace

KVO_IMPLEMENT_CLASS(CKvoShape, CKvoGroup, &KvoCreate<CKvoShape>, shapeMembers,
                    static_cast<std::int32_t>(sizeof shapeMembers / sizeof shapeMembers[0]))

CKvoShape::~CKvoShape() = default;

void CKvoShape::AddChild(CKvoNode* node)
{
    const int before = GetChildCount();
    CKvoGroup::AddChild(node);
    if (GetChildCount() == before)
        return;
    // The node itself is stored, not its implementation, so that the getters return and
    // RemoveChild compares the pointer that was passed in. A child of neither kind sets no member.
    if (KvoIsNodeOf(node, CKvoAppearance::GetClassData()))
        m_appearance = node;
    else if (KvoIsNodeOf(node, CKvoGeometry::GetClassData()))
        m_geometry = node;
}

void CKvoShape::RemoveChild(CKvoNode* node)
{
    // The member is cleared before the base call, because it holds no reference and the call may
    // release the node. A node that is not the current member leaves it alone.
    if (node && KvoIsNodeOf(node, CKvoAppearance::GetClassData())) {
        if (m_appearance == node)
            m_appearance = nullptr;
    } else if (node && KvoIsNodeOf(node, CKvoGeometry::GetClassData())) {
        if (m_geometry == node)
            m_geometry = nullptr;
    }
    CKvoGroup::RemoveChild(node);
}

// Shared by both setters; member is a reference to m_geometry or m_appearance, and changed is the
// index of its listener list.
void CKvoShape::SetMember(CKvoNode*& member, CKvoNode* node, std::size_t changed)
{
    if (node == member)
        return;
    if (CKvoNode* old = member) {
        RemoveChild(old);
        // RemoveChild has already cleared the member for a node of the matching kind. This line
        // covers a node of another kind, which SetMember stores all the same.
        member = nullptr;
    }
    // With null the work ends here: the old child is gone, and neither SetChanged nor a listener
    // is called.
    if (!node)
        return;
    const int before = GetChildCount();
    AddChild(node);
    // A refused child (the Shape itself or an ancestor) is no member.
    if (GetChildCount() == before)
        return;
    member = node;
    SetChanged();
    // Listeners run last, when the child list and the member already show the new node.
    m_listeners.CallCallbacks(changed, &member);
}

void CKvoShape::SetGeometry(CKvoNode* node)
{
    SetMember(m_geometry, node, kGeometryChanged);
}

void CKvoShape::SetAppearance(CKvoNode* node)
{
    SetMember(m_appearance, node, kAppearanceChanged);
}

void CKvoShape::GetGeometry(CKvoNode** out)
{
    if (out)
        *out = m_geometry;
}

void CKvoShape::GetAppearance(CKvoNode** out)
{
    if (out)
        *out = m_appearance;
}

void CKvoShape::GetBoundingBox(CKvoBoundingBox* box)
{
    if (CKvoGeometry* g = GeometryOf(m_geometry))
        g->GetBoundingBox(box);
}

void CKvoShape::GetObjectCenter(point3* center)
{
    if (CKvoGeometry* g = GeometryOf(m_geometry))
        g->GetObjectCenter(center);
}

CKvoDrawable* CKvoShape::GetDrawable(int i, CKvoNodePath& path)
{
    // The cast holds because this method adds nothing but CKvoDrawable objects as instances.
    if (CKvoInstanceData* data = ReuseInstance(i, path))
        return static_cast<CKvoDrawable*>(data);
    auto* d = new CKvoDrawable;
    d->SetOwner(this);
    AddInstance(d, path);
    return d;
}

// Every part is written on each call, with null for what is missing, so a drawable keeps nothing
// from an appearance or geometry that was taken away.
void CKvoShape::UpdateDrawable(CKvoDrawable* drawable)
{
    if (!drawable)
        return;
    CKvoGeometry* g = GeometryOf(m_geometry);
    // Stays null unless the geometry's texture coordinates are a CKvoMultiTextureCoordinate; other
    // kinds give the state no generator.
    CKvoMultiTextureCoordinate* tc = nullptr;
    if (g) {
        CKvoNode* coordinates = g->GetTexCoord();
        if (KvoIsNodeOf(coordinates, CKvoMultiTextureCoordinate::GetClassData()))
            tc = static_cast<CKvoMultiTextureCoordinate*>(coordinates->GetImplementation());
    }
    CKvoAppearance* a = AppearanceOf(m_appearance);
    CKvoMaterial* m = a ? a->GetMaterialNode() : nullptr;
    CKvoShaderNode* sh = a ? a->GetShaderNode() : nullptr;
    CKvoTexture* t = a ? a->GetTextureNode() : nullptr;
    CKvoTextureTransform* tt = a ? a->GetTextureTransformNode() : nullptr;

    drawable->SetGeometry(g);
    CKvoRenderState* state = drawable->GetRenderState();
    state->SetMaterial(m ? m->GetDeviceMaterial() : nullptr);
    state->SetShader(sh);
    state->SetTexture(t);
    state->SetTextureCoordinateGenerator(tc);
    state->SetTextureTransform(tt);
    // One source is enough: a material with transparency 0 still counts as transparent when its
    // texture or the geometry has alpha.
    const bool transparent = (m && m->GetTransparency() != 0.0f) || (t && t->HasAlpha()) || (g && g->HasAlpha());
    state->SetTransparent(transparent);
    int flags = g ? g->GetRenderFlags() : 0;
    // Without a material the lit flag is not added here and the exchange below is skipped. The
    // exchange also needs a texture of at most one stage, not gray, with its data present; until
    // the data arrives the drawable keeps the normal material, and a later update makes the
    // switch.
    if (m) {
        flags |= kKvoRenderFlagLit;
        // An RGB texture replaces the diffuse colour: the white-diffuse
        // copy of the material and no vertex diffuse colour.
        if (t && t->GetStageCount() <= 1 && !t->IsGrayScale() && t->GetDeviceTexture() &&
            t->GetDeviceTexture()->GetTextureData()) {
            // Clears bit 0 and leaves the others: 5 becomes 4.
            flags &= ~1;
            // Replaces the device material set further up, so it has to come after that call.
            state->SetMaterial(m->GetTexturedMaterial());
        }
    }
    state->SetRenderFlags(flags);
}

void CKvoShape::UpdateDrawables()
{
    // Instances without data are passed over.
    for (sKvoPathInstance* instance : m_instances)
        if (instance && instance->data)
            UpdateDrawable(static_cast<CKvoDrawable*>(instance->data));
}

void CKvoShape::PreTraverse()
{
    CKvoGroup::PreTraverse();
    // Traverse refreshes only the path it is on, while this reaches every instance, also those the
    // coming pass does not visit. In a realizing pass it is left to Traverse, which is still
    // matching drawables to paths.
    if (!TestStateBits(eKvoStateRealize))
        UpdateDrawables();
}

void CKvoShape::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!visitor)
        return;
    // Without geometry there is no drawable, the instance index does not advance, and the
    // appearance is not traversed either.
    CKvoGeometry* g = GeometryOf(m_geometry);
    if (!g)
        return;
    const bool realizing = TestStateBits(eKvoStateRealize) != 0;
    // The index counts visits: a Shape reached by two paths asks for one index on the first and
    // the next on the second. Outside a realizing pass nothing is created, so an unknown path ends
    // the visit.
    CKvoDrawable* d = realizing ? GetDrawable(m_currentInstance++, visitor->GetNodePath())
                                : static_cast<CKvoDrawable*>(FindInstance(visitor->GetNodePath()));
    if (!d)
        return;
    UpdateDrawable(d);
    matrix4 world;
    visitor->GetWorldMatrix(&world);
    point3 s;
    g->GetGeometryScale(&s);
    // A scale of exactly 1 on all axes skips the product. The order of the factors matters: world
    // * Scale(s) is another matrix once the Shape is moved.
    if (!(s.x == 1.0f && s.y == 1.0f && s.z == 1.0f))
        world = matrix4::Scale(s) * world;
    CKvoRenderState* state = d->GetRenderState();
    state->SetMatrix(world);
    if (visitor->GetScreenMode()) {
        matrix4 screen;
        visitor->GetScreenMatrix(&screen);
        state->SetScreenMatrix(&screen);
    }
    state->SetLightGroup(visitor->GetCurrentLightGroup());
    d->SetCollide(visitor->GetCollide());
    // Only a realizing pass hands the drawable over; later passes change the same object in place,
    // and adding it again would list it twice.
    if (realizing)
        visitor->AddDrawable(d);
    // The subtree bit sends the visitor to all children; without it only those with their own
    // traverse bit are visited.
    const bool all = TestStateBits(eKvoStateSubtree) != 0;
    for (std::size_t i = 0; i < m_children.size(); ++i) {
        CKvoNode* child = m_children[i];
        if (all || child->TestStateBits(eKvoStateTraverse))
            child->Traverse(visitor);
    }
}
