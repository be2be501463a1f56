// The mesh processor: point and edge lookup, loading, preparing, finishing
// and writing face sets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

#include "mesh_test_support.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"

namespace {

// Takes flat lists: three numbers for a point, two for a texture coordinate, and faces closed by
// -1. Texture fields are touched only when their list is not empty, so a test can leave them out
// or give lists whose lengths disagree.
std::unique_ptr<CFaces> MakeFaces(std::vector<double> points, std::vector<int> index, std::vector<double> tex = {},
                                  std::vector<int> texIndex = {}) {
  auto faces = std::make_unique<CFaces>();
  faces->m_pointCount = static_cast<int>(points.size() / 3);
  faces->m_points = new double[points.size()];
  std::copy(points.begin(), points.end(), faces->m_points);
  faces->m_coordIndexCount = static_cast<int>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::copy(index.begin(), index.end(), faces->m_coordIndex);
  if (!tex.empty()) {
    faces->m_texCoordCount = static_cast<int>(tex.size() / 2);
    faces->m_texCoords = new double[tex.size()];
    std::copy(tex.begin(), tex.end(), faces->m_texCoords);
  }
  if (!texIndex.empty()) {
    faces->m_texCoordIndexCount = static_cast<int>(texIndex.size());
    faces->m_texCoordIndex = new std::int32_t[texIndex.size()];
    std::copy(texIndex.begin(), texIndex.end(), faces->m_texCoordIndex);
  }
  return faces;
}

// Loads, prepares, finishes (with collinear removal when asked) and writes back.
void RoundTrip(CFaces* faces, int collinear) {
  // The processor lives for this call only and writes back into the object it loaded, so a test
  // reads the result from the faces it passed in.
  CMeshProcessor processor(nullptr);
  processor.LoadFaceSet(faces, processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
  processor.PrepareFaces(processor.m_faces1);
  processor.FinishFaces(processor.m_faces1, collinear, kBoolFirstResult);
  processor.WriteFaceSet(processor.m_faces1, faces, nullptr, kBoolFirstResult, nullptr, 0, nullptr);
}

// Corner k of a face is the start point of its directed edge k. k must be below the number of
// edges, as FindIndex has no position for GetAt otherwise.
CBoolPoint* StartOf(CBoolFace* face, int k) {
  POSITION pos = face->m_dirEdges.FindIndex(k);
  return static_cast<CBoolDirEdge*>(face->m_dirEdges.GetAt(pos))->StartPoint();
}

}  // namespace

TEST(MeshProcessor, NearVerticesMergeAndRecordTheirPair) {
  // Vertex 3 lies 1e-8 + 2e-8 = 3e-8 from vertex 0, below the limit of 1e-7, so five vertices give
  // four points.
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 0, 1, 0, 1e-8, 2e-8, 0, 1, 1, 0}, {0, 1, 2, -1, 3, 4, 2, -1});
  CMeshProcessor processor(nullptr);
  processor.LoadFaceSet(faces.get(), processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
  EXPECT_EQ(processor.m_points.GetCount(), 4);
  // Pairs lie flat in the array, so 4 entries are two pairs. The second face finds vertex 0 for
  // its vertex 3, and for vertex 2 it finds that vertex itself, already loaded by the first face.
  ASSERT_EQ(processor.m_mergedIndices.GetSize(), 4);  // (0, 3) and (2, 2)
  EXPECT_EQ(processor.m_mergedIndices[0], 0u);
  EXPECT_EQ(processor.m_mergedIndices[1], 3u);
  EXPECT_EQ(processor.m_facesLoaded, 2);
  // 1e-7 apart (sum of the differences) is no longer the same point.
  const double apart[3] = {6e-8, 5e-8, 0};
  // The sum is 1.1e-7, though the straight distance is only about 7.8e-8. The new point gets index
  // 5, after the four loaded ones.
  EXPECT_EQ(processor.FindOrAddPoint(apart)->m_index, 5);
}

TEST(MeshProcessor, QuadsKeepTheirFirstTriangleAndBadFacesAreSkipped) {
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                         {0, 1, 2, 3, -1, 0, 0, 1, -1, 0, 1, 99, -1, 1, 2, -1, 0, 2, 3});
  CMeshProcessor processor(nullptr);
  processor.LoadFaceSet(faces.get(), processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
  // The quad gives (0, 1, 2); a repeated point, an index past the points, a
  // face of two vertices and a face without its closing -1 give nothing.
  ASSERT_EQ(processor.m_faces1.GetCount(), 1);
  auto* face = static_cast<CBoolFace*>(processor.m_faces1.GetHead());
  // m_sourceIndex is the position in the face set's point list and starts at 0, unlike m_index,
  // which the processor counts from 1.
  EXPECT_EQ(StartOf(face, 0)->m_sourceIndex, 0);
  EXPECT_EQ(StartOf(face, 1)->m_sourceIndex, 1);
  EXPECT_EQ(StartOf(face, 2)->m_sourceIndex, 2);
  EXPECT_EQ(face->m_flags, kBoolFirstResult);
}

