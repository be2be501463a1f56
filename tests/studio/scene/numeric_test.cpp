// Tests of the studio's numeric library.
#include "studio/scene/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A matrix holds the images of the x, y and z axes in elements 0 to 8 and the translation in 9 to
// 11. A count of 9 therefore compares the linear part alone.
void ExpectMatrixNear(const double* a, const double* b, double tol, int count = 12) {
  for (int i = 0; i < count; ++i) EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

TEST(NumericVectors, NormalizeOfZeroVectorReturnsZeroAndSetsFirstElement) {
  double v[3] = {0, 0, 0};
  // The return value is the length before scaling. A zero vector becomes the x axis, so only the
  // returned 0 tells the caller that there was no direction.
  EXPECT_EQ(NormalizeVector(3, v), 0);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], 0);
  EXPECT_EQ(v[2], 0);

  // The float version treats a length of 1e-6 as zero: it returns 0 and does not scale the vector
  // up to unit length.
  float f[3] = {1e-6f, 0, 0};
  EXPECT_EQ(NormalizeFloatVector(3, f), 0);
  EXPECT_FLOAT_EQ(f[0], 1e-6f);  // the float twin leaves it alone

  double w[3] = {3, 0, 4};
  EXPECT_DOUBLE_EQ(NormalizeVector(3, w), 5);
  EXPECT_DOUBLE_EQ(w[0], 0.6);
  EXPECT_DOUBLE_EQ(w[2], 0.8);
  EXPECT_EQ(NormalizeVector(0, w), 0);
}

TEST(NumericVectors, TriangleNormalReportsDegenerateTriangles) {
  double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0}, p2[3] = {0, 1, 0}, n[3];
  EXPECT_TRUE(TriangleNormal(p0, p1, p2, n));
  // (p2 - p0) x (p2 - p1) = (0,1,0) x (-1,1,0) = (0,0,1)
  EXPECT_DOUBLE_EQ(n[2], 1);
  // All three points now lie on the x axis, so the cross product is zero and no normal exists.
  double q[3] = {2, 0, 0};
  EXPECT_FALSE(TriangleNormal(p0, p1, q, n));
}

TEST(NumericVectors, RepeatItemsRepeatsEachItemInARow) {
  const double src[4] = {1, 2, 3, 4};  // two items of width 2
  int count = 0;
  double* out = nullptr;
  // The function allocates the result and updates count to the new number of items, 2 * 3 = 6; the
  // caller frees the array with delete[].
  RepeatItems(2, 2, src, count, out, 3);
  ASSERT_EQ(count, 6);
  const double expected[12] = {1, 2, 1, 2, 1, 2, 3, 4, 3, 4, 3, 4};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]);
  delete[] out;

  // The pointer passed in was just deleted, so the call may only overwrite it, not read or free
  // it. A factor of 1 still yields a separate array.
  RepeatItems(2, 2, src, count, out, 1);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(out[3], 4);
  delete[] out;
}

TEST(NumericMatrices, AxisRotationsAreExactAtRightAngles) {
  double m[12];
  // The comparison is exact, although cos(kPi / 2) computes to about 6e-17, so the function has to
  // produce true zeros at right angles. Elements 0 to 2 say that x turns into +y.
  MakeAxisRotation(2, kPi / 2, 0, m);
  const double expected[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], expected[i]) << i;

  double q[12];
  MakeQuarterTurn(0, -1, q);
  double r[12];
  MakeAxisRotation(0, -kPi / 2, 0, r);
  // The quarter turn takes a sign instead of an angle and must equal the general rotation element
  // for element.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(q[i], r[i]) << i;
  double p[3] = {0, 1, 0}, out[3];
  TransformPoint(q, p, out);  // -90 degrees about x takes +y to -z
  EXPECT_EQ(out[2], -1);

  MakeAxisRotation(1, 0.3, 2.5, m);
  // The third argument lands in element 9 + axis, here 10 for the y axis, and the other
  // translations stay 0.
  EXPECT_EQ(m[10], 2.5);  // translation along the axis
  EXPECT_EQ(m[9], 0);
}

