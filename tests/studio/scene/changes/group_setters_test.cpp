/*
 * Drives the setters of groups and H-Anim nodes, which return 1 when a value counts as changed and
 * 0 when it does not. For numbers the answer depends on a tolerance that widens while
 * g_nRedoAvailable is set, and the new value is stored even when the answer is 0. The Switch tests
 * build on AddChoice and SetWhichChoice, which work together through the hidden flag of the
 * choices. Because stored values move on each call, the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include "change_fixtures.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"

namespace {

// A Switch with three choices, each a Transform carrying its content group.
struct ThreeChoices {
  // Must stay ahead of sw: members are initialised in declaration order, and sw takes this group's
  // address as its parent.
  CGroup root;
  CGroup* sw = new CGroup(kIdentity, &root, nullptr);
  CGroup* choice[3];
  ThreeChoices() {
    sw->m_nSubtype = kGroupSwitch;
    for (CGroup*& c : choice) c = sw->AddChoice();
  }
  // The flag sits on the choice group itself, not on the Transform around it.
  bool Hidden(int i) const { return (choice[i]->m_nFlags & kNodeFlagHidden) != 0; }
};

TEST(GroupSetters, AddChoiceBuildsAWrapperAroundALevelGroup) {
  ThreeChoices s;
  ASSERT_EQ(s.sw->m_Children.GetCount(), 3);
  auto* wrapper = static_cast<CNode__*>(s.sw->m_Children.GetHead());
  EXPECT_TRUE(wrapper->IsTransformGroup());
  EXPECT_EQ(wrapper->GetLinkedNode(), s.choice[0]);
  EXPECT_EQ(s.choice[0]->m_nSubtype, kGroupLODLevel);
  EXPECT_EQ(wrapper->GetParent(), s.sw);
}

TEST(GroupSetters, WhichChoiceLimitsTheIndexAndHidesTheOthers) {
  ThreeChoices s;
  // 99 is cut to the last index, 2, so the later call with 2 changes nothing and returns 0. At the
  // low end -5 is cut to -1, which hides all three.
  EXPECT_EQ(s.sw->SetWhichChoice(99), 1);
  EXPECT_EQ(s.sw->m_nWhichChoice, 2);
  EXPECT_TRUE(s.Hidden(0) && s.Hidden(1) && !s.Hidden(2));
  EXPECT_EQ(s.sw->SetWhichChoice(2), 0);
  EXPECT_EQ(s.sw->SetWhichChoice(-5), 1);
  EXPECT_EQ(s.sw->m_nWhichChoice, -1);
  EXPECT_TRUE(s.Hidden(0) && s.Hidden(1) && s.Hidden(2));

  CGroup plain;
  plain.m_nWhichChoice = 7;
  EXPECT_EQ(plain.SetWhichChoice(1), 0);  // neither Switch nor LOD
  EXPECT_EQ(plain.m_nWhichChoice, 7);
  CGroup emptySwitch;
  emptySwitch.m_nSubtype = kGroupSwitch;
  // With no choices there is no index to select, so the call is refused and the value stays 0.
  EXPECT_EQ(emptySwitch.SetWhichChoice(1), 0);
  EXPECT_EQ(emptySwitch.m_nWhichChoice, 0);
}

// The coarse tolerance while a redo step exists is deliberate: values that the
// property pages re-apply after an undo must not count as edits.
TEST(GroupSetters, ToleranceFollowsTheRedoSwitchAndTheValueIsAlwaysStored) {
  // With redo off, a step of 0.00000005 is ignored and 0.0000002 counts. With redo on, 0.015 is
  // ignored and 0.03 counts.
  struct Case {
    int redo;
    double from, to;
    int changed;
  } cases[] = {
      {0, 1.0, 1.00000005, 0}, {0, 1.0, 1.0000002, 1}, {1, 1.0, 1.015, 0}, {1, 1.0, 1.03, 1},
  };
  for (const Case& c : cases) {
    RedoAvailable redo(c.redo);
    CGroup level;
    level.m_nSubtype = kGroupLODLevel;
    level.m_dRange = c.from;
    level.m_bModified = 0;
    EXPECT_EQ(level.SetLodRange(c.to), c.changed) << c.redo << " " << c.to;
    EXPECT_DOUBLE_EQ(level.m_dRange, c.to);
  }
}

TEST(GroupSetters, PositiveValuesTakeTheAbsoluteValueWithAFloor) {
  CGroup level;
  // The sign is dropped first and the floor applied afterwards: -3 becomes 3, while -2e-8 becomes
  // 2e-8 and is then raised to 1e-4.
  for (auto [given, stored] : {std::pair{-3.0, 3.0}, {0.0, 1e-4}, {1e-9, 1e-4}, {-2e-8, 1e-4}}) {
    level.SetLodRange(given);
    EXPECT_DOUBLE_EQ(level.m_dRange, stored) << given;
  }
}

TEST(GroupSetters, MasksAnchorAndReplacedWizardRecord) {
  CGroup g;
  EXPECT_EQ(g.SetConstraintMask(4, false), 1);
  EXPECT_EQ(g.SetConstraintMask(64, true), 1);
  // Passing true adds to the mask already there: 4 + 64 = 68. Clearing bit 4 below leaves 64, and
  // clearing it again reports no change.
  EXPECT_EQ(g.m_nConstraintMask, 68);
  EXPECT_EQ(g.SetConstraintBits(4, false), 1);
  EXPECT_EQ(g.SetConstraintBits(4, false), 0);
  EXPECT_EQ(g.m_nConstraintMask, 64);

  EXPECT_EQ(g.SetSubtypeAndAnchor(kGroupAnchor, "Home", nullptr, nullptr), 1);
  // A null text means "leave as it is": clearing "Home" would have counted as a change.
  EXPECT_EQ(g.SetSubtypeAndAnchor(kGroupAnchor, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(g.SetSubtypeAndAnchor(kGroupAnchor, "Home", "a.wrl", nullptr), 1);
  EXPECT_STREQ(g.m_strDescription.GetString(), "Home");
  EXPECT_STREQ(g.m_strUrl.GetString(), "a.wrl");

  // The group owns its record: a replaced one is freed (checked under ASan).
  EXPECT_EQ(g.SetWizardData(new CIsConnect), 1);
  EXPECT_EQ(g.SetWizardData(new CIsConnect), 1);
  // Passing the record already held reports no change and must not free it, since the group still
  // points to it.
  EXPECT_EQ(g.SetWizardData(g.m_pTextWizard), 0);
}

TEST(GroupSetters, RotationAloneUsesTheDistanceAndSkipsTheNormalForm) {
  CGroup g;
  // An axis of length 2 and an angle of 9 are kept as given; this setter neither scales the axis
  // nor wraps the angle.
  const double r[4] = {0, 0, 2, 9.0};
  EXPECT_EQ(g.SetRotation(r), 1);
  EXPECT_DOUBLE_EQ(g.m_Rotation[2], 2);
  EXPECT_DOUBLE_EQ(g.m_Rotation[3], 9.0);
}

TEST(HAnimSetters, EachComponentRuleAndTexts) {
  RedoAvailable redo(1);
  CHAnimJoint joint;
  const double small[3] = {6.28318530718, 6.3, 6.28318530718};  // y moves by 0.017
  EXPECT_EQ(joint.SetUlimit(small), 0);
  EXPECT_DOUBLE_EQ(joint.m_ULimit[1], 6.3);
  // The first call stored 6.3 for y although it returned 0, so z alone differs here.
  const double big[3] = {6.28318530718, 6.3, 6.0};  // z moves by 0.28
  EXPECT_EQ(joint.SetUlimit(big), 1);
  EXPECT_EQ(joint.SetName("l_knee"), 1);
  EXPECT_EQ(joint.SetName("l_knee"), 0);

  CHAnimHumanoid humanoid;
  EXPECT_STREQ(humanoid.m_strNamePrefix.GetString(), "hanim_");
  EXPECT_EQ(humanoid.SetNamePrefix("hanim_"), 0);
  EXPECT_EQ(humanoid.SetVersion("2.0"), 1);

  CHAnimSegment segment;
  double moments[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0.015};
  EXPECT_EQ(segment.SetMomentsOfInertia(moments), 0);
  // Element 8 already holds 0.015 from the call above and adds nothing. The steps of 0.01 and
  // 0.015 count together, unlike the joint limits, which are compared one by one.
  moments[0] = 0.01;
  moments[1] = 0.015;  // measured against the stored value: 0.025 in all

  EXPECT_EQ(segment.SetMomentsOfInertia(moments), 1);
}

}  // namespace
