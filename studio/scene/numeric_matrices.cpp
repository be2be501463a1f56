// 3-D and 2-D affine matrices and axis-angle rotations of the numeric library.
// A 3-D matrix is m[0..8] column by column (element (row r, column c) is
// m[3c + r]) followed by the translation m[9..11].
#include "studio/scene/numeric.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

inline double& At(double* m, int row, int col) { return m[3 * col + row]; }
inline double At(const double* m, int row, int col) { return m[3 * col + row]; }

// Removes rounding noise from sines and cosines, so that quarter and half turns give exact
// matrices. The price is that a sine below 1e-4 becomes 0, so a very small rotation vanishes.
double Snap(double v) {
  if (std::fabs(v + 1) < 1e-4) return -1;
  if (std::fabs(v - 1) < 1e-4) return 1;
  if (std::fabs(v) < 1e-4) return 0;
  return v;
}

}  // namespace

// ---------------------------------------------------------------- 3-D affine matrices

void SetIdentityMatrix(double* m) {
  for (int i = 0; i < 12; ++i) m[i] = 0;
  m[0] = m[4] = m[8] = 1;
}

void TransformPoint(const double* m, const double* p, double* out) {
  // The results go through locals, so out may be the same array as p. MultiplyMatrices relies on
  // this when its output is b.
  double x = m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9];
  double y = m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10];
  double z = m[2] * p[0] + m[5] * p[1] + m[8] * p[2] + m[11];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void TransformFloatPoint(const double* m, const float* p, float* out) {
  double d[3] = {p[0], p[1], p[2]};
  double r[3];
  TransformPoint(m, d, r);
  DoublesToFloats(3, r, out);
}

