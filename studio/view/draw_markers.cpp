// The markers of the nodes without geometry: the range of a light, the
// frustum of a viewpoint, the ellipsoids of a sound and the shape of a
// sensor, drawn as wires while the node is the current node. Their 3-D
// icons are drawn from the document's icon models once those exist; a
// missing model draws no icon.
#include <GL/gl.h>

#include <cmath>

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

// Whether the marker's extras are drawn: the node is hidden neither in the
// scene nor in this view, its display option is on or it is selected, and
// it is selected with a drawable parent.
bool MarkerExtras(CNode__* node, CVrmlView* view, int flags, bool option) {
  if (!view || view->m_nViewKind != kViewKind3D) return false;
  if ((node->m_nFlags & kNodeFlagHidden) || (view->GetNodeDisplayFlags(node) & 0x10)) return false;
  CVrmlDoc* doc = view->GetDocument();
  const bool selected = doc && doc->m_pCurrentNode == node && !(flags & kDrawOutline) && !view->m_nPickMode;
  if (!option && !selected) return false;
  if (!selected || view->GetHighlightState(node->GetParent(), flags) < 0) return false;
  DrawGL().Disable(GL_LIGHTING);
  return true;
}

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

void CLight::Draw(CVrmlView* view, int flags) {
  if (!MarkerExtras(this, view, flags, view && view->m_bShowViewpointLightIcons)) return;
  ZorvDrawGL& gl = DrawGL();
  double L = SceneDiagonal(view);
  const double p = view->GetPixelSize(nullptr, true);
  switch (m_nLightType) {
    case kLightDirectional: {
      gl.Color3d(0.8, 0.8, 0.8);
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
      if (m_dRadius <= L) L = m_dRadius;
      gl.Color3d(0.8, 0.8, 1.0);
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
  if (!MarkerExtras(this, view, flags, view && view->m_bShowViewpointLightIcons)) return;
  ZorvDrawGL& gl = DrawGL();
  const double D = view->GetPixelSize(nullptr, false) * 400;
  const double H = std::tan(m_dFieldOfView / 2) * D, W = 1.3 * H;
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
  if (!MarkerExtras(this, view, flags, view && view->m_bShowUtilityIcons)) return;
  ZorvDrawGL& gl = DrawGL();
  const double ranges[2][2] = {{m_dMinFront, m_dMinBack}, {m_dMaxFront, m_dMaxBack}};
  const double colours[2][3] = {{0, 0.4, 1.0}, {0, 1.0, 0.4}};
  for (int k = 0; k < 2; ++k) {
    const double a = (ranges[k][0] + ranges[k][1]) / 2, offset = (ranges[k][0] - ranges[k][1]) / 2;
    const double b = std::sqrt(std::fabs(a * a - offset * offset));
    gl.Color3d(colours[k][0], colours[k][1], colours[k][2]);
    gl.PushMatrix();
    gl.Translated(0, 0, offset);
    gl.Rotated(90, 1, 0, 0);
    gl.Scaled(b, a, b);
    DrawWireSphere(16, 16);
    gl.PopMatrix();
  }
  view->SetLightingState();
}

void CSensor::Draw(CVrmlView* view, int flags) {
  if (!MarkerExtras(this, view, flags, view && view->m_bShowViewpointLightIcons)) return;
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
    default:
      break;
  }
  view->SetLightingState();
}
