#include "engine/core/kvo_world.h"

#include "engine/behaviour/kvo_world_layer.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"

namespace {
// A scene is a grouping node: its node part starts the object, as for every
// node class.
CKvoObject* SceneObject(CKvoScene* scene)
{
    return KvoNodeObject(reinterpret_cast<CKvoNode*>(scene));
}
} // namespace

CKvoWorld::CKvoWorld(cApplication* app, CKvoScene* scene)
    : m_app(app), m_scene(scene), m_mainLayer(new CKvoWorldLayer(app))
{
    AddChild(m_mainLayer);
    if (!m_scene)
        return;
    CKvoArray<CKvoNode*>* roots = nullptr;
    m_scene->GetChildren(&roots);
    if (roots) {
        m_mainLayer->AddChildren(roots);
        roots->UnRef();
    }
    m_scene->RemoveAllChildren();
    m_scene->SetRootLayer(m_mainLayer);
}

CKvoWorld::~CKvoWorld()
{
    for (CKvoRenderGraph*& graph : m_renderGraphs) {
        delete graph;
        graph = nullptr;
    }
    m_mainLayer->UnRef();
    if (m_scene) {
        // A scene that outlives its world keeps its root nodes no longer in
        // a layer that is gone.
        m_scene->SetRootLayer(nullptr);
        SceneObject(m_scene)->UnRef();
    }
}

void CKvoWorld::Realize()
{
    CKvoGroup::Realize();
    Update();
    SetStateBits(eKvoStateChildrenDirty | eKvoStateMatrixDirty);
}

void CKvoWorld::Update()
{
    m_triangleCount = GetTriangleCount();
    ClearChanged();
}

CKvoWorld* CKvoWorld::GetWorld()
{
    return this;
}

CKvoScene* CKvoWorld::GetContainingScene()
{
    return m_scene;
}

CKvoProto* CKvoWorld::GetProtoContext()
{
    return m_scene;
}

CKvoLayer* CKvoWorld::GetLayer()
{
    return m_mainLayer;
}

void CKvoWorld::PreTraverse()
{
    if (TestStateBits(eKvoStateChildrenDirty) && !m_renderGraphs.empty() && m_renderGraphs[0])
        m_renderGraphs[0]->GetGlobalLightGroup()->Clear();
    CKvoGroup::PreTraverse();
}

void CKvoWorld::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!IsRealized())
        return;
    for (CKvoLayer* layer : m_backgroundLayers)
        layer->Traverse(visitor);
    m_mainLayer->Traverse(visitor);
    for (CKvoLayer* layer : m_foregroundLayers)
        layer->Traverse(visitor);
}

void CKvoWorld::Render(CKvoDevice* device)
{
    if (!device)
        return;
    device->BeginFrame();
    device->BeginScene();
    device->Clear(true, true, m_backgroundColor, 1.0f);
    for (CKvoLayer* layer : m_backgroundLayers)
        layer->Render(device);
    m_mainLayer->Render(device);
    for (CKvoLayer* layer : m_foregroundLayers)
        layer->Render(device);
    device->EndScene();
}

CKvoDevice* CKvoWorld::GetDevice()
{
    return m_app ? m_app->GetDevice() : nullptr;
}

int CKvoWorld::AllocLight()
{
    return m_lightCount++;
}

void CKvoWorld::FreeLight(int) {}

int CKvoWorld::AllocRenderGraph()
{
    auto* graph = new CKvoRenderGraph;
    graph->SetOwner(this);
    m_renderGraphs.push_back(graph);
    return m_renderGraphCount++;
}

cApplication* CKvoWorld::GetApp()
{
    return m_app;
}

CKvoScene* CKvoWorld::GetScene()
{
    return m_scene;
}

CKvoCamera* CKvoWorld::GetCamera()
{
    return m_mainLayer->GetCamera();
}

CKvoRenderGraph* CKvoWorld::GetRenderGraph(int index)
{
    if (index < 0 || index >= static_cast<int>(m_renderGraphs.size()))
        return nullptr;
    return m_renderGraphs[static_cast<std::size_t>(index)];
}

void CKvoWorld::SetBackgroundColor(std::uint32_t argb)
{
    m_backgroundColor = argb;
    Update();
}

std::uint32_t CKvoWorld::GetBackgroundColor()
{
    return m_backgroundColor;
}
