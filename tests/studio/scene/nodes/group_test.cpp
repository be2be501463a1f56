/*
 * Checks CGroup and the HAnim nodes that work with it. The constructor taking a matrix decides
 * what a group is: with a node to carry it becomes a Transform wrapper around that node, without
 * one a plain group, and in both cases it hangs itself under the parent given. Later tests rely on
 * this when they build switches and joint chains. The remaining tests cover derived bounds,
 * subtype predicates, the rarely used extra settings and which fields the copiers take over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "studio/scene/hanim.h"
#include "test_nodes.h"

namespace {

TEST(Group, MatrixConstructorMakesPlainGroupsAndWrappers) {
  CGroup parent;
  auto* plain = new CGroup(kIdentityMatrix, &parent, nullptr);
  EXPECT_EQ(plain->m_nSubtype, kGroupPlain);
  EXPECT_EQ(plain->GetParent(), &parent);
  EXPECT_EQ(parent.m_Children.GetTail(), plain);
  EXPECT_EQ(plain->m_bIdentity, 1);

  auto* leaf = new CTestLeaf;
  // The carried leaf is reachable twice, as m_pLinkedNode and as a child, so code that takes it
  // out has to clear both.
  auto* wrapper = new CGroup(kIdentityMatrix, &parent, leaf);
  EXPECT_EQ(wrapper->m_nSubtype, kGroupTransform);
  EXPECT_EQ(wrapper->m_pLinkedNode, leaf);
  EXPECT_EQ(wrapper->m_Children.GetHead(), leaf);
  EXPECT_EQ(leaf->GetParent(), wrapper);
  EXPECT_EQ(parent.m_Children.GetTail(), wrapper);
  EXPECT_TRUE(wrapper->IsTransformGroup());
}

TEST(Group, MatrixConstructorDerivesTranslationRotationAndScale) {
  // A quarter turn about z, scaled by 2 along x, translated by (1, 2, 3).
  const double m[12] = {0, 2, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3};
  // The triples in m are the images of the x, y and z axes, then the translation. The x axis goes
  // to (0, 2, 0), whose length gives the x scale 2; the y axis goes to (-1, 0, 0), length 1.
  CGroup group(m, nullptr, new CTestLeaf);
  EXPECT_NEAR(group.m_Translation[0], 1, 1e-9);
  EXPECT_NEAR(group.m_Translation[2], 3, 1e-9);
  EXPECT_NEAR(group.m_Scale[0], 2, 1e-9);
  EXPECT_NEAR(group.m_Scale[1], 1, 1e-9);
  // The same turn can be stored as axis +z with a positive angle or -z with a negative one, so
  // only the axis size and the product of axis and angle are fixed.
  EXPECT_NEAR(std::fabs(group.m_Rotation[2]), 1, 1e-9);
  EXPECT_NEAR(group.m_Rotation[2] * group.m_Rotation[3], M_PI / 2, 1e-9);
  EXPECT_EQ(group.m_bIdentity, 0);
}

TEST(Group, ChoiceNodeIsTheLinkedNodeOfTheItem) {
  CGroup sw;
  sw.m_nSubtype = kGroupSwitch;
  CTestLeaf* leaves[3];
  for (auto*& leaf : leaves) {
    leaf = new CTestLeaf;
    // The wrapper need not be kept, as its constructor appends it to the switch.
    new CGroup(kIdentityMatrix, &sw, leaf);
  }
  sw.m_nWhichChoice = 2;
  // An index of -1 means the group's own m_nWhichChoice, here 2; any other index is used directly.
  // The result is the carried leaf, not its wrapper, and null when there is no such item, as with
  // 3 or 5 among three items.
  EXPECT_EQ(sw.GetChoiceNode(-1), leaves[2]);
  EXPECT_EQ(sw.GetChoiceNode(0), leaves[0]);
  EXPECT_EQ(sw.GetChoiceNode(3), nullptr);
  sw.m_nWhichChoice = 5;
  EXPECT_EQ(sw.GetChoiceNode(-1), nullptr);
}

TEST(Group, BoundsFromExtent) {
  CGroup group;
  const double lo[3] = {0, 0, 0}, hi[3] = {2, 4, 6};
  group.SetBoundsFromExtent(lo, hi);
  // Sizes are the extent enlarged by 3 percent, so 2 becomes 2.06, while the centre stays the
  // plain midpoint.
  const double size[3] = {2.06, 4.12, 6.18}, center[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(group.m_BBoxCenter[i], center[i], 1e-12);
    EXPECT_NEAR(group.m_BBoxSize[i], size[i], 1e-12);
  }
  const double badLo[3] = {3, 0, 0};
  // With low 3 above high 2 in x, the earlier bounds stay. Computing them anyway would give centre
  // 2.5 and a negative size.
  group.SetBoundsFromExtent(badLo, hi);
  EXPECT_NEAR(group.m_BBoxCenter[0], 1, 1e-12);
  EXPECT_NEAR(group.m_BBoxSize[0], 2.06, 1e-12);
}

TEST(Group, SubtypeTestsAndTriggerability) {
  struct Case {
    int subtype;
    bool triggerable, lodOrSwitch, cad, layering;
  };
  const Case cases[] = {{kGroupPlain, true, false, false, false},  {kGroupLOD, false, true, false, false},
                        {kGroupSwitch, true, true, false, false},  {kGroupLayer2D, true, false, false, true},
                        {kGroupLayoutGroup, true, false, false, true}, {kGroupCADLayer, true, false, true, false}};
  for (const Case& c : cases) {
    CGroup g;
    g.m_nSubtype = c.subtype;
    // All cases share the same lines, so the trace shows which subtype failed.
    SCOPED_TRACE(c.subtype);
    EXPECT_EQ(g.IsTriggerable(), c.triggerable);
    EXPECT_EQ(g.IsLODOrSwitch(), c.lodOrSwitch);
    EXPECT_EQ(g.IsCADGroup(), c.cad);
    EXPECT_EQ(g.IsLayeringGroup(), c.layering);
  }
}

TEST(Group, LayoutNodeIsEmbedded) {
  CGroup group;
  EXPECT_EQ(group.m_LayoutNode.m_strNodeType, "Layout");
  // The layout node is a member of the group and not a heap object, so nothing may delete it
  // through the embedded children list.
  EXPECT_EQ(group.m_LayoutNode.GetParent(), &group);
  EXPECT_EQ(group.m_LayoutNode.m_nGenericFlags & 8, 8);
  EXPECT_EQ(group.GetEmbeddedChildren().GetHead(), &group.m_LayoutNode);
}

TEST(Group, ExtraSettingsReadAsDefaultsAndCopyWithoutTheCarrierTexts) {
  CGroup plain;
  const CGroupExtra& defaults = plain.GetExtra();
  EXPECT_EQ(defaults.m_Size[0], 1);
  EXPECT_EQ(defaults.m_ScaleMode[1], 2);
  EXPECT_EQ(defaults.m_LayoutRegion[3], 1);
  EXPECT_STREQ(defaults.m_strTexts[0], "");

  CGroup layer;
  layer.m_nSubtype = kGroupLayer2D;
  // Extra() gives access for writing, GetExtra() for reading, which also works on a group that was
  // never given settings.
  layer.Extra().m_Size[1] = 0.5;
  layer.Extra().m_strCADName = "part";
  layer.Extra().m_strTexts[2] = "where";
  std::unique_ptr<CNode__> copy(CloneNode(&layer, nullptr, 0));
  auto* back = static_cast<CGroup*>(copy.get());
  EXPECT_EQ(back->GetExtra().m_Size[1], 0.5);
  EXPECT_EQ(back->GetExtra().m_strCADName, "part");
  EXPECT_STREQ(back->GetExtra().m_strTexts[2], "");

  // Settings copied from a group that never had them are the defaults; the
  // target keeps its own texts.
  back->Extra().m_strTexts[1] = "kept";
  back->CopyFrom(&plain);
  // The cast narrows the comparison to the copied settings. The texts lie outside it, which is why
  // the kept one is checked separately.
  EXPECT_TRUE(static_cast<const CGroupSettings&>(back->GetExtra()) == CGroupSettings());
  EXPECT_EQ(back->GetExtra().m_strTexts[1], "kept");
}

TEST(HAnim, CastsFindWrappersAndJointsThroughTheChain) {
  CGroup root;
  auto* segment = new CHAnimSegment;
  auto* wrapper = new CGroup(kIdentityMatrix, &root, segment);
  // With false, a Transform carrying a segment counts as one, and the result is the wrapper, not
  // the segment. With true only the node itself counts.
  EXPECT_EQ(wrapper->AsHAnimSegment(false), wrapper);
  EXPECT_EQ(wrapper->AsHAnimSegment(true), nullptr);
  EXPECT_EQ(segment->AsHAnimSegment(false), segment);
  EXPECT_TRUE(segment->IsHAnimNode(true));
  EXPECT_FALSE(root.IsHAnimNode(false));

  auto* joint = new CHAnimJoint(kIdentityMatrix, &root, nullptr);
  // Even with no node to carry, a joint is a Transform, where a plain CGroup would get
  // kGroupPlain.
  EXPECT_EQ(joint->m_nSubtype, kGroupTransform);
  // An unnamed joint gives "", a group that is no HAnim node gives null, so callers must test for
  // null before reading.
  EXPECT_STREQ(joint->GetHAnimName(), "");
  EXPECT_EQ(root.GetHAnimName(), nullptr);
  auto* inner = new CGroup;
  joint->AddChild(inner);
  EXPECT_EQ(inner->AsHAnimJoint(false), joint);  // a plain group below the joint
  EXPECT_EQ(inner->AsHAnimJoint(true), nullptr);
  EXPECT_EQ(inner->AsHAnimNode(false), joint);
}

TEST(HAnim, FieldCopiersCopyTheirFields) {
  CHAnimSegment segment;
  segment.m_dMass = 5;
  segment.m_strHAnimName = "l_thigh";
  CHAnimSegment segmentCopy(&segment, nullptr, 0, 0);
  EXPECT_EQ(segmentCopy.m_dMass, 5);
  EXPECT_EQ(segmentCopy.m_strHAnimName, "l_thigh");

  CHAnimJoint joint;
  // Compared exactly, so the default has to be this rounded literal; -2 * M_PI would differ in the
  // later digits.
  EXPECT_EQ(joint.m_LLimit[0], -6.28318530718);
  joint.m_Words[0] = 9;
  joint.m_ULimit[1] = 1.5;
  CHAnimJoint jointCopy(&joint, nullptr, 0, 0);
  EXPECT_EQ(jointCopy.m_ULimit[1], 1.5);
  EXPECT_EQ(jointCopy.m_Words[0], 0);  // the further words are not copied

  CHAnimHumanoid source, target;
  source.influenceCount = 2;
  source.skinVertexCount = 3;
  // Array lengths follow the two counts: one entry per skin vertex here (3), one joint and one
  // weight per influence (2), and three offsets per influence (6).
  source.influenceCounts = new std::int32_t[3]{4, 5, 6};
  source.influenceJoints = new std::int32_t[2]{1, 2};
  source.influenceWeights = new double[2]{0.5, 0.25};
  source.influenceOffsets = new double[6]{1, 2, 3, 4, 5, 6};
  target.CopyHAnimFields(source);
  // The copy needs arrays of its own, because copying into a node frees its old ones and would
  // otherwise free the source's.
  ASSERT_NE(target.influenceCounts, source.influenceCounts);
  EXPECT_EQ(target.influenceCounts[2], 6);
  EXPECT_EQ(target.influenceOffsets[5], 6);
  // Copying an empty table frees the arrays.
  CHAnimHumanoid empty;
  target.CopyHAnimFields(empty);
  EXPECT_EQ(target.influenceCount, 0);
  EXPECT_EQ(target.influenceCounts, nullptr);
  EXPECT_EQ(target.influenceOffsets, nullptr);
  EXPECT_EQ(target.m_strNamePrefix, "hanim_");
}

}  // namespace
