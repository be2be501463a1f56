/*
 * Ties a scene, its main layer and any screen layers into one world that is updated, picked and
 * drawn as a whole. The constructor moves the scene's roots into the main layer, which then
 * answers the viewpoint, picking and collision calls forwarded to it. Traverse and Render visit
 * background layers, main layer and foreground layers in that order, while picking runs the
 * opposite way. The world's extent comes from the main layer's render graph, so it needs a
 * realized layer.
 */
#include "engine/core/kvo_world.h"

#include <algorithm>
#include <cfloat>

#include "engine/behaviour/kvo_world_layer.h"
#include "engine/behaviour/kvo_pick_manager.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"

namespace {
// A scene is a grouping node: its node part starts the object, as for every
// node class.
CKvoObject* SceneObject(CKvoScene* scene)
{
    // The cast adjusts no address, so it is right only while the node part lies at offset 0 of
    // CKvoScene; a change in the order of its bases would break it.
    return KvoNodeObject(reinterpret_cast<CKvoNode*>(scene));
}
} // namespace

CKvoWorld::CKvoWorld(cApplication* app, CKvoScene* scene)
    : m_app(app), m_scene(scene)
{
    // The application's head-up layer comes first: it is drawn over the
    // world as a foreground layer. The child list keeps it.
    if (m_app) {
        if (CKvoLayer* layer = m_app->CreateAppLayer()) {
            m_appLayer = layer;
            AddChild(layer);
            AddLayer(layer);
            // Gives back the reference that came from CreateAppLayer. The layer lists hold bare
            // pointers, so the child list must keep the layer alive.
            layer->UnRef();
        }
    }
    // The reference from new stays with m_mainLayer until the destructor releases it.
    m_mainLayer = new CKvoWorldLayer(app);
    AddChild(m_mainLayer);
    if (m_app)
        m_backgroundColor = m_app->GetBackgroundColor();
    if (!m_scene)
        return;
    // GetChildren hands out an array that has to be released here. The roots join the main layer
    // before the scene lets go of them, and the scene is emptied so that they do not hang in both
    // places.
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
    // Outside resources (media players) go with the world they serve.
    if (m_app)
        m_app->FreeExternalResources();
    // Pick managers are released in every listed layer and the main layer before the render graphs
    // are deleted.
    for (CKvoLayer* layer : m_backgroundLayers)
        layer->ReleasePickManager();
    for (CKvoLayer* layer : m_foregroundLayers)
        layer->ReleasePickManager();
    m_mainLayer->ReleasePickManager();
    // The world owns the graphs made by AllocRenderGraph; layers must not delete them.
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
    // The group is realized first because the layers allocate their render graphs then; the dirty
    // bits come last, after Update has cleared the changed state.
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

CKvoRenderGraph* CKvoWorld::MainRenderGraph() const
{
    // Layers allocate their render graphs when they are realized, and the
    // head-up layer is realized first: render graph 0 is the main layer's
    // only without one.
    return m_mainLayer ? m_mainLayer->GetRenderGraph() : nullptr;
}

void CKvoWorld::PreTraverse()
{
    // The light group is emptied before the group's own PreTraverse, so lights added during that
    // call are kept. With clean children the old lights stay.
    if (TestStateBits(eKvoStateChildrenDirty))
        if (CKvoRenderGraph* graph = MainRenderGraph())
            graph->GetGlobalLightGroup()->Clear();
    CKvoGroup::PreTraverse();
}

void CKvoWorld::GetBoundingBox(CKvoBoundingBox* box)
{
    CKvoBoundingBox b;
    if (CKvoRenderGraph* graph = MainRenderGraph())
        graph->GetBoundingBox(&b);
    // The stored box is refreshed on every call, even when the caller passes null.
    Box() = b;
    if (box)
        *box = b;
}

float CKvoWorld::GetRadius()
{
    CKvoBoundingBox b;
    GetBoundingBox(&b);
    if (b.IsEmpty())
        return 0.0f;
    point3 mn, mx;
    b.GetMinMax(mn, mx);
    // Half the box diagonal: a box from (0, 0, 0) to (2, 4, 4) has diagonal 6 and radius 3.
    return (mx - mn).Mag() * 0.5f;
}

void CKvoWorld::GetObjectCenter(point3* center)
{
    if (!center)
        return;
    CKvoBoundingBox b;
    GetBoundingBox(&b);
    if (b.IsEmpty()) {
        *center = point3(0, 0, 0);
        return;
    }
    point3 corners[8];
    b.GetCorners(corners);
    // The limits start reversed, so the first corner replaces both. Corners spanning (0, 0, 0) to
    // (2, 4, 4) give the centre (1, 2, 2).
    point3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const point3& c : corners) {
        mn.x = std::min(mn.x, c.x);
        mn.y = std::min(mn.y, c.y);
        mn.z = std::min(mn.z, c.z);
        mx.x = std::max(mx.x, c.x);
        mx.y = std::max(mx.y, c.y);
        mx.z = std::max(mx.z, c.z);
    }
    *center = (mn + mx) * 0.5f;
}

