// An imported world's TimeSensor, interpolator and ROUTE networks become the
// studio's animation nodes: key records for the Transforms they move,
// AutoStart flags from the start-up TimeSensor and behaviour entries from
// touch routes; what does not fit stays as it was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "import_test_support.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/shell/studio_app.h"

namespace {

// Each test imports a small VRML97 world into one document and then looks at the tree that came
// out. Import() keeps the result in run_, and OfKind(), Animation() and GenericsOfType() search
// below run_.group, so a test imports first and asks afterwards. Node pointers taken from the tree
// are good until the next Import() or TearDown(), since both delete it.
class AnimationImportTest : public ::testing::Test {
 protected:
  // The reader types the fields of the nodes it keeps by name from the
  // studio's catalogue, as the studio runs.
  void SetUp() override {
    // The slash is joined on by literal concatenation, so ZORV_STAGE_DIR has to expand to a string
    // literal.
    app_.m_installDir = ZORV_STAGE_DIR "/";
    doc_.OnNewDocument();
  }
  // TearDown runs before the members are destroyed, so the nodes go while the document and the
  // application object still exist. A failed import leaves a null group, for which delete does
  // nothing.
  void TearDown() override { delete run_.group; }

  // Imports the VRML97 world's body.
  CGroup* Import(const std::string& body) {
    // Tests with a table of worlds import many times in one fixture. The previous tree has to go
    // before run_ is overwritten, as run_ holds the pointer the fixture deletes it by.
    delete run_.group;
    run_ = ImportText(doc_, "#VRML V2.0 utf8\n" + body);
    // A message fails the test but does not end it, and the group is returned all the same, so the
    // callers check it for null themselves.
    EXPECT_TRUE(run_.messages.empty()) << (run_.messages.empty() ? "" : run_.messages[0]);
    return run_.group;
  }

  // Gathers the nodes of one kind below the last import, in the order the document collects them;
  // without a group the result is empty. The list holds plain pointers and the nodes stay the
  // tree's own. The 10 is the list's block size for allocation, not a limit on the count.
  std::vector<CNode__*> OfKind(int kind) {
    CObList list(10);
    if (run_.group) doc_.CollectNodesOfKind(kind, list, run_.group);
    std::vector<CNode__*> nodes;
    // GetNext returns the element at pos and moves pos on; pos becomes null after the tail and is
    // null at once for an empty list, which ends the loop.
    for (POSITION pos = list.GetHeadPosition(); pos;) nodes.push_back(static_cast<CNode__*>(list.GetNext(pos)));
    return nodes;
  }

  // Gives the first animation with this DEF name. Null is a proper answer here: a test also uses
  // it to show that a sensor did not become an animation.
  CTProc* Animation(const char* name) {
    for (CNode__* node : OfKind(kNodeTProc))
      if (node->m_strDefName == name) return static_cast<CTProc*>(node);
    return nullptr;
  }

  // Counts the nodes of a type that are still generic, that is, kept as read and not turned into a
  // studio node. It passes run_.group on as it is, so call it after an import that is known to
  // have given a group.
  int GenericsOfType(const char* type) {
    CObList list(10);
    FindGenericNodesBelow(run_.group, type, list, true);
    return static_cast<int>(list.GetCount());
  }

  // The times come in list order and are not sorted here, so comparing them with an expected list
  // also checks the order of the keys.
  static std::vector<double> Times(CNodeKeyData* record) {
    std::vector<double> times;
    for (POSITION pos = record->m_Keys.GetHeadPosition(); pos;)
      times.push_back(static_cast<CKeyData*>(record->m_Keys.GetNext(pos))->m_dTime);
    return times;
  }

