// The drawing of the studio's cross-section geometry in planar mode: the
// straight extrusion, the sweep's spine wire and the surface of revolution,
// with their caps from the section's cap triangles.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/circle_tables.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

constexpr double kTwoPi = 6.28318530718;

bool IsSmoothCorner(const double* corner) { return corner[2] == 0.0 && corner[3] == kSmoothNormalMarkerY; }

struct SolidState {
  bool twoSided = false;
  bool clockwise = false;
};

SolidState BeginSolid(int solid, int ccw) {
  SolidState state;
  ZorvDrawGL& gl = DrawGL();
  if (!solid) {
    gl.Disable(GL_CULL_FACE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    state.twoSided = true;
  }
  if (!ccw) {
    gl.FrontFace(GL_CW);
    state.clockwise = true;
  }
  return state;
}

void EndSolid(const SolidState& state) {
  ZorvDrawGL& gl = DrawGL();
  if (state.clockwise) gl.FrontFace(GL_CCW);
  if (state.twoSided) {
    gl.Enable(GL_CULL_FACE);
    gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
  }
}

bool OutlineOnly(CVrmlView* view, int flags) { return (flags & kDrawOutline) || view->m_bUnlit; }

CShape* ParentShape(CNode__* geometry) {
  CNode__* p = geometry->GetParent();
  return p && p->m_nNodeKind == kNodeShape ? static_cast<CShape*>(p) : nullptr;
}

// One cap of a section from its cap triangles (cap 0 the begin cap).
template <typename Place>
void DrawCap(const C2DData* s, int cap, bool textured, bool normals, const double* normal, Place&& place) {
  ZorvDrawGL& gl = DrawGL();
  const CDWordArray& tris = s->m_capTriangles[cap];
  if (tris.GetSize() < 3) return;
  if (normals) gl.Normal3d(normal[0], normal[1], normal[2]);
  gl.Begin(GL_TRIANGLES);
  for (INT_PTR i = 0; i + 2 < tris.GetSize(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      int index = static_cast<int>(tris.GetAt(i + k));
      if (index < 0 || index >= s->m_pointCount) continue;
      double x = s->GetX(index), y = s->GetY(index);
      if (textured) gl.TexCoord2d((x - s->m_minX) / s->m_width, 1 - (y - s->m_minY) / s->m_height);
      double p[3];
      place(x, y, p);
      gl.Vertex3dv(p);
    }
  }
  gl.End();
}

}  // namespace

void CExtrusion::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  const C2DData* s = GetCrossSection();
  if (!s || s->m_pointCount < 2 || !s->m_points) return;
  ZorvDrawGL& gl = DrawGL();
  const int n = s->m_pointCount;
  const double d = m_depth;
  if (OutlineOnly(view, flags)) {
    CShape* shape = ParentShape(this);
    if ((flags & kDrawOutline) && shape && 2 * n > 400) {
      shape->DrawBoxOutline(view);
      return;
    }
    if (m_middle) {
      gl.Begin(GL_LINES);
      for (int i = 0; i < n; ++i) {
        gl.Vertex3d(s->GetX(i), d, -s->GetY(i));
        gl.Vertex3d(s->GetX(i), 0, -s->GetY(i));
      }
      gl.End();
    }
    for (int k = 0; k < 2; ++k) {
      if (!(k == 0 ? (m_endCap || m_middle) : (m_beginCap || m_middle))) continue;
      const double h = k == 0 ? d : 0;
      gl.Begin(GL_LINE_STRIP);
      for (int i = 0; i < n; ++i) gl.Vertex3d(s->GetX(i), h, -s->GetY(i));
      gl.End();
    }
    return;
  }
  const bool textured = view->m_pTexTransform != nullptr;
  const bool normals = view->m_inherited.m_pAppearance == nullptr;
  const SolidState state = BeginSolid(m_solid, m_ccw);
  for (int cap = 0; cap < 2; ++cap) {
    const bool begin = cap == 0;
    if (!(begin ? m_beginCap : m_endCap)) continue;
    bool reverse = m_ccw ? begin : !begin;
    const double normal[3] = {0, reverse ? -1.0 : 1.0, 0};
    const double h = begin ? 0 : d;
    DrawCap(s, begin ? 0 : 1, textured, normals, normal, [&](double x, double y, double* p) {
      p[0] = x;
      p[1] = h;
      p[2] = -y;
    });
  }
  if (m_middle) {
    const double sign = m_ccw ? 1 : -1;
    double along = 0;
    auto pair = [&](int i, const double* normal) {
      if (normals) gl.Normal3d(sign * normal[0], 0, -sign * normal[1]);
      const double u = along / s->m_perimeter;
      if (textured) gl.TexCoord2d(u, 1);
      gl.Vertex3d(s->GetX(i), d, -s->GetY(i));
      if (textured) gl.TexCoord2d(u, 0);
      gl.Vertex3d(s->GetX(i), 0, -s->GetY(i));
    };
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i) {
      if (i > 0) along += std::hypot(s->GetX(i) - s->GetX(i - 1), s->GetY(i) - s->GetY(i - 1));
      const double* corner = s->m_cornerNormals + 4 * i;
      pair(i, corner);
      if (i > 0 && i + 1 < n && !IsSmoothCorner(corner)) {
        // A crease: the strip ends here and the next starts with the
        // outgoing normal.
        gl.End();
        gl.Begin(GL_TRIANGLE_STRIP);
        pair(i, corner + 2);
      }
    }
    gl.End();
  }
  EndSolid(state);
}

