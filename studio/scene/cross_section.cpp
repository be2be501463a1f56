/*
 * Keeps a 2D section as interleaved x, y pairs and derives from it the bounds, the length, two
 * normal slots per point and the triangles of two caps. SetCrossSection is the centre: it settles
 * the direction of travel, then rebuilds bounds and normals, then the caps. SetPoint and
 * CopyPointsFrom store coordinates and call it with null when the change exceeds the edit
 * tolerance. Code that writes points or orientation settings directly has to make the same call,
 * or the derived data stays behind. The caps refer to points by index, so they hold only for the
 * present order.
 */
#include "studio/scene/cross_section.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/numeric.h"

IMPLEMENT_SERIAL(C2DData, CObject, 1)

namespace {

// Floor for width and height, so that a flat section still has extents above zero: a vertical line
// gets a width of 1e-7.
constexpr double kMinExtent = 1e-7;

// Outward normal of a segment direction: turned clockwise by 90 degrees.
void StoreNormal(double* out, double dx, double dy) {
  // A segment along +x gives (0, -1), which lies outside when the points run counterclockwise.
  out[0] = dy;
  out[1] = -dx;
}

}  // namespace

C2DData::C2DData() { SetCrossSection(nullptr); }

C2DData::C2DData(const C2DData& source) : CObject() {
  const int n = std::max(source.m_pointCount, 0);
  Reserve(n);
  for (int i = 0; i < 2 * n; ++i) m_points[i] = source.m_points[i];
  if (source.m_cornerNormals)
    for (int i = 0; i < 4 * n; ++i) m_cornerNormals[i] = source.m_cornerNormals[i];
  m_pointCount = n;
  // These settings must be in place before the closing SetCrossSection call, which uses them for
  // orientation and normals. Bounds and caps are not copied but rebuilt there.
  m_axisMode = source.m_axisMode;
  m_clockwise = source.m_clockwise;
  m_keepOrientation = source.m_keepOrientation;
  m_creaseAngle = source.m_creaseAngle;
  m_reserved = 0;
  SetCrossSection(nullptr);
}

C2DData::~C2DData() {
  delete[] m_points;
  delete[] m_cornerNormals;
  m_points = m_cornerNormals = nullptr;
  m_capTriangles[0].RemoveAll();
  m_capTriangles[1].RemoveAll();
}

// Grows the arrays, never shrinks them, and keeps their content: two doubles per point, four per
// point for normals. The old m_pointCount says how much to copy, so callers raise the count only
// afterwards. Pointers into the arrays are invalid after a growth.
void C2DData::Reserve(int count) {
  if (count <= m_capacity && m_points && m_cornerNormals) return;
  const int capacity = std::max(count, m_capacity);
  auto* points = new double[2 * static_cast<size_t>(std::max(capacity, 1))]();
  auto* normals = new double[4 * static_cast<size_t>(std::max(capacity, 1))]();
  for (int i = 0; i < 2 * m_pointCount && m_points && i < 2 * capacity; ++i) points[i] = m_points[i];
  for (int i = 0; i < 4 * m_pointCount && m_cornerNormals && i < 4 * capacity; ++i) normals[i] = m_cornerNormals[i];
  delete[] m_points;
  delete[] m_cornerNormals;
  m_points = points;
  m_cornerNormals = normals;
  m_capacity = std::max(capacity, 1);
}

// Swaps whole x, y pairs from both ends; with an odd count the middle one stays. The normals are
// not turned, so they must be rebuilt afterwards.
void C2DData::ReversePoints() {
  const int n = m_pointCount;
  for (int i = 0; i < n / 2; ++i) {
    std::swap(m_points[2 * i], m_points[2 * (n - 1 - i)]);
    std::swap(m_points[2 * i + 1], m_points[2 * (n - 1 - i) + 1]);
  }
}

