// The boolean operations on two face sets in a window-less document: closed
// and consistently oriented results whose volumes add up, the operation and
// result tables, what stays unchanged (no intersection, abort), undo, the
// chains inside a face, texture coordinates, and the spatial index and edge
// map against the plain nested scans.
#include <cmath>
#include <map>
#include <memory>
#include <random>

#include "studio/modelling/mesh_processor.h"
#include "studio/modelling/progress_dlg.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/mesh_geometry.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

// Builds small face sets by hand, runs CMeshProcessor::BooleanOperation on them in a document
// without windows and checks the geometry that remains. The usual path is BoxMesh or MakeFaces,
// then AddShape to place the mesh under its own group, then Run or a processor of the test's own,
// then Result, which measures the shapes left in the scene together. Codes 0, 1 and 2 give first
// minus second, union and intersection; modes 0, 1 and 2 keep both shapes, the first or the
// second. The pseudo-random generator is seeded just before an operation whose result must repeat,
// and scenes are emptied between the rounds of a loop.
CFaces* MakeFaces(std::vector<double> points, std::vector<std::int32_t> index, int ccw = 1) {
  auto* faces = new CFaces;
  faces->m_pointCount = static_cast<std::int32_t>(points.size() / 3);
  faces->m_points = new double[points.size()];
  std::copy(points.begin(), points.end(), faces->m_points);
  faces->m_coordIndexCount = static_cast<std::int32_t>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::copy(index.begin(), index.end(), faces->m_coordIndex);
  faces->m_ccw = ccw;
  return faces;
}

// A box of the given half sizes as twelve triangles, counter-clockwise from
// outside (clockwise with ccw 0 and the triangles turned).
CFaces* BoxMesh(double hx, double hy, double hz, int ccw = 1) {
  // Corners 0 to 3 run round the face at -hz and 4 to 7 lie above them at +hz. Twelve triangles of
  // three corners and a -1 make 48 entries, a number the undo test relies on.
  std::vector<std::int32_t> index = {0, 3, 2, -1, 0, 2, 1, -1, 4, 5, 6, -1, 4, 6, 7, -1, 0, 1, 5, -1, 0, 5, 4, -1,
                                     2, 3, 7, -1, 2, 7, 6, -1, 1, 2, 6, -1, 1, 6, 5, -1, 0, 4, 7, -1, 0, 7, 3, -1};
  // Swapping the first and third corner turns a triangle, 0 3 2 into 2 3 0. Together with m_ccw 0
  // this describes the same solid.
  if (!ccw)
    for (size_t k = 0; k + 3 < index.size(); k += 4) std::swap(index[k], index[k + 2]);
  return MakeFaces({-hx, -hy, -hz, hx, -hy, -hz, hx, hy, -hz, -hx, hy, -hz, -hx, -hy, hz, hx, -hy, hz, hx, hy, hz, -hx, hy, hz},
                   index, ccw);
}

// Points and Index return copies, so a snapshot taken before an operation stays valid when the
// face set's arrays change.
std::vector<double> Points(const CFaces* f) { return {f->m_points, f->m_points + 3 * f->m_pointCount}; }
std::vector<std::int32_t> Index(const CFaces* f) { return {f->m_coordIndex, f->m_coordIndex + f->m_coordIndexCount}; }

struct Surface {
  CFaces* faces;
  double matrix[12];
};

// Signed volume (with each face set's ccw) of the surfaces in world
// coordinates, and whether together they are closed and consistently
// oriented: each directed edge once and its reverse once.
struct Measure {
  double volume = 0;
  bool closed = true;
  int triangles = 0;
};