void TransformVector(const double* m, const double* v, double* out) {
  // The translation is left out, as suits directions and the columns of a matrix.
  double x = m[0] * v[0] + m[3] * v[1] + m[6] * v[2];
  double y = m[1] * v[0] + m[4] * v[1] + m[7] * v[2];
  double z = m[2] * v[0] + m[5] * v[1] + m[8] * v[2];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void MultiplyMatrices(const double* a, const double* b, double* out) {
  // The product applies b first, then a. Each column of b is read before it is replaced, so out
  // may be b; it must not be a, which is still needed after the first column is written.
  for (int c = 0; c < 3; ++c) TransformVector(a, b + 3 * c, out + 3 * c);
  TransformPoint(a, b + 9, out + 9);
}

void MultiplyMatrices3(const double* a, const double* b, const double* c, double* out) {
  // The temporary lets out be b or c, but not a, for the same reason as in MultiplyMatrices.
  double t[12];
  MultiplyMatrices(b, c, t);
  MultiplyMatrices(a, t, out);
}

void MultiplyMatrices4(const double* a, const double* b, const double* c, const double* d, double* out) {
  double t[12], u[12];
  MultiplyMatrices(c, d, t);
  MultiplyMatrices(b, t, u);
  MultiplyMatrices(a, u, out);
}

void InvertMatrix(const double* m, double* out) {
  // Cofactors of the 3x3 part; the inverse is the adjugate over the determinant.
  double c00 = m[4] * m[8] - m[7] * m[5];
  double c01 = m[7] * m[2] - m[1] * m[8];
  double c02 = m[1] * m[5] - m[4] * m[2];
  double det = m[0] * c00 + m[3] * c01 + m[6] * c02;
  // A singular matrix yields huge finite numbers instead of a division by zero, and no failure is
  // reported. A tiny negative determinant also becomes positive.
  if (std::fabs(det) < 1e-32) det = 1e-32;
  double inv[12];
  inv[0] = c00 / det;
  inv[1] = c01 / det;
  inv[2] = c02 / det;
  inv[3] = (m[6] * m[5] - m[3] * m[8]) / det;
  inv[4] = (m[0] * m[8] - m[6] * m[2]) / det;
  inv[5] = (m[3] * m[2] - m[0] * m[5]) / det;
  inv[6] = (m[3] * m[7] - m[6] * m[4]) / det;
  inv[7] = (m[6] * m[1] - m[0] * m[7]) / det;
  inv[8] = (m[0] * m[4] - m[3] * m[1]) / det;
  double t[3];
  // The inverse of p' = Lp + t is p = inv(L)p' - inv(L)t. The vector form is needed here because
  // the translation of inv is not filled in yet.
  TransformVector(inv, m + 9, t);
  inv[9] = -t[0];
  inv[10] = -t[1];
  inv[11] = -t[2];
  for (int i = 0; i < 12; ++i) out[i] = inv[i];
}

void NormalizeMatrixColumns(double* m, double* lengthsOut) {
  for (int c = 0; c < 3; ++c) {
    // Takes the scale out of the matrix and hands it back through lengthsOut, which may be null.
    // The translation is not touched.
    double len = NormalizeVector(3, m + 3 * c);
    if (lengthsOut) lengthsOut[c] = len;
  }
}

void OrthonormalizeMatrix(double* m) {
  NormalizeVector(3, m);
  NormalizeVector(3, m + 3);
  // The first column keeps its direction, the third is rebuilt from the first two, and the second
  // is then straightened to fit. The incoming third column is ignored and the result is
  // right-handed.
  CrossProduct(m, m + 3, m + 6);
  NormalizeVector(3, m + 6);
  CrossProduct(m + 6, m, m + 3);
  NormalizeVector(3, m + 3);
}

void OrthonormalizeFromZ(double* m) {
  double z[3] = {m[6], m[7], m[8]};
  // The coordinate axis least aligned with z is chosen, so that the cross product cannot collapse
  // while z is nonzero. For z = (0,0,1) the tie keeps axis 0, giving x = (0,-1,0) and y = (1,0,0).
  int k = 0;
  for (int i = 1; i < 3; ++i)
    if (std::fabs(z[i]) < std::fabs(z[k])) k = i;
  double e[3] = {0, 0, 0};
  e[k] = 1;
  CrossProduct(e, z, m);
  NormalizeVector(3, m);
  // z is read but not rescaled, so the third column is of unit length only if the caller supplied
  // it that way.
  CrossProduct(z, m, m + 3);
  NormalizeVector(3, m + 3);
}

void MakeAxisRotation(int k, double angle, double d, double* out) {
  for (int i = 0; i < 12; ++i) out[i] = 0;
  // Any integer is accepted as an axis: 3 wraps to 0 and -1 to 2.
  k = ((k % 3) + 3) % 3;
  // Taking the next two axes in cyclic order lets one sign pattern serve all three. For k = 2, j =
  // 0 and l = 1, the usual turn from x towards y.
  int j = (k + 1) % 3, l = (j + 1) % 3;
  double c = SnappedCos(angle), s = SnappedSin(angle);
  At(out, k, k) = 1;
  At(out, j, j) = c;
  At(out, l, l) = c;
  At(out, j, l) = -s;
  At(out, l, j) = s;
  out[9 + k] = d;
}

void MakeQuarterTurn(int k, int sign, double* out) {
  for (int i = 0; i < 12; ++i) out[i] = 0;
  k = ((k % 3) + 3) % 3;
  int j = (k + 1) % 3, l = (j + 1) % 3;
  // A sign of 0 counts as positive. The two other diagonal elements stay 0, the exact cosine of a
  // quarter turn, so no trigonometry is involved.
  double s = sign >= 0 ? 1 : -1;
  At(out, k, k) = 1;
  At(out, j, l) = -s;
  At(out, l, j) = s;
}

void ToGLMatrix(const double* m, float* out16) {
  // Each column of three gains a fourth element, giving the column-major layout that OpenGL
  // expects with a bottom row of 0 0 0 1.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) out16[4 * c + r] = float(m[3 * c + r]);
    out16[4 * c + 3] = c == 3 ? 1.0f : 0.0f;
  }
}