// With a record, its points replace the stored ones; with null, the stored points are kept and
// everything derived from them is renewed. The result is nonzero if the points changed beyond the
// tolerance or were reversed.
int C2DData::SetCrossSection(const C2DPointsRecord* record, int* reversedOut) {
  int changed = 0;
  int reversed = 0;
  const double tolerance = GetEditTolerance();
  if (record) {
    // A record lacking either coordinate array counts as empty.
    const int n = (record->xs && record->ys) ? std::max(record->count, 0) : 0;
    // A section that loses points has changed as much as one that gains them.
    if (n != m_pointCount) changed = 1;
    Reserve(n);
    m_pointCount = n;
    // A section of negative area is read back to front, so that stored sections share one
    // direction unless m_keepOrientation is set. With four points, the first stored is then record
    // point 3.
    const bool reverse = !m_keepOrientation && n > 0 && PolygonArea2D(n, record->xs, record->ys, m_axisMode != 0) < 0;
    reversed = reverse ? 1 : 0;
    for (int i = 0; i < n; ++i) {
      const int from = reverse ? n - 1 - i : i;
      const double x = record->xs[from];
      const double y = record->ys[from];
      // Compared before the old point is overwritten. A differing count has already set changed,
      // so slots that held no point before are not compared.
      if (!changed && std::fabs(x - m_points[2 * i]) + std::fabs(y - m_points[2 * i + 1]) > tolerance) changed = 1;
      m_points[2 * i] = x;
      m_points[2 * i + 1] = y;
    }
  }
  if (m_pointCount < 2) {
    m_minX = m_width = m_minY = m_height = kMinExtent;
    m_perimeter = 1e-6;
    TriangulateCaps();
    if (reversedOut) *reversedOut = reversed;
    return changed;
  }
  Reserve(m_pointCount);
  // Only for null, as points from a record were already turned while being read.
  if (!record && !m_keepOrientation && PolygonArea2DPoints(m_pointCount, m_points, m_axisMode != 0) < 0) {
    ReversePoints();
    reversed = 1;
    ++changed;
  }
  // Can be 1 only when the orientation is kept; otherwise a negative area has just been reversed
  // away.
  m_clockwise = (m_keepOrientation && PolygonArea2DPoints(m_pointCount, m_points, m_axisMode != 0) < 0) ? 1 : 0;
  UpdateBoundsAndNormals();
  TriangulateCaps();
  if (reversedOut) *reversedOut = reversed;
  return changed;
}

void C2DData::UpdateBoundsAndNormals() {
  const int n = m_pointCount;
  const double* p = m_points;
  double* normals = m_cornerNormals;
  // Starts above zero, so the length is never 0. The gap from last to first point is not added:
  // (0,0), (3,0), (3,4) gives 7 plus this start.
  m_perimeter = 1e-6;
  double minX = p[0], maxX = p[0], minY = p[1], maxY = p[1];
  for (int i = 1; i < n; ++i) {
    m_perimeter += std::sqrt(SquaredDistance2D(p[2 * i - 2], p[2 * i - 1], p[2 * i], p[2 * i + 1]));
    minX = std::min(minX, p[2 * i]);
    maxX = std::max(maxX, p[2 * i]);
    minY = std::min(minY, p[2 * i + 1]);
    maxY = std::max(maxY, p[2 * i + 1]);
  }
  m_minX = minX;
  m_minY = minY;
  m_width = std::max(maxX - minX, kMinExtent);
  m_height = std::max(maxY - minY, kMinExtent);

  // Compared with the cosine between neighbouring directions; at or below it the corner is a
  // crease. The 0.001 keeps straight runs smooth even at angle 0, where the threshold is 0.999 and
  // a straight run gives 1.
  const double threshold = std::cos(m_creaseAngle) - 0.001;
  auto direction = [p](int from, int to, double& dx, double& dy) {
    dx = p[2 * to] - p[2 * from];
    dy = p[2 * to + 1] - p[2 * from + 1];
    Normalize2D(dx, dy);
  };
  for (int i = 0; i < 4 * n; ++i) normals[i] = 0;
  double d1x, d1y, d0x, d0y;
  direction(0, 1, d1x, d1y);
  direction(n - 2, n - 1, d0x, d0y);
  double* first = normals;
  double* last = normals + 4 * (n - 1);
  // The distance is squared, so end points closer than about 0.0003 count as closed. An open
  // section gives each end the normal of its own segment.
  if (SquaredDistance2D(p[0], p[1], p[2 * n - 2], p[2 * n - 1]) >= 1e-7) {
    StoreNormal(first, d1x, d1y);
    StoreNormal(last, d0x, d0y);
  } else if (d0x * d1x + d0y * d1y <= threshold) {
    StoreNormal(first, d1x, d1y);
    StoreNormal(last, d0x, d0y);
  } else {
    // The sum of two unit directions points along their bisector, so both ends of a smooth closed
    // section get the same normal and no seam shows.
    double bx = d0x + d1x, by = d0y + d1y;
    Normalize2D(bx, by);
    StoreNormal(first, bx, by);
    StoreNormal(last, bx, by);
  }
  for (int i = 1; i + 1 < n; ++i) {
    double inX, inY, outX, outY;
    direction(i - 1, i, inX, inY);
    direction(i, i + 1, outX, outY);
    double* corner = normals + 4 * i;
    // A crease fills both slots: (0,0), (1,0), (1,1) gives the middle point (0,-1) for the
    // incoming and (1,0) for the outgoing segment. A smooth corner stores one shared normal, and
    // the marker takes the second slot.
    if (outX * inX + outY * inY <= threshold) {
      StoreNormal(corner, inX, inY);
      StoreNormal(corner + 2, outX, outY);
    } else {
      double bx = inX + outX, by = inY + outY;
      Normalize2D(bx, by);
      StoreNormal(corner, bx, by);
      corner[2] = 0.0;
      corner[3] = kSmoothNormalMarkerY;
    }
  }
  m_width = std::max(m_width, kMinExtent);
  m_height = std::max(m_height, kMinExtent);
}

