// Refinement: long sides split into equal pieces without cracks, centre
// points of selected triangles, nothing to split, and Abort undone.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "mesh_editor_support.h"
#include "studio/modelling/progress_dlg.h"

namespace {

// An octahedron of radius 1 stretched along x: a closed mesh of eight
// triangles with sides of two lengths.
CFaces* MakeOctahedron() {
  // Points 0 and 1 are the ends at x = 2 and -2, points 2 to 5 the ring between them. The eight
  // sides that reach an end are sqrt(5) long, the four ring sides sqrt(2).
  return MakeFaceSet({2, 0, 0, -2, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1},
                     {0, 2, 4, -1, 2, 1, 4, -1, 1, 3, 4, -1, 3, 0, 4, -1,
                      2, 0, 5, -1, 1, 2, 5, -1, 3, 1, 5, -1, 0, 3, 5, -1});
}

}  // namespace

class MeshRefineTest : public MeshEditorTest {
 protected:
  void TearDown() override {
    // The abort test installs a lambda that holds a reference to its own local counter, so the
    // source must go before another test polls it, even when an assertion ended the test early.
    CProgressDlg::SetAbortSource(nullptr);
    MeshEditorTest::TearDown();
  }
};

TEST_F(MeshRefineTest, OnlyTheLongestOfSides1And052And05IsSplitIntoTwoTriangles) {
  // Puts the third corner 0.5 from point 0 and about 0.52 from point 1. With a limit of 0.526
  // times the longest side, 0.52 just stays whole while the side of 1 becomes two pieces of 0.5.
  const double x = 0.4898, y = std::sqrt(0.25 - x * x);
  Open(MakeFaceSet({0, 0, 0, 1, 0, 0, x, y, 0}, {0, 1, 2, -1}));
  const double facing = static_cast<CBoolFace*>(processor_->m_faces1.GetHead())->m_plane[2];
  processor_->Refine(0);
  ASSERT_EQ(Triangles(), 2);
  EXPECT_EQ(processor_->m_points.GetCount(), 4);
  // Both triangles hold the new point (the middle of the long side) and the corner opposite it.
  for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
    auto* face = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
    bool middle = false, opposite = false;
    for (POSITION c = face->m_dirEdges.GetHeadPosition(); c;) {
      CBoolPoint* p = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(c))->StartPoint();
      // Original points carry their index in the face set; a point made by the refinement has -1.
      middle |= p->m_sourceIndex == -1 && std::fabs(p->m_pos[0] - 0.5) < 1e-12 && p->m_pos[1] == 0;
      opposite |= p->m_sourceIndex == 2;
    }
    EXPECT_TRUE(middle && opposite);
    EXPECT_NEAR(face->m_plane[2], facing, 1e-12);  // turned as the old triangle
  }
}

TEST_F(MeshRefineTest, RefineAllKeepsAClosedMeshClosedAndUndoRestoresIt) {
  Open(MakeOctahedron());
  const std::vector<double> before = Positions();
  // Sides: four of length 2 * sqrt(5) / ... computed from the points.
  std::map<std::pair<int, int>, double> sides;
  // The triangles of MakeOctahedron without their -1 separators; the two lists must stay in step.
  const int index[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
  for (int t = 0; t < 8; ++t)
    for (int k = 0; k < 3; ++k) {
      int a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      // Ordering the pair gives both triangles at a side the same key, so the 24 corners yield 12
      // sides and each side's new points are counted once.
      sides[{std::min(a, b), std::max(a, b)}] = VectorDistance(3, faces_->m_points + 3 * a, faces_->m_points + 3 * b);
    }
  double longest = 0;
  for (auto& [key, d] : sides) longest = std::max(longest, d);
  // The limit is about 1.177 here, so sides of 2.236 and of 1.414 both take two pieces: 12 new
  // points.
  const double m = longest * 0.5263157894736842;
  auto pieces = [&](double d) {
    int n = 1;
    while (d / n > m) ++n;
    return n;
  };
  int newPoints = 0, triangles = 0;
  for (auto& [key, d] : sides) newPoints += pieces(d) - 1;
  for (int t = 0; t < 8; ++t) {
    int outline = 0;
    for (int k = 0; k < 3; ++k) {
      int a = index[3 * t + k], b = index[3 * t + (k + 1) % 3];
      outline += pieces(sides[{std::min(a, b), std::max(a, b)}]);
    }
    // A triangle whose outline has n pieces is an n-sided polygon and fills with n - 2 triangles:
    // 6 - 2 = 4 here, 32 in all.
    triangles += outline - 2;
  }
  processor_->Refine(0);
  EXPECT_EQ(processor_->m_points.GetCount(), 6 + newPoints);
  EXPECT_EQ(Triangles(), triangles);
  processor_->CountEdgeUses();
  for (POSITION pos = processor_->m_edges.GetHeadPosition(); pos;) {
    auto* e = static_cast<CBoolEdge*>(processor_->m_edges.GetNext(pos));
    if (e->m_editCount1) EXPECT_EQ(e->m_editCount1, 2);  // no crack: every side between two triangles
  }
  const std::vector<double> refined = Positions();
  doc_.Undo();
  EXPECT_EQ(Positions(), before);
  EXPECT_EQ(Triangles(), 8);
  doc_.Redo();
  EXPECT_EQ(Positions(), refined);
  EXPECT_EQ(Triangles(), triangles);
}

TEST_F(MeshRefineTest, SelectedTrianglesGetCentresAndUnselectedEdgesNothing) {
  Open(MakeGrid());
  SelectSources({0});
  const INT_PTR steps = doc_.m_pUndoList->GetCount();
  processor_->Refine(2);  // no selected edge
  EXPECT_EQ(Triangles(), 8);
  EXPECT_EQ(processor_->m_points.GetCount(), 9);
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps + 1);  // the snapshot only

  // Points 0, 1 and 4 form one whole triangle. Its centre turns it into three, so 8 - 1 + 3 = 10,
  // and the new point joins the selection as -1.
  SelectSources({0, 1, 4});  // the neighbours share only one side each
  processor_->Refine(4);
  EXPECT_EQ(Triangles(), 10);
  EXPECT_EQ(processor_->m_points.GetCount(), 10);
  std::vector<int> selected = SelectedSources();
  EXPECT_EQ(selected, (std::vector<int>{-1, 0, 1, 4}));
}

TEST_F(MeshRefineTest, AbortLeavesTheMeshAsItWasAndNothingToRedo) {
  std::vector<double> points;
  std::vector<int> index;
  // A strip of 40 quads, with point 2k below and 2k + 1 above. It must be large enough for Refine
  // to poll the abort source at least once.
  for (int k = 0; k < 41; ++k) points.insert(points.end(), {double(k), 0, 0, double(k), 1, 0});
  for (int k = 0; k + 1 < 41; ++k) index.insert(index.end(), {2 * k, 2 * k + 2, 2 * k + 3, -1, 2 * k, 2 * k + 3, 2 * k + 1, -1});
  Open(MakeFaceSet(points, index));
  const std::vector<double> before = Positions();
  const INT_PTR steps = doc_.m_pUndoList->GetCount();
  int polls = 0;
  // Answers yes at the first poll; a count still at 1 afterwards shows that Refine asked no
  // further.
  CProgressDlg::SetAbortSource([&] { return ++polls == 1; });
  processor_->Refine(0);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(Positions(), before);
  EXPECT_EQ(Triangles(), 80);
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps);
  // The cancelled step must not be left for redo, or this call would change the mesh.
  doc_.Redo();
  EXPECT_EQ(Triangles(), 80);
}
