// Merge into IFS, Explode into Faces and Convert To IFS on a window-less
// document: buckets, offsets, winding, texture transforms, and what stays.
#include <memory>

#include "platform/mfc/cmdtarget.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/mesh_geometry.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

// Builds tiny meshes with known points and indices, runs merge, explode and convert on them and
// reads the resulting Shapes back. MakeFaces copies flat lists into a new mesh, three numbers to a
// point and with the -1 terminators included in the index list. AddShape hangs such a mesh in a
// group of its own, and ShapesBelow and FacesOf fetch what an operation left there. The steps in
// panels_ show whether an operation was recorded for undo.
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

// One triangle with texture coordinates (0,0) (1,0) (0,1) on its corners.
CFaces* TexturedTriangle(int ccw = 1) {
  CFaces* f = MakeFaces({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, -1}, ccw);
  f->m_texCoordCount = 3;
  f->m_texCoords = new double[6]{0, 0, 1, 0, 0, 1};
  f->m_texCoordIndexCount = 4;
  // Runs parallel to the coordinate index, with -1 in the same slot, so a corner finds its texture
  // coordinate at its own position.
  f->m_texCoordIndex = new std::int32_t[4]{0, 1, 2, -1};
  return f;
}

// The cube of side 2 as twelve triangles, counter-clockwise from outside.
CFaces* TriangleCube() {
  // Two triangles lie in each side, such as 0 3 2 and 0 2 1 in the plane z = -1. Exploding into
  // polygons relies on these coplanar pairs to arrive at six sides.
  return MakeFaces({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1},
                   {0, 3, 2, -1, 0, 2, 1, -1, 4, 5, 6, -1, 4, 6, 7, -1, 0, 1, 5, -1, 0, 5, 4, -1,
                    2, 3, 7, -1, 2, 7, 6, -1, 1, 2, 6, -1, 1, 6, 5, -1, 0, 4, 7, -1, 0, 7, 3, -1});
}

class FaceSetTools : public UndoDocTest {
 protected:
  // A Shape of the geometry in its carrier at x under the parent; material
  // index -1 gives no appearance.
  CShape* AddShape(CNode__* parent, CNode__* geometry, const char* name, double x = 0, int material = 0) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    matrix[9] = x;
    // A null appearance is a case of its own here: the separating merge is tested with Shapes that
    // have none.
    CAppearance* appearance =
        material < 0 ? nullptr : new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(material)));
    auto* shape = new CShape(geometry, appearance);
    shape->m_strDefName = name;
    new CGroup(matrix, parent, shape);
    doc_.SelectNode(shape, true, true, true, true);
    return shape;
  }
  std::vector<CShape*> ShapesBelow(CNode__* node) {
    CObList list(10);
    // The walk also reaches Shapes in nested groups, so a count taken at a group includes those of
    // its child groups.
    doc_.CollectNodesOfKind(kNodeShape, list, node);
    std::vector<CShape*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) out.push_back(static_cast<CShape*>(list.GetNext(pos)));
    return out;
  }
  static CFaces* FacesOf(CShape* shape) {
    // The kind is checked before the cast, so a Shape without geometry or with a primitive such as
    // a box gives null instead of a wrongly typed pointer.
    return shape->m_pGeometry && shape->m_pGeometry->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(shape->m_pGeometry)
                                                                                 : nullptr;
  }
};

