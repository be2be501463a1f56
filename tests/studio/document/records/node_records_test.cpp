// Node base, group and H-Anim records: round trips at the gates, the
// reading rules of old versions.
#include <gtest/gtest.h>

#include "record_test_support.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"

namespace {

// Returns a heap group that the caller has to hand to a parent, since the tests never delete it
// themselves.
CGroup* MakeNamedGroup(const char* name) {
  auto* g = new CGroup;
  g->m_strDefName = name;
  return g;
}

}  // namespace

// Which node-base fields survive a save and a read at each version.
TEST(NodeRecords, BaseFieldsFollowTheirGates) {
  // Each flag says whether the field set below is expected back at that version; false means it
  // must come back different, not merely that it is unchecked.
  struct Case {
    int version;
    bool containerField, serial, flags2, exportName, isList, metadata, useTarget;
  };
  // Most rows sit on the last version before a field enters the record: 125 has no export name,
  // 119 also lacks the second flag word, 115 the serial number, 113 the USE target, 108 the
  // metadata, 104 the IS list and 103 the container field. A gate moved by one version therefore
  // fails here.
  const Case cases[] = {
      {131, true, true, true, true, true, true, true},  {125, true, true, true, false, true, true, true},
      {119, true, true, false, false, true, true, true}, {115, true, false, false, false, true, true, true},
      {113, true, false, false, false, true, true, false}, {108, true, false, false, false, true, false, false},
      {104, true, false, false, false, false, false, false}, {103, false, false, false, false, false, false, false},
      {95, false, false, false, false, false, false, false}, {44, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    CGroup g;
    g.m_strDefName = "Node_1";
    g.m_strContainerField = "shape";
    g.m_nSerial = 42;
    g.m_nFlags2 = kNodeFlag2Exported;
    g.SetExportName("AsName");
    // The sync value has a later gate than the IS list holding it: at 113 and 108 the connection
    // is read but the value is 0.
    g.AddIsConnection("translation", "pos")->m_nTransformSync = 1;
    auto* meta = new CGenericNode("MetadataString");
    g.m_pMetadata = meta;
    meta->SetParent(&g);
    // This is the serial number 7 carried in a pointer, not the address of a node, so it may be
    // compared but never followed.
    g.m_pUseTarget = SerialToRef(7);
    auto back = RoundTrip(g, c.version);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_strDefName, "Node_1");
    EXPECT_EQ(back->m_nNodeKind, kNodeGroup);
    EXPECT_EQ(back->m_strContainerField == "shape", c.containerField);
    EXPECT_EQ(back->m_nSerial == 42, c.serial);
    EXPECT_EQ(back->m_nFlags2 == kNodeFlag2Exported, c.flags2);
    EXPECT_EQ(back->GetExportName() == "AsName", c.exportName);
    // The list pointer itself stays null when the version stores no connections; an empty list
    // would fail here.
    ASSERT_EQ(back->m_pIsList != nullptr, c.isList);
    if (back->m_pIsList) {
      auto* is = static_cast<CIsConnect*>(back->m_pIsList->GetHead());
      EXPECT_EQ(is->m_strNodeField, "translation");
      EXPECT_EQ(is->m_strProtoField, "pos");
      EXPECT_EQ(is->m_nTransformSync, c.version > 114 ? 1 : 0);
    }
    ASSERT_EQ(back->m_pMetadata != nullptr, c.metadata);
    if (back->m_pMetadata) {
      // The parent pointer has to name the newly read group, not the group that was saved.
      EXPECT_EQ(back->m_pMetadata->GetParent(), back.get());
    }
    EXPECT_EQ(back->m_pUseTarget == SerialToRef(7), c.useTarget);
    // The comparison above would also accept some other wrong number, so a version without the
    // field must give exactly null.
    if (!c.useTarget) {
      EXPECT_EQ(back->m_pUseTarget, nullptr);
    }
    // The USE target is a number until the resolving walk runs.
    back->m_pUseTarget = nullptr;
  }
}