Measure MeasureOf(const std::vector<Surface>& surfaces) {
  Measure m;
  // One table of places serves all surfaces passed in, so two face sets that meet along a curve
  // can close each other. Places are told apart on a grid of 1e-6: 0.25 becomes 250000.
  std::map<std::array<long long, 3>, int> ids;
  auto id = [&](const double* p) {
    std::array<long long, 3> key;
    for (int i = 0; i < 3; ++i) key[i] = std::llround(p[i] * 1e6);
    return ids.emplace(key, static_cast<int>(ids.size())).first->second;
  };
  std::map<std::pair<int, int>, int> directed;
  for (const Surface& s : surfaces) {
    const CFaces* f = s.faces;
    std::vector<int> run;
    for (int k = 0; k < f->m_coordIndexCount; ++k) {
      if (f->m_coordIndex[k] >= 0) {
        run.push_back(f->m_coordIndex[k]);
        // Corners gather until a -1 ends the face; corners after the last -1 are not measured.
        continue;
      }
      if (!f->m_ccw) std::reverse(run.begin(), run.end());
      std::vector<std::array<double, 3>> w;
      std::vector<int> ring;
      for (int i : run) {
        std::array<double, 3> p;
        TransformPoint(s.matrix, f->m_points + 3 * i, p.data());
        w.push_back(p);
        ring.push_back(id(p.data()));
      }
      // Adds signed tetrahedra from the origin, with the face fanned from its first corner. For a
      // closed surface the sum is the enclosed volume, positive when the faces are
      // counter-clockwise from outside once m_ccw is applied.
      for (size_t i = 1; i + 1 < w.size(); ++i) {
        const double* a = w[0].data();
        const double* b = w[i].data();
        const double* c = w[i + 1].data();
        m.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
        ++m.triangles;
      }
      for (size_t i = 0; i < ring.size(); ++i) ++directed[{ring[i], ring[(i + 1) % ring.size()]}];
      run.clear();
    }
  }
  // A missing reverse means a hole, and a count above one means a doubled or wrongly turned face.
  // With no surfaces there are no edges, so the result is closed with volume 0; tests therefore
  // check the shape count or the volume too.
  for (auto& [edge, count] : directed) {
    auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) m.closed = false;
  }
  return m;
}

class MeshBoolean : public UndoDocTest {
 protected:
  void TearDown() override {
    // The abort source is set through a static call and outlives the test, while the one set below
    // refers to a test's local counters. It has to be gone before another operation polls it.
    CProgressDlg::SetAbortSource(nullptr);
    UndoDocTest::TearDown();
  }
  // Places the geometry by a translation in entries 9 to 11 of the matrix. Vertices stay in local
  // coordinates, so measuring has to go through World.
  CShape* AddShape(CNode__* geometry, const char* name, double x, double y, double z) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    matrix[10] = y;
    matrix[11] = z;
    auto* shape = new CShape(geometry, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    shape->m_strDefName = name;
    new CGroup(matrix, Ground(), shape);
    doc_.SelectNode(shape, true, true, true, true);
    return shape;
  }
  static CFaces* FacesOf(CShape* s) { return static_cast<CFaces*>(s->m_pGeometry); }
  // Finds the shapes still in the scene under the ground group. The returned vector is a snapshot,
  // which lets callers delete nodes while looping over it.
  std::vector<CShape*> Shapes() {
    CObList list(10);
    doc_.CollectNodesOfKind(kNodeShape, list, Ground());
    std::vector<CShape*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CShape*>(list.GetNext(pos)));
    return out;
  }
  Surface World(CShape* s) {
    Surface surface{FacesOf(s), {}};
    GetNodeWorldMatrixForTest(FacesOf(s), surface.matrix);
    return surface;
  }
  // Two boxes overlapping in a corner, the operation run with the seed.
  std::pair<CShape*, CShape*> Run(int code, int mode, CFaces* a = nullptr, CFaces* b = nullptr) {
    // The second box starts at 0, 0.2 and -0.1 on the three axes and the first ends at 1, so they
    // overlap in 1 x 0.8 x 1.1 = 0.88.
    CShape* first = AddShape(a ? a : BoxMesh(1, 1, 1), "A", 0, 0, 0);
    CShape* second = AddShape(b ? b : BoxMesh(1, 1, 1), "B", 1, 1.2, 0.9);
    SeedPseudoRandom(7);
    CMeshProcessor processor(&doc_);
    EXPECT_EQ(processor.BooleanOperation(FacesOf(first), FacesOf(second), code, mode), 1);
    // With mode 1 or 2 one of these two is no longer in the scene, so a caller should read only
    // the shape its mode keeps.
    return {first, second};
  }
  Measure Result() {
    std::vector<Surface> surfaces;
    for (CShape* s : Shapes()) surfaces.push_back(World(s));
    return MeasureOf(surfaces);
  }
};

