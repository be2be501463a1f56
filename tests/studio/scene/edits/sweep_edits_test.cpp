/*
 * Checks the edit calls of extrusions, revolutions, sweeps and sculptures: what a setter stores
 * after limiting its input, and whether its result reports a change. An extrusion or sweep edits
 * one section of its own, a revolution edits its profile, and a sculpture edits the sections
 * attached to its vertebrae. The path-length arrays are rebuilt by a separate UpdatePathLengths
 * call. Two globals, the redo flag and the glyph unit size, outlive a test and are put back after
 * use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"

namespace {

const double kSweepIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// The corners run counter-clockwise from (0, 0), so a section that orients itself keeps them in
// this order.
void SetSquare(C2DData& section, double size, int extraPoints = 0) {
  std::vector<double> xs = {0, size, size, 0}, ys = {0, 0, size, size};
  for (int i = 0; i < extraPoints; ++i) {
    xs.push_back(0);
    ys.push_back(size * (1.0 - (i + 1.0) / (extraPoints + 1)));
  }
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  section.SetCrossSection(&record);
}

// The matrix holds nine frame values followed by the translation, so element 11 is z.
CGroup* AddVertebra(CSweep& sweep, double z) {
  double m[12];
  for (int i = 0; i < 12; ++i) m[i] = kSweepIdentity[i];
  m[11] = z;
  return sweep.AppendVertebra(m, 0);
}

TEST(SweepEdits, CreaseAngleInDegreesReprocessesOnlyWhenItMoves) {
  CExtrusion extrusion;
  EXPECT_EQ(extrusion.SetCreaseAngleDegrees(30), 0);  // already pi/6
  SetSquare(*extrusion.m_crossSection, 1);
  EXPECT_EQ(extrusion.SetCreaseAngleDegrees(90), 1);
  EXPECT_NEAR(extrusion.m_creaseAngle, M_PI / 2, 1e-12);
  EXPECT_NEAR(extrusion.m_crossSection->m_creaseAngle, M_PI / 2, 1e-12);  // copied into the section

  CRevolution revolution;
  EXPECT_EQ(revolution.SetCreaseAngleDegrees(30), 0);
  // The profile has no points yet, but the angle is still handed on to it.
  EXPECT_EQ(revolution.SetCreaseAngleDegrees(45), 1);
  EXPECT_NEAR(revolution.m_profile->m_creaseAngle, M_PI / 4, 1e-12);
}

TEST(SweepEdits, ExtrusionSettersNormaliseAndCount) {
  CExtrusion extrusion;
  // The sign of a depth is dropped and zero is raised to 1e-4, so the stored depth stays positive.
  EXPECT_EQ(extrusion.SetDepth(-3), 1);
  EXPECT_DOUBLE_EQ(extrusion.m_depth, 3);
  EXPECT_EQ(extrusion.SetDepth(0), 1);
  EXPECT_DOUBLE_EQ(extrusion.m_depth, 1e-4);
  g_nRedoAvailable = 1;
  EXPECT_EQ(extrusion.SetDepth(0.01), 0);  // unchanged within the coarse tolerance: nothing done
  EXPECT_DOUBLE_EQ(extrusion.m_depth, 1e-4);
  // The flag is global, so it goes back to 0 for the tests that follow.
  g_nRedoAvailable = 0;

  // Surface types are limited to 0..2 at the nearer end: 7 becomes 2 and -1 becomes 0.
  EXPECT_EQ(extrusion.SetSurfaceType(7), 1);
  EXPECT_EQ(extrusion.m_surfaceType, 2);
  EXPECT_EQ(extrusion.SetSurfaceType(-1), 1);
  EXPECT_EQ(extrusion.m_surfaceType, 0);
  EXPECT_EQ(extrusion.SetCaps(1, 1, 1), 0);
  // Two of the three flags change here, yet the result is 1: the caps count once as a group.
  EXPECT_EQ(extrusion.SetCaps(0, 1, 0), 1);

  // caps result + 1 for the crease angle, solid, ccw or u tessellation; the v
  // tessellation counts only for a sweep or sculpture.
  EXPECT_EQ(extrusion.SetOptions(extrusion.m_creaseAngle, 1, 1, 0, 1, 0, -4, 8), 0);
  EXPECT_EQ(extrusion.m_vTessellation, 8);  // stored all the same
  // The caps go from 0, 1, 0 to 1, 1, 1, which gives 1. Crease angle, solid and u tessellation all
  // change too but add only 1 together, so the result is 2 and not 4.
  EXPECT_EQ(extrusion.SetOptions(1.0, 0, 1, 1, 1, 1, 5, 8), 2);
  EXPECT_EQ(extrusion.m_uTessellation, 5);
  EXPECT_EQ(extrusion.m_beginCap, 1);
  CSweep sweep;
  // Only the v tessellation differs from the defaults, and on a sweep that is enough to count.
  EXPECT_EQ(sweep.SetOptions(sweep.m_creaseAngle, 1, 1, 1, 1, 1, -4, 3), 1);
}

TEST(SweepEdits, RevolutionSetters) {
  CRevolution revolution;
  // The sweep angle loses its sign, so passing 2 afterwards is no change.
  EXPECT_EQ(revolution.SetAngles(0.5, -2), 1);
  EXPECT_DOUBLE_EQ(revolution.m_sweepAngle, 2);
  EXPECT_EQ(revolution.SetAngles(0.5, 2), 0);
  EXPECT_EQ(revolution.SetSides(3), 1);
  EXPECT_EQ(revolution.m_sides, 4);
  EXPECT_EQ(revolution.SetSides(200), 1);
  EXPECT_EQ(revolution.m_sides, 124);
  // 126 is lowered to 124 before the comparison, and 124 is already stored from the call with 200.
  EXPECT_EQ(revolution.SetSides(126), 0);
  EXPECT_EQ(revolution.SetOptions(revolution.m_creaseAngle, 1, 1, 1, 1, 1), 0);
  EXPECT_EQ(revolution.SetOptions(revolution.m_creaseAngle, 1, 0, 1, 1, 1), 1);
  EXPECT_EQ(revolution.SetCaps(0, 0, 1), 1);
  EXPECT_EQ(revolution.m_endCap, 0);

  double xs[3] = {1, 2, 1}, ys[3] = {0, 1, 2};
  C2DPointsRecord profile{xs, ys, 3};
  EXPECT_NE(revolution.SetProfile(&profile), 0);
  EXPECT_EQ(revolution.m_profile->m_pointCount, 3);
  EXPECT_EQ(revolution.SetProfile(nullptr), 0);
}

TEST(SweepEdits, GlyphSectionsAreScaledAndForceAMesh) {
  CExtrusion extrusion;
  // With a glyph unit size of 72, a 72 by 144 outline becomes 1 by 2.
  double xs[4] = {0, 72, 72, 0}, ys[4] = {0, 0, 144, 144};
  EXPECT_NE(extrusion.SetCrossSectionFromGlyph(xs, ys, 4), 0);
  EXPECT_EQ(extrusion.m_forceMesh, 1);
  EXPECT_DOUBLE_EQ(extrusion.m_crossSection->m_width, 1);
  EXPECT_DOUBLE_EQ(extrusion.m_crossSection->m_height, 2);
  EXPECT_EQ(extrusion.SetCrossSectionFromGlyphInner(nullptr, nullptr, 3), 0);
}

TEST(SweepEdits, SculptureWithUnequalSectionsHasNoPathLengths) {
  CSculpture sculpture;
  CGroup* first = AddVertebra(sculpture, 0);
  CGroup* second = AddVertebra(sculpture, 2);
  // An appended vertebra has no section, so each gets one before points can be set.
  first->m_pCrossSection = new C2DData;
  second->m_pCrossSection = new C2DData;
  double xs[4] = {0, 1, 1, 0}, ys[4] = {0, 0, 1, 1};
  C2DPointsRecord square{xs, ys, 4};
  EXPECT_NE(sculpture.SetCrossSection(&square, nullptr, true), 0);  // all vertebrae, made counter-clockwise
  sculpture.UpdatePathLengths(false);
  ASSERT_EQ(sculpture.m_pathCount, 4);
  EXPECT_NEAR(sculpture.m_pathLengths[0], 2, 1e-9);

  double xs5[5] = {0, 1, 1, 0.5, 0}, ys5[5] = {0, 0, 1, 1.5, 1};
  C2DPointsRecord pentagon{xs5, ys5, 5};
  // Only the second vertebra gets five points. Points are followed one to one along the spine, so
  // 4 against 5 leaves no paths and the old arrays are dropped.
  EXPECT_NE(sculpture.SetCrossSection(&pentagon, second, false), 0);
  EXPECT_EQ(sculpture.m_pathCount, 0);
  EXPECT_EQ(sculpture.m_pathLengths, nullptr);
}

// Edits that have nothing to act on change nothing and report no change.
TEST(SweepEdits, EmptySpinesAndSectionsReportNoChange) {
  double x[1] = {1}, y[1] = {1};
  C2DPointsRecord onePoint{x, y, 1};
  CSculpture sculpture;
  EXPECT_EQ(sculpture.SetCrossSection(&onePoint, nullptr, false), 0);
  EXPECT_EQ(sculpture.SetCrossSection(&onePoint, nullptr, true), 0);
  EXPECT_EQ(sculpture.CopyCrossSectionPoints(nullptr, nullptr, true), 0);
  EXPECT_EQ(sculpture.ReprocessCrossSection(), 0);
  EXPECT_EQ(sculpture.SetKeepOrientation(0), 0);
  EXPECT_EQ(sculpture.SetCreaseAngleDegrees(30), 0);
  EXPECT_EQ(sculpture.SetCreaseAngleDegrees(60), 1);  // stored; no section to re-process
  sculpture.ReverseCrossSection();
  sculpture.UpdatePathLengths(false);
  EXPECT_EQ(sculpture.m_pathCount, 0);

  CGroup* bare = AddVertebra(sculpture, 0);  // a vertebra without a section
  EXPECT_EQ(sculpture.SetCrossSection(&onePoint, bare, false), 0);
  sculpture.ReverseCrossSection();

  CSweep sweep;
  EXPECT_EQ(sweep.CopyCrossSectionPoints(nullptr), 0);
  EXPECT_EQ(sweep.ReprocessCrossSection(), 0);
  // A sweep has a section of its own even without vertebrae, so the first call stores the point
  // and the second finds it equal.
  EXPECT_NE(sweep.SetCrossSection(&onePoint), 0);
  EXPECT_EQ(sweep.SetCrossSection(&onePoint), 0);
  sweep.UpdatePathLengths(false);
  EXPECT_EQ(sweep.m_pathCount, 0);
  EXPECT_EQ(sweep.SetCrossSectionFromGlyph(nullptr, nullptr, -1), 0);

  SetGlyphUnitSize(0);  // no division by zero
  double gx[3] = {0, 1, 0}, gy[3] = {0, 0, 1};
  EXPECT_NE(sweep.SetCrossSectionFromGlyph(gx, gy, 3), 0);
  EXPECT_TRUE(std::isfinite(sweep.m_crossSection->m_width));
  // Later glyph conversions use this shared size, and the glyph test above counts on 72.
  SetGlyphUnitSize(72.0);
}

}  // namespace
