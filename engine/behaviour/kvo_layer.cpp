/*
 * Gives a group of nodes its own render graph, camera, pick manager and stacks of bindable nodes,
 * so it can be drawn and hit-tested apart from other layers. Realize obtains these and then
 * registers the layer with the world. Traverse fills the graph in the layer's own pass, then
 * updates the bound nodes, the camera and the pick ray; Render and the tests work on that graph
 * and camera. Pushing, popping or removing a bindable ends in UpdateBound, which copies the stack
 * tops into the bound pointers that rendering and clipping read.
 */
#include "engine/behaviour/kvo_layer.h"

#include <algorithm>
#include <cfloat>
#include <strings.h>

#include "engine/behaviour/kvo_pick_manager.h"
#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/host/application.h"
#include "engine/host/kvo_navigation_info.h"
#include "engine/nodes/kvo_background.h"
#include "engine/nodes/kvo_fog.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_render_state.h"
#include "engine/render/kvo_update_visitor.h"

constinit CKvoClassMember CKvoLayer::m_fieldtransparency =
    KvoFieldMember("transparency", eSFFloat, &KvoGetterOf<&CKvoLayer::GetTransparency>,
                   &KvoSetterOf<&CKvoLayer::SetTransparency>);
constinit CKvoClassMember CKvoLayer::m_inittype =
    KvoInitMember("type", eSFString, &KvoSetterOf<&CKvoLayer::SetType>);
constinit CKvoClassMember CKvoLayer::m_methodset_transparency =
    KvoMethodMember("set_transparency", eSFFloat, &KvoSetterOf<&CKvoLayer::SetTransparency>);
constinit CKvoClassMember CKvoLayer::m_callbacktransparency_changed =
    KvoCallbackMember("transparency_changed", eSFFloat, &KvoCallbackListOf<&CKvoLayer::m_transparencyChanged>);

constinit CKvoClassMember CKvoLayer3D::m_fieldautoOrient =
    KvoFieldMember("autoOrient", eSFBool, &KvoGetterOf<&CKvoLayer3D::GetAutoOrient>,
                   &KvoSetterOf<&CKvoLayer3D::SetAutoOrient>);
constinit CKvoClassMember CKvoLayer3D::m_methodset_autoOrient =
    KvoMethodMember("set_autoOrient", eSFBool, &KvoSetterOf<&CKvoLayer3D::SetAutoOrient>);
constinit CKvoClassMember CKvoLayer3D::m_callbackautoOrient_changed =
    KvoCallbackMember("autoOrient_changed", eSFBool, &KvoCallbackListOf<&CKvoLayer3D::m_autoOrientChanged>);

namespace {
CKvoClassMember* layerMembers[] = {&CKvoGroup::m_fieldchildren,          &CKvoGroup::m_methodaddChildren,
                                   &CKvoGroup::m_methodremoveChildren,   &CKvoGroup::m_methodset_children,
                                   &CKvoGroup::m_callbackchildren_changed, &CKvoLayer::m_fieldtransparency,
                                   &CKvoLayer::m_inittype,               &CKvoLayer::m_methodset_transparency,
                                   &CKvoLayer::m_callbacktransparency_changed};

CKvoClassMember* layer3DMembers[] = {&CKvoNode::m_fieldmetadata,
                                     &CKvoNode::m_methodset_metadata,
                                     &CKvoNode::m_callbackmetadata_changed,
                                     &CKvoGroup::m_fieldchildren,
                                     &CKvoGroup::m_methodaddChildren,
                                     &CKvoGroup::m_methodremoveChildren,
                                     &CKvoGroup::m_methodset_children,
                                     &CKvoGroup::m_callbackchildren_changed,
                                     &CKvoLayer::m_fieldtransparency,
                                     &CKvoLayer::m_inittype,
                                     &CKvoLayer::m_methodset_transparency,
                                     &CKvoLayer::m_callbacktransparency_changed,
                                     &CKvoLayer3D::m_fieldautoOrient,
                                     &CKvoLayer3D::m_methodset_autoOrient,
                                     &CKvoLayer3D::m_callbackautoOrient_changed};

// The collision radius that sets the near plane when no NavigationInfo
// gives one.
constexpr float kDefaultCollisionRadius = 0.25f;

// The node when its class is cls or derives from it, else null.
template <class T>
T* OfClass(CKvoBindableNode* node, CKvoClass* cls)
{
    // The cast is checked against cls, not against T, so callers must pass a matching pair, such
    // as CKvoFog with FogClass(), or a base of it as T.
    if (!node || !cls || !node->GetClass() || !node->GetClass()->IsA(cls))
        return nullptr;
    return static_cast<T*>(node);
}

CKvoClass* BackgroundClass()
{
    return CKvoBackground::GetClassData();
}

CKvoClass* FogClass()
{
    return CKvoFog::GetClassData();
}
} // namespace