int C2DData::SetPoint(int index, double x, double y) {
  if (index < 0 || index >= m_pointCount) return 0;
  const int changed =
      std::fabs(x - m_points[2 * index]) + std::fabs(y - m_points[2 * index + 1]) > GetEditTolerance() ? 1 : 0;
  m_points[2 * index] = x;
  m_points[2 * index + 1] = y;
  // A move within the tolerance is stored but rebuilds nothing and returns 0. A larger one may
  // reverse the section, after which the point is found at m_pointCount - 1 - index.
  return changed ? changed + SetCrossSection(nullptr) : 0;
}

// Takes the points only; axis mode, crease angle and orientation setting remain this object's own.
int C2DData::CopyPointsFrom(const C2DData* other) {
  if (!other) return 0;
  if (other == this) return 0;
  const int n = std::max(other->m_pointCount, 0);
  int changed = n != m_pointCount ? 1 : 0;
  Reserve(n);
  m_pointCount = n;
  const double tolerance = GetEditTolerance();
  for (int i = 0; i < n; ++i) {
    const double x = other->m_points[2 * i];
    const double y = other->m_points[2 * i + 1];
    if (!changed && std::fabs(x - m_points[2 * i]) + std::fabs(y - m_points[2 * i + 1]) > tolerance) changed = 1;
    m_points[2 * i] = x;
    m_points[2 * i + 1] = y;
  }
  return changed ? changed + SetCrossSection(nullptr) : 0;
}

// ---------------------------------------------------------------- cap triangulation

