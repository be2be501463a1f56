// 2-D geometry tests, curves (Bezier, NURBS basis), key interpolation, easing
// and the small view helpers of the numeric library.
#include "studio/scene/numeric.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------- 2-D geometry

bool IntersectSegments2D(const double* a0, const double* a1, const double* b0, const double* b1,
                         double* paramsOut, double* pointOut, int* meetsOut) {
  // On a false return, check meetsOut before using the other results: when Solve2x2 fails,
  // paramsOut and pointOut are left unwritten and meetsOut reads 0.
  if (meetsOut) *meetsOut = 0;
  // t.(a1 - a0) - s.(b1 - b0) = b0 - a0, as a 2x2 system in column order.
  double m[4] = {a1[0] - a0[0], a1[1] - a0[1], -(b1[0] - b0[0]), -(b1[1] - b0[1])};
  double rhs[2] = {b0[0] - a0[0], b0[1] - a0[1]};
  double ts[2];
  if (!Solve2x2(m, rhs, ts)) return false;
  paramsOut[0] = ts[0];
  paramsOut[1] = ts[1];
  if (pointOut) {
    pointOut[0] = a0[0] + ts[0] * m[0];
    pointOut[1] = a0[1] + ts[0] * m[1];
  }
  if (meetsOut) *meetsOut = 1;
  // meetsOut speaks of the infinite lines, the return value of the segments. Because of the small
  // margin, touching at an end point is not a crossing: parameters (0.5, 0) set meetsOut to 1 yet
  // return false.
  auto inside = [](double v) { return v > 1e-7 && v < 0.9999999; };
  return inside(ts[0]) && inside(ts[1]);
}

double DistancePointToSegment2D(const double* p, const double* a, const double* b) {
  double dx = b[0] - a[0], dy = b[1] - a[1];
  double len = std::sqrt(dx * dx + dy * dy);
  double px = p[0] - a[0], py = p[1] - a[1];
  if (len <= 1e-32) return std::sqrt(px * px + py * py);  // a degenerate segment is its end point
  dx /= len;
  dy /= len;
  // s is the position along the segment, h the signed offset from its line. With a = (0,0) and b =
  // (4,0), p = (1,3) gives s = 1 and the answer 3; p = (7,4) gives s = 7, past the end, so the
  // distance to b, 5, is returned.
  double s = px * dx + py * dy;
  double h = px * -dy + py * dx;
  if (s < 0) return std::sqrt(px * px + py * py);
  if (s <= len) return std::fabs(h);
  return std::sqrt(SquaredDistance2D(p[0], p[1], b[0], b[1]));
}

double SegmentDistance2D(const double* a0, const double* a1, const double* b0, const double* b1) {
  double params[2];
  if (IntersectSegments2D(a0, a1, b0, b1, params, nullptr, nullptr)) return 0;
  // Segments that touch end to end are not reported as crossing above, so the end point distances
  // have to find the 0 in that case.
  double best = std::sqrt(SquaredDistance2D(a0[0], a0[1], b0[0], b0[1]));
  auto consider = [&best](double d) {
    if (d < best) best = d;
  };
  consider(std::sqrt(SquaredDistance2D(a0[0], a0[1], b1[0], b1[1])));
  consider(std::sqrt(SquaredDistance2D(a1[0], a1[1], b0[0], b0[1])));
  consider(std::sqrt(SquaredDistance2D(a1[0], a1[1], b1[0], b1[1])));
  // Perpendicular distances: a probe through each end point along the other
  // segment's normal, twice that segment's length to each side.
  auto probe = [&](const double* p, const double* s0, const double* s1) {
    double dx = s1[0] - s0[0], dy = s1[1] - s0[1];
    double len = std::sqrt(dx * dx + dy * dy);
    double nx = -dy, ny = dx;
    Normalize2D(nx, ny);
    // The probe is centred on p, so p lies at parameter 0.5, well clear of the end margins of
    // IntersectSegments2D even when p lies on the other segment.
    double q0[2] = {p[0] - nx * 2 * len, p[1] - ny * 2 * len};
    double q1[2] = {p[0] + nx * 2 * len, p[1] + ny * 2 * len};
    double pr[2], hit[2];
    if (IntersectSegments2D(q0, q1, s0, s1, pr, hit, nullptr))
      consider(std::sqrt(SquaredDistance2D(p[0], p[1], hit[0], hit[1])));
  };
  probe(a0, b0, b1);
  probe(a1, b0, b1);
  probe(b0, a0, a1);
  probe(b1, a0, a1);
  return best;
}

