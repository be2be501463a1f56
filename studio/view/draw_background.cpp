// The drawing of the active Background: sky and ground colour bands on a
// sphere round the camera, behind everything else.
#include <GL/gl.h>

#include <cmath>

#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

constexpr double kBackgroundPi = 3.14159265359;

double Channel(unsigned long c, int shift) { return static_cast<double>((c >> shift) & 0xFF); }

// A band's colour at fraction f, per 8-bit channel, rounded.
void BandColour(unsigned long c0, unsigned long c1, double f, double* out) {
  for (int k = 0; k < 3; ++k) {
    double a = Channel(c0, 8 * k), b = Channel(c1, 8 * k);
    out[k] = std::trunc((b - a) * f + a + 0.5) / 255.0;
  }
}

void WalkBands(CVrmlView* view, CObList& list, double radius, bool ground) {
  const double origin[3] = {0, 0, 0};
  CBackGData* previous = nullptr;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CBackGData*>(list.GetNext(pos));
    if (!entry) continue;
    if (!previous) {
      previous = entry;
      continue;
    }
    // An entry whose angle does not grow is passed over.
    if (!(entry->m_dAngle > previous->m_dAngle)) continue;
    if (ground)
      DrawColorBand(view, origin, radius, kBackgroundPi - entry->m_dAngle, kBackgroundPi - previous->m_dAngle,
                    entry->m_nColor, previous->m_nColor);
    else
      DrawColorBand(view, origin, radius, previous->m_dAngle, entry->m_dAngle, previous->m_nColor, entry->m_nColor);
    previous = entry;
  }
}

}  // namespace

void DrawColorBand(CVrmlView* view, const double* centre, double radius, double a0, double a1, unsigned long c0,
                   unsigned long c1) {
  ZorvDrawGL& gl = DrawGL();
  int steps = static_cast<int>(std::floor(5 * (a1 - a0)));
  if (steps < 1) steps = 1;
  const double* cj = view->m_circleCos;
  const double* sj = view->m_circleSin;
  for (int k = 0; k < steps; ++k) {
    double t0 = a0 + k * (a1 - a0) / steps, t1 = a0 + (k + 1) * (a1 - a0) / steps;
    double upper[3], lower[3];
    BandColour(c0, c1, static_cast<double>(k) / steps, upper);
    BandColour(c0, c1, static_cast<double>(k + 1) / steps, lower);
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= 16; ++j) {
      gl.Color3dv(upper);
      gl.Vertex3d(centre[0] + radius * std::sin(t0) * cj[j], centre[1] + radius * std::cos(t0),
                  centre[2] + radius * std::sin(t0) * sj[j]);
      gl.Color3dv(lower);
      gl.Vertex3d(centre[0] + radius * std::sin(t1) * cj[j], centre[1] + radius * std::cos(t1),
                  centre[2] + radius * std::sin(t1) * sj[j]);
    }
    gl.End();
  }
  gl.Color3d(1, 1, 1);
}

void CBackG::DrawBackground(CVrmlView* view) {
  if (!view || view->m_nViewKind != kViewKind3D || view->m_nPickMode || (m_nFlags & kNodeFlagHidden)) return;
  ZorvDrawGL& gl = DrawGL();
  double frame[12];
  GetNodeWorldMatrix(this, frame, true, nullptr);
  for (int c = 0; c < 3; ++c) {
    double* column = frame + 3 * c;
    double l = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
    if (l > 1e-12)
      for (int k = 0; k < 3; ++k) column[k] /= l;
  }
  for (int k = 0; k < 3; ++k) frame[9 + k] = view->m_perspCamera[9 + k];
  gl.PushMatrix();
  MultGLMatrix(frame, true);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  if (view->m_bFogOn) gl.Disable(GL_FOG);
  const double radius = (view->m_dNear + view->m_dFar) / 2;
  WalkBands(view, m_SkyColors, radius, false);
  WalkBands(view, m_GroundColors, radius, true);
  // Face images are drawn once the background's images are loaded by the
  // texture loader; a face without an image is skipped.
  gl.DepthMask(GL_TRUE);
  gl.Enable(GL_DEPTH_TEST);
  view->SetLightingState();
  if (view->m_bFogOn) gl.Enable(GL_FOG);
  gl.PopMatrix();
}

void CVrmlView::DrawActiveBackground() {
  CVrmlDoc* doc = GetDocument();
  if (m_bOwnBackground || m_nPickMode || !doc || !doc->m_pCurrentBackground) return;
  if (doc->m_pCurrentBackground->m_nNodeKind != kNodeBackground) return;
  static_cast<CBackG*>(doc->m_pCurrentBackground)->DrawBackground(this);
}
