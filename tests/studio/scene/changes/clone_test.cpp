/*
 * Copies nodes with CloneNode and checks what the copy owns, what it shares with the source and
 * what it leaves out. Child nodes are duplicated and get the copy as parent, while links to other
 * nodes, such as route ends, reference targets and animated nodes, keep pointing at the originals.
 * The third argument is a set of bits: 1 asks for a shallow copy and 2 drops the use target. The
 * second argument becomes the copy's parent, but the copy is not entered in that parent's child
 * list, so the caller holds it in a unique_ptr.
 */
#include <gtest/gtest.h>

#include <memory>

#include "change_fixtures.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/sensors_animation.h"

namespace {

// A null result is the expected answer for these kinds, so callers have to test for it. A null
// source gives null too, for nodes and for geometry.
TEST(CloneNode, KindsCopiedOnlyWithTheirOwnerGiveNull) {
  for (int kind : std::initializer_list<int>{kNodeMaterial, kNodeAppearance, kNodeImageTexture, kNodeTextureTransform, kNodeBox,
                   kNodeWizardData, 0, 35}) {
    CLeafNode node(kind);
    EXPECT_EQ(CloneNode(&node, nullptr, 0), nullptr) << kind;
  }
  EXPECT_EQ(CloneNode(nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CloneGeometry(nullptr, nullptr, 0), nullptr);
}

// root (Switch) > 2 choices, each with a sensor inside.
struct SwitchWithSensors {
  CGroup sw;
  SwitchWithSensors() {
    sw.m_nSubtype = kGroupSwitch;
    sw.SetDefName("Chooser");
    sw.m_Translation[0] = 4;
    // AddChoice returns the inner group and not its wrapper, so the tree becomes switch > wrapper
    // > choice > sensor.
    for (int i = 0; i < 2; ++i) sw.AddChoice()->AddChild(new CSensor);
    // Has to follow the loop: the index is limited to the choices that exist, and a Switch without
    // any ignores the call.
    sw.SetWhichChoice(1);
  }
};

TEST(CloneNode, DeepGroupCopyOwnsNewChildrenAndKeepsTheChoice) {
  SwitchWithSensors s;
  // Declared before the copy so that it is destroyed after it; the copy keeps a pointer to this
  // parent.
  CGroup parent;
  std::unique_ptr<CNode__> copy(CloneNode(&s.sw, &parent, 0));
  auto* group = copy->AsGroup();
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetParent(), &parent);
  EXPECT_EQ(parent.m_Children.GetCount(), 0);  // the parent link only
  EXPECT_STREQ(group->m_strDefName.GetString(), "Chooser");
  EXPECT_DOUBLE_EQ(group->m_Translation[0], 4);
  ASSERT_EQ(group->m_Children.GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    CNode__* wrapper = ListGetAtIndex(group->m_Children, i);
    CNode__* original = ListGetAtIndex(s.sw.m_Children, i);
    EXPECT_NE(wrapper, original);
    EXPECT_EQ(wrapper->GetParent(), group);
    ASSERT_NE(wrapper->GetLinkedNode(), nullptr);  // the carried choice is the copy's own
    EXPECT_NE(wrapper->GetLinkedNode(), original->GetLinkedNode());
    // Choice 1 is the visible one, so the hidden flag is expected on the copy of choice 0 and must
    // be clear on the other.
    EXPECT_EQ((wrapper->GetLinkedNode()->m_nFlags & kNodeFlagHidden) != 0, i == 0);
  }
  EXPECT_EQ(group->m_nWhichChoice, 1);
  // The Layout node is the copy's own embedded child.
  EXPECT_EQ(group->m_LayoutNode.GetParent(), group);
  // A count of 1 shows that the copy did not also take over the source's Layout entry.
  EXPECT_EQ(group->GetEmbeddedChildren().GetCount(), 1);
}

TEST(CloneNode, ShallowCopyDropsChildrenExceptATransformsCarriedNode) {
  SwitchWithSensors s;
  std::unique_ptr<CNode__> shallow(CloneNode(&s.sw, nullptr, 1));
  // The children go, but the group's own settings such as subtype and translation still come
  // across.
  EXPECT_EQ(shallow->AsGroup()->m_Children.GetCount(), 0);
  EXPECT_EQ(shallow->AsGroup()->m_nSubtype, kGroupSwitch);
  EXPECT_DOUBLE_EQ(shallow->AsGroup()->m_Translation[0], 4);

  auto* content = new CSensor;
  CGroup carrier(kIdentity, nullptr, content);
  std::unique_ptr<CNode__> copy(CloneNode(&carrier, nullptr, 1));
  CGroup* t = copy->AsGroup();
  // The carried node survives the shallow copy because it is the transform's content. It is a copy
  // itself, and it must be reachable both as the linked node and as the one entry in the child
  // list.
  ASSERT_EQ(t->m_Children.GetCount(), 1);
  EXPECT_NE(t->m_pLinkedNode, nullptr);
  EXPECT_NE(t->m_pLinkedNode, content);
  EXPECT_EQ(t->m_pLinkedNode, t->m_Children.GetHead());
}

TEST(CloneNode, UseTargetDroppedWithBitOneAndReferencesShared) {
  CSensor target;
  CRef ref(&target);
  // The use target and the reference target are separate links. Both are set to the same sensor
  // here so that the checks can show bit 2 clearing the first and leaving the second.
  ref.m_pUseTarget = &target;
  std::unique_ptr<CNode__> kept(CloneNode(&ref, nullptr, 0));
  std::unique_ptr<CNode__> dropped(CloneNode(&ref, nullptr, 2));
  EXPECT_EQ(kept->m_pUseTarget, &target);
  EXPECT_EQ(dropped->m_pUseTarget, nullptr);
  EXPECT_EQ(static_cast<CRef*>(dropped.get())->m_pTarget, &target);

  CRoute route;
  route.m_pFromNode = &target;
  route.m_strFromField = "touchTime";
  std::unique_ptr<CNode__> routeCopy(CloneNode(&route, nullptr, 0));
  // Route ends are shared: the copied route starts at the same sensor as the original, not at a
  // clone of it.
  EXPECT_EQ(static_cast<CRoute*>(routeCopy.get())->m_pFromNode, &target);
  EXPECT_STREQ(static_cast<CRoute*>(routeCopy.get())->m_strFromField.GetString(), "touchTime");
}

TEST(CloneNode, AnimationCopyPurgesTargetlessEntriesFromTheSourceToo) {
  CSensor lamp;
  CTProc animation;
  animation.m_dDuration = 3;
  animation.m_Playback[0] = 5;
  // One trigger has a target and one has none. The casts give both list entries the same type,
  // which the braced list needs.
  for (CNode__* target : {static_cast<CNode__*>(&lamp), static_cast<CNode__*>(nullptr)}) {
    auto* trigger = new CTrigger;
    trigger->m_pTarget = target;
    trigger->m_nAction = 2;
    animation.m_Triggers.AddTail(trigger);
  }
  auto* keys = new CNodeKeyData;
  keys->m_pNode = &lamp;
  keys->m_Keys.AddTail(new CKeyData);
  animation.m_NodeKeys.AddTail(keys);

  std::unique_ptr<CNode__> copy(CloneNode(&animation, nullptr, 0));
  auto* a = static_cast<CTProc*>(copy.get());
  // Cloning changes its source: the trigger without a target is removed from the original as well,
  // leaving 1 of 2. Code that holds a pointer to such an entry must not use it after a clone.
  EXPECT_EQ(animation.m_Triggers.GetCount(), 1);
  ASSERT_EQ(a->m_Triggers.GetCount(), 1);
  auto* entry = static_cast<CTrigger*>(a->m_Triggers.GetHead());
  EXPECT_EQ(entry->m_pTarget, &lamp);
  EXPECT_NE(entry, animation.m_Triggers.GetHead());
  EXPECT_EQ(entry->m_nAction, 2);
  ASSERT_EQ(a->m_NodeKeys.GetCount(), 1);
  auto* copiedKeys = static_cast<CNodeKeyData*>(a->m_NodeKeys.GetHead());
  EXPECT_NE(copiedKeys, keys);
  EXPECT_EQ(copiedKeys->m_pNode, &lamp);  // the animated node is shared
  EXPECT_EQ(copiedKeys->m_Keys.GetCount(), 1);
  EXPECT_DOUBLE_EQ(a->m_dDuration, 3);
  // The source had 5 here. Playback state is not carried over, so the copy starts at 0 although
  // the duration of 3 is kept.
  EXPECT_EQ(a->m_Playback[0], 0);
}

TEST(CloneNode, GenericNodeFieldsAndHAnimClasses) {
  CGenericNode script("Script");
  script.SetText("ecmascript: function f() {}");
  script.AppendField("SFFloat", "speed", "2.5");
  script.AddChildNode(new CSensor);  // a node field
  std::unique_ptr<CNode__> deep(CloneNode(&script, nullptr, 0));
  std::unique_ptr<CNode__> shallow(CloneNode(&script, nullptr, 1));
  auto* d = deep->AsGenericNode();
  EXPECT_STREQ(d->m_strNodeType.GetString(), "Script");
  EXPECT_STREQ(d->GetText().GetString(), script.GetText().GetString());
  EXPECT_DOUBLE_EQ(d->GetFloatFieldValue("speed", 0), 2.5);
  CObList held;
  // The node held by the Script is copied along and belongs to the new Script, as its parent link
  // shows.
  EXPECT_EQ(d->CollectChildren(held, true), 1);
  EXPECT_EQ(static_cast<CNode__*>(held.GetHead())->GetParent(), d);
  EXPECT_EQ(shallow->AsGenericNode()->CollectChildren(held, true), 0);  // node fields left out

  CHAnimJoint joint;
  joint.SetName("l_hip");
  joint.m_ULimit[0] = 0.5;
  joint.AddChild(new CSensor);
  std::unique_ptr<CNode__> jointCopy(CloneNode(&joint, nullptr, 0));
  // The copy must have the joint's own class, since the cast below and the joint's name and limits
  // depend on it.
  ASSERT_TRUE(jointCopy->IsKindOf(RUNTIME_CLASS(CHAnimJoint)));
  auto* j = static_cast<CHAnimJoint*>(jointCopy.get());
  EXPECT_STREQ(j->m_strHAnimName.GetString(), "l_hip");
  EXPECT_DOUBLE_EQ(j->m_ULimit[0], 0.5);
  EXPECT_EQ(j->m_Children.GetCount(), 1);

  // Between a joint and a plain group only the group settings go across.
  CGroup plain;
  joint.m_Translation[2] = 8;
  plain.CopyFrom(&joint);
  EXPECT_DOUBLE_EQ(plain.m_Translation[2], 8);
  CHAnimJoint other;
  other.CopyFrom(&plain);
  // The plain group has no joint limits to give, so the default of 6.28318530718 stays. The copy
  // from a real joint that follows brings 0.5.
  EXPECT_DOUBLE_EQ(other.m_ULimit[0], 6.28318530718);
  other.CopyFrom(&joint);
  EXPECT_DOUBLE_EQ(other.m_ULimit[0], 0.5);
}

}  // namespace
