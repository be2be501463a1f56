/*
 * Checks how C2DData turns a point list into a processed section: orientation, bounds, perimeter,
 * corner normals and the triangles of two caps. Setting, moving or copying points also refreshes
 * this derived data, and the result tells whether anything changed. Passing a null record
 * processes the stored points again, which is how a changed orientation flag takes effect. The
 * degenerate cases ask only for well-formed output, not for a particular triangulation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "studio/scene/cross_section.h"

namespace {

// The result is non-zero when the stored points change. The record only points into the vectors,
// which are temporaries in many calls, so later reads rely on the section holding its own points.
int SetPoints(C2DData& section, const std::vector<double>& xs, const std::vector<double>& ys, int* reversed = nullptr) {
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  return section.SetCrossSection(&record, reversed);
}

// Sum of the signed areas (in the section's x, y plane) of a cap's triangles.
double CapArea(const C2DData& section, int cap) {
  const CDWordArray& t = section.m_capTriangles[cap];
  double area = 0;
  for (INT_PTR i = 0; i + 2 < t.GetSize(); i += 3) {
    const int a = static_cast<int>(t[i]), b = static_cast<int>(t[i + 1]), c = static_cast<int>(t[i + 2]);
    area += ((section.GetX(b) - section.GetX(a)) * (section.GetY(c) - section.GetY(a)) -
             (section.GetX(c) - section.GetX(a)) * (section.GetY(b) - section.GetY(a))) / 2;
  }
  return area;
}

const std::vector<double> kClockwiseX = {0, 0, 1, 1};
const std::vector<double> kClockwiseY = {0, 1, 1, 0};

TEST(CrossSection, ClockwiseSquareIsStoredCounterClockwiseUnlessKept) {
  C2DData section;
  int reversed = 0;
  EXPECT_NE(SetPoints(section, kClockwiseX, kClockwiseY, &reversed), 0);
  EXPECT_EQ(reversed, 1);
  EXPECT_EQ(section.m_pointCount, 4);
  // The whole list is turned round, not just its direction from point 0: the old last point (1, 0)
  // is now first and (0, 0) is last.
  EXPECT_EQ(section.GetX(0), 1);
  EXPECT_EQ(section.GetY(0), 0);
  EXPECT_EQ(section.GetX(3), 0);
  EXPECT_EQ(section.GetY(3), 0);
  EXPECT_EQ(section.m_clockwise, 0);

  C2DData kept;
  kept.m_keepOrientation = 1;
  // The starting value 5 proves that the call writes 0 itself when nothing is reversed.
  reversed = 5;
  EXPECT_NE(SetPoints(kept, kClockwiseX, kClockwiseY, &reversed), 0);
  EXPECT_EQ(reversed, 0);
  EXPECT_EQ(kept.GetY(1), 1);
  EXPECT_EQ(kept.m_clockwise, 1);
}

TEST(CrossSection, ReprocessingChangesOnlyAClockwiseSection) {
  C2DData section;
  SetPoints(section, {0, 1, 1, 0}, {0, 0, 1, 1});
  EXPECT_EQ(section.SetCrossSection(nullptr), 0);

  C2DData kept;
  kept.m_keepOrientation = 1;
  SetPoints(kept, kClockwiseX, kClockwiseY);
  // Clearing the flag does not touch the points; they are turned round only by the processing call
  // below.
  kept.m_keepOrientation = 0;
  int reversed = 0;
  EXPECT_EQ(kept.SetCrossSection(nullptr, &reversed), 1);
  EXPECT_EQ(reversed, 1);
  EXPECT_EQ(kept.GetX(0), 1);
  EXPECT_EQ(kept.m_clockwise, 0);
}

TEST(CrossSection, MeasuresBoundsAndPerimeter) {
  C2DData section;
  SetPoints(section, {-1, 3, 3}, {2, 2, 5});
  EXPECT_EQ(section.m_minX, -1);
  EXPECT_EQ(section.m_width, 4);
  EXPECT_EQ(section.m_minY, 2);
  EXPECT_EQ(section.m_height, 3);
  // The sides of length 4 and 3 are added up; the closing side of length 5 back to the first point
  // is not. A further 1e-6 is part of the stored value.
  EXPECT_NEAR(section.m_perimeter, 7 + 1e-6, 1e-12);
}

TEST(CrossSection, ClosedSquareGetsCreasePairsAtCornersAndSeam) {
  C2DData section;
  SetPoints(section, {0, 1, 1, 0, 0}, {0, 0, 1, 1, 0});
  // Each point has four values: the normal of the side arriving, then of the side leaving, so
  // point 1 starts at n[4] and point 4 at n[16]. A side (dx, dy) has the outward normal (dy, -dx):
  // the side along +x gives (0, -1).
  const double* n = section.m_cornerNormals;
  // Corner (1, 0): incoming along +x, outgoing along +y.
  EXPECT_DOUBLE_EQ(n[4], 0);
  EXPECT_DOUBLE_EQ(n[5], -1);
  EXPECT_DOUBLE_EQ(n[6], 1);
  EXPECT_DOUBLE_EQ(n[7], 0);
  // Seam: the first point takes the first side's normal, the last point the last side's.
  EXPECT_DOUBLE_EQ(n[0], 0);
  EXPECT_DOUBLE_EQ(n[1], -1);
  EXPECT_DOUBLE_EQ(n[16], -1);
  EXPECT_DOUBLE_EQ(n[17], 0);
}

TEST(CrossSection, CircleGetsSmoothNormalsWithTheMarker) {
  std::vector<double> xs, ys;
  for (int i = 0; i < 32; ++i) {
    xs.push_back(std::cos(2 * M_PI * i / 32));
    ys.push_back(std::sin(2 * M_PI * i / 32));
  }
  C2DData section;
  SetPoints(section, xs, ys);
  // The first and last points are ends of an open list and are left out. Elsewhere a smooth corner
  // keeps one normal and the pair (0, 100), which cannot be mistaken for a unit normal.
  for (int i = 1; i < 31; ++i) {
    const double* corner = section.m_cornerNormals + 4 * i;
    EXPECT_EQ(corner[2], 0.0) << i;
    EXPECT_EQ(corner[3], 100.0) << i;
    // Outward: along the point's own direction from the centre.
    EXPECT_GT(corner[0] * xs[i] + corner[1] * ys[i], 0.99) << i;
  }
}

TEST(CrossSection, SinglePointGivesMinimalExtentsAndNoCaps) {
  C2DData section;
  SetPoints(section, {5}, {7});
  // The minimum is 1e-7 and not the point's own 5: with a single point the bounds are not
  // measured, and they match those of a section without points.
  EXPECT_EQ(section.m_minX, 1e-7);
  EXPECT_EQ(section.m_width, 1e-7);
  EXPECT_EQ(section.m_minY, 1e-7);
  EXPECT_EQ(section.m_height, 1e-7);
  EXPECT_EQ(section.m_capTriangles[0].GetSize(), 0);
  EXPECT_EQ(section.m_capTriangles[1].GetSize(), 0);
  C2DData empty;
  EXPECT_EQ(empty.m_width, 1e-7);
}

TEST(CrossSection, CapsCoverTheSectionFrontInOrderBackReversed) {
  C2DData section;
  SetPoints(section, {0, 2, 2, 0}, {0, 0, 1, 1});
  EXPECT_EQ(section.m_capTriangles[0].GetSize(), 6);
  EXPECT_EQ(section.m_capTriangles[1].GetSize(), 6);
  EXPECT_NEAR(std::fabs(CapArea(section, 0)), 2, 1e-9);
  // Both caps cover the same area with opposite winding, so their signed areas cancel.
  EXPECT_NEAR(CapArea(section, 0), -CapArea(section, 1), 1e-9);
  // A closing point that repeats the first is left out of the caps.
  C2DData closed;
  SetPoints(closed, {0, 2, 2, 0, 0}, {0, 0, 1, 1, 0});
  // Point 4 repeats point 0, so the cap triangles may use only indices 0 to 3.
  for (INT_PTR i = 0; i < closed.m_capTriangles[0].GetSize(); ++i) EXPECT_LT(closed.m_capTriangles[0][i], 4u);
  EXPECT_NEAR(std::fabs(CapArea(closed, 0)), 2, 1e-9);
}

TEST(CrossSection, DegenerateAndSelfIntersectingSectionsTriangulateSafely) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<double> xs, ys;
  } cases[] = {
      {"all equal", {1, 1, 1, 1}, {2, 2, 2, 2}},
      {"collinear", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
      {"bow tie", {0, 1, 1, 0}, {0, 1, 0, 1}},
      {"pentagram", {0, 0.59, -0.95, 0.95, -0.59}, {1, -0.81, 0.31, 0.31, -0.81}},
      {"doubled back", {0, 1, 2, 1, 0, 1}, {0, 0, 0, 0, 0, 1}},
      {"not a number", {0, nan, 1, 0}, {0, 0, 1, nan}},
      {"infinite", {0, inf, 1}, {0, 0, -inf}},
      {"huge", {0, 1e200, -1e200, 5}, {1e200, 0, 3, -1e200}},
      {"tiny", {0, 1e-300, 0}, {0, 0, 1e-300}},
  };
  for (const auto& c : cases) {
    C2DData section;
    SetPoints(section, c.xs, c.ys);
    for (int cap = 0; cap < 2; ++cap) {
      const CDWordArray& t = section.m_capTriangles[cap];
      EXPECT_EQ(t.GetSize() % 3, 0) << c.name;
      // An index past the stored points would make a cap read outside the section, so this must
      // hold even for input without a sensible outline.
      for (INT_PTR i = 0; i < t.GetSize(); ++i) EXPECT_LT(t[i], static_cast<DWORD>(section.m_pointCount)) << c.name;
    }
    // A comparison with NaN is false, so this also fails if a NaN coordinate reaches the width.
    EXPECT_GE(section.m_width, 1e-7) << c.name;
  }
}

TEST(CrossSection, PointEditsReportChangesAndKeepDerivedDataCurrent) {
  C2DData section;
  SetPoints(section, {0, 1, 1, 0}, {0, 0, 1, 1});
  EXPECT_EQ(section.SetPoint(4, 9, 9), 0);
  EXPECT_EQ(section.SetPoint(-1, 9, 9), 0);
  // Point 2 is already (1, 1), so writing it again is no change. Moving it to x = 3 below widens
  // the section from 1 to 3.
  EXPECT_EQ(section.SetPoint(2, 1, 1), 0);
  EXPECT_NE(section.SetPoint(2, 3, 1), 0);
  EXPECT_EQ(section.m_width, 3);
  // Fewer points are a change even when the remaining ones are equal.
  EXPECT_NE(SetPoints(section, {0, 1, 3}, {0, 0, 1}), 0);
  EXPECT_EQ(section.m_pointCount, 3);

  C2DData copy;
  EXPECT_EQ(copy.CopyPointsFrom(nullptr), 0);
  EXPECT_NE(copy.CopyPointsFrom(&section), 0);
  EXPECT_EQ(copy.m_pointCount, 3);
  EXPECT_EQ(copy.GetX(2), 3);
  EXPECT_EQ(copy.CopyPointsFrom(&section), 0);
}

TEST(CrossSection, CopyTakesPointsFlagsAndReprocesses) {
  C2DData source;
  source.m_keepOrientation = 1;
  source.m_axisMode = 1;
  source.m_creaseAngle = 1.0;
  source.m_reserved = 4;
  SetPoints(source, kClockwiseX, kClockwiseY);
  C2DData copy(source);
  EXPECT_EQ(copy.m_pointCount, 4);
  // The points are still clockwise, so the keep-orientation flag took effect in the copy's own
  // processing; without it the list would have been turned round.
  EXPECT_EQ(copy.GetY(1), 1);
  EXPECT_EQ(copy.m_keepOrientation, 1);
  EXPECT_EQ(copy.m_axisMode, 1);
  EXPECT_EQ(copy.m_creaseAngle, 1.0);
  // This field is not carried over: the source holds 4 and the copy starts at 0.
  EXPECT_EQ(copy.m_reserved, 0);
  EXPECT_EQ(copy.m_capTriangles[0].GetSize(), source.m_capTriangles[0].GetSize());
  EXPECT_NE(copy.m_points, source.m_points);
}

}  // namespace
