/*
 * Checks the extrusion family as objects: defaults, copying, editing the spine, path lengths and
 * orientation. A sweep moves one section along its vertebrae, while a sculpture keeps a section on
 * each vertebra and needs equal point counts before it can build a mesh. Inserting or selecting a
 * vertebra works only with m_editSpine set, and m_currentVertebra decides where the edit happens.
 * Section changes set m_nurbsStale, which the tests clear by hand to see whether a later call sets
 * it again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"

namespace {

// A vertebra matrix: identity frame at the translation.
CGroup* AppendAt(CSweep& sweep, double x, double y, double z) {
  // The nine frame values come first and the translation last, so x, y and z are elements 9 to 11.
  const double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z};
  return sweep.AppendVertebra(m, 0);
}

void SetSection(C2DData& section, const std::vector<double>& xs, const std::vector<double>& ys) {
  C2DPointsRecord record{xs.data(), ys.data(), static_cast<int>(xs.size())};
  section.SetCrossSection(&record);
}

TEST(Extrusion, NewFamilyMembersHaveTheirDefaults) {
  CExtrusion extrusion;
  EXPECT_EQ(extrusion.m_depth, 1.0);
  ASSERT_NE(extrusion.m_crossSection, nullptr);
  EXPECT_EQ(extrusion.m_middle, 1);
  EXPECT_EQ(extrusion.m_uTessellation, -4);
  EXPECT_EQ(extrusion.m_nurbs, nullptr);
  EXPECT_EQ(extrusion.m_grid.m_nDivisions, 10);
  // The section exists but has no points yet, which is not enough for a mesh.
  EXPECT_EQ(extrusion.CanBuildMesh(), 0);

  CRevolution revolution;
  EXPECT_EQ(revolution.m_sweepAngle, 6.28318530718);
  EXPECT_EQ(revolution.m_startAngle, 0.0);
  EXPECT_EQ(revolution.m_sides, 16);
  ASSERT_NE(revolution.GetProfile(), nullptr);
  EXPECT_EQ(revolution.GetProfile()->m_axisMode, 1);
  EXPECT_EQ(revolution.CanBuildMesh(), 0);

  CSweep sweep;
  CSculpture sculpture;
  EXPECT_EQ(sweep.m_geometryKind, kNodeSweep);
  EXPECT_EQ(sculpture.m_geometryKind, kNodeSculpture);
  EXPECT_EQ(sculpture.m_nNodeKind, kNodeSculpture);
  EXPECT_EQ(sweep.m_vTessellation, -4);
  // A sculpture has no section of its own; it answers with that of the current vertebra, and there
  // is none yet.
  EXPECT_EQ(sculpture.GetCrossSection(), nullptr);
}

TEST(Extrusion, CopyTakesTheSectionAndStartsWithoutNurbs) {
  CExtrusion source;
  SetSection(*source.m_crossSection, {0, 1, 1}, {0, 0, 1});
  source.m_depth = 3;
  source.m_surfaceType = 2;
  // Set so the copy can be seen to drop it: the copy starts without a NURBS surface, so nothing in
  // it can be out of date.
  source.m_nurbsStale = 1;
  source.m_grid.m_dSpacing = 5;
  CExtrusion copy(&source, nullptr, 0);
  EXPECT_EQ(copy.m_depth, 3);
  EXPECT_EQ(copy.m_surfaceType, 2);
  EXPECT_EQ(copy.m_nurbsStale, 0);
  EXPECT_EQ(copy.m_grid.m_dSpacing, 5);
  // The copy must have its own section, or editing one object would change the other.
  ASSERT_NE(copy.m_crossSection, source.m_crossSection);
  EXPECT_EQ(copy.GetCrossSectionPointCount(), 3);
  EXPECT_EQ(copy.CanBuildMesh(), 1);

  CRevolution revolution(0.5, 2, nullptr);
  SetSection(*revolution.GetProfile(), {0, 1, 0}, {0, 1, 2});
  CRevolution revolutionCopy(&revolution, nullptr, 0);
  EXPECT_EQ(revolutionCopy.m_startAngle, 0.5);
  EXPECT_EQ(revolutionCopy.GetProfile()->m_pointCount, 3);
  EXPECT_EQ(revolutionCopy.GetProfile()->m_axisMode, 1);
}

// The spine has vertebrae at x = 0 and x = 1. Inserting beyond an end continues the last step, so
// before 0 gives 0 - 1 = -1 and after 1 gives 1 + 1 = 2. Inserting between the two gives the
// midpoint 0.5, whether it is asked for as after the first or before the second.
TEST(Sweep, InsertedVertebraeExtendOrSplitTheSpine) {
  const struct {
    int current;
    bool after;
    double expected;
    int newIndex;
  } cases[] = {{0, false, -1, 0}, {1, true, 2, 2}, {0, true, 0.5, 1}, {1, false, 0.5, 1}};
  for (const auto& c : cases) {
    CSweep sweep;
    AppendAt(sweep, 0, 0, 0);
    AppendAt(sweep, 1, 0, 0);
    sweep.m_currentVertebra = c.current;
    EXPECT_EQ(sweep.InsertVertebra(c.after), nullptr);  // only while editing the spine
    sweep.m_editSpine = 1;
    CGroup* vertebra = sweep.InsertVertebra(c.after);
    ASSERT_NE(vertebra, nullptr);
    EXPECT_EQ(sweep.GetVertebraCount(), 3);
    EXPECT_DOUBLE_EQ(vertebra->m_Translation[0], c.expected);
    // The position is held both in m_Translation and in the matrix, and an insert must keep the
    // two equal.
    EXPECT_DOUBLE_EQ(vertebra->m_Matrix[9], c.expected);
    EXPECT_EQ(vertebra->m_nSubtype, kGroupVertebra);
    EXPECT_EQ(vertebra->GetParent(), &sweep);
    EXPECT_EQ(sweep.GetVertebra(c.newIndex), vertebra);
    // The new vertebra becomes the current one, so repeated inserts carry on from it.
    EXPECT_EQ(sweep.GetCurrentVertebra(), vertebra);
  }
  // One vertebra has no neighbour to take a step or midpoint from, so the insert is refused on
  // both sides.
  CSweep single;
  single.m_editSpine = 1;
  AppendAt(single, 0, 0, 0);
  EXPECT_EQ(single.InsertVertebra(false), nullptr);
  EXPECT_EQ(single.InsertVertebra(true), nullptr);
  EXPECT_EQ(single.GetVertebraCount(), 1);
}

TEST(Sweep, NavigationWrapsAndSelectionNeedsEditMode) {
  CSweep sweep;
  EXPECT_EQ(sweep.GetCurrentVertebra(), nullptr);
  EXPECT_EQ(sweep.NextVertebra(), nullptr);
  CGroup* a = AppendAt(sweep, 0, 0, 0);
  CGroup* b = AppendAt(sweep, 0, 1, 0);
  CGroup* c = AppendAt(sweep, 0, 2, 0);
  sweep.m_currentVertebra = 2;
  // Next from the last vertebra wraps to the first, and previous from there wraps back to the
  // last.
  EXPECT_EQ(sweep.NextVertebra(), a);
  EXPECT_EQ(sweep.PreviousVertebra(), c);
  EXPECT_EQ(sweep.SelectVertebra(1), nullptr);
  EXPECT_EQ(sweep.m_currentVertebra, 2);
  sweep.m_editSpine = 1;
  EXPECT_EQ(sweep.SelectVertebra(1), b);
  // Negative indices count back from the end: -1 is the third vertebra and -2 the second. Too
  // large an index does not wrap by its remainder; 7 gives the first vertebra, although 7 % 3 is
  // 1.
  EXPECT_EQ(sweep.SelectVertebra(-1), c);
  EXPECT_EQ(sweep.SelectVertebra(-2), b);
  EXPECT_EQ(sweep.SelectVertebra(7), a);
  EXPECT_EQ(sweep.GetVertebra(9), a);
  sweep.m_currentVertebra = 9;
  // The two getters treat a stale index differently, so their order matters. This one answers with
  // the last index, 2, and leaves the member at 9; GetCurrentVertebra then resets the member to 0
  // and returns the first vertebra.
  EXPECT_EQ(sweep.GetCurrentVertebraIndex(), 2);
  EXPECT_EQ(sweep.GetCurrentVertebra(), a);
  EXPECT_EQ(sweep.m_currentVertebra, 0);
  b->m_nPreviewMark = 4;
  EXPECT_EQ(sweep.FindMarkedVertebra(), b);
}

TEST(Sweep, DeletingVertebrae) {
  CSweep sweep;
  CGroup* a = AppendAt(sweep, 0, 0, 0);
  CGroup* b = AppendAt(sweep, 0, 1, 0);
  AppendAt(sweep, 0, 2, 0);
  CGroup stranger;
  // A group that is not on this spine is refused with null, as is index 3, and the spine keeps its
  // three vertebrae.
  EXPECT_EQ(sweep.DeleteVertebra(&stranger), nullptr);
  EXPECT_EQ(sweep.DeleteVertebraAt(3), nullptr);
  EXPECT_EQ(sweep.GetVertebraCount(), 3);
  sweep.m_currentVertebra = 2;
  // The result is the vertebra that is current after the deletion, not the deleted one. Index 2 no
  // longer exists among two vertebrae, so it goes back to 0.
  EXPECT_EQ(sweep.DeleteCurrentVertebra(), a);  // the index fell off the end
  EXPECT_EQ(sweep.DeleteVertebraAt(0), b);
  EXPECT_EQ(sweep.GetVertebraCount(), 1);
}

TEST(Sweep, PathLengthsFollowEachPointThroughTheVertebrae) {
  CSweep sweep;
  SetSection(*sweep.m_crossSection, {0, 1, 1}, {0, 0, 1});
  AppendAt(sweep, 0, 0, 0);
  AppendAt(sweep, 0, 2, 0);
  // A vertebra scaled by 2 moves the section points apart.
  const double scaled[12] = {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 5, 0};
  sweep.AppendVertebra(scaled, 0);
  EXPECT_EQ(sweep.CanBuildMesh(), 1);
  sweep.UpdatePathLengths(false);
  ASSERT_EQ(sweep.m_pathCount, 3);
  EXPECT_DOUBLE_EQ(sweep.m_pathLengths[0], 5);
  // Point 1 passes through (1, 0, 0), (1, 2, 0) and, doubled in x, (2, 5, 0). Its steps are 2 and
  // sqrt(1 + 9). Point 0 sits on the origin of each frame, so scaling leaves it at 2 + 3 = 5.
  EXPECT_DOUBLE_EQ(sweep.m_pathLengths[1], 2 + std::sqrt(10.0));
  EXPECT_EQ(sweep.m_pathAux[1], 0);

  CSweep flat;
  SetSection(*flat.m_crossSection, {0, 1}, {0, 0});
  AppendAt(flat, 0, 0, 0);
  AppendAt(flat, 0, 0, 0);
  flat.UpdatePathLengths(false);
  // Both vertebrae are in the same place, so the true length is 0; 0.01 is stored instead, which
  // keeps the length positive.
  EXPECT_EQ(flat.m_pathLengths[0], 0.01);
  // One point is too few for a section, and the arrays from the earlier update are dropped rather
  // than left behind.
  SetSection(*flat.m_crossSection, {0}, {0});
  flat.UpdatePathLengths(false);
  EXPECT_EQ(flat.m_pathCount, 0);
  EXPECT_EQ(flat.m_pathLengths, nullptr);
}

TEST(Sweep, OrientSpineReversesBackwardVertebraeOnlyForAutoOrientedSections) {
  // The spine runs towards -y. With keep at 0 the vertebra order is turned round and the surface
  // marked stale; with keep at 1 neither happens.
  for (int keep = 0; keep < 2; ++keep) {
    CSweep sweep;
    sweep.m_crossSection->m_keepOrientation = keep;
    CGroup* first = AppendAt(sweep, 0, 0, 0);
    AppendAt(sweep, 0, -1, 0);
    CGroup* last = AppendAt(sweep, 0, -2, 0);
    sweep.OrientSpine();
    EXPECT_EQ(sweep.GetVertebra(0), keep ? first : last) << keep;
    EXPECT_EQ(sweep.m_nurbsStale, keep ? 0 : 1) << keep;
  }
  // A spine that already runs towards +y stays as it is, even with automatic orientation.
  CSweep forward;
  CGroup* first = AppendAt(forward, 0, 0, 0);
  AppendAt(forward, 0, 1, 0);
  forward.OrientSpine();
  EXPECT_EQ(forward.GetVertebra(0), first);
}

TEST(Sweep, CopyStartsOutsideEditModeWithThePathArrays) {
  CSweep source;
  SetSection(*source.m_crossSection, {0, 1}, {0, 0});
  AppendAt(source, 0, 0, 0);
  AppendAt(source, 0, 3, 0);
  source.UpdatePathLengths(false);
  source.m_editSpine = 1;
  source.m_currentVertebra = 1;
  CSweep copy(&source, nullptr, 0);
  EXPECT_EQ(copy.m_editSpine, 0);
  EXPECT_EQ(copy.m_currentVertebra, 0);
  ASSERT_EQ(copy.m_pathCount, 2);
  // The lengths are copied into a separate array, so an update of one sweep cannot change or free
  // the other's.
  EXPECT_NE(copy.m_pathLengths, source.m_pathLengths);
  EXPECT_DOUBLE_EQ(copy.m_pathLengths[1], 3);
}

TEST(Sculpture, SectionsPerVertebraDecideMeshAndPathLengths) {
  CSculpture sculpture;
  CGroup* a = AppendAt(sculpture, 0, 0, 0);
  CGroup* b = AppendAt(sculpture, 0, 1, 0);
  EXPECT_EQ(sculpture.CanBuildMesh(), 0);
  a->m_pCrossSection = new C2DData;
  b->m_pCrossSection = new C2DData;
  SetSection(*static_cast<C2DData*>(a->m_pCrossSection), {0, 1, 1}, {0, 0, 1});
  // Two points against three: they cannot be paired along the spine, so there is neither a mesh
  // nor any path lengths until the counts match.
  SetSection(*static_cast<C2DData*>(b->m_pCrossSection), {0, 2}, {0, 0});
  EXPECT_EQ(sculpture.GetCrossSectionPointCount(), 3);
  EXPECT_EQ(sculpture.CanBuildMesh(), 0);
  sculpture.UpdatePathLengths(false);
  EXPECT_EQ(sculpture.m_pathCount, 0);

  SetSection(*static_cast<C2DData*>(b->m_pCrossSection), {0, 2, 2}, {0, 0, 2});
  EXPECT_EQ(sculpture.CanBuildMesh(), 1);
  sculpture.UpdatePathLengths(false);
  ASSERT_EQ(sculpture.m_pathCount, 3);
  // Point 1 goes from (1, 0) on the first section to (2, 0) on the second while the spine rises by
  // 1, so its length is sqrt(1 + 1).
  EXPECT_DOUBLE_EQ(sculpture.m_pathLengths[1], std::sqrt(2.0));
  EXPECT_EQ(sculpture.GetVertebraCrossSection(1), b->m_pCrossSection);
  // An index past the end falls back to the first vertebra's section.
  EXPECT_EQ(sculpture.GetVertebraCrossSection(5), a->m_pCrossSection);
  sculpture.m_currentVertebra = 1;
  EXPECT_EQ(sculpture.GetCrossSection(), b->m_pCrossSection);
}

TEST(Sculpture, PropagatedPointReachesEveryVertebraSection) {
  CSculpture sculpture;
  for (int i = 0; i < 3; ++i) {
    CGroup* vertebra = AppendAt(sculpture, 0, i, 0);
    vertebra->m_pCrossSection = new C2DData;
    // The sections differ only in the y of point 2, which is 1, 2 and 3, so the value found
    // afterwards shows which section was the source.
    SetSection(*static_cast<C2DData*>(vertebra->m_pCrossSection), {0, 1, 1}, {0, 0, 1.0 + i});
  }
  sculpture.m_currentVertebra = 2;
  // The current vertebra, index 2, supplies the point, so its y of 3 must reach all three
  // sections.
  sculpture.PropagateSectionPoint(2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sculpture.GetVertebraCrossSection(i)->GetY(2), 3.0) << i;
  EXPECT_EQ(sculpture.m_nurbsStale, 1);
  sculpture.m_editSpine = 1;
  CGroup* inserted = sculpture.InsertVertebraWithSection(false);
  ASSERT_NE(inserted, nullptr);
  ASSERT_NE(inserted->m_pCrossSection, nullptr);
  // Inserting before the current vertebra takes over its index 2 and pushes the old one to 3. The
  // new vertebra gets a section object of its own with the same number of points.
  EXPECT_EQ(sculpture.GetVertebra(2), inserted);
  EXPECT_NE(inserted->m_pCrossSection, sculpture.GetVertebra(3)->m_pCrossSection);
  EXPECT_EQ(static_cast<C2DData*>(inserted->m_pCrossSection)->m_pointCount, 3);
}

TEST(SectionEdits, ExtrusionSectionTakesTheCreaseAngleAndMarksTheSurfaceStale) {
  CExtrusion extrusion;
  extrusion.m_creaseAngle = 1.2;
  const std::vector<double> xs = {0, 1, 1}, ys = {0, 0, 1};
  C2DPointsRecord record{xs.data(), ys.data(), 3};
  EXPECT_NE(extrusion.SetCrossSection(&record), 0);
  EXPECT_EQ(extrusion.m_crossSection->m_creaseAngle, 1.2);
  EXPECT_EQ(extrusion.m_nurbsStale, 1);
  // Cleared by hand so the next call can show that setting equal points does not mark the surface
  // stale again.
  extrusion.m_nurbsStale = 0;
  EXPECT_EQ(extrusion.SetCrossSection(&record), 0);
  EXPECT_EQ(extrusion.m_nurbsStale, 0);
  EXPECT_EQ(extrusion.SetKeepOrientation(1), 1);
  EXPECT_EQ(extrusion.GetKeepOrientation(), 1);
}

TEST(SectionEdits, SculptureSwitchingAutoOrientationOnReprocessesClockwiseSections) {
  CSculpture sculpture;
  for (int i = 0; i < 2; ++i) {
    CGroup* vertebra = AppendAt(sculpture, 0, i, 0);
    vertebra->m_pCrossSection = new C2DData;
  }
  // The result counts the sections whose flag changed, one for each vertebra. The flag has to be
  // set before the points, or the clockwise list below would be turned round when stored.
  EXPECT_EQ(sculpture.SetKeepOrientation(1), 2);
  const std::vector<double> xs = {0, 0, 1, 1}, ys = {0, 1, 1, 0};  // clockwise
  C2DPointsRecord record{xs.data(), ys.data(), 4};
  EXPECT_NE(sculpture.SetCrossSection(&record, nullptr, true), 0);
  EXPECT_EQ(sculpture.GetVertebraCrossSection(1)->m_clockwise, 1);
  EXPECT_EQ(sculpture.GetKeepOrientation(), 1);
  // Switching the flag off processes the stored points at once. The clockwise list is turned
  // round, so its old last point (1, 0) comes first, which the loop checks on both sections.
  EXPECT_EQ(sculpture.SetKeepOrientation(0), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sculpture.GetVertebraCrossSection(i)->GetX(0), 1) << i;
    EXPECT_EQ(sculpture.GetVertebraCrossSection(i)->m_clockwise, 0) << i;
  }
  EXPECT_EQ(sculpture.GetKeepOrientation(), 0);
}

}  // namespace
