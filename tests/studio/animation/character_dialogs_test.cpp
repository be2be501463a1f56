// The character commands that ask through a dialog: Generate Character
// Animation and the joint boxes.
#include "tests/studio/animation/character_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include "studio/shell/studio_app.h"

namespace {

class CharacterDialogs : public Character {
 protected:
  void SetUp() override {
    UseFreshSettings(folder_);
    LoadShellResources();
    TestApp();
    Character::SetUp();
  }
  ScratchFolder folder_;
};

// Generate Character Animation through its wizard.
TEST_F(CharacterDialogs, GeneratedAnimationKeysEveryJoint) {
  CHAnimJoint* root = Joint("HumanoidRoot", kOrigin);
  Joint("l_hip", kOrigin, root);
  Number();
  struct Case {
    int startId;
    bool sensor;
  };
  for (Case c : {Case{1183, false}, Case{1182, true}}) {
    SCOPED_TRACE(c.startId);
    CTestResponder responder;
    responder.ExpectDialog(360, [&](CDialog& dlg) {
      dlg.SetDlgItemText(1397, "3");
      dlg.CheckRadioButton(1181, 1183, c.startId);
      dlg.PressButton(IDOK);
    });
    MakeCurrent();
    doc_.OnCharacterGenerateAnim();
    CNode__* made = doc_.m_pCurrentNode;
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->m_nNodeKind, kNodeTProc);
    auto* animation = static_cast<CTProc*>(made);
    EXPECT_EQ(std::string(animation->m_strDefName.GetString()), "HumanoidAnimation");
    EXPECT_EQ(animation->m_bLoop, 1);
    EXPECT_EQ(animation->m_bAutoStart, 0);
    ASSERT_EQ(animation->m_NodeKeys.GetCount(), 2);
    for (POSITION pos = animation->m_NodeKeys.GetHeadPosition(); pos;)
      EXPECT_EQ(static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetNext(pos))->m_Keys.GetCount(), 3);
    CNode__* starter = doc_.FindNodeByDefName("HAnim_Starter", nullptr, nullptr, false);
    EXPECT_EQ(starter != nullptr, c.sensor);
    if (starter && starter->m_nNodeKind == kNodeSensor) {
      auto* sensor = static_cast<CSensor*>(starter);
      ASSERT_EQ(sensor->m_Triggers.GetCount(), 1);
      auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetHead());
      EXPECT_EQ(entry->m_pTarget, animation);
      EXPECT_EQ(entry->m_nAction, 0);
      EXPECT_EQ(sensor->m_nSensorType, 0);
    }
  }
}

TEST_F(CharacterDialogs, JointBoxesTakeTheSizeAsAPositiveAtLeastAThousandth) {
  CHAnimJoint* joint = Joint("l_hip", kOrigin);
  auto* segment = new CHAnimSegment;
  segment->m_strHAnimName = "l_thigh";
  static_cast<CGroup*>(joint->m_pLinkedNode)->m_Children.AddTail(segment);
  segment->SetParent(joint->m_pLinkedNode);
  Number();
  for (auto [entry, size] : {std::pair{"-0.05", 0.05}, std::pair{"0", 0.001}}) {
    SCOPED_TRACE(entry);
    CTestResponder responder;
    responder.ExpectDialog(368, [&](CDialog& dlg) {
      dlg.SetDlgItemText(1403, entry);
      dlg.PressButton(IDOK);
    });
    MakeCurrent();
    doc_.OnCharacterCreateJointBoxes();
    ASSERT_FALSE(segment->m_Children.IsEmpty());
    CNode__* last = static_cast<CNode__*>(segment->m_Children.GetTail());
    CNode__* shape = last->ResolveLinkedNode();
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->m_nNodeKind, kNodeShape);
    auto* box = dynamic_cast<CBox*>(static_cast<CShape*>(shape)->m_pGeometry);
    ASSERT_NE(box, nullptr);
    double low[3], high[3];
    box->GetBoundingBox(low, high, nullptr, 0);
    EXPECT_NEAR(high[0] - low[0], size, 1e-12);
  }
}

// Cancelling the avatar options writes no avatar and opens no document.
TEST_F(CharacterDialogs, CancellingTheAvatarOptionsDoesNothing) {
  const CString avatar = CVrmlDoc::GetAvatarArenaFile();
  std::remove(avatar.GetString());
  Number();
  CTestResponder responder;
  doc_.OnGenerateAvatarTestArena();
  EXPECT_FALSE(std::filesystem::exists(avatar.GetString()));
  EXPECT_EQ(TestApp().avatarArenaPending, 0);
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_FALSE(responder.Dialogs()[0].scripted);
}

// The installation's arena template holds the ten gesture sensors.
TEST_F(CharacterDialogs, TheInstalledArenaTemplateHasTheTenSensors) {
  CVrmlDoc arena;
  arena.BuildDefaultScene();
  CNode__* loaded = arena.MergeWorldFile(ZORV_STAGE_DIR "/stf/arena.zvw", 0x100);
  ASSERT_NE(loaded, nullptr);
  std::vector<std::string> names;
  std::function<void(CNode__*)> collect = [&](CNode__* n) {
    if (n->m_nNodeKind == kNodeSensor) names.push_back(n->m_strDefName.GetString());
    if (n->m_nNodeKind == kNodeGroup)
      for (POSITION p = n->AsGroup()->m_Children.GetHeadPosition(); p;) collect(static_cast<CNode__*>(n->AsGroup()->m_Children.GetNext(p)));
  };
  collect(loaded);
  ASSERT_EQ(names.size(), 10u);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(names[i - 1], "arena_g" + std::to_string(i));
}

}  // namespace