TEST_F(MeshBoolean, ClosedResultsWhoseVolumesAddUp) {
  // The corner overlap of two boxes of volume 8: 1 x 0.8 x 1.1.
  double volume[3];
  for (int code = 0; code < 3; ++code) {
    SCOPED_TRACE(code);
    Run(code, 1);
    Measure m = Result();
    EXPECT_TRUE(m.closed);
    EXPECT_EQ(Shapes().size(), 1u);
    volume[code] = m.volume;
    // Empties the scene, since Result measures whatever is in it and the next code adds two new
    // boxes.
    for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
  }
  const double difference = volume[0], together = volume[1], common = volume[2];
  // The overlap is compared loosely with the ideal 0.88, while the sums, which compare results
  // with one another, must hold to a thousandth of 16 and of 8.
  EXPECT_NEAR(common, 0.88, 0.05);
  EXPECT_NEAR(together + common, 16.0, 16e-3);
  EXPECT_NEAR(difference, 8.0 - common, 8e-3);
}

TEST_F(MeshBoolean, ResultModesAndWinding) {
  struct Case {
    int code, mode;
    size_t shapes;
    const char* kept;
    int ccwA, ccwB;
  } cases[] = {{1, 0, 2, "", 1, 1}, {2, 0, 2, "", 0, 0}, {0, 2, 1, "B", 1, 1}, {2, 1, 1, "A", 0, 1}};
  // Intersections come out with m_ccw 0 although both operands went in with 1. In a case that
  // keeps one shape, the winding column of the deleted one is not read.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.mode);
    auto [a, b] = Run(c.code, c.mode);
    std::vector<CShape*> shapes = Shapes();
    ASSERT_EQ(shapes.size(), c.shapes);
    // Two face sets meet along curves turned apart by the jitter: each is
    // checked for its winding only.
    if (c.shapes == 1) {
      EXPECT_EQ(shapes[0]->m_strDefName, c.kept);
      EXPECT_TRUE(Result().closed);
    }
    // The deleted shape's face set must not be read, so its winding is checked only when the mode
    // keeps it.
    if (c.shapes == 2 || std::string(c.kept) == "A") EXPECT_EQ(FacesOf(a)->m_ccw, c.ccwA);
    if (c.shapes == 2 || std::string(c.kept) == "B") EXPECT_EQ(FacesOf(b)->m_ccw, c.ccwB);
    for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
  }
}

TEST_F(MeshBoolean, ReferencesToTheDeletedShapeMoveToTheKeptOne) {
  CShape* a = AddShape(BoxMesh(1, 1, 1), "A", 0, 0, 0);
  CShape* b = AddShape(BoxMesh(1, 1, 1), "B", 1, 1.2, 0.9);
  auto* ref = new CRef;
  ref->m_pTarget = b;
  Ground()->AddChild(ref);
  SeedPseudoRandom(7);
  CMeshProcessor processor(&doc_);
  // Union with mode 1 deletes B's shape while the reference still targets it; unless it is moved,
  // it would point to a node outside the scene.
  processor.BooleanOperation(FacesOf(a), FacesOf(b), 1, 1);
  EXPECT_EQ(ref->m_pTarget, a);
}

TEST_F(MeshBoolean, QuadrilateralFacesAreCutLikeTriangles) {
  // The box of half size 1 as six quadrilaterals.
  CFaces* quads = MakeFaces({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1},
                            {0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1, 2, 3, 7, 6, -1, 1, 2, 6, 5, -1, 0, 4, 7, 3, -1});
  // Fanned from its first corner, a quadrilateral gives the two triangles BoxMesh lists, 0 3 2 1
  // becoming 0 3 2 and 0 2 1. Both runs also use the same seed, so the volumes can be held to
  // 1e-6.
  Run(1, 1, quads);
  Measure fromQuads = Result();
  for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
  Run(1, 1);
  Measure fromTriangles = Result();
  EXPECT_TRUE(fromQuads.closed);
  EXPECT_NEAR(fromQuads.volume, fromTriangles.volume, 1e-6);
}

