// The drawing of the studio's cross-section geometry: the straight
// extrusion, the sweep and sculpture with their spine wire and smoothed side
// surface, the surface of revolution, with their caps from the section's cap
// triangles, and the NURBS surfaces through their evaluated display grid.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "studio/modelling/mesh_build.h"
#include "studio/scene/aux_records.h"
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"
#include "studio/view/circle_tables.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

constexpr double kTwoPi = 6.28318530718;

// A corner record holds two normals of two doubles each, incoming then outgoing. This exact marker
// in the second place means that the first normal serves both sides.
bool IsSmoothCorner(const double* corner) { return corner[2] == 0.0 && corner[3] == kSmoothNormalMarkerY; }

struct SolidState {
  bool twoSided = false;
  bool clockwise = false;
};

// Changes GL state only where the flags ask for it and notes what it changed. The result must
// reach EndSolid on every path out, or later geometry inherits the culling, lighting or winding
// set here.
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

// Restores fixed values, not saved ones: counter-clockwise front faces, culling on, one-sided
// lighting. Callers are therefore expected to start from that state.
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
  // The list holds three point indices per triangle, so fewer than three entries mean that there
  // is no cap to draw.
  if (tris.GetSize() < 3) return;
  if (normals) gl.Normal3d(normal[0], normal[1], normal[2]);
  gl.Begin(GL_TRIANGLES);
  for (INT_PTR i = 0; i + 2 < tris.GetSize(); i += 3) {
    for (int k = 0; k < 3; ++k) {
      int index = static_cast<int>(tris.GetAt(i + k));
      if (index < 0 || index >= s->m_pointCount) continue;
      double x = s->GetX(index), y = s->GetY(index);
      // The texture spans the section's bounding box: x runs from 0 to 1, while y is turned over,
      // giving 1 at the lowest point and 0 at the highest.
      if (textured) gl.TexCoord2d((x - s->m_minX) / s->m_width, 1 - (y - s->m_minY) / s->m_height);
      double p[3];
      // The caller decides where the flat section point ends up in space, which lets extrusions,
      // sweeps and revolutions share this loop.
      place(x, y, p);
      gl.Vertex3dv(p);
    }
  }
  gl.End();
}

}  // namespace