TEST(MeshProcessor, FlipReversesTrianglesAndKeepsTextureCoordinatesWithTheirVertex) {
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}, {0, 1, 2, -1});
  CMeshProcessor processor(nullptr);
  // The 1 asks for the flip; the other tests here pass 0.
  processor.LoadFaceSet(faces.get(), processor.m_faces1, nullptr, 1, kBoolFirstResult, 0);
  auto* face = static_cast<CBoolFace*>(processor.m_faces1.GetHead());
  const int order[3] = {2, 1, 0};
  int k = 0;
  for (POSITION pos = face->m_dirEdges.GetHeadPosition(); pos; ++k) {
    auto* e = static_cast<CBoolDirEdge*>(face->m_dirEdges.GetNext(pos));
    EXPECT_EQ(e->StartPoint()->m_sourceIndex, order[k]);
    // Vertex 2 comes first and must bring its own pair: 0.1 + 0.2 * 2 = 0.5 and 0.2 + 0.2 * 2 =
    // 0.6. Coordinates left in the old order would give 0.1 and 0.2 here.
    EXPECT_FLOAT_EQ(e->m_u, 0.1f + 0.2f * order[k]);
    EXPECT_FLOAT_EQ(e->m_v, 0.2f + 0.2f * order[k]);
  }
}

TEST(MeshProcessor, ShortTextureIndexListLoadsAndWritesNoTextureCoordinates) {
  // Three texture indices stand against four coordinate entries, as the closing -1 is absent. The
  // texture data is dropped and the triangle kept.
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}, {0, 0, 1, 0, 0, 1}, {0, 1, 2});
  RoundTrip(faces.get(), 0);
  EXPECT_EQ(faces->m_pointCount, 3);
  // The object had texture arrays before the call, so this also shows that writing back clears the
  // old ones.
  EXPECT_EQ(faces->m_texCoords, nullptr);
  EXPECT_EQ(faces->m_texCoordIndex, nullptr);
}

TEST(MeshProcessor, CoplanarNeighboursBecomeOneQuadrilateral) {
  // The two triangles share the side from 0 to 2, which disappears when they merge.
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, -1, 0, 2, 3, -1});
  RoundTrip(faces.get(), 0);
  std::vector<std::vector<int>> out = FacesOf(faces.get());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 4u);
  EXPECT_EQ(faces->m_pointCount, 4);
  // Not coplanar (0.01 out of the plane): two triangles stay.
  auto bent = MakeFaces({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0.01}, {0, 1, 2, -1, 0, 2, 3, -1});
  RoundTrip(bent.get(), 0);
  EXPECT_EQ(FacesOf(bent.get()).size(), 2u);
}

TEST(MeshProcessor, CollinearVertexOfNoOtherFaceIsDropped) {
  // A triangle with a vertex in the middle of its bottom side, as two triangles.
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0}, {0, 1, 3, -1, 1, 2, 3, -1});
  RoundTrip(faces.get(), 1);
  EXPECT_EQ(faces->m_pointCount, 3);
  std::vector<std::vector<int>> out = FacesOf(faces.get());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].size(), 3u);
  // Without the removal the vertex stays in the merged face.
  auto kept = MakeFaces({0, 0, 0, 1, 0, 0, 2, 0, 0, 1, 1, 0}, {0, 1, 3, -1, 1, 2, 3, -1});
  RoundTrip(kept.get(), 0);
  EXPECT_EQ(kept->m_pointCount, 4);
}

TEST(MeshProcessor, EqualTextureCoordinatesAreWrittenOnce) {
  // The point (5, 5, 5) takes the second triangle out of the plane of the first, so the two do not
  // merge and each keeps its own texture indices.
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2, -1, 1, 3, 2, -1},
                         {0, 0, 1, 0, 0, 1, 1, 1e-15}, {0, 1, 2, -1, 1, 3, 2, -1});
  RoundTrip(faces.get(), 0);
  // (1, 1e-15) is within 1e-14 of (1, 0): three distinct coordinates.
  EXPECT_EQ(faces->m_texCoordCount, 3);
  MeshCounts c = CountMesh(faces.get());
  EXPECT_TRUE(c.valid);
  // Entry 3 is the first face's -1, so entries 4 and 5 are the first two corners of the second
  // face. They came from (1, 0) and (1, 1e-15) and now share one index.
  EXPECT_EQ(faces->m_texCoordIndex[4], faces->m_texCoordIndex[5]);
}

