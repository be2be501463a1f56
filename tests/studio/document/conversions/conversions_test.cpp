// The document's geometry conversions and the explosion of face sets into
// one Shape per polygon, with their undo steps and moved references.
#include <memory>

#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/face_subdivision.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

// A face set of the given points and indices.
CFaces* MakeFaces(std::vector<double> points, std::vector<std::int32_t> index) {
  // Points come as x, y, z triples, so the point count is a third of the vector's size: the cube's
  // 24 numbers make 8 points. Both vectors are copied into arrays allocated for the face set, so
  // callers may pass temporaries.
  auto* faces = new CFaces;
  faces->m_pointCount = static_cast<std::int32_t>(points.size() / 3);
  faces->m_points = new double[points.size()];
  std::copy(points.begin(), points.end(), faces->m_points);
  faces->m_coordIndexCount = static_cast<std::int32_t>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::copy(index.begin(), index.end(), faces->m_coordIndex);
  return faces;
}

// The cube of side 2 as six quadrilaterals, counter-clockwise from outside.
CFaces* MakeCube() {
  // Each face takes four indices and a closing -1, so the six faces give 30 entries, the number
  // later tests check. The first face runs 0, 3, 2, 1 because that order makes its normal point to
  // -z, away from the centre.
  return MakeFaces({-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1},
                   {0, 3, 2, 1, -1, 4, 5, 6, 7, -1, 0, 1, 5, 4, -1, 2, 3, 7, 6, -1, 1, 2, 6, 5, -1, 0, 4, 7, 3, -1});
}

// Fixture for the conversion tests: it hangs Shapes under a group of the base fixture's document,
// and the tests then compare node pointers, child counts and StepCount() before and after a
// conversion.
class Conversions : public UndoDocTest {
 protected:
  // A Shape of the geometry in its carrier at x under the parent, numbered.
  CShape* AddShape(CNode__* parent, CNode__* geometry, const char* name, double x = 0) {
    double matrix[12];
    SetIdentityMatrix(matrix);
    // Element 9 of the 12-number matrix is the x translation; the explosion test reads the same
    // element back from the world matrix.
    matrix[9] = x;
    auto* shape = new CShape(geometry, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(1))));
    shape->m_strDefName = name;
    // The new carrier is not kept here because its constructor links it under the parent. It
    // becomes the last child, which is how tests find it again with Carried(Ground(), count - 1).
    new CGroup(matrix, parent, shape);
    doc_.SelectNode(shape, true, true, true, true);
    return shape;
  }
  // The node the n-th child of the group carries.
  static CNode__* Carried(CGroup* group, int n) {
    // Children are carriers, so the link must be resolved to reach the Shape itself. The index n
    // counts from 0 and must be below the child count.
    auto* child = static_cast<CNode__*>(group->m_Children.GetAt(group->m_Children.FindIndex(n)));
    return child->ResolveLinkedNode();
  }
};

