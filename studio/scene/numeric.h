// The studio's numeric library: free functions on plain arrays of doubles (and
// their float twins) with explicit counts, 3-D affine transforms of twelve
// doubles (the 3x3 part column by column, then the translation), 2-D affine
// transforms of six doubles in the same order, X3D axis-angle rotations, small
// 2-D geometry tests, curves and key interpolation, the deterministic
// pseudo-random generator and colour packing (0x00BBGGRR).
//
// Every vector function given a count below 1 does nothing and returns 0.
// Matrix, rotation and transform functions need an output distinct from their
// inputs; element-wise vector functions may write onto an input.
#pragma once

#include "platform/mfc/wintypes.h"

// ---------------------------------------------------------------- vectors

void ScaleVector(int n, double* v, double factor);
// Divides v by its length and returns the length. When the squared length is
// below 1e-60, v[0] becomes 1.0, the other elements stay, and 0 is returned.
double NormalizeVector(int n, double* v);
// Float twin: below a squared length of 1e-10 the vector is left unchanged.
double NormalizeFloatVector(int n, float* v);
double VectorLength(int n, const double* v);
double VectorLength(int n, const float* v);
double DotProduct(int n, const double* a, const double* b);
double DotProduct(int n, const float* a, const float* b);
// out = a x b (three elements).
void CrossProduct(const double* a, const double* b, double* out);
void CrossProduct(const float* a, const float* b, float* out);
void CrossProduct(const double* a, const double* b, float* out);
void SubtractVectors(int n, const double* a, const double* b, double* out);  // a - b
void SubtractVectors(int n, const float* a, const float* b, float* out);
void VectorFromTo(int n, const double* a, const double* b, double* out);     // b - a
void VectorFromTo(int n, const float* a, const float* b, float* out);
void AddVectors(int n, const double* a, const double* b, double* out);
void AddVectors(int n, const float* a, const float* b, float* out);
void AddScaledVector(int n, double s, const double* a, const double* b, double* out);  // a + s*b
void LerpVectors(int n, double t, const double* a, const double* b, double* out);     // (1-t)a + tb
void CopyVector(int n, const double* src, double* dst);
void CopyBytes(int n, const void* src, void* dst);
void CopyInts(int n, const std::int32_t* src, std::int32_t* dst);
// Copies and returns the sum of the absolute changes of dst (the setters'
// change test).
double CopyVectorMeasured(int n, const double* src, double* dst);
void FloatsToDoubles(int n, const float* src, double* dst);
void DoublesToFloats(int n, const double* src, float* dst);
void ZeroVector(int n, double* v);
void ZeroBytes(int n, void* v);
void ZeroInts(int n, std::int32_t* v);
double VectorDistance(int n, const double* a, const double* b);
double VectorDistance(int n, const float* a, const float* b);
double VectorL1Distance(int n, const double* a, const double* b);
double VectorL1Distance(int n, const float* a, const float* b);
// v[i] = |v[i]|; elements below 1e-7 become floorValue.
void AbsWithFloor(int n, double* v, double floorValue);
void ClampUnitArray(int n, double* v);
void ClampUnit(double& x);    // into [0, 1]
void ClampSigned(double& x);  // into [-1, 1]
// Index of the element of smallest absolute value (first of equal ones).
int IndexOfSmallestAbs(int n, const float* v);
// False when a or b is null; else whether a.b (three elements) > threshold.
bool IsMoreAligned(const double* a, const double* b, double threshold);
// a = normalized (a + b), then b = a.
void MakeBisector(double* a, double* b);
// out = normalized (p2 - p0) x (p2 - p1); true when the length before
// normalizing is above 1e-7.
bool TriangleNormal(const double* p0, const double* p1, const double* p2, double* out);
bool TriangleNormal(const float* p0, const float* p1, const float* p2, float* out);
// Grows [boxMin, boxMax] (three elements) to hold [low, high].
void GrowBoundingBox(const double* low, const double* high, double* boxMin, double* boxMax);
// x^k by repeated multiplication for k >= 1; 1.0 for k < 1.
double IntPower(double x, int k);
// Allocates (new[]) count*times items of width doubles and writes every source
// item times times in a row; for times below 2 the first count*times items are
// copied as they are. outArray is null when nothing is allocated.
void RepeatItems(int width, int count, const double* src, int& outCount, double*& outArray, int times);
// Allocates (new[]) copies of an index array and of a value array of width
// doubles per item; nothing is allocated for a count of 0.
void CopyIndexedArrays(int width, int indexCount, int valueCount, const std::int32_t* indices,
                       const double* values, int& outIndexCount, int& outValueCount,
                       std::int32_t*& outIndices, double*& outValues);