TEST_F(FaceSetTools, MergeWithOptionsOffTakesTheWholeSubtreeIntoOneShape) {
  CGroup* group = AddGroup(Ground(), "Parts");
  AddShape(group, TexturedTriangle(), "A", 0);
  CGroup* child = AddGroup(group, "Inner");
  AddShape(child, TexturedTriangle(), "B", 5);
  CFaces* merged = doc_.MergeIntoFaceSet(group, 0, 0, 0, 0);
  ASSERT_NE(merged, nullptr);
  std::vector<CShape*> shapes = ShapesBelow(group);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(FacesOf(shapes[0]), merged);
  ASSERT_EQ(merged->m_pointCount, 6);
  ASSERT_EQ(merged->m_coordIndexCount, 8);
  // The second mesh is offset and placed by its carrier, relative to the group.
  const std::vector<std::int32_t> index(merged->m_coordIndex, merged->m_coordIndex + 8);
  // The second mesh's indices move up by the three points already copied, so 0 1 2 become 3 4 5.
  EXPECT_EQ(index, (std::vector<std::int32_t>{0, 1, 2, -1, 3, 4, 5, -1}));
  // Element 9 is the x of point 3 (3 × 3), which is 0 + 5 from the carrier; element 12 is the x of
  // point 4, which is 1 + 5.
  EXPECT_DOUBLE_EQ(merged->m_points[9], 5.0);
  EXPECT_DOUBLE_EQ(merged->m_points[12], 6.0);
  const std::vector<std::int32_t> tex(merged->m_texCoordIndex, merged->m_texCoordIndex + 8);
  EXPECT_EQ(tex, (std::vector<std::int32_t>{0, 1, 2, -1, 3, 4, 5, -1}));
  // Undo takes the new Shape away and brings both sources back.
  ASSERT_EQ(panels_.Lines().size(), 3u);
  // The merge is recorded as three separate steps, so one Undo would bring back just part of the
  // old scene.
  for (int i = 0; i < 3; ++i) doc_.Undo();
  EXPECT_EQ(ShapesBelow(group).size(), 2u);
}

TEST_F(FaceSetTools, SeparateByAppearanceMergesDirectChildrenPerClass) {
  CGroup* group = AddGroup(Ground(), "Parts");
  AddShape(group, TexturedTriangle(), "A1", 0, 0);
  AddShape(group, TexturedTriangle(), "B1", 1, 1);
  AddShape(group, TexturedTriangle(), "A2", 2, 0);
  AddShape(group, TexturedTriangle(), "N1", 3, -1);
  AddShape(group, TexturedTriangle(), "N2", 4, -1);
  CGroup* child = AddGroup(group, "Inner");
  CShape* nested = AddShape(child, TexturedTriangle(), "Deep", 5, 0);
  // A precondition of the bucket count: if the two materials were equivalent, B1 would join A1 and
  // A2 and three merged Shapes would remain instead of four.
  ASSERT_FALSE(static_cast<CMaterial*>(doc_.GetMaterialAt(0))->IsEquivalent(static_cast<CMaterial*>(doc_.GetMaterialAt(1))));
  // The third option alone differs from the whole-subtree merge above. It groups by appearance and
  // stays with the direct children; N1 and N2 show that two missing appearances do not count as
  // equal.
  doc_.MergeIntoFaceSet(group, 0, 0, 1, 0);
  std::vector<CShape*> shapes = ShapesBelow(group);
  // Buckets: {A1, A2}, {B1}, {N1}, {N2}; the nested Shape is left alone.
  int merged = 0, triangles = 0;
  bool nestedStays = false;
  for (CShape* s : shapes) {
    if (s == nested) {
      nestedStays = true;
      continue;
    }
    ++merged;
    // A triangle takes four index entries, three corners and the -1. The bucket of A1 and A2 gives
    // 8 / 4 = 2 and the other three give one each, 5 together.
    triangles += FacesOf(s)->m_coordIndexCount / 4;
  }
  EXPECT_TRUE(nestedStays);
  EXPECT_EQ(merged, 4);
  EXPECT_EQ(triangles, 5);
}