void CKvoWorld::Traverse(CKvoUpdateVisitor* visitor)
{
    if (!IsRealized())
        return;
    // Every layer is traversed before any is picked, so an early return below skips only further
    // picking, never an update.
    for (CKvoLayer* layer : m_backgroundLayers)
        layer->Traverse(visitor);
    m_mainLayer->Traverse(visitor);
    for (CKvoLayer* layer : m_foregroundLayers)
        layer->Traverse(visitor);
    // The front-most layer with something under the pointer takes it.
    for (auto it = m_foregroundLayers.rbegin(); it != m_foregroundLayers.rend(); ++it)
        if ((*it)->Pick())
            return;
    // Reached only when no foreground layer took the pointer. Lists are searched from the back
    // because their last layer is drawn last, on top.
    if (m_mainLayer->Pick())
        return;
    for (auto it = m_backgroundLayers.rbegin(); it != m_backgroundLayers.rend(); ++it)
        if ((*it)->Pick())
            return;
}

void CKvoWorld::AddLayer(CKvoLayer* layer)
{
    // World layers are refused because the main layer is held apart in m_mainLayer and would
    // otherwise be traversed and drawn twice.
    if (!layer || layer->IsWorldLayer())
        return;
    LayerList& list = layer->GetOrderCode() == 1 ? m_backgroundLayers : m_foregroundLayers;
    // Adding a layer again changes nothing, not even its place in the order.
    if (std::find(list.begin(), list.end(), layer) != list.end())
        return;
    // Background layers A then B are stored as {B, A}, so A is drawn over B; foreground layers A
    // then B are stored as {A, B}, so B is on top.
    if (layer->GetOrderCode() == 1)
        list.insert(list.begin(), layer);
    else if (layer->GetOrderCode() == 0)
        list.push_back(layer);
}

CKvoViewpoint* CKvoWorld::GetViewpoint()
{
    return m_mainLayer->GetViewpoint();
}

CKvoBindableNode* CKvoWorld::GetBackground()
{
    return m_mainLayer->GetBackground();
}

CKvoBindableNode* CKvoWorld::GetFog()
{
    return m_mainLayer->GetFog();
}

CKvoNavigationInfo* CKvoWorld::GetNavigationInfo()
{
    return m_mainLayer->GetNavigationInfo();
}

CKvoPickManager* CKvoWorld::GetPickManager()
{
    return m_mainLayer->GetPickManager();
}

void CKvoWorld::AddViewpoint(CKvoViewpoint* viewpoint)
{
    // Takes the same lock on the world's object as GetViewpoints, so adding to the list and
    // fetching it do not overlap.
    CKvoObject* object = KvoNodeObject(this);
    object->Lock();
    m_mainLayer->AddViewpoint(viewpoint);
    object->Unlock();
}

std::vector<CKvoViewpoint*, CKvoAllocator<CKvoViewpoint*>>* CKvoWorld::GetViewpoints()
{
    CKvoObject* object = KvoNodeObject(this);
    object->Lock();
    auto* list = m_mainLayer->GetViewpoints();
    object->Unlock();
    return list;
}

void CKvoWorld::BindToViewpoint(CKvoViewpoint* viewpoint)
{
    m_mainLayer->BindToViewpoint(viewpoint);
}

void CKvoWorld::FirstViewpoint()
{
    m_mainLayer->FirstViewpoint();
}

void CKvoWorld::LastViewpoint()
{
    m_mainLayer->LastViewpoint();
}

void CKvoWorld::NextViewpoint()
{
    m_mainLayer->NextViewpoint();
}

void CKvoWorld::PreviousViewpoint()
{
    m_mainLayer->PreviousViewpoint();
}

matrix4* CKvoWorld::GetMatrix()
{
    return m_mainLayer->GetMatrix();
}

void CKvoWorld::GetCenter(point3* center)
{
    if (center)
        m_mainLayer->GetCenter(center);
}

void CKvoWorld::SetSeekMode(bool on)
{
    m_seekMode = on;
}

bool CKvoWorld::TestCollision(point3 from, point3 to, float radius, point3* hit, point3* normal)
{
    return m_mainLayer->TestCollision(GetDevice(), from, to, radius, hit, normal);
}

bool CKvoWorld::TestTerrain(point3 from, point3 to, float radius, point3* hit)
{
    return m_mainLayer->TestTerrain(GetDevice(), from, to, radius, hit);
}

bool CKvoWorld::TestPick(int x, int y, point3* hit, CKvoDrawable** drawable)
{
    return m_mainLayer->TestPick(GetDevice(), x, y, hit, drawable);
}

void CKvoWorld::Render(CKvoDevice* device)
{
    if (!device)
        return;
    device->BeginFrame();
    device->BeginScene();
    // The one clear made here comes before the first layer; a clear after it would wipe the
    // background layers.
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
    // Answers 0, then 1, and so on. The counter is the next number to hand out, not the number of
    // lights in use.
    return m_lightCount++;
}

void CKvoWorld::FreeLight(int) {}

int CKvoWorld::AllocRenderGraph()
{
    auto* graph = new CKvoRenderGraph;
    graph->SetOwner(this);
    m_renderGraphs.push_back(graph);
    // The count grows in step with the vector, so the old count is the new graph's position: the
    // first call answers 0, and GetRenderGraph(0) finds that graph.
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
    // The sign is tested first, since a negative index would turn into a huge one in the
    // conversion to size_t.
    if (index < 0 || index >= static_cast<int>(m_renderGraphs.size()))
        return nullptr;
    return m_renderGraphs[static_cast<std::size_t>(index)];
}

void CKvoWorld::SetBackgroundColor(std::uint32_t argb)
{
    m_backgroundColor = argb;
    // The new colour shows at the next Render; Update also recounts the triangles and clears the
    // changed state.
    Update();
}

std::uint32_t CKvoWorld::GetBackgroundColor()
{
    return m_backgroundColor;
}
