// The Layer2D node: an orthographic layer in screen pixels whose box comes
// from its Layout.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_layout.h"
#include "engine/core/kvo_world.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_viewport.h"

constinit CKvoClassMember CKvoLayer2D::m_fieldlayout =
    KvoFieldMember("layout", eSFNode,
                   &KvoGetterOf<static_cast<void (CKvoLayer2D::*)(CKvoNode**)>(&CKvoLayer2D::GetLayout)>,
                   &KvoSetterOf<&CKvoLayer2D::SetLayout>);
constinit CKvoClassMember CKvoLayer2D::m_methodset_layout =
    KvoMethodMember("set_layout", eSFNode, &KvoSetterOf<&CKvoLayer2D::SetLayout>);
constinit CKvoClassMember CKvoLayer2D::m_callbacklayout_changed =
    KvoCallbackMember("layout_changed", eSFNode, &KvoCallbackListOf<&CKvoLayer2D::m_layoutChanged>);

namespace {
CKvoClassMember* layer2DMembers[] = {&CKvoNode::m_fieldmetadata,
                                     &CKvoNode::m_methodset_metadata,
                                     &CKvoNode::m_callbackmetadata_changed,
                                     &CKvoGroup::m_fieldchildren,
                                     &CKvoGroup::m_methodaddChildren,
                                     &CKvoGroup::m_methodremoveChildren,
                                     &CKvoGroup::m_methodset_children,
                                     &CKvoGroup::m_callbackchildren_changed,
                                     &CKvoLayer::m_fieldtransparency,
                                     &CKvoLayer::m_inittype,
                                     &CKvoLayer::m_methodset_transparency,
                                     &CKvoLayer::m_callbacktransparency_changed,
                                     &CKvoLayer2D::m_fieldlayout,
                                     &CKvoLayer2D::m_methodset_layout,
                                     &CKvoLayer2D::m_callbacklayout_changed};

constexpr int kUnitPixel = 2;
constexpr int kModePixel = 1;
constexpr int kModeStretch = 3;
// The depth range of a layer that draws nothing.
constexpr float kEmptyDepth = 10000.0f;
} // namespace

KVO_IMPLEMENT_CLASS(CKvoLayer2D, CKvoLayer, &KvoCreate<CKvoLayer2D>, layer2DMembers,
                    static_cast<std::int32_t>(sizeof layer2DMembers / sizeof layer2DMembers[0]))

CKvoLayer2D::CKvoLayer2D() : m_layout(nullptr)
{
    auto* layout = new CKvoLayout;
    CKvoLayout::Hold(m_layout, layout, this);
    layout->UnRef();
}

CKvoLayer2D::~CKvoLayer2D()
{
    CKvoLayout::Hold(m_layout, nullptr, this);
}

void CKvoLayer2D::Realize()
{
    CKvoLayer::Realize();
    if (!m_camera)
        return;
    m_camera->SetOrthographic(true);
    m_camera->SetOrthoParams(-2, 2, -2, 2, -2, 2);
    // The box is known before the first pass, so that layout groups below,
    // also those below other groups, lay themselves out in it at once.
    if (CKvoDevice* device = Device()) {
        ComputeLayout(device->Width(), device->Height());
        CKvoTransform::Update();
    }
}

void CKvoLayer2D::Update()
{
    if (CKvoDevice* device = Device())
        ComputeLayout(device->Width(), device->Height());
    CKvoTransform::Update();
}

void CKvoLayer2D::ParentChanged(CKvoGroup*)
{
    SetBoundsDirty();
}

void CKvoLayer2D::ChildChanged(CKvoNode*)
{
    SetBoundsDirty();
}

void CKvoLayer2D::UpdateCamera(CKvoDevice* device)
{
    if (!device || !m_camera)
        return;
    CKvoViewport* viewport = device->GetViewport();
    const int width = viewport ? viewport->Width() : device->Width();
    const int height = viewport ? viewport->Height() : device->Height();
    ComputeLayout(width, height);
    // The scale the layout wrote places the children from the next pass.
    if (IsChanged())
        CKvoTransform::Update();
    // The volume keeps its half-pixel margin (a pixel's centre on every
    // whole pixel from the box centre, as Direct3D samples them). OpenGL
    // samples pixels at half-pixel coordinates, where that margin would put
    // the box's edges exactly on pixel centres and leave its edge rows to
    // the rasteriser's tie rule: the camera draws without the margin, so the
    // box covers whole pixels and picking matches what is drawn.
    m_camera->SetOrthoParams(m_volume[0] + 0.5f, m_volume[1] + 0.5f, m_volume[2] - 0.5f, m_volume[3] - 0.5f,
                             m_volume[4], m_volume[5]);
}

