// The markers of the nodes without geometry: the range of a light, the
// frustum of a viewpoint, the ellipsoids of a sound and the shape of a
// sensor, drawn as wires while the node is the current node. Their 3-D
// icons are drawn from the document's icon models once those exist; a
// missing model draws no icon.
#include <GL/gl.h>

#include <cmath>

#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/view/circle_tables.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// The common start of a marker drawing: nothing for a node hidden in the
// scene or in this view, nor for one whose display option is off unless it
// is selected (the icon options of the animation and the background hold
// even then). The icon is drawn when its option is on; the extras follow
// (true, lighting off) only for a selected node with a drawable parent.
bool DrawMarkerStart(CNode__* node, CVrmlView* view, int flags, bool option, bool iconOption, int model,
                     bool optionEvenWhenSelected = false) {
  // The wires and icons belong to the 3-D view; the other view kinds get nothing.
  if (!view || view->m_nViewKind != kViewKind3D) return false;
  if ((node->m_nFlags & kNodeFlagHidden) || (view->GetNodeDisplayFlags(node) & 0x10)) return false;
  CVrmlDoc* doc = view->GetDocument();
  // Being the current node is not enough: outline and pick passes count as unselected, so the
  // wires cannot be picked, while an icon whose option is on is still drawn in them.
  const bool selected = doc && doc->m_pCurrentNode == node && !(flags & kDrawOutline) && !view->m_nPickMode;
  // With the option off, a selected light goes on to its wires without an icon, whereas a node
  // passing optionEvenWhenSelected stops here.
  if (!option && (!selected || optionEvenWhenSelected)) return false;
  // The index is checked against the model table before use; an empty slot is then passed over by
  // DrawIconModel.
  if (option && iconOption && doc && model >= 0 && model < CVrmlDoc::kSupportModelCount)
    DrawIconModel(doc->m_pSupportModels[model], view, flags, 1.0);
  if (!selected || view->GetHighlightState(node->GetParent(), flags) < 0) return false;
  DrawGL().Disable(GL_LIGHTING);
  return true;
}

// The diagonal of the root's bounding box, used to bound the light markers; 0 when there is no
// document or root group.
double SceneDiagonal(CVrmlView* view) {
  CVrmlDoc* doc = view->GetDocument();
  CGroup* root = doc ? doc->m_pRootGroup : nullptr;
  return root ? VectorLength(3, root->m_BBoxSize) : 0.0;
}

void Loops(ZorvDrawGL& gl, double radiusAtOne, double depthAtOne) {
  const double* c = CircleTables::Cos(16);
  const double* s = CircleTables::Sin(16);
  for (int k = 1; k <= 5; ++k) {
    double f = 0.2 * k;
    gl.Begin(GL_LINE_LOOP);
    for (int i = 0; i < 16; ++i) gl.Vertex3d(f * radiusAtOne * c[i], f * radiusAtOne * s[i], -f * depthAtOne);
    gl.End();
  }
}

// The angle is measured from the negative z axis to the side, and length runs along the side, not
// the axis. For 30 degrees and length 10 the rim has radius 5 at depth 8.66.
void Cone(ZorvDrawGL& gl, double angle, double length) {
  const double* c = CircleTables::Cos(16);
  const double* s = CircleTables::Sin(16);
  const double R = std::sin(angle) * length, D = std::cos(angle) * length;
  gl.Begin(GL_LINES);
  for (int i = 0; i < 16; ++i) {
    gl.Vertex3d(0, 0, 0);
    gl.Vertex3d(R * c[i], R * s[i], -D);
  }
  gl.End();
  Loops(gl, R, D);
}

}  // namespace

void DrawIconModel(CNode__* model, CVrmlView* view, int flags, double scale) {
  // An icon model may itself hold nodes that draw icons; the flag stops such a nested call from
  // drawing icons within icons.
  if (!model || !view || view->m_bDrawingIcon) return;
  ZorvDrawGL& gl = DrawGL();
  // About 12 pixels (times the icon scale) whatever the zoom, at the node's
  // place and in its orientation.
  const double size = view->GetPixelSize(nullptr, true) * scale * 12;
  gl.PushMatrix();
  float m[16];
  gl.GetFloatv(GL_MODELVIEW_MATRIX, m);
  // In GL's column order the first three columns are the node's axes. Each is brought to the
  // length of size, which removes zoom and node scale but keeps direction; a column of length 2
  // with size 0.5 is multiplied by 0.25. The fourth column, the position, is left alone.
  for (int c = 0; c < 3; ++c) {
    float* column = m + 4 * c;
    const double length = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
    // A collapsed axis would divide by zero, so it is only multiplied by size and stays
    // practically zero.
    const double factor = length > 1e-20 ? size / length : size;
    for (int k = 0; k < 3; ++k) column[k] = static_cast<float>(column[k] * factor);
  }
  gl.LoadMatrixf(m);
  view->m_bDrawingIcon = 1;
  model->Draw(view, flags);
  view->m_bDrawingIcon = 0;
  gl.PopMatrix();
}