// Nothing is rebuilt when the geometry is already a plain face set: the same pointer comes back
// for both values of the second argument, and also when the face set is passed instead of its
// Shape.
TEST_F(Conversions, APlainFaceSetIsItsOwnConversion) {
  CFaces* cube = MakeCube();
  CShape* shape = AddShape(Ground(), cube, "Cube");
  EXPECT_EQ(doc_.ConvertShapeToFaces(shape, 0), cube);
  EXPECT_EQ(doc_.ConvertShapeToFaces(shape, 1), cube);
  EXPECT_EQ(doc_.ConvertShapeToFaces(cube, 0), cube);
  EXPECT_EQ(shape->m_pGeometry, cube);
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(Conversions, ABoxBecomesItsFaceSetInOneUndoableStep) {
  CShape* shape = AddShape(Ground(), new CBox(2, 2, 2, nullptr), "Crate");
  CFaces* faces = doc_.ConvertShapeToFaces(shape, 0);
  ASSERT_NE(faces, nullptr);
  EXPECT_EQ(shape->m_pGeometry, faces);
  EXPECT_EQ(faces->GetParent(), shape);
  EXPECT_EQ(faces->m_pointCount, 8);
  // The box is split into twelve triangles, each with three indices and a -1: 12 * 4 = 48.
  EXPECT_EQ(faces->m_coordIndexCount, 48);
  ASSERT_EQ(StepCount(), 1);
  EXPECT_EQ(panels_.Lines()[0].rfind("Edit Node: ", 0), 0u) << panels_.Lines()[0];
  doc_.Undo();
  // After the undo the Shape is looked up again in the tree instead of through the old pointer,
  // which may no longer be the node in place.
  CNode__* back = Carried(Ground(), static_cast<int>(Ground()->m_Children.GetCount()) - 1);
  ASSERT_EQ(back->m_nNodeKind, kNodeShape);
  ASSERT_NE(static_cast<CShape*>(back)->m_pGeometry, nullptr);
  EXPECT_EQ(static_cast<CShape*>(back)->m_pGeometry->m_nNodeKind, kNodeBox);
}

TEST_F(Conversions, AGeometryReferenceBecomesAnUnnamedCopyOfItsTarget) {
  CFaces* cube = MakeCube();
  cube->m_strDefName = "CubeGeo";
  cube->m_coordNode.m_strDefName = "CubeCoord";
  AddShape(Ground(), cube, "Cube");
  auto* ref = new CGeoRef;
  ref->m_pUseTarget = cube;
  CShape* user = AddShape(Ground(), ref, "User", 3);
  // The target still serves the first Shape, so the conversion has to copy it. The copy drops the
  // names of the set and of its coordinate node, which would otherwise occur twice in the scene.
  CFaces* own = doc_.ConvertShapeToFaces(user, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, cube);
  EXPECT_EQ(user->m_pGeometry, own);
  EXPECT_EQ(own->m_coordIndexCount, 30);
  EXPECT_TRUE(own->m_strDefName.IsEmpty());
  EXPECT_TRUE(own->m_coordNode.m_strDefName.IsEmpty());
  EXPECT_EQ(cube->m_coordNode.m_strDefName, "CubeCoord");
}

TEST_F(Conversions, ASubdividedFaceSetIsBakedUnlessReused) {
  // The octahedron refined once: 6 + 12 points, 32 triangles.
  CFaces* faces = MakeFaces({1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1},
                            {0, 2, 4, -1, 2, 1, 4, -1, 1, 3, 4, -1, 3, 0, 4, -1,
                             2, 0, 5, -1, 1, 2, 5, -1, 3, 1, 5, -1, 0, 3, 5, -1});
  faces->m_subdivisionLevel = 1;
  CShape* shape = AddShape(Ground(), faces, "Ball");
  // With 1 the subdivided set is accepted as it is and no step is recorded; with 0 a new set
  // holding the refined mesh is made. The call with 1 comes first, while the original set is still
  // in the Shape.
  EXPECT_EQ(doc_.ConvertShapeToFaces(shape, 1), faces);
  EXPECT_EQ(StepCount(), 0);
  CFaces* baked = doc_.ConvertShapeToFaces(shape, 0);
  ASSERT_NE(baked, nullptr);
  EXPECT_NE(baked, faces);
  // The level must drop to 0, or the already refined mesh would be refined again.
  EXPECT_EQ(baked->m_subdivisionLevel, 0);
  EXPECT_EQ(baked->m_pointCount, 18);
  EXPECT_EQ(baked->m_coordIndexCount, 4 * 32);
  EXPECT_EQ(StepCount(), 1);
}

TEST_F(Conversions, AGeometryWithoutMeshStaysAndRecordsNothing) {
  auto* text = new CText;
  CShape* shape = AddShape(Ground(), text, "Words");
  EXPECT_EQ(doc_.ConvertShapeToFaces(shape, 0), nullptr);
  EXPECT_EQ(shape->m_pGeometry, text);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(doc_.ConvertShapeToNurbsSurface(shape), nullptr);
}

TEST_F(Conversions, ExplodingTheCubeGivesSixQuadsInItsPlaceWithItsReferences) {
  CFaces* cube = MakeCube();
  // Texture coordinates per corner: each face gets its own four.
  cube->m_texCoordCount = 4;
  cube->m_texCoords = new double[8]{0, 0, 1, 0, 1, 1, 0, 1};
  cube->m_texCoordIndexCount = 30;
  cube->m_texCoordIndex = new std::int32_t[30];
  for (int f = 0; f < 6; ++f) {
    // The texture index mirrors the coordinate index, five entries per face: face 2 fills entries
    // 10 to 13 and has its -1 at 14.
    for (int k = 0; k < 4; ++k) cube->m_texCoordIndex[5 * f + k] = k;
    cube->m_texCoordIndex[5 * f + 4] = -1;
  }
  CShape* shape = AddShape(Ground(), cube, "Cube", 4);
  CMaterial* material = shape->m_pAppearance->m_pMaterial;
  // Three kinds of reference to the Shape are set up, a reference node, a route's source and an
  // animation key; the explosion must point them all at the new group.
  auto* ref = new CRef;
  ref->m_pTarget = shape;
  Ground()->AddChild(ref);
  auto* route = new CRoute;
  route->m_pFromNode = shape;
  route->m_pToNode = ref;
  Ground()->AddChild(route);
  auto* animation = new CTProc;
  auto* keys = new CNodeKeyData;
  keys->m_pNode = shape;
  animation->m_NodeKeys.AddTail(keys);
  Ground()->AddChild(animation);
  doc_.RenumberScene();
  // Counted after the reference, route and animation were added, so only the explosion can change
  // it.
  const INT_PTR children = Ground()->m_Children.GetCount();

  CGroup* group = doc_.ExplodeIntoFaces(shape, 0);
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->m_Children.GetCount(), 6);
  for (int i = 0; i < 6; ++i) {
    CNode__* piece = Carried(group, i);
    ASSERT_EQ(piece->m_nNodeKind, kNodeShape);
    auto* faces = static_cast<CFaces*>(static_cast<CShape*>(piece)->m_pGeometry);
    ASSERT_EQ(faces->m_nNodeKind, kNodeFaces);
    EXPECT_EQ(faces->m_pointCount, 4);
    // Each piece has its own four points, renumbered from 0, so even the face 0, 3, 2, 1 becomes
    // 0, 1, 2, 3.
    EXPECT_EQ(std::vector<std::int32_t>(faces->m_coordIndex, faces->m_coordIndex + faces->m_coordIndexCount),
              (std::vector<std::int32_t>{0, 1, 2, 3, -1}));
    ASSERT_EQ(faces->m_texCoordCount, 4);
    EXPECT_EQ(faces->m_texCoords[4], 1.0);
    EXPECT_EQ(faces->m_texCoordIndexCount, 5);
    EXPECT_EQ(static_cast<CShape*>(piece)->m_pAppearance->m_pMaterial, material);
    double world[12];
    GetNodeWorldMatrixForTest(piece, world);
    EXPECT_DOUBLE_EQ(world[9], 4);
  }
  // The cube's carrier went, the new group's came: the same child count.
  EXPECT_EQ(Ground()->m_Children.GetCount(), children);
  EXPECT_EQ(ref->m_pTarget, group);
  EXPECT_EQ(route->m_pFromNode, group);
  EXPECT_EQ(keys->m_pNode, group);
  CObList shapes(10);
  doc_.CollectNodesOfKind(kNodeShape, shapes, Ground());
  EXPECT_EQ(shapes.GetCount(), 6);
}