TEST(NumericMatrices, ProductAppliesTheRightFactorFirst) {
  double rot[12], shift[12], ab[12];
  MakeQuarterTurn(2, 1, rot);
  SetIdentityMatrix(shift);
  shift[9] = 1;  // translate by +x
  MultiplyMatrices(rot, shift, ab);
  double p[3] = {0, 0, 0}, out[3];
  TransformPoint(ab, p, out);  // shift to (1,0,0), then turn to (0,1,0)
  // With the factors applied in the other order the origin would end at (1,0,0), so this point
  // tells the two orders apart.
  EXPECT_NEAR(out[0], 0, 1e-15);
  EXPECT_NEAR(out[1], 1, 1e-15);
}

TEST(NumericMatrices, InverseUndoesAGeneralTransform) {
  // An uneven scale along turned axes adds shear, so transposing the linear part would not invert
  // it. The rotation axes are deliberately not of unit length.
  const double t[3] = {1, -2, 3}, rot[4] = {1, 2, 3, 0.7}, c[3] = {0.5, 0.25, -1}, s[3] = {2, 3, 0.5},
               so[4] = {0, 1, 1, 0.4};
  double m[12], inv[12], prod[12], id[12];
  TransformToMatrix(t, rot, c, s, so, m);
  InvertMatrix(m, inv);
  MultiplyMatrices(inv, m, prod);
  SetIdentityMatrix(id);
  ExpectMatrixNear(prod, id, 1e-12);
}

TEST(NumericMatrices, TransformMatrixMatchesTheX3DComposition) {
  const double t[3] = {1, -2, 3}, rot[4] = {1, 2, 3, 0.7}, c[3] = {0.5, 0.25, -1}, s[3] = {2, 3, 0.5},
               so[4] = {0, 1, 1, 0.4};
  double m[12];
  TransformToMatrix(t, rot, c, s, so, m);

  // T . C . R . SR . S . SR^-1 . C^-1 built from its factors.
  double T[12], C[12], Ci[12], R[12], SR[12], SRi[12], S[12];
  // Identity matrices are the starting point because the loop below writes only the translations,
  // and S gets just its diagonal, elements 0, 4 and 8.
  SetIdentityMatrix(T);
  SetIdentityMatrix(C);
  SetIdentityMatrix(Ci);
  SetIdentityMatrix(S);
  for (int i = 0; i < 3; ++i) {
    T[9 + i] = t[i];
    C[9 + i] = c[i];
    Ci[9 + i] = -c[i];
  }
  S[0] = s[0];
  S[4] = s[1];
  S[8] = s[2];
  RotationToMatrix(rot, R);
  RotationToMatrix(so, SR);
  InvertMatrix(SR, SRi);
  double a[12], b[12], e[12];
  // The seven factors are multiplied in two groups, four and three, and then joined; the grouping
  // does not affect the product beyond rounding.
  MultiplyMatrices4(T, C, R, SR, a);
  MultiplyMatrices3(S, SRi, Ci, b);
  MultiplyMatrices(a, b, e);
  ExpectMatrixNear(m, e, 1e-12);

  // Without a scale orientation the shortcut gives the same as a zero angle.
  const double noTurn[4] = {0, 0, 1, 0};
  double m1[12], m2[12];
  TransformToMatrix(t, rot, c, s, nullptr, m1);
  TransformToMatrix(t, rot, c, s, noTurn, m2);
  ExpectMatrixNear(m1, m2, 1e-15);

  // A zero scale is replaced by 1e-7 so that the matrix stays invertible.
  const double zeroScale[3] = {0, 1, 1};
  TransformToMatrix(t, rot, c, zeroScale, nullptr, m1);
  // The first three elements are the image of the x axis, and rotation keeps its length, so that
  // length is the x scale actually used.
  EXPECT_NEAR(VectorLength(3, m1), 1e-7, 1e-12);
}

