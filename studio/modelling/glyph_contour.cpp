// Glyph outlines to letter contours: flattening of the native TrueType
// outline, holes and their enclosing outlines, hole bridges, and the offset
// outlines that the fillets follow.
#include "studio/modelling/glyph_contour.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "studio/scene/extrusion.h"
#include "studio/scene/numeric.h"

namespace {

// A unit of nearly zero becomes 1, because the callers divide by it to turn outline coordinates
// into glyph units.
double GlyphUnit() {
  const double unit = GetGlyphUnitSize();
  return std::fabs(unit) < 1e-7 ? 1.0 : unit;
}

// The fraction counts 65536ths and is added to a signed whole part, so -0.25 arrives as value -1
// with fract 49152: -1 + 0.75.
double FixedToDouble(const FIXED& f) { return f.fract * 1.52587890625e-5 + f.value; }

// The gap between the boxes of two segments: a lower bound of their
// distance, 0 when the boxes overlap (the segments may then cross).
double BoxGap(const double* a0, const double* a1, const double* b0, const double* b1) {
  // At most one of the two differences is positive, and the leading 0.0 covers boxes that overlap
  // on this axis. Gaps of 3 in x and 4 in y give 4, below the least possible distance of 5, so a
  // pair skipped on this bound cannot be nearer.
  const double gx = std::max({0.0, std::min(b0[0], b1[0]) - std::max(a0[0], a1[0]),
                              std::min(a0[0], a1[0]) - std::max(b0[0], b1[0])});
  const double gy = std::max({0.0, std::min(b0[1], b1[1]) - std::max(a0[1], a1[1]),
                              std::min(a0[1], a1[1]) - std::max(b0[1], b1[1])});
  return std::max(gx, gy);
}

// Whether the segments cross strictly inside both (boxes apart never do).
bool SegmentsCross(const double* a0, const double* a1, const double* b0, const double* b1, double* point = nullptr) {
  // On this early exit the crossing point is not written, so a caller may read it only after a
  // true result.
  if (BoxGap(a0, a1, b0, b1) > 0) return false;
  double params[2];
  return IntersectSegments2D(a0, a1, b0, b1, params, point, nullptr);
}

}  // namespace

// The arrays have the full capacity from the start and AddPoint writes by index; m_count alone
// tells how many entries are in use.
CGlyphContour::CGlyphContour(int quality) : m_quality(quality) {
  m_x.resize(m_capacity);
  m_y.resize(m_capacity);
}

// The enclosing outline is not copied: it points into the source's list, which may be deleted once
// the copies replace it. Run AssignLetterHoles again on copied contours.
CGlyphContour::CGlyphContour(const CGlyphContour& source)
    : CObject(),
      m_x(source.m_x),
      m_y(source.m_y),
      m_capacity(source.m_capacity),
      m_count(source.m_count),
      m_hole(source.m_hole),
      m_quality(source.m_quality),
      m_offsetCapacity(source.m_offsetCapacity),
      m_area(source.m_area) {
  // The point arrays may have grown since the offsets were reserved, so the copy's offset arrays
  // are sized to the point capacity and filled with as many old values as exist; the rest stays 0.
  if (source.m_offsetCapacity > 0) {
    m_offsetX.assign(source.m_capacity, 0.0);
    m_offsetY.assign(source.m_capacity, 0.0);
    const int n = std::min<int>(source.m_offsetCapacity, source.m_capacity);
    std::copy_n(source.m_offsetX.begin(), std::min<size_t>(n, source.m_offsetX.size()), m_offsetX.begin());
    std::copy_n(source.m_offsetY.begin(), std::min<size_t>(n, source.m_offsetY.size()), m_offsetY.begin());
    m_offsetCapacity = source.m_capacity;
  }
}

void CGlyphContour::Grow(int capacity) {
  m_capacity = capacity;
  m_x.resize(capacity);
  m_y.resize(capacity);
}

void CGlyphContour::AddPoint(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  // Only the previous point is compared, by the sum of the x and y differences. This drops the
  // shared end point when consecutive segments are joined, so callers may pass it twice.
  if (m_count > 0 && std::fabs(x - m_x[m_count - 1]) + std::fabs(y - m_y[m_count - 1]) < 0.01) return;
  if (m_count >= m_capacity) Grow(m_capacity * 2);
  m_x[m_count] = x;
  m_y[m_count] = y;
  ++m_count;
}