// The section's (x, y) becomes (x, -y) in the xz plane and is extended along +y from 0 to the
// depth. A NURBS surface is tried first, then the outline, then the shaded surface; a negative
// highlight state draws nothing.
void CExtrusion::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  const C2DData* s = GetCrossSection();
  if (!s || s->m_pointCount < 2 || !s->m_points) return;
  ZorvDrawGL& gl = DrawGL();
  const int n = s->m_pointCount;
  const double d = m_depth;
  // Picking skips the NURBS surface and uses the straight geometry, as does a surface that cannot
  // be evaluated.
  if (m_surfaceType != 0 && view->m_nPickMode == 0 && DrawExtrusionNurbs(this, view, flags))
    return;
  if (OutlineOnly(view, flags)) {
    CShape* shape = ParentShape(this);
    // Two rings of n points each: from 201 points on, the outline is reduced to a box. An unlit
    // view without the outline flag still gets every line.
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
      // A ring is needed as the edge of its own cap or of the side surface, so it is left out only
      // when both are off.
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
  if (m_endCap) DrawSectionCap(s, view, nullptr, 0, m_ccw, d);
  if (m_beginCap) DrawSectionCap(s, view, nullptr, 1, m_ccw, 0);
  if (m_middle) {
    // With clockwise faces the other side is the front, so the normals are turned to match.
    const double sign = m_ccw ? 1 : -1;
    double along = 0;
    // Sends one rung of the strip, far edge first; swapping the two vertices would reverse the
    // triangles' winding. It reads the running distance, which must be brought up to date before
    // each call.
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
      // Distance along the section, not the point number, sets the texture position, so unevenly
      // spaced points do not distort the image.
      if (i > 0) along += std::hypot(s->GetX(i) - s->GetX(i - 1), s->GetY(i) - s->GetY(i - 1));
      const double* corner = s->m_cornerNormals + 4 * i;
      pair(i, corner);
      // The first and last points are excluded because a strip started or ended there would hold
      // no triangles. Both rungs at a crease share their positions and differ only in the normal.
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

// Turns the profile about the y axis, x being the radius. The cosines and sines are worked out
// once, then shared by outline and surface; the caps compute their own from the exact start and
// end angles.
void CRevolution::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  const C2DData* s = GetProfile();
  if (!s || s->m_pointCount < 2 || !s->m_points) return;
  ZorvDrawGL& gl = DrawGL();
  // Must be a side count that the ring tables hold, since a full turn reads them directly and they
  // give null for others.
  const int n = CircleSides(m_sides);
  const int count = s->m_pointCount;
  // The limit is 99% of a full turn. From there on the shape counts as closed: it has no caps, and
  // its points come from the tables without regard to the start angle.
  const bool full = std::fabs(m_sweepAngle) > 6.2203534541082;
  // A partial sweep gets its share of the full ring's sides: 2 radians with 16 sides is 5.09, so 5
  // steps, with at least 2 and at most n.
  int k = static_cast<int>(std::trunc(std::fabs(m_sweepAngle) * n / kTwoPi));
  if (k < 2) k = 2;
  if (k > n) k = n;
  // One more angle than steps; on a full turn the extra one repeats the first and closes the
  // surface.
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
    // Keeps the sign of the sweep, so a negative sweep runs the other way round.
    const double step = m_sweepAngle / k;
    for (int j = 0; j < angles; ++j) {
      cosA[j] = std::cos(m_startAngle + j * step);
      sinA[j] = std::sin(m_startAngle + j * step);
    }
  }
  auto vertex = [&](int point, int j) { gl.Vertex3d(s->GetX(point) * cosA[j], s->GetY(point), -s->GetX(point) * sinA[j]); };
  if (OutlineOnly(view, flags)) {
    CShape* shape = ParentShape(this);
    // Reached from 27 profile points on, as 15 * 27 = 405.
    if ((flags & kDrawOutline) && shape && 15 * count > 400) {
      shape->DrawBoxOutline(view);
      return;
    }
    for (int i = 0; i < count; ++i) {
      gl.Begin(GL_LINE_STRIP);
      for (int j = 0; j < angles; ++j) vertex(i, j);
      gl.End();
    }
    // On a full turn the last angle repeats the first, so its profile line would be drawn twice.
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
      // For counter-clockwise faces the begin cap at angle 0 gets (0, 0, 1). A positive sweep
      // carries the solid from there towards -z, so this points out of it.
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
    // Dividing by 1 lets a segment of no length contribute practically nothing instead of dividing
    // by zero.
    if (l < 1e-12) l = 1;
    // A profile that runs straight up at positive x gets (1, 0), pointing away from the axis.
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
      // Two opposite normals cancel out; the sum is then left near zero, as it has no direction to
      // scale.
      if (l > 1e-12) nx /= l, ny /= l;
    }
    pointNormal[2 * i] = nx;
    pointNormal[2 * i + 1] = ny;
  }
  double along = 0;
  // Guards the division for a profile without length.
  const double total = s->m_perimeter > 1e-12 ? s->m_perimeter : 1;
  for (int i = 0; i + 1 < count; ++i) {
    const double t0 = along / total;
    along += std::hypot(s->GetX(i + 1) - s->GetX(i), s->GetY(i + 1) - s->GetY(i));
    const double t1 = along / total;
    // Per angle the segment's second point, then its first: the strip's
    // triangles then turn counter-clockwise about the outward normals.
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int j = 0; j < angles; ++j) {
      const double u = static_cast<double>(j) / (full ? n : k);
      for (int e = 1; e >= 0; --e) {
        const int point = i + e;
        const double nx = pointNormal[2 * point], ny = pointNormal[2 * point + 1];
        // Turns the profile normal about the axis exactly as the vertex is turned, so the two stay
        // in step.
        if (normals) gl.Normal3d(sign * nx * cosA[j], sign * ny, -sign * nx * sinA[j]);
        if (textured) gl.TexCoord2d(u, e == 0 ? t0 : t1);
        vertex(point, j);
      }
    }
    gl.End();
  }
  EndSolid(state);
}

// ---------------------------------------------------------------- caps