// ---------------------------------------------------------------- 2-D helpers

// Leaves the vector unchanged when its length is not above 1e-32.
void Normalize2D(double& x, double& y);
double SquaredDistance2D(double x1, double y1, double x2, double y2);
double Cross2D(const double* a, const double* b);  // a.x*b.y - a.y*b.x
double Det2(double a, double b, double c, double d);  // a*d - b*c
// Solves m.out = rhs for a 2x2 matrix in column order; false (out = 0, 0) when
// |det| < 1e-7.
bool Solve2x2(const double* m, const double* rhs, double* out);

// ---------------------------------------------------------------- 3-D affine matrices

void SetIdentityMatrix(double* m);
void TransformPoint(const double* m, const double* p, double* out);
void TransformFloatPoint(const double* m, const float* p, float* out);
void TransformVector(const double* m, const double* v, double* out);  // linear part only
// out = a.b (b applied first); out must differ from a and b.
void MultiplyMatrices(const double* a, const double* b, double* out);
void MultiplyMatrices3(const double* a, const double* b, const double* c, double* out);
void MultiplyMatrices4(const double* a, const double* b, const double* c, const double* d, double* out);
// Inverse by cofactors; a determinant below 1e-32 in magnitude counts as 1e-32.
void InvertMatrix(const double* m, double* out);
// Normalizes the three columns; writes their lengths (the scale) when asked.
void NormalizeMatrixColumns(double* m, double* lengthsOut);
void OrthonormalizeMatrix(double* m);
void OrthonormalizeFromZ(double* m);
// Rotation by angle about coordinate axis k (0 x, 1 y, 2 z) with translation d
// along that axis; sines and cosines are snapped.
void MakeAxisRotation(int k, double angle, double d, double* out);
// +90 degrees about axis k when sign >= 0, else -90, with exact entries.
void MakeQuarterTurn(int k, int sign, double* out);
void ToGLMatrix(const double* m, float* out16);
void TransformBoundingBox(const double* m, const double* boxMin, const double* boxMax, double* outMin,
                          double* outMax);
// The X3D Transform matrix T.C.R.SR.S.SR^-1.C^-1; scaleOrientation may be null.
void TransformToMatrix(const double* translation, const double* rotation, const double* center,
                       const double* scale, const double* scaleOrientation, double* out);
void EulerToMatrix(const double* angles, double* out);
// The rotation Rz(a)·Ry(b)·Rz(c) of three Z-Y-Z Euler angles (radians).
void EulerZYZToMatrix(double a, double b, double c, double* out);
// The thirteen-double transform record: elements 6 to 9 become 1, all others 0.
void ResetTransformRecord(double* r);

// ---------------------------------------------------------------- 2-D affine matrices

void SetIdentityMatrix2D(double* m);
void MultiplyMatrices2D(const double* a, const double* b, double* out);
void TransformPoint2D(const double* m, const double* p, double* out);
void TransformPoint2D(const double* m, const float* p, double* out);
void TransformPoint2D(const double* m, const float* p, float* out);
void TransformPoint2D(const double* m, const double* p, float* out);
void Transform2DVector(const double* m, const double* v, double* out);
void InvertMatrix2D(const double* m, double* out);
bool IsIdentity2D(const double* m);
// The X3D TextureTransform order: translate by translation + center, rotate,
// scale, translate by -center.
void MakeTextureMatrix(const double* scale, double angle, const double* translation, const double* center,
                       double* out);