void CGlyphContour::AddFixedPoint(const POINTFX& point) { AddPoint(FixedToDouble(point.x), FixedToDouble(point.y)); }

// Flattens one quadratic curve (start, control, end) into points at even steps of t. Their number
// grows with the length of the control polygon in glyph units: quality 1 and length 0.7 give 8 *
// 0.7 = 5.6, so 5 points.
void CGlyphContour::AddBezierSegment(const double* xs, const double* ys) {
  const double length = std::fabs(xs[0] - xs[1]) + std::fabs(xs[1] - xs[2]) + std::fabs(ys[0] - ys[1]) +
                        std::fabs(ys[1] - ys[2]);
  const double factor = m_quality == 1 ? 8 : m_quality == 2 ? 20 : m_quality == 3 ? 40 : 4;
  const double estimate = factor * length / GlyphUnit();
  // Large and non-finite estimates are caught before the cast, which is undefined for values an
  // int cannot hold. The limits below keep n at 2 or more, so n - 1 is never a zero divisor.
  int n = estimate >= 12 || !std::isfinite(estimate) ? 12 : static_cast<int>(estimate);
  if (m_quality != 0 && n < 4) n = 3;
  if (m_quality == 0 && n < 3) n = 2;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / (n - 1), u = 1.0 - t;
    // Exactly the end points at t = 0 and t = 1.
    const double x = i == 0 ? xs[0] : i == n - 1 ? xs[2] : u * u * xs[0] + 2 * u * t * xs[1] + t * t * xs[2];
    const double y = i == 0 ? ys[0] : i == n - 1 ? ys[2] : u * u * ys[0] + 2 * u * t * ys[1] + t * t * ys[2];
    AddPoint(x, y);
  }
}

// The first and last points lie on the curve, the ones between are controls. Each midpoint of two
// neighbouring controls is an implied curve point, where one Bezier piece ends and the next
// begins. Five points P0 C1 C2 C3 P4 give three pieces: P0 to mid(C1,C2), on to mid(C2,C3), on to
// P4.
void CGlyphContour::AddQuadraticSpline(int m, const double* xs, const double* ys) {
  if (m < 3) return;
  auto mid = [](double a, double b) { return 0.5 * (a + b); };
  if (m == 3) {
    AddBezierSegment(xs, ys);
    return;
  }
  {
    const double x[3] = {xs[0], xs[1], mid(xs[1], xs[2])}, y[3] = {ys[0], ys[1], mid(ys[1], ys[2])};
    AddBezierSegment(x, y);
  }
  for (int k = 2; k <= m - 3; ++k) {
    const double x[3] = {mid(xs[k - 1], xs[k]), xs[k], mid(xs[k], xs[k + 1])};
    const double y[3] = {mid(ys[k - 1], ys[k]), ys[k], mid(ys[k], ys[k + 1])};
    AddBezierSegment(x, y);
  }
  const double x[3] = {mid(xs[m - 3], xs[m - 2]), xs[m - 2], xs[m - 1]};
  const double y[3] = {mid(ys[m - 3], ys[m - 2]), ys[m - 2], ys[m - 1]};
  AddBezierSegment(x, y);
}

// The sign of the stored area matters as well as its size: ReadLetterContours compares signs to
// tell holes from outlines.
double CGlyphContour::ComputeArea() {
  m_area = m_count < 3 ? 0.0 : PolygonArea2D(m_count, m_x.data(), m_y.data(), false);
  return m_area;
}

// Counts the edges, the one from last to first point included, that the segment from the point to
// farPoint crosses; an odd count means inside. This holds only if farPoint lies outside the
// contour.
bool CGlyphContour::ContainsPoint(const double* point, const double* farPoint) const {
  if (m_count < 2) return false;
  int crossings = 0;
  for (int i = 0; i < m_count; ++i) {
    const int previous = i == 0 ? m_count - 1 : i - 1;
    const double a[2] = {m_x[previous], m_y[previous]}, b[2] = {m_x[i], m_y[i]};
    if (SegmentsCross(a, b, point, farPoint)) ++crossings;
  }
  return (crossings & 1) != 0;
}