void CSweep::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  // The spine wire: each vertebra's section and the lines joining the same
  // point of consecutive vertebrae; the solid side surface follows with the
  // sweep surface drawing.
  std::vector<CGroup*> vertebrae;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;)
    if (auto* g = dynamic_cast<CGroup*>(m_spine.GetNext(pos))) vertebrae.push_back(g);
  if (vertebrae.size() < 2) return;
  ZorvDrawGL& gl = DrawGL();
  int points = -1;
  for (CGroup* v : vertebrae) {
    const C2DData* s = GetPathSection(v);
    if (!s || s->m_pointCount < 2) return;
    points = points < 0 ? s->m_pointCount : std::min(points, static_cast<int>(s->m_pointCount));
    gl.Begin(GL_LINE_STRIP);
    for (int i = 0; i < s->m_pointCount; ++i) {
      double local[3] = {s->GetX(i), 0, -s->GetY(i)}, p[3];
      TransformPoint(v->m_Matrix, local, p);
      gl.Vertex3dv(p);
    }
    gl.End();
  }
  for (int i = 0; i < points; ++i) {
    gl.Begin(GL_LINE_STRIP);
    for (CGroup* v : vertebrae) {
      const C2DData* s = GetPathSection(v);
      double local[3] = {s->GetX(i), 0, -s->GetY(i)}, p[3];
      TransformPoint(v->m_Matrix, local, p);
      gl.Vertex3dv(p);
    }
    gl.End();
  }
}