void DrawSectionCap(const C2DData* section, CVrmlView* view, const double* matrix, int isBegin, int ccw, double height) {
  if (!section || !section->m_points || section->m_pointCount < 3) return;
  // The in-order triangles face up the section's plane (+y before placing),
  // the reversed ones down it: the begin cap takes the reversed ones, so that
  // both caps face out of the solid.
  bool reverse = ccw ? isBegin != 0 : isBegin == 0;
  if (section->m_clockwise) reverse = !reverse;
  double normal[3] = {0, 1, 0};
  if (matrix) {
    // These three values are where the matrix sends the section's +y direction; they are
    // normalised because the matrix may scale.
    normal[0] = matrix[3], normal[1] = matrix[4], normal[2] = matrix[5];
    NormalizeVector(3, normal);
  }
  if (reverse)
    for (double& c : normal) c = -c;
  const bool textured = view->m_pTexTransform != nullptr;
  const bool normals = view->m_inherited.m_pAppearance == nullptr;
  // The begin cap takes triangle list 1 and the end cap list 0.
  DrawCap(section, isBegin ? 1 : 0, textured, normals, normal, [&](double x, double y, double* p) {
    const double local[3] = {x, height, -y};
    if (matrix) TransformPoint(matrix, local, p);
    else p[0] = local[0], p[1] = local[1], p[2] = local[2];
  });
}

// ---------------------------------------------------------------- sweeps and sculptures

namespace {

// Collects the spine's groups in order and skips entries of another class, so an index into the
// result counts groups and not list positions. The pointers are borrowed from the spine.
std::vector<CGroup*> VertebraeOf(CSweep* geometry) {
  std::vector<CGroup*> vertebrae;
  for (POSITION pos = geometry->m_spine.GetHeadPosition(); pos;)
    if (auto* g = dynamic_cast<CGroup*>(static_cast<CObject*>(geometry->m_spine.GetNext(pos)))) vertebrae.push_back(g);
  return vertebrae;
}

// The section of a vertebra when it has at least 2 points.
const C2DData* UsableSection(CSweep* geometry, CGroup* vertebra) {
  const C2DData* s = geometry->GetSectionOf(vertebra);
  return s && s->m_points && s->m_pointCount >= 2 ? s : nullptr;
}

void PlaceSectionPoint(const CGroup* vertebra, const C2DData* s, int i, double* out) {
  // The same placing as in the straight extrusion: section y becomes -z before the vertebra's
  // matrix is applied.
  const double local[3] = {s->GetX(i), 0, -s->GetY(i)};
  TransformPoint(vertebra->m_Matrix, local, out);
}

// Scales to unit length; a degenerate vector (a collapsed triangle) stays
// zero so that it adds nothing to its neighbours.
void Unit(double* v) {
  const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length < 1e-30) return;
  for (int k = 0; k < 3; ++k) v[k] /= length;
}

// Averages two directions. Opposite ones cancel to zero, and a zero input leaves the other's
// direction unchanged.
void AddNormalized(const double* a, const double* b, double* out) {
  for (int k = 0; k < 3; ++k) out[k] = a[k] + b[k];
  Unit(out);
}

void SendNormal(const double* n) { DrawGL().Normal3d(n[0], n[1], n[2]); }

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// A null group selects all vertebrae. One without a usable section is left out here, whereas
// DrawSpineLines gives up altogether, since its lines need a point on every vertebra.
void DrawVertebraSections(CSweep* geometry, CVrmlView*, int, CGroup* only) {
  ZorvDrawGL& gl = DrawGL();
  for (CGroup* v : VertebraeOf(geometry)) {
    if (only && v != only) continue;
    const C2DData* s = UsableSection(geometry, v);
    if (!s) continue;
    gl.Begin(GL_LINE_STRIP);
    for (int i = 0; i < s->m_pointCount; ++i) {
      double p[3];
      PlaceSectionPoint(v, s, i, p);
      gl.Vertex3dv(p);
    }
    gl.End();
  }
}

