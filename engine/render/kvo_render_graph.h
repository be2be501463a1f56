// The root of a layer's render graph: it draws the graph with a camera each
// frame (cull against the frustum, opaque drawables in tree order, then
// transparent ones back to front), keeps the global light group of point and
// spot lights, the fog, and the drawables sized in screen pixels.
#pragma once

#include "engine/core/point3.h"
#include "engine/render/kvo_render_state.h"

class CKvoCamera;

class KVO_API CKvoRenderGraph : public CKvoRenderGroup {
public:
    using ScreenList = std::list<CKvoDrawable*, CKvoAllocator<CKvoDrawable*>>;

    CKvoRenderGraph();
    ~CKvoRenderGraph() override;

    CKvoRenderGraph* GetRenderGraph() override;
    // As a group's, after rebuilding an empty box.
    void TestPick(const matrix4* view, point3 start, point3 end, int mode, bool collideOnly,
                  sKvoRenderGraphPickList* list) override;
    void SphereCollide(const matrix4* view, point3 centre, float radius, int mode, bool collideOnly,
                       sKvoRenderGraphPickList* list) override;
    void CapsuleCollide(const matrix4* view, point3 a, point3 b, float radius, int mode, bool collideOnly,
                        sKvoRenderGraphPickList* list) override;

    // The queries as a layer asks them: the screen drawables are sized for
    // the camera first, and hits are compared through the inverse of the
    // camera's matrix.
    virtual void TestPickFromCamera(CKvoDevice* device, CKvoCamera* camera, point3 start, point3 end, int mode,
                                    bool collideOnly, sKvoRenderGraphPickList* list);
    virtual void SphereCollideFromCamera(CKvoDevice* device, CKvoCamera* camera, point3 centre, float radius,
                                         int mode, bool collideOnly, sKvoRenderGraphPickList* list);
    virtual void CapsuleCollideFromCamera(CKvoDevice* device, CKvoCamera* camera, point3 a, point3 b, float radius,
                                          int mode, bool collideOnly, sKvoRenderGraphPickList* list);

    virtual void Render(CKvoDevice* device, CKvoCamera* camera);
    virtual CKvoLightGroup* GetGlobalLightGroup();
    // Drawables drawn in the last frame.
    virtual int GetVisibleCount();
    virtual void AddScreenDrawable(CKvoDrawable* drawable);
    // Every equal entry.
    virtual void RemoveScreenDrawable(CKvoDrawable* drawable);
    virtual void SetLightingFlag(bool on);
    virtual bool GetLightingFlag();
    // Null turns device fog off.
    virtual void SetFog(CKvoGraphics::Fog* fog);
    virtual CKvoGraphics::Fog* GetFog();

    // Gives every screen drawable the matrix that makes one model unit one
    // pixel at its depth; nothing while the camera has not moved since the
    // last update of this frame.
    void UpdateScreenDrawables(CKvoDevice* device, CKvoCamera* camera);

    CKvoRenderState* GetDefaultState() { return &m_defaultState; }
    const ScreenList& GetScreenDrawables() const { return m_screenDrawables; }
    const CKvoDrawableList& GetVisibleList() const { return m_visible; }

private:
    CKvoRenderState m_defaultState;
    CKvoDrawableList m_visible;
    CKvoLightGroup* m_globalLights;
    int m_visibleCount = 0;
    bool m_lighting = true;
    CKvoGraphics::Fog* m_fog = nullptr;
    ScreenList m_screenDrawables;
    bool m_cameraValid = false;
    point3 m_cameraPosition;
};
