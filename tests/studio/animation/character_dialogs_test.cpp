// The character commands that ask through a dialog: Generate Character
// Animation, the joint boxes and Create Character with the installation's
// character library.
#include "tests/studio/animation/character_fixture.h"
#include "tests/studio/shell/shell_test_support.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "studio/shell/studio_app.h"
#include "tests/studio/export/xml_validation.h"

namespace {

// These tests run document commands that stop at a dialog. Each test first registers a script with
// a CTestResponder, keyed by the dialog's id, then calls the command and inspects the scene it
// leaves behind. The script has to be registered before the command, because the dialog opens and
// closes inside that call. CharacterDialogs puts settings and shell resources under the character
// fixture's document, and CharacterLibrary builds on it by pointing the application at the staged
// installation, so that Create Character finds its library.
class CharacterDialogs : public Character {
 protected:
  void SetUp() override {
    // Settings, resources and the application come first, so the base fixture builds its document
    // with the shell already in place.
    UseFreshSettings(folder_);
    LoadShellResources();
    TestApp();
    Character::SetUp();
  }
  ScratchFolder folder_;
};

// Generate Character Animation through its wizard.
TEST_F(CharacterDialogs, GeneratedAnimationKeysEveryJoint) {
  // Two joints, one below the other, give the two node entries counted after the wizard has run.
  CHAnimJoint* root = Joint("HumanoidRoot", kOrigin);
  Joint("l_hip", kOrigin, root);
  Number();
  struct Case {
    int startId;
    bool sensor;
  };
  // Both passes share one document, so the order matters: a HAnim_Starter left by the 1182 pass
  // would still be found by name in the 1183 pass, which expects none.
  for (Case c : {Case{1183, false}, Case{1182, true}}) {
    SCOPED_TRACE(c.startId);
    CTestResponder responder;
    responder.ExpectDialog(360, [&](CDialog& dlg) {
      // The 3 typed here is the number of keys each joint's entry must hold afterwards.
      dlg.SetDlgItemText(1397, "3");
      dlg.CheckRadioButton(1181, 1183, c.startId);
      dlg.PressButton(IDOK);
    });
    // This is repeated in each pass because the command leaves the new animation as the current
    // node, not the character.
    MakeCurrent();
    doc_.OnCharacterGenerateAnim();
    CNode__* made = doc_.m_pCurrentNode;
    ASSERT_NE(made, nullptr);
    // The kind is asserted first because the static_cast below checks nothing at run time.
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
      // The target must be the animation made in this pass, so the sensor starts the right one.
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
  // The child list and the parent pointer are two separate links. AddTail on the raw list fills
  // only the first, so SetParent has to follow.
  static_cast<CGroup*>(joint->m_pLinkedNode)->m_Children.AddTail(segment);
  segment->SetParent(joint->m_pLinkedNode);
  Number();
  // A typed -0.05 loses its sign and gives a box 0.05 wide; a typed 0 is raised to 0.001.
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
    // The second pass meets a segment that already holds the first pass's box, so the newest one
    // is taken from the tail.
    CNode__* last = static_cast<CNode__*>(segment->m_Children.GetTail());
    CNode__* shape = last->ResolveLinkedNode();
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->m_nNodeKind, kNodeShape);
    auto* box = dynamic_cast<CBox*>(static_cast<CShape*>(shape)->m_pGeometry);
    ASSERT_NE(box, nullptr);
    double low[3], high[3];
    box->GetBoundingBox(low, high, nullptr, 0);
    // Width is the difference of the x bounds, so the check does not depend on where the box sits.
    EXPECT_NEAR(high[0] - low[0], size, 1e-12);
  }
}

// Cancelling the avatar options writes no avatar and opens no document.
TEST_F(CharacterDialogs, CancellingTheAvatarOptionsDoesNothing) {
  const CString avatar = CVrmlDoc::GetAvatarArenaFile();
  // A file left by an earlier run would make the existence check below fail. The result is ignored
  // because having nothing to remove is fine.
  std::remove(avatar.GetString());
  Number();
  CTestResponder responder;
  // No script is registered, so the responder answers the dialog by itself, and its record shows
  // scripted as false.
  doc_.OnGenerateAvatarTestArena();
  EXPECT_FALSE(std::filesystem::exists(avatar.GetString()));
  EXPECT_EQ(TestApp().avatarArenaPending, 0);
  // Exactly one dialog means that nothing further was asked after the options. The size is
  // asserted before element 0 is read.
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
  // A std::function is used because the lambda calls itself by name. It visits a node before its
  // children and keeps list order, so the names come out in scene order; only nodes of kind
  // kNodeGroup are descended into.
  std::function<void(CNode__*)> collect = [&](CNode__* n) {
    if (n->m_nNodeKind == kNodeSensor) names.push_back(n->m_strDefName.GetString());
    if (n->m_nNodeKind == kNodeGroup)
      for (POSITION p = n->AsGroup()->m_Children.GetHeadPosition(); p;) collect(static_cast<CNode__*>(n->AsGroup()->m_Children.GetNext(p)));
  };
  collect(loaded);
  // The count must hold before the loop indexes the vector. Sensor i sits at index i - 1, so
  // arena_g1 is names[0] and arena_g10 is names[9].
  ASSERT_EQ(names.size(), 10u);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(names[i - 1], "arena_g" + std::to_string(i));
}

