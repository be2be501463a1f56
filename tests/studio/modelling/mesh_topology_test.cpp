// The mesh editor's topology commands: what each one does to the triangles,
// that its undo step gives the exact mesh back, and that hostile selections
// leave a consistent mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "studio/document/undo_records.h"
#include "tests/studio/modelling/mesh_editor_support.h"

namespace {

// A hexagonal bipyramid: ring points 0..5 in z = 0, apex 6 above, 7 below;
// twelve triangles facing outwards.
CFaces* MakeBipyramid() {
  std::vector<double> points;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    points.insert(points.end(), {std::cos(a), std::sin(a), 0.0});
  }
  points.insert(points.end(), {0, 0, 1, 0, 0, -1});
  std::vector<int> index;
  for (int k = 0; k < 6; ++k) {
    const int n = (k + 1) % 6;
    index.insert(index.end(), {k, n, 6, -1, n, k, 7, -1});
  }
  std::vector<double> tex;
  std::vector<int> texIndex;
  for (int k = 0; k < 8; ++k) tex.insert(tex.end(), {0.1 * k, 1 - 0.1 * k});
  for (int i : index) texIndex.push_back(i);
  return MakeFaceSet(points, index, tex, texIndex);
}

// Three triangles on one edge (0-1), none of them closed: a non-manifold fan.
CFaces* MakeBook() {
  return MakeFaceSet({0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0, 0.5, 0, 1},
                     {0, 1, 2, -1, 1, 0, 3, -1, 0, 1, 4, -1});
}

struct Corner {
  double pos[3];
  float uv[2];
  bool operator==(const Corner& o) const {
    return std::equal(pos, pos + 3, o.pos) && uv[0] == o.uv[0] && uv[1] == o.uv[1];
  }
};

}  // namespace

class MeshTopologyTest : public MeshEditorTest {
 protected:
  // The mesh as it stands: per face, per corner, the start position and the
  // texture coordinate.
  std::vector<std::vector<Corner>> Mesh() {
    std::vector<std::vector<Corner>> out;
    for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
      auto* f = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
      out.emplace_back();
      for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;) {
        auto* e = static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c));
        Corner corner{};
        CopyVector(3, e->StartPoint()->m_pos, corner.pos);
        corner.uv[0] = e->m_u, corner.uv[1] = e->m_v;
        out.back().push_back(corner);
      }
    }
    return out;
  }
  // Directed corner uses: each pair (start, end) and how often it occurs.
  std::map<std::pair<const void*, const void*>, int> DirectedUses() {
    std::map<std::pair<const void*, const void*>, int> uses;
    for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
      auto* f = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
      for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;) {
        auto* e = static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c));
        ++uses[{e->StartPoint(), e->EndPoint()}];
      }
    }
    return uses;
  }
  // Corners whose edge is not run the other way by exactly one other corner.
  int BoundaryCorners() {
    auto uses = DirectedUses();
    int open = 0;
    for (auto& [key, n] : uses) {
      auto back = uses.find({key.second, key.first});
      if (n != 1 || back == uses.end() || back->second != 1) open += n;
    }
    return open;
  }
  // Every face is a closed chain of corners on edges and points the
  // processor holds, and the mesh writes back with indices in range.
  void ExpectConsistent() {
    std::unordered_set<const void*> points, edges, corners;
    for (POSITION pos = processor_->m_points.GetHeadPosition(); pos;) points.insert(processor_->m_points.GetNext(pos));
    for (POSITION pos = processor_->m_edges.GetHeadPosition(); pos;) {
      auto* e = static_cast<CBoolEdge*>(processor_->m_edges.GetNext(pos));
      edges.insert(e);
      ASSERT_TRUE(points.count(e->m_start) && points.count(e->m_end));
    }
    for (POSITION pos = processor_->m_dirEdges.GetHeadPosition(); pos;)
      corners.insert(processor_->m_dirEdges.GetNext(pos));
    for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
      auto* f = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
      ASSERT_TRUE(f->IsClosedLoop());
      for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;) {
        auto* e = static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c));
        ASSERT_TRUE(corners.count(e));
        ASSERT_TRUE(edges.count(e->m_edge));
      }
    }
    for (POSITION pos = processor_->m_selection.GetHeadPosition(); pos;)
      ASSERT_TRUE(points.count(processor_->m_selection.GetNext(pos)));
    processor_->WriteBack(faces_, 0);
    for (int k = 0; k < faces_->m_coordIndexCount; ++k)
      ASSERT_LT(faces_->m_coordIndex[k], faces_->m_pointCount);
  }
  // The start points of a face's corners.
  static std::vector<CBoolPoint*> PointsOf(CBoolFace* f) {
    std::vector<CBoolPoint*> out;
    for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;)
      out.push_back(static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c))->StartPoint());
    return out;
  }
  CBoolFace* LastFace() { return static_cast<CBoolFace*>(processor_->m_faces1.GetTail()); }
  std::vector<CBoolPoint*> Sources(std::vector<int> indices) {
    std::vector<CBoolPoint*> out;
    for (int i : indices) out.push_back(Source(i));
    return out;
  }
};

