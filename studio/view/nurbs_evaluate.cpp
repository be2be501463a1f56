// Evaluation of a point of the B-spline surface of a NURBS record, used by
// the surface drawing and by mesh building.
#include <algorithm>
#include <vector>

#include "studio/scene/nurbs_text.h"

namespace {

// Knot-vector direction of a record: p the degree, m the index of the last
// knot (knots 0..m, control points 0..m - p - 1).
struct Direction {
  const float* knots;
  int p;
  int m;
};

bool Fits(const CKnotData& knots, int dimension) {
  return knots.m_knots && knots.m_order >= 1 && dimension >= knots.m_order &&
         knots.m_knotCount == dimension + knots.m_order && knots.m_capacity >= knots.m_knotCount;
}

// The span index i with knot[i] <= t < knot[i + 1], between p and m - p - 1;
// t at or past knot[m - p] gives m - p - 1 and t below knot[p] gives p - 1.
int FindSpan(const Direction& d, double t) {
  const int low0 = d.p, high0 = d.m - d.p - 1;
  if (t >= d.knots[d.m - d.p]) return high0;
  if (t < d.knots[d.p]) return d.p - 1;
  int low = low0, high = high0 + 1;
  // Invariant: knot[low] <= t and (high is past the range or t < knot[high]).
  while (high - low > 1) {
    const int mid = low + (high - low) / 2;
    if (t < d.knots[mid]) high = mid;
    else low = mid;
  }
  return low;
}

// The p + 1 basis values of the span (Cox-de Boor), written into n.
void BasisValues(const Direction& d, int span, double t, double* n, double* left, double* right) {
  const int p = d.p;
  for (int j = 0; j <= p; ++j) n[j] = 0.0;
  if (span < p) {
    n[0] = 1.0;
    return;
  }
  if (span >= d.m - p - 1 && t >= d.knots[d.m - p]) {
    n[p] = 1.0;
    return;
  }
  n[0] = 1.0;
  for (int j = 1; j <= p; ++j) {
    left[j] = t - d.knots[span + 1 - j];
    right[j] = d.knots[span + j] - t;
    double saved = 0.0;
    for (int r = 0; r < j; ++r) {
      const double denominator = right[r + 1] + left[j - r];
      const double temp = denominator != 0.0 ? n[r] / denominator : 0.0;
      n[r] = saved + right[r + 1] * temp;
      saved = left[j - r] * temp;
    }
    n[j] = saved;
  }
}

}  // namespace

bool CNurbsData::CanEvaluate() const {
  return m_points && m_uDimension > 0 && m_vDimension > 0 && m_pointCapacity >= GetPointCount() &&
         Fits(m_uKnots, m_uDimension) && Fits(m_vKnots, m_vDimension);
}

bool CNurbsData::EvaluatePoint(double u, double v, double* out) const {
  out[0] = out[1] = out[2] = 0.0;
  if (!CanEvaluate()) return false;
  const Direction du{m_uKnots.m_knots, m_uKnots.m_order - 1, m_uKnots.m_knotCount - 1};
  const Direction dv{m_vKnots.m_knots, m_vKnots.m_order - 1, m_vKnots.m_knotCount - 1};
  // Scratch on the stack for the usual orders, on the heap for large ones.
  constexpr int kStack = 100;
  const int need = std::max(du.p, dv.p) + 2;
  double stack[6 * kStack];
  std::vector<double> heap;
  double* scratch = stack;
  if (need > kStack) {
    heap.resize(6 * static_cast<size_t>(need));
    scratch = heap.data();
  }
  const int w = std::max(need, kStack);
  double *nu = scratch, *nv = scratch + w, *left = scratch + 2 * w, *right = scratch + 3 * w;
  int su = FindSpan(du, u), sv = FindSpan(dv, v);
  BasisValues(du, su, u, nu, left, right);
  BasisValues(dv, sv, v, nv, left, right);
  su = std::max(su, du.p);
  sv = std::max(sv, dv.p);
  for (int b = 0; b <= dv.p; ++b) {
    const int row = sv - dv.p + b;
    if (row < 0 || row >= m_vDimension || nv[b] == 0.0) continue;
    for (int a = 0; a <= du.p; ++a) {
      const int column = su - du.p + a;
      if (column < 0 || column >= m_uDimension) continue;
      const double f = nu[a] * nv[b];
      const float* point = m_points + 3 * (static_cast<size_t>(row) * m_uDimension + column);
      out[0] += f * point[0];
      out[1] += f * point[1];
      out[2] += f * point[2];
    }
  }
  return true;
}
