// The layer drawing: a Layer2D group placed over the window in pixel
// coordinates by its Layout fields, the frame of a layer, and the view's
// editor background image kept as a Layer2D of its own.
#include <GL/gl.h>

#include <cmath>

#include "studio/document/tool_mode.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/rgb_image.h"
#include "studio/shell/studio_app.h"
#include "studio/view/draw_gl.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// DrawLayer tests only for kUnitsPixel and takes any other unit value as a fraction of the drawing
// area; kUnitsFraction is what ComputeBackgroundLayerSize writes.
constexpr int kUnitsFraction = 1;
constexpr int kUnitsPixel = 2;
// In DrawLayer, a scale mode that is neither of these two makes one unit of that axis as long as
// the layer's side in pixels.
constexpr int kScaleModePixel = 1;
constexpr int kScaleModeStretch = 3;

}  // namespace

// The same loop is drawn twice, first white and 3 wide, then black and 1 wide, which leaves a
// black line with a white edge that shows on light and dark pictures alike. The corners are in the
// pixel coordinates DrawLayer sets up, so its projection must be in place first.
void CVrmlView::DrawLayerFrame(float x0, float y0, float x1, float y1) {
  ZorvDrawGL& gl = DrawGL();
  gl.Disable(GL_LIGHTING);
  for (int pass = 0; pass < 2; ++pass) {
    gl.LineWidth(pass == 0 ? 3.0f : 1.0f);
    gl.Color3d(pass == 0 ? 1 : 0, pass == 0 ? 1 : 0, pass == 0 ? 1 : 0);
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex3f(x0, y0, 0);
    gl.Vertex3f(x1, y0, 0);
    gl.Vertex3f(x1, y1, 0);
    gl.Vertex3f(x0, y1, 0);
    gl.End();
  }
  // Line width and lighting are context state, so both are put back for whatever is drawn next.
  gl.LineWidth(1.0f);
  SetLightingState();
}