double PolygonArea2D(int n, const double* xs, const double* ys, bool closeOnAxis) {
  if (n < 3) return 0;
  double sum = 0;
  // Shoelace sum, so the area is signed: positive when the points run counterclockwise with y
  // upward.
  for (int i = 0; i + 1 < n; ++i) sum += xs[i] * ys[i + 1] - xs[i + 1] * ys[i];
  if (closeOnAxis) {
    // Last point -> (0, last y) -> (0, first y) -> first point; the edge on
    // the axis adds nothing.
    sum += xs[n - 1] * ys[n - 1] - xs[0] * ys[0];
  } else {
    sum += xs[n - 1] * ys[0] - xs[0] * ys[n - 1];
  }
  return sum / 2;
}

double PolygonArea2DPoints(int n, const double* points, bool closeOnAxis) {
  // Two points are enough here because closeOnAxis adds two more corners: (1,0), (1,2) sum to 2 +
  // 2 = 4, an area of 2. Without the axis two points cancel to 0.
  if (n < 2) return 0;
  double sum = 0;
  for (int i = 0; i + 1 < n; ++i) sum += points[2 * i] * points[2 * i + 3] - points[2 * i + 2] * points[2 * i + 1];
  double x0 = points[0], y0 = points[1], xl = points[2 * n - 2], yl = points[2 * n - 1];
  if (closeOnAxis) sum += xl * yl - x0 * y0;
  else sum += xl * y0 - x0 * yl;
  return sum / 2;
}

void BilinearInterpolate2D(double u, double v, const double* corners, double* out) {
  // The corners are stored row by row, not around the outline: (u,v) = (0,0), (1,0), (0,1), (1,1).
  double ax = (1 - u) * corners[0] + u * corners[2], ay = (1 - u) * corners[1] + u * corners[3];
  double bx = (1 - u) * corners[4] + u * corners[6], by = (1 - u) * corners[5] + u * corners[7];
  out[0] = (1 - v) * ax + v * bx;
  out[1] = (1 - v) * ay + v * by;
}

bool SphereMapTexCoord(const double* direction, double* out) {
  double x = direction[0], y = direction[1], z1 = 1 - direction[2];
  double m = std::sqrt(x * x + y * y + z1 * z1);
  // The length is zero for the direction (0,0,1), which has no defined coordinate. The negated
  // test also catches NaN.
  if (!(m > 1e-7)) {
    out[0] = out[1] = 0;
    return false;
  }
  out[0] = x / (2 * m) + 0.5;
  out[1] = y / (2 * m) + 0.5;
  return true;
}

bool IntersectLineWithPlane(const double* planePoint, const double* planeNormal, const double* linePoint,
                            const double* lineDir, double* out) {
  double denom = DotProduct(3, lineDir, planeNormal);
  // A line parallel to the plane leaves out unwritten. Neither vector has to be of unit length, as
  // the lengths cancel in the final point, but this threshold does scale with them.
  if (std::fabs(denom) < 1e-7) return false;
  double diff[3];
  SubtractVectors(3, planePoint, linePoint, diff);
  double t = DotProduct(3, diff, planeNormal) / denom;
  AddScaledVector(3, t, linePoint, lineDir, out);
  return true;
}

// ---------------------------------------------------------------- Bezier curves

namespace {

// Shared by all curves: SetBezierOrigin writes it and BezierPoint adds it back, so one curve must
// be evaluated before the next is set up.
double g_bezierOrigin[2] = {0, 0};
constexpr int kMaxBezierPoints = 100;

const double* Factorials() {
  static double table[kMaxBezierPoints];
  static bool built = false;
  if (!built) {
    table[0] = 1;
    for (int i = 1; i < kMaxBezierPoints; ++i) table[i] = table[i - 1] * i;
    built = true;
  }
  return table;
}

}  // namespace

void SetBezierOrigin(int n, double* xs, double* ys) {
  if (n < 1) return;
  g_bezierOrigin[0] = xs[0];
  g_bezierOrigin[1] = ys[0];
  // The stored origin is subtracted rather than xs[0], which becomes 0 in the first pass.
  for (int i = 0; i < n; ++i) {
    xs[i] -= g_bezierOrigin[0];
    ys[i] -= g_bezierOrigin[1];
  }
}

