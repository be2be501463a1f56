// Vertex drags: the drag set of the selection or of the sphere of influence,
// locking, Ctrl copies, fitting the marker and Force Planar.
#include <gtest/gtest.h>

#include <cmath>

#include "mesh_editor_support.h"

namespace {

void Translation(double x, double y, double z, double* m) {
  SetIdentityMatrix(m);
  m[9] = x;
  m[10] = y;
  m[11] = z;
}

// The rotation angle is 0 and the scale is r on all three axes, so the marker becomes a round
// sphere of radius r about the given point.
void PlaceMarker(CGroup* marker, double x, double y, double z, double r) {
  const double t[3] = {x, y, z}, rotation[4] = {0, 0, 1, 0}, centre[3] = {0, 0, 0}, scale[3] = {r, r, r};
  marker->SetNodeTransform(t, rotation, centre, scale, 1, 1);
}

}  // namespace

class MeshDragTest : public MeshEditorTest {
 protected:
  // A whole drag of the translate manipulator by (dx, dy, dz) from the matrix.
  void Drag(const double* from, double dx, double dy, double dz) {
    double to[12];
    // Elements 9 to 11 hold the translation of the 12-element matrix, so the two matrices differ
    // by the offset alone.
    CopyVector(12, from, to);
    to[9] += dx;
    to[10] += dy;
    to[11] += dz;
    // The third argument is the phase: 1 starts the drag, 0 moves, 2 ends it. Each call gets the
    // same start matrix. This helper does not move the marker; a test that needs it at the new
    // place calls PlaceMarker.
    processor_->OnVertexDrag(from, from, 1, nullptr);
    processor_->OnVertexDrag(to, from, 0, nullptr);
    processor_->OnVertexDrag(to, from, 2, nullptr);
  }
  double Z(int source) { return Source(source)->m_pos[2]; }
};