void CRevolution::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  const C2DData* s = GetProfile();
  if (!s || s->m_pointCount < 2 || !s->m_points) return;
  ZorvDrawGL& gl = DrawGL();
  const int n = CircleSides(m_sides);
  const int count = s->m_pointCount;
  const bool full = std::fabs(m_sweepAngle) > 6.2203534541082;
  int k = static_cast<int>(std::trunc(std::fabs(m_sweepAngle) * n / kTwoPi));
  if (k < 2) k = 2;
  if (k > n) k = n;
  const int angles = full ? n + 1 : k + 1;
  std::vector<double> cosA(angles), sinA(angles);
  if (full) {
    const double* c = CircleTables::Cos(n);
    const double* si = CircleTables::Sin(n);
    for (int j = 0; j < angles; ++j) {
      cosA[j] = c[j];
      sinA[j] = si[j];
    }
  } else {
    const double step = m_sweepAngle / k;
    for (int j = 0; j < angles; ++j) {
      cosA[j] = std::cos(m_startAngle + j * step);
      sinA[j] = std::sin(m_startAngle + j * step);
    }
  }
  auto vertex = [&](int point, int j) { gl.Vertex3d(s->GetX(point) * cosA[j], s->GetY(point), -s->GetX(point) * sinA[j]); };
  if (OutlineOnly(view, flags)) {
    CShape* shape = ParentShape(this);
    if ((flags & kDrawOutline) && shape && 15 * count > 400) {
      shape->DrawBoxOutline(view);
      return;
    }
    for (int i = 0; i < count; ++i) {
      gl.Begin(GL_LINE_STRIP);
      for (int j = 0; j < angles; ++j) vertex(i, j);
      gl.End();
    }
    const int profiles = full ? n : k + 1;
    for (int j = 0; j < profiles; ++j) {
      gl.Begin(GL_LINE_STRIP);
      for (int i = 0; i < count; ++i) vertex(i, j);
      gl.End();
    }
    return;
  }
  const bool textured = view->m_pTexTransform != nullptr;
  const bool normals = view->m_inherited.m_pAppearance == nullptr;
  const double sign = m_ccw ? 1 : -1;
  const SolidState state = BeginSolid(m_solid, m_ccw);
  if (!full) {
    for (int cap = 0; cap < 2; ++cap) {
      const bool isEnd = cap == 1;
      if (!(isEnd ? m_endCap : m_beginCap)) continue;
      const double a = isEnd ? m_startAngle + m_sweepAngle : m_startAngle;
      const bool reverse = m_ccw ? isEnd : !isEnd;
      const double normal[3] = {(reverse ? -1 : 1) * std::sin(a), 0, (reverse ? -1 : 1) * std::cos(a)};
      const double ca = std::cos(a), sa = std::sin(a);
      DrawCap(s, cap, textured, normals, normal, [&](double x, double y, double* p) {
        p[0] = x * ca;
        p[1] = y;
        p[2] = -x * sa;
      });
    }
  }
  // Right-hand normals of the profile segments; interior points take the
  // normalised sum of their two segments' normals.
  std::vector<double> segment(2 * (count - 1)), pointNormal(2 * count);
  for (int i = 0; i + 1 < count; ++i) {
    double dx = s->GetX(i + 1) - s->GetX(i), dy = s->GetY(i + 1) - s->GetY(i);
    double l = std::hypot(dx, dy);
    if (l < 1e-12) l = 1;
    segment[2 * i] = dy / l;
    segment[2 * i + 1] = -dx / l;
  }
  for (int i = 0; i < count; ++i) {
    double nx, ny;
    if (i == 0) {
      nx = segment[0], ny = segment[1];
    } else if (i == count - 1) {
      nx = segment[2 * (i - 1)], ny = segment[2 * (i - 1) + 1];
    } else {
      nx = segment[2 * (i - 1)] + segment[2 * i];
      ny = segment[2 * (i - 1) + 1] + segment[2 * i + 1];
      double l = std::hypot(nx, ny);
      if (l > 1e-12) nx /= l, ny /= l;
    }
    pointNormal[2 * i] = nx;
    pointNormal[2 * i + 1] = ny;
  }
  double along = 0;
  const double total = s->m_perimeter > 1e-12 ? s->m_perimeter : 1;
  for (int i = 0; i + 1 < count; ++i) {
    const double t0 = along / total;
    along += std::hypot(s->GetX(i + 1) - s->GetX(i), s->GetY(i + 1) - s->GetY(i));
    const double t1 = along / total;
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int j = 0; j < angles; ++j) {
      const double u = static_cast<double>(j) / (full ? n : k);
      for (int e = 0; e < 2; ++e) {
        const int point = i + e;
        const double nx = pointNormal[2 * point], ny = pointNormal[2 * point + 1];
        if (normals) gl.Normal3d(sign * nx * cosA[j], sign * ny, -sign * nx * sinA[j]);
        if (textured) gl.TexCoord2d(u, e == 0 ? t0 : t1);
        vertex(point, j);
      }
    }
    gl.End();
  }
  EndSolid(state);
}