KVO_IMPLEMENT_CLASS(CKvoLayer, CKvoTransform, nullptr, layerMembers,
                    static_cast<std::int32_t>(sizeof layerMembers / sizeof layerMembers[0]))
KVO_IMPLEMENT_CLASS(CKvoLayer3D, CKvoLayer, &KvoCreate<CKvoLayer3D>, layer3DMembers,
                    static_cast<std::int32_t>(sizeof layer3DMembers / sizeof layer3DMembers[0]))

CKvoLayer::CKvoLayer() : m_type(new CKvoString("FOREGROUND")) {}

CKvoLayer::~CKvoLayer()
{
    // The stacked nodes may outlive the layer: they forget it, so that none
    // reaches back into it later.
    for (sKvoBindableStack* stack : m_bindableStacks) {
        for (CKvoBindableNode* node : stack->nodes)
            if (node->GetStackLayer() == this)
                node->SetStackLayer(nullptr);
        delete stack;
    }
    m_bindableStacks.clear();
    // The list is swapped out under the lock and released outside it, so a viewpoint destroyed by
    // its last UnRef doesn't run its destructor while the lock is held.
    Lock();
    ViewpointList viewpoints;
    viewpoints.swap(m_viewpoints);
    Unlock();
    for (CKvoViewpoint* viewpoint : viewpoints)
        if (viewpoint)
            viewpoint->UnRef();
    delete m_pickManager;
    if (m_camera)
        m_camera->UnRef();
    m_type->UnRef();
}

CKvoDevice* CKvoLayer::Device()
{
    return m_app ? m_app->GetDevice() : nullptr;
}

void CKvoLayer::Realize()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    m_app = world->GetApp();
    // Each resource is created only while its pointer is null, so a second Realize reuses what
    // exists. After ReleasePickManager it makes a new pick manager.
    if (!m_renderGraph) {
        m_renderGraphIndex = world->AllocRenderGraph();
        m_renderGraph = world->GetRenderGraph(m_renderGraphIndex);
    }
    if (!m_camera)
        m_camera = new CKvoCamera(m_app, world->AllocLight(), true);
    if (!m_pickManager)
        m_pickManager = new CKvoPickManager(m_app);
    const char* type = m_type->GetBuf() ? m_type->GetBuf() : "";
    // "BACKGROUND" in upper or lower case gives order code 1; any other type, including an empty
    // one, gives 0.
    m_orderCode = strcasecmp(type, "BACKGROUND") == 0 ? 1 : 0;
    // The mirrored z scale is set before the base Realize and Update run, so both already work
    // with it: z = 3 scales to -3.
    if (m_app && m_app->GetOptions(eKvoOptionCoordinateSwitch) == 1)
        m_scale = point3(1, 1, -1);
    CKvoTransform::Realize();
    CKvoTransform::Update();
    SetStateBits(eKvoStateMatrixDirty | eKvoStateChildrenDirty);
    // Registered last, when the graph, the camera and the pick manager are in place for whatever
    // the world calls.
    world->AddLayer(this);
}