void TransformBoundingBox(const double* m, const double* boxMin, const double* boxMax, double* outMin,
                          double* outMax) {
  double lo[3], hi[3];
  // The bits of corner select max or min per axis: corner 5 is max x, min y, max z. All eight are
  // needed because a rotation can make any of them extreme.
  for (int corner = 0; corner < 8; ++corner) {
    double p[3] = {(corner & 1) ? boxMax[0] : boxMin[0], (corner & 2) ? boxMax[1] : boxMin[1],
                   (corner & 4) ? boxMax[2] : boxMin[2]};
    double q[3];
    TransformPoint(m, p, q);
    for (int i = 0; i < 3; ++i) {
      // Corner 0 seeds lo and hi, which have no value before it.
      if (corner == 0 || q[i] < lo[i]) lo[i] = q[i];
      if (corner == 0 || q[i] > hi[i]) hi[i] = q[i];
    }
  }
  CopyVector(3, lo, outMin);
  CopyVector(3, hi, outMax);
}

void TransformToMatrix(const double* translation, const double* rotation, const double* center,
                       const double* scale, const double* scaleOrientation, double* out) {
  double s[3];
  // Zero and negative scales are raised to 1e-7, which keeps the matrix from collapsing or
  // mirroring.
  for (int i = 0; i < 3; ++i) s[i] = scale[i] < 1e-7 ? 1e-7 : scale[i];
  const double one[3] = {1, 1, 1};
  const double zero[3] = {0, 0, 0};
  bool unitScale = VectorL1Distance(3, s, one) < 1e-7;
  // With unit scale the orientation and its inverse cancel, so the costlier path is skipped.
  // scaleOrientation may be null.
  bool useOrientation = scaleOrientation && std::fabs(scaleOrientation[3]) >= 1e-7 && !unitScale;
  bool useCenter = VectorL1Distance(3, center, zero) >= 1e-7;

  double r[12];
  // With no angle the axis is not looked at, so it may be a zero vector.
  if (std::fabs(rotation[3]) < 1e-7) SetIdentityMatrix(r);
  else RotationToMatrix(rotation, r);

  double linear[12];
  if (useOrientation) {
    double so[12], soInv[12], sm[12], t1[12];
    RotationToMatrix(scaleOrientation, so);
    InvertMatrix(so, soInv);
    SetIdentityMatrix(sm);
    sm[0] = s[0];
    sm[4] = s[1];
    sm[8] = s[2];
    // The scale acts along turned axes: soInv turns them onto the coordinate axes, sm scales, and
    // so turns them back.
    MultiplyMatrices3(so, sm, soInv, t1);
    MultiplyMatrices(r, t1, linear);
  } else {
    // Multiplying by a diagonal scale on the right just scales column c by s[c].
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < 3; ++i) linear[3 * c + i] = r[3 * c + i] * s[c];
    linear[9] = linear[10] = linear[11] = 0;
  }
  // M = T(translation + center) . linear . T(-center)
  double lc[3] = {0, 0, 0};
  if (useCenter) TransformVector(linear, center, lc);
  for (int i = 0; i < 9; ++i) out[i] = linear[i];
  // This keeps the center fixed apart from the translation. With center (1,0,0), scale 2 and no
  // rotation, lc is (2,0,0) and the offset -1, so x = 1 maps to 2 - 1 = 1.
  for (int i = 0; i < 3; ++i) out[9 + i] = translation[i] + (useCenter ? center[i] - lc[i] : 0);
}

void EulerToMatrix(const double* angles, double* out) {
  double c1 = std::cos(angles[0]), s1 = std::sin(angles[0]);
  double c2 = std::cos(angles[1]), s2 = std::sin(angles[1]);
  double c3 = std::cos(angles[2]), s3 = std::sin(angles[2]);
  // For column vectors this turns by -angles[0] about z, then -angles[1] about y, then -angles[2]
  // about z. The direction is opposite to MakeAxisRotation: angles (a,0,0) send the x axis to (cos
  // a, -sin a, 0).
  out[0] = c3 * c2 * c1 - s3 * s1;
  out[1] = -s3 * c2 * c1 - s1 * c3;
  out[2] = s2 * c1;
  out[3] = s1 * c3 * c2 + s3 * c1;
  out[4] = c3 * c1 - s3 * s1 * c2;
  out[5] = s2 * s1;
  out[6] = -s2 * c3;
  out[7] = s3 * s2;
  out[8] = c2;
  out[9] = out[10] = out[11] = 0;
}

void EulerZYZToMatrix(double a, double b, double c, double* out) {
  const double angles[3] = {a, b, c};
  EulerToMatrix(angles, out);
}