TEST(MeshProcessor, TwoPointResultIsEmpty) {
  auto faces = MakeFaces({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1});
  CMeshProcessor processor(nullptr);
  CBoolPoint* a = processor.AddPoint(faces->m_points);
  CBoolPoint* b = processor.AddPoint(faces->m_points + 3);
  auto* face = new CBoolFace;
  // This face did not come through LoadFaceSet, which sets the flag, so the test gives it the one
  // WriteFaceSet is asked for below.
  face->m_flags = kBoolFirstResult;
  face->AddDirEdge(processor.AddDirEdge(a, b, 0, 0, nullptr), nullptr, 0);
  face->AddDirEdge(processor.AddDirEdge(b, a, 0, 0, nullptr), nullptr, 0);
  processor.m_faces1.AddTail(face);
  processor.WriteFaceSet(processor.m_faces1, faces.get(), nullptr, kBoolFirstResult, nullptr, 0, nullptr);
  // The target held three points and a triangle before; a result with only two points has to clear
  // them and not leave the old mesh in place.
  EXPECT_EQ(faces->m_pointCount, 0);
  EXPECT_EQ(faces->m_points, nullptr);
  EXPECT_EQ(faces->m_coordIndexCount, 0);
  // The reversed pair shares one edge.
  EXPECT_EQ(processor.m_edges.GetCount(), 1);
}

TEST(MeshProcessor, ClosedControlNetGivesABandWithoutDuplicatedPoints) {
  CNurbsSurface surface;
  const int columns = 5, rows = 3;
  surface.m_nurbs->SetDimensions(columns, rows, 2, 2, false, false);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      float* p = surface.m_nurbs->m_points + 3 * (r * columns + c);
      // Column 4 takes the angle of column 0 through the remainder, so the two columns coincide
      // exactly and do not differ by the rounding of a full turn.
      const double a = (c % (columns - 1)) * 6.283185307179586 / (columns - 1);
      p[0] = static_cast<float>(std::cos(a));
      p[1] = static_cast<float>(r);
      p[2] = static_cast<float>(std::sin(a));
    }
  CMeshProcessor processor(nullptr);
  processor.LoadControlGrid(&surface, processor.m_faces1);
  EXPECT_EQ(processor.m_closedGrid, 1);
  // The repeated column adds no points: 4 * 3 = 12. Each of the 4 * 2 cells gives two triangles,
  // 16 in all.
  EXPECT_EQ(processor.m_points.GetCount(), (columns - 1) * rows);
  EXPECT_EQ(processor.m_faces1.GetCount(), 2 * (columns - 1) * (rows - 1));
  EXPECT_EQ(processor.m_facesLoaded, 16);
  // Every edge of a closed band is shared by two triangles but the border rows'.
  EXPECT_EQ(processor.m_edges.GetCount(), 4 * 3 + 4 * 2 + 4 * 2);
}

TEST(MeshProcessor, WholeIndexKeysTheIndexMap) {
  CMeshProcessor processor(nullptr);
  double p[3] = {0, 0, 0};
  // Goes past 65536 points, so that indices 1 and 65537, equal in their low 16 bits, both exist.
  for (int i = 0; i < 70000; ++i) {
    p[0] = i;
    processor.AddPoint(p);
  }
  // The keys are checked with count first because operator[] would insert an empty entry for a
  // missing one.
  ASSERT_EQ(processor.m_indexMap.count(1), 1u);
  ASSERT_EQ(processor.m_indexMap.count(65537), 1u);
  EXPECT_NE(processor.m_indexMap[1], processor.m_indexMap[65537]);
  // Indices start at 1, so index 65537 is the point made with i = 65536.
  EXPECT_EQ(processor.m_indexMap[65537]->m_pos[0], 65536.0);
  processor.Reset();
  EXPECT_TRUE(processor.m_indexMap.empty());
  EXPECT_EQ(processor.m_nextPointIndex, 1);
}