// Joins points of equal number along the spine, as far as the smallest section reaches: sections
// of 12, 8 and 10 points give 8 lines. An empty spine leaves the count at -1, and nothing is
// drawn.
void DrawSpineLines(CSweep* geometry, CVrmlView*, int) {
  ZorvDrawGL& gl = DrawGL();
  const std::vector<CGroup*> vertebrae = VertebraeOf(geometry);
  int points = -1;
  for (CGroup* v : vertebrae) {
    const C2DData* s = UsableSection(geometry, v);
    if (!s) return;
    points = points < 0 ? s->m_pointCount : std::min(points, static_cast<int>(s->m_pointCount));
  }
  for (int i = 0; i < points; ++i) {
    gl.Begin(GL_LINE_STRIP);
    for (CGroup* v : vertebrae) {
      double p[3];
      PlaceSectionPoint(v, UsableSection(geometry, v), i, p);
      gl.Vertex3dv(p);
    }
    gl.End();
  }
}

// While the spine is edited, the outline shows a single vertebra in green: thin for the marked
// one, thick for the current one. In the other cases all sections and the lines between them are
// drawn.
void DrawSpineWire(CSweep* geometry, CVrmlView* view, int flags) {
  if ((flags & kDrawOutline) && geometry->m_editSpine) {
    ZorvDrawGL& gl = DrawGL();
    const bool marked = (flags & kDrawMarkedVertebra) != 0;
    CGroup* vertebra = marked ? geometry->FindMarkedVertebra() : geometry->GetCurrentVertebra();
    if (!vertebra) return;
    SetMaterialColor(0, 1, 0);
    gl.Color3d(0, 1, 0);
    gl.LineWidth(marked ? 1.0f : 3.0f);
    DrawVertebraSections(geometry, view, flags, vertebra);
    // Line width is lasting GL state, so it would carry over to whatever is drawn next.
    gl.LineWidth(1.0f);
    return;
  }
  DrawVertebraSections(geometry, view, flags, nullptr);
  DrawSpineLines(geometry, view, flags);
}