TEST_F(FaceSetTools, OppositeWindingIsReversedAndTextureTransformsAreApplied) {
  CGroup* group = AddGroup(Ground(), "Parts");
  AddShape(group, TexturedTriangle(1), "A", 0);
  CShape* second = AddShape(group, TexturedTriangle(0), "B", 0);
  if (second->m_pAppearance->m_TextureTransforms.IsEmpty())
    second->m_pAppearance->m_TextureTransforms.AddTail(new CTextureTransform);
  // A scale of 2 in both directions, which the merge has to bake into the coordinates: (1,0)
  // becomes (2,0) and (0,1) becomes (0,2).
  static_cast<CTextureTransform*>(second->m_pAppearance->m_TextureTransforms.GetHead())->SetValues(2, 2, 0, 0, 0, 0, 0);
  // A quadrilateral wound the other way is reversed as a whole.
  AddShape(group, MakeFaces({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {0, 1, 2, 3, -1}, 0), "Q", 0);
  CFaces* merged = doc_.MergeIntoFaceSet(group, 0, 0, 0, 0);
  ASSERT_NE(merged, nullptr);
  ASSERT_EQ(merged->m_coordIndexCount, 13);
  const std::vector<std::int32_t> index(merged->m_coordIndex, merged->m_coordIndex + 13);
  // Offsets come from the points copied before, 3 for the triangle and 6 for the quadrilateral.
  // Corners are then reversed within the polygon while the -1 stays last, so 6 7 8 9 turns into 9
  // 8 7 6.
  EXPECT_EQ(index, (std::vector<std::int32_t>{0, 1, 2, -1, 5, 4, 3, -1, 9, 8, 7, 6, -1}));
  // Texture indices follow; the second triangle's coordinates are doubled,
  // the quadrilateral has one (0, 0) coordinate for its corners.
  const std::vector<std::int32_t> tex(merged->m_texCoordIndex, merged->m_texCoordIndex + 13);
  EXPECT_EQ(tex, (std::vector<std::int32_t>{0, 1, 2, -1, 5, 4, 3, -1, 6, 6, 6, 6, -1}));
  // Three coordinates from each triangle and the single shared one of the quadrilateral.
  ASSERT_EQ(merged->m_texCoordCount, 7);
  // Element 8 is the u of coordinate 4, once (1,0), and element 11 is the v of coordinate 5, once
  // (0,1).
  EXPECT_DOUBLE_EQ(merged->m_texCoords[8], 2.0);
  EXPECT_DOUBLE_EQ(merged->m_texCoords[11], 2.0);
  EXPECT_EQ(merged->m_ccw, 1);
  CShape* target = ShapesBelow(group).front();
  ASSERT_TRUE(target->m_pAppearance);
  // The scale already sits in the merged coordinates, so a transform left on the target would
  // apply it a second time.
  for (POSITION pos = target->m_pAppearance->m_TextureTransforms.GetHeadPosition(); pos;) {
    auto* t = static_cast<CTextureTransform*>(target->m_pAppearance->m_TextureTransforms.GetNext(pos));
    EXPECT_DOUBLE_EQ(t->m_Scale[0], 1.0);
    EXPECT_DOUBLE_EQ(t->m_Scale[1], 1.0);
  }
}

TEST_F(FaceSetTools, ABucketWithNothingToCopyKeepsItsSources) {
  CGroup* group = AddGroup(Ground(), "Parts");
  AddShape(group, MakeFaces({}, {}), "Empty1");
  AddShape(group, MakeFaces({}, {}), "Empty2");
  CFaces* merged = doc_.MergeIntoFaceSet(group, 0, 0, 0, 0);
  // An empty bucket still returns a mesh, so a non-null result does not prove that anything was
  // merged or that the sources are gone.
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->m_coordIndexCount, 0);
  // Both sources and the new, empty Shape.
  EXPECT_EQ(ShapesBelow(group).size(), 3u);
}

TEST_F(FaceSetTools, InternalMergeLeavesTheSceneAlone) {
  CGroup* group = AddGroup(Ground(), "Letters");
  AddShape(group, TexturedTriangle(), "A", 0, 0);
  AddShape(group, TexturedTriangle(), "B", 1, 1);
  const size_t steps = panels_.steps.size();
  // With these options the mesh is not put into the scene, so the caller owns it and must delete
  // it. Both triangles arrive in one mesh (2 × 4 entries) although their materials differ.
  std::unique_ptr<CFaces> merged(doc_.MergeIntoFaceSet(group, 1, 1, 1, 1));
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->m_coordIndexCount, 8);
  EXPECT_EQ(ShapesBelow(group).size(), 2u);
  EXPECT_EQ(panels_.steps.size(), steps);
}