  // Declared before the document, so it is constructed first and destroyed last.
  CStudioApp app_;
  CVrmlDoc doc_;
  ImportRun run_;
};

// The Transform that most worlds here move. Its own translation has 5 for y, which no keyed value
// in these tests uses, and the closing line break lets further nodes be appended directly.
const char* const kMover = "DEF X Transform { translation 0 5 0 children Shape { geometry Box {} } }\n";

// T drives a position interpolator with three keys and an orientation interpolator with two, and
// both move X. The target fields are written once with the set_ prefix and once without it, and
// both forms have to be understood.
TEST_F(AnimationImportTest, ANetworkIntoATransformBecomesOneAnimationWithKeys) {
  ASSERT_NE(Import(std::string(kMover) +
                   "DEF T TimeSensor { cycleInterval 4 loop TRUE startTime 0 stopTime 0 }\n"
                   "DEF P PositionInterpolator { key [0 0.5 1] keyValue [0 0 0, 1 0 0, 4 0 0] }\n"
                   "DEF O OrientationInterpolator { key [0 1] keyValue [0 1 0 0, 0 1 0 2] }\n"
                   "ROUTE T.fraction_changed TO P.set_fraction\nROUTE P.value_changed TO X.set_translation\n"
                   "ROUTE T.fraction_changed TO O.set_fraction\nROUTE O.value_changed TO X.rotation\n"),
            nullptr);
  ASSERT_EQ(OfKind(kNodeTProc).size(), 1u);
  CTProc* animation = Animation("T");
  ASSERT_NE(animation, nullptr);
  EXPECT_DOUBLE_EQ(animation->m_dDuration, 4.0);
  EXPECT_EQ(animation->m_bLoop, 1);
  // The sensor loops, and its stopTime 0 is not later than its startTime 0, so nothing ends it and
  // it counts as running from the start.
  EXPECT_EQ(animation->m_bAutoStart, 1);
  // There is one record for each moved Transform, not one for each interpolator: translation and
  // rotation of X share it.
  ASSERT_EQ(animation->m_NodeKeys.GetCount(), 1);
  auto* record = static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetHead());
  ASSERT_NE(record->m_pNode, nullptr);
  // The record does not point at the Transform itself but at the Shape below it, whose parent
  // carries the name X.
  EXPECT_EQ(record->m_pNode->m_nNodeKind, kNodeShape);
  EXPECT_EQ(record->m_pNode->GetParent()->m_strDefName, "X");
  // The position keys 0, 0.5, 1 and the rotation keys 0, 1 give these three times together. They
  // are fractions of the cycle, not seconds: the last one is 1 although the duration is 4.
  EXPECT_EQ(Times(record), (std::vector<double>{0, 0.5, 1}));
  // At 0.5 the position interpolator has a key of its own, 1 0 0, while the orientation
  // interpolator has none, so the rotation of this key must be worked out between its neighbours.
  auto* middle = static_cast<CKeyData*>(record->m_Keys.GetAt(record->m_Keys.FindIndex(1)));
  EXPECT_DOUBLE_EQ(middle->m_Translation[0], 1.0);
  // The keyed y value, not the 5 from the Transform's own translation.
  EXPECT_DOUBLE_EQ(middle->m_Translation[1], 0.0);
  // The two rotations of the interpolator, angle 0 and angle 2 about y. The expected value comes
  // from the studio's own blend at one half, so the test ties the import to that function and not
  // to one form of the result.
  const double from[4] = {0, 1, 0, 0}, to[4] = {0, 1, 0, 2};
  double blend[4];
  InterpolateRotations(from, to, 0.5, blend);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(middle->m_Rotation[i], blend[i], 1e-9) << i;
  // The scale was not driven: the Transform's own.
  EXPECT_DOUBLE_EQ(middle->m_Scale[0], 1.0);
  // Both interpolators and all four routes went; the TimeSensor's place
  // is the animation's.
  EXPECT_EQ(GenericsOfType("PositionInterpolator") + GenericsOfType("OrientationInterpolator"), 0);
  EXPECT_EQ(GenericsOfType("TimeSensor"), 0);
  EXPECT_TRUE(OfKind(kNodeRoute).empty());
  // The animation does not stand alone in the tree: its parent is a transform group that has it as
  // its linked node.
  EXPECT_TRUE(animation->GetParent()->IsTransformGroup());
  EXPECT_EQ(animation->GetParent()->GetLinkedNode(), animation);
}