// Works in stages: positions and texture coordinates of all points, a normal for each quad,
// normals merged by the crease angle, and at last one strip or more for each pair of neighbouring
// vertebrae. A single vertebra without a usable section cancels the whole surface.
void DrawSweepSurface(CSweep* geometry, CVrmlView* view) {
  const std::vector<CGroup*> vertebrae = VertebraeOf(geometry);
  const int V = static_cast<int>(vertebrae.size());
  if (V < 2) return;
  std::vector<const C2DData*> sections;
  int n = -1;
  for (CGroup* v : vertebrae) {
    const C2DData* s = UsableSection(geometry, v);
    if (!s) return;
    sections.push_back(s);
    n = n < 0 ? s->m_pointCount : std::min(n, static_cast<int>(s->m_pointCount));
  }
  // The crease threshold; an angle of a half turn or more smooths everything.
  // The node's own crease angle is left as the user set it.
  const double crease = std::min(geometry->m_creaseAngle, 3.14159265359);
  // Normals merge when their dot product exceeds this value. The margin lets level quads merge
  // despite rounding: crease 0 gives 0.999. A half turn gives -1.001, which every pair of unit
  // normals passes; the cap at pi is needed because the cosine rises again beyond it.
  const double c = std::cos(crease) - 0.001;
  const bool normals = view->m_inherited.m_pAppearance == nullptr;
  // The path lengths are read by point number below, so a count other than n would not match the
  // points.
  const bool textured = view->m_pTexTransform != nullptr && geometry->m_pathLengths && geometry->m_pathCount == n;
  const bool ccw = geometry->m_ccw != 0;
  const double* first = sections[0]->m_points;
  // Only the first section is examined, and its answer holds for the whole sweep.
  const bool closed = n >= 3 && std::hypot(first[0] - first[2 * (n - 1)], first[1] - first[2 * (n - 1) + 1]) < 1e-7;

  // Positions and texture coordinates of every record.
  std::vector<double> pos(3 * static_cast<size_t>(V) * n), tex(2 * static_cast<size_t>(V) * n);
  auto P = [&](int v, int i) { return &pos[3 * (static_cast<size_t>(v) * n + i)]; };
  auto T = [&](int v, int i) { return &tex[2 * (static_cast<size_t>(v) * n + i)]; };
  std::vector<double> along(static_cast<size_t>(n), 0.0);
  for (int v = 0; v < V; ++v) {
    const C2DData* s = sections[static_cast<size_t>(v)];
    const double perimeter = s->m_perimeter > 1e-12 ? s->m_perimeter : 1;
    double arc = 0;
    for (int i = 0; i < n; ++i) {
      // Must come before the distance below, which compares this point with the same point on the
      // previous vertebra.
      PlaceSectionPoint(vertebrae[static_cast<size_t>(v)], s, i, P(v, i));
      if (i > 0) arc += std::hypot(s->GetX(i) - s->GetX(i - 1), s->GetY(i) - s->GetY(i - 1));
      if (v > 0) along[static_cast<size_t>(i)] += std::sqrt(
          (P(v, i)[0] - P(v - 1, i)[0]) * (P(v, i)[0] - P(v - 1, i)[0]) +
          (P(v, i)[1] - P(v - 1, i)[1]) * (P(v, i)[1] - P(v - 1, i)[1]) +
          (P(v, i)[2] - P(v - 1, i)[2]) * (P(v, i)[2] - P(v - 1, i)[2]));
      T(v, i)[0] = arc / perimeter;
      // Each point has a path length of its own, so the texture runs the full way along the spine
      // for every line of points.
      const double total = textured && geometry->m_pathLengths[i] > 1e-12 ? geometry->m_pathLengths[i] : 1;
      T(v, i)[1] = along[static_cast<size_t>(i)] / total;
    }
  }
  // The normal of each quad between two points and two vertebrae, from its
  // two triangles, facing out of a counter-clockwise section.
  std::vector<double> quad(3 * static_cast<size_t>(V - 1) * (n - 1));
  // There are n - 1 quads in a band, so the row length here differs from that of the point arrays.
  auto Q = [&](int b, int k) { return &quad[3 * (static_cast<size_t>(b) * (n - 1) + k)]; };
  for (int b = 0; b + 1 < V; ++b)
    for (int k = 0; k + 1 < n; ++k) {
      const double *A = P(b, k), *B = P(b, k + 1), *C = P(b + 1, k), *D = P(b + 1, k + 1);
      double ab[3], ad[3], ac[3], n1[3], n2[3];
      for (int q = 0; q < 3; ++q) ab[q] = B[q] - A[q], ad[q] = D[q] - A[q], ac[q] = C[q] - A[q];
      // The quad may be twisted, so both triangles on its diagonal count. If one has collapsed,
      // its zero normal leaves the other to decide.
      CrossProduct(ab, ad, n1);
      CrossProduct(ad, ac, n2);
      Unit(n1);
      Unit(n2);
      double* out = Q(b, k);
      AddNormalized(n1, n2, out);
      if (!ccw)
        for (int q = 0; q < 3; ++q) out[q] = -out[q];
    }
  // The two normals of a record for one band: the quad before the point and
  // the quad after it, each merged with the quad of the band on the row's
  // other side when within the crease angle, then merged with each other
  // (smooth) when within it. A closed section wraps around its seam.
  struct Side {
    double left[3], right[3];
    bool smooth;
  };
  auto sideOf = [&](int band, int row, int i) {
    Side side{};
    // Band b lies between vertebrae b and b + 1. Band 2 seen from row 3 therefore looks at band 3,
    // and seen from row 2 at band 1.
    const int other = row == band ? band - 1 : band + 1;
    const bool hasOther = other >= 0 && other + 1 < V;
    // On a closed section the first and last points coincide, so the first point's previous quad
    // is the last one, n - 2, and the last point's next quad is 0.
    const int before = i > 0 ? i - 1 : (closed ? n - 2 : -1);
    const int after = i + 1 < n ? i : (closed ? 0 : -1);
    auto merged = [&](int k, double* out) {
      const double* own = Q(band, k);
      if (hasOther && Dot(own, Q(other, k)) > c) AddNormalized(own, Q(other, k), out);
      else out[0] = own[0], out[1] = own[1], out[2] = own[2];
    };
    if (before >= 0) merged(before, side.left);
    if (after >= 0) merged(after, side.right);
    if (before < 0) std::copy(side.right, side.right + 3, side.left);
    if (after < 0) std::copy(side.left, side.left + 3, side.right);
    // An open end has a single quad, whose normal was copied to both sides; with nothing to
    // separate, it counts as smooth.
    side.smooth = before < 0 || after < 0;
    if (!side.smooth && Dot(side.left, side.right) > c) {
      double sum[3];
      AddNormalized(side.left, side.right, sum);
      std::copy(sum, sum + 3, side.left);
      std::copy(sum, sum + 3, side.right);
      side.smooth = true;
    }
    return side;
  };
  ZorvDrawGL& gl = DrawGL();
  for (int b = 0; b + 1 < V; ++b) {
    // Pairs: the later vertebra's record, then the earlier one's, so that
    // the strip's triangles turn as the mesh's do.
    auto pair = [&](int i, const Side& later, const Side& earlier, bool leftSide) {
      if (normals) SendNormal(leftSide ? later.left : later.right);
      if (textured) gl.TexCoord2d(T(b + 1, i)[0], T(b + 1, i)[1]);
      gl.Vertex3dv(P(b + 1, i));
      if (normals) SendNormal(leftSide ? earlier.left : earlier.right);
      if (textured) gl.TexCoord2d(T(b, i)[0], T(b, i)[1]);
      gl.Vertex3dv(P(b, i));
    };
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < n; ++i) {
      const Side later = sideOf(b, b + 1, i), earlier = sideOf(b, b, i);
      // A rung stays shared only when both of its ends are smooth; one crease is enough to split
      // the strip. The first rung takes the right-hand normals, as its strip continues into the
      // quad after it.
      if (i == 0 || (later.smooth && earlier.smooth)) {
        pair(i, later, earlier, i > 0);
        continue;
      }
      // The old strip ends with the normals of the quad before the point; the new one starts at
      // the same two positions with those of the quad after it. At the last point no new strip
      // follows.
      pair(i, later, earlier, true);
      if (i + 1 < n) {
        gl.End();
        gl.Begin(GL_TRIANGLE_STRIP);
        pair(i, later, earlier, false);
      }
    }
    gl.End();
  }
}