TEST_F(MeshTopologyTest, DeleteAdjacentTakesTheFanAndDeleteSelectedNeedsWholeTriangles) {
  Open(MakeGrid());
  SelectSources({4});
  processor_->DeleteTriangles(0);
  EXPECT_EQ(Triangles(), 8);
  SelectSources({4});
  processor_->DeleteTriangles(1);
  EXPECT_EQ(Triangles(), 2);  // the six triangles at the centre went
  EXPECT_TRUE(processor_->m_selection.IsEmpty());
  SelectSources({0, 1, 4, 5});
  processor_->DeleteTriangles(0);  // none of the two left is whole
  EXPECT_EQ(Triangles(), 2);
}

TEST_F(MeshTopologyTest, RemovingTheApexOfAClosedFanFillsTheHexagonWithFourTriangles) {
  Open(MakeBipyramid());
  ASSERT_EQ(BoundaryCorners(), 0);
  CBoolPoint* apex = Source(6);
  SelectSources({6});
  processor_->RemoveSelectedVertices();
  EXPECT_EQ(Triangles(), 10);
  EXPECT_EQ(BoundaryCorners(), 0);  // still closed
  for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;)
    for (CBoolPoint* p : PointsOf(static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos)))) EXPECT_NE(p, apex);
  // The strip: (5, 0, 1), (4, 5, 1), (4, 1, 2), (3, 4, 2), each with its points' coordinates.
  std::set<std::set<int>> fill;
  for (POSITION pos = processor_->m_faces1.GetHeadPosition(); pos;) {
    auto* f = static_cast<CBoolFace*>(processor_->m_faces1.GetNext(pos));
    std::set<int> t;
    for (POSITION c = f->m_dirEdges.GetHeadPosition(); c;) {
      auto* e = static_cast<CBoolDirEdge*>(f->m_dirEdges.GetNext(c));
      const int s = e->StartPoint()->m_sourceIndex;
      EXPECT_FLOAT_EQ(e->m_u, float(0.1 * s));
      t.insert(s);
    }
    if (!t.count(7)) fill.insert(t);
  }
  EXPECT_EQ(fill, (std::set<std::set<int>>{{5, 0, 1}, {4, 5, 1}, {4, 1, 2}, {3, 4, 2}}));
  ExpectConsistent();
}

TEST_F(MeshTopologyTest, RemovingABorderVertexDropsTheFacesTheWalkDoesNotReach) {
  Open(MakeGrid());
  // Point 1 on the lower border: the walk starts in (0, 1, 4) and ends at the
  // border at once, so its one-sided polygon goes; (1, 2, 5) and (1, 5, 4) are not reached.
  SelectSources({1});
  processor_->RemoveSelectedVertices();
  EXPECT_EQ(Triangles(), 5);
  ExpectConsistent();
  // Point 4 in the middle is a closed fan of six: its hexagon less the
  // removed corner comes back as triangles.
  Close();
  Open(MakeGrid());
  SelectSources({4});
  processor_->RemoveSelectedVertices();
  EXPECT_EQ(Triangles(), 8 - 6 + 4);
  ExpectConsistent();
}