void BezierPoint(int n, double t, const double* xs, const double* ys, double& outX, double& outY) {
  outX = g_bezierOrigin[0];
  outY = g_bezierOrigin[1];
  if (n < 1) return;
  // The factorial table covers 100 control points; later points are ignored.
  if (n > kMaxBezierPoints) n = kMaxBezierPoints;
  if (std::fabs(t) < 1e-7) {
    outX += xs[0];
    outY += ys[0];
    return;
  }
  if (std::fabs(t - 1) < 1e-7) {
    outX += xs[n - 1];
    outY += ys[n - 1];
    return;
  }
  const double* f = Factorials();
  int deg = n - 1;
  // The term for i = 0 is left out because SetBezierOrigin has moved the first point to (0,0).
  // Arrays that were not shifted would lose that point's share.
  for (int i = 1; i <= deg; ++i) {
    // Binomial coefficient of the Bernstein weight: for four points, i = 1 and t = 0.5, c = 6 / (1
    // * 2) = 3 and w = 3 * 0.5 * 0.25 = 0.375.
    double c = f[deg] / (f[i] * f[deg - i]);
    double w = c * IntPower(t, i) * IntPower(1 - t, deg - i);
    outX += w * xs[i];
    outY += w * ys[i];
  }
}

// ---------------------------------------------------------------- NURBS basis

int FindKnotSpan(int n, int p, double u, const float* knots) {
  // n is the index of the last control point. The spans are half open, so u at the closing knot
  // would fit none of them and is given to span n.
  if (u >= knots[n + 1]) return n;
  if (u < knots[p]) return p - 1;
  // Bisection keeping knots[low] <= u < knots[high]; it ends on any knot vector.
  int low = p, high = n + 1;
  // With p = 2, n = 3 and knots 0 0 0 1 2 2 2, u = 0.5 ends at span 2 and u = 1 at span 3.
  while (high - low > 1) {
    int mid = (low + high) / 2;
    if (u < knots[mid]) high = mid;
    else low = mid;
  }
  return low;
}

void BasisFunctions(int span, double u, int p, const float* knots, double* out) {
  if (p < 0) return;
  double leftSmall[100], rightSmall[100];
  std::vector<double> leftBig, rightBig;
  double* left = leftSmall;
  double* right = rightSmall;
  if (p + 2 > 100) {
    leftBig.resize(size_t(p) + 2);
    rightBig.resize(size_t(p) + 2);
    left = leftBig.data();
    right = rightBig.data();
  }
  out[0] = 1.0;
  // Cox-de Boor recurrence in place: pass j turns j weights into j + 1, so out needs room for p +
  // 1 values. For p = 1, knots 0 and 1 and u = 0.25 the result is 0.75, 0.25.
  for (int j = 1; j <= p; ++j) {
    left[j] = u - knots[span + 1 - j];
    right[j] = knots[span + j] - u;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      double denom = right[r + 1] + left[j - r];
      // Repeated knots can make the denominator 0; the term then counts as 0.
      double temp = denom != 0 ? out[r] / denom : 0.0;
      out[r] = saved + right[r + 1] * temp;
      // The share of the old out[r] that belongs to the next slot is carried over, since out[r]
      // has just been overwritten.
      saved = left[j - r] * temp;
    }
    out[j] = saved;
  }
}

// ---------------------------------------------------------------- key interpolation