// Returns the view state as it was before the layer changed it, or null when nothing was saved: no
// view, not a Layer2D, or no usable size. This method does not put the state back itself, so the
// returned object is the caller's means to do it.
CViewData* CGroup::DrawLayer(CVrmlView* view, int flags) {
  if (!view) return nullptr;
  // Clearing only the depth lets the layer cover what is already drawn, whatever its depth, while
  // the colours stay. Either of the two low flag bits suppresses this.
  if (!(flags & 3) && view->m_nViewKind == kViewKind3D && view->m_hRC && view->m_hRC->IsCurrent())
    ViewGL().Clear(GL_DEPTH_BUFFER_BIT);
  bool keepProjection = (flags & 1) != 0;
  CViewData* saved = nullptr;
  if (IsLayer2D()) {
    CGroupSettings& extra = Extra();
    const bool simulating = g_nSimulationState != 0;
    // While editing, a margin of 2 pixels on each side and 14 at the top are left out; a running
    // simulation uses the whole window. A client area of 804 by 616 gives 800 by 600 when editing.
    const double m = simulating ? 0 : 2, t = simulating ? 0 : 14;
    const double vw = view->m_nClientWidth - 2 * m, vh = view->m_nClientHeight - t - m;
    // With an empty area or size the view and the node's transform stay untouched, which also
    // keeps the divisions by kx and ky below away from zero.
    if (vw > 1e-7 && vh > 1e-7 && extra.m_Size[0] > 1e-7 && extra.m_Size[1] > 1e-7) {
      saved = new CViewData();
      // The save has to come before the camera fields are overwritten below.
      view->SaveViewData(saved);
      const double W = extra.m_SizeUnits[0] == kUnitsPixel ? extra.m_Size[0] : extra.m_Size[0] * vw;
      const double H = extra.m_SizeUnits[1] == kUnitsPixel ? extra.m_Size[1] : extra.m_Size[1] * vh;
      const double ox = extra.m_OffsetUnits[0] == kUnitsPixel ? extra.m_Offset[0] : extra.m_Offset[0] * vw;
      const double oy = extra.m_OffsetUnits[1] == kUnitsPixel ? extra.m_Offset[1] : extra.m_Offset[1] * vh;
      view->m_dPixelsPerUnit = 1;
      view->m_bOrthographic = 1;
      view->m_bSimulationCamera = 0;
      SetIdentityMatrix(view->m_viewMatrix);
      // Gives the layer's centre on one axis: 0 puts it at the low end, 1 in the middle, other
      // values at the high end. With size 200, area 800 and margin 2 the centres are 102, 402 and
      // 702.
      auto anchor = [&](int align, double size, double area) {
        return align == 0 ? size / 2 + m : align == 1 ? area / 2 + m : m + area - size / 2;
      };
      const double cx = anchor(extra.m_Align[0], W, vw), cy = anchor(extra.m_Align[1], H, vh);
      double kx = 1, ky = 1;
      // With both axes on stretch, the shorter side sets one common scale, so shapes keep their
      // proportions: W 800 and H 600 give a scale of 600 and a region of 1.33 by 1 units.
      if (extra.m_ScaleMode[0] == kScaleModeStretch && extra.m_ScaleMode[1] == kScaleModeStretch) {
        kx = ky = std::fmin(W, H);
      } else {
        if (extra.m_ScaleMode[0] != kScaleModePixel) kx = W;
        if (extra.m_ScaleMode[1] != kScaleModePixel) ky = H;
        // A single stretched axis takes over the scale of the other one, so this must follow the
        // two lines that set kx and ky.
        if (extra.m_ScaleMode[0] == kScaleModeStretch) kx = ky;
        if (extra.m_ScaleMode[1] == kScaleModeStretch) ky = kx;
      }
      const double zero[3] = {0, 0, 0};
      const double noRotation[4] = {0, 1, 0, 0};
      const double one[3] = {1, 1, 1};
      // The Transform above the layer is reset to identity, as its own placement would otherwise
      // be added to the pixel placement computed here.
      if (CGroup* carrier = FindTransform(); carrier && carrier != this && !carrier->m_bIdentity)
        carrier->SetNodeTransform(zero, noRotation, zero, one, 0, 1);
      // Subtracting the client height moves y into the range from minus the height to 0. In a 616
      // pixel high window a centred layer of height 600 has cy 302 and lands at -314, covering
      // -614 to -14.
      const double translation[3] = {cx + ox, cy + oy - view->m_nClientHeight, 0};
      const double scale[3] = {kx, ky, kx + ky};
      // The region's size in pixels and in the layer's own units, for the
      // Layout groups inside.
      extra.m_LayoutRegion[0] = W / kx;
      extra.m_LayoutRegion[1] = H / ky;
      extra.m_LayoutRegion[2] = W;
      extra.m_LayoutRegion[3] = H;
      if (flags & 4) {
        view->SetupProjection(true);
        view->UpdateHeadlight();
        view->DrawLayerFrame(static_cast<float>(translation[0] - W / 2), static_cast<float>(translation[1] - H / 2),
                             static_cast<float>(translation[0] + W / 2), static_cast<float>(translation[1] + H / 2));
        // Drawing the frame has used the projection, so it is set up again at the end even if the
        // caller asked to keep it.
        keepProjection = false;
      }
      SetNodeTransform(translation, noRotation, zero, scale, 0, 1);
    }
  }
  if (!keepProjection && view->m_nViewKind == kViewKind3D && view->m_hRC && view->m_hRC->IsCurrent()) {
    view->SetupProjection(true);
    view->UpdateHeadlight();
  }
  return saved;
}