// The given visitor only decides whether to run: a null one, one without a graph or one with this
// layer's graph passes. The pass itself uses a fresh visitor set up with the layer's graph and
// camera.
void CKvoLayer::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!IsRealized() || !m_renderGraph)
        return;
    // Met as a child inside another layer's pass: the world runs this
    // layer's own pass.
    if (visitor && visitor->GetRenderGraph() && visitor->GetRenderGraph() != m_renderGraph)
        return;
    // PreTraverse and PostTraverse do nothing unless this flag is set, so calls to them from
    // another layer's pass have no effect here.
    m_inOwnPass = true;
    PreTraverse();
    {
        CKvoUpdateVisitor own;
        own.Init(m_renderGraph, m_camera);
        own.SetCollide(IsWorldLayer());
        CKvoTransform::Traverse(&own);
    }
    PostTraverse();
    m_inOwnPass = false;
    // The order matters: the camera's clip planes depend on the traversed contents and the bound
    // NavigationInfo, and the pick ray depends on the finished camera. Without a device both ray
    // points stay at the origin, but the pick manager is still reset with the mouse position.
    UpdateBindables();
    CKvoDevice* device = Device();
    UpdateCamera(device);
    if (m_pickManager && m_camera && m_app) {
        point3 from(0, 0, 0), to(0, 0, 0);
        const int x = m_app->MouseX(), y = m_app->MouseY();
        if (device)
            m_camera->GetPickRay(device, x, y, &from, &to);
        m_pickManager->Reset(x, y, from, to);
    }
}

void CKvoLayer::PreTraverse()
{
    if (m_inOwnPass)
        CKvoTransform::PreTraverse();
}

void CKvoLayer::PostTraverse()
{
    if (m_inOwnPass)
        CKvoTransform::PostTraverse();
}

CKvoLayer* CKvoLayer::GetLayer()
{
    return this;
}

// The pointer is stored without a reference, as in the next three setters. It relies on nodes
// leaving through PopBindable or RemoveBindable, where UpdateBound replaces it.
void CKvoLayer::SetBoundBackground(CKvoBindableNode* node)
{
    m_background = node;
}

void CKvoLayer::SetBoundFog(CKvoBindableNode* node)
{
    m_fog = node;
}

void CKvoLayer::SetBoundNavigationInfo(CKvoNavigationInfo* node)
{
    m_navigationInfo = node;
}

void CKvoLayer::SetBoundViewpoint(CKvoViewpoint* node)
{
    m_viewpoint = node;
}

// Moves a node to the top whether or not it was stacked: with A below B, pushing A removes it,
// tells B it is no longer bound and leaves B below A. The pushed node gets no SetIsBound(true)
// here.
void CKvoLayer::PushBindable(CKvoBindableNode* node, CKvoClass* cls)
{
    if (!node)
        return;
    // A node lives on one layer's stacks at a time.
    if (CKvoLayer* previous = node->GetStackLayer(); previous && previous != this)
        previous->RemoveBindable(node);
    sKvoBindableStack* stack = FindBindableStack(cls);
    if (!stack)
        stack = CreateBindableStack(cls);
    std::erase(stack->nodes, node);
    if (!stack->nodes.empty())
        stack->nodes.back()->SetIsBound(false);
    stack->nodes.push_back(node);
    node->SetStackLayer(this);
    UpdateBound(cls);
}

void CKvoLayer::PopBindable(CKvoBindableNode* node, CKvoClass* cls)
{
    sKvoBindableStack* stack = FindBindableStack(cls);
    if (!stack || stack->nodes.empty())
        return;
    // Only the top node can be popped; a node further down stays where it is. It has to leave the
    // stack before ReleaseWhenUnstacked, which would otherwise still find it and keep its layer
    // pointer.
    if (stack->nodes.back() == node) {
        stack->nodes.pop_back();
        ReleaseWhenUnstacked(node);
    }
    if (!stack->nodes.empty())
        stack->nodes.back()->SetIsBound(true);
    UpdateBound(cls);
}