bool InterpolateKeyValues(int n, double t, int keyCount, const double* keys, int valueCount,
                          const double* keyValues, double* out) {
  if (n < 1) return false;
  ZeroVector(n, out);
  int tuples = valueCount / n;
  if (keyCount < 2 || tuples < 2) return false;
  // Times outside the keys, or within 0.005 of either end, take the end value as it is, so nothing
  // is extrapolated.
  if (t < keys[0] + 0.005) {
    CopyVector(n, keyValues, out);
    return true;
  }
  if (t > keys[keyCount - 1] - 0.005) {
    CopyVector(n, keyValues + size_t(tuples - 1) * n, out);
    return true;
  }
  int i = 1;
  while (i < keyCount && !(keys[i] > t)) ++i;
  // A NaN time fails every comparison and arrives here: out holds the last value, but the result
  // is false.
  if (i >= keyCount) {
    CopyVector(n, keyValues + size_t(tuples - 1) * n, out);
    return false;
  }
  double prev = keys[i - 1];
  // Keys that practically coincide would divide by almost zero, so the midpoint is used.
  double f = keys[i] - prev > 1e-7 ? (t - prev) / (keys[i] - prev) : 0.5;
  // With fewer value tuples than keys the last tuple is held: for 5 keys, 3 tuples and i = 4, a
  // and b are both 2.
  int a = i - 1 < tuples - 1 ? i - 1 : tuples - 1;
  int b = i < tuples - 1 ? i : tuples - 1;
  const double* ta = keyValues + size_t(a) * n;
  const double* tb = keyValues + size_t(b) * n;
  // Four components are taken as an axis and an angle, which cannot be blended number by number.
  if (n == 4) {
    InterpolateRotations(ta, tb, f, out);
  } else {
    for (int j = 0; j < n; ++j) out[j] = ta[j] + (tb[j] - ta[j]) * f;
  }
  return true;
}

bool EvaluateInterpolator(int n, double t, int keyCount, const double* keys, int valueCount, const double* keyValues,
                          double* out) {
  if (n < 1) return false;
  // Surplus keys or values are dropped, so that the last key used and the last tuple used belong
  // together.
  const int pairs = std::min(keyCount, valueCount / n);
  return InterpolateKeyValues(n, t, pairs, keys, pairs * n, keyValues, out);
}

double EaseInOut(double t, double easeIn, double easeOut) {
  double a = easeIn, b = easeOut;
  if (a + b < 1e-7) return t;
  // Overlapping ramps are shrunk in proportion until they just meet, which leaves no
  // constant-speed middle part.
  if (a + b > 1) {
    double sum = a + b;
    a /= sum;
    b /= sum;
  }
  // k makes the three pieces join and end at 1. For a = b = 0.25, k = 2/3: at t = 0.25 the first
  // and middle formulas both give 1/6, and at t = 0.5 the result is 0.5.
  double k = 1 / (2 - a - b);
  if (t < a) return k / a * t * t;
  if (t >= 1 - b) return 1 - k / b * (1 - t) * (1 - t);
  return k * (2 * t - a);
}

double InfluenceFalloff(double t, double percent) {
  double p = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
  double k = 100 - p;
  // The exponent grows as percent falls: 76 gives k = 24 and 1 - sqrt(t), about 50 is linear, and
  // 24 gives 1 - t^6, which stays near 1 for longer.
  if (k < 49) return 1 - std::pow(t, k / 48);
  if (k < 52) return 1 - t;
  if (k < 98) return 1 - std::pow(t, 1 + (48 - p) * 5 / 24);
  return 1;
}

double FieldOfViewAngles(double aspect, double angle, int mode, double* horizontalOut, double* verticalOut) {
  double h = 0.7, v = 0.7;
  if (aspect > 1e-7) {
    // Mode 0 applies the angle to the shorter side. For aspect 2 and 90 degrees the vertical angle
    // stays 90 and the horizontal becomes 2 * atan(2), about 127 degrees.
    if (mode == 0) mode = aspect >= 1 ? 2 : 1;
    double half = std::tan(angle / 2);
    if (mode == 1) {
      h = angle;
      v = 2 * std::atan(half / aspect);
    } else if (mode == 2) {
      v = angle;
      h = 2 * std::atan(half * aspect);
    } else if (mode == 3) {
      // In mode 3 the angle spans the diagonal, so its half tangent is split between width and
      // height in the ratio aspect : 1.
      double q = half / std::sqrt(aspect * aspect + 1);
      h = 2 * std::atan(q * aspect);
      v = 2 * std::atan(q);
    }
  }
  if (horizontalOut) *horizontalOut = h;
  if (verticalOut) *verticalOut = v;
  return v;
}

void ClampSegmentCount(int& count, int divisor) {
  if (divisor < 1) divisor = 1;  // a divisor of zero would divide by zero
  int limit = 128 / divisor - 1;
  if (count > limit) count = limit;
  // The result is a multiple of 4 and at least 4, even if the limit is lower. With count 50 and
  // divisor 4 the limit is 31, rounded down to 28.
  if (count < 5) count = 4;
  else count -= count % 4;
}