// Version 73 is the last with the older meaning of the flag word and 74 the first with the newer
// one. Both states are tried at 73, because a reader that set the hidden flag regardless would
// pass with the hidden group alone.
TEST(NodeRecords, HiddenAndWireframeFlagsOfOldAndNewFiles) {
  CGroup hidden;
  hidden.m_nFlags = kNodeFlagHidden;
  auto v73 = RoundTrip(hidden, 73);
  EXPECT_TRUE(v73->m_nFlags & kNodeFlagHidden);

  CGroup shown;
  auto v73shown = RoundTrip(shown, 73);
  EXPECT_FALSE(v73shown->m_nFlags & kNodeFlagHidden);

  CGroup wire;
  wire.m_nFlags = kNodeFlagWireframe | kNodeFlagHidden;
  auto v74 = RoundTrip(wire, 74);
  // The exact comparison matters: hidden survives at version 74 while the wireframe bit saved with
  // it does not.
  EXPECT_EQ(v74->m_nFlags, kNodeFlagHidden);
}

// Switch and level groups both get a choice of 2 and a range of 5.0, so the results show which one
// the subtype keeps. The switch returns choice 2 and range 1.0, the level choice 0 and range 5.0.
TEST(GroupRecords, SubtypeDecidesRangeAndChoice) {
  CGroup sw;
  sw.m_nSubtype = kGroupSwitch;
  sw.m_nWhichChoice = 2;
  sw.m_dRange = 5.0;
  auto s = RoundTrip(sw, 131);
  EXPECT_EQ(s->m_nWhichChoice, 2);
  EXPECT_EQ(s->m_dRange, 1.0);

  CGroup level;
  level.m_nSubtype = kGroupLODLevel;
  level.m_nWhichChoice = 2;
  level.m_dRange = 5.0;
  auto l = RoundTrip(level, 131);
  EXPECT_EQ(l->m_nWhichChoice, 0);
  EXPECT_EQ(l->m_dRange, 5.0);

  CGroup anchor;
  anchor.m_nSubtype = kGroupAnchor;
  anchor.Extra().m_strParameter = "target=_blank";
  anchor.m_strUrl = "http://example.org/";
  anchor.m_strDescription = "Go";
  auto a = RoundTrip(anchor, 131);
  EXPECT_EQ(a->GetExtra().m_strParameter, "target=_blank");
  EXPECT_EQ(a->m_strUrl, "http://example.org/");
  EXPECT_EQ(a->m_strDescription, "Go");
}

TEST(GroupRecords, WrapperGetsItsFirstChildAsLinkedNodeAndChildrenTheirParent) {
  double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  auto* inner = MakeNamedGroup("Inner");
  // Constructing the wrapper around the inner group makes that group its child, so the inner group
  // needs no AddChild of its own.
  CGroup wrapper(identity, nullptr, inner);
  inner->AddChild(MakeNamedGroup("A"));
  inner->AddChild(MakeNamedGroup("B"));
  auto back = RoundTrip(wrapper, 131);
  ASSERT_EQ(back->m_Children.GetCount(), 1);
  ASSERT_NE(back->m_pLinkedNode, nullptr);
  // The linked node must be the very object in the children list; a second copy would leave two
  // nodes where the scene has one.
  EXPECT_EQ(back->m_pLinkedNode, back->m_Children.GetHead());
  EXPECT_EQ(back->m_pLinkedNode->m_strDefName, "Inner");
  EXPECT_EQ(back->m_pLinkedNode->GetParent(), back.get());
  auto* in = static_cast<CGroup*>(back->m_pLinkedNode);
  ASSERT_EQ(in->m_Children.GetCount(), 2);
  EXPECT_EQ(static_cast<CNode__*>(in->m_Children.GetTail())->m_strDefName, "B");
  EXPECT_EQ(static_cast<CNode__*>(in->m_Children.GetTail())->GetParent(), in);
  // The inner group has two children and still no linked node, so having children is not enough to
  // get one.
  EXPECT_EQ(in->m_pLinkedNode, nullptr);
}