TEST_F(AnimationImportTest, KeyTimesOfTheInterpolatorsAreMerged) {
  // In the first case the keys run from 0.1 to 0.9, and times 0 and 1 are added, which makes five
  // out of three. In the second, 0.3 and 0.302 are close enough to become one key, and the earlier
  // time stays. In the third, 0.25 and 0.75 are far apart and both remain. A null second entry
  // means there is no second interpolator.
  struct Case {
    const char* keys[2];
    std::vector<double> times;
  } cases[] = {
      {{"0.1 0.5 0.9", nullptr}, {0, 0.1, 0.5, 0.9, 1}},
      {{"0 0.3 1", "0 0.302 1"}, {0, 0.3, 1}},
      {{"0 0.25 1", "0 0.75 1"}, {0, 0.25, 0.75, 1}},
  };
  for (const Case& c : cases) {
    std::string world = std::string(kMover) + "DEF T TimeSensor { loop TRUE }\n";
    const char* fields[2] = {"translation", "scale"};
    // The first key list drives the translation and the second the scale; the loop stops at a null
    // list.
    for (int i = 0; i < 2 && c.keys[i]; ++i) {
      // One value a key.
      std::string values = "1 1 1";
      // Each blank in the key list adds a value, so "0 0.3 1" with two blanks gets three values.
      // The lists in the table therefore need single blanks and none at either end.
      for (const char* k = c.keys[i]; *k; ++k)
        if (*k == ' ') values += ", 2 2 2";
      world += "DEF I" + std::to_string(i) + " PositionInterpolator { key [" + c.keys[i] + "] keyValue [" + values +
               "] }\nROUTE T.fraction_changed TO I" + std::to_string(i) + ".set_fraction\nROUTE I" +
               std::to_string(i) + ".value_changed TO X.set_" + fields[i] + "\n";
    }
    ASSERT_NE(Import(world), nullptr) << c.keys[0];
    CTProc* animation = Animation("T");
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->m_NodeKeys.GetCount(), 1) << c.keys[0];
    std::vector<double> times = Times(static_cast<CNodeKeyData*>(animation->m_NodeKeys.GetHead()));
    // The sizes must agree before the loop below, which indexes both lists by the length of the
    // first.
    ASSERT_EQ(times.size(), c.times.size()) << c.keys[0];
    for (size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(times[i], c.times[i], 1e-12) << c.keys[0] << " " << i;
  }
}

