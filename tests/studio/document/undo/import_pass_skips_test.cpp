// The post-import passes of a document skip what provably does nothing: the
// walks whose step the document leaves empty, and the H-Anim renaming of a
// subtree without a humanoid or an H-Anim name. What is named still is.
#include "platform/mfc/cmaps.h"
#include "studio/document/scene_walker.h"
#include "studio/scene/hanim.h"
#include "undo_test_support.h"

namespace {

class ImportPassSkipsTest : public UndoDocTest {};

TEST_F(ImportPassSkipsTest, WalksOfEmptyDocumentStepsChangeNothingForTheDocument) {
  for (SceneWalkOp op : {SceneWalkOp::ConvertTimeSensors,
                         SceneWalkOp::MakeFileReferencesRelative, SceneWalkOp::ShapeImportFixUp,
                         SceneWalkOp::GenericImportFixUp}) {
    SCOPED_TRACE(static_cast<int>(op));
    CSceneWalker walker(&doc_, op, 0);
    EXPECT_TRUE(walker.ChangesNothing());
  }
  // Walks with an action of their own are not skipped.
  for (SceneWalkOp op : {SceneWalkOp::ImportFixUp, SceneWalkOp::HumanoidPass, SceneWalkOp::NameInnerGroups,
                         SceneWalkOp::RenameHAnimNodes,
                         SceneWalkOp::CollectHumanoids, SceneWalkOp::GenericPass}) {
    CSceneWalker walker(&doc_, op, 0);
    EXPECT_FALSE(walker.ChangesNothing()) << static_cast<int>(op);
  }
}

TEST_F(ImportPassSkipsTest, RenamingWithoutAHumanoidStillNamesLooseHAnimNodes) {
  double identity[12];
  SetIdentityMatrix(identity);
  CShape* box = AddBox(Ground(), "Box1");
  CNode__* carrier = box->GetParent();
  doc_.RenameHAnimNodes(Ground());
  EXPECT_EQ(box->m_strDefName, "Box1");
  EXPECT_TRUE(carrier->m_strDefName.IsEmpty());
  // A joint outside any humanoid takes its own name, without a prefix.
  auto* joint = new CHAnimJoint(identity, Ground(), new CGroup(identity, nullptr, nullptr));
  joint->SetName("l_hip");
  doc_.RenameHAnimNodes(Ground());
  EXPECT_EQ(joint->m_strDefName, "l_hip");
  EXPECT_EQ(joint->GetLinkedNode()->m_strDefName, "childof_l_hip");
  EXPECT_EQ(box->m_strDefName, "Box1");
}

}  // namespace
