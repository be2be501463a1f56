// Texture-coordinate generation of the mesh editor: planar, cylindrical,
// spherical and sphere-environment mappings from the corners' positions in
// the marker group's frame, passed through the page's generation transform;
// "Map Pixel to Vert", which interpolates between points tied to texture
// pixels; and the switch that freezes the selection while the tool is on.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/mfc/carchive.h"
#include "studio/document/editor_views.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_editor_items.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/tex_coord_mapping.h"
#include "studio/scene/appearance.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

IMPLEMENT_SERIAL(CTexCoordMappingData, CObject, 1)

void CTexCoordMappingData::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << m_u << m_v << static_cast<int>(m_pointIndex);
  } else {
    int index = 0;
    ar >> m_u >> m_v >> index;
    // Only the index is stored. The pointer stays null until GenerateFromPixelMap looks the point
    // up.
    m_pointIndex = index;
    m_pPoint = nullptr;
  }
}

namespace {

using mesh_editor::Corners;
using mesh_editor::Items;

constexpr double kTwoPi = 6.28318530718;

// The corner angle about local y, the seam along local -z; a corner on the
// seam goes to the side where its triangle's centre lies (sum of local x).
double SeamAngle(const double* q, double sum) {
  // Adding pi moves the range to 0 to 2 pi: local -x gives a quarter turn, +z a half and +x three
  // quarters.
  double a = std::atan2(q[0], q[2]) + 3.14159265359;
  // Within 0.0001 of the seam both ends are possible. A triangle on the negative x side has its
  // other corners at small angles, so 0 fits it; on the positive side they are near the full turn.
  // The wrong end would stretch the triangle across the whole texture.
  if (a < 0.0001 || a > 6.28308530718) a = sum <= 0 ? 0.0 : kTwoPi;
  return a;
}

// Applies the generation transform g and stores the result as the corner's own coordinate, before
// the texture transform.
void Store(CBoolDirEdge* corner, const double* g, double u, double v) {
  const double uv[2] = {u, v};
  float out[2];
  TransformPoint2D(g, uv, out);
  corner->m_u = out[0];
  corner->m_v = out[1];
}

double TexPlaneDistance(const double* a, const double* b) { return std::hypot(a[0] - b[0], a[1] - b[1]); }

}  // namespace

// ---------------------------------------------------------------- pixel-map geometry

bool MakeTriangleFrame(const double* p, const double* a, const double* b, const double* c, double* planar) {
  if (!p || !a || !b || !c) return false;
  double ab[3], ac[3], n[3], e1[3], e2[3];
  SubtractVectors(3, b, a, ab);
  SubtractVectors(3, c, a, ac);
  CrossProduct(ab, ac, n);
  // The length is twice the triangle's area, so collinear or coinciding points are refused here
  // and planar stays unwritten.
  if (std::sqrt(DotProduct(3, n, n)) <= 1e-7) return false;
  NormalizeVector(3, n);
  CopyVector(3, ab, e1);
  NormalizeVector(3, e1);
  CrossProduct(n, e1, e2);
  NormalizeVector(3, e2);
  const double* points[4] = {a, b, c, p};
  for (int k = 0; k < 4; ++k) {
    double d[3];
    SubtractVectors(3, points[k], a, d);
    planar[2 * k] = DotProduct(3, d, e1);
    planar[2 * k + 1] = DotProduct(3, d, e2);
  }
  return true;
}

// Follows the line from a through p to the side b-c and returns where it meets, in units of the
// distance from a to p. If p is halfway to the side the result is 2; a value above 1 means p lies
// between a and the side. No usable meeting gives -100.
double LocateInMappingTriangle(const double* p, const double* a, const double* b, const double* c) {
  double planar[8];
  if (!MakeTriangleFrame(p, a, b, c, planar)) return -100.0;
  double params[2];
  int meets = 0;
  IntersectSegments2D(planar, planar + 6, planar + 2, planar + 4, params, nullptr, &meets);
  if (!meets || params[1] <= -1e-7 || params[1] >= 1.0000001) return -100.0;
  return params[0];
}