// ---------------------------------------------------------------- rotations

void AxisAngleToMatrix(const double* axis, double angle, double* out);
void RotationToMatrix(const double* record, double* out);
void MatrixToAxisAngle(double* axisOut, double& angleOut, const double* m);
void MatrixToRotation(double* recordOut, const double* m);
void MultiplyRotations(const double* a, const double* b, double* out);
void InterpolateRotations(const double* a, const double* b, double f, double* out);
// The quaternion of the opposite rotation (half angle -angle/2); zeros for a
// null axis.
void AxisAngleToQuaternion(const double* record, double* out4);
double SnappedCos(double angle);
double SnappedSin(double angle);
double WrapAngle(double angle);     // into [-pi, pi]
double WrapAngle2Pi(double angle);  // into [-2pi, 2pi]; magnitudes above 1000 become 0
double AngleBetweenUnitVectors(const double* a, const double* b);

// ---------------------------------------------------------------- 2-D geometry

// Solves a0 + t(a1 - a0) = b0 + s(b1 - b0). paramsOut = (t, s); pointOut and
// meetsOut are optional. True only when both lie strictly inside the segments.
bool IntersectSegments2D(const double* a0, const double* a1, const double* b0, const double* b1,
                         double* paramsOut, double* pointOut, int* meetsOut);
double SegmentDistance2D(const double* a0, const double* a1, const double* b0, const double* b1);
double DistancePointToSegment2D(const double* p, const double* a, const double* b);
// Signed (counter-clockwise positive) shoelace area; with closeOnAxis the
// outline is closed through the axis x = 0.
double PolygonArea2D(int n, const double* xs, const double* ys, bool closeOnAxis);
double PolygonArea2DPoints(int n, const double* points, bool closeOnAxis);
void BilinearInterpolate2D(double u, double v, const double* corners, double* out);
bool SphereMapTexCoord(const double* direction, double* out);
bool IntersectLineWithPlane(const double* planePoint, const double* planeNormal, const double* linePoint,
                            const double* lineDir, double* out);

// ---------------------------------------------------------------- curves and interpolation

// Stores (xs[0], ys[0]) as the Bezier origin and subtracts it from all points.
void SetBezierOrigin(int n, double* xs, double* ys);
// Evaluates the curve of n (at most 100) control points relative to the origin.
void BezierPoint(int n, double t, const double* xs, const double* ys, double& outX, double& outY);
int FindKnotSpan(int n, int p, double u, const float* knots);
void BasisFunctions(int span, double u, int p, const float* knots, double* out);
// Interpolates tuples of n values at fraction t over keyCount keys and
// valueCount values (valueCount / n tuples); n = 4 interpolates rotations.
bool InterpolateKeyValues(int n, double t, int keyCount, const double* keys, int valueCount,
                          const double* keyValues, double* out);
// The interpolator's value of n numbers at fraction t: the first key value
// up to 0.005 above the first key, the last from 0.005 below the last key,
// linear between (rotations blended as rotations for n = 4). Only the pairs
// of key and value that both lists have count; with fewer than two the
// value is all zeros and the result false.
bool EvaluateInterpolator(int n, double t, int keyCount, const double* keys, int valueCount, const double* keyValues,
                          double* out);
double EaseInOut(double t, double easeIn, double easeOut);
double InfluenceFalloff(double t, double percent);
// Returns the vertical angle; either output may be null.
double FieldOfViewAngles(double aspect, double angle, int mode, double* horizontalOut, double* verticalOut);
void ClampSegmentCount(int& count, int divisor);

// ---------------------------------------------------------------- others

// The studio's deterministic generator, for jitter and default choices only
// (never for security).
double SeedPseudoRandom(double seed);
double PseudoRandom();
void ColorRefToRgb(COLORREF c, double& r, double& g, double& b);
void ColorRefToRgbArray(COLORREF c, double* rgb);
COLORREF RgbToColorRef(double r, double g, double b);
COLORREF RgbArrayToColorRef(const double* rgb);
// Rounds a number before a dialog shows it.
void RoundForDisplay(double& x);