void CLight::Draw(CVrmlView* view, int flags) {
  const int icon = m_nLightType == kLightDirectional ? CVrmlDoc::kModelDirectionalLight
                   : m_nLightType == kLightSpot      ? CVrmlDoc::kModelSpotLight
                                                     : CVrmlDoc::kModelPointLight;
  // The check has to stand here as well as in DrawMarkerStart, since the call below already reads
  // the view's options to pass them on.
  if (!view) return;
  if (!DrawMarkerStart(this, view, flags, view->m_bShowViewpointLightIcons, true, icon)) return;
  ZorvDrawGL& gl = DrawGL();
  // The scene's diagonal is the length for a directional light and the upper limit for the other
  // two.
  double L = SceneDiagonal(view);
  const double p = view->GetPixelSize(nullptr, true);
  switch (m_nLightType) {
    case kLightDirectional: {
      gl.Color3d(0.8, 0.8, 0.8);
      // The tube is 15 pixels in radius at each zoom, as it shows a direction and not a range.
      const double r = p * 15;
      const double* c = CircleTables::Cos(16);
      const double* s = CircleTables::Sin(16);
      gl.Begin(GL_LINES);
      for (int i = 0; i < 16; ++i) {
        gl.Vertex3d(r * c[i], r * s[i], 0);
        gl.Vertex3d(r * c[i], r * s[i], -L);
      }
      gl.End();
      for (int k = 1; k <= 5; ++k) {
        gl.Begin(GL_LINE_LOOP);
        for (int i = 0; i < 16; ++i) gl.Vertex3d(r * c[i], r * s[i], -0.2 * k * L);
        gl.End();
      }
      break;
    }
    case kLightSpot:
      // A range beyond the scene is cut back to it: in a scene of diagonal 40 a radius of 100
      // draws as 40, a radius of 10 as 10.
      if (m_dRadius <= L) L = m_dRadius;
      gl.Color3d(0.8, 0.8, 1.0);
      // The bluish cone shows the cut-off angle, the greenish one the beam width; both sides have
      // the same length L.
      Cone(gl, m_dCutOffAngle, L);
      gl.Color3d(0.8, 1.0, 0.8);
      Cone(gl, m_dBeamWidth, L);
      break;
    default:
      if (m_dRadius <= L) L = m_dRadius;
      gl.Color3d(0.8, 0.8, 0.8);
      gl.PushMatrix();
      gl.Scaled(L, L, L);
      DrawWireSphere(16, 16);
      gl.PopMatrix();
      break;
  }
  view->SetLightingState();
}

void CViewPoint::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  if (!DrawMarkerStart(this, view, flags, view->m_bShowViewpointLightIcons, true, CVrmlDoc::kModelViewpoint)) return;
  ZorvDrawGL& gl = DrawGL();
  // The depth follows the pixel size, so the frustum keeps about the same size on screen when
  // zooming.
  const double D = view->GetPixelSize(nullptr, false) * 400;
  // H and W are half the height and width at depth D. A field of view of 90 degrees with D 400
  // gives H 400 and W 520; the 1.3 is fixed and does not follow the window's shape.
  const double H = std::tan(m_dFieldOfView / 2) * D, W = 1.3 * H;
  // Each round draws lines from the eye to eight points on the far rectangle. Round 0 hits the
  // middles of its sides, round 3 its corners, both thick and white; the rounds between hit the
  // points at one and two thirds.
  for (int i = 0; i <= 3; ++i) {
    const double f = i / 3.0;
    const bool edge = i == 0 || i == 3;
    gl.LineWidth(edge ? 2.0f : 1.0f);
    if (edge)
      gl.Color3d(1, 1, 1);
    else
      gl.Color3d(0.9, 0.9, 0.9);
    const double ends[8][3] = {{f * W, H, -D},  {-f * W, H, -D}, {-f * W, -H, -D}, {f * W, -H, -D},
                               {W, f * H, -D},  {-W, f * H, -D}, {-W, -f * H, -D}, {W, -f * H, -D}};
    gl.Begin(GL_LINES);
    for (const auto& e : ends) {
      gl.Vertex3d(0, 0, 0);
      gl.Vertex3dv(e);
    }
    gl.End();
  }
  gl.LineWidth(1.0f);
  // Five rectangles at equal steps of depth, each in proportion to its distance, so that their
  // corners lie on the edge lines.
  for (int k = 1; k <= 5; ++k) {
    const double g = 0.2 * k;
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex3d(g * W, g * H, -g * D);
    gl.Vertex3d(-g * W, g * H, -g * D);
    gl.Vertex3d(-g * W, -g * H, -g * D);
    gl.Vertex3d(g * W, -g * H, -g * D);
    gl.End();
  }
  view->SetLightingState();
}