bool ComputeBackgroundLayerSize(int fitMode, double imageWidth, double imageHeight, double areaWidth,
                                double areaHeight, double* size, int* units) {
  // Written as negated comparisons so that a NaN is refused along with zero and negative sizes.
  // The outputs are then left unset.
  if (!(imageWidth > 0) || !(imageHeight > 0) || !(areaWidth > 0) || !(areaHeight > 0)) return false;
  // The picture's height-to-width ratio relative to that of the area. A 1600 by 800 picture in an
  // 800 by 600 area gives 0.5 / 0.75 = 0.667, a picture flatter than the area.
  const double r = (imageHeight / imageWidth) / (areaHeight / areaWidth);
  units[0] = units[1] = kUnitsFraction;
  size[0] = size[1] = 1;
  switch (fitMode) {
    // Fits the whole picture inside the area: with r 0.667 the size is 1 by 0.667, or 800 by 400
    // pixels.
    case 0:
      if (r > 1) size[0] = 1 / r; else size[1] = r;
      break;
    // Covers the whole area and lets the picture run over: with r 0.667 the width becomes 1.5, or
    // 1200 by 600 pixels.
    case 1:
      if (r <= 1) size[0] = 1 / r; else size[1] = r;
      break;
    // Keeps the full width and lets the height follow; case 4 does the reverse.
    case 3:
      size[1] = r;
      break;
    case 4:
      size[0] = 1 / r;
      break;
    case 5:
      size[0] = imageWidth;
      size[1] = imageHeight;
      units[0] = units[1] = kUnitsPixel;
      break;
    // Other modes keep 1 by 1, which fills the area without regard to the picture's proportions.
    default:
      break;
  }
  return true;
}

namespace {

// The background layer holds a Transform with one Shape whose first texture
// shows the picture; null when the chain is broken.
CImageTexture* BackgroundLayerTexture(CGroup* layer) {
  auto* first = layer->m_Children.IsEmpty() ? nullptr : static_cast<CNode__*>(layer->m_Children.GetHead());
  if (!first || !first->IsTransformGroup()) return nullptr;
  CNode__* shapeNode = first->ResolveLinkedNode();
  if (!shapeNode || !shapeNode->AsShape()) return nullptr;
  CAppearance* appearance = static_cast<CShape*>(shapeNode)->m_pAppearance;
  if (!appearance || appearance->m_Textures.IsEmpty()) return nullptr;
  return static_cast<CImageTexture*>(appearance->m_Textures.GetHead());
}

}  // namespace

// A lookup only: unlike UpdateBackgroundLayer it neither creates nor changes the layer, and it
// gives null when a link of the chain is absent.
CMovieTextureRenderer* CVrmlView::GetBackgroundMovie() {
  CVrmlDoc* doc = GetDocument();
  CGroup* layer = doc && m_nLayerId != 0 ? doc->FindViewLayerGroup(m_nLayerId) : nullptr;
  CImageTexture* texture = layer && layer->IsLayer2D() && m_viewDepBackground.m_bMovie ? BackgroundLayerTexture(layer) : nullptr;
  return texture && texture->m_pImage ? texture->m_pImage->m_pMovie : nullptr;
}