TEST_F(FaceSetTools, ExplodeIntoPolygonsGivesOneShapePerCubeSide) {
  CShape* shape = AddShape(Ground(), TriangleCube(), "Cube");
  // With 0 the coplanar neighbours are joined, 12 triangles into 6 sides; with 1 below every
  // triangle becomes a Shape of its own.
  CGroup* polygons = doc_.ExplodeNode(shape, 0);
  ASSERT_NE(polygons, nullptr);
  EXPECT_EQ(ShapesBelow(polygons).size(), 6u);
  CShape* again = AddShape(Ground(), TriangleCube(), "Cube2");
  CGroup* triangles = doc_.ExplodeNode(again, 1);
  ASSERT_NE(triangles, nullptr);
  EXPECT_EQ(ShapesBelow(triangles).size(), 12u);
}

TEST_F(FaceSetTools, ConvertBakesASubdividedFaceSetAndLeavesAPlainOne) {
  CFaces* plain = TriangleCube();
  CShape* a = AddShape(Ground(), plain, "Plain");
  CFaces* subdivided = TriangleCube();
  subdivided->m_subdivisionLevel = 2;
  CShape* b = AddShape(Ground(), subdivided, "Subdivided", 4);
  const size_t steps = panels_.steps.size();
  doc_.ConvertNodeToFaces(a);
  // The same pointer and an unchanged step count show that a mesh without subdivision is passed
  // over, not rebuilt as an equal copy.
  EXPECT_EQ(a->m_pGeometry, plain);
  EXPECT_EQ(panels_.steps.size(), steps);
  doc_.ConvertNodeToFaces(b);
  CFaces* baked = FacesOf(b);
  ASSERT_TRUE(baked);
  EXPECT_NE(baked, subdivided);
  EXPECT_EQ(baked->m_subdivisionLevel, 0);
  // More points than the cube's eight corners: the refined surface was stored, not merely the
  // level reset to 0.
  EXPECT_GT(baked->m_pointCount, 8);
}

TEST_F(FaceSetTools, MenuStatesFollowTheCurrentNode) {
  CGroup* group = AddGroup(Ground(), "Parts");
  CShape* plain = AddShape(group, TriangleCube(), "Plain");
  CFaces* subdivided = TriangleCube();
  subdivided->m_subdivisionLevel = 1;
  CShape* smooth = AddShape(group, subdivided, "Smooth");
  CShape* box = AddBox(group, "Box");
  CShape* empty = AddShape(group, nullptr, "Empty");
  struct Case {
    CNode__* current;
    bool convert, merge, explode;
  } cases[] = {{group, true, true, true}, {plain, false, false, true}, {smooth, true, false, true},
               {box, true, false, true}, {empty, false, false, true}, {nullptr, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current ? c.current->m_strDefName.GetString() : "none");
    doc_.SetCurrentNode(c.current);
    // One CCmdUI serves the three handlers, so a handler that left m_bEnabled untouched would pass
    // on the answer of the one before it.
    CCmdUI ui;
    ui.m_nID = 33159;
    doc_.OnUpdateConvertToFaces(&ui);
    EXPECT_EQ(ui.m_bEnabled != 0, c.convert);
    ui.m_nID = 33172;
    doc_.OnUpdateMergeIntoFaceSet(&ui);
    EXPECT_EQ(ui.m_bEnabled != 0, c.merge);
    ui.m_nID = 33173;
    doc_.OnUpdateExplodeIntoFaces(&ui);
    EXPECT_EQ(ui.m_bEnabled != 0, c.explode);
  }
}

TEST_F(FaceSetTools, CancelledGroupConversionChangesNothing) {
  CGroup* group = AddGroup(Ground(), "Parts");
  CShape* box = AddBox(group, "Box");
  CNode__* geometry = box->m_pGeometry;
  // The answer given to the confirmation. Refusing it must leave the very same geometry object in
  // place, which the pointer comparison proves.
  answer_ = IDCANCEL;
  doc_.ConvertNodeToFaces(group);
  EXPECT_EQ(box->m_pGeometry, geometry);
  ASSERT_EQ(messages_.size(), 1u);
  answer_ = IDOK;
  doc_.ConvertNodeToFaces(group);
  ASSERT_TRUE(box->m_pGeometry);
  EXPECT_EQ(box->m_pGeometry->m_nNodeKind, kNodeFaces);
}

}  // namespace