TEST(GroupRecords, OldFileKeepsScaleOrientationAndRecomputesTheMatrix) {
  CGroup g;
  g.m_Translation[0] = 2;
  g.m_Scale[1] = 3;
  g.m_ScaleOrientation[0] = 1;
  g.m_ScaleOrientation[2] = 0;
  // This turned axis and angle are set only to be lost: at version 34 the read group has the z
  // axis and angle 0 again.
  g.m_ScaleOrientation[3] = 0.5;
  auto back = RoundTrip(g, 34);
  EXPECT_EQ(back->m_ScaleOrientation[0], 0);
  EXPECT_EQ(back->m_ScaleOrientation[2], 1);
  EXPECT_EQ(back->m_ScaleOrientation[3], 0);
  // The test never writes the matrix, so these entries must come from the translation and scale.
  // Index 9 is the x translation, 2, and index 4 the second diagonal entry, the y scale 3. The
  // identity flag has to be cleared along with them.
  EXPECT_DOUBLE_EQ(back->m_Matrix[9], 2.0);
  EXPECT_DOUBLE_EQ(back->m_Matrix[4], 3.0);
  EXPECT_EQ(back->m_bIdentity, 0);
}

TEST(GroupRecords, LayerValuesCadListAndLayoutNodeRoundTrip) {
  CGroup layer;
  layer.m_nSubtype = kGroupLayoutGroup;
  layer.Extra().m_Offset[1] = 0.25;
  layer.Extra().m_Size[0] = 0.5;
  layer.Extra().m_ScaleMode[1] = 3;
  layer.Extra().m_dTransparency = 0.4;
  layer.m_nOwningView = 2;
  layer.m_nVisibleCount = 3;
  // The array length must equal the visible count set just before, because the array carries no
  // length of its own.
  layer.m_pVisible = new std::int32_t[3]{1, 0, 1};
  layer.Extra().m_strCADName = "Layer A";
  layer.m_LayoutNode.SetOrAddField("align", "\"LEFT\" \"TOP\"", "MFString");
  auto back = RoundTrip(layer, 131);
  EXPECT_EQ(back->GetExtra().m_Offset[1], 0.25);
  EXPECT_EQ(back->GetExtra().m_Size[0], 0.5);
  EXPECT_EQ(back->GetExtra().m_ScaleMode[1], 3);
  EXPECT_EQ(back->GetExtra().m_dTransparency, 0.4);
  EXPECT_EQ(back->m_nOwningView, 2);
  ASSERT_EQ(back->m_nVisibleCount, 3);
  EXPECT_EQ(back->m_pVisible[2], 1);
  EXPECT_EQ(back->m_pVisible[1], 0);
  EXPECT_EQ(back->GetExtra().m_strCADName, "Layer A");
  EXPECT_EQ(back->m_LayoutNode.m_strNodeType, "Layout");
  // Both sides go through GetFieldValueText, so the check does not depend on how the node formats
  // the two strings.
  EXPECT_EQ(back->m_LayoutNode.GetFieldValueText("align"), layer.m_LayoutNode.GetFieldValueText("align"));

  // Before version 111 the layout node is not stored; a plain group keeps
  // its default layout values.
  auto old = RoundTrip(layer, 110);
  EXPECT_EQ(old->m_LayoutNode.FindField("align"), nullptr);
  CGroup plain;
  plain.Extra().m_Offset[1] = 0.25;
  EXPECT_EQ(RoundTrip(plain, 131)->GetExtra().m_Offset[1], 0.0);
}

// The two joints differ only in their names, so the name picks the mask at version 42: 448 for
// HumanoidRoot and 463, which is 448 + 15, for the other. The saved 8 is ignored there and returns
// from version 43 on.
TEST(HAnimRecords, OldJointsGetTheirConstraintMasks) {
  CHAnimJoint root;
  root.m_strHAnimName = "HumanoidRoot";
  root.m_nConstraintMask = 8;
  CHAnimJoint other;
  other.m_strHAnimName = "l_knee";
  other.m_nConstraintMask = 8;
  EXPECT_EQ(RoundTrip(root, 42)->m_nConstraintMask, 448);
  EXPECT_EQ(RoundTrip(other, 42)->m_nConstraintMask, 463);
  EXPECT_EQ(RoundTrip(root, 43)->m_nConstraintMask, 8);
  EXPECT_EQ(RoundTrip(other, 43)->m_nConstraintMask, 8);
}