TEST(NumericMatrices, TextureMatrixFollowsTheTextureTransformOrder) {
  const double scale[2] = {2, 3}, tr[2] = {0.1, 0.2}, center[2] = {0.5, 0.5};
  const double angle = 0.6;
  double m[6];
  MakeTextureMatrix(scale, angle, tr, center, m);
  const double p[2] = {0.3, -0.7};
  // Translation and centre are added first, then come the rotation, the scale and the subtraction
  // of the centre. For this point x = 0.3 + 0.1 + 0.5 = 0.9 and y = -0.7 + 0.2 + 0.5 = 0, up to
  // rounding.
  double x = p[0] + tr[0] + center[0], y = p[1] + tr[1] + center[1];
  double rx = std::cos(angle) * x - std::sin(angle) * y, ry = std::sin(angle) * x + std::cos(angle) * y;
  double expected[2] = {rx * scale[0] - center[0], ry * scale[1] - center[1]};
  double out[2];
  TransformPoint2D(m, p, out);
  EXPECT_NEAR(out[0], expected[0], 1e-14);
  EXPECT_NEAR(out[1], expected[1], 1e-14);

  double inv[6], back[2];
  InvertMatrix2D(m, inv);
  TransformPoint2D(inv, out, back);
  EXPECT_NEAR(back[0], p[0], 1e-13);
  EXPECT_NEAR(back[1], p[1], 1e-13);
  double prod[6];
  // Applying m and then its inverse has to cancel for the whole matrix, not just for the single
  // point tested above.
  MultiplyMatrices2D(inv, m, prod);
  EXPECT_TRUE(IsIdentity2D(prod));
}

TEST(NumericRotations, MatrixToAxisAngleOfIdentityAndHalfTurns) {
  // The angle starts at -1 so that the expected 0 can only come from the call. An identity matrix
  // has no axis of its own, and the z axis is returned for it.
  double id[12], axis[3], angle = -1;
  SetIdentityMatrix(id);
  MatrixToAxisAngle(axis, angle, id);
  EXPECT_EQ(axis[0], 0);
  EXPECT_EQ(axis[1], 0);
  EXPECT_EQ(axis[2], 1);
  EXPECT_EQ(angle, 0);

  // At a half turn the matrix is symmetric, so the differences of opposite elements, which
  // normally give the axis, vanish and the axis has to be found another way.
  const double halfTurnY[4] = {0, 1, 0, kPi};
  double m[12], rec[4];
  RotationToMatrix(halfTurnY, m);
  MatrixToRotation(rec, m);
  EXPECT_EQ(rec[0], 0);
  EXPECT_EQ(rec[1], 1);
  EXPECT_EQ(rec[2], 0);
  EXPECT_DOUBLE_EQ(rec[3], kPi);
}

// Every rotation comes back as a record whose matrix is the original one.
TEST(NumericRotations, AxisAngleRoundTripsThroughTheMatrix) {
  // Half turns dominate the table, with zero components and mixed signs, because there the
  // relative signs of the axis components must be recovered from products of them.
  const double cases[][4] = {
      {0, 0, 1, 0.5},   {1, 2, 3, 1.2},  {-1, 0.5, 0.2, 2.9}, {1, 0, 0, kPi},  {0, 0, -1, kPi},
      {1, 1, 0, kPi},   {1, -1, 0, kPi}, {0, 1, -1, kPi},     {1, 0, -1, kPi}, {1, -1, 1, kPi},
      {-2, 1, 3, kPi},  {1, 2, -3, kPi}, {0, 1, 0, 0.05},     {3, -4, 5, 3.1},
  };
  for (const auto& c : cases) {
    double m[12], rec[4], back[12];
    RotationToMatrix(c, m);
    MatrixToRotation(rec, m);
    RotationToMatrix(rec, back);
    SCOPED_TRACE(::testing::Message() << c[0] << " " << c[1] << " " << c[2] << " " << c[3]);
    // Matrices are compared instead of records, since a half turn about an axis and about its
    // opposite is the same rotation. Only the nine linear elements count, with a loose tolerance.
    ExpectMatrixNear(back, m, 2e-4, 9);
  }
}

