// The root node of a running world: it keeps the main layer that holds the
// scene, the layers drawn behind and in front of it, the render graphs the
// layers allocate, a light counter and the background colour, and runs the
// frame's traversal and drawing through the layers.
#pragma once

#include <vector>

#include "engine/nodes/kvo_group.h"

class cApplication;
class CKvoCamera;
class CKvoDevice;
class CKvoLayer;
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

    int GetRenderGraphCount() const { return m_renderGraphCount; }

protected:
    cApplication* m_app;
    CKvoScene* m_scene;
    CKvoLayer* m_mainLayer;
    int m_triangleCount = 0;
    std::uint32_t m_backgroundColor = 0xFF000000u;
    std::vector<CKvoRenderGraph*, CKvoAllocator<CKvoRenderGraph*>> m_renderGraphs;
    int m_lightCount = 0;
    int m_renderGraphCount = 0;
    LayerList m_backgroundLayers;
    LayerList m_foregroundLayers;
    CKvoLayer* m_appLayer = nullptr;
    bool m_seekMode = false;
};
