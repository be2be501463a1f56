// The property sheet's editor state kept in an animation or a Shape across
// an undo step: saved when the edit bracket opens, brought back when the
// undo makes the node current again; an animation whose keys are edited
// names the edited node in its history line.
#include "studio/scene/extrusion.h"
#include "studio/scene/sensors_animation.h"
#include "undo_test_support.h"

namespace {

class EditorPanels : public FakePanels {
 public:
  bool HasPropertySheet() override { return true; }
  CNode__* SheetKeyEditAnimation() override { return keyAnimation; }
  CNodeKeyData* SheetKeyEditEntry() override { return keyEntry; }
  void SheetToggleTimeline() override { ++timelineToggles; }
  bool SheetTimelineWindowState(int& scroll, int* frame4) override {
    if (timelineScroll < 0) return false;
    scroll = timelineScroll;
    for (int i = 0; i < 4; ++i) frame4[i] = frame[i];
    return true;
  }
  void SheetSetTimelineWindowState(int scroll, const int* frame4) override {
    restoredScroll = scroll;
    for (int i = 0; i < 4; ++i) restoredFrame[i] = frame4[i];
  }
  void SheetKeyEditPosition(int* values5) override {
    for (int i = 0; i < 5; ++i) values5[i] = position[i];
  }
  void SheetSetKeyEditPosition(const int* values5) override {
    restoredPosition.assign(values5, values5 + 5);
  }
  void SheetSetSpineEditing(int value) override { spineEditing.push_back(value); }
  void SheetSpinePosition(int& vertebra, int& spinePoint) override {
    vertebra = 4;
    spinePoint = 7;
  }
  void SheetSetSpinePosition(int vertebra, int spinePoint) override { restoredSpine = {vertebra, spinePoint}; }
  int SheetTextureLayer() override { return layer; }
  void SheetSetTextureLayer(int value) override { restoredLayer = value; }

  CNode__* keyAnimation = nullptr;
  CNodeKeyData* keyEntry = nullptr;
  int timelineToggles = 0, timelineScroll = -1, restoredScroll = -100;
  int frame[4] = {0, 0, 0, 0}, restoredFrame[4] = {0, 0, 0, 0};
  int position[5] = {0, 0, 0, 0, 0};
  std::vector<int> restoredPosition, spineEditing, restoredSpine;
  int layer = 0, restoredLayer = -1;
};

class EditStates : public UndoDocTest {
 protected:
  void SetUp() override {
    UndoDocTest::SetUp();
    doc_.m_pPanels = &editor_;
  }
  EditorPanels editor_;
};

TEST_F(EditStates, AnUndoneAnimationEditReturnsToTheEditedKeyAndNamesTheNode) {
  CShape* box = AddBox(Ground(), "BoxA");
  auto* animation = new CTProc;
  animation->m_strDefName = "Spin";
  CNodeKeyData* entry = animation->AddAnimatedNode(box, false, 2);
  ASSERT_NE(entry, nullptr);
  Ground()->AddChild(animation);
  doc_.RenumberScene();
  const std::int32_t serial = animation->m_nSerial;

  // The animation page edits its keys as the bracket opens; its current
  // entry is picked afterwards (with an entry, only animated nodes could be
  // made current).
  editor_.keyAnimation = animation;
  editor_.timelineScroll = 12;
  const int frame[4] = {10, 20, 300, 120};
  std::copy(frame, frame + 4, editor_.frame);
  const int position[5] = {0, 1, 1, 0, 3};
  std::copy(position, position + 5, editor_.position);
  doc_.SetCurrentNode(animation);
  ASSERT_EQ(doc_.m_pCurrentNode, animation);
  editor_.keyEntry = entry;
  animation->SetDefName("Spin2");
  doc_.SetCurrentNode(nullptr);
  ASSERT_EQ(editor_.Lines().size(), 1u);
  const std::string line = editor_.Lines()[0];
  EXPECT_EQ(line.rfind("Edit Node: ", 0), 0u) << line;
  EXPECT_EQ(line.substr(line.size() - 14), "; Editing BoxA") << line;

  // The sheet has left key editing; the undo turns the timeline on again
  // and puts the animated node, key, flags, spine point and window back.
  editor_.keyAnimation = nullptr;
  editor_.keyEntry = nullptr;
  doc_.Undo();
  CNode__* restored = doc_.FindNodeByNumber(serial);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->m_strDefName, "Spin");
  EXPECT_EQ(editor_.timelineToggles, 1);
  EXPECT_EQ(editor_.restoredPosition, std::vector<int>(position, position + 5));
  EXPECT_EQ(editor_.restoredScroll, 12);
  EXPECT_TRUE(std::equal(frame, frame + 4, editor_.restoredFrame));
}

TEST_F(EditStates, WithoutKeyEditingOrTimelineWindowNothingIsRestoredOrNamed) {
  auto* animation = new CTProc;
  animation->m_strDefName = "Spin";
  Ground()->AddChild(animation);
  doc_.RenumberScene();
  Rename(animation, "Spin2");
  ASSERT_EQ(editor_.Lines().size(), 1u);
  EXPECT_EQ(editor_.Lines()[0].find("; Editing"), std::string::npos);
  doc_.Undo();
  EXPECT_EQ(editor_.timelineToggles, 0);
  EXPECT_TRUE(editor_.restoredPosition.empty());
  EXPECT_EQ(editor_.restoredScroll, -100);
}

TEST_F(EditStates, AnUndoneShapeEditBringsItsTextureLayerBack) {
  CShape* box = AddBox(Ground(), "BoxA");
  const std::int32_t serial = box->m_nSerial;
  editor_.layer = 2;
  Rename(box, "BoxB");
  editor_.layer = 0;
  doc_.Undo();
  ASSERT_NE(doc_.FindNodeByNumber(serial), nullptr);
  EXPECT_EQ(editor_.restoredLayer, 2);
  // A box has no spine: Edit Spine stays as it is.
  EXPECT_TRUE(editor_.spineEditing.empty());
  EXPECT_TRUE(editor_.restoredSpine.empty());
}

TEST_F(EditStates, AShapeWhoseSpineIsEditedTurnsEditSpineBackOnAtItsVertebra) {
  auto* sweep = new CSweep;
  auto* shape = new CShape(sweep, new CAppearance(nullptr));
  shape->m_strDefName = "Swept";
  double identity[12];
  SetIdentityMatrix(identity);
  new CGroup(identity, Ground(), shape);
  doc_.RenumberScene();
  doc_.SetCurrentNode(shape);
  sweep->m_editSpine = 1;
  editor_.layer = 1;
  // The sheet's apply closes the edit and opens the next one on the node.
  shape->SaveEditState(&doc_);
  sweep->m_editSpine = 0;
  shape->RestoreEditState(&doc_);
  EXPECT_EQ(editor_.spineEditing, std::vector<int>{1});
  EXPECT_EQ(editor_.restoredSpine, (std::vector<int>{4, 7}));
  EXPECT_EQ(editor_.restoredLayer, 1);
  // Another Shape current: this one's spine is not being edited.
  doc_.SetCurrentNode(nullptr);
  shape->SaveEditState(&doc_);
  editor_.spineEditing.clear();
  shape->RestoreEditState(&doc_);
  EXPECT_TRUE(editor_.spineEditing.empty());
}

}  // namespace