CKvoBindableNode* CKvoLayer::GetBindableTop(CKvoClass* cls)
{
    sKvoBindableStack* stack = FindBindableStack(cls);
    return stack && !stack->nodes.empty() ? stack->nodes.back() : nullptr;
}

sKvoBindableStack* CKvoLayer::CreateBindableStack(CKvoClass* cls)
{
    auto* stack = new sKvoBindableStack;
    stack->cls = cls;
    m_bindableStacks.push_back(stack);
    return stack;
}

sKvoBindableStack* CKvoLayer::FindBindableStack(CKvoClass* cls)
{
    // Classes are compared by address, not by IsA, so a derived class passed as cls would get a
    // stack of its own, one that UpdateBound doesn't map to a bound pointer.
    for (sKvoBindableStack* stack : m_bindableStacks)
        if (stack->cls == cls)
            return stack;
    return nullptr;
}

CKvoBindableNode* CKvoLayer::TopBackground()
{
    CKvoClass* cls = BackgroundClass();
    return cls ? OfClass<CKvoBindableNode>(GetBindableTop(cls), cls) : nullptr;
}

CKvoBindableNode* CKvoLayer::TopFog()
{
    CKvoClass* cls = FogClass();
    return cls ? OfClass<CKvoBindableNode>(GetBindableTop(cls), cls) : nullptr;
}

CKvoNavigationInfo* CKvoLayer::TopNavigationInfo()
{
    CKvoClass* cls = CKvoNavigationInfo::GetClassData();
    return OfClass<CKvoNavigationInfo>(GetBindableTop(cls), cls);
}

CKvoViewpoint* CKvoLayer::TopViewpoint()
{
    CKvoClass* cls = CKvoViewpoint::GetClassData();
    return OfClass<CKvoViewpoint>(GetBindableTop(cls), cls);
}

// Stacks of other classes work too, but have no bound pointer to refresh. When a stack is empty
// the top is null, which clears the pointer.
void CKvoLayer::UpdateBound(CKvoClass* cls)
{
    if (!cls)
        return;
    if (cls == BackgroundClass())
        SetBoundBackground(TopBackground());
    else if (cls == FogClass())
        SetBoundFog(TopFog());
    else if (cls == CKvoNavigationInfo::GetClassData())
        SetBoundNavigationInfo(TopNavigationInfo());
    else if (cls == CKvoViewpoint::GetClassData())
        SetBoundViewpoint(TopViewpoint());
}

void CKvoLayer::RemoveBindable(CKvoBindableNode* node)
{
    // By index: a listener of the new top's isBound may bind other nodes.
    for (std::size_t i = 0; i < m_bindableStacks.size(); ++i) {
        // The stacks are allocated one by one, so this pointer stays valid even if a listener adds
        // a stack and m_bindableStacks moves its storage.
        sKvoBindableStack* stack = m_bindableStacks[i];
        if (stack->nodes.empty())
            continue;
        const bool wasTop = stack->nodes.back() == node;
        const std::size_t before = stack->nodes.size();
        std::erase(stack->nodes, node);
        if (wasTop && !stack->nodes.empty())
            stack->nodes.back()->SetIsBound(true);
        // The bound node is the top: it never names a node that left.
        if (stack->nodes.size() != before)
            UpdateBound(stack->cls);
    }
    // Done after the loop because the node may sit on several stacks; its layer pointer is cleared
    // when none holds it.
    ReleaseWhenUnstacked(node);
}

bool CKvoLayer::HoldsBindable(CKvoBindableNode* node) const
{
    for (const sKvoBindableStack* stack : m_bindableStacks)
        if (std::find(stack->nodes.begin(), stack->nodes.end(), node) != stack->nodes.end())
            return true;
    return false;
}

