// The construction grid of a 3-D view on the coordinate planes, as points
// or lines.
#include <GL/gl.h>

#include <cmath>

#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

struct AxisRange {
  double low = 0, high = 1e-7;
};

// Per axis, the range of grid values that covers the visible extent; an
// axis spanning 1000 major steps or more keeps only the line through 0.
void VisibleRanges(CVrmlView* view, double spacing, AxisRange* out) {
  const int w = view->m_nClientWidth, h = view->m_nClientHeight;
  const int corners[4][2] = {{0, 0}, {w, h}, {0, h}, {w, 0}};
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (const auto& c : corners) {
    double p[3];
    view->ScreenToWorld(c[0], c[1], p);
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::fmin(lo[a], p[a]);
      hi[a] = std::fmax(hi[a], p[a]);
    }
  }
  for (int a = 0; a < 3; ++a) {
    if (spacing > 0 && (hi[a] - lo[a]) / spacing < 1000) {
      out[a].low = (std::trunc(lo[a] / spacing) - 1) * spacing;
      out[a].high = (std::trunc(hi[a] / spacing) + 2) * spacing;
    } else {
      out[a] = AxisRange();
    }
  }
}

}  // namespace

void CVrmlView::DrawGrid() {
  if (m_nViewKind != kViewKind3D) return;
  ZorvDrawGL& gl = DrawGL();
  const CGridData& grid = m_grid;
  const double s = grid.m_dSpacing;
  const int divisions = grid.m_nDivisions < 1 ? 1 : grid.m_nDivisions;
  const double minor = s / divisions;
  if (!(s > 0) || !(minor > 0)) return;
  AxisRange range[3];
  VisibleRanges(this, s, range);
  gl.Disable(GL_LIGHTING);
  SetMaterialColor(1, 1, 1);
  const bool lines = (grid.m_nOptions & kGridDrawLines) != 0;
  gl.Begin(lines ? GL_LINES : GL_POINTS);
  for (int plane = 0; plane < 3; ++plane) {
    bool drawn = (grid.m_nOptions & kGridBackPlaneOfView) ? plane == m_nDominantAxis
                                                          : (grid.m_nOptions & (kGridPlaneYZ << plane)) != 0;
    if (!drawn) continue;
    const int axes[2] = {(plane + 1) % 3, (plane + 2) % 3};
    auto vertex = [&](int a, double va, int b, double vb) {
      double p[3] = {0, 0, 0};
      p[a] = va;
      p[b] = vb;
      gl.Vertex3d(p[0], p[1], p[2]);
    };
    for (int pass = 0; pass < 2; ++pass) {
      const int a = axes[pass], b = axes[1 - pass];
      if (!lines) {
        for (double va = range[a].low; va < range[a].high; va += s)
          for (double vb = range[b].low; vb < range[b].high; vb += minor) vertex(a, va, b, vb);
        continue;
      }
      int k = 0;
      for (double va = range[a].low; va <= range[a].high + 1e-7; va += minor, ++k) {
        if (k % divisions == 0)
          gl.Color3dv(std::fabs(va) < 1e-7 ? grid.m_OriginColor : grid.m_MajorColor);
        else if (k % divisions == 1)
          gl.Color3dv(grid.m_MinorColor);
        vertex(a, va, b, range[b].low);
        vertex(a, va, b, range[b].high);
      }
    }
  }
  gl.End();
  SetLightingState();
}

// The coordinate labels are written on the view's device context once the
// view paints text over its picture; until then there is nothing to draw.
void CVrmlView::DrawGridNumbers() {}