TEST_F(Conversions, UndoingTheExplosionBringsTheCubeBack) {
  AddShape(Ground(), MakeCube(), "Cube", 4);
  const INT_PTR before = StepCount();
  ASSERT_NE(doc_.ExplodeIntoFaces(Carried(Ground(), static_cast<int>(Ground()->m_Children.GetCount()) - 1), 0), nullptr);
  const INT_PTR steps = StepCount() - before;
  ASSERT_GE(steps, 2);  // the new group's creation and the Shape's deletion
  // One explosion records several steps, so exactly as many undos as it added are needed to get
  // back.
  for (INT_PTR i = 0; i < steps; ++i) doc_.Undo();
  CObList shapes(10);
  doc_.CollectNodesOfKind(kNodeShape, shapes, Ground());
  ASSERT_EQ(shapes.GetCount(), 1);
  auto* back = static_cast<CShape*>(shapes.GetHead());
  EXPECT_EQ(back->m_strDefName, "Cube");
  ASSERT_NE(back->m_pGeometry, nullptr);
  EXPECT_EQ(static_cast<CFaces*>(back->m_pGeometry)->m_coordIndexCount, 30);
}

TEST_F(Conversions, ExplodingAGroupExplodesEveryShapeBelow) {
  CGroup* holder = AddGroup(Ground(), "Holder");
  AddShape(holder, MakeCube(), "A");
  AddShape(holder, new CBox(1, 1, 1, nullptr), "B", 3);
  // For a group the result is null even though the work is done, so success has to be read from
  // the tree.
  EXPECT_EQ(doc_.ExplodeIntoFaces(holder, 0), nullptr);
  ASSERT_EQ(holder->m_Children.GetCount(), 2);
  CObList shapes(10);
  doc_.CollectNodesOfKind(kNodeShape, shapes, holder);
  // Six quadrilaterals and the box's twelve triangles.
  EXPECT_EQ(shapes.GetCount(), 18);
}