// ---- the character library of Create Character ----

// The level of articulation 1 joints, and the segments and sites of the
// starter humanoid.
const std::set<std::string> kLoa1Joints = {"HumanoidRoot", "sacroiliac", "l_hip",     "l_knee",    "l_ankle",
                                           "r_hip",        "r_knee",     "r_ankle",   "vl5",       "skullbase",
                                           "l_shoulder",   "l_elbow",    "l_wrist",   "r_shoulder", "r_elbow",
                                           "r_wrist"};
const std::set<std::string> kSites = {"skull_vertex_pt", "l_dactylion_pt", "r_dactylion_pt"};

// Reads one name per line and skips blank lines. A file that cannot be opened gives an empty set,
// which makes the membership checks of the callers fail.
std::set<std::string> InstalledNames(const char* list) {
  std::ifstream in(std::string(ZORV_STAGE_DIR "/stf/") + list);
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) names.insert(line);
  return names;
}

class CharacterLibrary : public CharacterDialogs {
 protected:
  void SetUp() override {
    CharacterDialogs::SetUp();
    // The application object outlives the test, so its install directory is saved here and put
    // back in TearDown.
    savedInstall_ = TestApp().m_installDir;
    TestApp().m_installDir = ZORV_STAGE_DIR "/";
  }
  void TearDown() override {
    TestApp().m_installDir = savedInstall_;
    CharacterDialogs::TearDown();
  }
  // Create Character with the library's first entry; the options are set
  // only when given. The humanoid it brought, or null.
  CHAnimHumanoid* Create(int sites = -1, int segments = -1) {
    CTestResponder responder;
    // A failed ASSERT in this script leaves only the lambda, before OK is pressed; Create itself
    // carries on and returns what it finds.
    responder.ExpectDialog(373, [&](CDialog& dlg) {
      auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(1405));
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->GetCount(), 1);
      CString name;
      list->GetText(0, name);
      // Kept in a member so that the test can compare the listed name once the dialog has gone.
      listed_ = name.GetString();
      list->SetCurSel(0);
      // A negative value leaves the check box at the dialog's own default, which is how the first
      // case of the next test examines the defaults.
      if (sites >= 0) dlg.CheckDlgButton(1516, sites);
      if (segments >= 0) dlg.CheckDlgButton(1517, segments);
      dlg.PressButton(IDOK);
    });
    doc_.OnCharacterCreateCharacter();
    // The new humanoid is recognised only as one that is not the fixture's own. A character left
    // from an earlier call could be returned instead, so callers undo between calls.
    for (CHAnimHumanoid* found : Humanoids())
      if (found != humanoid_) return found;
    return nullptr;
  }
  std::vector<CHAnimHumanoid*> Humanoids() {
    CObList humanoids;
    CSceneWalker walker(&doc_, SceneWalkOp::CollectHumanoids, 0);
    // The walker fills a list it does not own, so the list must outlive the walk. The list holds
    // plain pointers and deletes no nodes.
    walker.m_list = &humanoids;
    walker.Walk(nullptr);
    std::vector<CHAnimHumanoid*> found;
    for (POSITION pos = humanoids.GetHeadPosition(); pos;)
      found.push_back(static_cast<CNode__*>(humanoids.GetNext(pos))->AsHAnimHumanoid(true));
    return found;
  }
  // The kinds used by these tests are 5 for joints, 2 for segments and 3 for sites.
  std::vector<CNode__*> Nodes(CNode__* below, int kind) {
    CObList list;
    doc_.CollectHAnimNodes(below, kind, list);
    std::vector<CNode__*> nodes;
    for (POSITION pos = list.GetHeadPosition(); pos;) nodes.push_back(static_cast<CNode__*>(list.GetNext(pos)));
    return nodes;
  }
  // A set hides duplicates, so tests that care about how many nodes there are count the result of
  // Nodes instead.
  std::set<std::string> Names(CNode__* below, int kind) {
    std::set<std::string> names;
    for (CNode__* node : Nodes(below, kind)) names.insert(node->GetHAnimName());
    return names;
  }
  CString savedInstall_;
  std::string listed_;
};