TEST_F(MeshTopologyTest, PopFaceAddsASideBandAndBreakAwayLeavesAHole) {
  for (int breakAway : {0, 1}) {
    SCOPED_TRACE(breakAway);
    Open(MakeBipyramid());
    // Triangle (0, 1, 6): longest side 1 (the ring side and the slanted ones are sqrt 2).
    std::vector<double> before[3];
    const int corners[3] = {0, 1, 6};
    for (int k = 0; k < 3; ++k) before[k].assign(Source(corners[k])->m_pos, Source(corners[k])->m_pos + 3);
    SelectSources({0, 1, 6});
    processor_->PopFaces(breakAway);
    EXPECT_EQ(Triangles(), breakAway ? 12 : 18);
    EXPECT_EQ(BoundaryCorners(), breakAway ? 6 : 0);
    // The old points stay; the selection is the lifted triangle, moved by
    // half the longest side (sqrt 2 / 2) along the triangle's normal.
    double a[3], b[3], n[3];
    SubtractVectors(3, before[1].data(), before[0].data(), a);
    SubtractVectors(3, before[2].data(), before[0].data(), b);
    CrossProduct(a, b, n);
    NormalizeVector(3, n);
    ASSERT_EQ(processor_->m_selection.GetCount(), 3);
    int k = 0;
    for (POSITION pos = processor_->m_selection.GetHeadPosition(); pos; ++k) {
      auto* p = static_cast<CBoolPoint*>(processor_->m_selection.GetNext(pos));
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(p->m_pos[i], before[k][i] + n[i] * std::sqrt(2.0) / 2, 1e-9);
      EXPECT_EQ(std::vector<double>(Source(corners[k])->m_pos, Source(corners[k])->m_pos + 3), before[k]);
    }
    ExpectConsistent();
    Close();
  }
}

TEST_F(MeshTopologyTest, TurnEdgeSwapsAQuadsDiagonalAndSelectsTheOtherCorners) {
  Open(MakeFaceSet({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -1, 0, 2, 3, -1}));
  SelectSources({0, 2});
  processor_->TurnEdges();
  EXPECT_EQ(SelectedSources(), (std::vector<int>{1, 3}));
  auto uses = DirectedUses();
  EXPECT_TRUE(uses.count({Source(1), Source(3)}) && uses.count({Source(3), Source(1)}));
  EXPECT_FALSE(uses.count({Source(0), Source(2)}) || uses.count({Source(2), Source(0)}));
  EXPECT_EQ(BoundaryCorners(), 4);  // the quad's outline is all that is open
  ExpectConsistent();
  // A selected edge with one face only (the border) turns nothing and records nothing.
  const auto steps = doc_.m_pUndoList->GetCount();
  SelectSources({0, 1});
  processor_->TurnEdges();
  EXPECT_EQ(doc_.m_pUndoList->GetCount(), steps);
}

TEST_F(MeshTopologyTest, FillGapsClosesLoopsAndLeavesAnUnclosedBoundaryAlone) {
  // An open tetrahedron (its base missing) and, apart, a single triangle:
  // both loops close, the triangle's by its back face.
  Open(MakeFaceSet({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 6, 0, 0, 5, 1, 0},
                   {0, 1, 3, -1, 1, 2, 3, -1, 2, 0, 3, -1, 4, 5, 6, -1}));
  processor_->FillGaps();
  EXPECT_EQ(Triangles(), 6);
  EXPECT_EQ(BoundaryCorners(), 0);
  ExpectConsistent();
  Close();
  // The grid's border is one loop of eight sides: six triangles close it.
  Open(MakeGrid());
  processor_->FillGaps();
  EXPECT_EQ(Triangles(), 14);
  EXPECT_EQ(BoundaryCorners(), 0);
  Close();
  // Two triangles running their shared edge the same way: the walk never closes.
  Open(MakeFaceSet({0, 0, 0, 1, 0, 0, 0.5, 1, 0, 0.5, -1, 0}, {0, 1, 2, -1, 0, 1, 3, -1}));
  const auto before = Mesh();
  processor_->FillGaps();
  EXPECT_EQ(Mesh(), before);
}