TEST(HAnimRecords, JointPoseValuesFromVersion66) {
  CHAnimJoint j;
  j.m_strHAnimName = "l_hip";
  j.m_LLimit[1] = -1;
  j.envelopeMatrix[11] = 4;
  j.m_dPoseNumber = 0.5;
  auto v66 = RoundTrip(j, 66);
  EXPECT_EQ(v66->m_strHAnimName, "l_hip");
  EXPECT_EQ(v66->m_LLimit[1], -1);
  EXPECT_EQ(v66->envelopeMatrix[11], 4);
  EXPECT_EQ(v66->m_dPoseNumber, 0.5);
  // One version earlier the matrix entry reads as 0 and the pose number as 1.0, not as the saved 4
  // and 0.5.
  auto v65 = RoundTrip(j, 65);
  EXPECT_EQ(v65->envelopeMatrix[11], 0);
  EXPECT_EQ(v65->m_dPoseNumber, 1.0);
}

TEST(HAnimRecords, SegmentInertiaOldAndNew) {
  CHAnimSegment s;
  // The nine entries become 1 to 9, all different, so a lost or moved entry shows.
  for (int i = 0; i < 9; ++i) s.m_MomentsOfInertia[i] = i + 1;
  s.m_dMass = 7;
  s.m_CenterOfMass[2] = 0.5;
  auto v110 = RoundTrip(s, 110);
  // Version 110 keeps only the diagonal, entries 0, 4 and 8 with the values 1, 5 and 9, and the
  // others read as 0. From version 111 on all nine return.
  const double diagonal[9] = {1, 0, 0, 0, 5, 0, 0, 0, 9};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v110->m_MomentsOfInertia[i], diagonal[i]) << i;
  EXPECT_EQ(v110->m_dMass, 7);
  auto v111 = RoundTrip(s, 111);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(v111->m_MomentsOfInertia[i], i + 1);
  EXPECT_EQ(v111->m_CenterOfMass[2], 0.5);
}

TEST(HAnimRecords, HumanoidSkinTableAndTexts) {
  CHAnimHumanoid h;
  h.m_strHAnimName = "Body";
  h.m_strVersion = "2.0";
  h.m_strInfo = "info";
  h.m_strNamePrefix = "hx_";
  h.influenceCount = 2;
  h.skinVertexCount = 3;
  // The arrays have different lengths: one count per skin vertex (3), one joint and one weight per
  // influence (2), and three offset numbers per influence (2 * 3 = 6). The values are only markers
  // for the round trip and do not form a consistent skin.
  h.influenceCounts = new std::int32_t[3]{4, 5, 6};
  h.influenceJoints = new std::int32_t[2]{1, 2};
  h.influenceWeights = new double[2]{0.25, 0.75};
  h.influenceOffsets = new double[6]{1, 2, 3, 4, 5, 6};
  auto back = RoundTrip(h, 131);
  EXPECT_EQ(back->m_strHAnimName, "Body");
  EXPECT_EQ(back->m_strNamePrefix, "hx_");
  ASSERT_EQ(back->influenceCount, 2);
  ASSERT_EQ(back->skinVertexCount, 3);
  EXPECT_EQ(back->influenceCounts[2], 6);
  EXPECT_EQ(back->influenceJoints[1], 2);
  EXPECT_EQ(back->influenceWeights[1], 0.75);
  EXPECT_EQ(back->influenceOffsets[5], 6);

  auto v52 = RoundTrip(h, 52);
  // Without the table in the record, the count and the pointer must agree: 0 and null.
  EXPECT_EQ(v52->influenceCount, 0);
  EXPECT_EQ(v52->influenceCounts, nullptr);
  auto v40 = RoundTrip(h, 40);
  // At version 40 the saved prefix hx_ is not kept and hanim_ takes its place.
  EXPECT_EQ(v40->m_strNamePrefix, "hanim_");

  CHAnimHumanoid empty;
  auto e = RoundTrip(empty, 131);
  EXPECT_EQ(e->influenceCount, 0);
  // An empty table gives a null pointer, not an array of length zero.
  EXPECT_EQ(e->influenceJoints, nullptr);
}