// The wizard lists the library's character; the options decide whether its
// sites and segments come along (sites are left out unless asked for).
TEST_F(CharacterLibrary, CreateCharacterLoadsTheStarterHumanoidWithTheChosenParts) {
  const std::set<std::string> joints = InstalledNames("joints.txt"), segments = InstalledNames("segments.txt");
  struct Case {
    int sites, segments;
    bool withSites, withSegments;
  };
  // The first case leaves both boxes alone and expects segments without sites; the last turns them
  // opposite ways to show that they act independently.
  for (Case c : {Case{-1, -1, false, true}, Case{1, 1, true, true}, Case{0, 0, false, false}, Case{1, 0, true, false}}) {
    SCOPED_TRACE(testing::Message() << "sites " << c.sites << " segments " << c.segments);
    CHAnimHumanoid* humanoid = Create(c.sites, c.segments);
    EXPECT_EQ(listed_, "Basic Humanoid (H-Anim LOA 1)");
    ASSERT_NE(humanoid, nullptr);
    EXPECT_EQ(std::string(humanoid->m_strDefName.GetString()), "hanim_BasicHumanoid");
    // Every standard joint, named as an imported humanoid's are.
    EXPECT_EQ(Names(humanoid, 5), kLoa1Joints);
    // For l_hip this expects the node hanim_l_hip, a linked node childof_hanim_l_hip, and a lookup
    // by l_hip that returns this same node.
    for (CNode__* node : Nodes(humanoid, 5)) {
      const std::string name = node->GetHAnimName();
      EXPECT_TRUE(joints.count(name)) << name;
      EXPECT_EQ(std::string(node->m_strDefName.GetString()), "hanim_" + name);
      ASSERT_NE(node->GetLinkedNode(), nullptr) << name;
      EXPECT_EQ(std::string(node->GetLinkedNode()->m_strDefName.GetString()), "childof_hanim_" + name);
      EXPECT_EQ(humanoid->FindHAnimNodeByName(name.c_str()), node);
    }
    // A segment per joint, each in its joint and holding its shapes.
    const std::vector<CNode__*> parts = Nodes(humanoid, 2);
    // Sixteen segments when they are included, one for each name in kLoa1Joints, otherwise none.
    EXPECT_EQ(parts.size(), c.withSegments ? kLoa1Joints.size() : 0u);
    for (CNode__* segment : parts) {
      EXPECT_TRUE(segments.count(segment->GetHAnimName())) << segment->GetHAnimName();
      // Other groups may lie between a segment and its joint, so the climb goes on until a joint
      // is met or the parents run out, which leaves null.
      CNode__* joint = segment->GetParent();
      while (joint && !joint->AsHAnimJoint(true)) joint = joint->GetParent();
      EXPECT_NE(joint, nullptr);
      EXPECT_FALSE(segment->AsGroup()->m_Children.IsEmpty());
    }
    EXPECT_EQ(Names(humanoid, 3), c.withSites ? kSites : std::set<std::string>{});
    // Leaving the segments out keeps the body: every shape stays, in its joint.
    CObList shapes;
    CSceneWalker walker(&doc_, SceneWalkOp::CollectShapes, 0);
    walker.m_list = &shapes;
    // Starting at the new humanoid keeps other shapes in the document out of the count, which is
    // 17 in all four cases.
    walker.Walk(humanoid);
    EXPECT_EQ(shapes.GetCount(), 17);
    for (POSITION pos = shapes.GetHeadPosition(); pos;) {
      CNode__* shape = static_cast<CNode__*>(shapes.GetNext(pos));
      CNode__* joint = shape->GetParent();
      while (joint && !joint->AsHAnimJoint(true)) joint = joint->GetParent();
      EXPECT_NE(joint, nullptr);
    }
    // Feet on the ground, the crown at 1.8 m, the left on +x.
    auto* left = static_cast<CHAnimJoint*>(humanoid->FindHAnimNodeByName("l_wrist"));
    auto* head = static_cast<CHAnimJoint*>(humanoid->FindHAnimNodeByName("skullbase"));
    EXPECT_GT(left->m_Center[0], 0.1);
    EXPECT_NEAR(head->m_Center[1], 1.58, 1e-9);
    // One undo takes the created character away again.
    doc_.Undo();
    EXPECT_EQ(Humanoids(), std::vector<CHAnimHumanoid*>{humanoid_});
  }
}