// Brings the layer in line with the view's background record: removes it when hidden, creates it
// from the template when first needed, then passes on file, movie flag and size. Repeated calls
// write only what differs. The result is the movie's renderer, or null for a still picture or when
// a step cannot be done.
CMovieTextureRenderer* CVrmlView::UpdateBackgroundLayer() {
  CVrmlDoc* doc = GetDocument();
  CGroup* root = doc ? doc->m_pRootGroup : nullptr;
  // The scene's layers are top-level nodes (children of the group the root
  // Transform carries), each in a Transform of its own as the layers the
  // user creates are; the view's own carries its layer identifier, which a
  // view made without the studio (0, as every ordinary group has) lacks.
  CNode__* topNode = root ? root->ResolveLinkedNode() : nullptr;
  CGroup* top = topNode ? topNode->AsGroup() : nullptr;
  if (!top || m_nLayerId == 0) return nullptr;
  CGroup* layer = doc->FindViewLayerGroup(m_nLayerId);
  if (layer && !layer->IsLayer2D()) return nullptr;
  CViewDepBackground& record = m_viewDepBackground;
  if (layer && !record.m_bShow) {
    CNode__* carrier = layer->GetParent();
    // The layer goes together with the Transform made for it below, so that no empty Transform
    // stays in the scene.
    CNode__* doomed = carrier && carrier->IsTransformGroup() && carrier->GetLinkedNode() == layer ? carrier : layer;
    doomed->DetachFromParent();
    delete doomed;
    return nullptr;
  }
  if (!layer) {
    if (!record.m_bShow) return nullptr;
    CString folder;
    if (CStudioApp* app = CStudioApp::Get()) folder = app->m_installDir;
    CString path = folder + "stf/ViewDepLayer.tvx";
    CNode__* loaded = doc->MergeWorldFile(path.GetString(), 0x200);
    CGroup* wrapper = loaded ? loaded->AsGroup() : nullptr;
    if (wrapper && !wrapper->m_Children.IsEmpty()) {
      auto* first = static_cast<CNode__*>(wrapper->m_Children.GetHead());
      if (first && first->IsLayer2D()) {
        // The template's root carries the layer as its top group: the layer
        // leaves the root's list and link before the root is deleted.
        wrapper->m_Children.RemoveHead();
        if (wrapper->m_pLinkedNode == first) wrapper->m_pLinkedNode = nullptr;
        first->SetParent(nullptr);
        double identity[12];
        SetIdentityMatrix(identity);
        new CGroup(identity, top, first);
        layer = first->AsGroup();
        layer->m_nOwningView = m_nLayerId;
      }
    }
    // Runs whether or not the layer was taken out, so a template of the wrong form is released as
    // well.
    delete loaded;
    if (!layer) return nullptr;
  }
  CImageTexture* texture = BackgroundLayerTexture(layer);
  if (!texture) return nullptr;
  bool changed = false;
  const int movieFlag = record.m_bMovie ? kTextureMovie : 0;
  // Only the movie bit is compared and replaced; the other texture flags, such as the repeat bits,
  // survive.
  if ((texture->m_nTextureFlags & kTextureMovie) != movieFlag) {
    texture->m_nTextureFlags = (texture->m_nTextureFlags & ~kTextureMovie) | movieFlag;
    changed = true;
  }
  if (texture->m_strUrls[0] != record.m_strFile) {
    texture->m_strUrls[0] = record.m_strFile;
    changed = true;
  }
  if (changed) texture->LoadImage(doc);
  RGBImageRec* image = texture->m_pImage;
  if (!image) return nullptr;
  // A movie shows the record's position, unless the key-frame editor's
  // timeline is in charge of it.
  if (record.m_bMovie && image->m_pMovie && !doc->GetKeyEditAnimation())
    image->m_pMovie->SeekMovieToFraction(record.m_dMovieTime, this);
  // The source size is preferred because it carries the proportions of the picture itself; the
  // stored size serves when it is not known.
  const double w0 = image->m_nSourceWidth > 0 ? image->m_nSourceWidth : image->m_nWidth;
  const double h0 = image->m_nSourceHeight > 0 ? image->m_nSourceHeight : image->m_nHeight;
  double size[2];
  int units[2];
  // The 4 and 16 pixels are the editing margins of DrawLayer, 2 + 2 across and 14 + 2 down.
  if (ComputeBackgroundLayerSize(record.m_nFitMode, w0, h0, m_nClientWidth - 4, m_nClientHeight - 16, size, units)) {
    for (int i = 0; i < 2; ++i) {
      // The tolerance keeps rounding differences from marking the layer as modified on each
      // update.
      if (std::fabs(layer->Extra().m_Size[i] - size[i]) > 1e-7) {
        layer->Extra().m_Size[i] = size[i];
        layer->SetModified(1);
      }
      if (layer->Extra().m_SizeUnits[i] != units[i]) {
        layer->Extra().m_SizeUnits[i] = units[i];
        layer->SetModified(1);
      }
    }
  }
  return record.m_bMovie ? image->m_pMovie : nullptr;
}