// Measures how near the mapping points are to p, within the plane only; smaller is better.
double SumOfPlaneDistances(const double* planar) {
  const double* p = planar + 6;
  return TexPlaneDistance(p, planar) + TexPlaneDistance(p, planar + 2) + TexPlaneDistance(p, planar + 4);
}

// Adds the absolute sines of the angles between successive sides, so a sliver comes near 0 while a
// 3-4-5 triangle gives 1 + 0.6 + 0.8 = 2.4. A side too short to normalise returns 10 before the
// division.
double MappingTriangleSpread(const double* planar) {
  double sides[3][2];
  for (int k = 0; k < 3; ++k) {
    const double* from = planar + 2 * k;
    const double* to = planar + 2 * ((k + 1) % 3);
    sides[k][0] = to[0] - from[0];
    sides[k][1] = to[1] - from[1];
    const double length = std::hypot(sides[k][0], sides[k][1]);
    if (length < 1e-7) return 10.0;
    sides[k][0] /= length;
    sides[k][1] /= length;
  }
  double sum = 0;
  for (int k = 0; k < 3; ++k) {
    const double* s = sides[k];
    const double* t = sides[(k + 1) % 3];
    sum += std::fabs(s[0] * t[1] - s[1] * t[0]);
  }
  return sum;
}

// ---------------------------------------------------------------- the tool

bool CMeshProcessor::GetTextureMatrix(double* matrix) const {
  CShape* shape = EditedShape();
  CTextureTransform* transform = shape ? shape->GetShapeTextureTransform() : nullptr;
  if (!transform) return false;
  CopyVector(6, transform->m_Matrix, matrix);
  return true;
}

void CMeshProcessor::SelectCornersOfSelectedTriangles() {
  std::vector<CBoolFace*> faces;
  CollectTrianglesAndCorners(faces);
  CountSelection();
}

// During a restore only the switch is set, leaving the selection alone. Otherwise the selection is
// extended just on the change from off to on, not when the tool is switched on again.
void CMeshProcessor::SetGenerationActive(int on) {
  if (m_restoring) {
    m_generationOn = on ? 1 : 0;
    return;
  }
  CGroup* marker = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  if (on && !m_generationOn && EditedFaceSet() && marker) SelectCornersOfSelectedTriangles();
  m_generationOn = on ? 1 : 0;
  if (on) m_hover[0] = m_hover[1] = m_hover[2] = nullptr;
}

void CMeshProcessor::CloseTexCoordWindow() {
  CVrmlView* view = m_pTexView;
  if (!view) return;
  // Both links between the window and the processor are cut before the frame is closed, so nothing
  // that runs during closing can come back through them.
  m_pTexView = nullptr;
  const EditorViewServices& services = GetEditorViewServices();
  if (CTexCoordEditorData* record = services.texEditorOf ? services.texEditorOf(view) : nullptr)
    record->m_pMeshProcessor = nullptr;
  if (services.closeFrame) services.closeFrame(view);
}

// Turns two opposite corners of a pixel rectangle, in any order, into a size and offset for the
// page. Pixels go to shown texture space and then through the inverse matrix to the corners'
// space.
void CMeshProcessor::SetGenerationRectangle(int x1, int y1, int x2, int y2) {
  if (!m_pPage || !m_pTexView || !m_pPage->IsGenerationOn()) return;
  const EditorViewServices& services = GetEditorViewServices();
  CTexCoordEditorData* record = services.texEditorOf ? services.texEditorOf(m_pTexView) : nullptr;
  double t[6], inverse[6];
  if (!record || !GetTextureMatrix(t)) return;
  InvertMatrix2D(t, inverse);
  double a[2], b[2], ua[2], ub[2];
  record->PixelToTex(x1, y1, a);
  record->PixelToTex(x2, y2, b);
  TransformPoint2D(inverse, a, ua);
  TransformPoint2D(inverse, b, ub);
  const double du = std::fabs(ub[0] - ua[0]), dv = std::fabs(ub[1] - ua[1]);
  // A rectangle without width or height is ignored, which also keeps the divisions below from
  // failing.
  if (du <= 1e-7 || dv <= 1e-7) return;
  const double umin = std::min(ua[0], ub[0]), vmin = std::min(ua[1], ub[1]);
  // The offset is in units of the rectangle's size. From 0.2 to 0.7 the size is 0.5 and the offset
  // 0.4, and (0 + 0.4) * 0.5 leads back to 0.2.
  m_pPage->SetGenerationRect(du, dv, umin / du, vmin / dv);
}