// The smallest distance between any two segments, in glyph units. The edge from last to first
// point is not examined, as contours are closed by repeating their start. A contour with fewer
// than two points counts as very far away.
double CGlyphContour::DistanceTo(const CGlyphContour& other) const {
  const double unit = GlyphUnit();
  if (m_count < 2 || other.m_count < 2) return 100000.0 / unit;
  double best = std::numeric_limits<double>::max();
  for (int i = 1; i < other.m_count && best > 0; ++i) {
    const double a0[2] = {other.m_x[i - 1], other.m_y[i - 1]}, a1[2] = {other.m_x[i], other.m_y[i]};
    for (int j = 1; j < m_count; ++j) {
      const double b0[2] = {m_x[j - 1], m_y[j - 1]}, b1[2] = {m_x[j], m_y[j]};
      // The cheap box bound skips pairs that cannot improve on the best distance so far.
      if (BoxGap(a0, a1, b0, b1) >= best) continue;
      best = std::min(best, SegmentDistance2D(a0, a1, b0, b1));
      if (best <= 0) break;
    }
  }
  return best / unit;
}

// Joins the hole to this outline by a bridge walked in both directions, which leaves one closed
// contour. Both must end with a repeat of their first point. A hole that touches the outline, or a
// contour of fewer than three points, leaves the outline unchanged.
void CGlyphContour::MergeHole(const CGlyphContour& hole) {
  if (DistanceTo(hole) <= 1e-7) return;
  const int M = m_count, K = hole.m_count;
  if (M < 3 || K < 3) return;
  auto crosses = [](const double* a0, const double* a1, const double* b0, const double* b1) {
    return SegmentsCross(a0, a1, b0, b1);
  };
  // The first guess of the Part (100000 squared units) would leave holes of
  // large fonts unbridged: every valid bridge is considered.
  double best = std::numeric_limits<double>::infinity();
  // The search starts at index 1 and stops before the closing point. If no pair passes the tests,
  // both indices stay 0 and the bridge joins the two start points.
  int bestI = 0, bestJ = 0;
  for (int i = 1; i <= K - 2; ++i) {
    const double h[2] = {hole.m_x[i], hole.m_y[i]};
    for (int j = 1; j <= M - 2; ++j) {
      const double o[2] = {m_x[j], m_y[j]};
      const double dx = o[0] - h[0], dy = o[1] - h[1], d2 = dx * dx + dy * dy;
      // The length test comes first, since the checks below walk both contours. Written as a
      // negation, it also rejects a NaN distance.
      if (!(d2 < best)) continue;
      bool valid = true;
      // An outline point that occurs twice is refused as a bridge end; the ends of an earlier
      // bridge are such points after a first hole has been merged.
      for (int k = 0; k <= M - 2 && valid; ++k)
        if (k != j && std::fabs(m_x[k] - o[0]) + std::fabs(m_y[k] - o[1]) <= 1e-7) valid = false;
      for (int k = 0; k + 1 < M && valid; ++k) {
        // Edges j - 1 and j end at the bridge's own outline point, so they are left out of the
        // crossing test; the hole's edges at i are treated alike.
        if (k >= j - 1 && k <= j) continue;
        const double a[2] = {m_x[k], m_y[k]}, b[2] = {m_x[k + 1], m_y[k + 1]};
        if (crosses(o, h, a, b)) valid = false;
      }
      for (int k = 0; k + 1 < K && valid; ++k) {
        if (k >= i - 1 && k <= i) continue;
        const double a[2] = {hole.m_x[k], hole.m_y[k]}, b[2] = {hole.m_x[k + 1], hole.m_y[k + 1]};
        if (crosses(o, h, a, b)) valid = false;
      }
      if (!valid) continue;
      best = d2;
      bestI = i;
      bestJ = j;
    }
  }
  const int i = bestI, j = bestJ;
  // Outline up to j, hole from i round to i again without its closing repeat, then the outline
  // from j on. With M = K = 5, i = 2, j = 1 the order is o0 o1 h2 h3 h0 h1 h2 o1 o2 o3 o4: 11
  // points, or M + K + 1. The zeros after them are spare capacity.
  auto splice = [&](const std::vector<double>& outer, const std::vector<double>& inner) {
    std::vector<double> out;
    out.reserve(M + K + 10);
    out.insert(out.end(), outer.begin(), outer.begin() + j + 1);
    out.insert(out.end(), inner.begin() + i, inner.begin() + (K - 1));
    out.insert(out.end(), inner.begin(), inner.begin() + i + 1);
    out.insert(out.end(), outer.begin() + j, outer.begin() + M);
    out.resize(M + K + 10, 0.0);
    return out;
  };
  const bool offsets = HasOffsets() && hole.HasOffsets() && static_cast<int>(m_offsetX.size()) >= M &&
                       static_cast<int>(hole.m_offsetX.size()) >= K;
  // The offsets are spliced with the same i and j, so that offset k still belongs to point k.
  if (offsets) {
    m_offsetX = splice(m_offsetX, hole.m_offsetX);
    m_offsetY = splice(m_offsetY, hole.m_offsetY);
    m_offsetCapacity = M + K + 10;
  }
  m_x = splice(m_x, hole.m_x);
  m_y = splice(m_y, hole.m_y);
  m_capacity = M + K + 10;
  m_count = M + K + 1;
  if (!offsets && HasOffsets()) {
    // A hole without offsets cannot be spliced into the outline's offsets.
    m_offsetX.clear();
    m_offsetY.clear();
    m_offsetCapacity = 0;
  }
}

