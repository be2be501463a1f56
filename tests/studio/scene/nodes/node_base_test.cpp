/*
 * Checks what CNode__ gives to every node: the parent chain, casts, copying, attaching, change
 * marks and the memory nodes come from. Many cases turn on the wrapper, a Transform group that
 * sits between a node and its real parent, so searches have to skip it and attaching or detaching
 * has to move it along with the node. A change mark climbs the parent pointers until a wrapper, a
 * redirect or a PROTO body takes it. Ownership runs through the lists and fields that hold a node,
 * so the tests unlink a node before deleting it elsewhere.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "test_nodes.h"

namespace {

// root (plain group) > wrapper (Transform carrying leaf) > leaf
struct WrappedLeaf {
  // Members are initialised in this order, and the wrapper's constructor needs both root and leaf,
  // so neither may move below it. It also hangs the wrapper under root, which is why nothing here
  // is deleted by hand.
  CGroup root;
  CTestLeaf* leaf = new CTestLeaf;
  CGroup* wrapper = new CGroup(kIdentityMatrix, &root, leaf);
};

TEST(NodeBase, SubtreeAndInheritedFlagsWalkTheParentChain) {
  WrappedLeaf w;
  // A node counts as part of its own subtree, while a null node is in none.
  EXPECT_TRUE(CNode__::IsInSubtreeOf(w.leaf, w.leaf));
  EXPECT_TRUE(CNode__::IsInSubtreeOf(w.leaf, &w.root));
  EXPECT_FALSE(CNode__::IsInSubtreeOf(&w.root, w.leaf));  // a descendant is no ancestor
  EXPECT_FALSE(CNode__::IsInSubtreeOf(nullptr, &w.root));

  EXPECT_FALSE(CNode__::IsHiddenInherited(w.leaf));
  // The flag is set two levels above the leaf and still found. Each flag is searched separately,
  // so hiding root does not make the leaf wireframe.
  w.root.m_nFlags |= kNodeFlagHidden;
  EXPECT_TRUE(CNode__::IsHiddenInherited(w.leaf));
  EXPECT_FALSE(CNode__::IsWireframeInherited(w.leaf));
  w.wrapper->m_nFlags |= kNodeFlagWireframe;
  EXPECT_TRUE(CNode__::IsWireframeInherited(w.leaf));
  EXPECT_FALSE(CNode__::IsHiddenInherited(nullptr));
}

TEST(NodeBase, FindTransformAndOwnerGroup) {
  WrappedLeaf w;
  EXPECT_EQ(w.leaf->FindTransform(), w.wrapper);
  EXPECT_EQ(w.wrapper->FindTransform(), w.wrapper);
  // The direct parent is the wrapper; both calls step over it to root.
  EXPECT_EQ(w.leaf->GetOwnerGroup(), &w.root);
  EXPECT_EQ(w.leaf->GetParentSkippingTransform(), &w.root);
  EXPECT_EQ(w.leaf->FindChildLevelNode(), w.leaf);
  EXPECT_EQ(w.wrapper->FindChildLevelNode(), w.leaf);

  // A node placed directly in a PROTO body has no Transform, although one
  // exists above the declaration.
  auto* proto = new CGenericNode("ProtoDeclare");
  // The carrier is on the stack but listed under root. It is destroyed before w, and a Transform
  // group takes itself out of its parent's list, so root keeps no pointer to it.
  CGroup carrier(kIdentityMatrix, &w.root, proto);
  CTestLeaf bodyNode;
  proto->AddChildNode(&bodyNode);
  EXPECT_EQ(bodyNode.FindTransform(), nullptr);
  EXPECT_EQ(bodyNode.FindEnclosingProtoDeclare(false), proto);
  // The body node is on the stack, so it has to leave the field before the scope ends and proto is
  // destroyed.
  proto->RemoveChildNode(&bodyNode);
}

TEST(NodeBase, CastsCompareKindsAndTypeNamesExactly) {
  CGenericNode route("Route");
  EXPECT_EQ(route.AsGenericNodeOfType("ROUTE"), nullptr);
  EXPECT_EQ(route.AsGenericNodeOfType("Route"), &route);
  CTestLeaf shape;
  EXPECT_EQ(shape.AsShape(), &shape);
  EXPECT_EQ(shape.AsGenericNode(), nullptr);
  EXPECT_EQ(shape.GetGroupSubtype(), 0);
  EXPECT_EQ(shape.GetLinkedNode(), nullptr);
  // For a node that carries nothing, GetLinkedNode gives null while ResolveLinkedNode falls back
  // to the node itself.
  EXPECT_EQ(shape.ResolveLinkedNode(), &shape);
  CRef ref(&shape);
  EXPECT_EQ(ref.GetRefTarget(), &shape);
  EXPECT_EQ(shape.GetRefTarget(), nullptr);
}

TEST(NodeBase, CopyKeepsIdentityAndDropsUseTargetOnFlag2) {
  CTestLeaf target;
  CTestLeaf source;
  source.m_strDefName = "Box1";
  source.m_nSerial = 7;
  source.m_nFlags = 5;
  source.m_nFlags2 = 8;
  source.m_pUseTarget = &target;
  source.m_nPreviewMark = 2;
  source.AddIsConnection("size", "boxSize");
  CTestLeaf parent;

  CTestLeaf copy(&source, &parent, 0);
  EXPECT_EQ(copy.m_strDefName, "Box1");
  EXPECT_EQ(copy.m_nSerial, 7);
  EXPECT_EQ(copy.m_nFlags, 5u);
  EXPECT_EQ(copy.m_nFlags2, 8u);
  EXPECT_EQ(copy.m_pUseTarget, &target);
  // The preview mark belongs to the source alone and starts again at 0 in the copy.
  EXPECT_EQ(copy.m_nPreviewMark, 0);
  EXPECT_EQ(copy.GetParent(), &parent);
  ASSERT_NE(copy.m_pIsList, nullptr);
  EXPECT_NE(copy.m_pIsList->GetHead(), source.m_pIsList->GetHead());  // a new record
  CString protoField;
  EXPECT_TRUE(copy.LookupIsConnection("size", protoField));
  EXPECT_EQ(protoField, "boxSize");

  // Bit 2 in the last argument drops the USE target. With 0, as above, the copy points at the same
  // target node.
  CTestLeaf noUse(&source, nullptr, 2);
  EXPECT_EQ(noUse.m_pUseTarget, nullptr);
}

TEST(NodeBase, RareTextsReadEmptyUntilSetAndOnlyTheLocalFileIsCopied) {
  CTestLeaf source;
  EXPECT_TRUE(source.GetEmbeddedChildren().IsEmpty());
  EXPECT_STREQ(source.GetLocalFile(), "");
  source.SetExportName("");  // an empty text keeps reading empty
  EXPECT_STREQ(source.GetExportName(), "");
  source.SetLocalFile("cache/room.wrl");
  source.SetExportName("Alias");
  source.SetWrittenTypeName("Transform");
  CTestLeaf copy(&source, nullptr, 0);
  EXPECT_STREQ(copy.GetLocalFile(), "cache/room.wrl");
  // Export name and written type name stay behind, since only the local file goes along with a
  // copy.
  EXPECT_STREQ(copy.GetExportName(), "");
  EXPECT_STREQ(copy.GetWrittenTypeName(), "");
  // Once kept, a text can be emptied again.
  source.SetExportName("");
  EXPECT_STREQ(source.GetExportName(), "");
  // Emptying the export name must not disturb the other texts of the node.
  EXPECT_STREQ(source.GetWrittenTypeName(), "Transform");
}

TEST(NodeBase, LookupIsConnectionSearchesFromTheLast) {
  CTestLeaf node;
  CString out = "untouched";
  EXPECT_FALSE(node.LookupIsConnection("size", out));
  node.AddIsConnection("size", "first");
  node.AddIsConnection("size", "second");
  // An empty name, or one in the wrong case, finds nothing, and a failed lookup leaves the output
  // text as it was.
  EXPECT_FALSE(node.LookupIsConnection("", out));
  EXPECT_FALSE(node.LookupIsConnection("Size", out));
  EXPECT_EQ(out, "untouched");
  EXPECT_TRUE(node.LookupIsConnection("size", out));
  EXPECT_EQ(out, "second");
}

TEST(NodeBase, SetFlagBitsReportsOnlyRealChanges) {
  CTestLeaf node;
  // Setting returns true only if none of the given bits was set before; clearing returns true if
  // at least one was. So setting 5 on a word of 1 gives false although bit 4 is new, and clearing
  // 4 and 64 from 5 gives true and leaves 1.
  EXPECT_TRUE(node.SetFlagBits(node.m_nFlags, 5, true));
  EXPECT_FALSE(node.SetFlagBits(node.m_nFlags, 4, true));
  node.m_nFlags = 1;
  EXPECT_FALSE(node.SetFlagBits(node.m_nFlags, 5, true));  // one of the bits was set already
  EXPECT_EQ(node.m_nFlags, 5u);
  EXPECT_TRUE(node.SetFlagBits(node.m_nFlags, 4 | 64, false));
  EXPECT_FALSE(node.SetFlagBits(node.m_nFlags, 64, false));
  EXPECT_EQ(node.m_nFlags, 1u);
}

TEST(NodeBase, DestroyingUnlinksOnlyTransformGroups) {
  CGroup root;
  auto* leaf = new CTestLeaf;
  auto* wrapper = new CGroup(kIdentityMatrix, &root, leaf);
  ASSERT_EQ(root.m_Children.GetCount(), 1);
  ASSERT_EQ(wrapper->m_Children.GetCount(), 1);

  // The leaf's owner removes it; the leaf does not touch the Transform's list.
  delete leaf;
  EXPECT_EQ(wrapper->m_Children.GetCount(), 1);
  // The list and m_pLinkedNode still point at the deleted leaf, so both are cleared before the
  // wrapper goes; its destructor must not meet the stale pointer.
  wrapper->m_Children.RemoveAll();
  wrapper->m_pLinkedNode = nullptr;

  delete wrapper;
  EXPECT_EQ(root.m_Children.GetCount(), 0);
}

TEST(NodeBase, ListHelpersRefuseOutOfRangeIndexes) {
  CObList list;
  CTestLeaf a, b;
  EXPECT_EQ(ListGetAtIndex(list, 0), nullptr);
  list.AddTail(&a);
  list.AddTail(&b);
  POSITION pos = nullptr;
  EXPECT_EQ(ListGetAtIndex(list, 1, &pos), &b);
  EXPECT_EQ(list.GetAt(pos), &b);
  POSITION untouched = pos;
  // With two entries, index 2 is one past the end. A refused index leaves the caller's position
  // alone, so the null result is what has to be tested.
  EXPECT_EQ(ListGetAtIndex(list, 2, &pos), nullptr);
  EXPECT_EQ(pos, untouched);
  EXPECT_EQ(ListGetAtIndex(list, -1), nullptr);
  EXPECT_EQ(ObListGetAt(list, 0), &a);
  EXPECT_EQ(ObListGetAt(list, 2), nullptr);
}

TEST(NodeBase, DetachedMetadataLeavesItsSetAndItsOwner) {
  auto* set = new CMetadata;
  set->m_nMetadataType = kMetadataSet;
  auto* first = new CMetadata;
  auto* second = new CMetadata;
  for (CMetadata* member : {first, second}) {
    // Both directions are linked by hand, as the detach below relies on the parent pointer to find
    // the set and on the list to leave it.
    set->m_Members.AddTail(member);
    member->SetParent(set);
  }
  first->DetachFromParent();
  EXPECT_EQ(first->GetParent(), nullptr);
  ASSERT_EQ(set->m_Members.GetCount(), 1);
  EXPECT_EQ(set->m_Members.GetHead(), second);
  delete first;  // the set no longer owns it: deleting both is clean
  CGroup owner;
  owner.m_pMetadata = set;
  set->SetParent(&owner);
  // An owner holds its metadata by a single pointer and not in a list. Detaching clears that
  // pointer, so the set can be deleted while owner lives on.
  set->DetachFromParent();
  EXPECT_EQ(owner.m_pMetadata, nullptr);
  EXPECT_EQ(set->GetParent(), nullptr);
  delete set;
}

TEST(NodeBase, AttachAndDetachMoveTheCarrierTransform) {
  CGroup first, second;
  auto* leaf = new CTestLeaf;
  auto* wrapper = new CGroup(kIdentityMatrix, &first, leaf);
  ASSERT_EQ(first.m_Children.GetCount(), 1);

  leaf->DetachFromParent();  // detaching the leaf detaches its Transform
  EXPECT_EQ(first.m_Children.GetCount(), 0);
  EXPECT_EQ(wrapper->GetParent(), nullptr);
  EXPECT_EQ(leaf->GetParent(), wrapper);

  // Attaching to a wrapper goes into the wrapper's linked group.
  auto* inner = new CGroup;
  CGroup target(kIdentityMatrix, nullptr, inner);
  // What moves is the wrapper, with the leaf still inside it, and it lands in the linked group
  // rather than beside it.
  leaf->AttachToParent(&target);
  EXPECT_EQ(wrapper->GetParent(), inner);
  EXPECT_EQ(inner->m_Children.GetHead(), wrapper);

  // A generic node target holds the Transform in a node field.
  wrapper->DetachFromParent();
  EXPECT_EQ(inner->m_Children.GetCount(), 0);
  CGenericNode proto("ProtoBody");
  leaf->AttachToParent(&proto);
  EXPECT_EQ(wrapper->GetParent(), &proto);
  wrapper->DetachFromParent();
  EXPECT_EQ(wrapper->GetParent(), nullptr);
  CObList held;
  EXPECT_EQ(proto.CollectChildren(held, true), 0);
  // After the last detach no parent holds the wrapper, so the test has to free it.
  delete wrapper;
}

TEST(NodeBase, ChangeNotificationClimbsToTheCarrierTransform) {
  WrappedLeaf w;
  CTestLeaf* appearance = new CTestLeaf(kNodeAppearance);
  // Only the parent pointer is set; the leaf does not hold the appearance, which is why the test
  // deletes it at the end.
  appearance->SetParent(w.leaf);
  // Nodes start out marked as modified, so the marks are cleared first, or the checks below would
  // pass without any climb.
  w.leaf->m_bModified = 0;
  w.wrapper->m_bModified = 0;
  w.root.m_bModified = 0;

  appearance->SetModified(0);
  EXPECT_EQ(appearance->m_bModified, 1);  // unchanged since construction
  appearance->m_bModified = 0;
  appearance->SetModified(1);
  EXPECT_EQ(w.leaf->m_bModified, 1);    // the Transform marks its linked node
  EXPECT_EQ(w.wrapper->m_bModified, 0);
  EXPECT_EQ(w.root.m_bModified, 0);     // and the climb ends there

  CTestLeaf redirect;
  redirect.m_bModified = 0;
  w.leaf->m_bModified = 0;
  // A change target takes the mark in place of the node that has it, so the leaf itself stays
  // unmarked.
  w.leaf->SetChangeTarget(&redirect);
  appearance->SetModified(1);
  EXPECT_EQ(redirect.m_bModified, 1);
  EXPECT_EQ(w.leaf->m_bModified, 0);
  delete appearance;
}

TEST(NodeBase, ChangesInsideProtoBodiesMarkTheDeclaration) {
  CGenericNode declaration("ProtoDeclare");
  auto* body = new CGenericNode("ProtoBody");
  declaration.AddChildNode(body);
  auto* free = new CTestLeaf;
  body->AddChildNode(free);
  free->SetModified(1);
  // The climb ends at the ProtoBody. Code that wants to know whether a declaration changed has to
  // look at its body too.
  EXPECT_EQ(body->m_bProtoChanged, 1);
  EXPECT_EQ(declaration.m_bProtoChanged, 0);  // marked through its body
}

// Nodes come from blocks per size: live nodes of every size (a node larger
// than the blocks go to the heap) never share bytes, whether their blocks
// are new, freed through the base class and given out again, or freed on
// another thread than the one that made them.
TEST(NodeBase, NodeBlocksNeverOverlapAcrossSizesDeletesAndThreads) {
  struct CLargeLeaf : CTestLeaf {
    // The array pushes this type past the block sizes, so heap nodes take part in the overlap
    // check as well.
    char m_Bytes[3000] = {};
  };
  using Live = std::vector<std::pair<CNode__*, size_t>>;
  auto make = [](Live& live, int round) {
    for (int i = 0; i < 40; ++i) {
      // The 40 nodes are ten of each type, and the round shifts which type comes first, so freed
      // blocks are asked for in a different order each time.
      switch ((i + round) % 4) {
        case 0: live.emplace_back(new CTestLeaf, sizeof(CTestLeaf)); break;
        case 1: live.emplace_back(new CGenericNode("Material"), sizeof(CGenericNode)); break;
        case 2: live.emplace_back(new CGroup, sizeof(CGroup)); break;
        default: live.emplace_back(new CLargeLeaf, sizeof(CLargeLeaf)); break;
      }
    }
  };
  auto expectApart = [](Live live) {
    // The list is taken by value, so sorting leaves the caller's order alone. Pairs sort by
    // address first, so it is enough that each node ends at or before the start of the next.
    std::sort(live.begin(), live.end());
    for (size_t i = 1; i < live.size(); ++i)
      EXPECT_LE(reinterpret_cast<char*>(live[i - 1].first) + live[i - 1].second,
                reinterpret_cast<char*>(live[i].first));
  };
  Live live;
  for (int round = 0; round < 3; ++round) {
    make(live, round);
    expectApart(live);
    // Every other node goes, through the object base as lists delete them.
    Live kept;
    // Odd indexes go and even ones stay: 40 nodes become 20, then 60 become 30, then 70 become 35.
    // New nodes therefore mix with survivors of earlier rounds.
    for (size_t i = 0; i < live.size(); ++i) {
      if (i % 2)
        delete static_cast<CObject*>(live[i].first);
      else
        kept.push_back(live[i]);
    }
    live = std::move(kept);
  }
  Live elsewhere;
  // Each thread is joined before the next step, so nodes are made on one thread and freed on
  // another without the two ever running at once.
  std::thread([&] { make(elsewhere, 7); }).join();
  std::thread([&] {
    for (auto& [node, size] : elsewhere) delete node;
  }).join();
  // Nodes made now may land in blocks the other thread freed, next to the 35 still alive.
  make(live, 8);
  expectApart(live);
  for (auto& [node, size] : live) delete node;
}

}  // namespace
