// Making a node current: the property sheet made on request (once flagged
// for the document, an empty one only where it docks) and the humanoid's
// names renewed when one of its nodes stops being current.
#include "studio/scene/hanim.h"
#include "undo_test_support.h"

namespace {

class SheetMakingPanels : public FakePanels {
 public:
  bool HasPropertySheet() override { return sheet; }
  bool CreatePropertySheet(CNode__* node) override {
    shown.push_back(node);
    sheet = canCreate;
    return sheet;
  }
  bool IsPropertySheetFloating() override { return floating; }
  bool sheet = false, canCreate = true, floating = false;
  std::vector<CNode__*> shown;
};

class CurrentNodeSheetTest : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &sheet_;
  }
  SheetMakingPanels sheet_;
};

TEST_F(CurrentNodeSheetTest, TheSheetIsMadeOnRequestAndTheFirstOneIsFlagged) {
  CShape* box = AddBox(Ground(), "Box1");
  doc_.SetCurrentNode(box);  // not asked for
  EXPECT_TRUE(sheet_.shown.empty());
  sheet_.canCreate = false;
  doc_.SetCurrentNode(box, true);
  ASSERT_EQ(sheet_.shown.size(), 1u);
  EXPECT_EQ(doc_.m_bPropertySheetCreated, 0);  // it could not be made
  EXPECT_EQ(doc_.m_pCurrentNode, box);         // the node is current all the same
  sheet_.floating = true;
  doc_.SetCurrentNode(nullptr, true);  // no empty floating sheet
  EXPECT_EQ(sheet_.shown.size(), 1u);
  sheet_.floating = false;
  sheet_.canCreate = true;
  doc_.SetCurrentNode(nullptr, true);  // a docked one may be empty
  ASSERT_EQ(sheet_.shown.size(), 2u);
  EXPECT_EQ(sheet_.shown[1], nullptr);
  EXPECT_EQ(doc_.m_bPropertySheetCreated, 1);
  doc_.SetCurrentNode(box, true);  // it exists now
  EXPECT_EQ(sheet_.shown.size(), 2u);
}

TEST_F(CurrentNodeSheetTest, LeavingANodeOfAHumanoidRenewsItsNames) {
  double identity[12];
  SetIdentityMatrix(identity);
  auto* humanoid = new CHAnimHumanoid(identity, Ground(), new CGroup(identity, nullptr, nullptr));
  humanoid->SetName("Body");
  auto* joint = new CHAnimJoint(identity, humanoid->GetLinkedNode(), new CGroup(identity, nullptr, nullptr));
  joint->SetName("l_hip");
  CShape* box = AddBox(Ground(), "Box1");
  doc_.RenameHAnimNodes(humanoid);
  ASSERT_EQ(joint->m_strDefName, "hanim_l_hip");
  doc_.SetCurrentNode(joint);
  joint->m_strDefName = "Knee";
  doc_.SetCurrentNode(box);
  EXPECT_EQ(joint->m_strDefName, "hanim_l_hip");
  // Leaving a node outside any humanoid renames nothing.
  joint->m_strDefName = "Knee";
  doc_.SetCurrentNode(nullptr);
  EXPECT_EQ(joint->m_strDefName, "Knee");
}

}  // namespace
