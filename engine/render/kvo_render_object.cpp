/*
 * Implements the tree links and cached boxes of the render graph. Adding, removing or destroying
 * an object changes the parent's list and the child's back pointer together, then empties the
 * boxes up to the root. GetBoundingBox on a group later refills an empty box from the children,
 * while Cull reads the cached box as it stands, so boxes must be rebuilt before culling. Depth,
 * path and graph lookups climb the parent pointers.
 */
#include "engine/render/kvo_render_object.h"

#include <cfloat>

#include "engine/host/application.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_graphics.h"

namespace {
// Outline and corner-edge colours of DrawBoundingBox.
constexpr std::uint32_t kBoxOutlineColor = 0xFFFFFF00;
constexpr std::uint32_t kBoxAxesColor = 0xFFFF0000;
} // namespace

CKvoRenderObject::~CKvoRenderObject()
{
    // ForgetChild only compares the pointer and empties the parent's boxes. Detach is not used
    // here, since virtual calls in a destructor no longer reach the derived class.
    if (m_parent) {
        CKvoRenderGroup* parent = m_parent;
        m_parent = nullptr;
        parent->ForgetChild(this);
    }
}

void CKvoRenderObject::SetParent(CKvoRenderGroup* group)
{
    m_parent = group;
}

void CKvoRenderObject::Attach(CKvoRenderGroup* group)
{
    SetParent(group);
}

void CKvoRenderObject::Detach()
{
    SetParent(nullptr);
}

int CKvoRenderObject::GetDepth()
{
    return m_parent ? m_parent->GetDepth() + 1 : 0;
}

// Fills from the back while climbing. For an object at depth 2 with n = 2, array[1] gets its
// parent and the parent's own call puts the root in array[0]. With n above the depth, the entry
// just before the filled ones gets null and any lower ones are left untouched.
void CKvoRenderObject::FillPath(CKvoRenderObject** array, int n)
{
    if (!array || n <= 0)
        return;
    array[n - 1] = m_parent;
    if (n - 1 > 0 && m_parent)
        m_parent->FillPath(array, n - 1);
}

void CKvoRenderObject::InvalidateBoundingBox()
{
    // The walk writes the ancestors' boxes directly instead of calling their overrides, and goes
    // on past ancestors that are already empty.
    for (CKvoRenderObject* o = this; o; o = o->m_parent)
        o->m_bounds.m_points[0] = point3(FLT_MAX, FLT_MAX, FLT_MAX);
}

void CKvoRenderObject::DrawBoundingBox(CKvoDevice* device)
{
    if (!device || m_bounds.IsEmpty() || !device->GetApp() || !device->GetApp()->GetGraphics())
        return;
    CKvoGraphics* graphics = device->GetApp()->GetGraphics();
    point3 corners[8];
    m_bounds.GetCorners(corners);
    graphics->DrawBoxOutline(device, corners, kBoxOutlineColor);
    graphics->DrawBoxAxes(device, m_bounds.m_points, kBoxAxesColor);
}

// The enclosing groups no longer hold the right extent.
void CKvoRenderObject::SetBoundingBox(const CKvoBoundingBox& box)
{
    m_bounds = box;
    if (m_parent)
        m_parent->InvalidateBoundingBox();
}

void CKvoRenderObject::GetBoundingBox(CKvoBoundingBox*) {}

void CKvoRenderObject::Cull(CKvoFrustum*, CKvoDrawableList*) {}

void CKvoRenderObject::TestPick(const matrix4*, point3, point3, int, bool, sKvoRenderGraphPickList*) {}

void CKvoRenderObject::SphereCollide(const matrix4*, point3, float, int, bool, sKvoRenderGraphPickList*) {}

void CKvoRenderObject::CapsuleCollide(const matrix4*, point3, point3, float, int, bool, sKvoRenderGraphPickList*) {}

CKvoRenderGraph* CKvoRenderObject::GetRenderGraph()
{
    return m_parent ? m_parent->GetRenderGraph() : nullptr;
}

void CKvoRenderObject::SetOwner(CKvoNode* owner)
{
    m_owner = owner;
}

CKvoNode* CKvoRenderObject::GetOwner()
{
    return m_owner;
}

void CKvoRenderObject::SetCollide(bool collide)
{
    m_collide = collide;
}

bool CKvoRenderObject::GetCollide()
{
    return m_collide;
}

CKvoRenderGroup::~CKvoRenderGroup()
{
    // The children are moved out first, so m_children is already empty when Detach runs on them.
    ChildList children;
    children.swap(m_children);
    for (CKvoRenderObject* child : children)
        if (child->GetParent() == this)
            child->Detach();
}

void CKvoRenderGroup::DrawBoundingBox(CKvoDevice* device)
{
    CKvoRenderObject::DrawBoundingBox(device);
    for (CKvoRenderObject* child : m_children)
        child->DrawBoundingBox(device);
}

void CKvoRenderGroup::GetBoundingBox(CKvoBoundingBox* box)
{
    if (m_bounds.IsEmpty()) {
        CKvoBoundingBox result;
        for (CKvoRenderObject* child : m_children) {
            CKvoBoundingBox b;
            child->GetBoundingBox(&b);
            result.Merge(b);
        }
        // An empty result is not stored, so a group whose children have no extent yet tries again
        // on the next call.
        if (!result.IsEmpty())
            m_bounds = result;
    }
    if (box)
        *box = m_bounds;
}

void CKvoRenderGroup::Cull(CKvoFrustum* frustum, CKvoDrawableList* visible)
{
    // An empty box holds nothing that could be drawn.
    if (m_bounds.IsEmpty() || (frustum && frustum->IsBoxOutside(m_bounds)))
        return;
    for (CKvoRenderObject* child : m_children)
        child->Cull(frustum, visible);
}

void CKvoRenderGroup::AddChild(CKvoRenderObject* child)
{
    if (!child || child == this)
        return;
    // Also taken when the child is already in this group: it leaves and is appended again, so it
    // ends up last and listed once.
    if (CKvoRenderGroup* old = child->GetParent())
        old->RemoveChild(child);
    m_children.push_back(child);
    child->Attach(this);
    InvalidateBoundingBox();
}

void CKvoRenderGroup::RemoveChild(CKvoRenderObject* child)
{
    if (!child)
        return;
    bool found = false;
    // The loop goes on after a match, so duplicates are dropped too.
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (*it == child) {
            it = m_children.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found)
        return;
    if (child->GetParent() == this)
        child->Detach();
    InvalidateBoundingBox();
}

void CKvoRenderGroup::RemoveAllChildren()
{
    ChildList children;
    children.swap(m_children);
    for (CKvoRenderObject* child : children)
        if (child->GetParent() == this)
            child->Detach();
    InvalidateBoundingBox();
}

void CKvoRenderGroup::ForgetChild(CKvoRenderObject* child)
{
    m_children.remove(child);
    InvalidateBoundingBox();
}
