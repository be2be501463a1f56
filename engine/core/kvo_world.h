// The root node of a running world: it keeps the main layer that holds the
// scene, the layers drawn behind and in front of it, the render graphs the
// layers allocate, a light counter and the background colour, and runs the
// frame's traversal and drawing through the layers.
#pragma once

#include <vector>

#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_group.h"

class cApplication;
class CKvoBindableNode;
class CKvoCamera;
class CKvoDevice;
class CKvoDrawable;
class CKvoLayer;
class CKvoNavigationInfo;
class CKvoPickManager;
class CKvoViewpoint;
class CKvoWorldLayer;
class CKvoRenderGraph;
class CKvoScene;
class CKvoUpdateVisitor;

class KVO_API CKvoWorld : public CKvoGroup {
public:
    using LayerList = std::vector<CKvoLayer*, CKvoAllocator<CKvoLayer*>>;

    // Keeps the reference on the scene that the caller hands over and moves
    // the scene's top-level nodes into the main layer; a null scene gives a
    // world with an empty main layer.
    CKvoWorld(cApplication* app, CKvoScene* scene);
    ~CKvoWorld() override;

    void Realize() override;
    void Update() override;
    CKvoWorld* GetWorld() override;
    CKvoScene* GetContainingScene() override;
    CKvoProto* GetProtoContext() override;
    CKvoLayer* GetLayer() override;
    void PreTraverse() override;
    void Traverse(CKvoUpdateVisitor* visitor) override;
    // The world's extent is what the main layer draws: its render graph's
    // box (empty before the first traversal). Screen layers never count. An
    // empty world has radius 0 and centre (0, 0, 0).
    void GetBoundingBox(CKvoBoundingBox* box) override;
    float GetRadius() override;
    void GetObjectCenter(point3* center) override;

    virtual void Render(CKvoDevice* device);
    virtual CKvoDevice* GetDevice();
    // Light numbers are never given back.
    virtual int AllocLight();
    virtual void FreeLight(int index);
    // A new render graph owned by the world; answers its index.
    virtual int AllocRenderGraph();
    virtual cApplication* GetApp();
    virtual CKvoScene* GetScene();
    // The main layer's camera.
    virtual CKvoCamera* GetCamera();
    virtual CKvoRenderGraph* GetRenderGraph(int index);
    virtual void SetBackgroundColor(std::uint32_t argb);
    virtual std::uint32_t GetBackgroundColor();

    // Joins a layer other than the main one: a background layer (order code
    // 1) goes to the front of the background list, so the last added is
    // drawn first; a foreground layer (0) is appended to the foreground
    // list; other codes are ignored.
    virtual void AddLayer(CKvoLayer* layer);
    const LayerList& GetBackgroundLayers() const { return m_backgroundLayers; }
    const LayerList& GetForegroundLayers() const { return m_foregroundLayers; }

    // Answered by the main layer.
    virtual CKvoViewpoint* GetViewpoint();
    virtual CKvoBindableNode* GetBackground();
    virtual CKvoBindableNode* GetFog();
    virtual CKvoNavigationInfo* GetNavigationInfo();
    virtual CKvoPickManager* GetPickManager();
    virtual void AddViewpoint(CKvoViewpoint* viewpoint);
    virtual std::vector<CKvoViewpoint*, CKvoAllocator<CKvoViewpoint*>>* GetViewpoints();
    virtual void BindToViewpoint(CKvoViewpoint* viewpoint);
    virtual void FirstViewpoint();
    virtual void LastViewpoint();
    virtual void NextViewpoint();
    virtual void PreviousViewpoint();
    // The main layer's matrix and centre.
    virtual matrix4* GetMatrix();
    virtual void GetCenter(point3* center);
    virtual void SetSeekMode(bool on);
    bool GetSeekMode() const { return m_seekMode; }
    // With the application's device, through the main layer.
    virtual bool TestCollision(point3 from, point3 to, float radius, point3* hit, point3* normal);
    virtual bool TestTerrain(point3 from, point3 to, float radius, point3* hit);
    virtual bool TestPick(int x, int y, point3* hit, CKvoDrawable** drawable);

    int GetRenderGraphCount() const { return m_renderGraphCount; }
    CKvoWorldLayer* GetWorldLayer() const { return m_mainLayer; }

protected:
    // The main layer's render graph, or null before the layer is realized.
    CKvoRenderGraph* MainRenderGraph() const;

    cApplication* m_app;
    CKvoScene* m_scene;
    CKvoWorldLayer* m_mainLayer;
    int m_triangleCount = 0;
    std::uint32_t m_backgroundColor = 0;
    std::vector<CKvoRenderGraph*, CKvoAllocator<CKvoRenderGraph*>> m_renderGraphs;
    int m_lightCount = 0;
    int m_renderGraphCount = 0;
    LayerList m_backgroundLayers;
    LayerList m_foregroundLayers;
    CKvoLayer* m_appLayer = nullptr;
    bool m_seekMode = false;
};