TEST_F(MeshBoolean, AnOperandWoundClockwiseGivesTheSameSolid) {
  // Triangles turned clockwise and m_ccw 0 cancel out, so the solid is the one the second run
  // uses.
  Run(1, 1, BoxMesh(1, 1, 1, 0));
  Measure turned = Result();
  for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
  Run(1, 1);
  Measure plain = Result();
  EXPECT_TRUE(turned.closed);
  EXPECT_NEAR(turned.volume, plain.volume, 1e-6);
}

TEST_F(MeshBoolean, NothingChangesWithoutIntersectionOrOnAbort) {
  // Apart, one inside the other, and an abort at each poll in turn.
  for (double offset : {5.0, 0.0}) {
    // At offset 5 the boxes are apart; at 0 the small one, of half size 0.3, lies wholly inside.
    // In neither case do the surfaces cross.
    CShape* a = AddShape(BoxMesh(1, 1, 1), "A", 0, 0, 0);
    CShape* b = AddShape(BoxMesh(0.3, 0.3, 0.3), "B", offset, 0, 0);
    const std::vector<double> before = Points(FacesOf(a));
    const size_t steps = panels_.steps.size();
    CMeshProcessor processor(&doc_);
    // The operation returns 1 even when it changes nothing, so the points and the number of undo
    // steps have to show it.
    EXPECT_EQ(processor.BooleanOperation(FacesOf(a), FacesOf(b), 1, 0), 1);
    EXPECT_EQ(Points(FacesOf(a)), before);
    EXPECT_EQ(panels_.steps.size(), steps);
    for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
  }
  // Aborts one poll later in each round until a run ends with fewer than k polls. This tries the
  // polls one by one, the last included, without the test knowing how many there are.
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    int polls = 0;
    // Answers yes once, at poll k, and no afterwards, so the operation has to act on that single
    // answer.
    CProgressDlg::SetAbortSource([&] { return ++polls == k; });
    CShape* a = AddShape(BoxMesh(1, 1, 1), "A", 0, 0, 0);
    CShape* b = AddShape(BoxMesh(1, 1, 1), "B", 1, 1.2, 0.9);
    const std::vector<double> pa = Points(FacesOf(a)), pb = Points(FacesOf(b));
    const std::vector<std::int32_t> ia = Index(FacesOf(a));
    SeedPseudoRandom(7);
    CMeshProcessor processor(&doc_);
    EXPECT_EQ(processor.BooleanOperation(FacesOf(a), FacesOf(b), 1, 1), 1);
    if (polls < k) break;  // finished before the k-th poll
    EXPECT_EQ(Points(FacesOf(a)), pa);
    EXPECT_EQ(Index(FacesOf(a)), ia);
    EXPECT_EQ(Points(FacesOf(b)), pb);
    EXPECT_EQ(Shapes().size(), 2u);
    for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
    // Ends the test if the polls never run out, as the loop has no other bound.
    ASSERT_LT(k, 1000);
  }
}

TEST_F(MeshBoolean, UndoRestoresTheOperandsAndTheDeletedShape) {
  const size_t steps = panels_.steps.size();
  auto [a, b] = Run(1, 1);
  (void)b;
  const size_t recorded = panels_.steps.size() - steps;
  // At least two steps are expected, since the union changes A's face set and also deletes B's
  // shape.
  ASSERT_GE(recorded, 2u);
  for (size_t i = 0; i < recorded; ++i) doc_.Undo();
  std::vector<CShape*> shapes = Shapes();
  ASSERT_EQ(shapes.size(), 2u);
  // 48 entries are the twelve triangles of an uncut box, so both operands are back in full.
  for (CShape* s : shapes) EXPECT_EQ(Index(FacesOf(s)).size(), 48u);
}