void CKvoLayer::ReleaseWhenUnstacked(CKvoBindableNode* node)
{
    // A node that already points to another layer is left alone, so a late call here can't undo
    // its move.
    if (node && node->GetStackLayer() == this && !HoldsBindable(node))
        node->SetStackLayer(nullptr);
}

void CKvoLayer::AddViewpoint(CKvoViewpoint* viewpoint)
{
    if (!viewpoint)
        return;
    Lock();
    viewpoint->Ref();
    m_viewpoints.push_back(viewpoint);
    Unlock();
}

void CKvoLayer::PruneViewpoints()
{
    Lock();
    for (;;) {
        // The search starts over after each removal because erasing invalidates the iterator. The
        // pointer is copied out first, since it is still needed for UnRef, and the entry leaves
        // the list before the reference is dropped.
        auto it = std::find_if(m_viewpoints.begin(), m_viewpoints.end(),
                               [this](CKvoViewpoint* v) { return v && v->GetLayer() != this; });
        if (it == m_viewpoints.end())
            break;
        CKvoViewpoint* gone = *it;
        std::erase(m_viewpoints, gone);
        gone->UnRef();
    }
    Unlock();
}

CKvoLayer::ViewpointList* CKvoLayer::GetViewpoints()
{
    // PruneViewpoints takes the same lock again, so the lock has to allow nesting in one thread.
    // The caller gets the live list, not a copy, and later adds or prunes change it.
    Lock();
    PruneViewpoints();
    Unlock();
    return &m_viewpoints;
}

// Asks the viewpoint to bind and leaves m_viewpoint alone; that pointer follows the stack through
// UpdateBound. A null or already bound viewpoint does nothing.
void CKvoLayer::BindToViewpoint(CKvoViewpoint* viewpoint)
{
    if (viewpoint && viewpoint != m_viewpoint)
        viewpoint->SetBind(true);
}

void CKvoLayer::UpdateBindables()
{
    if (m_background)
        m_background->Update();
    if (m_fog)
        m_fog->Update();
    if (m_viewpoint)
        m_viewpoint->Update();
    // The headlight is on unless a bound NavigationInfo turns it off.
    if (m_camera)
        m_camera->SetHeadlightOn(m_navigationInfo ? m_navigationInfo->GetHeadlight() : true);
}

void CKvoLayer::Render(CKvoDevice* device)
{
    if (!device || !m_renderGraph || !m_camera)
        return;
    if (auto* background = OfClass<CKvoBackground>(m_background, BackgroundClass()))
        background->Render(device);
    auto* fog = OfClass<CKvoFog>(m_fog, FogClass());
    // Null is passed when there is no active fog, so fog set on the graph by an earlier frame
    // doesn't linger.
    m_renderGraph->SetFog(fog && fog->IsFogActive() ? fog->GetDeviceFog() : nullptr);
    device->ClearLights();
    m_camera->SetToDevice(device);
    device->EnableLighting(true);
    // The background is drawn before this clear, so the order matters: the scene starts with fresh
    // depth over the background's colours.
    device->Clear(false, true, 0, 1.0f);
    m_renderGraph->Render(device, m_camera);
}

// Reports the first entry of the hit list. On a miss the outputs keep their old values, so callers
// must check the result. TestTerrain runs the same query with 1 instead of 0 after the radius and
// returns no normal.
bool CKvoLayer::TestCollision(CKvoDevice* device, point3 from, point3 to, float radius, point3* hit, point3* normal)
{
    if (!device || !m_renderGraph || !m_camera)
        return false;
    sKvoRenderGraphPickList list;
    m_renderGraph->CapsuleCollideFromCamera(device, m_camera, from, to, radius, 0, true, &list);
    if (list.hits.empty())
        return false;
    if (hit)
        *hit = list.hits.front().point;
    if (normal)
        *normal = list.hits.front().normal;
    return true;
}