// The created character exports as valid X3D and reads back with its
// H-Anim nodes.
TEST_F(CharacterLibrary, TheCreatedCharacterExportsAsValidX3dAndReadsBack) {
  // Sites are asked for explicitly, since the default leaves them out and the last comparison
  // expects all three.
  CHAnimHumanoid* humanoid = Create(1, 1);
  ASSERT_NE(humanoid, nullptr);
  const std::string path = (std::filesystem::path(folder_.path()) / "character.x3d").string();
  ASSERT_TRUE(doc_.ExportScene(path.c_str(), 0xA2, nullptr));
  // The problem comes back as text, so an empty string means valid and a failure prints the
  // reason.
  EXPECT_EQ(ValidationProblem(path), "");

  // Reading into a separate document ensures that the nodes found come from the file and not from
  // the scene that was exported.
  CVrmlDoc again;
  again.BuildDefaultScene();
  CString log;
  CNode__* imported = again.ImportWeb3DFile(path.c_str(), nullptr, &log, 4, nullptr);
  ASSERT_NE(imported, nullptr) << log.GetString();
  CObList humanoids;
  CSceneWalker walker(&again, SceneWalkOp::CollectHumanoids, 0);
  walker.m_list = &humanoids;
  walker.Walk(imported);
  // The exported document also holds the fixture's humanoid, so the character is picked by its
  // H-Anim name.
  CHAnimHumanoid* back = nullptr;
  for (POSITION pos = humanoids.GetHeadPosition(); pos;)
    if (auto* h = static_cast<CNode__*>(humanoids.GetNext(pos))->AsHAnimHumanoid(true);
        h->m_strHAnimName == "BasicHumanoid")
      back = h;
  ASSERT_NE(back, nullptr);
  // The fixture's Names collects through doc_, so this local version does the same through the
  // document that was read back.
  auto names = [&](int kind) {
    CObList list;
    again.CollectHAnimNodes(back, kind, list);
    std::set<std::string> found;
    for (POSITION pos = list.GetHeadPosition(); pos;) found.insert(static_cast<CNode__*>(list.GetNext(pos))->GetHAnimName());
    return found;
  };
  EXPECT_EQ(names(5), kLoa1Joints);
  EXPECT_EQ(names(2), Names(humanoid, 2));
  EXPECT_EQ(names(3), kSites);
}

// The character tools work on the created character: the animation wizard
// keys every joint, the joint boxes give every segment a box.
TEST_F(CharacterLibrary, TheCharacterToolsWorkOnTheCreatedCharacter) {
  CHAnimHumanoid* humanoid = Create();
  ASSERT_NE(humanoid, nullptr);
  {
    // Each command has a block of its own, so the first responder is destroyed before the second
    // is made.
    CTestResponder responder;
    responder.ExpectDialog(360, [](CDialog& dlg) {
      dlg.SetDlgItemText(1397, "4");
      dlg.PressButton(IDOK);
    });
    // The selection is just one elbow's linked node, yet the animation must have an entry for all
    // sixteen joints.
    doc_.SetCurrentNode(humanoid->FindHAnimNodeByName("l_elbow")->GetLinkedNode());
    doc_.OnCharacterGenerateAnim();
    ASSERT_NE(doc_.m_pCurrentNode, nullptr);
    ASSERT_EQ(doc_.m_pCurrentNode->m_nNodeKind, kNodeTProc);
    EXPECT_EQ(static_cast<CTProc*>(doc_.m_pCurrentNode)->m_NodeKeys.GetCount(),
              static_cast<INT_PTR>(kLoa1Joints.size()));
  }
  {
    CTestResponder responder;
    responder.ExpectDialog(368, [](CDialog& dlg) {
      dlg.SetDlgItemText(1403, "0.05");
      dlg.PressButton(IDOK);
    });
    // Child counts are taken before and after, with one subtracted afterwards: a segment going
    // from 2 children to 3 gives 2 again. Comparing whole vectors also requires the same number of
    // segments in the same order.
    std::vector<INT_PTR> before;
    for (CNode__* segment : Nodes(humanoid, 2)) before.push_back(segment->AsGroup()->m_Children.GetCount());
    doc_.SetCurrentNode(humanoid->FindHAnimNodeByName("r_knee")->GetLinkedNode());
    doc_.OnCharacterCreateJointBoxes();
    std::vector<INT_PTR> after;
    for (CNode__* segment : Nodes(humanoid, 2)) after.push_back(segment->AsGroup()->m_Children.GetCount() - 1);
    EXPECT_EQ(after, before);
  }
}

}  // namespace