TEST_F(MeshBoolean, AFaceCrossedOnlyInsideIsBridgedToItsBoundary) {
  // A thin bar through the middle of the big box's top and bottom: each
  // of those faces is crossed in its interior only.
  for (int code = 0; code < 3; ++code) {
    SCOPED_TRACE(code);
    CShape* a = AddShape(BoxMesh(2, 2, 2), "A", 0, 0, 0);
    // The bar covers x 0.7 to 1.1 and z -0.1 to 0.3. That misses the diagonals of the top and
    // bottom faces, where x = -z and x = z, so its outline falls inside one triangle of each and
    // touches no edge.
    CShape* b = AddShape(BoxMesh(0.2, 3, 0.2), "B", 0.9, 0, 0.1);
    SeedPseudoRandom(3);
    CMeshProcessor processor(&doc_);
    processor.BooleanOperation(FacesOf(a), FacesOf(b), code, 1);
    Measure m = Result();
    EXPECT_TRUE(m.closed);
    // The bar holds 0.96, of which 0.64 lies inside the big box. The expected volumes are
    // therefore 63.36 for the difference, 64.32 for the union and 0.64 for the intersection.
    const double bar = 0.4 * 6 * 0.4, inside = 0.4 * 4 * 0.4;
    const double expected[3] = {64 - inside, 64 + bar - inside, inside};
    EXPECT_NEAR(m.volume, expected[code], expected[code] * 1e-3 + 2e-3);
    for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
  }
}