TEST(NumericRotations, InterpolationAndProducts) {
  const double a[4] = {0, 1, 0, 0.2}, b[4] = {0, 1, 0, 1.0};
  double out[4];
  InterpolateRotations(a, b, 0.5, out);
  EXPECT_NEAR(out[1], 1, 1e-12);
  // Linear blending of the matrices is not a slerp, but stays close for small arcs.
  EXPECT_NEAR(out[3], 0.6, 0.02);

  // Both rotations share the y axis, so the angles simply add: 0.2 + 1.0 = 1.2.
  MultiplyRotations(a, b, out);
  EXPECT_NEAR(out[1], 1, 1e-12);
  EXPECT_NEAR(out[3], 1.2, 1e-12);

  // The axis has length 2, so the expected values hold only if it is normalized first. The scalar
  // part, cos(kPi / 4), is in the last element.
  const double r[4] = {0, 0, 2, kPi / 2};
  double q[4];
  AxisAngleToQuaternion(r, q);
  EXPECT_NEAR(q[2], -std::sqrt(0.5), 1e-15);  // the opposite rotation's quaternion
  EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-15);
}

TEST(NumericRotations, AngleWrapping) {
  // The true remainder of 2000 would be about 1.95, so the 0 shows that an input this large is
  // answered with a fixed value instead of being wrapped.
  EXPECT_EQ(WrapAngle2Pi(2000), 0);
  EXPECT_NEAR(WrapAngle2Pi(7), 7 - 6.28318530718, 1e-12);
  EXPECT_NEAR(WrapAngle(4), 4 - 6.28318530718, 1e-12);
  EXPECT_NEAR(WrapAngle(-4), -4 + 6.28318530718, 1e-12);
  // At this size subtracting a full turn leaves the double unchanged, so wrapping by repeated
  // subtraction would never finish.
  double huge = WrapAngle(1e300);  // ends, and lands in range
  EXPECT_LE(std::fabs(huge), 3.14159265359);
}

TEST(NumericGeometry2D, SegmentIntersectionExcludesEndPoints) {
  const double a0[2] = {0, 0}, a1[2] = {2, 0}, b0[2] = {2, 0}, b1[2] = {2, 2};
  double params[2] = {-1, -1}, point[2];
  int meets = -1;
  // The segments share the point (2,0), the end of the first and the start of the second. That is
  // no intersection for the return value, yet meets is 1 because the lines are not parallel.
  EXPECT_FALSE(IntersectSegments2D(a0, a1, b0, b1, params, point, &meets));
  EXPECT_DOUBLE_EQ(params[0], 1);  // written even though only touching
  EXPECT_DOUBLE_EQ(params[1], 0);
  EXPECT_EQ(meets, 1);

  const double c0[2] = {1, -1}, c1[2] = {1, 1};
  EXPECT_TRUE(IntersectSegments2D(a0, a1, c0, c1, params, point, &meets));
  EXPECT_DOUBLE_EQ(point[0], 1);
  EXPECT_DOUBLE_EQ(point[1], 0);

  const double d0[2] = {0, 1}, d1[2] = {2, 1};
  // The point output may be null. A caller can tell parallel lines from a miss or a touch by
  // meets, as the return value is false for all of them.
  EXPECT_FALSE(IntersectSegments2D(a0, a1, d0, d1, params, nullptr, &meets));
  EXPECT_EQ(meets, 0);  // parallel
}

TEST(NumericGeometry2D, Distances) {
  const double a0[2] = {0, 0}, a1[2] = {4, 0};
  const double b0[2] = {1, 1}, b1[2] = {3, 2};  // nearest at b0, perpendicular to a
  // The projection of b0 falls inside the first segment, so the distance is its height, 1.
  // Crossing segments, checked next, give exactly 0.
  EXPECT_DOUBLE_EQ(SegmentDistance2D(a0, a1, b0, b1), 1);
  const double c0[2] = {2, -1}, c1[2] = {2, 1};
  EXPECT_EQ(SegmentDistance2D(a0, a1, c0, c1), 0);

  const double p[2] = {2, 3}, q[2] = {-3, 4}, r[2] = {7, 0};
  EXPECT_DOUBLE_EQ(DistancePointToSegment2D(p, a0, a1), 3);
  // The foot of the perpendicular lies before a0, so the distance is taken to that end: sqrt(9 +
  // 16) = 5. The next point lies past a1 and gives 7 - 4 = 3.
  EXPECT_DOUBLE_EQ(DistancePointToSegment2D(q, a0, a1), 5);
  EXPECT_DOUBLE_EQ(DistancePointToSegment2D(r, a0, a1), 3);
  // Both ends coincide, so projecting would divide by a squared length of 0; the result is the
  // plain distance to the point.
  EXPECT_DOUBLE_EQ(DistancePointToSegment2D(q, a0, a0), 5);  // degenerate segment
}