void CKvoLayer2D::SetLayout(CKvoNode* layout)
{
    CKvoLayout::Hold(m_layout, layout, this);
    SetChanged();
    m_layoutChanged.CallCallbacks(&m_layout);
}

void CKvoLayer2D::GetBoxSize(float* width, float* height) const
{
    *width = m_boxWidth;
    *height = m_boxHeight;
}

void CKvoLayer2D::GetBoxPixels(float* width, float* height) const
{
    *width = m_boxPixelWidth;
    *height = m_boxPixelHeight;
}

void CKvoLayer2D::ComputeLayout(int width, int height)
{
    if (!IsRealized() || !GetWorld() || width <= 0 || height <= 0)
        return;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const sKvoLayoutValues layout = CKvoLayout::Read(m_layout);
    const float sw = layout.sizeUnits[0] == kUnitPixel ? layout.size.x : w * layout.size.x;
    const float sh = layout.sizeUnits[1] == kUnitPixel ? layout.size.y : h * layout.size.y;
    if (sh < 0.001f || sw < 0.001f)
        return;
    const float ox = layout.offsetUnits[0] == kUnitPixel ? layout.offset.x : w * layout.offset.x;
    const float oy = layout.offsetUnits[1] == kUnitPixel ? layout.offset.y : h * layout.offset.y;
    const float cx = layout.align[0] == 0 ? ox + sw / 2 : layout.align[0] == 1 ? ox + w / 2 : ox + w - sw / 2;
    const float cy = layout.align[1] == 0 ? oy + sh / 2 : layout.align[1] == 1 ? oy + h / 2 : oy + h - sh / 2;
    float sx = layout.scaleMode[0] == kModePixel ? 1.0f : sw;
    float sy = layout.scaleMode[1] == kModePixel ? 1.0f : sh;
    if (layout.scaleMode[0] == kModeStretch)
        sx = sy;
    if (layout.scaleMode[1] == kModeStretch)
        sy = sx;
    const float s = (sx + sy) / 2;
    const point3 scale(sx, sy, -s);
    if (!(scale == m_scale)) {
        m_scale = scale;
        // As a Transform's new scale does: the children are marked for
        // placing again, so that the next pass puts them under the new
        // matrix. Marking the layer changed alone is not enough: the
        // matrix is composed at once and clears that mark, and the pass
        // would keep the children where the first layout (made with the
        // device's size before its first frame, say) put them.
        SetBoundsDirty();
    }
    // The depth of what the layer drew last.
    float zmin = -kEmptyDepth, zmax = kEmptyDepth;
    if (m_renderGraph) {
        CKvoBoundingBox box;
        m_renderGraph->GetBoundingBox(&box);
        point3 corners[8];
        box.GetCorners(corners);
        float lo = FLT_MAX, hi = -FLT_MAX;
        for (const point3& c : corners) {
            lo = std::min(lo, c.z);
            hi = std::max(hi, c.z);
        }
        if (!(hi < lo) && std::fabs(lo) <= 1e19f) {
            zmin = lo;
            zmax = hi;
        }
    }
    const float margin = std::max(zmax - 0.001f * zmin, 0.0001f);
    const float boxW = sw / sx, boxH = sh / sy;
    const bool changed = std::fabs(boxW - m_boxWidth) > 1e-6f || std::fabs(boxH - m_boxHeight) > 1e-6f ||
                         std::fabs(sw - m_boxPixelWidth) > 1e-6f || std::fabs(sh - m_boxPixelHeight) > 1e-6f;
    m_boxWidth = boxW;
    m_boxHeight = boxH;
    m_boxPixelWidth = sw;
    m_boxPixelHeight = sh;
    m_volume[0] = -cx - 0.5f;
    m_volume[1] = w - cx - 0.5f;
    m_volume[2] = -cy + 0.5f;
    m_volume[3] = h - cy + 0.5f;
    m_volume[4] = s * (zmin - margin);
    m_volume[5] = s * (zmax + margin);
    if (changed)
        NotifyChildren();
}
