// Generic nodes made by type with and without the catalogue's fields, and
// the whole-scene passes over animations and H-Anim names: gestures, the
// sensor entries of gestures, key sorting and the H-Anim test.
#include <string>

#include "creation_test_support.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

using GenericNodeTest = CreationTest;

// Covers three kinds of parent. Without one the node is left loose, a group receives it inside a
// new carrier, and a generic node takes it directly.
TEST_F(GenericNodeTest, AGenericNodeStandsWhereItsParentTakesIt) {
  CNode__* loose = doc_.NewGenericNode(nullptr, "TimeTrigger", false);
  ASSERT_NE(loose, nullptr);
  EXPECT_EQ(loose->GetParent(), nullptr);
  EXPECT_EQ(static_cast<CGenericNode*>(loose)->m_strNodeType, "TimeTrigger");
  // No parent holds the loose node, so the test has to delete it.
  delete loose;

  CNode__* carried = doc_.NewGenericNode(Ground(), "TimeTrigger", false);
  CGroup* carrier = carried->GetParent()->AsGroup();
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->GetLinkedNode(), carried);
  EXPECT_EQ(carrier->GetParent(), static_cast<CNode__*>(Ground()));

  // A generic parent takes the node into a node field: no carrier.
  CNode__* child = doc_.NewGenericNode(carried, "MetadataString", false);
  EXPECT_EQ(child->GetParent(), carried);
  // Taking a child must not move the parent out of its own carrier.
  EXPECT_EQ(carried->GetParent(), static_cast<CNode__*>(carrier));
}

// Rebuilds the expected field list from the catalogue and compares it with the node in both
// directions: each expected field must be found, and the equal count rules out extra ones.
TEST_F(GenericNodeTest, TheCatalogueGivesEveryFieldWithItsDefaultAndNoXmlNames) {
  CStudioApp app;
  // Set before the node is made, so that the catalogue is looked for in the stage directory.
  app.m_installDir = (std::string(ZORV_STAGE_DIR) + "/").c_str();
  CGenericNode* sensor = doc_.NewGenericNodeWithDefaults("TimeSensor");
  ASSERT_NE(sensor, nullptr);
  CMapStringToOb* nodeFields = nullptr;
  CMapStringToString* types = app.GetFieldCatalog(&nodeFields);
  CObject* listObject = nullptr;
  ASSERT_TRUE(nodeFields->Lookup("TimeSensor", listObject));
  auto* names = static_cast<CStringList*>(listObject);
  int expected = 0;
  for (POSITION pos = names->GetHeadPosition(); pos;) {
    const CString name = names->GetNext(pos);
    CString type;
    // Types are keyed by node and field, as in TimeSensor:cycleInterval. Names without a type and
    // names that start with xml: are left out of the expected number.
    if (!types->Lookup("TimeSensor:" + name, type) || name.Left(4) == "xml:") continue;
    ++expected;
    EXPECT_NE(sensor->FindField(name), nullptr) << name.GetString();
  }
  // Keeps an almost empty catalogue from passing the comparison with nothing to compare.
  ASSERT_GT(expected, 5);
  EXPECT_EQ(sensor->m_Fields.GetCount(), expected);
  CString text;
  ASSERT_NE(sensor->FindField("cycleInterval"), nullptr);
  sensor->FindField("cycleInterval")->FormatValue(text, true, "");
  const CString expectedDefault = app.GetFieldDefault("TimeSensor", "cycleInterval");
  // std::stod throws on an empty string, so this must hold before the default is converted.
  ASSERT_FALSE(expectedDefault.IsEmpty());
  // Compared as numbers, because the same value may be written in two ways, such as 1 and 1.0.
  EXPECT_DOUBLE_EQ(std::stod(text.GetString()), std::stod(expectedDefault.GetString()));
  for (POSITION pos = sensor->m_Fields.GetHeadPosition(); pos;)
    EXPECT_NE(static_cast<CField*>(sensor->m_Fields.GetNext(pos))->m_strName.Left(4), "xml:");
  delete sensor;
}

class AnimationPassTest : public CreationTest {
 protected:
  // Gesture 0 and walk 0 make a plain animation. Auto start is switched on for each one, so the
  // gesture pass has something to clear.
  CTProc* Animation(int gesture, int walk) {
    auto* animation = static_cast<CTProc*>(doc_.CreateAnimationNode(nullptr, nullptr, true)->GetLinkedNode());
    animation->SetGesture(gesture);
    animation->SetWalkTrigger(walk);
    animation->SetAutoStart(1);
    return animation;
  }
};