namespace {

// What the tessellator's callbacks fill for one cap.
struct CapTessellation {
  CDWordArray* triangles = nullptr;
  GLenum primitive = GL_TRIANGLES;
  std::vector<int> vertices;       // of the current primitive
  // A deque, because the tessellator keeps pointers to these entries and push_back on a deque does
  // not move existing ones, as a vector's could.
  std::deque<int> combined;        // indices handed out for intersections
  bool failed = false;
};

void GLAPIENTRY OnBegin(GLenum type, void* data) {
  auto* cap = static_cast<CapTessellation*>(data);
  cap->primitive = type;
  cap->vertices.clear();
}

void GLAPIENTRY OnVertex(void* vertexData, void* data) {
  auto* cap = static_cast<CapTessellation*>(data);
  if (vertexData) cap->vertices.push_back(*static_cast<int*>(vertexData));
}

// Does nothing, yet must be registered: with an edge flag callback GLU emits separate triangles
// instead of fans and strips.
void GLAPIENTRY OnEdgeFlag(GLboolean, void*) {}

void GLAPIENTRY OnEnd(void* data) {
  auto* cap = static_cast<CapTessellation*>(data);
  const std::vector<int>& v = cap->vertices;
  auto add = [cap](int a, int b, int c) {
    cap->triangles->Add(static_cast<DWORD>(a));
    cap->triangles->Add(static_cast<DWORD>(b));
    cap->triangles->Add(static_cast<DWORD>(c));
  };
  const size_t n = v.size();
  if (cap->primitive == GL_TRIANGLES) {
    for (size_t i = 0; i + 2 < n; i += 3) add(v[i], v[i + 1], v[i + 2]);
  } else if (cap->primitive == GL_TRIANGLE_FAN) {
    for (size_t i = 1; i + 1 < n; ++i) add(v[0], v[i], v[i + 1]);
  } else if (cap->primitive == GL_TRIANGLE_STRIP) {
    for (size_t i = 0; i + 2 < n; ++i) {
      // Every second strip triangle swaps its first two vertices to keep the winding: four
      // vertices give (0,1,2) and (2,1,3).
      if (i % 2 == 0) add(v[i], v[i + 1], v[i + 2]);
      else add(v[i + 1], v[i], v[i + 2]);
    }
  }
  cap->vertices.clear();
}

// Where edges cross, the new vertex takes the index of the contributing
// point with the largest weight: the caps only refer to the section's points.
void GLAPIENTRY OnCombine(GLdouble*, void* vertexData[4], GLfloat weight[4], void** outData, void* data) {
  auto* cap = static_cast<CapTessellation*>(data);
  // Unused slots are null and are skipped. On equal weights the earlier point wins, and index 0
  // serves if none qualifies.
  int best = -1;
  float bestWeight = -1.0f;
  for (int i = 0; i < 4; ++i)
    if (vertexData[i] && weight[i] > bestWeight) {
      best = *static_cast<int*>(vertexData[i]);
      bestWeight = weight[i];
    }
  if (best < 0) best = 0;
  cap->combined.push_back(best);
  *outData = &cap->combined.back();
}

void GLAPIENTRY OnError(GLenum, void* data) { static_cast<CapTessellation*>(data)->failed = true; }

using TessCallback = void(GLAPIENTRY*)();

}  // namespace

void C2DData::TriangulateCaps() {
  // Cleared first, so that each early return below leaves no caps rather than old ones.
  m_capTriangles[0].RemoveAll();
  m_capTriangles[1].RemoveAll();
  int n = m_pointCount;
  if (n <= 2 || !m_points) return;
  // Drops a closing point that repeats the first, so a square stored as five points is tessellated
  // as four.
  if (n > 3 && SquaredDistance2D(m_points[0], m_points[1], m_points[2 * n - 2], m_points[2 * n - 1]) <= 1e-6) --n;
  // The tessellator cannot place points that are not finite or lie beyond
  // its coordinate range; such a section gets no caps.
  for (int i = 0; i < 2 * n; ++i)
    if (!std::isfinite(m_points[i]) || std::fabs(m_points[i]) > 1e100) return;
  // Both vectors get their full size up front, because the tessellator holds pointers into them
  // until gluTessEndPolygon.
  std::vector<GLdouble> coords(3 * static_cast<size_t>(n));
  std::vector<int> indices(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    coords[3 * i] = m_points[2 * i];
    coords[3 * i + 1] = 0.0;
    coords[3 * i + 2] = -m_points[2 * i + 1];
    indices[i] = i;
  }
  for (int c = 0; c < 2; ++c) {
    GLUtesselator* tess = gluNewTess();
    if (!tess) return;
    CapTessellation cap;
    cap.triangles = &m_capTriangles[c];
    gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<TessCallback>(OnBegin));
    gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<TessCallback>(OnVertex));
    gluTessCallback(tess, GLU_TESS_END_DATA, reinterpret_cast<TessCallback>(OnEnd));
    gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<TessCallback>(OnEdgeFlag));
    gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<TessCallback>(OnCombine));
    gluTessCallback(tess, GLU_TESS_ERROR_DATA, reinterpret_cast<TessCallback>(OnError));
    gluTessBeginPolygon(tess, &cap);
    gluTessBeginContour(tess);
    for (int k = 0; k < n; ++k) {
      // The second cap takes the points backwards, 3, 2, 1, 0 for four, so its triangles face the
      // other way. The indices still name the stored points.
      const int i = c == 0 ? k : n - 1 - k;
      gluTessVertex(tess, &coords[3 * static_cast<size_t>(i)], &indices[static_cast<size_t>(i)]);
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
    gluDeleteTess(tess);
    // A tessellation that reported an error leaves no partial cap behind.
    if (cap.failed) m_capTriangles[c].RemoveAll();
  }
}
