// The rebuild of a script-driven skin on classic import: a face set whose
// Coordinate is DEF "PointList", moved by "DEF Welder Script" through its
// VtxTransform code, becomes an H-Anim humanoid with joints, skin tables and
// ROUTEs into the joints; files without the construct, or with a broken
// one, import as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/skin_rebuild.h"
#include "studio/import/vrml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/sensors_animation.h"
#include "tests/studio/import/import_test_support.h"
#include "tests/studio/import/skin_fixture.h"

namespace {

using skin_fixture::Character;
using skin_fixture::CharacterFile;

// Each test imports generated skin files into one default scene and inspects the detached result.
// Groups go through Import, so a test that stops early at a failed ASSERT still has its groups
// deleted in TearDown.
class ClassicSkinTest : public ::testing::Test {
 protected:
  void SetUp() override { doc_.BuildDefaultScene(); }
  // ImportText makes the document forget each group, so the fixture is the one that has to delete
  // it. This runs before the members are destroyed, so doc_ still exists while the groups go.
  void TearDown() override {
    for (CGroup* group : imported_) delete group;
  }
  ImportRun Import(const std::string& text) {
    ImportRun run = ImportText(doc_, text, "skin.wrl");
    // A failed import yields a null group and adds nothing here; its messages are still returned
    // for the test to check.
    if (run.group) imported_.push_back(run.group);
    return run;
  }