void CMeshProcessor::ToggleTexGen() {
  if (m_pPage) m_pPage->ToggleGeneration();
}

// A null g stands for the identity, and an unknown mapping type falls back to planar. The pixel
// map uses rows in place of g. Without triangles, selected points or a marker group no coordinate
// is changed.
void CMeshProcessor::GenerateTexCoords(int mappingType, const double* g, CObArray* rows) {
  CGroup* marker = m_pPage ? m_pPage->GetSphereNode() : nullptr;
  std::vector<CBoolFace*> triangles;
  CollectTrianglesAndCorners(triangles);
  CountSelection();
  if (triangles.empty() || m_selection.IsEmpty() || !marker) return;
  double identity[6];
  SetIdentityMatrix2D(identity);
  if (!g) g = identity;
  // The undo step is the caller's: the page's Apply records a full snapshot first.
  switch (mappingType) {
    case 1: GenerateCylindrical(triangles, g); break;
    case 2: GenerateSpherical(triangles, g); break;
    case 3: GenerateEnvironment(triangles, g); break;
    case 4: GenerateFromPixelMap(triangles, rows); break;
    default: GeneratePlanar(triangles, g); break;
  }
  if (CShape* shape = EditedShape()) shape->InvalidateCaches();
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

namespace {

// The points' local coordinates in the marker's frame.
struct LocalFrame {
  double inverse[12];
  explicit LocalFrame(CGroup* marker) {
    double identity[12];
    SetIdentityMatrix(identity);
    // The matrix is inverted once here and reused for every point; without a marker the points
    // keep their own coordinates.
    InvertMatrix(marker ? marker->m_Matrix : identity, inverse);
  }
  void operator()(const CBoolPoint* p, double* q) const { TransformPoint(inverse, p->m_pos, q); }
};

}  // namespace

// Scales local x and y so that the selected points span 0 to 1 before g is applied. With x running
// from -1 to 3, a corner at 1 gets u = 0.5.
void CMeshProcessor::GeneratePlanar(const std::vector<CBoolFace*>& triangles, const double* g) {
  const LocalFrame local(m_pPage ? m_pPage->GetSphereNode() : nullptr);
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) {
    double q[3];
    local(p, q);
    for (int k = 0; k < 2; ++k) lo[k] = std::min(lo[k], q[k]), hi[k] = std::max(hi[k], q[k]);
  }
  double size[2];
  for (int k = 0; k < 2; ++k) {
    size[k] = hi[k] - lo[k];
    // A flat extent would divide by zero; a size of 1 gives its points the coordinate 0 instead.
    // An empty selection ends up here as well, and its infinite lower bound is replaced by 0
    // below.
    if (!(size[k] >= 1e-7)) size[k] = 1.0;
    if (!std::isfinite(lo[k])) lo[k] = 0;
  }
  for (CBoolFace* face : triangles) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c) {
      double q[3];
      local(e->StartPoint(), q);
      Store(e, g, (q[0] - lo[0]) / size[0], (q[1] - lo[1]) / size[1]);
    }
  }
}