// Growing resets all offsets to 0, so they must be computed again afterwards; with enough capacity
// the old values stay.
void CGlyphContour::ReserveOffsetPoints() {
  if (m_offsetCapacity < m_capacity) {
    m_offsetX.assign(m_capacity, 0.0);
    m_offsetY.assign(m_capacity, 0.0);
    m_offsetCapacity = m_capacity;
  }
}

void CGlyphContour::SetOffsetPoint(int i, double x, double y) {
  if (i < 0 || i >= m_offsetCapacity) return;
  m_offsetX[i] = x;
  m_offsetY[i] = y;
}

// Moves both edges that meet at a point sideways by the distance and takes the intersection of the
// moved edges as the offset point. A positive distance shifts to the right of the direction of
// travel: along +x with D = 2 the shift is (0, -2).
void CGlyphContour::ComputeOffset(double distance) {
  ReserveOffsetPoints();
  const int n = m_count;
  if (n < 3) {
    for (int i = 0; i < n; ++i) SetOffsetPoint(i, m_x[i], m_y[i]);
    return;
  }
  const double D = distance * GlyphUnit();
  auto normalise = [](double& x, double& y) {
    const double length = std::sqrt(x * x + y * y);
    // An edge of no length keeps a zero direction and so is not shifted, instead of dividing by
    // zero.
    if (length > 1e-300) x /= length, y /= length;
  };
  for (int i = 0; i < n; ++i) {
    // The last point repeats the first, so the neighbours of both are n - 2 and 1, and both get
    // the same offset.
    const int previous = (i == 0 || i == n - 1) ? n - 2 : i - 1;
    const int next = (i == 0 || i == n - 1) ? 1 : i + 1;
    double e1x = m_x[i] - m_x[previous], e1y = m_y[i] - m_y[previous];
    double e2x = m_x[next] - m_x[i], e2y = m_y[next] - m_y[i];
    normalise(e1x, e1y);
    normalise(e2x, e2y);
    const double w1x = e1y * D, w1y = -e1x * D, w2x = e2y * D, w2y = -e2x * D;
    const double a0[2] = {m_x[previous] + w1x, m_y[previous] + w1y}, a1[2] = {m_x[i] + w1x, m_y[i] + w1y};
    const double b0[2] = {m_x[i] + w2x, m_y[i] + w2y}, b1[2] = {m_x[next] + w2x, m_y[next] + w2y};
    double params[2], point[2];
    int meets = 0;
    IntersectSegments2D(a0, a1, b0, b1, params, point, &meets);
    // Without a usable intersection the end of the moved incoming edge is taken; on a straight run
    // this is also the start of the moved outgoing edge.
    if (meets && std::isfinite(point[0]) && std::isfinite(point[1]))
      SetOffsetPoint(i, point[0], point[1]);
    else
      SetOffsetPoint(i, a1[0], a1[1]);
  }
}