TEST(NumericGeometry2D, PolygonAreas) {
  const double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
  // The sign carries the direction: anticlockwise points give a positive area, the same square
  // clockwise gives -1. Fewer than three points give 0 here.
  EXPECT_DOUBLE_EQ(PolygonArea2D(4, xs, ys, false), 1);
  const double rxs[4] = {0, 0, 1, 1}, rys[4] = {0, 1, 1, 0};
  EXPECT_DOUBLE_EQ(PolygonArea2D(4, rxs, rys, false), -1);
  EXPECT_EQ(PolygonArea2D(2, xs, ys, false), 0);

  // A profile of a surface of revolution, closed through the axis x = 0.
  const double pxs[3] = {1, 2, 1}, pys[3] = {0, 1, 2};
  double profile = PolygonArea2D(3, pxs, pys, true);
  // Closing through the axis adds (0,2) and (0,0) to the outline. The area is 1.5 for each unit of
  // height, 3 in all, while the bare triangle would have area 1.
  EXPECT_DOUBLE_EQ(profile, 3);
  const double pts[6] = {1, 0, 2, 1, 1, 2};
  EXPECT_DOUBLE_EQ(PolygonArea2DPoints(3, pts, true), profile);
  const double sq[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  EXPECT_DOUBLE_EQ(PolygonArea2DPoints(4, sq, false), 1);
}

TEST(NumericGeometry2D, LinePlaneAndSphereMap) {
  const double pp[3] = {0, 0, 5}, pn[3] = {0, 0, 1}, lp[3] = {1, 1, 0}, ld[3] = {0, 0, 2};
  double out[3];
  // The direction need not have unit length: from z = 0 in steps of 2 the plane z = 5 is reached
  // at parameter 2.5. A direction lying in the plane gives false.
  ASSERT_TRUE(IntersectLineWithPlane(pp, pn, lp, ld, out));
  EXPECT_DOUBLE_EQ(out[2], 5);
  const double flat[3] = {1, 0, 0};
  EXPECT_FALSE(IntersectLineWithPlane(pp, pn, lp, flat, out));

  const double towards[3] = {0, 0, 1};
  double tc[2];
  // The +z direction has no usable texture coordinate and is reported with false; the opposite
  // direction maps to 0.5 in the first coordinate.
  EXPECT_FALSE(SphereMapTexCoord(towards, tc));
  const double away[3] = {0, 0, -1};
  EXPECT_TRUE(SphereMapTexCoord(away, tc));
  EXPECT_DOUBLE_EQ(tc[0], 0.5);
}

TEST(NumericCurves, BezierEvaluatesRelativeToItsOrigin) {
  double xs[3] = {10, 12, 14}, ys[3] = {5, 9, 5};
  // Shifts the control points so that the first is at 0 and remembers the offset, which
  // BezierPoint adds back. It must run before BezierPoint and again for each new curve, because
  // the offset is not among BezierPoint's arguments.
  SetBezierOrigin(3, xs, ys);
  EXPECT_EQ(xs[0], 0);
  double x, y;
  BezierPoint(3, 0.5, xs, ys, x, y);
  // The shifted x values are 0, 2 and 4, so the middle of the curve is 2 * 0.25 * 2 + 0.25 * 4 =
  // 2, plus the origin 10.
  EXPECT_DOUBLE_EQ(x, 12);
  EXPECT_DOUBLE_EQ(y, 7);  // 5 + 2*0.25*4
  BezierPoint(3, 1, xs, ys, x, y);
  EXPECT_DOUBLE_EQ(x, 14);
  EXPECT_DOUBLE_EQ(y, 5);
}

TEST(NumericCurves, NurbsBasisSpansAndPartitionOfUnity) {
  // Degree 2, six control points (n = 5), clamped knots with a double knot.
  const float knots[9] = {0, 0, 0, 1, 2, 2, 3, 3, 3};
  EXPECT_EQ(FindKnotSpan(5, 2, 0.0, knots), 2);
  EXPECT_EQ(FindKnotSpan(5, 2, 1.5, knots), 3);
  // The value 2 is stored at indices 4 and 5, and the span starts at the last of them, so it is
  // not empty. The end value 3 is held at span 5, the last control point.
  EXPECT_EQ(FindKnotSpan(5, 2, 2.0, knots), 5);
  EXPECT_EQ(FindKnotSpan(5, 2, 3.0, knots), 5);
  // A parameter before the first knot gives 1, one less than the first regular span.
  EXPECT_EQ(FindKnotSpan(5, 2, -1.0, knots), 1);
  for (double u : {0.0, 0.3, 1.0, 1.5, 2.2, 2.99}) {
    int span = FindKnotSpan(5, 2, u, knots);
    double n[3];
    BasisFunctions(span, u, 2, knots, n);
    // Degree 2 leaves three basis functions on a span. Their sum of 1 keeps a curve point a
    // weighted average of its control points.
    EXPECT_NEAR(n[0] + n[1] + n[2], 1, 1e-12) << u;
    for (double v : n) EXPECT_GE(v, -1e-12);
  }
  // A knot vector that is not sorted still gives an answer.
  const float bad[9] = {0, 5, 1, 4, 2, 3, 0, 9, 1};
  int span = FindKnotSpan(5, 2, 2.5, bad);
  // The search has to end and stay between the degree and the last control point even when the
  // knots have no order.
  EXPECT_GE(span, 2);
  EXPECT_LE(span, 5);
}

TEST(NumericCurves, KeyInterpolation) {
  const double keys[2] = {0, 1};
  const double values[6] = {1, 2, 3, 5, 6, 7};
  double out[3];
  EXPECT_TRUE(InterpolateKeyValues(3, 0.004, 2, keys, 6, values, out));
  // Close to a key its value is returned exactly: plain interpolation at 0.004 would give 1.016.
  // The same happens near the last key, where 0.999 returns 7 instead of 6.996.
  EXPECT_EQ(out[0], 1);
  EXPECT_TRUE(InterpolateKeyValues(3, 0.25, 2, keys, 6, values, out));
  // A quarter of the way from 1 to 5 is 2, and from 3 to 7 it is 4.
  EXPECT_DOUBLE_EQ(out[0], 2);
  EXPECT_DOUBLE_EQ(out[2], 4);
  EXPECT_TRUE(InterpolateKeyValues(3, 0.999, 2, keys, 6, values, out));
  EXPECT_EQ(out[2], 7);

  const double one[1] = {0};
  // The 9s show that a failed call clears the output: one key leaves no interval to interpolate
  // in, so the result is false and zeros.
  out[0] = out[1] = out[2] = 9;
  EXPECT_FALSE(InterpolateKeyValues(3, 0.5, 1, one, 6, values, out));
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 0);

  // Four values per key are rotations.
  const double rkeys[2] = {0, 1};
  const double rots[8] = {0, 0, 1, 0.2, 0, 0, 1, 0.6};
  double r[4];
  EXPECT_TRUE(InterpolateKeyValues(4, 0.5, 2, rkeys, 8, rots, r));
  EXPECT_NEAR(r[2], 1, 1e-12);
  // The wide tolerance allows for a blend that only approximates the even turn from 0.2 to 0.6.
  EXPECT_NEAR(r[3], 0.4, 0.01);
}

