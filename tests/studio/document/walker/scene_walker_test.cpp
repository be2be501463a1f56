/*
 * Runs scene walks over small hand-built trees and checks what they count, find, collect or
 * rewrite. A test hangs nodes below the document's root group, creates a walker with an operation
 * code and one integer argument, fills in inputs such as text, list or map, and then calls Walk.
 * Results are read from the walker's members or from the nodes that were changed. A walker keeps
 * its results between walks, so most checks use a new one. The reference walks depend on order:
 * nodes are numbered first, then pointers become numbers, then numbers become pointers again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc_data.h"
#include "studio/document/world_archive.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/sensors_animation.h"

namespace {

// The 3x3 identity followed by three zeros, for the group constructor that takes a matrix, a
// parent and the node to carry.
const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// Adds nothing to the base data, so the document steps that some walks call are not filled in
// here.
struct WalkDoc : CVrmlDocData {};

// Adds the group directly as a child, without a carrier between, so a counted node in these trees
// is a node the test has named.
CGroup* AddGroup(CGroup* parent, const char* name) {
  auto* g = new CGroup;
  g->m_strDefName = name;
  parent->AddChild(g);
  return g;
}

template <typename T>
T* Add(CGroup* parent, T* node, const char* name) {
  node->m_strDefName = name;
  parent->AddChild(node);
  return node;
}

// The count is gathered in m_flags, which starts at the constructor's third argument, 0; it is not
// read from the return value of Walk.
int Count(CVrmlDocData* doc, CNode__* start, CNode__* exclude = nullptr) {
  CSceneWalker w(doc, SceneWalkOp::CountNodes, 0);
  w.m_exclude = exclude;
  w.Walk(start);
  return w.m_flags;
}

// Counts newline characters, so a last line without one would not be included.
int Lines(const CString& text) { return static_cast<int>(std::count(text.GetString(), text.GetString() + text.GetLength(), '\n')); }

}  // namespace

TEST(SceneWalker, NullNodeWithoutDocumentVisitsNothing) {
  CSceneWalker w(nullptr, SceneWalkOp::CountNodes, 0);
  EXPECT_EQ(w.Walk(nullptr), 0);
  EXPECT_EQ(w.m_flags, 0);
}

TEST(SceneWalker, NullNodeMeansTheRootAndExcludedSubtreesAreSkipped) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* a = AddGroup(doc.m_pRootGroup, "A");
  AddGroup(a, "A1");
  AddGroup(a, "A2");
  AddGroup(doc.m_pRootGroup, "B");
  // The five are the root, A, A1, A2 and B. Excluding A drops its two children with it, which
  // leaves the root and B.
  EXPECT_EQ(Count(&doc, nullptr), 5);
  EXPECT_EQ(Count(&doc, nullptr, a), 2);
}

TEST(SceneWalker, FindStopsAtTheFirstMatchInDepthFirstOrder) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* a = AddGroup(doc.m_pRootGroup, "A");
  CGroup* deep = AddGroup(a, "Same");
  AddGroup(doc.m_pRootGroup, "Same");
  CSceneWalker w(&doc, SceneWalkOp::FindByDefName, 0);
  w.m_text = "Same";
  EXPECT_EQ(w.Walk(nullptr), 1);
  // The match nested in A comes before the sibling of the same name, because a subtree is finished
  // before the next sibling is visited.
  EXPECT_EQ(w.m_found, deep);
  w.m_found = nullptr;
  // The first result stays in the walker, so a second walk still answers 1 but does not search
  // again, and m_found keeps the null set above. A new search needs a new walker.
  EXPECT_EQ(w.Walk(nullptr), 1);
  EXPECT_EQ(w.m_found, nullptr);
}

TEST(SceneWalker, InternalNodesAreSkippedOnlyWhileExporting) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* hidden = AddGroup(doc.m_pRootGroup, "Internal");
  AddGroup(hidden, "Below");
  hidden->m_nFlags2 |= kNodeFlag2Internal;
  // The flag alone hides nothing: the root, the marked group and its child are all counted. Once
  // the document is exporting, the marked group is skipped together with its unmarked child.
  EXPECT_EQ(Count(&doc, nullptr), 3);
  doc.m_bExporting = 1;
  EXPECT_EQ(Count(&doc, nullptr), 1);
}

TEST(SceneWalker, ReferencesAreFollowedOnlyByTheirCodes) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* scene = AddGroup(doc.m_pRootGroup, "Scene");
  CGroup* elsewhere = AddGroup(doc.m_pRootGroup, "Elsewhere");
  CGroup* target = AddGroup(elsewhere, "Target");
  Add(scene, new CRef(target), "UseOfTarget");
  // The target lies below Elsewhere, outside the walked subtree, so the reference is the single
  // way to it. The node to find travels as an address in the integer argument.
  CSceneWalker follow(&doc, SceneWalkOp::FindNode, reinterpret_cast<std::intptr_t>(target));
  EXPECT_EQ(follow.Walk(scene), 1);
  CSceneWalker noFollow(&doc, SceneWalkOp::FindNodeWithoutRefs, reinterpret_cast<std::intptr_t>(target));
  EXPECT_EQ(noFollow.Walk(scene), 0);

  // A reference to its own ancestor is not followed round and round.
  Add(target, new CRef(elsewhere), "Loop");
  // No node has this value as its address, so the walk cannot stop early at a match. It has to go
  // through the whole scene, including the reference back to its ancestor, and the test passes
  // only if that ends.
  CSceneWalker loop(&doc, SceneWalkOp::FindNode, 12345);
  EXPECT_EQ(loop.Walk(nullptr), 0);
}

TEST(SceneWalker, ProtoBodiesAndRouteFields) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  auto* proto = Add(doc.m_pRootGroup, new CGenericNode("ProtoDeclare"), "P");
  auto* field = new CNodeField("SFNode", "body");
  field->m_pNode = new CGenericNode("Box");
  field->m_pNode->SetParent(proto);
  proto->m_Fields.AddTail(field);
  auto* route = Add(doc.m_pRootGroup, new CGenericNode("ROUTE"), "R");
  auto* routeField = new CNodeField("SFNode", "from");
  routeField->m_pNode = new CGenericNode("Box");
  route->m_Fields.AddTail(routeField);
  // The four are the root, P, the Box in P's field, and R. The Box held by the ROUTE's field is
  // not visited.
  EXPECT_EQ(Count(&doc, nullptr), 4);
  CSceneWalker w(&doc, SceneWalkOp::CountNodes, 0);
  w.m_includeProtoDecls = false;
  w.Walk(nullptr);
  // Without declarations P and its Box drop out, which leaves the root and R.
  EXPECT_EQ(w.m_flags, 2);
}

TEST(SceneWalker, DependantsOfADeletedNodeCountAllAndReportNine) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* doomed = AddGroup(doc.m_pRootGroup, "Doomed");
  CGroup* inside = AddGroup(doomed, "Inside");
  // A reference from inside the deleted subtree is never reported.
  Add(inside, new CRef(doomed), "InnerUse");
  // Even numbers refer to Inside and odd ones to Doomed, since deleting a node also breaks
  // references to anything below it.
  for (int i = 0; i < 12; ++i) {
    CString name;
    name.Format("Use%d", i);
    Add(doc.m_pRootGroup, new CRef(i % 2 ? doomed : inside), name.GetString());
  }
  auto* route = Add(doc.m_pRootGroup, new CRoute, "ROUTE_1");
  route->m_pFromNode = inside;
  auto* anim = Add(doc.m_pRootGroup, new CTProc, "Anim");
  auto* keys = new CNodeKeyData;
  keys->m_pNode = inside;
  anim->m_NodeKeys.AddTail(keys);
  auto* sensor = Add(doc.m_pRootGroup, new CSensor, "Touch");
  auto* trigger = new CTrigger;
  trigger->m_pTarget = doomed;
  sensor->m_Triggers.AddTail(trigger);
  // This trigger has no target. It adds nothing to the count, and the walk removes it from the
  // list, so collecting dependants does change the scene.
  auto* dead = new CTrigger;
  anim->m_Triggers.AddTail(dead);

  CObList dependants;
  CSceneWalker w(&doc, SceneWalkOp::CollectDependants, 0);
  w.m_exclude = doomed;
  w.m_list = &dependants;
  // The twelve references, the route, the animation and the sensor make 15. The text stops after
  // nine lines while the count and the list go on, so the text must not be used to tell how many
  // there are.
  EXPECT_EQ(w.Walk(nullptr), 15);
  EXPECT_EQ(dependants.GetCount(), 15);
  EXPECT_EQ(Lines(w.m_text), 9);
  EXPECT_NE(w.m_text.Find(" is referenced by Reference Node Use0\n"), -1);
  EXPECT_EQ(w.m_text.Find("InnerUse"), -1);
  EXPECT_TRUE(anim->m_Triggers.IsEmpty());

  // The animated and triggered forms of the report.
  CSceneWalker few(&doc, SceneWalkOp::CollectDependants, 0);
  few.m_exclude = doomed;
  few.Walk(anim);
  few.Walk(sensor);
  EXPECT_EQ(few.m_result, 2);
  EXPECT_NE(few.m_text.Find(" is animated by "), -1);
  EXPECT_NE(few.m_text.Find(" is triggered by "), -1);
}

TEST(SceneWalker, NumbersInReferenceFieldsCarryAnExplicitTag) {
  // Low addresses were once taken for numbers; no address of a node is.
  for (std::uintptr_t address : {std::uintptr_t{0x1000}, std::uintptr_t{0xFFFFFFF0}, std::uintptr_t{0x7FFF12345678}})
    EXPECT_FALSE(IsSerialRef(reinterpret_cast<const void*>(address))) << address;
  CGroup node;
  EXPECT_FALSE(IsSerialRef(&node));
  EXPECT_FALSE(IsSerialRef(nullptr));
  // Serial 0 stands for no reference and turns into a null pointer, so a node still numbered 0
  // cannot be referred to by number.
  EXPECT_EQ(SerialToRef(0), nullptr);
  // The largest positive value and a negative one have to come back unchanged, sign included.
  for (std::int32_t serial : {1, 7, 0x7FFFFFFF, -3}) {
    CNode__* ref = SerialToRef(serial);
    EXPECT_TRUE(IsSerialRef(ref)) << serial;
    EXPECT_EQ(RefToSerialValue(ref), serial);
  }
  for (std::int32_t position : {0, 5, -1})
    EXPECT_EQ(RefToMaterialPosition(MaterialPositionToRef<CNode__>(position)), position);
}

TEST(SceneWalker, PointersToNumbersAndBackRestoreEveryReference) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* sub = AddGroup(doc.m_pRootGroup, "Sub");
  CGroup* a = AddGroup(sub, "A");
  CGroup* b = AddGroup(sub, "B");
  // From here on, one holder is built for each place that can refer to a node: a use, a reference
  // node, both ends of a route, animation keys, and triggers on an animation and on a sensor.
  auto* use = AddGroup(sub, "UseOfA");
  use->m_pUseTarget = a;
  auto* ref = Add(sub, new CRef(b), "RefB");
  auto* route = Add(sub, new CRoute, "Route");
  route->m_pFromNode = a;
  route->m_pToNode = b;
  auto* anim = Add(sub, new CTProc, "Anim");
  auto* keys = new CNodeKeyData;
  keys->m_pNode = b;
  anim->m_NodeKeys.AddTail(keys);
  auto* t1 = new CTrigger;
  t1->m_pTarget = a;
  anim->m_Triggers.AddTail(t1);
  auto* sensor = Add(sub, new CSensor, "Sensor");
  auto* t2 = new CTrigger;
  t2->m_pTarget = anim;
  sensor->m_Triggers.AddTail(t2);

  // Numbering has to come first, because the next walk writes the serials of the targets into the
  // fields, and a new node's serial of 0 would turn into null.
  CSceneWalker number(&doc, SceneWalkOp::NumberNodes, 0);
  number.Walk(nullptr);
  CSceneWalker::WalkPointersToNumbers(&doc, sub);
  // Each field now holds a tagged number, not an address.
  for (CNode__* f : {use->m_pUseTarget, ref->m_pTarget, route->m_pFromNode, route->m_pToNode, keys->m_pNode,
                     t1->m_pTarget, t2->m_pTarget})
    EXPECT_TRUE(IsSerialRef(f));
  // Between the two conversions the fields hold no addresses and must not be followed; just the
  // number can be read from them.
  EXPECT_EQ(RefToSerialValue(route->m_pFromNode), a->m_nSerial);
  // Finds the targets again by serial, so the serials must not change between the two walks.
  CSceneWalker::WalkNumbersToPointers(&doc, sub);
  EXPECT_EQ(use->m_pUseTarget, a);
  EXPECT_EQ(ref->m_pTarget, b);
  EXPECT_EQ(route->m_pFromNode, a);
  EXPECT_EQ(route->m_pToNode, b);
  EXPECT_EQ(keys->m_pNode, b);
  EXPECT_EQ(t1->m_pTarget, a);
  EXPECT_EQ(t2->m_pTarget, anim);
}

TEST(SceneWalker, NumberingSerialSavingAndNameCounters) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  auto* inner = new CGroup;
  inner->m_strDefName = "Group12";
  // The wrapper carries inner and is no node of its own to the numbering, so its serial remains 0.
  auto* wrapper = new CGroup(kIdentity, doc.m_pRootGroup, inner);
  AddGroup(inner, "Group7");
  AddGroup(inner, "Group1x");
  doc.m_NamePrefixes[kNodeGroup] = "Group";
  doc.m_NameCounters[kNodeGroup] = 3;

  CSceneWalker number(&doc, SceneWalkOp::NumberNodes, 0);
  number.Walk(nullptr);
  EXPECT_EQ(number.m_value, 5);  // root, inner and two children
  EXPECT_EQ(wrapper->m_nSerial, 0);
  // Numbers start at 1 with the root, so inner gets 2 and its children 3 and 4. That makes
  // m_value, 5 at the end, the next number to give out and not the number of nodes.
  EXPECT_EQ(inner->m_nSerial, 2);

  CSceneWalker save(&doc, SceneWalkOp::SaveSerialNumbers, 0);
  save.Walk(nullptr);
  // Overwrites the saved number, so that the restoring walk has something to undo.
  inner->m_nSerial = 99;
  CSceneWalker restore(&doc, SceneWalkOp::RestoreSerialNumbers, 0);
  restore.Walk(nullptr);
  EXPECT_EQ(inner->m_nSerial, 2);

  CSceneWalker counters(&doc, SceneWalkOp::UpdateNameCounters, 0);
  counters.Walk(nullptr);
  // The counter rises from 3 to the highest number found after the prefix. Group12 sets it to 12,
  // Group7 is lower, and Group1x does not count because its tail is not a plain number.
  EXPECT_EQ(doc.m_NameCounters[kNodeGroup], 12);
  EXPECT_EQ(doc.FindNodeBySerial(nullptr, 2), inner);
}

TEST(SceneWalker, CopiesRetargetInsideAndKeepOutsideReferences) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* outside = AddGroup(doc.m_pRootGroup, "Outside");
  CGroup* original = AddGroup(doc.m_pRootGroup, "Original");
  CGroup* a = AddGroup(original, "A");
  a->m_nSerial = 5;
  outside->m_nSerial = 6;
  CGroup* copy = AddGroup(doc.m_pRootGroup, "Copy");
  CGroup* a2 = AddGroup(copy, "A");
  // The copy has the same serial as its original. This equality is how the walk pairs the two, so
  // it must still hold when the walk runs.
  a2->m_nSerial = 5;
  auto* route = Add(copy, new CRoute, "R");
  route->m_pFromNode = a;
  route->m_pToNode = outside;
  // The argument names the root of the copy, where counterparts are looked up. Serial 5 is found
  // there, so the route moves from A to the copied A; serial 6 is not, so the end at Outside
  // stays.
  CSceneWalker w(&doc, SceneWalkOp::RetargetCopiedReferences, reinterpret_cast<std::intptr_t>(copy));
  w.Walk(copy);
  EXPECT_EQ(route->m_pFromNode, a2);
  EXPECT_EQ(route->m_pToNode, outside);
}

TEST(SceneWalker, HAnimFindersAndCollectors) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  auto* humanoid = Add(doc.m_pRootGroup, new CHAnimHumanoid, "hanim_Body");
  auto* root = new CHAnimJoint;
  root->m_strHAnimName = "HumanoidRoot";
  humanoid->AddChild(root);
  auto* knee = new CHAnimJoint;
  knee->m_strHAnimName = "l_knee";
  root->AddChild(knee);
  CSceneWalker count(&doc, SceneWalkOp::CountJoints, 0);
  // Here the number of joints is the walk's return value. The humanoid that holds them is not one
  // of the two.
  EXPECT_EQ(count.Walk(nullptr), 2);
  CSceneWalker find(&doc, SceneWalkOp::FindJointByName, 0);
  // The joints were given no m_strDefName, so the match can come just from m_strHAnimName.
  find.m_text = "l_knee";
  EXPECT_EQ(find.Walk(nullptr), 1);
  EXPECT_EQ(find.m_found, knee);
  CObList joints;
  CSceneWalker collect(&doc, SceneWalkOp::CollectHAnimJoints, 0);
  collect.m_list = &joints;
  collect.Walk(nullptr);
  EXPECT_EQ(joints.GetCount(), 2);
}

TEST(SceneWalker, ImportCleanUpCodes) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  auto* inner = new CGroup;
  auto* carrier = new CGroup(kIdentity, doc.m_pRootGroup, inner);
  carrier->m_strDefName = "Door";
  // A generic node requires level 80; a level-50 walk removes it (with its
  // carrier) from the plain group that holds it.
  auto* generic = new CGenericNode("Text");
  new CGroup(kIdentity, inner, generic);
  AddGroup(inner, "Kept");

  CSceneWalker names(&doc, SceneWalkOp::NameInnerGroups, 0);
  names.Walk(nullptr);
  // The name was on the carrier while the inner group had none. The inner group gets the carrier's
  // name with "Group" added, so the two remain distinct.
  EXPECT_EQ(inner->m_strDefName, "DoorGroup");

  CSceneWalker remove(&doc, SceneWalkOp::RemoveAboveLevel, 50);
  remove.Walk(nullptr);
  // The generic node's carrier must go as well, or an empty group would be left and the count
  // would be 2.
  ASSERT_EQ(inner->m_Children.GetCount(), 1);
  EXPECT_EQ(static_cast<CNode__*>(inner->m_Children.GetHead())->m_strDefName, "Kept");

  CSceneWalker mark(&doc, SceneWalkOp::MarkInternal, 0);
  // For this code m_flags is an input that switches the marks on, unlike the counting walk, where
  // it holds the result.
  mark.m_flags = 1;
  mark.Walk(inner);
  EXPECT_EQ(inner->m_nFlags2 & (kNodeFlag2Internal | kNodeFlag2NoTree), kNodeFlag2Internal | kNodeFlag2NoTree);
  // The walk began at inner, so the carrier above it stays unmarked.
  EXPECT_EQ(carrier->m_nFlags2, 0u);
}

#include "studio/scene/appearance.h"
#include "studio/scene/leaf_nodes.h"

TEST(SceneWalker, MaterialsBecomePalettePositionsAndComeBack) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  // The three materials are alike in name and colour, so a correct result shows that the walk
  // tells them apart by identity.
  const double red[3] = {1, 0, 0};
  for (int i = 0; i < 3; ++i) doc.m_Materials.AddTail(new CMaterial("M", nullptr, red, nullptr, nullptr, nullptr, nullptr, nullptr));
  auto* first = static_cast<CMaterial*>(doc.m_Materials.GetHead());
  auto* third = static_cast<CMaterial*>(doc.m_Materials.GetTail());
  auto* a = new CShape(nullptr, new CAppearance(third));
  auto* b = new CShape(nullptr, new CAppearance(first));
  // This material is used by a shape but is not in the document's palette.
  CMaterial outside;
  auto* c = new CShape(nullptr, new CAppearance(&outside));
  for (CShape* s : {a, b, c}) doc.m_pRootGroup->AddChild(s);

  CSceneWalker::WalkPointersToNumbers(&doc, nullptr);
  EXPECT_TRUE(IsSerialRef(static_cast<const void*>(a->m_pAppearance->m_pMaterial)));
  // Positions count from 0 along the palette, so the last of three is 2. A material outside the
  // palette has no position and is stored as -1.
  EXPECT_EQ(RefToMaterialPosition(a->m_pAppearance->m_pMaterial), 2);
  EXPECT_EQ(RefToMaterialPosition(b->m_pAppearance->m_pMaterial), 0);
  EXPECT_EQ(RefToMaterialPosition(c->m_pAppearance->m_pMaterial), -1);
  CSceneWalker::WalkNumbersToPointers(&doc, nullptr);
  EXPECT_EQ(a->m_pAppearance->m_pMaterial, third);
  EXPECT_EQ(b->m_pAppearance->m_pMaterial, first);
  // The round trip is lossy here: -1 leads back to no material, so shapes whose material is
  // outside the palette lose it.
  EXPECT_EQ(c->m_pAppearance->m_pMaterial, nullptr);

  // Replacing a material, and the transparency pass that spares names.
  CSceneWalker replace(&doc, SceneWalkOp::ReplaceMaterial, 0);
  // The first parameter is the material to replace and the second its substitute.
  replace.m_param1 = third;
  replace.m_param2 = first;
  replace.Walk(nullptr);
  EXPECT_EQ(a->m_pAppearance->m_pMaterial, first);
  third->m_strDefName = "Glass";
  // After the replacement no shape uses third any more. Giving it to b makes the walk reach both
  // materials, so that the untouched transparency proves the name was spared and not just missed.
  b->m_pAppearance->m_pMaterial = third;
  CSceneWalker fade(&doc, SceneWalkOp::SetTransparency, 0);
  fade.m_text = "Glass";
  fade.m_number = 0.5;
  fade.Walk(nullptr);
  EXPECT_EQ(first->m_dTransparency, 0.5);
  EXPECT_EQ(third->m_dTransparency, 0.0);
}

TEST(SceneWalker, OutsideDependenciesOfASubtreeAndReferrerMaps) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* saved = AddGroup(doc.m_pRootGroup, "Saved");
  CGroup* inside = AddGroup(saved, "Inside");
  CGroup* outside = AddGroup(doc.m_pRootGroup, "Outside");
  auto* route = Add(saved, new CRoute, "R");
  route->m_pFromNode = inside;
  route->m_pToNode = outside;
  auto* ref = Add(saved, new CRef(outside), "U");
  CObList deps;
  CSceneWalker w(&doc, SceneWalkOp::CollectOutsideDependencies, reinterpret_cast<std::intptr_t>(saved));
  w.m_list = &deps;
  w.Walk(saved);
  // Outside is referred to twice from the saved subtree, by the route and by the reference, but
  // listed once. Inside lies within the subtree and is no outside dependency.
  ASSERT_EQ(deps.GetCount(), 1);
  EXPECT_EQ(deps.GetHead(), outside);

  CMapPtrToPtr referrers;
  CSceneWalker map(&doc, SceneWalkOp::MapReferrers, 0);
  map.m_map = &referrers;
  map.Walk(nullptr);
  void* who = nullptr;
  ASSERT_TRUE(referrers.Lookup(inside, who));
  EXPECT_EQ(who, route);
  ASSERT_TRUE(referrers.Lookup(outside, who));
  // The map keeps a single referrer for a target. Both the route and the reference point at
  // Outside, and the later one in walk order replaces the earlier.
  EXPECT_EQ(who, ref);
}

namespace {

// A document that fills in the import steps: each call is counted.
struct StepCountingDoc : CVrmlDocData {
  // Counts the call and answers false. The walk still goes on to the children, as the count of
  // three below shows.
  bool PostImportFixUp(CNode__*, void*) override { return ++fixUps, false; }
  void ShapeImportFixUp(CNode__*, void*) override { ++shapes; }
  void MakeNodeFileReferencesRelative(CNode__*) override { ++files; }
  int fixUps = 0, shapes = 0, files = 0;
};

}  // namespace

TEST(SceneWalker, DocumentStepWalksRunWhereADocumentFillsTheStepIn) {
  StepCountingDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* a = AddGroup(doc.m_pRootGroup, "A");
  AddGroup(a, "A1");
  for (SceneWalkOp op : {SceneWalkOp::ImportFixUp, SceneWalkOp::MakeFileReferencesRelative}) {
    CSceneWalker w(&doc, op, 0);
    // ChangesNothing tells before the walk whether it could have an effect; here the document is
    // able to fill the step in.
    EXPECT_FALSE(w.ChangesNothing());
    w.Walk(nullptr);
  }
  // One call each for the root, A and A1.
  EXPECT_EQ(doc.fixUps, 3);
  EXPECT_EQ(doc.files, 3);  // no Transform among them
  // Without a document, such a walk has nothing to call.
  CSceneWalker none(nullptr, SceneWalkOp::ShapeImportFixUp, 0);
  EXPECT_TRUE(none.ChangesNothing());
}

TEST(SceneWalker, PlaceholderWalkRunsOnlyWithReplacedNodes) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  CGroup* placeholder = AddGroup(doc.m_pRootGroup, "Placeholder");
  CGroup* real = AddGroup(doc.m_pRootGroup, "Real");
  auto* route = Add(doc.m_pRootGroup, new CRoute, "R");
  route->m_pFromNode = placeholder;
  route->m_pToNode = real;
  CMapPtrToPtr map;
  CSceneWalker empty(&doc, SceneWalkOp::ResolveImportPlaceholders, 0);
  EXPECT_TRUE(empty.ChangesNothing());  // no map at all
  empty.m_map = &map;
  EXPECT_TRUE(empty.ChangesNothing());
  // The key is the node to replace and the value is its replacement. The map has to have an entry
  // before the walk counts as one that changes something.
  map.SetAt(placeholder, real);
  CSceneWalker resolve(&doc, SceneWalkOp::ResolveImportPlaceholders, 0);
  resolve.m_map = &map;
  EXPECT_FALSE(resolve.ChangesNothing());
  resolve.Walk(nullptr);
  EXPECT_EQ(route->m_pFromNode, real);
  // This end already pointed at the real node, which is no key in the map, so it is left alone.
  EXPECT_EQ(route->m_pToNode, real);
}

TEST(SceneWalker, GenericFieldsOfEveryKindAreWalked) {
  WalkDoc doc;
  doc.m_pRootGroup = new CGroup;
  auto* shape = Add(doc.m_pRootGroup, new CGenericNode("Shape"), "S");
  auto* single = new CNodeField("SFNode", "appearance");
  single->m_pNode = new CGenericNode("Appearance");
  single->m_pNode->SetParent(shape);
  shape->m_Fields.AddTail(single);
  // An array field holds several nodes in one field, unlike the single node of the field above,
  // and its elements are to be visited as well.
  auto* array = new CNodeArrayField("MFNode", "metadata");
  for (int i = 0; i < 2; ++i) {
    auto* element = new CGenericNode("MetadataFloat");
    element->SetParent(shape);
    array->m_Nodes.Add(element);
  }
  shape->m_Fields.AddTail(array);
  auto* inner = new CNodeField("SFNode", "material");
  inner->m_pNode = new CGenericNode("Material");
  inner->m_pNode->SetParent(single->m_pNode);
  // Hangs the material in a field of a node that is itself held by a field, so the walk must go
  // down through fields more than one level.
  static_cast<CGenericNode*>(single->m_pNode)->m_Fields.AddTail(inner);
  // Walked twice: the second walk answers the field classes from what the
  // first one learnt.
  EXPECT_EQ(Count(&doc, nullptr), 6);
  EXPECT_EQ(Count(&doc, nullptr), 6);
}