// Needs two vertebrae and a usable section on the last one. Editing the spine replaces the surface
// with its wire, even while picking.
void CSweep::Draw(CVrmlView* view, int flags) {
  if (!view || view->GetHighlightState(GetParent(), flags) < 0) return;
  const std::vector<CGroup*> vertebrae = VertebraeOf(this);
  if (vertebrae.size() < 2 || !UsableSection(this, vertebrae.back())) return;
  if (m_editSpine) {
    DrawSpineWire(this, view, flags);
    return;
  }
  const bool picking = view->m_nPickMode != 0;
  if (m_surfaceType != 0 && !picking && DrawExtrusionNurbs(this, view, flags)) return;
  if (OutlineOnly(view, flags)) {
    CShape* shape = ParentShape(this);
    const C2DData* s = UsableSection(this, vertebrae.back());
    // Counts the last section's points once per vertebra: 50 points on 9 vertebrae make 450, which
    // is drawn as a box.
    if ((flags & kDrawOutline) && shape && static_cast<long long>(s->m_pointCount) * vertebrae.size() > 400)
      shape->DrawBoxOutline(view);
    else
      DrawSpineWire(this, view, flags);
    return;
  }
  const SolidState state = BeginSolid(m_solid, m_ccw);
  // The section lies in its vertebra's own plane, so the matrix places it and the height is 0.
  if (m_endCap) DrawSectionCap(UsableSection(this, vertebrae.back()), view, vertebrae.back()->m_Matrix, 0, m_ccw, 0);
  // Only the last vertebra's section was checked above, so the first one is tested here.
  if (m_beginCap && UsableSection(this, vertebrae.front()))
    DrawSectionCap(UsableSection(this, vertebrae.front()), view, vertebrae.front()->m_Matrix, 1, m_ccw, 0);
  if (m_middle) DrawSweepSurface(this, view);
  EndSolid(state);
}

// ---------------------------------------------------------------- GDI outlines of the spine

namespace {

// The window pixel of section point i of a vertebra, in the frame the walk
// is in (the view's model matrix), carried by the vertebra's matrix.
CPoint VertebraPixel(CVrmlView* view, CGroup* vertebra, const C2DData* s, int i) {
  double local[3], world[3];
  PlaceSectionPoint(vertebra, s, i, local);
  // The point passes through two matrices, the vertebra's and then the view's, before it is
  // projected.
  TransformPoint(view->m_modelMatrix, local, world);
  CPoint pixel;
  view->WorldToScreen(&pixel, world);
  return pixel;
}

}  // namespace

