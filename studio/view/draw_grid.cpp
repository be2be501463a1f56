// The construction grid of a 3-D view on the coordinate planes, as points
// or lines, and its coordinate labels written over the finished picture.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "platform/ui/gdi.h"
#include "studio/scene/numeric.h"

#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// The default range makes a loop that starts at low and runs while below high execute once, at 0,
// which leaves the single line through the origin.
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
    // A spacing of 0 or a NaN extent fails this test too and falls back to the default range.
    if (spacing > 0 && (hi[a] - lo[a]) / spacing < 1000) {
      // Both ends are multiples of the spacing, so the lines keep their world positions as the
      // view moves. trunc rounds towards 0, hence the extra steps: with spacing 1, an extent of
      // -2.5 to 3.2 gives -3 to 5.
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
  // At least 1, because the value is a divisor here and in the modulo tests below.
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
    // The plane index is the axis at right angles to it: plane 0 spans axes 1 and 2, plane 1 spans
    // 2 and 0, plane 2 spans 0 and 1.
    const int axes[2] = {(plane + 1) % 3, (plane + 2) % 3};
    auto vertex = [&](int a, double va, int b, double vb) {
      double p[3] = {0, 0, 0};
      p[a] = va;
      p[b] = vb;
      gl.Vertex3d(p[0], p[1], p[2]);
    };
    // The second pass swaps the two axes, so that lines run in both directions and points fill the
    // minor steps along both.
    for (int pass = 0; pass < 2; ++pass) {
      const int a = axes[pass], b = axes[1 - pass];
      if (!lines) {
        for (double va = range[a].low; va < range[a].high; va += s)
          for (double vb = range[b].low; vb < range[b].high; vb += minor) vertex(a, va, b, vb);
        continue;
      }
      // k counts minor steps from low, which lies on a major line. With 5 divisions k = 0, 5, 10
      // are major; k = 1 sets the minor colour, and GL keeps it for k = 2 to 4.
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
  // Lighting can be set again only after End, since GL rejects such state changes between Begin
  // and End.
  gl.End();
  SetLightingState();
}

namespace {

// "%f" without its trailing zeros: 2.5 gives "2.5", 2 gives "2.".
CString GridNumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  // Trimming stops at the decimal point, so the zeros of a whole number survive: 10 gives "10.".
  CString out(text);
  while (out.GetLength() > 0 && out.Right(1) == "0") out.Truncate(out.GetLength() - 1);
  return out;
}

}  // namespace

std::vector<CVrmlView::GridLabel> CVrmlView::GridNumberLabels(int textHeight) {
  std::vector<GridLabel> labels;
  const double s = m_grid.m_dSpacing;
  if (!(s > 0) || m_nClientWidth <= 0 || m_nClientHeight <= 0) return labels;
  AxisRange range[3];
  VisibleRanges(this, s, range);
  // The plane facing the view most: the axis with the largest depth component.
  int n = 0;
  // Element 2 + 3 * k is the depth row of column k. The strict comparison keeps the lower axis on
  // a tie.
  for (int k = 1; k < 3; ++k)
    if (std::fabs(m_viewMatrix[2 + 3 * k]) > std::fabs(m_viewMatrix[2 + 3 * n])) n = k;
  const int a = (n + 1) % 3, b = (a + 1) % 3;
  auto screen = [&](int axis, double value, int other, double otherValue, double* out) {
    double p[3] = {0, 0, 0};
    p[axis] = value;
    p[other] = otherValue;
    CPoint pixel;
    WorldToScreen(&pixel, p);
    out[0] = pixel.x;
    out[1] = pixel.y;
  };
  // The axis whose own direction runs steeper on screen is labelled along
  // the left edge, the other along the top.
  auto steepness = [&](int axis, int other) {
    // The result runs from 0 for a level axis to almost 1 for an upright one: dx 30 and dy 90 give
    // 0.75. The tiny term avoids 0/0 when the axis is seen end on.
    double p0[2], p1[2];
    screen(axis, range[axis].low, other, 0, p0);
    screen(axis, range[axis].high, other, 0, p1);
    const double dx = std::fabs(p1[0] - p0[0]), dy = std::fabs(p1[1] - p0[1]);
    return dy / (dx + dy + 1e-30);
  };
  const int first = steepness(a, b) >= steepness(b, a) ? a : b;
  const int second = first == a ? b : a;
  const double w = m_nClientWidth, h = m_nClientHeight;
  for (int pass = 0; pass < 2; ++pass) {
    const int axis = pass == 0 ? first : second, other = pass == 0 ? second : first;
    // Pass 0 cuts the grid lines with an upright line at x = 2, pass 1 with a level line at y = 2.
    // A grid line that misses its edge gets no label.
    const double edge0[2] = {pass == 0 ? 2.0 : 0.0, pass == 0 ? 0.0 : 2.0};
    const double edge1[2] = {pass == 0 ? 2.0 : w, pass == 0 ? h : 2.0};
    for (double v = range[axis].low; v < range[axis].high; v += s) {
      double p0[2], p1[2], params[2], crossing[2];
      screen(axis, v, other, range[other].low, p0);
      screen(axis, v, other, range[other].high, p1);
      if (!IntersectSegments2D(p0, p1, edge0, edge1, params, crossing, nullptr)) continue;
      GridLabel label;
      // Values within rounding of 0 print as 0.
      label.text = GridNumberText(std::fabs(v) < 1e-9 * s ? 0.0 : v);
      label.axis = axis;
      if (pass == 0) {
        // Labels close to the ends of an edge are dropped, which keeps the two rows apart in the
        // corner they share.
        if (!(crossing[1] > 10 && crossing[1] < h - 10)) continue;
        label.x = 2;
        label.y = static_cast<int>(std::lround(crossing[1] - textHeight / 2.0));
      } else {
        if (!(crossing[0] > 20 && crossing[0] < w - 20)) continue;
        label.x = static_cast<int>(std::lround(crossing[0]));
        label.y = 2;
        // x stays the middle of the text here, because the text width needs a DC; DrawGridNumbers
        // subtracts half of it.
        label.centred = true;
      }
      labels.push_back(label);
    }
  }
  return labels;
}

void CVrmlView::DrawGridNumbers() {
  if (!(m_grid.m_nOptions & kGridShowNumbers) || m_nViewKind != kViewKind3D || !m_pDC) return;
  CDC* dc = GetPictureDC();
  if (!dc) return;
  dc->SetTextColor(RGB(255, 255, 255));
  dc->SetBkMode(TRANSPARENT);
  const int textHeight = dc->GetTextExtent("0").cy;
  for (const GridLabel& label : GridNumberLabels(textHeight)) {
    int x = label.x;
    if (label.centred) x -= dc->GetTextExtent(label.text).cx / 2;
    dc->TextOut(x, label.y, label.text);
  }
}