TEST_F(MeshBoolean, TexCoordAtCornersAndInside) {
  CMeshProcessor processor(nullptr);
  // Set by hand because AddTriangle and PrepareFaces are called here without BooleanOperation.
  processor.m_booleanMode = 1;
  const double p[3][3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  const float uv[6] = {0.1f, 0.2f, 0.9f, 0.2f, 0.1f, 0.8f};
  CBoolFace* face = processor.AddTriangle(processor.AddPoint(p[0]), processor.AddPoint(p[1]), processor.AddPoint(p[2]),
                                          1, nullptr, uv, 0, 1, 2);
  processor.PrepareFaces(processor.m_faces1);
  ASSERT_EQ(processor.m_faces1.GetCount(), 1);
  float u, v;
  // A point about 4e-8 from the second corner has to give that corner's texture coordinates.
  const double nearCorner[3] = {2 - 3e-8, 2e-8, 0};
  CBoolFace::TexCoordAt(face, nearCorner, u, v);
  EXPECT_NEAR(u, 0.9f, 1e-7);
  EXPECT_NEAR(v, 0.2f, 1e-7);
  const double inside[3] = {0.5, 0.5, 0};
  CBoolFace::TexCoordAt(face, inside, u, v);
  // The point lies a quarter of the way along both edges from the first corner, 0.5 of 2, so u is
  // 0.1 + 0.8 x 0.25 = 0.3 and v is 0.2 + 0.6 x 0.25 = 0.35.
  EXPECT_NEAR(u, 0.1 + 0.8 * 0.25, 1e-6);
  EXPECT_NEAR(v, 0.2 + 0.6 * 0.25, 1e-6);
}

TEST_F(MeshBoolean, NewVerticesGetInterpolatedTextureCoordinates) {
  CFaces* a = BoxMesh(1, 1, 1);
  // Texture coordinates from x and y, so that each corner's is known.
  a->m_texCoordCount = 8;
  a->m_texCoords = new double[16];
  for (int i = 0; i < 8; ++i) {
    // Maps -1 to 0 and 1 to 1. The rule is linear in x and y, so it also predicts the value at a
    // vertex created by the cut: x = 0.5 must give u = 0.75.
    a->m_texCoords[2 * i] = (a->m_points[3 * i] + 1) / 2;
    a->m_texCoords[2 * i + 1] = (a->m_points[3 * i + 1] + 1) / 2;
  }
  a->m_texCoordIndexCount = a->m_coordIndexCount;
  a->m_texCoordIndex = new std::int32_t[a->m_coordIndexCount];
  std::copy(a->m_coordIndex, a->m_coordIndex + a->m_coordIndexCount, a->m_texCoordIndex);
  CFaces* b = BoxMesh(1, 1, 1);
  b->m_texCoordCount = 8;
  b->m_texCoords = new double[16]();
  b->m_texCoordIndexCount = b->m_coordIndexCount;
  b->m_texCoordIndex = new std::int32_t[b->m_coordIndexCount];
  std::copy(b->m_coordIndex, b->m_coordIndex + b->m_coordIndexCount, b->m_texCoordIndex);
  // Mode 0 leaves A and B with their own face sets, so A's can be examined without B's zero
  // coordinates mixed in.
  auto [sa, sb] = Run(1, 0, a, b);
  (void)sb;
  CFaces* f = FacesOf(sa);
  ASSERT_EQ(f->m_texCoordIndexCount, f->m_coordIndexCount);
  // On the top face (z = 1) of A the coordinate follows (x + 1) / 2, (y + 1) / 2.
  int checked = 0;
  for (int k = 0; k < f->m_coordIndexCount; ++k) {
    // The two index arrays run in parallel: entry k of one belongs to entry k of the other, which
    // the length check above makes possible to read.
    const int c = f->m_coordIndex[k], t = f->m_texCoordIndex[k];
    if (c < 0) continue;
    const double* q = f->m_points + 3 * c;
    if (std::fabs(q[2] - 1) > 1e-9) continue;
    EXPECT_NEAR(f->m_texCoords[2 * t], (q[0] + 1) / 2, 1e-5);
    EXPECT_NEAR(f->m_texCoords[2 * t + 1], (q[1] + 1) / 2, 1e-5);
    ++checked;
  }
  // Shows that the loop really compared something, since it skips vertices off the top face.
  EXPECT_GT(checked, 4);
}

TEST_F(MeshBoolean, HostileMeshesNeitherCrashNorHang) {
  // Degenerate and duplicate triangles, a coincident operand, an open surface.
  std::vector<std::pair<CFaces*, CFaces*>> pairs;
  {
    CFaces* a = BoxMesh(1, 1, 1);
    // The first triangle has its corners on one line and the second repeats a corner. The third
    // and fourth are the same, and the fifth covers the same place through point 0, which
    // coincides with point 3.
    CFaces* dup = MakeFaces({0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 0},
                            {0, 1, 2, -1, 0, 0, 1, -1, 3, 4, 5, -1, 3, 4, 5, -1, 0, 4, 5, -1});
    pairs.push_back({a, dup});
  }
  pairs.push_back({BoxMesh(1, 1, 1), BoxMesh(1, 1, 1)});
  {
    CFaces* open = BoxMesh(1, 1, 1);
    // Only the count is cut, from 48 entries to 40, which leaves the side at x = -1 open.
    open->m_coordIndexCount = 40;  // two triangles short
    pairs.push_back({open, BoxMesh(0.5, 2, 0.5)});
  }
  pairs.push_back({MakeFaces({}, {}), BoxMesh(1, 1, 1)});
  for (auto [a, b] : pairs)
    for (int code = 0; code < 3; ++code)
      for (int mode = 0; mode < 3; ++mode) {
        // Each run works on copies, because the operation alters its operands and a pair is used
        // for nine combinations of code and mode. The originals are deleted after the loops.
        CShape* sa = AddShape(new CFaces(a, nullptr, 0), "A", 0, 0, 0);
        CShape* sb = AddShape(new CFaces(b, nullptr, 0), "B", 0.1, 0.2, 0.3);
        SeedPseudoRandom(code * 3 + mode + 1);
        CMeshProcessor processor(&doc_);
        EXPECT_EQ(processor.BooleanOperation(FacesOf(sa), FacesOf(sb), code, mode), 1);
        for (CShape* s : Shapes()) {
          const CFaces* f = FacesOf(s);
          for (int k = 0; k < f->m_coordIndexCount; ++k) ASSERT_LT(f->m_coordIndex[k], f->m_pointCount);
          doc_.DeleteNode(s, true, true, 8);
        }
      }
  for (auto [a, b] : pairs) {
    delete a;
    delete b;
  }
}

TEST_F(MeshBoolean, AnOpenSurfaceOfMorePointsThanSixteenBitsHold) {
  const int n = 260;  // 67,600 points
  std::vector<double> points;
  std::vector<std::int32_t> index;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      points.push_back(-2 + 4.0 * i / (n - 1));
      points.push_back(-2 + 4.0 * j / (n - 1));
      points.push_back(0.05 * std::sin(i * 0.3) * std::cos(j * 0.2));
    }
  for (int i = 0; i + 1 < n; ++i)
    for (int j = 0; j + 1 < n; ++j) {
      // Corner a is at row i, column j, and b is the same column one row on. The first cell gives
      // 0 260 261 and 0 261 1, and the largest index is 67599, which sixteen bits would wrap to
      // 2063.
      const int a = i * n + j, b = a + n;
      index.insert(index.end(), {a, b, b + 1, -1, a, b + 1, a + 1, -1});
    }
  CShape* sheet = AddShape(MakeFaces(points, index), "Sheet", 0, 0, 0);
  CShape* box = AddShape(BoxMesh(0.3, 0.3, 0.3), "Box", 0.1, 0.2, 0);
  SeedPseudoRandom(4);
  CMeshProcessor processor(&doc_);
  // The box removes about 39 x 39 = 1521 of the 67,600 points, so some 66,000 should remain, still
  // above the 65,536 checked at the end.
  EXPECT_EQ(processor.BooleanOperation(FacesOf(sheet), FacesOf(box), 0, 0), 1);
  for (CShape* s : {sheet, box}) {
    const CFaces* f = FacesOf(s);
    ASSERT_GT(f->m_coordIndexCount, 0);
    for (int k = 0; k < f->m_coordIndexCount; ++k) ASSERT_LT(f->m_coordIndex[k], f->m_pointCount);
  }
  // The sheet keeps its faces outside the box.
  EXPECT_GT(FacesOf(sheet)->m_pointCount, 65536);
}