void ResetTransformRecord(double* r) {
  for (int i = 0; i < 13; ++i) r[i] = (i >= 6 && i <= 9) ? 1.0 : 0.0;
}

// ---------------------------------------------------------------- 2-D affine matrices

void SetIdentityMatrix2D(double* m) {
  // The layout is column by column, like the 3-D one: the linear part in m[0..3], the translation
  // in m[4] and m[5].
  m[0] = 1;
  m[1] = 0;
  m[2] = 0;
  m[3] = 1;
  m[4] = 0;
  m[5] = 0;
}

void MultiplyMatrices2D(const double* a, const double* b, double* out) {
  // The local result allows out to be either operand, unlike in the 3-D product.
  double r[6];
  r[0] = a[0] * b[0] + a[2] * b[1];
  r[1] = a[1] * b[0] + a[3] * b[1];
  r[2] = a[0] * b[2] + a[2] * b[3];
  r[3] = a[1] * b[2] + a[3] * b[3];
  r[4] = a[0] * b[4] + a[2] * b[5] + a[4];
  r[5] = a[1] * b[4] + a[3] * b[5] + a[5];
  for (int i = 0; i < 6; ++i) out[i] = r[i];
}

namespace {
template <typename In, typename Out>
void Transform2D(const double* m, const In* p, Out* out) {
  // The arithmetic stays in double whatever the input type, and rounding to Out comes last. p and
  // out may be the same array.
  double x = m[0] * p[0] + m[2] * p[1] + m[4];
  double y = m[1] * p[0] + m[3] * p[1] + m[5];
  out[0] = Out(x);
  out[1] = Out(y);
}
}  // namespace

void TransformPoint2D(const double* m, const double* p, double* out) { Transform2D(m, p, out); }
void TransformPoint2D(const double* m, const float* p, double* out) { Transform2D(m, p, out); }
void TransformPoint2D(const double* m, const float* p, float* out) { Transform2D(m, p, out); }
void TransformPoint2D(const double* m, const double* p, float* out) { Transform2D(m, p, out); }

void Transform2DVector(const double* m, const double* v, double* out) {
  double x = m[0] * v[0] + m[2] * v[1];
  double y = m[1] * v[0] + m[3] * v[1];
  out[0] = x;
  out[1] = y;
}

void InvertMatrix2D(const double* m, double* out) {
  double det = m[0] * m[3] - m[1] * m[2];
  if (std::fabs(det) < 1e-32) det = 1e-32;
  double r[6];
  r[0] = m[3] / det;
  r[1] = -m[1] / det;
  r[2] = -m[2] / det;
  r[3] = m[0] / det;
  // As in 3-D, the new translation is the old one sent through the inverted linear part and
  // negated.
  r[4] = -(r[0] * m[4] + r[2] * m[5]);
  r[5] = -(r[1] * m[4] + r[3] * m[5]);
  for (int i = 0; i < 6; ++i) out[i] = r[i];
}

bool IsIdentity2D(const double* m) {
  // The six deviations share one tolerance; a NaN element makes the comparison false.
  return std::fabs(m[0] - 1) + std::fabs(m[3] - 1) + std::fabs(m[1]) + std::fabs(m[2]) + std::fabs(m[4]) +
             std::fabs(m[5]) <
         1e-7;
}

void MakeTextureMatrix(const double* scale, double angle, const double* translation, const double* center,
                       double* out) {
  // p' = -C + S . R . (p + T + C)
  double c = std::cos(angle), s = std::sin(angle);
  // The scale multiplies the rows because it acts after the rotation. With scale 2, no rotation or
  // translation and center (0.5, 0.5), the point (0,0) maps to 2 * 0.5 - 0.5 = 0.5.
  double a0 = scale[0] * c, a1 = scale[1] * s, a2 = -scale[0] * s, a3 = scale[1] * c;
  double tx = translation[0] + center[0], ty = translation[1] + center[1];
  out[0] = a0;
  out[1] = a1;
  out[2] = a2;
  out[3] = a3;
  out[4] = a0 * tx + a2 * ty - center[0];
  out[5] = a1 * tx + a3 * ty - center[1];
}

// ---------------------------------------------------------------- rotations

