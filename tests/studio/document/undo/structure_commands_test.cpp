// Duplicate, Insert Group Below and Above and the Shuffle commands around
// the current node, and the current node's mapping.
#include "tests/studio/document/undo/undo_test_support.h"

#include "studio/scene/generic_node.h"

namespace {

using StructureCommands = UndoDocTest;

// Children of a group are carrier Transforms, and each carrier links to the node shown. The group
// starts with two carriers, Box and Later; the copy makes a third at the tail, behind Later and
// not next to Box. Its carrier keeps x = 4, so the copy lies exactly over the original.
TEST_F(StructureCommands, DuplicateAddsACarrierWithTheSameTransformAtTheEnd) {
  CGroup* group = AddGroup(Ground(), "Holder");
  CShape* box = AddBox(group, "Box", 4);
  AddBox(group, "Later");
  doc_.SetCurrentNode(box);
  doc_.OnEditDuplicate();
  ASSERT_EQ(group->m_Children.GetCount(), 3);
  auto* carrier = static_cast<CGroup*>(group->m_Children.GetTail());
  ASSERT_TRUE(carrier->IsTransformGroup());
  EXPECT_DOUBLE_EQ(carrier->m_Translation[0], 4);
  CNode__* copy = carrier->GetLinkedNode();
  EXPECT_EQ(doc_.m_pCurrentNode, copy);
  EXPECT_NE(copy, box);
  EXPECT_NE(copy->m_strDefName, box->m_strDefName);
  ASSERT_EQ(StepCount(), 1);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the line begins with this prefix.
  EXPECT_EQ(panels_.Lines()[0].rfind("Create Node: ", 0), 0u);
  doc_.Undo();
  EXPECT_EQ(group->m_Children.GetCount(), 2);
}

TEST_F(StructureCommands, DuplicateInsideASwitchDoesNothing) {
  CGroup* sw = AddGroup(Ground(), "Choices");
  sw->m_nSubtype = kGroupSwitch;
  CShape* box = AddBox(sw, "Choice");
  doc_.SetCurrentNode(box);
  // Box is current and has a carrier like in the test above; only the parent's subtype differs.
  // The one child and the empty history show that the command stops before it changes or records
  // anything.
  doc_.OnEditDuplicate();
  EXPECT_EQ(sw->m_Children.GetCount(), 1);
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(StructureCommands, InsertGroupBelowMovesTheChildrenInOrderAndPlace) {
  CGroup* group = AddGroup(Ground(), "Parent");
  const double t[3] = {0, 5, 0};
  // The move by y = 5 goes on Parent's own carrier, above the place where the new group comes in.
  // World y = 5 therefore comes from above, while x = 1, 2, 3 comes from the boxes' own carriers.
  group->FindTransform()->SetNodeTransform(t, nullptr, nullptr, nullptr, 1, 1);
  AddBox(group, "A", 1);
  AddBox(group, "B", 2);
  AddBox(group, "C", 3);
  doc_.SetCurrentNode(group);
  doc_.OnInsertGroupBelow();
  ASSERT_EQ(group->m_Children.GetCount(), 1);
  auto* carrier = static_cast<CGroup*>(group->m_Children.GetHead());
  CGroup* inner = carrier->GetLinkedNode()->AsGroup();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(doc_.m_pCurrentNode, inner);
  EXPECT_EQ(ChildNames(inner), (std::vector<std::string>{"A", "B", "C"}));
  // World places are kept: each box's carrier still translates by 1, 2, 3.
  int i = 1;
  for (POSITION pos = inner->m_Children.GetHeadPosition(); pos; ++i) {
    auto* boxCarrier = static_cast<CNode__*>(inner->m_Children.GetNext(pos));
    double world[12];
    // Entries 9 to 11 of the 12-number matrix hold the translation. In the first pass A must be at
    // x = 1, y = 5, so the new carrier may add no offset of its own.
    GetNodeWorldMatrixForTest(boxCarrier, world);
    EXPECT_NEAR(world[9], i, 1e-9);
    EXPECT_NEAR(world[10], 5, 1e-9);
  }
  // A "Create Node: " step and one edit step per moved child.
  EXPECT_EQ(StepCount(), 4);
}

TEST_F(StructureCommands, InsertGroupAboveKeepsTheWorldPlaceAndUndoesInTwoSteps) {
  CGroup* holder = AddGroup(Ground(), "Holder");
  AddBox(holder, "First");
  CShape* box = AddBox(holder, "Box", 7);
  doc_.SetCurrentNode(box);
  doc_.OnInsertGroupAbove();
  // The count stays at two because the new group's carrier takes Box's slot at the tail and Box
  // moves inside it.
  ASSERT_EQ(holder->m_Children.GetCount(), 2);
  auto* carrier = static_cast<CGroup*>(holder->m_Children.GetTail());
  CGroup* inner = carrier->GetLinkedNode()->AsGroup();
  EXPECT_EQ(doc_.m_pCurrentNode, inner);
  EXPECT_EQ(ChildNames(inner), (std::vector<std::string>{"Box"}));
  double world[12];
  GetNodeWorldMatrixForTest(box, world);
  EXPECT_NEAR(world[9], 7, 1e-9);
  ASSERT_EQ(StepCount(), 2);
  // One Undo is not enough, as the command left two steps. After both, Box is again a direct child
  // of Holder and behind First.
  doc_.Undo();
  doc_.Undo();
  EXPECT_EQ(ChildNames(holder), (std::vector<std::string>{"First", "Box"}));
}

TEST_F(StructureCommands, ShuffleMovesAmongGroupChildrenAndGenericEntries) {
  CGroup* group = AddGroup(Ground(), "G");
  CShape* a = AddBox(group, "A");
  AddBox(group, "B");
  CShape* c = AddBox(group, "C");
  doc_.SetCurrentNode(a);
  doc_.ShuffleCurrentNode(1);  // first child up: nothing
  doc_.SetCurrentNode(c);
  doc_.ShuffleCurrentNode(0);  // last child down: nothing
  EXPECT_EQ(ChildNames(group), (std::vector<std::string>{"A", "B", "C"}));
  // The argument 1 moves towards the head and 0 towards the tail. C goes from index 2 to 1 and
  // changes places with B. No shuffle leaves an undo step, so the step count below stays 0.
  doc_.ShuffleCurrentNode(1);
  EXPECT_EQ(ChildNames(group), (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(StepCount(), 0);

  // A generic parent's "children" field holding the carriers of A, B, C.
  auto* generic = new CGenericNode("Collision");
  Ground()->AddChild(generic);
  CShape* nodes[3];
  const char* names[3] = {"GA", "GB", "GC"};
  for (int i = 0; i < 3; ++i) nodes[i] = AddBox(generic, names[i]);
  doc_.SetCurrentNode(nodes[1]);
  doc_.OnShuffleDown();
  auto* field = static_cast<CNodeArrayField*>(generic->FindField("children"));
  ASSERT_EQ(field->m_Nodes.GetSize(), 3);
  std::vector<std::string> order;
  // The field holds the carriers, so each entry has to be resolved to its shape before names can
  // be compared. GB moved down from index 1 to 2, past GC.
  for (INT_PTR i = 0; i < 3; ++i) order.push_back(static_cast<CNode__*>(field->m_Nodes[i])->ResolveLinkedNode()->m_strDefName.GetString());
  EXPECT_EQ(order, (std::vector<std::string>{"GA", "GC", "GB"}));
  CCmdUI state;
  // GB is still current and now stands last, yet the shuffle command is expected to be enabled.
  doc_.OnUpdateShuffle(&state);
  EXPECT_TRUE(state.m_bEnabled);
}

TEST_F(StructureCommands, ATransformGroupMadeCurrentGivesItsLinkedNode) {
  CShape* box = AddBox(Ground(), "Box");
  // The parent of a box made by AddBox is its carrier. Selecting the carrier must end at the box,
  // which then bears preview mark 2 until it stops being current.
  doc_.SetCurrentNode(box->GetParent());
  EXPECT_EQ(doc_.m_pCurrentNode, box);
  EXPECT_EQ(box->m_nPreviewMark, 2);
  doc_.SetCurrentNode(nullptr);
  EXPECT_EQ(box->m_nPreviewMark, 0);
}

}  // namespace
