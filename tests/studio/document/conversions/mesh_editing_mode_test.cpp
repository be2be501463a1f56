// The mesh-editing mode on a Shape's face set: the marker group, the mesh
// processor and the Shape's undo bracket.
#include "studio/modelling/mesh_editing_mode.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/mesh_geometry.h"
#include "tests/studio/document/undo/undo_test_support.h"

namespace {

// Runs the mesh-editing mode from start to end and checks what it leaves in the scene, on the face
// set and in the undo list. StartMeshEditing returns 1 and attaches a processor to the face set
// and a marker group to the ground; EndMeshEditing removes both. The end records one undo step,
// unless the document's bracket flag is set. A face set that is not in a Shape with a carrier is
// refused with 0, and ending it then does nothing.
class MeshEditingMode : public UndoDocTest {
 protected:
  // A Shape holding one quadrilateral, in its carrier under the ground.
  CShape* AddQuad() {
    auto* faces = new CFaces;
    faces->m_pointCount = 4;
    faces->m_points = new double[12]{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    faces->m_coordIndexCount = 8;
    // Two triangles share the diagonal from point 0 to point 2: 2 * (3 + 1) = 8 entries.
    faces->m_coordIndex = new std::int32_t[8]{0, 1, 2, -1, 0, 2, 3, -1};
    double matrix[12];
    SetIdentityMatrix(matrix);
    auto* shape = new CShape(faces, new CAppearance(static_cast<CMaterial*>(doc_.GetMaterialAt(0))));
    new CGroup(matrix, Ground(), shape);
    doc_.SelectNode(shape, true, true, true, true);
    return shape;
  }
};

TEST_F(MeshEditingMode, StartAddsTheMarkerAndEndWritesTheMeshBackInOneStep) {
  CShape* shape = AddQuad();
  auto* faces = static_cast<CFaces*>(shape->m_pGeometry);
  // Taken after the quad was added, so the later + 1 stands for the marker alone.
  const INT_PTR children = Ground()->m_Children.GetCount();
  ASSERT_EQ(StartMeshEditing(faces, &doc_, 0, 0), 1);
  ASSERT_NE(faces->m_meshProcessor, nullptr);
  EXPECT_EQ(faces->m_meshProcessor->m_pEditNode, faces);
  CGroup* marker = FindMeshEditMarker(Ground());
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(Ground()->m_Children.GetCount(), children + 1);
  EXPECT_NE(marker->m_nOptions & kGroupTemporaryMarker, 0u);
  // Starting again changes nothing.
  EXPECT_EQ(StartMeshEditing(faces, &doc_, 0, 0), 1);
  EXPECT_EQ(Ground()->m_Children.GetCount(), children + 1);

  EndMeshEditing(faces, &doc_);
  EXPECT_EQ(faces->m_meshProcessor, nullptr);
  EXPECT_EQ(FindMeshEditMarker(Ground()), nullptr);
  EXPECT_EQ(Ground()->m_Children.GetCount(), children);
  // Nothing was edited, so writing the mesh back must give the same 4 points and 8 indices.
  EXPECT_EQ(faces->m_pointCount, 4);
  EXPECT_EQ(faces->m_coordIndexCount, 8);
  ASSERT_EQ(StepCount(), 1);
  // A search from the end limited to position 0 matches only a prefix, so the node's label may
  // follow.
  EXPECT_EQ(panels_.Lines()[0].rfind("Edit Node: ", 0), 0u);
}

TEST_F(MeshEditingMode, TheDocumentsBracketFlagLeavesTheUndoToTheCaller) {
  CShape* shape = AddQuad();
  // Must be set before the mode starts and stay set through its end; then no step is recorded.
  doc_.m_bInEditBracket = 1;
  auto* faces = static_cast<CFaces*>(shape->m_pGeometry);
  ASSERT_EQ(StartMeshEditing(faces, &doc_, 0, 0), 1);
  EndMeshEditing(faces, &doc_);
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(MeshEditingMode, AGeometryOutsideAShapeInATransformDoesNotStart) {
  CFaces loose;
  EXPECT_EQ(StartMeshEditing(&loose, &doc_, 0, 0), 0);
  EXPECT_EQ(loose.m_meshProcessor, nullptr);
  // A Shape held directly by a group, without a carrier Transform.
  auto* faces = new CFaces;
  auto* shape = new CShape(faces, nullptr);
  // The ground itself becomes the parent, where AddQuad would put a CGroup with a matrix in
  // between.
  Ground()->AddChild(shape);
  const INT_PTR children = Ground()->m_Children.GetCount();
  EXPECT_EQ(StartMeshEditing(faces, &doc_, 0, 0), 0);
  EXPECT_EQ(Ground()->m_Children.GetCount(), children);
  EndMeshEditing(faces, &doc_);  // nothing to end
  EXPECT_EQ(StepCount(), 0);
}

}  // namespace