void CSound::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  if (!DrawMarkerStart(this, view, flags, view->m_bShowUtilityIcons, true, CVrmlDoc::kModelSound)) return;
  ZorvDrawGL& gl = DrawGL();
  // The first pair, the minimum range, is drawn blue and the second, the maximum, green.
  const double ranges[2][2] = {{m_dMinFront, m_dMinBack}, {m_dMaxFront, m_dMaxBack}};
  const double colours[2][3] = {{0, 0.4, 1.0}, {0, 1.0, 0.4}};
  for (int k = 0; k < 2; ++k) {
    // The ellipsoid reaches from -back to +front along z, with the sound at one focus. Front 10
    // and back 2 give a half length a of 6, a centre at z 4 and a half width b of sqrt(36 - 16) =
    // 4.47.
    const double a = (ranges[k][0] + ranges[k][1]) / 2, offset = (ranges[k][0] - ranges[k][1]) / 2;
    // The absolute value keeps the root defined if the difference comes out below zero.
    const double b = std::sqrt(std::fabs(a * a - offset * offset));
    gl.Color3d(colours[k][0], colours[k][1], colours[k][2]);
    gl.PushMatrix();
    // GL applies these to the points in reverse order: the sphere is stretched by a along y,
    // turned so that y lies along z, and only then moved to its centre.
    gl.Translated(0, 0, offset);
    gl.Rotated(90, 1, 0, 0);
    gl.Scaled(b, a, b);
    DrawWireSphere(16, 16);
    gl.PopMatrix();
  }
  view->SetLightingState();
}

void CSensor::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  // Each type other than 1 and 2 shares the touch sensor's icon.
  const int icon = m_nSensorType == 1   ? CVrmlDoc::kModelVisibilitySensor
                   : m_nSensorType == 2 ? CVrmlDoc::kModelProximitySensor
                                        : CVrmlDoc::kModelTouchSensor;
  // The icon needs both options on, while the wires of a selected sensor are drawn even with both
  // off.
  if (!DrawMarkerStart(this, view, flags, view->m_bShowViewpointLightIcons, view->m_bShowUtilityIcons != 0, icon))
    return;
  ZorvDrawGL& gl = DrawGL();
  const double p = view->GetPixelSize(nullptr, false);
  gl.Color3d(0.9, 0.9, 0.9);
  auto axisLine = [&](double x0, double y0, double z0, double x1, double y1, double z1) {
    gl.LineWidth(2.0f);
    gl.Color3d(1, 1, 1);
    gl.Begin(GL_LINES);
    gl.Vertex3d(x0, y0, z0);
    gl.Vertex3d(x1, y1, z1);
    gl.End();
    gl.LineWidth(1.0f);
  };
  switch (m_nSensorType) {
    case 4: {  // plane
      // L is half the side of the grid. Its lines are L / 4 apart, about 33 pixels, and the middle
      // and border lines are stressed.
      const double L = p * 133.33333333333334;
      for (int i = 0; i <= 4; ++i) {
        const double d = i * L / 4;
        const bool edge = i == 0 || i == 4;
        gl.LineWidth(edge ? 2.0f : 1.0f);
        if (edge)
          gl.Color3d(1, 1, 1);
        else
          gl.Color3d(0.9, 0.9, 0.9);
        gl.Begin(GL_LINES);
        for (double sign : {1.0, -1.0}) {
          // At distance 0 both signs give the same line, so the second is left out; the grid has
          // nine lines each way.
          if (i == 0 && sign < 0) continue;
          gl.Vertex3d(-L, sign * d, 0);
          gl.Vertex3d(L, sign * d, 0);
          gl.Vertex3d(sign * d, L, 0);
          gl.Vertex3d(sign * d, -L, 0);
        }
        gl.End();
      }
      gl.LineWidth(1.0f);
      break;
    }
    case 5: {  // cylinder
      const double r = p * 80;
      DrawWireCylinder(r, 4 * r, 16, true, true, true);
      axisLine(0, 8 * r, 0, 0, -8 * r, 0);
      break;
    }
    case 6: {  // sphere
      const double r = p * 80;
      gl.PushMatrix();
      gl.Scaled(r, r, r);
      DrawWireSphere(16, 16);
      gl.PopMatrix();
      axisLine(0, 8 * r, 0, 0, -8 * r, 0);
      axisLine(8 * r, 0, 0, -8 * r, 0, 0);
      axisLine(0, 0, 8 * r, 0, 0, -8 * r);
      break;
    }
    case 1:
    case 2: {  // visibility and proximity: the box of half the size
      // The box is centred on the node's origin and in scene units, not pixels: a size of 4 spans
      // -2 to 2.
      const double hx = m_Size[0] / 2, hy = m_Size[1] / 2, hz = m_Size[2] / 2;
      for (double z : {-hz, hz}) {
        gl.Begin(GL_LINE_LOOP);
        gl.Vertex3d(hx, hy, z);
        gl.Vertex3d(-hx, hy, z);
        gl.Vertex3d(-hx, -hy, z);
        gl.Vertex3d(hx, -hy, z);
        gl.End();
      }
      gl.Begin(GL_LINES);
      const double corners[4][2] = {{hx, hy}, {-hx, hy}, {-hx, -hy}, {hx, -hy}};
      for (const auto& c : corners) {
        gl.Vertex3d(c[0], c[1], -hz);
        gl.Vertex3d(c[0], c[1], hz);
      }
      gl.End();
      break;
    }
    // A type without wires of its own, such as 3, shows only its icon.
    default:
      break;
  }
  view->SetLightingState();
}