// Queues one polyline per section instead of drawing it. A negative index selects all vertebrae;
// without a device context nothing is queued.
void DrawVertebraSectionsGdi(CSweep* geometry, CVrmlView* view, int, int index) {
  if (!view || !view->m_pDC) return;
  const std::vector<CGroup*> vertebrae = VertebraeOf(geometry);
  for (int v = 0; v < static_cast<int>(vertebrae.size()); ++v) {
    if (index >= 0 && v != index) continue;
    const C2DData* s = UsableSection(geometry, vertebrae[static_cast<size_t>(v)]);
    if (!s) continue;
    std::vector<CPoint> line;
    for (int i = 0; i < s->m_pointCount; ++i) line.push_back(VertebraPixel(view, vertebrae[static_cast<size_t>(v)], s, i));
    view->QueueGdiPolyline(std::move(line));
  }
}

// Queues the spine lines of the whole spine, or only those that touch one vertebra, which limits
// the work to the part affected by it.
void DrawSpineLinesGdi(CSweep* geometry, CVrmlView* view, int flags, int index) {
  if (!view || !view->m_pDC) return;
  const std::vector<CGroup*> vertebrae = VertebraeOf(geometry);
  const int count = static_cast<int>(vertebrae.size());
  if (count < 1) return;
  int from = 0, to = count - 1;
  if (index >= 0) {
    // With 5 vertebrae and index 2 the lines run from 1 to 3, or from 2 to 3 with the flag. Index
    // 0 gives 0 to 1, and an index past the end leaves an empty range.
    from = (flags & kDrawSpineFromIndex) ? index : index - 1;
    from = std::max(from, 0);
    to = std::min(index + 1, count - 1);
  }
  if (from > to) return;
  int points = -1;
  for (int v = from; v <= to; ++v) {
    const C2DData* s = UsableSection(geometry, vertebrae[static_cast<size_t>(v)]);
    if (!s) return;
    points = points < 0 ? s->m_pointCount : std::min(points, static_cast<int>(s->m_pointCount));
  }
  // A closed section's last point lies on its first: its line is left out.
  const C2DData* first = UsableSection(geometry, vertebrae[static_cast<size_t>(from)]);
  const CPoint p0 = VertebraPixel(view, vertebrae[static_cast<size_t>(from)], first, 0);
  const CPoint pn = VertebraPixel(view, vertebrae[static_cast<size_t>(from)], first, points - 1);
  // Compared in pixels on the first vertebra of the range, so ends that are merely drawn on the
  // same pixel also count as closed.
  if (points > 1 && p0.x == pn.x && p0.y == pn.y) --points;
  for (int i = 0; i < points; ++i) {
    std::vector<CPoint> line;
    for (int v = from; v <= to; ++v)
      line.push_back(VertebraPixel(view, vertebrae[static_cast<size_t>(v)],
                                   UsableSection(geometry, vertebrae[static_cast<size_t>(v)]), i));
    view->QueueGdiPolyline(std::move(line));
  }
}

// ---------------------------------------------------------------- NURBS surfaces

bool DrawExtrusionNurbs(CExtrusion* geometry, CVrmlView* view, int flags) {
  // A record rebuilt from changed sections needs its display grid anew.
  const bool rebuilt = !geometry->m_nurbs || geometry->m_nurbsStale;
  // False hands the drawing back to the caller, which then goes on with its ordinary polygon
  // geometry.
  if (!geometry->UpdateNurbsData(false) || !geometry->m_nurbs->CanEvaluate()) return false;
  if (rebuilt) geometry->m_vertexArrays.Clear();
  geometry->m_nurbs->Draw(view, ParentShape(geometry), geometry->m_ccw, geometry->m_solid, geometry->m_meshProcessor,
                          flags);
  return true;
}

void CNurbsSurface::Draw(CVrmlView* view, int flags) {
  if (!view || !m_nurbs || view->GetHighlightState(GetParent(), flags) < 0) return;
  m_nurbs->Draw(view, ParentShape(this), m_ccw, m_solid, m_meshProcessor, flags);
}