TEST_F(MeshDragTest, TheSphereMovesItsInsideByTheFallOff) {
  // Marker at the grid's centre point 4 with radius 2: the side midpoints
  // lie at t = 0.25, the corners at t = 0.5.
  struct Case {
    // With a drag of 1 along z, the expected z is the weight itself. t is the squared distance
    // over the squared radius: a side midpoint gives 1/4, a corner 2/4. Slider 50 gives 1 - t, so
    // 0.75 and 0.5; slider 0 moves all three points fully and slider 100 none of them.
    int slider;
    double centre, side, corner;
  } cases[] = {{50, 1, 0.75, 0.5}, {0, 1, 1, 1}, {100, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    // Each case opens a new grid, because the drag before it has moved the points.
    Open(MakeGrid());
    page_.mode = 2;
    page_.slider = c.slider;
    PlaceMarker(page_.sphere, 1, 1, 0, 2);
    Drag(page_.sphere->m_Matrix, 0, 0, 1);
    EXPECT_NEAR(Z(4), c.centre, 1e-12);
    EXPECT_NEAR(Z(1), c.side, 1e-12);
    EXPECT_NEAR(Z(0), c.corner, 1e-12);
    // Without a lock the drag set lasts for one drag and is empty once the end phase has run.
    EXPECT_TRUE(processor_->m_dragSet.IsEmpty());
    Close();
  }
}

TEST_F(MeshDragTest, APointOnTheSurfaceStaysAndModeThreeMovesNoPoint) {
  Open(MakeGrid());
  page_.mode = 2;
  PlaceMarker(page_.sphere, 1, 1, 0, 1);
  Drag(page_.sphere->m_Matrix, 0, 0, 1);
  EXPECT_NEAR(Z(4), 1, 1e-12);
  EXPECT_EQ(Z(1), 0);  // t = 1: weight 0
  EXPECT_EQ(Z(0), 0);  // outside
  page_.mode = 3;
  Drag(page_.sphere->m_Matrix, 0, 0, 1);
  EXPECT_NEAR(Z(4), 1, 1e-12);
}

TEST_F(MeshDragTest, ALockedSetKeepsItsPointsAfterTheMarkerMovedAway) {
  Open(MakeGrid());
  page_.mode = 2;
  PlaceMarker(page_.sphere, 1, 1, 0, 1);
  processor_->SetSphereLock(1);
  // Locking gathers the set at once, before a drag. The side points lie exactly on the surface:
  // they belong to the set although their weight is 0.
  ASSERT_EQ(processor_->m_dragSet.GetCount(), 5);  // the centre and the four side points
  const double* start = page_.sphere->m_Matrix;
  double first[12];
  CopyVector(12, start, first);
  Drag(first, 4, 4, 0);
  EXPECT_NEAR(Source(4)->m_pos[0], 5, 1e-12);
  // The marker went with the drag; nothing of the mesh lies inside it now.
  PlaceMarker(page_.sphere, 5, 5, 0, 1);
  Drag(page_.sphere->m_Matrix, 0, 0, 2);
  // The second drag starts from where the first one left the point: x stays 5 and does not fall
  // back to the 1 it had when the set was locked.
  EXPECT_NEAR(Source(4)->m_pos[0], 5, 1e-12);
  EXPECT_NEAR(Z(4), 2, 1e-12);
  EXPECT_EQ(Z(1), 0);
  EXPECT_EQ(processor_->m_dragSet.GetCount(), 5);
  // Selection is frozen while locked.
  SelectSources({8});
  EXPECT_TRUE(processor_->m_selection.IsEmpty());
  processor_->SetSphereLock(0);
  EXPECT_TRUE(processor_->m_dragSet.IsEmpty());
}

TEST_F(MeshDragTest, ACtrlDragInTranslateModeMovesASelectedCopy) {
  Open(MakeGrid());
  SelectSources({0, 1, 4});
  doc_.m_nTransformMode = 2;
  // The simulated key stays down until it is released, so it must cover the whole drag and be let
  // go before the checks.
  AfxSimulateKeyState(VK_CONTROL, true);
  double identity[12];
  SetIdentityMatrix(identity);
  Drag(identity, 0, 0, 1);
  AfxSimulateKeyState(VK_CONTROL, false);
  // The copy shares no points with its original: one triangle and three points are added to the
  // grid's 8 and 9.
  EXPECT_EQ(Triangles(), 9);
  EXPECT_EQ(processor_->m_points.GetCount(), 12);
  EXPECT_EQ(Z(0), 0);
  EXPECT_EQ(Z(4), 0);
  ASSERT_EQ(processor_->m_selection.GetCount(), 3);
  // New points have source index -1, so Source cannot tell them apart; the selection, which has
  // passed to the copy, leads to them.
  for (POSITION pos = processor_->m_selection.GetHeadPosition(); pos;) {
    auto* p = static_cast<CBoolPoint*>(processor_->m_selection.GetNext(pos));
    EXPECT_EQ(p->m_sourceIndex, -1);
    EXPECT_EQ(p->m_pos[2], 1);
  }
}

TEST_F(MeshDragTest, UndoOfASphereDragRestoresEveryMovedPointAndRedoMovesThemAgain) {
  Open(MakeGrid());
  page_.mode = 2;
  PlaceMarker(page_.sphere, 1, 1, 0, 2);
  const std::vector<double> before = Positions();
  Drag(page_.sphere->m_Matrix, 0.25, 0, 1);
  const std::vector<double> after = Positions();
  // Guards the checks below, which would also hold for a drag that moved nothing.
  ASSERT_NE(before, after);
  doc_.Undo();
  // Compared without a tolerance: undo and redo must bring back the same doubles, not values
  // recomputed with rounding.
  EXPECT_EQ(Positions(), before);
  doc_.Redo();
  EXPECT_EQ(Positions(), after);
}

TEST_F(MeshDragTest, FittingAndBoundsOfTheSelection) {
  Open(MakeFaceSet({0, 0, 0, 4, 0, 0, 0, 1, 2}, {0, 1, 2, -1}));
  double centre[3], size[3];
  // With nothing selected the bounds are a cube of 0.001 at the origin, not a zero size.
  processor_->GetSelectionBounds(centre, size);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(centre[k], 0);
    EXPECT_NEAR(size[k], 0.001, 1e-15);
  }
  SelectSources({0, 1, 2});
  EXPECT_TRUE(processor_->FitSphereToSelection(2));
  // The selection measures 4 by 1 by 2 about (2, 0.5, 1). The scale takes the full extent, not
  // half, and here y is raised from 1 to the 2 of z; with argument 0 below, y gets the 4 of x.
  EXPECT_EQ(page_.sphere->m_Scale[0], 4);
  EXPECT_EQ(page_.sphere->m_Scale[1], 2);
  EXPECT_EQ(page_.sphere->m_Scale[2], 2);
  EXPECT_EQ(page_.sphere->m_Translation[0], 2);
  processor_->FitSphereToSelection(0);
  EXPECT_EQ(page_.sphere->m_Scale[1], 4);
  // Centring (after every selection change) keeps the place and drops the size.
  processor_->CenterSphereOnSelection();
  EXPECT_EQ(page_.sphere->m_Scale[0], 1);
  EXPECT_EQ(page_.sphere->m_Translation[2], 1);
}

TEST_F(MeshDragTest, ForcePlanarPutsTheSelectionInOnePlane) {
  Open(MakeGrid());
  SelectSources({0, 1, 3, 4});
  const std::vector<double> flat = Positions();
  // The four points already share a plane, so the call must leave them in place.
  processor_->ForcePlanar();
  std::vector<double> now = Positions();
  for (size_t k = 0; k < now.size(); ++k) EXPECT_NEAR(now[k], flat[k], 1e-12);

  Source(4)->m_pos[2] = 0.5;
  Source(0)->m_pos[0] = -0.2;
  processor_->ForcePlanar();
  const double* p[4] = {Source(0)->m_pos, Source(1)->m_pos, Source(3)->m_pos, Source(4)->m_pos};
  double a[3], b[3], c[3], n[3];
  SubtractVectors(3, p[1], p[0], a);
  SubtractVectors(3, p[2], p[0], b);
  SubtractVectors(3, p[3], p[0], c);
  CrossProduct(a, b, n);
  // The triple product is zero when all four points share a plane. Before the call it was 0.6: the
  // normal (0, 0, 1.2) times the 0.5 by which point 4 was raised.
  EXPECT_NEAR(DotProduct(3, n, c), 0, 1e-12);
  EXPECT_NE(Source(4)->m_pos[2], 0.5);  // it moved
  EXPECT_EQ(Source(8)->m_pos[2], 0);    // unselected points stay
}
