// Layers: self-contained scene passes of a world, each with its own render
// graph (allocated from the world), camera, pick manager, stacks of bound
// Background, Fog, NavigationInfo and Viewpoint nodes and list of
// viewpoints, placed like a Transform whose scale is (1, 1, -1) under the
// default coordinate convention. CKvoLayer3D is the X3D "Layer3D" node, a
// perspective layer; CKvoLayer2D is "Layer2D", an orthographic layer in
// screen pixels placed by its Layout.
#pragma once

#include <vector>

#include "engine/core/matrix4.h"
#include "engine/nodes/kvo_transform.h"

class cApplication;
class CKvoBindableNode;
class CKvoCamera;
class CKvoDevice;
class CKvoDrawable;
class CKvoNavigationInfo;
class CKvoPickManager;
class CKvoRenderGraph;
class CKvoViewpoint;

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
    using ViewpointList = std::vector<CKvoViewpoint*, CKvoAllocator<CKvoViewpoint*>>;

    static CKvoClassMember m_fieldtransparency;
    static CKvoClassMember m_inittype;
    static CKvoClassMember m_methodset_transparency;
    static CKvoClassMember m_callbacktransparency_changed;

    ~CKvoLayer() override;

    // Takes a render graph and a light number from the world, makes the
    // camera and the pick manager and joins the world's layers; without a
    // world nothing happens.
    void Realize() override;
    // The layer's own update pass: pre-traversal, a fresh visitor over its
    // render graph and camera, post-traversal, the bound nodes, the camera
    // and the pointer ray. Only the world runs it: a layer met inside
    // another layer's pass is left to the world.
    void Traverse(CKvoUpdateVisitor* visitor) override;
    // Only within the layer's own pass: the pass of the layer that holds
    // this one as a child would otherwise take its changes and its first
    // pass (the building of its render groups) before its own pass ran.
    void PreTraverse() override;
    void PostTraverse() override;
    CKvoLayer* GetLayer() override;
    bool IsSeparateLayer() override { return true; }

    // The four setters store the bound node only.
    virtual void SetBoundBackground(CKvoBindableNode* node);
    virtual void SetBoundFog(CKvoBindableNode* node);
    virtual void SetBoundNavigationInfo(CKvoNavigationInfo* node);
    virtual void SetBoundViewpoint(CKvoViewpoint* node);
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
    // The tops of the four bindable classes, or null.
    virtual CKvoBindableNode* TopBackground();
    virtual CKvoBindableNode* TopFog();
    virtual CKvoNavigationInfo* TopNavigationInfo();
    virtual CKvoViewpoint* TopViewpoint();
    // Stores the new top of the class's stack as the bound node.
    virtual void UpdateBound(CKvoClass* cls);
    // Drops the listed viewpoints that have moved to another layer.
    virtual void PruneViewpoints();
    virtual void UpdateCamera(CKvoDevice* device) = 0;
    virtual void UpdateBindables();
    // Draws the render graph over what the layers before it drew, with a
    // fresh depth buffer.
    virtual void Render(CKvoDevice* device);
    virtual void AddViewpoint(CKvoViewpoint* viewpoint);
    virtual ViewpointList* GetViewpoints();
    virtual void BindToViewpoint(CKvoViewpoint* viewpoint);
    virtual bool TestCollision(CKvoDevice* device, point3 from, point3 to, float radius, point3* hit,
                               point3* normal);
    virtual bool TestTerrain(CKvoDevice* device, point3 from, point3 to, float radius, point3* hit);
    virtual bool TestPick(CKvoDevice* device, int x, int y, point3* hit, CKvoDrawable** drawable);
    // The pointer pass of the frame: fills the pick manager with the hits
    // under the pointer and answers whether there was one.
    virtual bool Pick();
    virtual void ReleasePickManager();
    virtual CKvoCamera* GetCamera();
    virtual CKvoPickManager* GetPickManager();
    virtual bool IsWorldLayer();
    virtual CKvoBindableNode* GetBackground();
    virtual CKvoBindableNode* GetFog();
    virtual CKvoNavigationInfo* GetNavigationInfo();
    virtual CKvoViewpoint* GetViewpoint();

    // Takes the node out of every stack wherever it sits; where it was the
    // top, the node below is bound. A bindable node calls it when it is
    // destroyed.
    void RemoveBindable(CKvoBindableNode* node);

    void SetTransparency(float value);
    float GetTransparency() const { return m_transparency; }
    void SetType(CKvoString* type);
    CKvoString* GetType() const { return m_type; }
    // 1 for a background layer, 0 for a foreground one; set at realize.
    int GetOrderCode() const { return m_orderCode; }

    CKvoRenderGraph* GetRenderGraph() const { return m_renderGraph; }
    int GetRenderGraphIndex() const { return m_renderGraphIndex; }
    // The layer's own placement: the Transform matrix, which carries the
    // scale of the coordinate convention.
    const matrix4& GetLayerMatrix() const { return LocalMatrix(); }

