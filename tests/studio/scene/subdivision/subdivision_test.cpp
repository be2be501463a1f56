// The refinement step, the baking and drawing forms of the subdivision, and
// the triangle check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "studio/scene/face_render_data.h"
#include "subdivision_meshes.h"

namespace {

using namespace subdivision_meshes;

double Norm(const double* p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

TEST(SubdivisionStep, OneTriangleGivesSixPointsAndFourTrianglesInOrder) {
  SubdivisionMesh m;
  m.points = {0, 0, 0, 4, 0, 0, 0, 4, 0};
  m.index = {0, 1, 2, -1};
  const SubdivisionMesh before = m;
  // Three edges: the hint is 3 x 1 + 2 x 3.
  EXPECT_EQ(SubdivisionStep(m, 0.0, nullptr), 9);
  ASSERT_EQ(m.points.size(), 18u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m.points[i], before.points[i]);
  // Edge points 3, 4, 5 for the edges (0, 1), (1, 2), (2, 0).
  EXPECT_EQ(m.index, (std::vector<std::int32_t>{3, 4, 5, -1, 1, 4, 3, -1, 2, 5, 4, -1, 0, 3, 5, -1}));
  // Valence 2 at both ends: 7/16 of each end point and 1/8 of the third.
  EXPECT_DOUBLE_EQ(m.points[9], 7.0 / 16 * 4);
  EXPECT_DOUBLE_EQ(m.points[10], 1.0 / 8 * 4);
}

TEST(SubdivisionStep, IcosahedronKeepsItsPointsAndBulgesOutwards) {
  SubdivisionMesh m = Icosahedron(2.0);
  const std::vector<double> old = m.points;
  ASSERT_GT(SubdivisionStep(m, 0.0, nullptr), 0);
  EXPECT_EQ(m.points.size() / 3, 42u);
  EXPECT_EQ(m.index.size() / 4, 80u);
  ASSERT_GT(SubdivisionStep(m, 0.0, nullptr), 0);
  EXPECT_EQ(m.points.size() / 3, 162u);
  EXPECT_EQ(m.index.size() / 4, 320u);
  for (std::size_t i = 0; i < old.size(); ++i) EXPECT_EQ(m.points[i], old[i]);
  // Every new point lies further out than an edge midpoint (about 1.70) and
  // not beyond the sphere by much.
  for (std::size_t p = 12; p < m.points.size() / 3; ++p) {
    EXPECT_GT(Norm(&m.points[3 * p]), 1.75) << p;
    EXPECT_LT(Norm(&m.points[3 * p]), 2.1) << p;
  }
}

TEST(SubdivisionStep, AFlatGridStaysFlatAndKeepsItsPoints) {
  SubdivisionMesh m = Grid(6);
  const std::vector<double> old = m.points;
  for (int level = 0; level < 3; ++level) ASSERT_GT(SubdivisionStep(m, 0.05, nullptr), 0);
  for (std::size_t i = 0; i < old.size(); ++i) EXPECT_EQ(m.points[i], old[i]);
  for (std::size_t p = 0; p < m.points.size() / 3; ++p) EXPECT_NEAR(m.points[3 * p + 2], 0.0, 1e-12);
}

// One raised point of the stencil of the edge between (3, 3) and (4, 3),
// both of valence 6, shows its weight in the new point's height.
TEST(SubdivisionStep, TheTenPointStencilWeighsItsRing) {
  const int n = 8;
  struct Case {
    int i, j;
    double w, expected;
  } cases[] = {
      {3, 3, 0.0, 0.5},       {4, 3, 0.0, 0.5},        // end points
      {4, 4, 0.0, 1.0 / 8},   {3, 2, 0.0, 1.0 / 8},    // wings
      {3, 4, 0.0, -1.0 / 16}, {2, 2, 0.0, -1.0 / 16},  // far points
      {5, 4, 0.0, -1.0 / 16}, {4, 2, 0.0, -1.0 / 16},
      {2, 3, 0.0, 0.0},       {5, 3, 0.0, 0.0},        // opposite points
      {3, 3, 0.1, 0.4},       {4, 4, 0.1, 0.325},     {3, 4, 0.1, -0.1625}, {2, 3, 0.1, 0.1},
  };
  for (const Case& c : cases) {
    SubdivisionMesh m = Grid(n);
    m.points[3 * GridPoint(n, c.i, c.j) + 2] = 1.0;
    ASSERT_GT(SubdivisionStep(m, c.w, nullptr), 0);
    bool found = false;
    for (std::size_t p = n * n; p < m.points.size() / 3; ++p)
      if (std::fabs(m.points[3 * p] - 3.5) < 1e-9 && std::fabs(m.points[3 * p + 1] - 3.0) < 1e-9) {
        EXPECT_NEAR(m.points[3 * p + 2], c.expected, 1e-12) << c.i << "," << c.j << " w " << c.w;
        found = true;
      }
    EXPECT_TRUE(found);
  }
}

// Edges between two ends of valence 3 (the tetrahedron) and of valence 4
// (the octahedron): the average of the two ends' rules.
TEST(SubdivisionStep, TheValenceRulesOfIrregularEnds) {
  SubdivisionMesh tetra;
  tetra.points = {1, 1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1};
  tetra.index = {0, 1, 3, -1, 0, 2, 1, -1, 0, 3, 2, -1, 1, 2, 3, -1};
  SubdivisionMesh octa;
  octa.points = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
  octa.index = {0, 2, 4, -1, 2, 1, 4, -1, 1, 3, 4, -1, 3, 0, 4, -1, 2, 0, 5, -1, 1, 2, 5, -1, 3, 1, 5, -1, 0, 3, 5, -1};
  struct Case {
    SubdivisionMesh mesh;
    std::size_t points;
    double expected[3];  // the new point of the edge (0, 1) or (0, 2)
  } cases[] = {
      // 7/12 of each end, -1/12 of the two others.
      {tetra, 10, {0, 0, 4.0 / 3}},
      // 3/4 v + 3/8 of the other end - 1/8 of the point across, averaged.
      {octa, 18, {0.625, 0.625, 0}},
  };
  for (Case& c : cases) {
    ASSERT_GT(SubdivisionStep(c.mesh, 0.0, nullptr), 0);
    ASSERT_EQ(c.mesh.points.size() / 3, c.points);
    int found = 0;
    for (std::size_t p = 0; p < c.points; ++p) {
      const double* q = &c.mesh.points[3 * p];
      if (std::fabs(q[0] - c.expected[0]) < 1e-12 && std::fabs(q[1] - c.expected[1]) < 1e-12 &&
          std::fabs(q[2] - c.expected[2]) < 1e-12)
        ++found;
    }
    EXPECT_EQ(found, 1) << c.points;
  }
}

TEST(SubdivisionStep, AVertexOfMoreThan24EdgesLosesOnlyTheExtraOnes) {
  // A closed fan of 30 triangles around the centre point 0.
  SubdivisionMesh m;
  m.points = {0, 0, 0};
  const int k = 30;
  for (int i = 0; i < k; ++i)
    m.points.insert(m.points.end(), {std::cos(2 * M_PI * i / k), std::sin(2 * M_PI * i / k), 0.0});
  for (int i = 0; i < k; ++i) m.index.insert(m.index.end(), {0, 1 + i, 1 + (i + 1) % k, -1});
  ASSERT_GT(SubdivisionStep(m, 0.0, nullptr), 0);
  // 60 edges, the centre unchanged and the refinement still flat.
  EXPECT_EQ(m.points.size() / 3, static_cast<std::size_t>(1 + k + 2 * k));
  EXPECT_EQ(m.points[0], 0.0);
  for (std::size_t p = 0; p < m.points.size() / 3; ++p) EXPECT_NEAR(m.points[3 * p + 2], 0.0, 1e-12);
}

TEST(SubdivisionStep, TextureCoordinatesAreSharedWhereTheFacesAgree) {
  // Two triangles over one edge: shared texture coordinates on (1, 2) first,
  // then each face its own.
  for (bool split : {false, true}) {
    SubdivisionMesh m;
    m.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    m.index = {0, 1, 2, -1, 2, 1, 3, -1};
    m.texCoords = {0, 0, 1, 0, 0, 1, 1, 1, 0.5, 0.5};
    m.texIndex = {0, 1, 2, -1, split ? 4 : 2, 1, 3, -1};
    ASSERT_GT(SubdivisionStep(m, 0.0, nullptr), 0);
    // Five edges: five new coordinates, six when the faces differ on (1, 2).
    EXPECT_EQ(m.texCoords.size() / 2, split ? 11u : 10u);
    ASSERT_EQ(m.texIndex.size(), m.index.size());
    // The corner texture coordinates stay at the old corners.
    EXPECT_EQ(m.texIndex[4], 1);
    EXPECT_EQ(m.texIndex[16 + 4], 1);
  }
}

TEST(CheckTriangles, CountsBadGroupsAndTurnsClockwiseSetsOnce) {
  struct Case {
    std::vector<std::int32_t> index;
    int bad;
  } cases[] = {
      {{0, 1, 2, -1}, 0},
      {{0, 1, 2, 3, -1}, 2},         // a quad: its group and the rest
      {{0, 1, 1, -1}, 1},            // repeated index
      {{0, 1, 2, -1, 2, -1, 1, 3}, 1},  // a misplaced end
  };
  for (const Case& c : cases) {
    SubdivisionMesh m;
    m.points.assign(12, 0.0);
    m.index = c.index;
    std::unique_ptr<CFaces> faces(FacesOf(m));
    EXPECT_EQ(CheckTriangles(faces.get()), c.bad);
  }
  SubdivisionMesh m;
  m.points.assign(12, 0.0);
  m.index = {0, 1, 2, -1, 1, 3, 2, -1};
  std::unique_ptr<CFaces> faces(FacesOf(m));
  faces->m_ccw = 0;
  EXPECT_EQ(CheckTriangles(faces.get()), 0);
  EXPECT_EQ(faces->m_ccw, 1);
  EXPECT_EQ(std::vector<std::int32_t>(faces->m_coordIndex, faces->m_coordIndex + 8),
            (std::vector<std::int32_t>{0, 2, 1, -1, 1, 2, 3, -1}));
  CheckTriangles(faces.get());
  EXPECT_EQ(faces->m_coordIndex[1], 2);
  // A clockwise set that holds a quad keeps its faces as they are.
  std::unique_ptr<CFaces> quad(FacesOf(m));
  quad->m_coordIndex[3] = 3;
  quad->m_ccw = 0;
  EXPECT_NE(CheckTriangles(quad.get()), 0);
  EXPECT_EQ(quad->m_coordIndex[1], 1);
  EXPECT_EQ(quad->m_ccw, 0);
}

TEST(SubdivideMesh, BakingReplacesTheMeshAndDrawingKeepsIt) {
  std::unique_ptr<CFaces> baked(FacesOf(Icosahedron(1.0)));
  baked->m_subdivisionLevel = 2;
  baked->m_creaseAngle = 0.5;
  baked->m_colorCount = 1;
  baked->m_colors = new double[3]{1, 0, 0};
  EXPECT_EQ(SubdivideMesh(baked.get(), nullptr), 1);
  EXPECT_EQ(baked->m_pointCount, 162);
  EXPECT_EQ(baked->m_coordIndexCount, 4 * 320);
  EXPECT_EQ(baked->m_subdivisionLevel, 0);
  EXPECT_EQ(baked->m_creaseAngle, 3.0);
  EXPECT_EQ(baked->m_colors, nullptr);

  std::unique_ptr<CFaces> drawn(FacesOf(Icosahedron(1.0)));
  drawn->m_subdivisionLevel = 1;
  BuildRenderData(drawn.get(), nullptr);
  EXPECT_EQ(drawn->m_pointCount, 12);
  EXPECT_EQ(drawn->m_subdivisionLevel, 1);
  const CVertexArrayData& data = drawn->m_vertexArrays;
  EXPECT_EQ(data.m_drawMode, 1);
  EXPECT_EQ(data.m_vertexCount, 42);
  EXPECT_EQ(data.m_indexCount, 3 * 80);
  EXPECT_GE(data.m_capacity, 100);
  // Unit normals pointing outwards.
  for (int v = 0; v < data.m_vertexCount; ++v) {
    const float* n = data.m_normals + 3 * v;
    const float* p = data.m_vertices + 3 * v;
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 1e-5);
    EXPECT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0.9 * std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
  }
}

TEST(SubdivideMesh, AFlatGridDrawsWithNormalsUpEvenAtItsBorder) {
  std::unique_ptr<CFaces> grid(FacesOf(Grid(5)));
  grid->m_subdivisionLevel = 2;
  BuildRenderData(grid.get(), nullptr);
  const CVertexArrayData& data = grid->m_vertexArrays;
  ASSERT_EQ(data.m_indexCount, 3 * 32 * 16);
  for (int v = 0; v < data.m_vertexCount; ++v) {
    EXPECT_NEAR(data.m_normals[3 * v + 2], 1.0f, 1e-5) << v;
    EXPECT_NEAR(data.m_vertices[3 * v + 2], 0.0f, 1e-6) << v;
  }
}

TEST(SubdivideMesh, AQuadIsNotRefinedAndDrawsUnrefined) {
  SubdivisionMesh m;
  m.points = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  m.index = {0, 1, 2, 3, -1};
  std::unique_ptr<CFaces> faces(FacesOf(m));
  faces->m_subdivisionLevel = 2;
  EXPECT_EQ(SubdivideMesh(faces.get(), nullptr), 0);
  EXPECT_EQ(faces->m_pointCount, 4);
  EXPECT_EQ(faces->m_subdivisionLevel, 2);
  BuildRenderData(faces.get(), nullptr);
  EXPECT_EQ(faces->m_vertexArrays.m_indexCount, 6);
  // Its mesh for export is the unrefined copy, no longer marked subdivided.
  std::unique_ptr<CFaces> copy(faces->BuildMesh(nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_subdivisionLevel, 0);
  EXPECT_EQ(copy->m_coordIndexCount, 5);
}

TEST(SubdivideMesh, TexturedPointsSplitIntoOneRenderVertexPerCorner) {
  // A strip of two triangles whose middle edge carries two texture
  // coordinates at each end.
  SubdivisionMesh m;
  m.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  m.index = {0, 1, 2, -1, 2, 1, 3, -1};
  std::unique_ptr<CFaces> faces(FacesOf(m));
  faces->m_texCoordCount = 6;
  faces->m_texCoords = new double[12]{0, 0, 1, 0, 0, 1, 1, 1, 0.2, 0.2, 0.8, 0.8};
  faces->m_texCoordIndexCount = 8;
  faces->m_texCoordIndex = new std::int32_t[8]{0, 1, 2, -1, 4, 5, 3, -1};
  faces->m_subdivisionLevel = 1;
  BuildRenderData(faces.get(), nullptr);
  const CVertexArrayData& data = faces->m_vertexArrays;
  ASSERT_NE(data.m_texCoords, nullptr);
  EXPECT_EQ(data.m_indexCount, 3 * 8);
  // 9 refined points; points 1 and 2 and the middle edge point have two
  // coordinates each, used at 3 + 3 + 4 corners.
  EXPECT_GT(data.m_vertexCount, 9);
  for (int k = 0; k < data.m_indexCount; ++k) EXPECT_LT(data.m_indices[k], data.m_vertexCount);
}

TEST(MakeStripTriangles, ZigZagsFromBothEnds) {
  std::vector<std::int32_t> out;
  MakeStripTriangles({0, 1, 2, 3, 4}, out);
  EXPECT_EQ(out, (std::vector<std::int32_t>{4, 0, 1, -1, 3, 4, 1, -1, 3, 1, 2, -1}));
  out.clear();
  MakeStripTriangles({7, 8}, out);
  EXPECT_TRUE(out.empty());
}

TEST(RenderRecord, AppendGrowsByDoublingAndCornerVerticesMapTheirPoints) {
  CVertexArrayData record;
  const double p[3] = {1, 2, 3}, n[3] = {0, 0, 1};
  for (int i = 0; i < 150; ++i) EXPECT_EQ(AppendRenderVertex(&record, p, n, nullptr, nullptr), i);
  EXPECT_EQ(record.m_capacity, 200);
  EXPECT_EQ(record.m_texCoords, nullptr);
  EXPECT_EQ(record.m_vertices[3 * 149 + 2], 3.0f);

  SubdivisionMesh m;
  m.points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  m.index = {0, 1, 2, -1};
  std::unique_ptr<CFaces> faces(FacesOf(m));
  CVertexArrayData corners;
  EXPECT_EQ(AddRenderCornerVertex(faces.get(), 2, n, &corners), 0);
  EXPECT_EQ(AddRenderCornerVertex(faces.get(), 3, n, &corners), -1);  // the -1 entry
  EXPECT_EQ(AddRenderCornerVertex(faces.get(), 9, n, &corners), -1);
  EXPECT_EQ(corners.m_cornerMap[0], 2);
  EXPECT_EQ(corners.m_vertices[1], 1.0f);
  ResizeIndexList(&corners, 3);
  SetRenderIndex(&corners, 1, 0);
  SetRenderIndex(&corners, 2, 5);  // no such vertex
  EXPECT_EQ(corners.m_indexCount, 2);
}

}  // namespace