// u is the angle around local y as a fraction of a full turn, v the height within the selection. A
// corner on local +z halfway up gets (0.5, 0.5).
void CMeshProcessor::GenerateCylindrical(const std::vector<CBoolFace*>& triangles, const double* g) {
  const LocalFrame local(m_pPage ? m_pPage->GetSphereNode() : nullptr);
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  for (CBoolPoint* p : Items<CBoolPoint>(m_selection)) {
    double q[3];
    local(p, q);
    lo = std::min(lo, q[1]);
    hi = std::max(hi, q[1]);
  }
  double height = hi - lo;
  if (!(height >= 1e-7)) height = 1.0;
  if (!std::isfinite(lo)) lo = 0;
  for (CBoolFace* face : triangles) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    double q[3][3];
    for (int k = 0; k < 3; ++k) local(c[k]->StartPoint(), q[k]);
    // One sum for the whole triangle, so that its corners on the seam all go to the same end.
    const double sum = q[0][0] + q[1][0] + q[2][0];
    for (int k = 0; k < 3; ++k)
      Store(c[k], g, SeamAngle(q[k], sum) * 0.15915494309188485, (q[k][1] - lo) / height);
  }
}

void CMeshProcessor::GenerateSpherical(const std::vector<CBoolFace*>& triangles, const double* g) {
  const LocalFrame local(m_pPage ? m_pPage->GetSphereNode() : nullptr);
  for (CBoolFace* face : triangles) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    double q[3][3];
    for (int k = 0; k < 3; ++k) local(c[k]->StartPoint(), q[k]);
    const double sum = q[0][0] + q[1][0] + q[2][0];
    for (int k = 0; k < 3; ++k) {
      // The elevation above the local xz plane, from minus to plus a quarter turn, becomes 0 at
      // the bottom, 0.5 at the equator and 1 at the top. Distance from the marker's origin has no
      // effect.
      const double v = (std::atan2(q[k][1], std::hypot(q[k][0], q[k][2])) + 1.570796326795) * 0.3183098861837697;
      Store(c[k], g, SeamAngle(q[k], sum) * 0.15915494309188485, v);
    }
  }
}

void CMeshProcessor::GenerateEnvironment(const std::vector<CBoolFace*>& triangles, const double* g) {
  const LocalFrame local(m_pPage ? m_pPage->GetSphereNode() : nullptr);
  for (CBoolFace* face : triangles) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* e : c) {
      double q[3];
      local(e->StartPoint(), q);
      // The sphere-map rule on (x, y, -z), the point unnormalised.
      const double x = q[0], y = q[1], z = -q[2];
      // For the local point (1, 0, 0), m is about 1.414, giving u = 0.854 and v = 0.5. At local
      // (0, 0, 1) m vanishes, and the corner gets (0, 0) before g in place of a division by zero.
      const double m = std::sqrt(x * x + y * y + (1 + z) * (1 + z));
      if (m <= 1e-7) Store(e, g, 0, 0);
      else Store(e, g, x / (2 * m) + 0.5, y / (2 * m) + 0.5);
    }
  }
}