double SnappedCos(double angle) { return Snap(std::cos(angle)); }
double SnappedSin(double angle) { return Snap(std::sin(angle)); }

void AxisAngleToMatrix(const double* axis, double angle, double* out) {
  // The axis is copied and normalized here, so callers may pass one of another length and keep it
  // unchanged.
  double a[3] = {axis[0], axis[1], axis[2]};
  NormalizeVector(3, a);
  double x = a[0], y = a[1], z = a[2];
  double c = SnappedCos(angle), s = SnappedSin(angle), t = 1 - c;
  out[0] = x * x * t + c;
  out[1] = y * x * t + z * s;
  out[2] = z * x * t - y * s;
  out[3] = x * y * t - z * s;
  out[4] = y * y * t + c;
  out[5] = y * z * t + x * s;
  out[6] = x * z * t + y * s;
  out[7] = y * z * t - x * s;
  out[8] = z * z * t + c;
  out[9] = out[10] = out[11] = 0;
}

// A rotation record is the axis in [0..2] followed by the angle in radians in [3].
void RotationToMatrix(const double* record, double* out) { AxisAngleToMatrix(record, record[3], out); }

void MatrixToAxisAngle(double* axisOut, double& angleOut, const double* m) {
  // The trace of a rotation is 1 + 2 cos(angle). Rounding can push the cosine just past 1, where
  // acos gives NaN, hence the clamp.
  double cosA = (m[0] + m[4] + m[8] - 1) * 0.5;
  ClampSigned(cosA);
  double angle = std::acos(cosA);

  // These differences are 2 sin(angle) times the axis components, so they give the axis directly
  // but fade out near 0 and a half turn.
  double d01 = At(m, 0, 1) - At(m, 1, 0), d02 = At(m, 0, 2) - At(m, 2, 0), d12 = At(m, 1, 2) - At(m, 2, 1);
  if (std::fabs(d01) >= 1e-4 || std::fabs(d02) >= 1e-4 || std::fabs(d12) >= 1e-4) {
    axisOut[0] = At(m, 2, 1) - At(m, 1, 2);
    axisOut[1] = At(m, 0, 2) - At(m, 2, 0);
    axisOut[2] = At(m, 1, 0) - At(m, 0, 1);
    NormalizeVector(3, axisOut);
    angleOut = angle;
    return;
  }
  double s01 = At(m, 0, 1) + At(m, 1, 0), s02 = At(m, 0, 2) + At(m, 2, 0), s12 = At(m, 1, 2) + At(m, 2, 1);
  if (std::fabs(s01) < 1e-4 && std::fabs(s02) < 1e-4 && std::fabs(s12) < 1e-4) {
    // Without a rotation any axis would do; z is the fixed choice.
    if (std::fabs(angle) < 1e-7) {
      axisOut[0] = 0;
      axisOut[1] = 0;
      axisOut[2] = 1;
      angleOut = 0;
      return;
    }
    // A half turn about a coordinate axis: the closest candidate wins.
    static const double candidates[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    int best = 0;
    double bestDist = 0;
    for (int i = 0; i < 6; ++i) {
      double cm[12];
      AxisAngleToMatrix(candidates[i], angle, cm);
      double dist = VectorDistance(9, cm, m);
      // The strict comparison keeps the earlier candidate on a tie, so an exact half turn about x
      // returns (1,0,0) and not its negative.
      if (i == 0 || dist < bestDist) {
        best = i;
        bestDist = dist;
      }
    }
    CopyVector(3, candidates[best], axisOut);
    angleOut = angle;
    return;
  }
  // A half turn about a general axis: M = 2aa^T - I.
  angleOut = kPi;
  // The diagonal holds 2a^2 - 1 per component, which gives the sizes but not the signs. Rounding
  // may leave a value slightly below 0, so the roots are guarded.
  double x = (m[0] + 1) / 2, y = (m[4] + 1) / 2, z = (m[8] + 1) / 2;
  x = x > 0 ? std::sqrt(x) : 0;
  y = y > 0 ? std::sqrt(y) : 0;
  z = z > 0 ? std::sqrt(z) : 0;
  bool hx = std::fabs(x) >= 1e-4, hy = std::fabs(y) >= 1e-4, hz = std::fabs(z) >= 1e-4;
  // An axis and its negative describe the same half turn, so only relative signs matter. With one
  // component near 0, the product of the other two settles them.
  if (hx && hy && !hz) {
    if (At(m, 0, 1) <= 0) x = -x;
  } else if (hx && !hy && hz) {
    if (At(m, 0, 2) <= 0) z = -z;
  } else if (!hx && hy && hz) {
    if (At(m, 1, 2) <= 0) y = -y;
  } else if (!hx && !hy && hz) {
    if (At(m, 0, 2) <= 0) z = -z;
  } else if (hx && hy && hz) {
    // With x kept positive, the signs of y and z follow M(0,1) = 2xy and
    // M(0,2) = 2xz.
    if (At(m, 0, 1) <= 0) y = -y;
    if (At(m, 0, 2) <= 0) z = -z;
  } else {
    if (At(m, 0, 1) <= 0) x = -x;
  }
  axisOut[0] = x;
  axisOut[1] = y;
  axisOut[2] = z;
}

void MatrixToRotation(double* recordOut, const double* m) { MatrixToAxisAngle(recordOut, recordOut[3], m); }

void MultiplyRotations(const double* a, const double* b, double* out) {
  double ma[12], mb[12], mc[12];
  RotationToMatrix(a, ma);
  RotationToMatrix(b, mb);
  // b is applied first, then a. The result is read back from a matrix, so its angle lies between 0
  // and pi, and out may be either input.
  MultiplyMatrices(ma, mb, mc);
  MatrixToRotation(out, mc);
}

void InterpolateRotations(const double* a, const double* b, double f, double* out) {
  double ma[12], mb[12], m[12];
  RotationToMatrix(a, ma);
  RotationToMatrix(b, mb);
  // The blended matrix is no longer a rotation until it is orthonormalized. The turning speed is
  // not constant: from 0 to 90 degrees about z, f = 0.25 gives atan(0.25 / 0.75), about 18.4
  // degrees, not 22.5.
  for (int i = 0; i < 12; ++i) m[i] = ma[i] + (mb[i] - ma[i]) * f;
  OrthonormalizeMatrix(m);
  MatrixToRotation(out, m);
}

void AxisAngleToQuaternion(const double* record, double* out4) {
  double len = VectorLength(3, record);
  if (len < 1e-7) {
    // A missing axis gives four zeros, not the identity quaternion (0,0,0,1).
    out4[0] = out4[1] = out4[2] = out4[3] = 0;
    return;
  }
  // The angle is negated, so the result is the conjugate of the usual quaternion: 90 degrees about
  // z gives (0, 0, -0.7071, 0.7071).
  double half = -record[3] / 2;
  double s = SnappedSin(half) / len;
  out4[0] = s * record[0];
  out4[1] = s * record[1];
  out4[2] = s * record[2];
  out4[3] = SnappedCos(half);
}

double WrapAngle(double angle) {
  // Stepping by a full turn would never bring an infinite angle into range. Finite ones end
  // between -pi and pi: 4 becomes about -2.283.
  if (!std::isfinite(angle)) return 0;
  // A huge angle is first reduced, so that the stepping loops end.
  if (std::fabs(angle) > 1e6) angle = std::fmod(angle, 6.28318530718);
  while (angle < -3.14159265359) angle += 6.28318530718;
  while (angle > 3.14159265359) angle -= 6.28318530718;
  return angle;
}

double WrapAngle2Pi(double angle) {
  // NaN and anything beyond 1000 in size give 0. Otherwise the sign is kept, so the range is -2 pi
  // to 2 pi: -1 stays -1 and 7 becomes about 0.717.
  if (!(std::fabs(angle) <= 1000)) return 0;
  while (angle < -6.28318530718) angle += 6.28318530718;
  while (angle > 6.28318530718) angle -= 6.28318530718;
  return angle;
}

double AngleBetweenUnitVectors(const double* a, const double* b) {
  double d = DotProduct(3, a, b);
  // Directions closer than about 0.00045 radians count as equal. Both limits also keep rounding
  // from taking acos out of its domain.
  if (d >= 0.9999999) return 0;
  if (d < -1) d = -1;
  return std::acos(d);
}
