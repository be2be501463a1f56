// Animation key tangents and spline evaluation: per channel, a tangent at
// every key cached in the keys, and the cubic Hermite curve between two
// neighbouring keys.
#include <cmath>
#include <vector>

#include "studio/scene/sensors_animation.h"

namespace {

double Length3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double Distance3(const double* a, const double* b) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Length3(d);
}

// From index 2 on, m_KeyValues holds three blocks of nine numbers: user, incoming and outgoing
// tangents, three numbers per channel. Channel 2 has them at 8 to 10, 17 to 19 and 26 to 28.
double* UserTangent(CKeyData* key, int channel) { return key->m_KeyValues + 2 + 3 * channel; }
double* IncomingTangent(CKeyData* key, int channel) { return key->m_KeyValues + 11 + 3 * channel; }
double* OutgoingTangent(CKeyData* key, int channel) { return key->m_KeyValues + 20 + 3 * channel; }

}  // namespace

void HermiteInterpolate(double t, const double* p0, const double* p1, const double* t0, const double* t1,
                        double* out) {
  // Rows weight p0, p1, t0 and t1; columns belong to t cubed, t squared, t and 1. At t = 0.5 the
  // weights are 0.5, 0.5, 0.125 and -0.125; at 0 only p0 counts, at 1 only p1.
  static const double kBasis[4][4] = {{2, -3, 0, 1}, {-2, 3, 0, 0}, {1, -2, 1, 0}, {1, -1, 0, 0}};
  const double powers[4] = {t * t * t, t * t, t, 1};
  const double* rows[4] = {p0, p1, t0, t1};
  out[0] = out[1] = out[2] = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 3; ++i) {
      double sum = 0;
      for (int r = 0; r < 4; ++r) sum += kBasis[r][j] * rows[r][i];
      out[i] += sum * powers[j];
    }
}

void CNodeKeyData::ComputeTangents(int c) {
  if (c < 0 || c > 2) return;
  // Each option has one bit per channel, so options lie three bits apart: channel 1 uses bits 1,
  // 4, 7, 10 and 13, and bit 16 for the computed mark. The end option wins over the all option.
  const int flags = m_nInterpolation;
  const bool spline = flags & (1 << c);
  bool closed = flags & (1 << (c + 3));
  const bool normalize = flags & (1 << (c + 6));
  const bool end = flags & (1 << (c + 9));
  const bool all = !end && (flags & (1 << (c + 12)));
  std::vector<CKeyData*> keys;
  keys.reserve(static_cast<std::size_t>(m_Keys.GetCount()));
  for (POSITION pos = m_Keys.GetHeadPosition(); pos;) keys.push_back(static_cast<CKeyData*>(m_Keys.GetNext(pos)));
  const int n = static_cast<int>(keys.size());
  // Returning here leaves the computed mark unset, which EvaluateSpline takes as "no curve".
  if (!spline || n <= 1) return;
  auto P = [&](int k) { return keys[k]->GetTransformPart(c); };
  double average = 0;
  if (normalize && (end || all)) {
    for (int k = 1; k < n; ++k) average += Distance3(P(k), P(k - 1));
    average /= n - 1;
  }
  if (n < 3) closed = false;
  std::vector<double> provisional(static_cast<std::size_t>(3) * n, 0.0);
  bool wrap;
  auto scaled = [](const double* u, double length, double* m, bool rescale) {
    // Rescaling keeps the direction and sets the length; a vector of length 1e-7 or less is copied
    // as it is, which avoids dividing by nearly zero.
    const double size = Length3(u);
    for (int i = 0; i < 3; ++i) m[i] = rescale && size > 1e-7 ? u[i] * length / size : u[i];
  };
  if (all) {
    wrap = true;
    for (int k = 0; k < n; ++k) scaled(UserTangent(keys[k], c), average, &provisional[3 * k], normalize);
  } else {
    wrap = closed || end;
    for (int k = 0; k < n; ++k) {
      double* m = &provisional[3 * k];
      if (k == 0 && end) {
        scaled(UserTangent(keys[0], c), Distance3(P(1), P(0)), m, normalize);
      } else if (k == n - 1 && end) {
        scaled(UserTangent(keys[k], c), Distance3(P(n - 1), P(n - 2)), m, normalize);
      } else {
        // In a cycle the first and last key share one place, so the neighbours skip the duplicate:
        // with five keys, both key 0 and key 4 lie between keys 3 and 1.
        const int next = k == n - 1 ? 1 : k + 1;
        const int prev = k == 0 ? n - 2 : k - 1;
        for (int i = 0; i < 3; ++i) m[i] = 0.5 * (P(next)[i] - P(prev)[i]);
      }
    }
  }
  for (int k = 0; k < n; ++k) {
    double s;
    if ((k == 0 || k == n - 1) && !wrap) {
      // The two ends of an open curve get zero tangents.
      s = 0;
    } else {
      const int next = k == n - 1 ? 1 : k + 1;
      const int prev = k == 0 ? n - 2 : k - 1;
      const double offsetNext = k == n - 1 ? 1 : 0;
      const double offsetPrev = k == 0 ? 1 : 0;
      // Key times wrap with a period of 1, hence the offsets at the ends. Keys at 0, 0.25 and 1
      // give the middle one span 1, segment 0.25 and s = 0.5; even spacing gives 1.
      const double span = keys[next]->m_dTime - keys[prev]->m_dTime + offsetNext + offsetPrev;
      const double segment = keys[k]->m_dTime + offsetPrev - keys[prev]->m_dTime;
      s = span > 1e-20 ? 2 * segment / span : 0;
    }
    double* in = IncomingTangent(keys[k], c);
    double* out = OutgoingTangent(keys[k], c);
    for (int i = 0; i < 3; ++i) in[i] = out[i] = provisional[3 * k + i] * s;
  }
  m_nInterpolation |= 1 << (c + 15);
}

void CNodeKeyData::EvaluateSpline(int c, double t, CKeyData* a, CKeyData* b, double* out) {
  if (c < 0 || c > 2 || !a || !b || !out) return;
  // ComputeTangents may decline, so the mark is tested again; in that case out stays untouched.
  if (!(m_nInterpolation & (1 << (c + 15)))) ComputeTangents(c);
  if (!(m_nInterpolation & (1 << (c + 15)))) return;
  HermiteInterpolate(t, a->GetTransformPart(c), b->GetTransformPart(c), OutgoingTangent(a, c), IncomingTangent(b, c),
                     out);
}