void CTProc::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  // Only the icon comes from here; the key path of the animation is drawn by DrawPath.
  DrawMarkerStart(this, view, flags, view->m_bShowUtilityIcons, true, CVrmlDoc::kModelAnimation, true);
}

void CBackG::Draw(CVrmlView* view, int flags) {
  if (!view) return;
  DrawMarkerStart(this, view, flags, view->m_bShowUtilityIcons, true, CVrmlDoc::kModelBackground, true);
}

void CTProc::DrawPath(CVrmlView* view) {
  if (!view || view->m_nViewKind != kViewKind3D || view->m_nPickMode) return;
  if ((view->GetNodeDisplayFlags(this) & 0x10) || m_NodeKeys.IsEmpty()) return;
  CVrmlDoc* doc = view->GetDocument();
  // The path is an editing aid and appears only while a property sheet is open.
  if (!doc || !doc->m_pPanels || !doc->m_pPanels->HasPropertySheet()) return;
  // The path shows the keys as edited so far.
  doc->m_pPanels->SheetCaptureKeyIfPending();
  ZorvDrawGL& gl = DrawGL();
  gl.Disable(GL_LIGHTING);
  gl.Color3d(0, 1, 1);
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* record = dynamic_cast<CNodeKeyData*>(static_cast<CObject*>(m_NodeKeys.GetNext(pos)));
    // Entries of another class or without a node are passed over, and the remaining records still
    // get their paths.
    if (!record || !record->m_pNode) continue;
    // Key translations are those of the node's carrier, placed in the
    // frame of the group above it.
    CGroup* carrier = FindKeyTransformGroup(record->m_pNode);
    CNode__* above = carrier ? carrier->GetParent() : nullptr;
    if (!above) continue;
    double world[12];
    // The points are transformed here and not through the matrix stack, so the current modelview
    // matrix must not contain the node's own placement.
    GetNodeWorldMatrix(above, world, true, nullptr);
    // Each animated node gets a strip of its own with straight pieces between keys; a node with a
    // single key shows nothing.
    gl.Begin(GL_LINE_STRIP);
    for (POSITION k = record->m_Keys.GetHeadPosition(); k;) {
      auto* key = dynamic_cast<CKeyData*>(static_cast<CObject*>(record->m_Keys.GetNext(k)));
      if (!key) continue;
      double p[3];
      TransformPoint(world, key->m_Translation, p);
      gl.Vertex3dv(p);
    }
    gl.End();
  }
  view->SetLightingState();
}