// What the conversion cannot take stays as it was read: the TimeSensor still
// becomes an animation, without keys, and the interpolator's routes start at
// the animation.
TEST_F(AnimationImportTest, NetworksThatDoNotFitStayAndStartAtTheAnimation) {
  // Each case breaks one condition of the conversion. The text in what labels failures,
  // interpolator is the node that gets the name I, and more holds the routes out of it with any
  // further nodes they need.
  struct Case {
    const char* what;
    const char* interpolator;
    const char* more;
  } cases[] = {
      {"a position into a rotation", "PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }",
       "ROUTE I.value_changed TO X.set_rotation\n"},
      {"an interpolator that also drives a Script", "PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }",
       "ROUTE I.value_changed TO X.set_translation\n"
       "DEF S Script { eventIn SFVec3f moved url \"javascript:function moved(v) {}\" }\n"
       "ROUTE I.value_changed TO S.moved\n"},
      {"fewer values than keys", "PositionInterpolator { key [0 0.5 1] keyValue [0 0 0, 1 0 0] }",
       "ROUTE I.value_changed TO X.set_translation\n"},
      {"one key", "PositionInterpolator { key [0.5] keyValue [1 0 0] }", "ROUTE I.value_changed TO X.set_translation\n"},
      {"falling keys", "PositionInterpolator { key [0 0.6 0.4] keyValue [0 0 0, 1 0 0, 2 0 0] }",
       "ROUTE I.value_changed TO X.set_translation\n"},
      {"no keys", "PositionInterpolator { }", "ROUTE I.value_changed TO X.set_translation\n"},
      {"an interpolator that drives two Transforms", "PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }",
       "ROUTE I.value_changed TO X.set_translation\nDEF Y Transform { children Shape { geometry Box {} } }\n"
       "ROUTE I.value_changed TO Y.set_translation\n"},
      // The studio's keys hold turns: from 0 to a whole turn is no turn.
      {"a whole turn", "OrientationInterpolator { key [0 1] keyValue [0 0 1 0, 0 0 1 6.2831853] }",
       "ROUTE I.value_changed TO X.set_rotation\n"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(Import(std::string(kMover) + "DEF T TimeSensor { loop TRUE }\nDEF I " + c.interpolator +
                     "\nROUTE T.fraction_changed TO I.set_fraction\n" + c.more),
              nullptr)
        << c.what;
    CTProc* animation = Animation("T");
    ASSERT_NE(animation, nullptr) << c.what;
    EXPECT_TRUE(animation->m_NodeKeys.IsEmpty()) << c.what;
    // Each world has one interpolator, of one type or the other, so a sum of 1 says that it is
    // still there as a generic node.
    EXPECT_EQ(GenericsOfType("PositionInterpolator") + GenericsOfType("OrientationInterpolator"), 1) << c.what;
    // The number of routes differs between the cases, so the loop checks that each has a start and
    // remembers whether one of them leaves the animation by fraction_changed.
    bool fromAnimation = false;
    for (CNode__* node : OfKind(kNodeRoute)) {
      auto* route = static_cast<CRoute*>(node);
      EXPECT_NE(route->m_pFromNode, nullptr) << c.what;
      if (route->m_pFromNode == animation && route->m_strFromField == "fraction_changed") fromAnimation = true;
    }
    EXPECT_TRUE(fromAnimation) << c.what;
  }
}

// Looping alone is not enough. With startTime 0 and stopTime 10 the sensor would end, so the flag
// stays 0; with both at 5 the stop is not later than the start and does not count, so the flag is
// 1. A sensor without a loop field is taken as not looping.
TEST_F(AnimationImportTest, OnlyASensorLoopingFromTheStartStartsByItself) {
  struct Case {
    const char* fields;
    int loop, autoStart;
  } cases[] = {
      {"loop TRUE", 1, 1},
      {"loop TRUE startTime 0 stopTime 10", 1, 0},
      {"loop TRUE startTime 5 stopTime 5", 1, 1},
      {"loop FALSE", 0, 0},
      {"cycleInterval 2", 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_NE(Import(std::string("DEF T TimeSensor { ") + c.fields + " }\n"), nullptr) << c.fields;
    CTProc* animation = Animation("T");
    ASSERT_NE(animation, nullptr) << c.fields;
    EXPECT_EQ(animation->m_bLoop, c.loop) << c.fields;
    EXPECT_EQ(animation->m_bAutoStart, c.autoStart) << c.fields;
    EXPECT_TRUE(animation->m_NodeKeys.IsEmpty()) << c.fields;
  }
}

// The sensor tovin_init sends its cycleTime to the start times of A and B and to its own stopTime.
// Each route into an animation's start becomes that animation's flag. A and B do not loop, so a
// flag of 1 can come only from the route and not from their own fields.
TEST_F(AnimationImportTest, TheStartUpSensorBecomesAutoStartFlags) {
  const std::string starts =
      "DEF A TimeSensor { loop FALSE }\nDEF B TimeSensor { loop FALSE }\n"
      "DEF tovin_init TimeSensor { cycleInterval 0.1 loop TRUE }\n"
      "ROUTE tovin_init.cycleTime TO A.startTime\nROUTE tovin_init.cycleTime TO B.set_startTime\n"
      "ROUTE tovin_init.cycleTime TO tovin_init.stopTime\n";
  ASSERT_NE(Import(starts), nullptr);
  ASSERT_NE(Animation("A"), nullptr);
  EXPECT_EQ(Animation("A")->m_bAutoStart, 1);
  EXPECT_EQ(Animation("B")->m_bAutoStart, 1);
  // With both starts converted only the sensor's route to itself was left, and that does not keep
  // it: sensor and route are gone.
  EXPECT_EQ(Animation("tovin_init"), nullptr);
  EXPECT_TRUE(OfKind(kNodeRoute).empty());

  // One more route that is no animation's start keeps the sensor and its
  // own route; the converted starts still go.
  ASSERT_NE(Import(starts + "DEF S Script { eventIn SFTime startTime url \"javascript:function startTime(t) {}\" }\n"
                            "ROUTE tovin_init.cycleTime TO S.startTime\n"),
            nullptr);
  EXPECT_EQ(Animation("A")->m_bAutoStart, 1);
  // The Script still needs a source for its route, so this time the sensor remains and has become
  // an animation like other TimeSensors.
  CTProc* init = Animation("tovin_init");
  ASSERT_NE(init, nullptr);
  // Four routes went in: to A, to B, to the sensor itself and to the Script. The last two should
  // be left. They are noted as text and sorted, so that their order in the tree does not matter.
  std::vector<std::string> left;
  for (CNode__* node : OfKind(kNodeRoute)) {
    auto* route = static_cast<CRoute*>(node);
    EXPECT_EQ(route->m_pFromNode, init);
    left.push_back(std::string(route->m_pToNode == init ? "self " : "other ") + route->m_strToField.GetString());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"other startTime", "self stopTime"}));
}