bool CKvoLayer::TestTerrain(CKvoDevice* device, point3 from, point3 to, float radius, point3* hit)
{
    if (!device || !m_renderGraph || !m_camera)
        return false;
    sKvoRenderGraphPickList list;
    m_renderGraph->CapsuleCollideFromCamera(device, m_camera, from, to, radius, 1, true, &list);
    if (list.hits.empty())
        return false;
    if (hit)
        *hit = list.hits.front().point;
    return true;
}

bool CKvoLayer::TestPick(CKvoDevice* device, int x, int y, point3* hit, CKvoDrawable** drawable)
{
    // Cleared before any early return, so the caller never reads a stale drawable after a miss;
    // hit, in contrast, is written only on success.
    if (drawable)
        *drawable = nullptr;
    if (!device || !m_renderGraph || !m_camera)
        return false;
    point3 from(0, 0, 0), to(0, 0, 0);
    m_camera->GetPickRay(device, x, y, &from, &to);
    sKvoRenderGraphPickList list;
    m_renderGraph->TestPickFromCamera(device, m_camera, from, to, 0, false, &list);
    if (list.hits.empty())
        return false;
    if (hit)
        *hit = list.hits.front().point;
    if (drawable)
        *drawable = static_cast<CKvoDrawable*>(list.hits.front().object);
    return true;
}

bool CKvoLayer::Pick()
{
    CKvoDevice* device = Device();
    if (!device || !m_renderGraph || !m_camera || !m_pickManager || !m_app)
        return false;
    point3 from(0, 0, 0), to(0, 0, 0);
    m_camera->GetPickRay(device, m_app->MouseX(), m_app->MouseY(), &from, &to);
    sKvoRenderGraphPickList list;
    m_renderGraph->TestPickFromCamera(device, m_camera, from, to, 0, false, &list);
    for (const sKvoPickHit& h : list.hits) {
        sKvoPointerHit hit;
        hit.node = h.object ? h.object->GetOwner() : nullptr;
        if (hit.node)
            hit.node->Ref();
        // The path skips entry 0, so a length of 4 yields three nodes. Entries without an owner
        // are kept as null, which preserves the positions. Each node is referenced before the hit
        // goes to the pick manager, and this method doesn't release those references.
        for (int i = 1; i < h.pathLength; ++i) {
            CKvoNode* node = h.path && h.path[i] ? h.path[i]->GetOwner() : nullptr;
            if (node)
                node->Ref();
            hit.path.push_back(node);
        }
        hit.point = h.point;
        hit.normal = h.normal;
        m_pickManager->AddHit(hit);
    }
    return !list.hits.empty();
}

// With the pointer null, Pick returns false and Traverse skips the reset until Realize creates a
// new manager.
void CKvoLayer::ReleasePickManager()
{
    delete m_pickManager;
    m_pickManager = nullptr;
}

CKvoCamera* CKvoLayer::GetCamera()
{
    return m_camera;
}

CKvoPickManager* CKvoLayer::GetPickManager()
{
    return m_pickManager;
}

// Traverse passes this to the visitor as its collide setting, so an override returning true turns
// that on.
bool CKvoLayer::IsWorldLayer()
{
    return false;
}

CKvoBindableNode* CKvoLayer::GetBackground()
{
    return m_background;
}

CKvoBindableNode* CKvoLayer::GetFog()
{
    return m_fog;
}

CKvoNavigationInfo* CKvoLayer::GetNavigationInfo()
{
    return m_navigationInfo;
}

CKvoViewpoint* CKvoLayer::GetViewpoint()
{
    return m_viewpoint;
}

void CKvoLayer::SetTransparency(float value)
{
    m_transparency = value;
    SetChanged();
    m_transparencyChanged.CallCallbacks(&m_transparency);
}

void CKvoLayer::SetType(CKvoString* type)
{
    if (!type)
        return;
    // The new string is referenced before the old one is released, so setting the same string
    // again can't destroy it. With null rejected above, m_type always holds a string.
    type->Ref();
    m_type->UnRef();
    m_type = type;
}

