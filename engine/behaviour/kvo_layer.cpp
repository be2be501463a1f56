#include "engine/behaviour/kvo_layer.h"

#include <algorithm>
#include <cfloat>

#include "engine/core/kvo_bindable_node.h"
#include "engine/core/kvo_world.h"
#include "engine/core/matrix_inverse.h"
#include "engine/host/application.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"

KVO_IMPLEMENT_CLASS(CKvoLayer, CKvoTransform, nullptr, nullptr, 0)
KVO_IMPLEMENT_CLASS(CKvoLayer3D, CKvoLayer, &KvoCreate<CKvoLayer3D>, nullptr, 0)

namespace {
// The collision radius that sets the near plane when no NavigationInfo
// gives one.
constexpr float kDefaultCollisionRadius = 0.25f;
} // namespace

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
    if (m_camera)
        m_camera->UnRef();
    m_type->UnRef();
}

void CKvoLayer::Realize()
{
    CKvoWorld* world = GetWorld();
    if (!world)
        return;
    m_app = world->GetApp();
    if (!m_renderGraph) {
        m_renderGraphIndex = world->AllocRenderGraph();
        m_renderGraph = world->GetRenderGraph(m_renderGraphIndex);
    }
    if (!m_camera)
        m_camera = new CKvoCamera(m_app, world->AllocLight(), true);
    if (m_app && m_app->GetOptions(eKvoOptionCoordinateSwitch) == 1)
        m_scale = point3(1, 1, -1);
    CKvoTransform::Realize();
    CKvoTransform::Update();
    SetStateBits(eKvoStateMatrixDirty | eKvoStateChildrenDirty);
}

void CKvoLayer::Traverse(CKvoUpdateVisitor*)
{
    if (!IsRealized() || !m_renderGraph)
        return;
    PreTraverse();
    {
        CKvoUpdateVisitor visitor;
        visitor.Init(m_renderGraph, m_camera);
        visitor.SetCollide(IsWorldLayer());
        CKvoTransform::Traverse(&visitor);
    }
    PostTraverse();
    UpdateBindables();
    UpdateCamera(m_app ? m_app->GetDevice() : nullptr);
}

CKvoLayer* CKvoLayer::GetLayer()
{
    return this;
}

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
}

void CKvoLayer::PopBindable(CKvoBindableNode* node, CKvoClass* cls)
{
    sKvoBindableStack* stack = FindBindableStack(cls);
    if (!stack || stack->nodes.empty())
        return;
    if (stack->nodes.back() == node) {
        stack->nodes.pop_back();
        ReleaseWhenUnstacked(node);
    }
    if (!stack->nodes.empty())
        stack->nodes.back()->SetIsBound(true);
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
    for (sKvoBindableStack* stack : m_bindableStacks)
        if (stack->cls == cls)
            return stack;
    return nullptr;
}

void CKvoLayer::RemoveBindable(CKvoBindableNode* node)
{
    // By index: a listener of the new top's isBound may bind other nodes.
    for (std::size_t i = 0; i < m_bindableStacks.size(); ++i) {
        sKvoBindableStack* stack = m_bindableStacks[i];
        if (stack->nodes.empty())
            continue;
        const bool wasTop = stack->nodes.back() == node;
        std::erase(stack->nodes, node);
        if (wasTop && !stack->nodes.empty())
            stack->nodes.back()->SetIsBound(true);
    }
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
    if (node && node->GetStackLayer() == this && !HoldsBindable(node))
        node->SetStackLayer(nullptr);
}

// No bindable nodes are bound yet: the headlight is on, as without a
// NavigationInfo.
void CKvoLayer::UpdateBindables()
{
    if (m_camera)
        m_camera->SetHeadlightOn(true);
}

void CKvoLayer::Render(CKvoDevice* device)
{
    if (!device || !m_renderGraph || !m_camera)
        return;
    m_renderGraph->SetFog(nullptr);
    device->ClearLights();
    m_camera->SetToDevice(device);
    device->EnableDepthBuffer(true);
    device->Clear(false, true, 0, 1.0f);
    m_renderGraph->Render(device, m_camera);
}

CKvoCamera* CKvoLayer::GetCamera()
{
    return m_camera;
}

bool CKvoLayer::IsWorldLayer()
{
    return false;
}

CKvoLayer3D::~CKvoLayer3D() = default;

void CKvoLayer3D::UpdateCamera(CKvoDevice* device)
{
    if (!m_camera)
        return;
    double nearDistance = 0, farDistance = 0;
    ComputeClipPlanes(&nearDistance, &farDistance, device ? device->GetZBufferBytes() : 0);
    m_camera->SetNearDistance(nearDistance);
    m_camera->SetFarDistance(farDistance);
}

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
    float near0 = 0.95f * std::max(zmin, 0.0f);
    float n = std::max(kDefaultCollisionRadius * 0.5f, near0);
    float f = zmax;
    f = std::min(f, zmax * 1.0526316f);
    float ratio = depthCode == 3 ? 750000.0f : depthCode == 4 ? 190000000.0f : 3000.0f;
    f = std::min(f, n * ratio);
    if (f <= n)
        f = n + 0.001f;
    *nearDistance = n;
    *farDistance = f;
}
