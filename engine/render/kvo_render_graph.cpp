/*
 * Draws one frame of a scene graph and keeps the list of drawables whose size follows the screen.
 * A frame applies the default state, lights and fog, resizes the screen drawables, culls, then
 * draws opaque drawables as they come out of the cull while transparent ones wait to be sorted by
 * depth. The resizing comes before culling because it changes matrices and invalidates boxes. List
 * membership is mirrored by a back pointer in each drawable, so adding, removing and destruction
 * must keep both sides in step.
 */
#include "engine/render/kvo_render_graph.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/matrix_inverse.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_viewport.h"

namespace {

// The depth is computed once per drawable and stored, so the sort compares plain floats instead of
// transforming boxes at each comparison.
struct TransparentEntry {
    CKvoDrawable* drawable;
    float key;
};

// The view-space depth of the centre of the drawable's box.
float ViewDepth(CKvoDrawable* drawable, const matrix4& view)
{
    CKvoBoundingBox box = drawable->GetBounds();
    point3 mn(FLT_MAX, FLT_MAX, FLT_MAX), mx(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const point3& p : box.m_points) {
        point3 v = view * p;
        mn.z = std::min(mn.z, v.z);
        mx.z = std::max(mx.z, v.z);
    }
    // Midpoint of the z extent only: a box reaching from z 4 to z 10 gets the key 7.
    return (mn.z + mx.z) * 0.5f;
}

} // namespace

CKvoRenderGraph::CKvoRenderGraph()
    : m_globalLights(new CKvoLightGroup), m_cameraPosition(FLT_MAX, FLT_MAX, FLT_MAX)
{
    m_visible.reserve(1024);
}

CKvoRenderGraph::~CKvoRenderGraph()
{
    // The subtree outlives the graph in its nodes' path instances: it is let
    // go here, while the screen list still exists.
    RemoveAllChildren();
    // The drawables can outlive the graph, so their back pointers are cleared to keep them from
    // reaching a deleted graph.
    for (CKvoDrawable* d : m_screenDrawables)
        d->m_screenGraph = nullptr;
    m_screenDrawables.clear();
    delete m_globalLights;
}

CKvoRenderGraph* CKvoRenderGraph::GetRenderGraph()
{
    return this;
}

CKvoLightGroup* CKvoRenderGraph::GetGlobalLightGroup()
{
    return m_globalLights;
}

int CKvoRenderGraph::GetVisibleCount()
{
    return m_visibleCount;
}

// A drawable is listed by one graph at a time, once; it leaves the list
// when it is detached or deleted, even after the groups between it and the
// graph are gone.
void CKvoRenderGraph::AddScreenDrawable(CKvoDrawable* drawable)
{
    if (!drawable || drawable->m_screenGraph == this)
        return;
    // A drawable has a single back pointer, so the old graph must drop it before this one takes
    // over.
    if (drawable->m_screenGraph)
        drawable->m_screenGraph->RemoveScreenDrawable(drawable);
    m_screenDrawables.push_back(drawable);
    drawable->m_screenGraph = this;
}

void CKvoRenderGraph::RemoveScreenDrawable(CKvoDrawable* drawable)
{
    if (!drawable)
        return;
    m_screenDrawables.remove(drawable);
    // A link to another graph is left intact.
    if (drawable->m_screenGraph == this)
        drawable->m_screenGraph = nullptr;
}

void CKvoRenderGraph::SetLightingFlag(bool on)
{
    m_lighting = on;
}

bool CKvoRenderGraph::GetLightingFlag()
{
    return m_lighting;
}

void CKvoRenderGraph::SetFog(CKvoGraphics::Fog* fog)
{
    // Only the pointer is kept and the destructor does not delete it, so the fog must stay alive
    // until it is replaced or set to null.
    m_fog = fog;
}

CKvoGraphics::Fog* CKvoRenderGraph::GetFog()
{
    return m_fog;
}

void CKvoRenderGraph::UpdateScreenDrawables(CKvoDevice* device, CKvoCamera* camera)
{
    if (!device || !camera)
        return;
    point3 position = camera->GetPosition();
    if (m_cameraValid && position == m_cameraPosition)
        return;
    point3 direction, up;
    camera->GetOrientation(&direction, &up);
    CKvoViewport* viewport = device->GetViewport();
    int w = viewport ? viewport->Width() : device->Width();
    int h = viewport ? viewport->Height() : device->Height();
    float half = static_cast<float>(std::min(w, h)) / 2.0f;
    float t = std::tan(camera->GetFieldOfView() / 2.0f);
    for (CKvoDrawable* d : m_screenDrawables) {
        CKvoRenderState* state = d->GetRenderState();
        matrix4* screen = state->GetScreenMatrix();
        matrix4* effective = state->GetEffectiveMatrix();
        if (!screen || !effective || half <= 0.0f)
            continue;
        const matrix4& m = state->GetMatrix();
        float depth = Dot(m.GetLoc() - position, direction);
        // World size of one pixel at this depth: with a 90 degree field of view t is 1, so an 800
        // by 600 view (half 300) at depth 30 gives 0.1.
        float s = t * depth / half;
        float l0 = m.GetAxis(0).Mag(), l1 = m.GetAxis(1).Mag();
        // Dividing by the axis length cancels the scale already in m: for s 0.1 and length 2, sx
        // is 0.05. A zero axis skips the division.
        float sx = l0 > 0.0f ? s / l0 : s;
        float sy = l1 > 0.0f ? s / l1 : s;
        float sz = (sx + sy) / 2.0f;
        *effective = *screen * matrix4::Scale(point3(sx, sy, sz)) * m;
        d->InvalidateBoundingBox();
    }
    m_cameraPosition = position;
    m_cameraValid = true;
}

void CKvoRenderGraph::Render(CKvoDevice* device, CKvoCamera* camera)
{
    if (!device)
        return;
    m_defaultState.ApplyAll(device, camera);
    CKvoRenderState::SwitchLights(device, nullptr, m_globalLights);
    device->EnableLighting(m_lighting);
    if (m_fog) {
        device->EnableFog(true);
        device->SetFog(m_fog);
    } else {
        device->EnableFog(false);
    }
    UpdateScreenDrawables(device, camera);
    if (m_bounds.IsEmpty())
        GetBoundingBox(nullptr);
    m_visible.clear();
    CKvoFrustum frustum = camera ? camera->GetFrustum() : CKvoFrustum();
    Cull(&frustum, &m_visible);

    matrix4 view = matrix4::Identity;
    if (camera)
        InvertMatrix4(view.m, camera->GetMatrix());

    m_visibleCount = 0;
    // Passed by address through the opaque and then the transparent draws, so each starts from the
    // state the previous one left; the default state was applied above.
    CKvoRenderState* current = &m_defaultState;
    std::vector<TransparentEntry, CKvoAllocator<TransparentEntry>> transparent;
    for (CKvoDrawable* d : m_visible) {
        if (d->GetRenderState()->IsTransparent())
            transparent.push_back({d, ViewDepth(d, view)});
        else
            d->Render(device, &current, camera, 0, 0);
        ++m_visibleCount;
    }
    // Farther (larger view-space z) first; equal depths keep no defined order.
    std::sort(transparent.begin(), transparent.end(),
              [](const TransparentEntry& a, const TransparentEntry& b) { return a.key > b.key; });
    for (const TransparentEntry& e : transparent)
        e.drawable->Render(device, &current, camera, 0, 0);
    // Forces a fresh sizing next frame even if the camera stays put, since drawables, field of
    // view or viewport may have changed.
    m_cameraValid = false;
}