  CVrmlDoc doc_;
  std::vector<CGroup*> imported_;
};

// Lists the joints below root in the order the walker reaches them. The tests compare that order
// with joint numbers, so it must not be sorted. The list has to be attached to the walker before
// Walk, which fills it.
std::vector<CHAnimJoint*> JointsOf(CVrmlDoc& doc, CNode__* root) {
  CObList list(10);
  CSceneWalker walker(&doc, SceneWalkOp::CollectHAnimJoints, 0);
  walker.m_list = &list;
  walker.Walk(root);
  std::vector<CHAnimJoint*> joints;
  for (POSITION pos = list.GetHeadPosition(); pos;)
    joints.push_back(static_cast<CNode__*>(list.GetNext(pos))->AsHAnimJoint(true));
  return joints;
}

// The joint directly above a joint (through its inner group), or null.
CHAnimJoint* ParentJoint(CHAnimJoint* joint) {
  // The search starts at the parent, because starting at the joint itself would return that joint.
  // Groups in between give null from AsHAnimJoint and are stepped over.
  for (CNode__* node = joint->GetParent(); node; node = node->GetParent())
    if (CHAnimJoint* above = node->AsHAnimJoint(true)) return above;
  return nullptr;
}

// Returns the objects of a group with the import's carrier Transforms looked through, so the tests
// can compare kinds and names with what the file declared. GetNext also advances pos, which is why
// the loop has no step part.
std::vector<CNode__*> Children(CGroup* group) {
  std::vector<CNode__*> children;
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
    children.push_back(ImportedObject(static_cast<CNode__*>(group->m_Children.GetNext(pos))));
  return children;
}

// The name must be set before Walk. A null result means no match, which the tests use to show that
// a node was removed.
CNode__* FindByDef(CVrmlDoc& doc, CNode__* root, const char* name) {
  CSceneWalker walker(&doc, SceneWalkOp::FindByDefName, 0);
  walker.m_text = name;
  walker.Walk(root);
  return walker.m_found;
}

// Depth-first search for the first face set: a Shape is followed into its geometry, a group
// through its unwrapped children. A null root, such as a Shape without geometry, ends that branch.
CFaces* SkinFaces(CNode__* root) {
  if (!root) return nullptr;
  if (auto* faces = dynamic_cast<CFaces*>(root)) return faces;
  if (CShape* shape = dynamic_cast<CShape*>(root)) return SkinFaces(shape->m_pGeometry);
  if (CGroup* group = root->AsGroup())
    for (CNode__* child : Children(group))
      if (CFaces* faces = SkinFaces(child)) return faces;
  return nullptr;
}

TEST_F(ClassicSkinTest, CharacterBecomesHumanoidWithJointsSkinAndRoutes) {
  ImportRun run = Import(CharacterFile(Character()));
  ASSERT_NE(run.group, nullptr);
  EXPECT_TRUE(run.messages.empty());
  std::vector<CNode__*> top = Children(run.group);
  ASSERT_FALSE(top.empty());
  // The humanoid has to be the first object of the imported group, since only top[0] is examined.
  CHAnimHumanoid* humanoid = top[0]->AsHAnimHumanoid(true);
  ASSERT_NE(humanoid, nullptr);
  EXPECT_EQ(humanoid->m_bFlag, 1);

  // Joints in walk order, named after the script's functions where it has
  // one, each below the joint whose matrix it was multiplied with.
  std::vector<CHAnimJoint*> joints = JointsOf(doc_, humanoid);
  // The count is asserted first because the loop and the parent checks below index the vector
  // directly.
  ASSERT_EQ(joints.size(), 3u);
  const char* names[] = {"Hips", "LeftArm", "Joint2"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(joints[i], nullptr);
    EXPECT_EQ(joints[i]->m_nJointInteger, i);
    EXPECT_STREQ(joints[i]->m_strHAnimName.GetString(), names[i]);
  }
  EXPECT_EQ(ParentJoint(joints[0]), nullptr);
  EXPECT_EQ(ParentJoint(joints[1]), joints[0]);
  EXPECT_EQ(ParentJoint(joints[2]), joints[1]);
  // Element 3 of the rotation is the angle in radians, here a quarter turn; the bind pose values
  // below depend on it.
  EXPECT_NEAR(joints[1]->m_Rotation[3], 1.5707963267948966, 1e-9);
  EXPECT_NEAR(joints[0]->m_Translation[1], 1.0, 1e-12);

  // Skin tables: one influence of weight 1 per vertex, the joint by its
  // place in the joint list, the file's points as reference points.
  ASSERT_EQ(humanoid->influenceCount, 8);
  // Both counts are asserted before the tables are read, since the loop below reads eight entries
  // of each, and three offsets per vertex.
  ASSERT_EQ(humanoid->skinVertexCount, 8);
  const int jointOf[8] = {0, 0, 0, 1, 1, 1, 2, 2};
  const double file[24] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(humanoid->influenceCounts[v], 1);
    // Vertices 0 to 2 follow joint 0, 3 to 5 joint 1, and 6 and 7 joint 2. The number is the place
    // in the joint list, not the digits of the script's matrix variable.
    EXPECT_EQ(humanoid->influenceJoints[v], jointOf[v]) << v;
    EXPECT_EQ(humanoid->influenceWeights[v], 1.0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(humanoid->influenceOffsets[3 * v + k], file[3 * v + k]);
  }
  // The face set shows the bind pose: each vertex through its joint's
  // matrix, a child's matrix applied before its parent's.
  CFaces* faces = SkinFaces(humanoid);
  ASSERT_NE(faces, nullptr);
  ASSERT_EQ(faces->m_pointCount, 8);
  // Vertex 4 shows the order. Its file point (1, 0, 0) is turned a quarter about z by joint 1 to
  // (0, 1, 0), moved up 0.5 to (0, 1.5, 0), then moved up 1 by joint 0 to (0, 2.5, 0). Applying
  // the parent first would give another point.
  const double bind[24] = {0, 1, 0, 1, 1, 0, 0, 2, 0, 0, 1.5, 0, 0, 2.5, 0, -1, 1.5, 0, -0.4, 1.5, 0, -0.4, 2.5, 0};
  for (int i = 0; i < 24; ++i) EXPECT_NEAR(faces->m_points[i], bind[i], 1e-9) << i;

  // The ROUTEs into the script end at the joints; the gesture and walk
  // TimeSensors stay (as the studio's animation nodes), the others and the
  // script do not.
  int redirected = 0;
  for (CNode__* node : top) {
    auto* route = dynamic_cast<CRoute*>(node);
    // Routes without a source node are skipped, because the branches below read the source's name.
    if (!route || !route->m_pFromNode) continue;
    if (route->m_pFromNode->m_strDefName == "WaveRot") {
      EXPECT_EQ(route->m_pToNode, joints[1]);
      EXPECT_STREQ(route->m_strToField.GetString(), "set_rotation");
      ++redirected;
    } else if (route->m_pFromNode->m_strDefName == "WalkPos") {
      EXPECT_EQ(route->m_pToNode, joints[0]);
      EXPECT_STREQ(route->m_strToField.GetString(), "set_translation");
      ++redirected;
    }
  }
  // The count catches a ROUTE that is missing or doubled, which the checks inside the loop would
  // pass over in silence.
  EXPECT_EQ(redirected, 2);
  std::vector<std::string> sensors;
  for (CNode__* node : top)
    if (node->m_nNodeKind == kNodeTProc) sensors.push_back(node->m_strDefName.GetString());
  // The comparison covers order as well as names, so the sensors must keep this sequence among the
  // top objects.
  EXPECT_EQ(sensors, (std::vector<std::string>{"TS1", "TsWalk"}));
  EXPECT_EQ(FindByDef(doc_, run.group, "Welder"), nullptr);
  EXPECT_EQ(FindByDef(doc_, run.group, "TS9"), nullptr);
}

TEST_F(ClassicSkinTest, WithoutTheWholeConstructNothingIsRebuilt) {
  struct Case {
    const char* what;
    Character character;
  };
  // Each case starts from a complete character and spoils one part, so a rebuild that happens
  // anyway points to the condition that was not checked.
  std::vector<Case> cases;
  cases.push_back({"another script name", Character()});
  cases.back().character.scriptDef = "DEF Other Script";
  cases.push_back({"rotations and positions of different lengths", Character()});
  cases.back().character.positions = "0 1 0, 0 0.5 0";
  cases.push_back({"no VtxTransform code", Character()});
  cases.back().character.code = "";
  for (const Case& c : cases) {
    std::string text = CharacterFile(c.character);
    // Emptying the code leaves the function's header in the generated text, so the name is
    // replaced too. The marker has to occur in the text: replace throws when find returns npos.
    if (c.character.code.empty()) {
      const std::string marker = "function VtxTransform";
      text.replace(text.find(marker), marker.size(), "function Other");
    }
    ImportRun run = Import(text);
    ASSERT_NE(run.group, nullptr) << c.what;
    EXPECT_TRUE(run.messages.empty()) << c.what;
    EXPECT_TRUE(JointsOf(doc_, run.group).empty()) << c.what;
    EXPECT_NE(FindByDef(doc_, run.group, "Body"), nullptr) << c.what;
    EXPECT_NE(FindByDef(doc_, run.group, "TS9"), nullptr) << c.what;
    CFaces* faces = SkinFaces(run.group);
    ASSERT_NE(faces, nullptr) << c.what;
    // Point 1 is (1, 0, 0) in the file and (1, 1, 0) in the bind pose. The x value is the same in
    // both, so the y check on the next line is what tells an untouched mesh from a moved one.
    EXPECT_EQ(faces->m_points[3], 1.0) << c.what;  // the file's points
    EXPECT_EQ(faces->m_points[4], 0.0) << c.what;
  }
  // Without the script's R0 field at all.
  std::string text = CharacterFile(Character());
  // The 21 is the length of the searched text, so exactly that piece is swapped and the array
  // behind the bracket stays intact.
  text.replace(text.find("field MFRotation R0 ["), 21, "field MFRotation RX [");
  ImportRun run = Import(text);
  ASSERT_NE(run.group, nullptr);
  EXPECT_TRUE(JointsOf(doc_, run.group).empty());
}

TEST_F(ClassicSkinTest, BrokenScriptCodeSkipsStatementsWithoutHarm) {
  struct Case {
    const char* what;
    std::string code;
    std::vector<int> jointOf;  // empty: no humanoid is built
  };
  // Vertices that no valid loop claims stay with joint 0. In the second case m7 has no joint, so
  // vertices 0 to 2 keep 0; the loop up to 60 runs past the eight points and is dropped whole, so
  // 3 to 5 keep 0 too; only 6 and 7 get joint 1. In the third, m112 and m12 are the same slot,
  // which is the second joint and so number 1 in the table.
  const std::vector<Case> cases = {
      {"joint number beyond the arrays",
       "m0.setTransform(P[0],R0[0]);\nm5.setTransform(P[150],R0[150]);\nm6.setTransform(P[-1],R0[0]);\n"
       "for(i=0;i<8;i++) pts[i]=m0.multVecMatrix(PointList[i]);\n",
       {0, 0, 0, 0, 0, 0, 0, 0}},
      {"vertex loop over a slot without a joint, and one past the points",
       "m0.setTransform(P[0],R0[0]);\nm1.setTransform(P[1],R0[1]);\nm1.multRight(m0);\n"
       "for(i=0;i<3;i++) pts[i]=m7.multVecMatrix(PointList[i]);\n"
       "for(i=3;i<60;i++) pts[i]=m1.multVecMatrix(PointList[i]);\n"
       "for(i=6;i<8;i++) pts[i]=m1.multVecMatrix(PointList[i]);\n",
       {0, 0, 0, 0, 0, 0, 1, 1}},
      {"a three-digit matrix variable uses its last two digits",
       "m0.setTransform(P[0],R0[0]);\nm112.setTransform(P[1],R0[1]);\nm12.multRight(m0);\n"
       "for(i=4;i<8;i++) pts[i]=m12.multVecMatrix(PointList[i]);\n",
       {0, 0, 0, 0, 1, 1, 1, 1}},
      {"joints multiplied with each other both ways",
       "m0.setTransform(P[0],R0[0]);\nm1.setTransform(P[1],R0[1]);\nm1.multRight(m0);\nm0.multRight(m1);\n"
       "m1.multRight(m1);\nfor(i=0;i<8;i++) pts[i]=m1.multVecMatrix(PointList[i]);\n",
       {1, 1, 1, 1, 1, 1, 1, 1}},
      {"no joint 0", "m1.setTransform(P[1],R0[1]);\nfor(i=0;i<8;i++) pts[i]=m1.multVecMatrix(PointList[i]);\n", {}},
      {"statements cut short", "m.setTransform(P[0],R0[0]);\nm0.setTransform(P\nfor(i=\nm3.multRight(\n", {}},
  };
  for (const Case& c : cases) {
    Character character;
    character.code = c.code;
    ImportRun run = Import(CharacterFile(character));
    ASSERT_NE(run.group, nullptr) << c.what;
    EXPECT_TRUE(run.messages.empty()) << c.what;
    // A first object of another kind gives null here, which is the expected outcome for the cases
    // with an empty jointOf.
    CHAnimHumanoid* humanoid = Children(run.group).front()->AsHAnimHumanoid(true);
    if (c.jointOf.empty()) {
      EXPECT_EQ(humanoid, nullptr) << c.what;
      EXPECT_TRUE(JointsOf(doc_, run.group).empty()) << c.what;
      // When no humanoid is built the script must survive, as the file is then imported unchanged.
      EXPECT_NE(FindByDef(doc_, run.group, "Welder"), nullptr) << c.what;
      continue;
    }
    ASSERT_NE(humanoid, nullptr) << c.what;
    ASSERT_EQ(humanoid->influenceCount, 8) << c.what;
    for (int v = 0; v < 8; ++v) EXPECT_EQ(humanoid->influenceJoints[v], c.jointOf[v]) << c.what << " vertex " << v;
  }
}

TEST_F(ClassicSkinTest, UnterminatedArraysEndInTheReadersMessage) {
  // The text is cut just behind an opening bracket and given a few numbers, so the file ends
  // inside the array: once in a script field, once in the coordinate points.
  for (const char* cut : {"field MFRotation R0 [", "DEF PointList Coordinate { point ["}) {
    std::string text = CharacterFile(Character());
    size_t at = text.find(cut) + std::strlen(cut);
    text = text.substr(0, at) + " 0 0 1 0 1 2 3";
    ImportRun run = Import(text);
    EXPECT_EQ(run.group, nullptr) << cut;
    ASSERT_EQ(run.messages.size(), 1u) << cut;
    // Calling rfind with position 0 tests for a prefix, leaving the rest of the message free.
    EXPECT_EQ(run.messages[0].rfind("ERROR reading ", 0), 0u) << run.messages[0];
  }
}

// A document whose animation conversion makes, for each TimeSensor, an
// animation node of the same name beside it (as the conversion does before
// it absorbs the sensor's network).
class ConvertingDoc : public CVrmlDoc {
 public:
  int TimeSensorStep(CNode__* timeSensor, std::intptr_t) override {
    // A sensor without a parent, or whose parent is not a group, has no place for an animation
    // beside it, so the step makes none and returns 0.
    CGroup* parent = timeSensor->GetParent() ? timeSensor->GetParent()->AsGroup() : nullptr;
    if (!parent) return 0;
    auto* animation = new CTProc();
    animation->m_strDefName = timeSensor->m_strDefName;
    // Auto start is switched on so that the 0 expected after the import can only come from the
    // later gesture setup.
    animation->m_bAutoStart = 1;
    parent->AddChild(animation);
    return 1;
  }
};

// This test uses its own document type instead of the fixture, so it deletes the group itself at
// the end, while doc still exists.
TEST(ClassicSkinDriver, GestureAnimationsAfterTheConversion) {
  ConvertingDoc doc;
  doc.BuildDefaultScene();
  ImportRun run = ImportText(doc, CharacterFile(Character()), "gesture.wrl");
  ASSERT_NE(run.group, nullptr);
  CObList animations(10);
  doc.CollectNodesOfKind(kNodeTProc, animations, run.group);
  // Only the gesture and walk sensors may yield animations; one made for a dropped sensor would
  // raise the count.
  ASSERT_EQ(animations.GetCount(), 2);
  for (POSITION pos = animations.GetHeadPosition(); pos;) {
    auto* animation = static_cast<CTProc*>(animations.GetNext(pos));
    if (animation->m_strDefName == "TS1") {
      // The gesture number is the digit in the name plus one, so TS1 gives 2 and 0 remains free to
      // mean no gesture.
      EXPECT_EQ(animation->m_nGesture, 2);
      EXPECT_EQ(animation->m_bLoop, 0);
      EXPECT_EQ(animation->m_bWalkTrigger, 0);
    } else {
      EXPECT_STREQ(animation->m_strDefName.GetString(), "TsWalk");
      EXPECT_EQ(animation->m_nGesture, 0);
      EXPECT_EQ(animation->m_bLoop, 1);
      EXPECT_EQ(animation->m_bWalkTrigger, 1);
    }
    EXPECT_EQ(animation->m_bAutoStart, 0);
  }
  delete run.group;
}

TEST_F(ClassicSkinTest, GestureAndWalkAnimationsAreConfigured) {
  struct Case {
    const char* name;
    int gesture, loop, autoStart, walk;
  };
  // Only TS followed by a digit from 0 to 7 is a gesture: TS0 gives 1, TS7 gives 8, and TS8, TS
  // and TSx are left alone. The walk name must match exactly, so TsWalk2 is untouched. A gesture
  // loses both loop and auto start, while the walk keeps its loop and loses only auto start.
  const Case cases[] = {{"TS0", 1, 0, 0, 0},    {"TS7", 8, 0, 0, 0},  {"TS3", 4, 0, 0, 0},
                        {"TS8", 0, 1, 1, 0},    {"TS", 0, 1, 1, 0},   {"TSx", 0, 1, 1, 0},
                        {"TsWalk", 0, 1, 0, 1}, {"TsWalk2", 0, 1, 1, 0}};
  CGroup group;
  std::vector<CTProc*> animations;
  for (const Case& c : cases) {
    auto* animation = new CTProc();
    animation->m_strDefName = c.name;
    // Both flags start at 1, so a row expecting 1 means unchanged and a row expecting 0 means the
    // setup cleared it.
    animation->m_bLoop = 1;
    animation->m_bAutoStart = 1;
    group.AddChild(animation);
    animations.push_back(animation);
  }
  CVrmlParse reader;
  reader.m_pDocument = &doc_;
  // The first call runs on the same nodes as the second, so it also has to leave them fit for the
  // real setup.
  ConfigureGestureAnimations(&reader, &group);  // no skin found: nothing
  for (CTProc* animation : animations) EXPECT_EQ(animation->m_nGesture, 0);
  reader.m_bSkinFound = true;
  ConfigureGestureAnimations(&reader, &group);
  // The vector was filled in the order of the table, so one index serves both.
  for (size_t i = 0; i < animations.size(); ++i) {
    EXPECT_EQ(animations[i]->m_nGesture, cases[i].gesture) << cases[i].name;
    EXPECT_EQ(animations[i]->m_bLoop, cases[i].loop) << cases[i].name;
    EXPECT_EQ(animations[i]->m_bAutoStart, cases[i].autoStart) << cases[i].name;
    EXPECT_EQ(animations[i]->m_bWalkTrigger, cases[i].walk) << cases[i].name;
  }
}

}  // namespace
