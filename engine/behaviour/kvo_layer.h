// Layers: self-contained scene passes of a world, each with its own render
// graph (allocated from the world) and camera, placed like a Transform whose
// scale is (1, 1, -1) under the default coordinate convention. CKvoLayer3D is the X3D
// "Layer3D" node, a perspective layer.
#pragma once

#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_transform.h"

class cApplication;
class CKvoCamera;
class CKvoDevice;
class CKvoRenderGraph;

class KVO_API CKvoLayer : public CKvoTransform {
    KVO_DECLARE_CLASS(CKvoLayer)

public:
    ~CKvoLayer() override;

    // Takes a render graph and a light number from the world and makes the
    // camera; without a world nothing happens.
    void Realize() override;
    // The layer's own update pass: pre-traversal, a fresh visitor over its
    // render graph and camera, post-traversal, then the camera.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    CKvoLayer* GetLayer() override;

    virtual void UpdateCamera(CKvoDevice* device) = 0;
    virtual void UpdateBindables();
    // Draws the render graph over what the layers before it drew, with a
    // fresh depth buffer.
    virtual void Render(CKvoDevice* device);
    virtual CKvoCamera* GetCamera();
    virtual bool IsWorldLayer();

    CKvoRenderGraph* GetRenderGraph() const { return m_renderGraph; }
    int GetRenderGraphIndex() const { return m_renderGraphIndex; }
    // The layer's own placement: the Transform matrix, which carries the
    // scale of the coordinate convention.
    const matrix4& GetLayerMatrix() const { return m_matrix; }

protected:
    CKvoLayer();

    cApplication* m_app = nullptr;
    int m_renderGraphIndex = -1;
    CKvoRenderGraph* m_renderGraph = nullptr;
    CKvoCamera* m_camera = nullptr;
    float m_transparency = 0.0f;
    CKvoString* m_type;
    int m_orderCode = 0;
};

class KVO_API CKvoLayer3D : public CKvoLayer {
    KVO_DECLARE_CLASS(CKvoLayer3D)

public:
    CKvoLayer3D() = default;
    ~CKvoLayer3D() override;

    // The clip planes for the content's depth range.
    void UpdateCamera(CKvoDevice* device) override;
    // Near and far distances that hold the layer's box as the camera sees
    // it, limited to the depth buffer's precision.
    virtual void ComputeClipPlanes(double* nearDistance, double* farDistance, int depthCode);

protected:
    bool m_autoOrient = false;
};