// Picks by the control net and otherwise draws from an evaluated grid, as a surface, as wires or
// as a bounding box. Each exit after BeginSolid passes through EndSolid.
void CNurbsData::Draw(CVrmlView* view, CShape* shape, int ccw, int solid, CMeshProcessor*, int flags) {
  if (!view || !CanEvaluate()) return;
  ZorvDrawGL& gl = DrawGL();
  const SolidState state = BeginSolid(solid, ccw);
  const int nu = m_uDimension, nv = m_vDimension;
  if (view->m_nPickMode != 0) {
    // The control net is close enough to the surface to pick it by.
    for (int j = 1; j < nv; ++j) {
      gl.Begin(GL_TRIANGLE_STRIP);
      for (int i = 0; i < nu; ++i) {
        // The control points are stored row by row, nu to a row; each strip joins two neighbouring
        // rows.
        gl.Vertex3fv(m_points + 3 * (static_cast<size_t>(j - 1) * nu + i));
        gl.Vertex3fv(m_points + 3 * (static_cast<size_t>(j) * nu + i));
      }
      gl.End();
    }
    EndSolid(state);
    return;
  }
  // The grid is kept with the shape's geometry, so without a shape there is nowhere to store it
  // and only picking works.
  CGeo* geometry = shape ? dynamic_cast<CGeo*>(shape->m_pGeometry) : nullptr;
  if (!geometry) {
    EndSolid(state);
    return;
  }
  CVertexArrayData& grid = geometry->m_vertexArrays;
  // The grid is rebuilt only on a redraw request or when it is not in the expected form. Clearing
  // the bit afterwards lets the following frames reuse it.
  if ((shape->m_nRedrawBits & 1) || grid.m_drawMode != 2) {
    BuildNurbsDisplayGrid(this, 1, &grid, ccw);
    shape->m_nRedrawBits &= ~1;
  }
  const int columns = grid.m_columns, rows = grid.m_rows;
  // Checked after the rebuild, which may not have delivered a grid. The product is formed in 64
  // bits so that it cannot overflow, and it must fit the vertices present, since the loops below
  // index by row and column.
  const bool gridUsable = grid.m_drawMode == 2 && grid.m_vertices && columns > 0 && rows > 0 &&
                          static_cast<long long>(columns) * rows <= grid.m_vertexCount;
  auto vertex = [&](int column, int row) { return static_cast<size_t>(row) * columns + column; };
  if (!(flags & kDrawOutline) && !view->m_bUnlit) {
    const bool textured = view->m_pTexTransform != nullptr;
    const bool normals = view->m_inherited.m_pAppearance == nullptr;
    // The stored arrays are drawn in one call when the view allows it and normals are wanted;
    // otherwise the vertices are sent one by one.
    if (view->m_bVertexArrays && normals) {
      grid.Draw(view, nullptr, textured, 0);
    } else if (gridUsable) {
      for (int r = 1; r < rows; ++r) {
        gl.Begin(GL_TRIANGLE_STRIP);
        for (int col = 0; col < columns; ++col)
          for (int row : {r - 1, r}) {
            const size_t k = vertex(col, row);
            // Normals and texture coordinates may be absent from the grid; the surface is then
            // drawn without them.
            if (normals && grid.m_normals) gl.Normal3fv(grid.m_normals + 3 * k);
            if (textured && grid.m_texCoords) gl.TexCoord2fv(grid.m_texCoords + 2 * k);
            gl.Vertex3fv(grid.m_vertices + 3 * k);
          }
        gl.End();
      }
    }
  } else if (!(flags & kDrawOutline) || GetPointCount() < 101) {
    // Reached for unlit views of any size, but for outlines only up to 100 points; larger outlines
    // become a box.
    if (gridUsable) {
      for (int row = 0; row < rows; ++row) {
        gl.Begin(GL_LINE_STRIP);
        for (int col = 0; col < columns; ++col) gl.Vertex3fv(grid.m_vertices + 3 * vertex(col, row));
        gl.End();
      }
      for (int col = 0; col < columns; ++col) {
        gl.Begin(GL_LINE_STRIP);
        for (int row = 0; row < rows; ++row) gl.Vertex3fv(grid.m_vertices + 3 * vertex(col, row));
        gl.End();
      }
    }
  } else {
    shape->DrawBoxOutline(view);
  }
  EndSolid(state);
}