TEST(MeshProcessor, HashedLookupsAnswerAsTheNewestFirstSearch) {
  // The fixed seed repeats the same sequence on each run, so a step number in a failure can be
  // looked up again.
  std::mt19937 random(7);
  // Three offsets of up to 1.2e-7 add up to anything from 0 to 3.6e-7, on both sides of the 1e-7
  // limit. Odd steps scale them by 0.3, to at most 1.08e-7, so most of those are near enough to
  // merge.
  std::uniform_real_distribution<double> coarse(-2, 2), fine(-1.2e-7, 1.2e-7);
  CMeshProcessor processor(nullptr);
  std::vector<CBoolPoint*> reference;  // in creation order
  std::vector<std::array<double, 3>> positions;
  for (int step = 0; step < 20000; ++step) {
    double p[3];
    if (!positions.empty() && step % 3 != 0) {
      const auto& near = positions[random() % positions.size()];
      for (int i = 0; i < 3; ++i) p[i] = near[i] + fine(random) * (step % 2 ? 0.3 : 1.0);
    } else {
      for (double& v : p) v = std::round(coarse(random) * 1e5) / 1e5;  // on cell borders as well
    }
    CBoolPoint* want = nullptr;
    // Searching from the back makes the newest point win when several are within the limit, which
    // is the answer the hashed lookup must give.
    for (auto r = reference.rbegin(); r != reference.rend() && !want; ++r)
      if (std::fabs((*r)->m_pos[0] - p[0]) + std::fabs((*r)->m_pos[1] - p[1]) + std::fabs((*r)->m_pos[2] - p[2]) < 1e-7)
        want = *r;
    // Forced points can lie within the limit of older ones, which gives the lookup several
    // candidates to choose from.
    const bool force = step % 7 == 0;  // AddPoint never searches
    CBoolPoint* got = force ? processor.AddPoint(p) : processor.FindOrAddPoint(p);
    if (!force && want) {
      ASSERT_EQ(got, want) << step;
    } else {
      // The index must follow the number of points so far, so an extra point made by the processor
      // would show here.
      ASSERT_EQ(got->m_index, static_cast<int>(reference.size()) + 1) << step;
      reference.push_back(got);
      positions.push_back({p[0], p[1], p[2]});
    }
  }
  // Edges: the newest edge between two points is found, either way round.
  CBoolPoint* a = reference[0];
  CBoolPoint* b = reference[1];
  CBoolDirEdge* first = processor.AddDirEdge(a, b, 0, 0, nullptr);
  CBoolDirEdge* back = processor.AddDirEdge(b, a, 0, 0, nullptr);
  EXPECT_EQ(back->m_edge, first->m_edge);
  EXPECT_EQ(back->m_reversed, 1);
  // This edge enters the list directly and not through AddDirEdge, so it is handed in as the last
  // argument. It runs from b to a itself, so the directed edge on it is not reversed, unlike the
  // one on the older edge.
  auto* newer = new CBoolEdge(b, a, -1);
  processor.m_edges.AddTail(newer);
  CBoolDirEdge* candidate = processor.AddDirEdge(b, a, 0, 0, newer);
  EXPECT_EQ(candidate->m_edge, newer);
  EXPECT_EQ(candidate->m_reversed, 0);
}

TEST(MeshProcessor, PrepareFacesSetsPlanesAndOrdersDegenerateTriangles) {
  CMeshProcessor processor(nullptr);
  // Points 0, 1 and 2 lie on the x axis, so a triangle of them has no area; point 3 gives a proper
  // one.
  const double pts[4][3] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}};
  CBoolPoint* p[4];
  for (int i = 0; i < 4; ++i) p[i] = processor.AddPoint(pts[i]);
  CBoolFace* flat = processor.AddTriangle(p[0], p[1], p[3], 1, nullptr, nullptr, 0, 0, 0);
  CBoolFace* line = processor.AddTriangle(p[0], p[1], p[2], 1, nullptr, nullptr, 0, 0, 0);
  ASSERT_TRUE(flat && line);
  // A triangle that repeats a point is not made at all, whereas one with three distinct points on
  // a line is.
  EXPECT_EQ(processor.AddTriangle(p[0], p[0], p[2], 1, nullptr, nullptr, 0, 0, 0), nullptr);
  processor.PrepareFaces(processor.m_faces1);
  // Only the size of the z part is checked, so either direction of the normal passes.
  EXPECT_NEAR(std::fabs(flat->m_plane[2]), 1.0, 1e-12);
  EXPECT_TRUE(line->IsDegenerate());
  // For a triangle without area this is the direction of its line, here along x, and not a normal.
  EXPECT_EQ(line->m_plane[0], 1.0);
  // The longest side (2 to 0, length 3) comes first.
  EXPECT_EQ(StartOf(line, 0), p[2]);
  // In boolean mode the second call removes the triangle on the line, so that pointer must not be
  // used after it.
  processor.m_booleanMode = 1;
  processor.PrepareFaces(processor.m_faces1);
  EXPECT_EQ(processor.m_faces1.GetCount(), 1);  // a boolean processor drops it
}