TEST_F(MeshTopologyTest, CreateTriangleContinuesTheBoundaryItMeets) {
  Open(MakeGrid());
  // Selected 2, 0, 1: the border corner 0 -> 1 runs from the second to the
  // third, so the new triangle is (1, 0, 2).
  SelectSources({2, 0, 1});
  processor_->CreateTriangle();
  ASSERT_EQ(Triangles(), 9);
  EXPECT_EQ(PointsOf(LastFace()), Sources({1, 0, 2}));
  // No border corner between consecutive points: the order as selected.
  SelectSources({0, 8, 6});
  processor_->CreateTriangle();
  ASSERT_EQ(Triangles(), 10);
  EXPECT_EQ(PointsOf(LastFace()), Sources({0, 8, 6}));
  ExpectConsistent();
}

TEST_F(MeshTopologyTest, MirrorCopiesInvertAboutOneAxisAndKeepTheOrderAboutTwo) {
  for (int axes : {1, 2}) {
    SCOPED_TRACE(axes);
    Open(MakeFaceSet({1, 0, 0, 2, 0, 0, 1, 1, 1}, {0, 1, 2, -1}));
    SelectSources({0, 1, 2});
    auto* source = static_cast<CBoolFace*>(processor_->m_faces1.GetHead());
    processor_->ComputeFacePlanes();
    const std::vector<double> normal(source->m_plane, source->m_plane + 3);
    const int flags[3] = {1, axes == 2, 0};
    processor_->MirrorSelectedTriangles(flags, 1);
    ASSERT_EQ(Triangles(), 2);
    CBoolFace* made = LastFace();
    processor_->ComputeFacePlanes();
    // The new normal is the mirror image of the old one.
    EXPECT_NEAR(made->m_plane[0], -normal[0], 1e-12);
    EXPECT_NEAR(made->m_plane[1], axes == 2 ? -normal[1] : normal[1], 1e-12);
    EXPECT_NEAR(made->m_plane[2], normal[2], 1e-12);
    // About two axes the corners keep their order: the images of 0, 1, 2.
    std::vector<CBoolPoint*> image = PointsOf(made);
    if (axes == 2) {
      const double first[3] = {-1, 0, 0};
      EXPECT_EQ(std::vector<double>(image[0]->m_pos, image[0]->m_pos + 3), std::vector<double>(first, first + 3));
    }
    EXPECT_EQ(processor_->m_selection.GetCount(), 3);
    Close();
  }
  // Points on the mirror plane are shared by the copy.
  Open(MakeFaceSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}));
  SelectSources({0, 1, 2});
  const int x[3] = {1, 0, 0};
  processor_->MirrorSelectedTriangles(x, 1);
  EXPECT_EQ(processor_->m_points.GetCount(), 4);
  EXPECT_EQ(BoundaryCorners(), 4);  // the two triangles share the edge 0-2
}

TEST_F(MeshTopologyTest, MergeCollocatedJoinsCopiesUnlessKeepAttributesSeesOtherCoordinates) {
  for (bool ignore : {true, false}) {
    SCOPED_TRACE(ignore);
    Open(MakeFaceSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}));
    SelectSources({0, 1, 2});
    processor_->CopySelectedTriangles(1);  // a copy in place: three new points on the old ones
    ASSERT_EQ(Triangles(), 2);
    // The copy's coordinate at one corner differs by more than the tolerance.
    auto* copy = static_cast<CBoolDirEdge*>(LastFace()->m_dirEdges.GetHead());
    copy->m_u += 1e-3f;
    processor_->MergeCollocatedVertices(ignore);
    std::unordered_set<const void*> used;
    for (auto& [key, n] : DirectedUses()) used.insert(key.first);
    EXPECT_EQ(used.size(), ignore ? 3u : 4u);
    EXPECT_EQ(processor_->m_selection.GetCount(), 3);  // restored by position
    ExpectConsistent();
    Close();
  }
}