TEST(NumericCurves, EasingIsContinuous) {
  const double a = 0.3, b = 0.2;
  // With both ease lengths 0 the time passes through unchanged.
  EXPECT_EQ(EaseInOut(0.4, 0, 0), 0.4);
  EXPECT_NEAR(EaseInOut(0, a, b), 0, 1e-15);
  EXPECT_NEAR(EaseInOut(1, a, b), 1, 1e-15);
  // The curve changes its formula at a and at 1 - b, so values just before and at each joint are
  // compared to catch a jump.
  EXPECT_NEAR(EaseInOut(a - 1e-9, a, b), EaseInOut(a, a, b), 1e-8);
  EXPECT_NEAR(EaseInOut(1 - b - 1e-9, a, b), EaseInOut(1 - b, a, b), 1e-8);
  // Lengths above 1 in sum are scaled down to fit.
  EXPECT_NEAR(EaseInOut(0.5, 1, 1), 0.5, 1e-12);
}

TEST(NumericCurves, ViewHelpers) {
  double h, v;
  EXPECT_DOUBLE_EQ(FieldOfViewAngles(2, 0.8, 0, &h, &v), 0.8);  // wide: the angle is vertical
  // The angle belongs to the smaller side. The other one follows through the tangent, which scales
  // with the aspect ratio 2; doubling the angle itself would be wrong.
  EXPECT_DOUBLE_EQ(h, 2 * std::atan(std::tan(0.4) * 2));
  FieldOfViewAngles(0.5, 0.8, 0, &h, nullptr);  // tall: the angle is horizontal
  EXPECT_DOUBLE_EQ(h, 0.8);
  // With an aspect ratio of 0 and a third argument of 1 the result is 0.7 rather than the given
  // 0.8. Both output pointers may be null.
  EXPECT_EQ(FieldOfViewAngles(0, 0.8, 1, nullptr, nullptr), 0.7);

  struct Case {
    int count, divisor, expected;
  };
  // Results are multiples of 4, at least 4 and at most 124 in these rows: 3 rises to 4 and 13
  // drops to 12. A divisor of 4 lowers the limit to 124 / 4 = 31, hence 28, and a divisor of 0 is
  // accepted.
  for (const Case& c : {Case{3, 1, 4}, Case{13, 1, 12}, Case{200, 1, 124}, Case{40, 4, 28}, Case{16, 0, 16}}) {
    int n = c.count;
    ClampSegmentCount(n, c.divisor);
    EXPECT_EQ(n, c.expected) << c.count << "/" << c.divisor;
  }
}