// The route from the touch sensor is replaced by an entry in the sensor's m_Triggers that points
// at the animation, and the position network of the same TimeSensor still becomes a key record.
TEST_F(AnimationImportTest, ATouchIntoAStartTimeBecomesABehaviourEntry) {
  // The sensor's network goes into the animation as well.
  ASSERT_NE(Import(std::string(kMover) +
                   "DEF Touch TouchSensor {}\nDEF T TimeSensor { }\nROUTE Touch.touchTime TO T.set_startTime\n"
                   "DEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }\n"
                   "ROUTE T.fraction_changed TO P.set_fraction\nROUTE P.value_changed TO X.set_translation\n"),
            nullptr);
  CTProc* animation = Animation("T");
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(animation->m_NodeKeys.GetCount(), 1);
  std::vector<CNode__*> sensors = OfKind(kNodeSensor);
  ASSERT_EQ(sensors.size(), 1u);
  auto* sensor = static_cast<CSensor*>(sensors[0]);
  ASSERT_EQ(sensor->m_Triggers.GetCount(), 1);
  auto* entry = static_cast<CTrigger*>(sensor->m_Triggers.GetHead());
  EXPECT_EQ(entry->m_pTarget, animation);
  EXPECT_EQ(entry->m_nAction, 0);
  EXPECT_EQ(entry->m_nEvent, 0);
  EXPECT_TRUE(OfKind(kNodeRoute).empty());
  // The animation waits for the touch, so it must not start by itself as well.
  EXPECT_EQ(animation->m_bAutoStart, 0);
}

