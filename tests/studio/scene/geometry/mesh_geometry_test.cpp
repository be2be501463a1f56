/*
 * Checks how the mesh geometry nodes set up their embedded child nodes, decide whether a mesh can
 * be built, and give up their arrays. ExpectChildren does the shared work: it walks both child
 * lists of a geometry in step and compares each entry with parallel tables of types, fields and
 * addresses. The face set, triangle set and elevation grid tests each fill those tables and call
 * it. The remaining tests write counts and arrays straight into the nodes' fields, so every array
 * must come from new[] and agree with its count.
 */
#include <gtest/gtest.h>

#include "../nodes/test_nodes.h"

#include "studio/scene/mesh_geometry.h"

namespace {

// One row of expectations per child. Rows pair by index with the children, counts and arrays
// tables, so all four must keep the same order. In the tables below, binding is 2 for coordinates
// and texture coordinates, 3 for normals and colours, and 1 for fog coordinates.
struct ExpectedChild {
  const char* type;
  const char* container;
  int binding;
};

// Every embedded child is listed (in order) among the node's embedded
// children with flag bit 8 and in m_subNodes, named, parented, given its
// container field and bound to the geometry's count and array pointer.
void ExpectChildren(CGeo& geo, CGenericNode* const* children, const ExpectedChild* expected, int count,
                    std::int32_t* const* counts, void* const* arrays) {
  // These are ASSERTs because the loop calls GetNext count times on both lists, which must not run
  // past a shorter list. An ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(geo.m_subNodes.GetCount(), count);
  ASSERT_EQ(geo.GetEmbeddedChildren().GetCount(), count);
  POSITION sub = geo.m_subNodes.GetHeadPosition();
  POSITION embedded = geo.GetEmbeddedChildren().GetHeadPosition();
  for (int i = 0; i < count; ++i) {
    CGenericNode* child = children[i];
    // GetNext returns the current element and moves the position on, so it must run exactly once
    // per pass to keep both cursors level with i.
    EXPECT_EQ(geo.m_subNodes.GetNext(sub), child) << i;
    EXPECT_EQ(geo.GetEmbeddedChildren().GetNext(embedded), child) << i;
    EXPECT_STREQ(TypeNameOf(child).GetString(), expected[i].type);
    EXPECT_STREQ(child->m_strContainerField.GetString(), expected[i].container);
    EXPECT_EQ(child->GetBindingKind(), expected[i].binding) << expected[i].type;
    // The addresses of the geometry's own fields are compared, not their contents. The check
    // therefore holds while the arrays are still null, and such a binding stays valid when an
    // array is replaced later.
    EXPECT_EQ(child->GetBoundCount(), counts[i]) << expected[i].type;
    EXPECT_EQ(child->GetBoundArray(), arrays[i]) << expected[i].type;
    EXPECT_EQ(child->GetParent(), &geo);
    EXPECT_NE(child->m_nGenericFlags & 8, 0);
  }
}

TEST(FaceSet, DefaultsAndEmbeddedChildren) {
  CFaces faces;
  EXPECT_EQ(faces.m_geometryKind, kNodeFaces);
  EXPECT_EQ(faces.m_shading, 2);
  EXPECT_EQ(faces.m_subdivisionLevel, 0);
  EXPECT_EQ(faces.m_meshStale, 1);
  // The comparison is exact, and this literal is about 2e-14 away from pi/6, so a default computed
  // as pi/6 would fail here.
  EXPECT_EQ(faces.m_creaseAngle, 0.5235987755983201);
  EXPECT_EQ(faces.m_solid, 1);
  EXPECT_STREQ(TypeNameOf(&faces).GetString(), "IndexedFaceSet");
  CGenericNode* children[] = {&faces.m_coordNode, &faces.m_texCoordNode, &faces.m_normalNode, &faces.m_colorNode};
  const ExpectedChild expected[] = {
      {"Coordinate", "coord", 2}, {"TextureCoordinate", "texCoord", 2}, {"Normal", "normal", 3}, {"Color", "color", 3}};
  std::int32_t* counts[] = {&faces.m_pointCount, &faces.m_texCoordCount, &faces.m_normalCount, &faces.m_colorCount};
  void* arrays[] = {&faces.m_points, &faces.m_texCoords, &faces.m_normals, &faces.m_colors};
  ExpectChildren(faces, children, expected, 4, counts, arrays);
}

TEST(FaceSet, BuildsAMeshOnlyFromThreePointsAndFourIndices) {
  CFaces faces;
  EXPECT_EQ(faces.CanBuildMesh(), 0);
  faces.m_pointCount = 3;
  // All nine coordinates are zero, so the acceptance further down rests on the counts and not on
  // the points being distinct.
  faces.m_points = new double[9]();
  faces.m_coordIndexCount = 3;
  faces.m_coordIndex = new std::int32_t[3]{0, 1, 2};
  EXPECT_EQ(faces.CanBuildMesh(), 0);
  // The field is about to be overwritten, so the three-index array has to be freed by hand first.
  delete[] faces.m_coordIndex;
  faces.m_coordIndexCount = 4;
  // Three corners and the closing -1 make the smallest face that passes: 3 points with 4 indices
  // is accepted, 3 points with 3 indices is not.
  faces.m_coordIndex = new std::int32_t[4]{0, 1, 2, -1};
  EXPECT_EQ(faces.CanBuildMesh(), 1);
  // A face set serves as its own mesh, so the result is the node itself and not a new object to
  // delete.
  EXPECT_EQ(faces.BuildMesh(0), &faces);
}

TEST(FaceSet, ClearingFreesOnlyTheNamedArrays) {
  CFaces faces;
  faces.m_normalCount = 1;
  faces.m_normals = new double[3]();
  faces.m_normalIndexCount = 1;
  faces.m_normalIndex = new std::int32_t[1]();
  faces.m_aux0Count = 2;
  faces.m_aux0 = new std::int32_t[2]();
  faces.m_aux4Count = 1;
  faces.m_aux4 = new std::int32_t[1]();
  faces.m_colorCount = 1;
  faces.m_colors = new double[3]();
  faces.ClearNormals();
  EXPECT_EQ(faces.m_normals, nullptr);
  EXPECT_EQ(faces.m_normalIndexCount, 0);
  // This call drops m_aux0 but must leave m_aux4 alone, which has its own call below.
  faces.ClearFaceArrays(1);
  EXPECT_EQ(faces.m_aux0, nullptr);
  EXPECT_NE(faces.m_aux4, nullptr);
  faces.ClearLastFaceArray();
  EXPECT_EQ(faces.m_aux4Count, 0);
  EXPECT_EQ(faces.m_colorCount, 1);  // freed by the destructor
}

// The name is put together from an optional "Indexed" prefix and a base chosen by kind. Kind 5 has
// no base of its own here and falls back to that of kind 0, so (5, 1) gives "IndexedTriangleSet".
TEST(TriangleSet, NamesFollowTheSetKindAndIndexedFlag) {
  const struct {
    int kind;
    int indexed;
    const char* name;
  } cases[] = {{0, 0, "TriangleSet"}, {1, 0, "TriangleStripSet"}, {2, 1, "IndexedTriangleFanSet"},
               {3, 1, "IndexedQuadSet"}, {5, 0, "TriangleSet"}, {5, 1, "IndexedTriangleSet"}};
  for (const auto& c : cases) {
    CTriSet set(c.kind, c.indexed);
    EXPECT_STREQ(TypeNameOf(&set).GetString(), c.name);
    EXPECT_EQ(set.m_geometryKind, kNodeTriSet);
  }
}

TEST(TriangleSet, EmbeddedChildrenIncludeTheFogCoordinate) {
  CTriSet set;
  EXPECT_EQ(set.m_reserved3, 1);
  CGenericNode* children[] = {&set.m_coordNode, &set.m_texCoordNode, &set.m_normalNode, &set.m_colorNode,
                              &set.m_fogCoordNode};
  const ExpectedChild expected[] = {{"Coordinate", "coord", 2}, {"TextureCoordinate", "texCoord", 2},
                                    {"Normal", "normal", 3},    {"Color", "color", 3},
                                    {"FogCoordinate", "fogCoord", 1}};
  std::int32_t* counts[] = {&set.m_pointCount, &set.m_texCoordCount, &set.m_normalCount, &set.m_colorCount,
                            &set.m_fogDepthCount};
  void* arrays[] = {&set.m_points, &set.m_texCoords, &set.m_normals, &set.m_colors, &set.m_fogDepths};
  ExpectChildren(set, children, expected, 5, counts, arrays);
}

TEST(ElevationGrid, NewGridIsEmptyWithUnitSpacing) {
  CElevationGrid grid;
  EXPECT_EQ(grid.m_xDimension, 0);
  EXPECT_EQ(grid.m_zDimension, 0);
  EXPECT_EQ(grid.m_xSpacing, 1.0);
  EXPECT_EQ(grid.m_zSpacing, 1.0);
  EXPECT_EQ(grid.m_heights, nullptr);
  EXPECT_EQ(grid.m_heightCount, 0);
  EXPECT_STREQ(TypeNameOf(&grid).GetString(), "ElevationGrid");
  // No Coordinate child is expected, so the tables start with the texture coordinates and hold
  // four entries where the triangle set has five.
  CGenericNode* children[] = {&grid.m_texCoordNode, &grid.m_normalNode, &grid.m_colorNode, &grid.m_fogCoordNode};
  const ExpectedChild expected[] = {{"TextureCoordinate", "texCoord", 2}, {"Normal", "normal", 3},
                                    {"Color", "color", 3}, {"FogCoordinate", "fogCoord", 1}};
  std::int32_t* counts[] = {&grid.m_texCoordCount, &grid.m_normalCount, &grid.m_colorCount, &grid.m_fogDepthCount};
  void* arrays[] = {&grid.m_texCoords, &grid.m_normals, &grid.m_colors, &grid.m_fogDepths};
  ExpectChildren(grid, children, expected, 4, counts, arrays);
}

}  // namespace