TEST_F(MeshBoolean, TheIndexAndTheEdgeMapGiveTheNestedScansResults) {
  std::mt19937 random(12345);
  std::uniform_real_distribution<double> coordinate(-1, 1);
  // Makes n loose triangles that share no points, each scattered by up to 0.4 round a random
  // centre, so the surfaces are open and cross at arbitrary places.
  auto soup = [&](int n, double shift) {
    std::vector<double> points;
    std::vector<std::int32_t> index;
    for (int t = 0; t < n; ++t) {
      const double c[3] = {coordinate(random) + shift, coordinate(random), coordinate(random)};
      for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) points.push_back(c[i] + 0.4 * coordinate(random));
        index.push_back(3 * t + k);
      }
      index.push_back(-1);
    }
    return MakeFaces(points, index);
  };
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    // Odd rounds use a box as second operand. As the code is round % 3, six rounds run each code
    // once against a soup and once against a box.
    std::unique_ptr<CFaces> a(soup(60, 0)), b(round % 2 ? BoxMesh(0.7, 0.6, 0.8) : soup(60, 0.3));
    std::vector<std::vector<double>> points;
    std::vector<std::vector<std::int32_t>> indices;
    std::vector<std::pair<int, int>> logs[2];
    for (int nested = 0; nested < 2; ++nested) {
      CShape* sa = AddShape(new CFaces(a.get(), nullptr, 0), "A", 0, 0, 0);
      CShape* sb = AddShape(new CFaces(b.get(), nullptr, 0), "B", 0, 0, 0);
      // Both passes start from the same seed and from fresh copies, so a difference can come only
      // from the way pairs and edges are looked up.
      SeedPseudoRandom(round + 1);
      CMeshProcessor processor(&doc_);
      processor.m_nestedScans = nested;
      processor.m_pairLog = &logs[nested];
      processor.BooleanOperation(FacesOf(sa), FacesOf(sb), round % 3, 0);
      for (CShape* s : {sa, sb}) {
        // The first pass fills entries 0 and 1 with A and B, the second 2 and 3, hence the
        // comparison of 0 with 2 and 1 with 3. Mode 0 keeps both shapes so that both can be read.
        points.push_back(Points(FacesOf(s)));
        indices.push_back(Index(FacesOf(s)));
      }
      for (CShape* s : Shapes()) doc_.DeleteNode(s, true, true, 8);
    }
    // Two empty logs would be equal too, so the pass must have logged some pairs.
    EXPECT_FALSE(logs[0].empty());
    // The logs are compared in order, so the index must deliver its pairs in the same sequence as
    // the scans, not merely the same set.
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(points[0], points[2]);
    EXPECT_EQ(points[1], points[3]);
    EXPECT_EQ(indices[0], indices[2]);
    EXPECT_EQ(indices[1], indices[3]);
  }
}

}  // namespace