// Sounds start through their AudioClips: at the start from "tovin_init",
// and by a touch as the sensor's behaviour entry (not at the start too).
TEST_F(AnimationImportTest, SoundsStartedAtTheStartOrByATouch) {
  // The routes lead to the AudioClips C and C2, but the start flag and the behaviour entry belong
  // to the Sound nodes around them.
  ASSERT_NE(Import("DEF S Sound { source DEF C AudioClip { url \"a.wav\" } }\n"
                   "DEF S2 Sound { source DEF C2 AudioClip { url \"b.wav\" } }\n"
                   "DEF Touch TouchSensor {}\nDEF tovin_init TimeSensor { cycleInterval 0.1 loop TRUE }\n"
                   "ROUTE tovin_init.cycleTime TO C.startTime\nROUTE tovin_init.cycleTime TO tovin_init.stopTime\n"
                   "ROUTE Touch.touchTime TO C2.startTime\n"),
            nullptr);
  std::vector<CNode__*> sounds = OfKind(kNodeSound);
  ASSERT_EQ(sounds.size(), 2u);
  // The order in which the sounds are collected is not assumed: the first is picked by its DEF
  // name and the second is the other one.
  auto* first = static_cast<CSound*>(sounds[0]->m_strDefName == "S" ? sounds[0] : sounds[1]);
  auto* second = static_cast<CSound*>(sounds[0] == first ? sounds[1] : sounds[0]);
  EXPECT_EQ(first->m_bStartWithSimulation, 1);
  EXPECT_EQ(second->m_bStartWithSimulation, 0);
  std::vector<CNode__*> sensors = OfKind(kNodeSensor);
  ASSERT_EQ(sensors.size(), 1u);
  auto* sensor = static_cast<CSensor*>(sensors[0]);
  ASSERT_EQ(sensor->m_Triggers.GetCount(), 1);
  EXPECT_EQ(static_cast<CTrigger*>(sensor->m_Triggers.GetHead())->m_pTarget, second);
  EXPECT_TRUE(OfKind(kNodeRoute).empty());
  // All routes of tovin_init were converted or were its own stop, so it must not turn up as an
  // animation.
  EXPECT_TRUE(OfKind(kNodeTProc).empty());
}

// Odd networks are read without harm: whatever is converted, every route
// left has both ends in the scene.
TEST_F(AnimationImportTest, OddNetworksLeaveNoRouteWithoutItsEnds) {
  // The worlds in order: a sensor routed to itself, a start-up sensor that also sets its own
  // startTime, every route given twice, two sensors on one interpolator, rotation values with
  // three numbers instead of four, keys outside 0 to 1, and a sensor shared by a Script and a
  // touch. Which of them are converted is left open; the test fixes only the state of the
  // remaining routes.
  const char* const worlds[] = {
      "DEF T TimeSensor { loop TRUE }\nROUTE T.fraction_changed TO T.set_startTime\nROUTE T.isActive TO T.enabled\n",
      "DEF tovin_init TimeSensor { loop TRUE }\nROUTE tovin_init.cycleTime TO tovin_init.stopTime\n"
      "ROUTE tovin_init.cycleTime TO tovin_init.startTime\n",
      "DEF T TimeSensor { loop TRUE }\nDEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
      "ROUTE T.fraction_changed TO P.set_fraction\nROUTE T.fraction_changed TO P.set_fraction\n"
      "ROUTE P.value_changed TO X.set_translation\nROUTE P.value_changed TO X.set_translation\n",
      "DEF T TimeSensor { loop TRUE }\nDEF U TimeSensor { loop TRUE }\n"
      "DEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
      "ROUTE T.fraction_changed TO P.set_fraction\nROUTE U.fraction_changed TO P.set_fraction\n"
      "ROUTE P.value_changed TO X.set_translation\nROUTE U.cycleTime TO T.startTime\n",
      "DEF T TimeSensor { loop TRUE }\nDEF O OrientationInterpolator { key [0 1] keyValue [0 0 0, 1 1 1] }\n"
      "ROUTE T.fraction_changed TO O.set_fraction\nROUTE O.value_changed TO X.set_rotation\n",
      "DEF T TimeSensor { loop TRUE }\nDEF P PositionInterpolator { key [-5 0 2 9] keyValue [0 0 0, 1 1 1, 2 2 2, 3 3 3] }\n"
      "ROUTE T.fraction_changed TO P.set_fraction\nROUTE P.value_changed TO X.set_scale\n",
      "DEF T TimeSensor { loop TRUE }\nDEF S Script { eventIn SFTime go url \"javascript:function go(t) {}\" }\n"
      "ROUTE T.cycleTime TO S.go\nDEF Touch TouchSensor {}\nROUTE Touch.touchTime TO T.startTime\n"
      "ROUTE Touch.touchTime TO S.go\n",
  };
  for (const char* world : worlds) {
    ASSERT_NE(Import(std::string(kMover) + world), nullptr) << world;
    std::vector<CNode__*> routes = OfKind(kNodeRoute);
    for (CNode__* node : routes) {
      auto* route = static_cast<CRoute*>(node);
      for (CNode__* end : {route->m_pFromNode, route->m_pToNode}) {
        ASSERT_NE(end, nullptr) << world;
        // A pointer that is not null is not enough: a node that was taken out of the tree would
        // pass the check above but fail this one.
        EXPECT_TRUE(CNode__::IsInSubtreeOf(end, run_.group)) << world;
      }
    }
  }
}

