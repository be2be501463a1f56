// Layers: self-contained scene passes of a world, each with its own render
// graph (allocated from the world) and camera, placed like a Transform whose
// scale is (1, 1, -1) under the default coordinate convention. CKvoLayer3D is the X3D
// "Layer3D" node, a perspective layer.
#pragma once

#include <vector>

#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_transform.h"

class cApplication;
class CKvoBindableNode;
class CKvoCamera;
class CKvoDevice;
class CKvoRenderGraph;

// The stack of bound nodes of one bindable class in a layer: the top is the
// bound one. The nodes are not reference-held.
struct KVO_API sKvoBindableStack : public CKvoAllocated {
    CKvoClass* cls = nullptr;
    std::vector<CKvoBindableNode*, CKvoAllocator<CKvoBindableNode*>> nodes;
};

class KVO_API CKvoLayer : public CKvoTransform {
    KVO_DECLARE_CLASS(CKvoLayer)

public:
    using BindableStackList = std::vector<sKvoBindableStack*, CKvoAllocator<sKvoBindableStack*>>;

    ~CKvoLayer() override;

    // Takes a render graph and a light number from the world and makes the
    // camera; without a world nothing happens.
    void Realize() override;
    // The layer's own update pass: pre-traversal, a fresh visitor over its
    // render graph and camera, post-traversal, then the camera.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    CKvoLayer* GetLayer() override;

    // Bindable stacks, one per class record. Pushing unbinds the previous
    // top and makes the node the top (a node already on the stack moves
    // up); popping takes the node off only when it is the top, then binds
    // the top left.
    virtual void PushBindable(CKvoBindableNode* node, CKvoClass* cls);
    virtual void PopBindable(CKvoBindableNode* node, CKvoClass* cls);
    // The top of the class's stack, or null.
    virtual CKvoBindableNode* GetBindableTop(CKvoClass* cls);
    virtual sKvoBindableStack* CreateBindableStack(CKvoClass* cls);
    // The entry of that class record, or null.
    virtual sKvoBindableStack* FindBindableStack(CKvoClass* cls);
    // Takes the node out of every stack wherever it sits; where it was the
    // top, the node below is bound. A bindable node calls it when it is
    // destroyed.
    virtual void RemoveBindable(CKvoBindableNode* node);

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
    BindableStackList m_bindableStacks;

private:
    bool HoldsBindable(CKvoBindableNode* node) const;
    // Clears the node's memory of this layer once no stack holds it.
    void ReleaseWhenUnstacked(CKvoBindableNode* node);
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