TEST_F(AnimationPassTest, GesturesMakeTheMaskAndSensorsGetTheirEntries) {
  CTProc* wave = Animation(3, 0);
  CTProc* bow = Animation(8, 0);
  CTProc* walk = Animation(0, 1);
  CTProc* plain = Animation(0, 0);
  // Each gesture sets the bit of its number: 8 + 256 = 264. The walk and the plain animation have
  // gesture 0 and must not set bit 0, which would give 265.
  EXPECT_EQ(doc_.PrepareGestureAnimations(), (1 << 3) | (1 << 8));
  // Gesture animations wait for a trigger and run once; the walk animation waits as well but
  // loops. The plain one keeps its auto start.
  EXPECT_EQ(wave->m_bAutoStart, 0);
  EXPECT_EQ(wave->m_bLoop, 0);
  EXPECT_EQ(bow->m_bLoop, 0);
  EXPECT_EQ(walk->m_bAutoStart, 0);
  EXPECT_EQ(walk->m_bLoop, 1);
  EXPECT_EQ(plain->m_bAutoStart, 1);

  auto* sensor = static_cast<CSensor*>(doc_.CreateSensor(nullptr, nullptr, true, 0)->GetLinkedNode());
  struct Case {
    int gesture;
    CTProc* target;
    int action;
  };
  // Gesture 3 finds the animation with that number. 9 and 10 both lead to the walk animation, told
  // apart by action 0 and 1. Gesture 0 means none, and 5 has no animation, so neither adds an
  // entry.
  for (Case c : {Case{3, wave, 0}, Case{9, walk, 0}, Case{10, walk, 1}, Case{0, nullptr, 0}, Case{5, nullptr, 0}}) {
    // The sensor is shared by the cases and its entries pile up, so the count is taken anew for
    // each.
    const INT_PTR before = sensor->m_Triggers.GetCount();
    doc_.AttachGestureAnimationsToSensor(c.gesture, sensor);
    if (!c.target) {
      EXPECT_EQ(sensor->m_Triggers.GetCount(), before) << "gesture " << c.gesture;
      continue;
    }
    ASSERT_EQ(sensor->m_Triggers.GetCount(), before + 1) << "gesture " << c.gesture;
    // New entries go to the end of the list, so the tail is the one just added.
    auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetTail());
    EXPECT_EQ(entry->m_pTarget, c.target);
    EXPECT_EQ(entry->m_nAction, c.action) << "gesture " << c.gesture;
    EXPECT_EQ(entry->m_nEvent, 0);
  }
  // Only sensors take entries.
  doc_.AttachGestureAnimationsToSensor(3, plain);
  // Gesture 3 has an animation, so the empty list comes from the node not being a sensor.
  EXPECT_TRUE(plain->m_Triggers.IsEmpty());
}

TEST_F(AnimationPassTest, KeysAreSortedAndHAnimNamesAreFound) {
  CTProc* animation = Animation(0, 0);
  CNode__* box = doc_.CreateBox(nullptr, Ground(), nullptr)->GetLinkedNode();
  CNodeKeyData* record = animation->AddAnimatedNode(box, false, 3);
  // Moves the first of three keys to a later time without touching the list order, which is left
  // to the sort.
  static_cast<CKeyData*>(record->m_Keys.GetHead())->m_dTime = 0.75;
  doc_.SortAllAnimationKeys();
  // Both ends are read from the list again, since sorting can put other keys there.
  EXPECT_LE(static_cast<CKeyData*>(record->m_Keys.GetHead())->m_dTime,
            static_cast<CKeyData*>(record->m_Keys.GetTail())->m_dTime);

  EXPECT_FALSE(doc_.SceneHasHAnim());
  CGroup* joint = doc_.CreateHAnimNode(1, nullptr);
  ASSERT_NE(joint, nullptr);
  EXPECT_FALSE(doc_.SceneHasHAnim());  // a joint without its H-Anim name
  ASSERT_TRUE(SetHAnimNodeName(joint, "l_knee"));
  // Only the name has changed since the check before, so the name is what makes the scene count as
  // H-Anim.
  EXPECT_TRUE(doc_.SceneHasHAnim());

  EXPECT_FALSE(IsNodeTriggerable(nullptr));
  EXPECT_TRUE(IsNodeTriggerable(animation));
  // An empty head is passed on as null, for which the answer is false too.
  EXPECT_FALSE(IsNodeTriggerable(doc_.m_Materials.GetHead() ? static_cast<CNode__*>(doc_.m_Materials.GetHead())
                                                            : nullptr));
}

}  // namespace