// Removes points from to to, both inclusive, from contour and offsets alike. If one of their
// offsets lies farther than the tolerance from the crossing, nothing is changed and the result is
// false: the loop is too large to drop. An empty range succeeds.
bool CGlyphContour::CutOffsetLoop(int from, int to, double tolerance, const double* crossing) {
  if (to < from) return true;
  if (HasOffsets()) {
    for (int k = from; k <= to; ++k)
      if (std::fabs(m_offsetX[k] - crossing[0]) + std::fabs(m_offsetY[k] - crossing[1]) > tolerance) return false;
  }
  const int removed = to - from + 1;
  auto cut = [&](std::vector<double>& values) {
    if (static_cast<int>(values.size()) < m_count) return;
    // The tail moves down and the arrays keep their size. With 8 points, cutting 3 to 4 moves 5..7
    // to 3..5 and m_count becomes 6.
    std::copy(values.begin() + to + 1, values.begin() + m_count, values.begin() + from);
  };
  cut(m_x);
  cut(m_y);
  if (HasOffsets()) {
    cut(m_offsetX);
    cut(m_offsetY);
  }
  m_count -= removed;
  return true;
}

// Where an offset edge crosses a later one, its end moves to the crossing and the points between
// are cut. If edge 3 meets edge 6, point 3 becomes the crossing, 4 and 5 go, and the old 6 becomes
// 4. A false result can leave the contour partly cut, so FitLetterOffsets works on copies.
bool CGlyphContour::RemoveOffsetLoops(double size) {
  if (!HasOffsets()) return false;
  const double tolerance = 2 * size * GlyphUnit();
  double point[2];
  for (int i = 1; i < m_count;) {
    const double a0[2] = {m_offsetX[i - 1], m_offsetY[i - 1]}, a1[2] = {m_offsetX[i], m_offsetY[i]};
    // Edge i + 1 shares a point with edge i, and the last edge shares the start point with the
    // first; neither pair is tested.
    const int end = i == 1 ? m_count - 1 : m_count;
    int found = -1;
    for (int j = i + 2; j < end; ++j) {
      const double b0[2] = {m_offsetX[j - 1], m_offsetY[j - 1]}, b1[2] = {m_offsetX[j], m_offsetY[j]};
      if (SegmentsCross(a0, a1, b0, b1, point)) {
        found = j;
        break;
      }
    }
    if (found < 0) {
      ++i;
      continue;
    }
    m_offsetX[i] = point[0];
    m_offsetY[i] = point[1];
    // Every cut removes at least one point, so the same edge is examined
    // again until no later edge crosses it.
    if (!CutOffsetLoop(i + 1, found - 1, tolerance, point)) return false;
  }
  return true;
}

// CObList holds bare pointers and does not delete its elements, so they are deleted before the
// list is emptied.
void DeleteGlyphContours(CObList& contours) {
  for (POSITION pos = contours.GetHeadPosition(); pos;) delete static_cast<CGlyphContour*>(contours.GetNext(pos));
  contours.RemoveAll();
}