TEST_F(MeshTopologyTest, InvertTwiceGivesTheMeshBackAndOnceKeepsEachPointsCoordinate) {
  Open(MakeBipyramid());
  const auto before = Mesh();
  SelectSources({0, 1, 6});
  processor_->InvertSelectedTriangles();
  const auto once = Mesh();
  EXPECT_NE(once, before);
  for (auto& face : once)
    for (auto& c : face) {
      // Ring point k sits at angle k * 60 degrees; its coordinate is (0.1 k, 1 - 0.1 k).
      if (c.pos[2] != 0) continue;
      const int k = static_cast<int>(std::lround(std::atan2(c.pos[1], c.pos[0]) / (M_PI / 3) + 6)) % 6;
      EXPECT_FLOAT_EQ(c.uv[0], float(0.1 * k));
    }
  EXPECT_EQ(BoundaryCorners(), 6);  // one triangle turned against its three neighbours
  processor_->InvertSelectedTriangles();
  EXPECT_EQ(Mesh(), before);
}

TEST_F(MeshTopologyTest, EveryCommandsUndoRestoresTheExactMesh) {
  struct Case {
    const char* name;
    std::vector<int> selection;
    std::function<void(CMeshProcessor*)> run;
    bool openFirst = false;  // a triangle deleted (and its step kept) before
  };
  const int x[3] = {1, 0, 0};
  const std::vector<Case> cases = {
      {"delete selected", {0, 1, 6}, [](CMeshProcessor* p) { p->DeleteTriangles(0); }},
      {"delete adjacent", {6}, [](CMeshProcessor* p) { p->DeleteTriangles(1); }},
      {"remove vertex", {6, 0}, [](CMeshProcessor* p) { p->RemoveSelectedVertices(); }},
      {"pop", {0, 1, 6}, [](CMeshProcessor* p) { p->PopFaces(0); }},
      {"break away", {0, 1, 6}, [](CMeshProcessor* p) { p->BreakAwayFaces(); }},
      {"turn edge", {0, 6}, [](CMeshProcessor* p) { p->TurnEdges(); }},
      {"copy", {0, 1, 6}, [](CMeshProcessor* p) { p->CopySelectedTriangles(0); }},
      {"fill gaps", {}, [](CMeshProcessor* p) { p->FillGaps(); }, true},
      {"create", {0, 2, 4}, [](CMeshProcessor* p) { p->CreateTriangle(); }},
      {"merge", {0, 1, 6}, [](CMeshProcessor* p) {
         p->CopySelectedTriangles(1);
         p->MergeCollocatedVertices(1);
       }},
      {"invert", {0, 1, 6}, [](CMeshProcessor* p) { p->InvertSelectedTriangles(); }},
      {"mirror", {0, 1, 6}, [x](CMeshProcessor* p) { p->MirrorSelectedTriangles(x, 0); }},
      {"mirror copy", {0, 1, 6}, [x](CMeshProcessor* p) { p->MirrorSelectedTriangles(x, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(MakeBipyramid());
    if (c.openFirst) {
      SelectSources({0, 1, 6});
      processor_->DeleteTriangles(0);
    }
    const auto before = Mesh();
    SelectSources(c.selection);
    c.run(processor_);
    EXPECT_NE(Mesh(), before);
    // A command of two steps (a copy, then the merge) takes two undos.
    for (int k = 0; k < 2 && Mesh() != before && doc_.CanUndo(); ++k) doc_.Undo();
    EXPECT_EQ(Mesh(), before);
    Close();
  }
}

TEST_F(MeshTopologyTest, HostileSelectionsLeaveAConsistentMesh) {
  const int x[3] = {0, 1, 1};
  const std::vector<std::pair<const char*, std::function<void(CMeshProcessor*)>>> commands = {
      {"delete", [](CMeshProcessor* p) { p->DeleteTriangles(1); }},
      {"remove", [](CMeshProcessor* p) { p->RemoveSelectedVertices(); }},
      {"pop", [](CMeshProcessor* p) { p->PopFaces(0); }},
      {"break", [](CMeshProcessor* p) { p->PopFaces(1); }},
      {"turn", [](CMeshProcessor* p) { p->TurnEdges(); }},
      {"copy", [](CMeshProcessor* p) { p->CopySelectedTriangles(0); }},
      {"fill", [](CMeshProcessor* p) { p->FillGaps(); }},
      {"create", [](CMeshProcessor* p) { p->CreateTriangle(); }},
      {"merge", [](CMeshProcessor* p) { p->MergeCollocatedVertices(0); }},
      {"coplanar", [](CMeshProcessor* p) { p->MergeCoplanarFaces(); }},
      {"invert", [](CMeshProcessor* p) { p->InvertSelectedTriangles(); }},
      {"mirror", [x](CMeshProcessor* p) { p->MirrorSelectedTriangles(x, 1); }},
  };
  const std::vector<std::pair<const char*, std::vector<int>>> selections = {
      {"none", {}}, {"one", {0}}, {"edge", {0, 1}}, {"all", {0, 1, 2, 3, 4}}};
  for (auto& [name, run] : commands)
    for (auto& [what, selection] : selections) {
      SCOPED_TRACE(std::string(name) + " " + what);
      Open(MakeBook());
      SelectSources(selection);
      run(processor_);
      ExpectConsistent();
      Close();
    }
}

TEST_F(MeshTopologyTest, AllOfAMeshOf70000PointsStaysConsistent) {
  // A strip of 35,001 quads: 70,002 points, 70,000 triangles.
  std::vector<double> points;
  for (int k = 0; k < 35001; ++k) points.insert(points.end(), {double(k), 0, 0, double(k), 1, 0});
  std::vector<int> index;
  for (int k = 0; k + 1 < 35001; ++k)
    index.insert(index.end(), {2 * k, 2 * k + 2, 2 * k + 3, -1, 2 * k, 2 * k + 3, 2 * k + 1, -1});
  const std::vector<std::pair<const char*, std::function<void(CMeshProcessor*)>>> commands = {
      {"fill", [](CMeshProcessor* p) { p->FillGaps(); }},
      {"merge", [](CMeshProcessor* p) { p->MergeCollocatedVertices(1); }},
      {"turn", [](CMeshProcessor* p) { p->TurnEdges(); }},
      {"remove", [](CMeshProcessor* p) { p->RemoveSelectedVertices(); }},
  };
  for (auto& [name, run] : commands) {
    SCOPED_TRACE(name);
    Open(MakeFaceSet(points, index));
    processor_->SelectAll(0);
    run(processor_);
    ExpectConsistent();
    Close();
  }
}

// Copy Into New IFS: the selected triangles become a face set of a new
// Shape beside the edited one, the edited mesh stays, and one undo takes
// the new Shape away again (redo brings it back).
TEST_F(MeshTopologyTest, CopyIntoNewFaceSetMakesAShapeThatUndoTakesAway) {
  Open(MakeBipyramid());
  const auto before = Mesh();
  CGroup* owner = doc_.GetGroundGroup();
  auto faceSets = [&] {
    std::vector<CFaces*> out;
    std::function<void(CNode__*)> walk = [&](CNode__* node) {
      if (!node) return;
      if (auto* shape = node->AsShape() ? static_cast<CShape*>(node->AsShape()) : nullptr)
        if (auto* faces = dynamic_cast<CFaces*>(shape->GetShapeGeometry()); faces && faces != faces_) out.push_back(faces);
      if (CGroup* group = node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr)
        for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
          walk(static_cast<CNode__*>(group->m_Children.GetNext(pos)));
    };
    walk(owner);
    return out;
  };
  ASSERT_TRUE(faceSets().empty());
  SelectSources({0, 1, 6});
  processor_->CopyIntoNewFaceSet();
  EXPECT_EQ(Mesh(), before);
  std::vector<CFaces*> made = faceSets();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0]->m_pointCount, 3);
  EXPECT_EQ(made[0]->m_coordIndexCount, 4);
  ASSERT_TRUE(doc_.CanUndo());
  doc_.Undo();
  EXPECT_TRUE(faceSets().empty());
  EXPECT_EQ(Mesh(), before);
  ASSERT_TRUE(doc_.CanRedo());
  doc_.Redo();
  ASSERT_EQ(faceSets().size(), 1u);
  EXPECT_EQ(faceSets()[0]->m_pointCount, 3);
}