TEST_F(Conversions, ShortPolygonsAreSkippedAndABadIndexChangesNothing) {
  const std::vector<double> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // Of the three polygons, 0, 1 has two corners and 3 has one; only 0, 1, 2 can become a piece.
  CShape* shape = AddShape(Ground(), MakeFaces(square, {0, 1, -1, 0, 1, 2, -1, 3, -1}), "Bits");
  CGroup* group = doc_.ExplodeIntoFaces(shape, 0);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->m_Children.GetCount(), 1);

  // The -2 is neither a point nor the end mark and sits in the second polygon, after a valid one,
  // so this also shows that no piece of the first polygon is left behind.
  CFaces* badFaces = MakeFaces(square, {0, 1, 2, -1, 0, -2, 2, 3, -1});
  badFaces->m_colorCount = 1;
  badFaces->m_colors = new double[3]{1, 0, 0};
  CShape* bad = AddShape(Ground(), badFaces, "Bad");
  const INT_PTR children = Ground()->m_Children.GetCount();
  const INT_PTR steps = StepCount();
  EXPECT_EQ(doc_.ExplodeIntoFaces(bad, 0), nullptr);
  EXPECT_EQ(Ground()->m_Children.GetCount(), children);
  EXPECT_EQ(Carried(Ground(), static_cast<int>(children) - 1), bad);
  EXPECT_EQ(badFaces->m_colorCount, 1);
  EXPECT_EQ(StepCount(), steps);
}

TEST_F(Conversions, AnExtrusionInNurbsModeBecomesItsSurface) {
  CGroup* carrier = doc_.CreateExtrusion(1.0, Ground(), nullptr);
  ASSERT_NE(carrier, nullptr);
  auto* shape = static_cast<CShape*>(carrier->GetLinkedNode());
  auto* extrusion = static_cast<CExtrusion*>(shape->m_pGeometry);
  // The outline is closed by repeating its first point, hence five points for four corners. The
  // record below only points into these vectors, so they must outlive the call that reads it.
  std::vector<double> xs = {0, 1, 1, 0, 0}, ys = {0, 0, 1, 1, 0};
  C2DPointsRecord square{xs.data(), ys.data(), 5};
  extrusion->m_crossSection->SetCrossSection(&square);
  doc_.SelectNode(shape, true, true, true, true);
  // Planar mode: nothing to convert.
  EXPECT_EQ(doc_.ConvertShapeToNurbsSurface(shape), nullptr);
  EXPECT_EQ(shape->m_pGeometry, extrusion);
  extrusion->m_surfaceType = 1;
  CNurbsSurface* surface = doc_.ConvertShapeToNurbsSurface(shape);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(shape->m_pGeometry, surface);
  EXPECT_EQ(surface->GetParent(), shape);
  // The count covers the whole test, so neither creating the extrusion nor the refused conversion
  // recorded a step.
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(doc_.ConvertShapeToNurbsSurface(shape), surface);
}

}  // namespace