TEST(HAnimRecords, SiteNameBeforeTheGroupRecord) {
  CHAnimSite site;
  site.m_strHAnimName = "l_hand_tip";
  site.m_strDefName = "hanim_l_hand_tip";
  auto back = RoundTrip(site, 131);
  EXPECT_EQ(back->m_strHAnimName, "l_hand_tip");
  EXPECT_EQ(back->m_strDefName, "hanim_l_hand_tip");
  // The record starts with the H-Anim name, before the group fields.
  Bytes bytes = StoreWith(131, [&](CArchive& ar) { site.Serialize(ar); });
  // The name takes 11 bytes, one for its length 10 and ten for its characters; the group fields
  // must add more after it.
  ASSERT_GT(bytes.size(), 11u);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(std::memcmp(&bytes[1], "l_hand_tip", 10), 0);
}

TEST(GenericRecords, FieldsRoutesAndReferences) {
  CGenericNode node("Script");
  node.SetText("ecmascript: function f() {}");
  node.SetOrAddField("url", "\"a.js\"", "MFString");
  auto* child = new CGenericNode("Transform");
  auto* field = new CNodeField("SFNode", "target");
  field->m_pNode = child;
  // Assigning the node to the field does not set its parent, so the test does that itself.
  child->SetParent(&node);
  node.m_Fields.AddTail(field);
  auto back = RoundTrip(node, 131);
  EXPECT_EQ(back->m_strNodeType, "Script");
  EXPECT_EQ(back->GetText(), node.GetText());
  // The cast gives null when the field is missing or came back as another kind of field, and the
  // assertion then stops the test before it is used.
  auto* nodeField = DYNAMIC_DOWNCAST(CNodeField, back->FindField("target"));
  ASSERT_NE(nodeField, nullptr);
  ASSERT_NE(nodeField->m_pNode, nullptr);
  EXPECT_EQ(nodeField->m_pNode->GetParent(), back.get());
  EXPECT_EQ(back->GetFieldValueText("url"), node.GetFieldValueText("url"));

  // An internal node in a node field is not stored with it.
  child->m_nFlags2 |= kNodeFlag2Internal;
  auto withoutInternal = RoundTrip(node, 131);
  // The whole field is gone, not just its node, so no field with an empty node is left behind.
  EXPECT_EQ(withoutInternal->FindField("target"), nullptr);

  CRoute route;
  route.m_strFromField = "fraction_changed";
  route.m_strToField = "set_fraction";
  // Route ends are serial numbers carried in pointers here; no nodes 3 and 4 exist in this test.
  route.m_pFromNode = SerialToRef(3);
  route.m_pToNode = SerialToRef(4);
  route.m_strFromNodeName = "T";
  auto r = RoundTrip(route, 131);
  EXPECT_EQ(r->m_pFromNode, SerialToRef(3));
  EXPECT_EQ(r->m_pToNode, SerialToRef(4));
  EXPECT_EQ(r->m_strFromNodeName, "T");
  auto r126 = RoundTrip(route, 126);
  EXPECT_TRUE(r126->m_strFromNodeName.IsEmpty());
  // The ends still hold numbers, so they are cleared before the routes are destroyed and nothing
  // can take them for nodes.
  for (auto* rr : {r.get(), r126.get()}) rr->m_pFromNode = rr->m_pToNode = nullptr;
  route.m_pFromNode = route.m_pToNode = nullptr;

  CGroup target;
  target.m_nSerial = 9;
  CRef ref(&target);
  auto rf = RoundTrip(ref, 131);
  // The reference stores its target's serial number, not the target, so 9 comes back in place of a
  // group.
  EXPECT_EQ(rf->m_pTarget, SerialToRef(9));
  rf->m_pTarget = nullptr;
}