// A disabled TimeSensor waits to be enabled, which an animation node cannot.
TEST_F(AnimationImportTest, ADisabledTimeSensorStaysAsRead) {
  // Apart from enabled FALSE this network is one that would be converted, so that field alone must
  // hold it back, and both routes stay.
  ASSERT_NE(Import(std::string(kMover) + "DEF T TimeSensor { loop TRUE enabled FALSE }\n"
                   "DEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] }\n"
                   "ROUTE T.fraction_changed TO P.set_fraction\nROUTE P.value_changed TO X.set_translation\n"),
            nullptr);
  EXPECT_TRUE(OfKind(kNodeTProc).empty());
  EXPECT_EQ(GenericsOfType("TimeSensor"), 1);
  EXPECT_EQ(OfKind(kNodeRoute).size(), 2u);
}

// A TimeSensor in a PROTO body may be bound to the interface and is written
// as the body was read: it stays a TimeSensor, with its interpolators.
TEST_F(AnimationImportTest, APrototypesTimeSensorStaysAsRead) {
  // The cycleInterval is bound to the interface field d, so the body has no fixed number that an
  // animation's duration could take.
  ASSERT_NE(Import("PROTO Spin [ field SFTime d 2 ] { Group { children [\n"
                   "  DEF X Transform { children Shape { geometry Box {} } }\n"
                   "  DEF T TimeSensor { cycleInterval IS d loop TRUE }\n"
                   "  DEF P PositionInterpolator { key [0 1] keyValue [0 0 0, 1 0 0] } ] }\n"
                   "  ROUTE T.fraction_changed TO P.set_fraction ROUTE P.value_changed TO X.set_translation }\n"
                   "Spin {}\n"),
            nullptr);
  EXPECT_TRUE(OfKind(kNodeTProc).empty());
  // Lower bounds, so that the test does not depend on how often the body is found in the tree.
  EXPECT_GE(GenericsOfType("TimeSensor"), 1);
  EXPECT_GE(GenericsOfType("PositionInterpolator"), 1);
}

// The arguments are the numbers in one value, the fraction, the key count and keys, the count of
// single numbers and the numbers, and the output. Six numbers at three each make two values, so
// only keys 0 and 0.5 have one.
TEST(EvaluateInterpolator, UsesThePairsItHasAndZerosWithoutTwo) {
  const double keys[3] = {0, 0.5, 1};
  const double values[6] = {0, 0, 0, 2, 4, 6};
  double out[3] = {9, 9, 9};
  // Two pairs of three keys: the third key has no value.
  EXPECT_TRUE(EvaluateInterpolator(3, 0.25, 3, keys, 6, values, out));
  // The fraction 0.25 is halfway from key 0 to key 0.5, so the middle number is halfway from 0 to
  // 4.
  EXPECT_DOUBLE_EQ(out[1], 2.0);
  EXPECT_TRUE(EvaluateInterpolator(3, 1.0, 3, keys, 6, values, out));
  // Past the last key that has a value, the last value is held: 2 4 6.
  EXPECT_DOUBLE_EQ(out[2], 6.0);
  // One key makes no pair to blend between. The call reports false and must also clear the output,
  // which still holds the result of the call before.
  EXPECT_FALSE(EvaluateInterpolator(3, 0.5, 1, keys, 6, values, out));
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0);
}

}  // namespace