// Gives each hole the nearest outline that contains its first point, and returns the smallest such
// distance in glyph units. The m_hole flags must be set before. Without holes the result is -10,
// which FitFilletToHoles takes as no limit; a hole without an enclosing outline counts as 0.
double AssignLetterHoles(CObList& contours) {
  // The far point of the inside test lies beyond every contour: a fixed
  // point could fall inside the glyphs of a large font.
  double maxX = 4237.234, maxY = 3154.2;
  for (POSITION pos = contours.GetHeadPosition(); pos;) {
    auto* c = static_cast<CGlyphContour*>(contours.GetNext(pos));
    for (int k = 0; k < c->m_count; ++k) {
      maxX = std::max(maxX, c->m_x[k] + 4237.234);
      maxY = std::max(maxY, c->m_y[k] + 3154.2);
    }
  }
  const double farPoint[2] = {maxX, maxY};
  double result = -10.0;
  bool anyHole = false;
  for (POSITION pos = contours.GetHeadPosition(); pos;) {
    auto* contour = static_cast<CGlyphContour*>(contours.GetNext(pos));
    contour->m_enclosing = nullptr;
    if (!contour->m_hole) continue;
    double d = 0.0;
    if (contour->m_count > 0) {
      const double p[2] = {contour->m_x[0], contour->m_y[0]};
      double best = std::numeric_limits<double>::max();
      for (POSITION q = contours.GetHeadPosition(); q;) {
        auto* candidate = static_cast<CGlyphContour*>(contours.GetNext(q));
        if (candidate->m_hole || !candidate->ContainsPoint(p, farPoint)) continue;
        const double distance = candidate->DistanceTo(*contour);
        if (distance < best) {
          best = distance;
          contour->m_enclosing = candidate;
        }
      }
      if (contour->m_enclosing) d = best;
    }
    result = anyHole ? std::min(result, d) : d;
    anyHole = true;
  }
  return result;
}

// Needs the links from AssignLetterHoles. Several holes of one outline are merged in turn, each
// into the outline already extended by the ones before. Holes without an enclosing outline stay in
// the list.
void MergeLetterHoles(CObList& contours) {
  for (POSITION pos = contours.GetHeadPosition(); pos;) {
    // GetNext has already moved pos on when the hole is removed, so the walk continues from a
    // valid position.
    POSITION here = pos;
    auto* contour = static_cast<CGlyphContour*>(contours.GetNext(pos));
    if (!contour->m_hole || !contour->m_enclosing) continue;
    contour->m_enclosing->MergeHole(*contour);
    // Holes that named this one (none do: holes never enclose) stay valid.
    contours.RemoveAt(here);
    delete contour;
  }
}

// Tries the offsets on copies and shrinks the size by a quarter until every contour passes.
// Success replaces and deletes the old contours, so pointers to them, m_enclosing included, become
// invalid. Failure leaves the list as it was, but size stays reduced.
int FitLetterOffsets(CObList& contours, double& size) {
  const double requested = size;
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::vector<CGlyphContour*> copies;
    bool ok = true;
    for (POSITION pos = contours.GetHeadPosition(); pos && ok;) {
      auto* copy = new CGlyphContour(*static_cast<CGlyphContour*>(contours.GetNext(pos)));
      copies.push_back(copy);
      copy->ComputeOffset(size);
      // The loop tolerance follows the requested size, so it does not shrink with the attempts.
      ok = copy->RemoveOffsetLoops(requested);
    }
    if (ok) {
      DeleteGlyphContours(contours);
      for (CGlyphContour* copy : copies) contours.AddTail(copy);
      return 1;
    }
    for (CGlyphContour* copy : copies) delete copy;
    size *= 0.75;
    // For a positive size the ninth failure ends the search: 0.75 to the ninth power is about
    // 0.075, below a tenth of the request.
    if (0.1 * requested > size) return 0;
  }
  return 0;
}

// Outline and hole each take at most 0.4 of the gap, which leaves a fifth of it between facing
// walls. A gap of 0.05 cuts a fillet of 0.03 to 0.02; a negative d such as -10 changes nothing.
double FitFilletToHoles(double d, double filletSize) {
  return d > -1e-7 && 0.4 * d < filletSize ? 0.4 * d : filletSize;
}

// The values are pairs, two for a straight profile and three for a bent one. With a = 1, b = 2 the
// bent front is (-1, 0), (-0.3, 0.6), (0, 2). The back has the second values negated and the order
// reversed.
std::vector<double> LetterFilletProfile(bool front, double a, double b, bool straight) {
  if (front)
    return straight ? std::vector<double>{-a, 0, 0, b} : std::vector<double>{-a, 0, -0.3 * a, 0.3 * b, 0, b};
  return straight ? std::vector<double>{0, -b, -a, 0} : std::vector<double>{0, -b, -0.3 * a, -0.3 * b, -a, 0};
}

