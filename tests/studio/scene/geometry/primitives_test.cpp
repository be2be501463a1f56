/*
 * Checks the primitive geometries, their vertex arrays, geometry references and the grid settings.
 * The primitive tests cover defaults, kind codes and constructors. The vertex array tests fill a
 * source through FillVertexArrays and look at both sides after a copy, because copying can change
 * the source as well. The reference tests move USE targets between nodes to see what a chain, an
 * unsuitable target or a loop resolves to.
 */
#include <gtest/gtest.h>

#include "studio/scene/geometry.h"
#include "studio/scene/grid_data.h"
#include "../nodes/test_nodes.h"

namespace {

TEST(Primitives, NewPrimitivesHaveTheStudioDefaults) {
  CBox box;
  EXPECT_EQ(box.m_size[0], 1);
  EXPECT_EQ(box.m_size[1], 1);
  EXPECT_EQ(box.m_size[2], 1);
  EXPECT_EQ(box.m_solid, 1);

  CSphere sphere;
  EXPECT_EQ(sphere.m_radius, 1.0);
  EXPECT_EQ(sphere.m_latitudeSides, 16);
  EXPECT_EQ(sphere.m_longitudeSides, 16);
  EXPECT_EQ(sphere.m_solid, 1);

  CCone cone;
  CCylinder cylinder;
  EXPECT_EQ(cone.m_radius, 1.0);
  EXPECT_EQ(cone.m_height, 2.0);
  EXPECT_EQ(cone.m_parts, 5);
  EXPECT_EQ(cone.m_sides, 16);
  EXPECT_EQ(cone.m_solid, 1);
  EXPECT_EQ(cylinder.m_radius, 1.0);
  EXPECT_EQ(cylinder.m_height, 2.0);
  EXPECT_EQ(cylinder.m_parts, 7);
  EXPECT_EQ(cylinder.m_sides, 16);
  EXPECT_EQ(cylinder.m_solid, 1);
}

TEST(Primitives, KindCodesAreSetTwiceAndGeometryIsNeverAGroupChild) {
  CBox box;
  CSphere sphere;
  CCone cone;
  CCylinder cylinder;
  // This reference has no target, yet CanBuildMesh is expected to return 1 for it as well. That
  // answer does not promise a mesh, as BuildMesh on such a reference gives null.
  CGeoRef reference;
  struct Case {
    CGeo* geo;
    int kind;
    const char* name;
  } cases[] = {{&box, 1, "Box"}, {&sphere, 2, "Sphere"}, {&cone, 3, "Cone"}, {&cylinder, 4, "Cylinder"},
               {&reference, 32, "GeometryReference"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.geo->m_nNodeKind, c.kind) << c.name;
    EXPECT_EQ(c.geo->m_geometryKind, c.kind) << c.name;
    EXPECT_STREQ(c.geo->GetTypeName().GetString(), c.name);
    EXPECT_FALSE(c.geo->IsChildNode()) << c.name;
    EXPECT_EQ(c.geo->AsGeometry(), c.geo) << c.name;
    EXPECT_EQ(c.geo->CanBuildMesh(), 1) << c.name;
  }
}

TEST(Primitives, ValueConstructorsSetValuesAndParent) {
  // Declared first so that it is destroyed last and outlives the nodes that point to it as their
  // parent.
  CBox parent;
  CBox box(2, 3, 4, &parent);
  EXPECT_EQ(box.m_size[2], 4);
  EXPECT_EQ(box.GetParent(), &parent);
  CCone cone(0.5, 3, &parent);
  EXPECT_EQ(cone.m_radius, 0.5);
  EXPECT_EQ(cone.m_height, 3);
  // The constructor takes only radius and height, so the other fields must still get their
  // defaults.
  EXPECT_EQ(cone.m_parts, 5);
  EXPECT_EQ(cone.GetParent(), &parent);
}

TEST(Primitives, ConeCopyTakesAllFiveFieldsAndTheNewParent) {
  CCone source(0.5, 3, nullptr);
  // Each value differs from its default, so a field left out of the copy would show up as the
  // default.
  source.m_parts = 2;
  source.m_sides = 9;
  source.m_solid = 0;
  source.m_strDefName = "Tip";
  CBox parent;
  CCone copy(&source, &parent, 0);
  EXPECT_EQ(copy.m_radius, 0.5);
  EXPECT_EQ(copy.m_height, 3);
  EXPECT_EQ(copy.m_parts, 2);
  EXPECT_EQ(copy.m_sides, 9);
  EXPECT_EQ(copy.m_solid, 0);
  EXPECT_EQ(copy.m_geometryKind, kNodeCone);
  EXPECT_EQ(copy.GetParent(), &parent);
  EXPECT_STREQ(copy.m_strDefName.GetString(), "Tip");
}

// Expects an empty v, because existing arrays would be overwritten without being freed.
// Coordinates are numbered by position, so m_vertices[8] is 8. The relation of cornerCapacity to
// vertices decides whether a copy keeps the corner map.
void FillVertexArrays(CVertexArrayData& v, int vertices, int cornerCapacity) {
  v.m_vertexCount = v.m_capacity = vertices;
  v.m_vertices = new float[3 * vertices];
  v.m_normals = new float[3 * vertices];
  for (int i = 0; i < 3 * vertices; ++i) v.m_vertices[i] = static_cast<float>(i), v.m_normals[i] = 1;
  v.m_indexCount = v.m_indexCapacity = 3;
  v.m_indices = new std::int32_t[3]{0, 1, 2};
  v.m_runCount = 2;
  v.m_runs = new std::int32_t[2]{7, 1};
  v.m_drawMode = 1;
  v.m_cornerMapCapacity = cornerCapacity;
  v.m_cornerMap = new std::int32_t[cornerCapacity]();
  v.m_keepCornerMap = 1;
  v.m_diagonalCodes = new std::uint8_t[1]();
}

// The map has room for 2 entries but there are 3 vertices, so it counts as stale. Copying then
// drops it on both sides: the copy gets none and the source loses its own. The keep flag and the
// diagonal codes are not carried over either.
TEST(VertexArrays, CopyDuplicatesArraysAndDropsAStaleCornerMap) {
  CCylinder source;
  FillVertexArrays(source.m_vertexArrays, 3, 2);
  CCylinder copy(&source, nullptr, 0);
  const CVertexArrayData& v = copy.m_vertexArrays;
  ASSERT_NE(v.m_vertices, nullptr);
  EXPECT_NE(v.m_vertices, source.m_vertexArrays.m_vertices);
  EXPECT_EQ(v.m_vertices[8], 8.0f);
  EXPECT_EQ(v.m_vertexCount, 3);
  EXPECT_EQ(v.m_capacity, 3);
  EXPECT_EQ(v.m_indexCount, 3);
  EXPECT_EQ(v.m_indices[2], 2);
  EXPECT_EQ(v.m_runCount, 2);
  EXPECT_EQ(v.m_runs[0], 7);
  EXPECT_EQ(v.m_drawMode, 1);
  EXPECT_EQ(v.m_texCoords, nullptr);
  EXPECT_EQ(v.m_cornerMap, nullptr);
  EXPECT_EQ(source.m_vertexArrays.m_cornerMap, nullptr);  // the stale map is freed
  EXPECT_EQ(v.m_keepCornerMap, 0);
  EXPECT_EQ(v.m_diagonalCodes, nullptr);
}

// Room for 4 entries covers the 2 vertices, so the map is kept and the source left as it is. The
// copy's capacity shrinks to the vertex count, 2.
TEST(VertexArrays, CopyKeepsACornerMapThatCoversTheVertices) {
  CVertexArrayData source;
  FillVertexArrays(source, 2, 4);
  source.m_cornerMap[1] = 5;
  CVertexArrayData copy(source);
  ASSERT_NE(copy.m_cornerMap, nullptr);
  EXPECT_EQ(copy.m_cornerMap[1], 5);
  EXPECT_EQ(copy.m_cornerMapCapacity, 2);
  EXPECT_NE(source.m_cornerMap, nullptr);
}

TEST(GeometryReference, MissingOrNonGeometryTargetGivesNoMeshAndTheBoxImage) {
  CGeoRef reference;
  EXPECT_EQ(reference.BuildMesh(0), nullptr);
  EXPECT_EQ(reference.GetTreeImage(1), 23);
  EXPECT_EQ(reference.GetTreeImage(0), 4);
  // A target that is no geometry is treated like no target at all: the lookup gives null and the
  // image falls back to the same one.
  CTestLeaf shape;
  reference.SetUseTarget(&shape);
  EXPECT_EQ(reference.GetReferencedGeometry(), nullptr);
  EXPECT_EQ(reference.GetTreeImage(0), 4);
}

TEST(GeometryReference, FollowsItsTargetAndSurvivesALoop) {
  CSphere sphere;
  CGeoRef a, b;
  a.SetUseTarget(&sphere);
  EXPECT_EQ(a.GetReferencedGeometry(), &sphere);
  EXPECT_EQ(a.GetTreeImage(1), 24);
  b.SetUseTarget(&a);
  // The lookup follows the whole chain, b to a to the sphere, and does not stop at the next
  // reference.
  EXPECT_EQ(b.GetReferencedGeometry(), &sphere);
  // This closes the loop a to b to a. The lookup has to notice that and return null; following
  // targets without a limit would never end.
  a.SetUseTarget(&b);
  EXPECT_EQ(a.GetReferencedGeometry(), nullptr);
  EXPECT_EQ(a.BuildMesh(0), nullptr);
  EXPECT_EQ(b.GetTreeImage(0), 4);
}

TEST(GridData, DefaultsAndCopyRecomputeTheMinorSpacing) {
  CGridData grid;
  EXPECT_EQ(grid.m_nDivisions, 10);
  EXPECT_EQ(grid.m_dSpacing, 1.0);
  EXPECT_DOUBLE_EQ(grid.m_dMinorSpacing, 0.1);
  EXPECT_EQ(grid.m_nOptions, 96u);
  EXPECT_EQ(grid.m_MinorColor[1], 0.5);
  // Writing the fields directly leaves m_dMinorSpacing at 0.1. The copy must work it out again as
  // 2 / 4 = 0.5, so a plain member-by-member copy would fail.
  grid.m_nDivisions = 4;
  grid.m_dSpacing = 2;
  grid.m_nThirdSetting = 3;
  grid.m_MajorColor[2] = 0.25;
  CGridData copy;
  copy = grid;
  EXPECT_EQ(copy.m_nDivisions, 4);
  EXPECT_EQ(copy.m_nThirdSetting, 3);
  EXPECT_EQ(copy.m_MajorColor[2], 0.25);
  EXPECT_DOUBLE_EQ(copy.m_dMinorSpacing, 0.5);
  // With zero divisions the quotient is undefined, so the minor spacing becomes the full spacing,
  // 2.
  grid.m_nDivisions = 0;  // as a damaged file may bring
  CGridData guarded(grid);
  EXPECT_DOUBLE_EQ(guarded.m_dMinorSpacing, 2.0);
}

}  // namespace