void CMeshProcessor::GenerateFromPixelMap(const std::vector<CBoolFace*>& triangles, CObArray* rows) {
  double t[6], inverse[6];
  if (!rows || !GetTextureMatrix(t)) return;
  InvertMatrix2D(t, inverse);
  std::vector<CTexCoordMappingData*> mapped;
  for (INT_PTR k = 0; k < rows->GetSize(); ++k) {
    auto* row = static_cast<CTexCoordMappingData*>(rows->GetAt(k));
    if (!row) continue;
    // Point pointers are looked up anew on each run, since the points may have been replaced since
    // the last one. The row's pixel position is a shown coordinate, so it goes through the inverse
    // matrix before it is given to corners.
    row->m_pPoint = nullptr;
    const double uv[2] = {row->m_u, row->m_v};
    TransformPoint2D(inverse, uv, row->m_mapped);
    if (row->m_pointIndex >= 1) row->m_pPoint = FindPointByIndex(row->m_pointIndex);
    if (row->m_pPoint) mapped.push_back(row);
  }
  if (mapped.size() < 3) return;
  const size_t n = mapped.size();
  for (CBoolFace* face : triangles) {
    CBoolDirEdge* c[3];
    if (!Corners(face, c)) continue;
    for (CBoolDirEdge* corner : c) {
      CBoolPoint* p = corner->StartPoint();
      const CTexCoordMappingData* tied = nullptr;
      // The search does not stop at the first match, so if several rows are tied to one point the
      // last one counts.
      for (const CTexCoordMappingData* row : mapped)
        if (row->m_pPoint == p) tied = row;
      if (tied) {
        corner->m_u = static_cast<float>(tied->m_mapped[0]);
        corner->m_v = static_cast<float>(tied->m_mapped[1]);
        continue;
      }
      // The mapping triangle: first one whose side the line from its first point through P meets.
      const CTexCoordMappingData* best[3] = {nullptr, nullptr, nullptr};
      double bestSum = HUGE_VAL;
      // The first pass accepts triangles in which the point lies between the first corner and the
      // opposite side. If there are none, the second accepts any triangle that is not a sliver,
      // and the coordinate is extrapolated.
      for (int pass = 0; pass < 2 && !best[0]; ++pass)
        for (size_t i = 0; i < n; ++i)
          for (size_t j = i + 1; j < n; ++j)
            for (size_t k = 0; k < n; ++k) {
              const double* a = mapped[i]->m_pPoint->m_pos;
              const double* b = mapped[j]->m_pPoint->m_pos;
              const double* d = mapped[k]->m_pPoint->m_pos;
              double planar[8];
              // Also rejects a k equal to i or j, since two equal points span no plane. Each pass
              // tries n * (n - 1) / 2 * n combinations per corner, 450 for ten rows.
              if (!MakeTriangleFrame(p->m_pos, a, b, d, planar)) continue;
              const bool qualifies = pass == 0 ? LocateInMappingTriangle(p->m_pos, a, b, d) > 1.0
                                               : MappingTriangleSpread(planar) > 0.2;
              if (!qualifies) continue;
              const double sum = SumOfPlaneDistances(planar);
              if (sum < bestSum) {
                bestSum = sum;
                best[0] = mapped[i], best[1] = mapped[j], best[2] = mapped[k];
              }
            }
      if (!best[0]) continue;
      double planar[8];
      if (!MakeTriangleFrame(p->m_pos, best[0]->m_pPoint->m_pos, best[1]->m_pPoint->m_pos, best[2]->m_pPoint->m_pos,
                             planar))
        continue;
      const double* pp = planar + 6;
      double total[2] = {0, 0};
      int count = 0;
      // From each vertex in turn, a line through the point is followed to the opposite side. The
      // coordinate is interpolated along that side and then along the line.
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double* ai = planar + 2 * i;
        double params[2], x[2];
        int meets = 0;
        IntersectSegments2D(ai, pp, planar + 2 * j, planar + 2 * k, params, x, &meets);
        const double s = params[0], tt = params[1];
        if (!meets || tt <= -1e-7 || tt >= 1.0000001) continue;
        const double* ui = best[i]->m_mapped;
        const double* uj = best[j]->m_mapped;
        const double* uk = best[k]->m_mapped;
        const double ux[2] = {tt * uk[0] + (1 - tt) * uj[0], tt * uk[1] + (1 - tt) * uj[1]};
        const double reach = TexPlaneDistance(ai, x);
        // With the vertex practically on the opposite side, the ratio below has no usable divisor.
        if (reach <= 1e-7) continue;
        double uv[2];
        if (s >= 0) {
          const double f = TexPlaneDistance(ai, pp) / reach;
          for (int q = 0; q < 2; ++q) uv[q] = ui[q] + (ux[q] - ui[q]) * f;
        } else {
          // The point lies behind the vertex, away from the side. With the vertex at 0, the
          // meeting at 4 and the point at -1, f is 5 / 4, which carries the coordinate a quarter
          // past the vertex.
          const double f = TexPlaneDistance(x, pp) / reach;
          for (int q = 0; q < 2; ++q) uv[q] = ux[q] + (ui[q] - ux[q]) * f;
        }
        total[0] += uv[0];
        total[1] += uv[1];
        ++count;
      }
      // Takes the mean over the vertices that gave a result. If none did, the corner keeps its
      // former coordinate.
      if (count) {
        corner->m_u = static_cast<float>(total[0] / count);
        corner->m_v = static_cast<float>(total[1] / count);
      }
    }
  }
}