// Appends the contours of one character to the list and returns 1, or 0 if there is no usable
// outline. A late failure can leave contours in the list, which the caller still has to delete.
// fillet is cleared when no offset size fits.
int ReadLetterContours(HDC dc, unsigned code, double& advance, int quality, CObList& contours, int& fillet,
                       double& filletSize) {
  if (code > 255) return 0;
  GLYPHMETRICS metrics{};
  MAT2 identity{};
  identity.eM11.value = 1;
  identity.eM22.value = 1;
  // With no buffer the call only returns the size needed. A character without an outline, such as
  // a space, ends here before advance is set.
  const DWORD size = GetGlyphOutlineA(dc, code, GGO_NATIVE, &metrics, 0, nullptr, &identity);
  if (size == GDI_ERROR || size < 2 || size > 1000000) return 0;
  std::vector<unsigned char> buffer(size);
  if (GetGlyphOutlineA(dc, code, GGO_NATIVE, &metrics, size, buffer.data(), &identity) == GDI_ERROR) return 0;
  const double unit = GlyphUnit();
  advance = metrics.gmCellIncX / unit;

  std::vector<CGlyphContour*> added;
  const unsigned char* data = buffer.data();
  size_t offset = 0;
  while (offset + sizeof(TTPOLYGONHEADER) <= size) {
    TTPOLYGONHEADER header;
    std::memcpy(&header, data + offset, sizeof header);
    // A length shorter than the header could stop the walk from advancing, and one past the end
    // would read outside the buffer.
    if (header.cb < sizeof(TTPOLYGONHEADER) || offset + header.cb > size) break;
    auto* contour = new CGlyphContour(quality);
    contours.AddTail(contour);
    added.push_back(contour);
    POINTFX current = header.pfxStart;
    size_t at = offset + sizeof(TTPOLYGONHEADER);
    const size_t end = offset + header.cb;
    while (at + 4 <= end) {
      WORD type, count;
      std::memcpy(&type, data + at, 2);
      std::memcpy(&count, data + at + 2, 2);
      const size_t bytes = 4 + static_cast<size_t>(count) * sizeof(POINTFX);
      // An empty record must stop here, since points.back() below needs at least one point.
      if (count == 0 || at + bytes > end) break;
      std::vector<POINTFX> points(count);
      std::memcpy(points.data(), data + at + 4, count * sizeof(POINTFX));
      if (type == TT_PRIM_QSPLINE) {
        // A record leaves out its starting point, which is the end of the previous one, so it is
        // put in front: two stored points make one three-point Bezier.
        std::vector<double> xs(count + 1), ys(count + 1);
        xs[0] = FixedToDouble(current.x);
        ys[0] = FixedToDouble(current.y);
        for (int k = 0; k < count; ++k) xs[k + 1] = FixedToDouble(points[k].x), ys[k + 1] = FixedToDouble(points[k].y);
        contour->AddQuadraticSpline(count + 1, xs.data(), ys.data());
      } else {
        contour->AddFixedPoint(current);
        for (const POINTFX& p : points) contour->AddFixedPoint(p);
      }
      current = points.back();
      at += bytes;
    }
    // Closes the contour by repeating its start, as the offset and merge code expects; AddPoint
    // drops the repeat if the last record already ended there.
    contour->AddFixedPoint(header.pfxStart);
    offset += header.cb;
  }
  if (added.empty()) return 0;

  CGlyphContour* main = nullptr;
  double largest = 0.0;
  for (CGlyphContour* contour : added) {
    const double area = contour->ComputeArea();
    if (std::fabs(area) > largest) {
      largest = std::fabs(area);
      main = contour;
    }
  }
  if (!main) return 0;
  // The contour with the largest area is taken as an outline, and those of opposite sign are
  // holes: with -500 for the main one, 120 is a hole and -30 another outline.
  for (CGlyphContour* contour : added) contour->m_hole = contour->m_area * main->m_area < 0 ? 1 : 0;
  const double d = AssignLetterHoles(contours);
  if (!fillet) return 1;
  filletSize = FitFilletToHoles(d, filletSize);
  if (!FitLetterOffsets(contours, filletSize)) fillet = 0;
  // FitLetterOffsets may have replaced the contours by copies, so the links are set again on the
  // contours now in the list.
  AssignLetterHoles(contours);
  return 1;
}
