// Vector and array operations of the numeric library, and the small 2-D helpers.
#include "studio/scene/numeric.h"

#include <cmath>
#include <cstring>

void ScaleVector(int n, double* v, double factor) {
  for (int i = 0; i < n; ++i) v[i] *= factor;
}

// Returns the length before scaling. A vector shorter than about 1e-30 has no usable direction, so
// its first element is set to 1 and the result is 0; callers detect that case by the return value.
double NormalizeVector(int n, double* v) {
  if (n < 1) return 0;
  double sq = 0;
  for (int i = 0; i < n; ++i) sq += v[i] * v[i];
  if (sq < 1e-60) {
    v[0] = 1.0;
    return 0;
  }
  double len = std::sqrt(sq);
  for (int i = 0; i < n; ++i) v[i] /= len;
  return len;
}

// Unlike the double version, this leaves a vector shorter than about 1e-5 untouched and returns 0,
// so the output isn't always of unit length.
double NormalizeFloatVector(int n, float* v) {
  if (n < 1) return 0;
  double sq = 0;
  for (int i = 0; i < n; ++i) sq += double(v[i]) * v[i];
  if (sq < 1e-10) return 0;
  double len = std::sqrt(sq);
  for (int i = 0; i < n; ++i) v[i] = float(v[i] / len);
  return len;
}

double VectorLength(int n, const double* v) {
  if (n < 1) return 0;
  return std::sqrt(DotProduct(n, v, v));
}

double VectorLength(int n, const float* v) {
  if (n < 1) return 0;
  return std::sqrt(DotProduct(n, v, v));
}

double DotProduct(int n, const double* a, const double* b) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

double DotProduct(int n, const float* a, const float* b) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += double(a[i]) * b[i];
  return s;
}