protected:
    CKvoLayer();
    CKvoDevice* Device();

    cApplication* m_app = nullptr;
    int m_renderGraphIndex = -1;
    CKvoRenderGraph* m_renderGraph = nullptr;
    CKvoCamera* m_camera = nullptr;
    CKvoPickManager* m_pickManager = nullptr;
    float m_transparency = 0.0f;
    CKvoString* m_type;
    int m_orderCode = 0;
    bool m_inOwnPass = false;
    CKvoBindableNode* m_background = nullptr;
    CKvoBindableNode* m_fog = nullptr;
    CKvoNavigationInfo* m_navigationInfo = nullptr;
    CKvoViewpoint* m_viewpoint = nullptr;
    ViewpointList m_viewpoints;
    BindableStackList m_bindableStacks;
    CKvoCallbackList m_transparencyChanged;

private:
    bool HoldsBindable(CKvoBindableNode* node) const;
    // Clears the node's memory of this layer once no stack holds it.
    void ReleaseWhenUnstacked(CKvoBindableNode* node);
};

class KVO_API CKvoLayer3D : public CKvoLayer {
    KVO_DECLARE_CLASS(CKvoLayer3D)

public:
    static CKvoClassMember m_fieldautoOrient;
    static CKvoClassMember m_methodset_autoOrient;
    static CKvoClassMember m_callbackautoOrient_changed;

    CKvoLayer3D() = default;
    ~CKvoLayer3D() override;

    // The orientation of the world's camera when autoOrient is set, and the
    // clip planes for the content's depth range.
    void UpdateCamera(CKvoDevice* device) override;
    // Near and far distances that hold the layer's box as the camera sees
    // it, limited by the bound NavigationInfo and the depth buffer's
    // precision.
    virtual void ComputeClipPlanes(double* nearDistance, double* farDistance, int depthCode);

    void SetAutoOrient(bool value);
    bool GetAutoOrient() const { return m_autoOrient; }

protected:
    bool m_autoOrient = false;
    CKvoCallbackList m_autoOrientChanged;
};

class KVO_API CKvoLayer2D : public CKvoLayer {
    KVO_DECLARE_CLASS(CKvoLayer2D)

public:
    static CKvoClassMember m_fieldlayout;
    static CKvoClassMember m_methodset_layout;
    static CKvoClassMember m_callbacklayout_changed;

    CKvoLayer2D();
    ~CKvoLayer2D() override;

    // The layer's realize, then an orthographic camera.
    void Realize() override;
    // The layout, then the Transform's matrix with the scale it wrote.
    void Update() override;
    void ParentChanged(CKvoGroup* group) override;
    void ChildChanged(CKvoNode* child) override;
    // The layout again, then the orthographic volume.
    void UpdateCamera(CKvoDevice* device) override;

    // Holds a reference on the new Layout node.
    void SetLayout(CKvoNode* layout);
    void GetLayout(CKvoNode** out) { *out = m_layout; }
    CKvoNode* GetLayout() const { return m_layout; }
    // The box of the layout in the children's units and in pixels, read by
    // nested layout groups.
    void GetBoxSize(float* width, float* height) const;
    void GetBoxPixels(float* width, float* height) const;
    // left, right, bottom, top, near, far.
    const float* GetVolume() const { return m_volume; }

protected:
    // Places the layout box in a viewport of width × height pixels.
    void ComputeLayout(int width, int height);

    CKvoNode* m_layout;
    float m_boxWidth = 1, m_boxHeight = 1;
    float m_boxPixelWidth = 1, m_boxPixelHeight = 1;
    float m_volume[6] = {1, 0, 1, 0, 1, 0};
    CKvoCallbackList m_layoutChanged;
};