CKvoLayer3D::~CKvoLayer3D() = default;

void CKvoLayer3D::SetAutoOrient(bool value)
{
    m_autoOrient = value;
    SetChanged();
    m_autoOrientChanged.CallCallbacks(&m_autoOrient);
}

void CKvoLayer3D::UpdateCamera(CKvoDevice* device)
{
    if (!m_camera)
        return;
    // Only the orientation is copied from the world's camera, not its position. It has to be set
    // before the clip planes, which are measured through this camera's matrix.
    if (m_autoOrient) {
        CKvoWorld* world = GetWorld();
        CKvoCamera* main = world ? world->GetCamera() : nullptr;
        if (main && main != m_camera) {
            point3 direction, up;
            main->GetOrientation(&direction, &up);
            m_camera->SetOrientation(direction, up);
        }
    }
    double nearDistance = 0, farDistance = 0;
    ComputeClipPlanes(&nearDistance, &farDistance, device ? device->GetZBufferBytes() : 0);
    m_camera->SetNearDistance(nearDistance);
    m_camera->SetFarDistance(farDistance);
}

// Fits the near and far planes around the contents. With corner depths from 10 to 100 and no
// NavigationInfo, near is 9.5 and far about 105.3. An empty box leaves both depths at 0, giving
// near 0.125 and far 0.126.
void CKvoLayer3D::ComputeClipPlanes(double* nearDistance, double* farDistance, int depthCode)
{
    float zmin = 0.0f, zmax = 0.0f;
    CKvoBoundingBox box;
    GetBoundingBox(&box);
    if (!box.IsEmpty() && m_camera) {
        // The box is placed by the layer's matrix already: it only has to
        // be seen from the camera.
        matrix4 toView;
        InvertMatrix4(toView.m, m_camera->GetMatrix());
        point3 corners[8];
        box.GetCorners(corners);
        zmin = FLT_MAX;
        zmax = -FLT_MAX;
        for (const point3& c : corners) {
            float z = (toView * c).z;
            zmin = std::min(zmin, z);
            zmax = std::max(zmax, z);
        }
    }
    // Depth grows away from the camera, so corners behind it are negative and count as 0; the near
    // plane then falls back to half the collision radius.
    const float near0 = 0.95f * std::max(zmin, 0.0f);
    float v = m_navigationInfo ? m_navigationInfo->GetCollisionRadius() : kDefaultCollisionRadius;
    // Written as a negated test so that NaN, as well as zero and negative radii, takes the
    // default. Near therefore stays above zero, which the ratio below needs.
    if (!(v > 0.0f))
        v = kDefaultCollisionRadius;
    const float n = std::max(v * 0.5f, near0);
    // The far plane stands a little behind the farthest corner, as the near
    // plane stands a little before the nearest: geometry lying on the box's
    // far face (a flat world facing the camera lies on both) must not fall
    // on the plane itself and be clipped.
    const float farMost = zmax * 1.0526316f;
    float f = m_navigationInfo && m_navigationInfo->GetVisibilityLimit() > 0.0f
                  ? m_navigationInfo->GetVisibilityLimit()
                  : farMost;
    // A visibility limit can pull the far plane in but never push it past the contents: with a
    // farthest corner at 100, a limit of 50 gives 50 and a limit of 500 gives about 105.3.
    f = std::min(f, farMost);
    // Limits far to a multiple of near, because depth precision falls as that ratio grows. With
    // near at 0.125, far is at most 93750 for 3 depth bytes, 23750000 for 4 and 375 otherwise,
    // including when there is no device.
    const float ratio = depthCode == 3 ? 750000.0f : depthCode == 4 ? 190000000.0f : 3000.0f;
    f = std::min(f, n * ratio);
    // Contents entirely behind the camera, or a very small visibility limit, can put far at or
    // before near; this keeps a thin but valid range.
    if (f <= n)
        f = n + 0.001f;
    *nearDistance = n;
    *farDistance = f;
}