// All three components are computed before the first store, so out may be the same array as a or
// b.
void CrossProduct(const double* a, const double* b, double* out) {
  double x = a[1] * b[2] - a[2] * b[1];
  double y = a[2] * b[0] - a[0] * b[2];
  double z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void CrossProduct(const float* a, const float* b, float* out) {
  double x = double(a[1]) * b[2] - double(a[2]) * b[1];
  double y = double(a[2]) * b[0] - double(a[0]) * b[2];
  double z = double(a[0]) * b[1] - double(a[1]) * b[0];
  out[0] = float(x);
  out[1] = float(y);
  out[2] = float(z);
}

// Works in double and rounds to float once, at the end.
void CrossProduct(const double* a, const double* b, float* out) {
  double r[3];
  CrossProduct(a, b, r);
  DoublesToFloats(3, r, out);
}

void SubtractVectors(int n, const double* a, const double* b, double* out) {
  for (int i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

void SubtractVectors(int n, const float* a, const float* b, float* out) {
  for (int i = 0; i < n; ++i) out[i] = float(double(a[i]) - b[i]);
}

// The opposite sign of SubtractVectors: this gives b - a, the step that leads from a to b.
void VectorFromTo(int n, const double* a, const double* b, double* out) {
  for (int i = 0; i < n; ++i) out[i] = b[i] - a[i];
}

void VectorFromTo(int n, const float* a, const float* b, float* out) {
  for (int i = 0; i < n; ++i) out[i] = float(double(b[i]) - a[i]);
}

void AddVectors(int n, const double* a, const double* b, double* out) {
  for (int i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

void AddVectors(int n, const float* a, const float* b, float* out) {
  for (int i = 0; i < n; ++i) out[i] = float(double(a[i]) + b[i]);
}

void AddScaledVector(int n, double s, const double* a, const double* b, double* out) {
  for (int i = 0; i < n; ++i) out[i] = a[i] + s * b[i];
}

// For finite input, t = 0 gives a and t = 1 gives b exactly. t isn't limited, so values outside
// 0..1 extrapolate.
void LerpVectors(int n, double t, const double* a, const double* b, double* out) {
  for (int i = 0; i < n; ++i) out[i] = (1 - t) * a[i] + t * b[i];
}

// n counts elements, whereas CopyBytes counts bytes. memmove lets the two ranges overlap.
void CopyVector(int n, const double* src, double* dst) {
  if (n < 1 || src == dst) return;
  std::memmove(dst, src, sizeof(double) * size_t(n));
}

void CopyBytes(int n, const void* src, void* dst) {
  if (n < 1 || src == dst) return;
  std::memmove(dst, src, size_t(n));
}

void CopyInts(int n, const std::int32_t* src, std::int32_t* dst) {
  if (n < 1 || src == dst) return;
  std::memmove(dst, src, sizeof(std::int32_t) * size_t(n));
}

// The old contents of dst are read before they are overwritten, so dst must already hold valid
// numbers. The result is the sum of absolute changes: {1, 2} overwritten by {1, 5} returns 3.
double CopyVectorMeasured(int n, const double* src, double* dst) {
  double change = 0;
  for (int i = 0; i < n; ++i) {
    change += std::fabs(dst[i] - src[i]);
    dst[i] = src[i];
  }
  return change;
}

void FloatsToDoubles(int n, const float* src, double* dst) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

void DoublesToFloats(int n, const double* src, float* dst) {
  for (int i = 0; i < n; ++i) dst[i] = float(src[i]);
}

void ZeroVector(int n, double* v) {
  for (int i = 0; i < n; ++i) v[i] = 0;
}

void ZeroBytes(int n, void* v) {
  if (n > 0) std::memset(v, 0, size_t(n));
}

void ZeroInts(int n, std::int32_t* v) {
  for (int i = 0; i < n; ++i) v[i] = 0;
}

double VectorDistance(int n, const double* a, const double* b) {
  if (n < 1) return 0;
  double s = 0;
  for (int i = 0; i < n; ++i) {
    double d = a[i] - b[i];
    s += d * d;
  }
  return std::sqrt(s);
}

double VectorDistance(int n, const float* a, const float* b) {
  if (n < 1) return 0;
  double s = 0;
  for (int i = 0; i < n; ++i) {
    double d = double(a[i]) - b[i];
    s += d * d;
  }
  return std::sqrt(s);
}

double VectorL1Distance(int n, const double* a, const double* b) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += std::fabs(a[i] - b[i]);
  return s;
}

double VectorL1Distance(int n, const float* a, const float* b) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += std::fabs(double(a[i]) - b[i]);
  return s;
}

// floorValue replaces magnitudes below 1e-7 and isn't a general minimum: with 0.01, an element of
// 0 becomes 0.01 but 0.001 stays.
void AbsWithFloor(int n, double* v, double floorValue) {
  for (int i = 0; i < n; ++i) {
    v[i] = std::fabs(v[i]);
    if (v[i] < 1e-7) v[i] = floorValue;
  }
}

void ClampUnitArray(int n, double* v) {
  for (int i = 0; i < n; ++i) ClampUnit(v[i]);
}

// NaN fails both comparisons and passes through unchanged.
void ClampUnit(double& x) {
  if (x > 1) x = 1;
  else if (x < 0) x = 0;
}

void ClampSigned(double& x) {
  if (x > 1) x = 1;
  else if (x < -1) x = -1;
}

// The strict comparison keeps the lowest index on a tie. An empty array also gives 0, so callers
// must check n before using the index.
int IndexOfSmallestAbs(int n, const float* v) {
  if (n < 1) return 0;
  int best = 0;
  for (int i = 1; i < n; ++i)
    if (std::fabs(v[i]) < std::fabs(v[best])) best = i;
  return best;
}

// The plain dot product is compared, so the threshold is a cosine only when both vectors have unit
// length.
bool IsMoreAligned(const double* a, const double* b, double threshold) {
  if (!a || !b) return false;
  return DotProduct(3, a, b) > threshold;
}

// Overwrites both arguments with the same unit vector, which halves the angle when they came in
// equally long. If they cancel exactly, NormalizeVector turns the zero sum into (1, 0, 0).
void MakeBisector(double* a, double* b) {
  AddVectors(3, a, b, a);
  NormalizeVector(3, a);
  CopyVector(3, a, b);
}

// The normal follows the right-hand rule: (0,0,0), (1,0,0), (0,1,0) gives +Z. The length before
// normalising is twice the triangle's area, so false means the points are nearly collinear or
// coincide.
bool TriangleNormal(const double* p0, const double* p1, const double* p2, double* out) {
  double u[3], v[3];
  SubtractVectors(3, p2, p0, u);
  SubtractVectors(3, p2, p1, v);
  CrossProduct(u, v, out);
  return NormalizeVector(3, out) > 1e-7;
}

bool TriangleNormal(const float* p0, const float* p1, const float* p2, float* out) {
  float u[3], v[3];
  SubtractVectors(3, p2, p0, u);
  SubtractVectors(3, p2, p1, v);
  CrossProduct(u, v, out);
  // Measured before normalising because NormalizeFloatVector reports 0 for anything shorter than
  // about 1e-5, while the test below goes down to 1e-7.
  double len = VectorLength(3, out);
  NormalizeFloatVector(3, out);
  return len > 1e-7;
}

// The box must hold valid limits beforehand, since it is only ever widened. Passing one point as
// both low and high adds that point.
void GrowBoundingBox(const double* low, const double* high, double* boxMin, double* boxMax) {
  for (int i = 0; i < 3; ++i) {
    if (low[i] < boxMin[i]) boxMin[i] = low[i];
    if (high[i] > boxMax[i]) boxMax[i] = high[i];
  }
}

// Multiplies k times, so a zero or negative k gives 1.
double IntPower(double x, int k) {
  double r = 1.0;
  for (int i = 0; i < k; ++i) r *= x;
  return r;
}

// Repeats each item in place rather than the whole sequence: items A, B with times = 3 become A A
// A B B B. outCount counts items of width doubles, here 6. The caller owns the new array and frees
// it with delete[]; bad arguments give null and 0.
void RepeatItems(int width, int count, const double* src, int& outCount, double*& outArray, int times) {
  outArray = nullptr;
  outCount = 0;
  if (width < 1 || count < 1 || times < 1) return;
  outCount = count * times;
  outArray = new double[size_t(outCount) * size_t(width)];
  if (times < 2) {
    CopyVector(outCount * width, src, outArray);
    return;
  }
  double* dst = outArray;
  for (int i = 0; i < count; ++i)
    for (int r = 0; r < times; ++r, dst += width) CopyVector(width, src + size_t(i) * width, dst);
}

// The two arrays are copied independently, and an empty one comes back as null with count 0.
// indexCount counts single integers, but valueCount counts groups of width doubles. The caller
// owns both results.
void CopyIndexedArrays(int width, int indexCount, int valueCount, const std::int32_t* indices,
                       const double* values, int& outIndexCount, int& outValueCount,
                       std::int32_t*& outIndices, double*& outValues) {
  outIndexCount = indexCount > 0 ? indexCount : 0;
  outValueCount = valueCount > 0 && width > 0 ? valueCount : 0;
  outIndices = nullptr;
  outValues = nullptr;
  if (outIndexCount > 0) {
    outIndices = new std::int32_t[size_t(outIndexCount)];
    CopyInts(outIndexCount, indices, outIndices);
  }
  if (outValueCount > 0) {
    outValues = new double[size_t(outValueCount) * size_t(width)];
    CopyVector(outValueCount * width, values, outValues);
  }
}

// A vector of almost no length stays as it is, so (0, 0) remains (0, 0), unlike in
// NormalizeVector.
void Normalize2D(double& x, double& y) {
  double len = std::sqrt(x * x + y * y);
  if (len <= 1e-32) return;
  x /= len;
  y /= len;
}

// Leaves out the square root, so compare the result with a squared distance.
double SquaredDistance2D(double x1, double y1, double x2, double y2) {
  double dx = x2 - x1, dy = y2 - y1;
  return dx * dx + dy * dy;
}

// Positive when b lies counter-clockwise from a, with x to the right and y up.
double Cross2D(const double* a, const double* b) { return a[0] * b[1] - a[1] * b[0]; }

double Det2(double a, double b, double c, double d) { return a * d - b * c; }

// m is stored by columns: m[0] x + m[2] y = rhs[0] and m[1] x + m[3] y = rhs[1]. With m = {2, 1,
// 0, 1} and rhs = {4, 5}, det is 2 and the answer is (2, 3). A determinant below 1e-7 in size
// counts as singular and gives zeros and false.
bool Solve2x2(const double* m, const double* rhs, double* out) {
  double det = m[0] * m[3] - m[1] * m[2];
  if (std::fabs(det) < 1e-7) {
    out[0] = out[1] = 0;
    return false;
  }
  // Both unknowns are computed before out is written, so out may be the rhs array.
  double x = (rhs[0] * m[3] - m[2] * rhs[1]) / det;
  double y = (rhs[1] * m[0] - m[1] * rhs[0]) / det;
  out[0] = x;
  out[1] = y;
  return true;
}