TEST(NumericValues, ColourPackingRoundsAndClamps) {
  // Red sits in the lowest byte. Half intensity is 127.5, which rounds up to 128, or 0x80, in the
  // green byte.
  EXPECT_EQ(RgbToColorRef(1, 0.5, 0), 0x000080FFu);
  EXPECT_EQ(RgbToColorRef(1.2, -0.1, 0), 0x000000FFu);
  const double rgb[3] = {0, 0, 1};
  EXPECT_EQ(RgbArrayToColorRef(rgb), 0x00FF0000u);
  double back[3];
  ColorRefToRgbArray(0x00336699, back);
  EXPECT_DOUBLE_EQ(back[0], 0x99 / 255.0);
  EXPECT_DOUBLE_EQ(back[2], 0x33 / 255.0);
  // Dividing by 255 and packing again must return the same bytes, which needs rounding rather than
  // truncation.
  EXPECT_EQ(RgbArrayToColorRef(back), 0x00336699u);
}

TEST(NumericValues, RoundForDisplay) {
  struct Case {
    double in, out;
  };
  // Values very near a whole number snap to it, with either sign. Small fractions are shortened to
  // five digits, while 123456.789 keeps all its whole digits and loses only the fraction.
  for (const Case& c : {Case{2.0004, 2}, Case{2.9996, 3}, Case{-2.0004, -2}, Case{0.123456789, 0.12346},
                        Case{0, 0}, Case{123456.789, 123457}, Case{0.4, 0.4}}) {
    double x = c.in;
    RoundForDisplay(x);
    // The tolerance grows with the expected value above 1 and stays absolute below it, so the zero
    // case still has a usable margin.
    EXPECT_NEAR(x, c.out, 1e-12 * std::fmax(1, std::fabs(c.out))) << c.in;
  }
}

TEST(NumericValues, GeneratorIsDeterministicAndBelowOne) {
  double first[50];
  // The generator's state is shared by all callers, so the test seeds it before each run; the same
  // seed has to repeat the first 50 values.
  SeedPseudoRandom(0.123);
  for (double& v : first) v = PseudoRandom();
  SeedPseudoRandom(0.123);
  std::set<double> distinct;
  for (int i = 0; i < 200000; ++i) {
    double v = PseudoRandom();
    if (i < 50) {
      EXPECT_EQ(v, first[i]);
    }
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 1);
    distinct.insert(v);
  }
  // Counting distinct values catches a generator that falls into a short cycle, which the range
  // checks alone would not notice.
  EXPECT_GT(distinct.size(), 1000u);
  EXPECT_NE(SeedPseudoRandom(1.5), SeedPseudoRandom(2.5));
}

}  // namespace
