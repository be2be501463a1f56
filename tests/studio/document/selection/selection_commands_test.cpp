// The selection history (one entry per repeated selection, 100 at most,
// Previous and Next), Reparent with its placement and its undo step, the
// incest refusal, the visibility and lock commands and the common command
// state.
#include "tests/studio/document/selection/selection_test_support.h"

#include "platform/mfc/cmdtarget.h"
#include "studio/scene/generic_node.h"

namespace {

using SelectionCommands = SelectionTest;

TEST_F(SelectionCommands, RepeatedSelectionKeepsOneEntryAndTheHundredAndFirstDropsTheOldest) {
  CShape* first = AddBox(Ground(), "First");
  doc_.SetCurrentNode(first);
  // Clearing the selection between the two makes the second one a real change of the current node.
  // The count of 1 shows that neither the null nor the repeat adds an entry.
  doc_.SetCurrentNode(nullptr);
  doc_.SetCurrentNode(first);
  EXPECT_EQ(doc_.m_SelectionHistory.GetCount(), 1);

  for (int i = 0; i < 100; ++i) {
    CString name;
    name.Format("B%d", i);
    doc_.SetCurrentNode(AddBox(Ground(), name));
  }
  // First and B0 to B99 make 101 different nodes, one above the limit. The oldest entry is at the
  // head of the list, so First is dropped there and B0 becomes the head.
  EXPECT_EQ(doc_.m_SelectionHistory.GetCount(), 100);
  EXPECT_NE(doc_.m_SelectionHistory.GetHead(), first);
  EXPECT_EQ(static_cast<CNode__*>(doc_.m_SelectionHistory.GetHead())->m_strDefName, "B0");
}

TEST_F(SelectionCommands, PreviousPreviousNextWalksBackAndForward) {
  CShape* x = AddBox(Ground(), "X");
  CShape* y = AddBox(Ground(), "Y");
  CShape* z = AddBox(Ground(), "Z");
  for (CShape* s : {x, y, z}) doc_.SetCurrentNode(s);

  doc_.OnSelectPrevious();
  EXPECT_EQ(doc_.m_pCurrentNode, y);
  doc_.OnSelectPrevious();
  EXPECT_EQ(doc_.m_pCurrentNode, x);
  // Walking back keeps the later entries, so Next from X can return to Y. It moves one entry and
  // does not jump to Z, the last node selected by hand.
  doc_.OnSelectNext();
  EXPECT_EQ(doc_.m_pCurrentNode, y);

  // Reselect goes to the entry before the newest.
  doc_.SetCurrentNode(z);
  doc_.OnReselect();
  EXPECT_EQ(doc_.m_pCurrentNode, y);

  // GetSelectedNode: the current node first, then the newest matching
  // entry (its own); without a current node the two newest entries.
  CNode__* second = nullptr;
  EXPECT_EQ(doc_.GetSelectedNode(&second, kNodeShape), y);
  EXPECT_EQ(second, y);
  doc_.SetCurrentNode(nullptr);
  // Reselect made Y the newest entry, with Z just before it, so these two are the answers now that
  // no current node takes the first place.
  EXPECT_EQ(doc_.GetSelectedNode(&second, kNodeShape), y);
  EXPECT_EQ(second, z);
}

TEST_F(SelectionCommands, ReparentKeepsTheWorldPlaceAndOneEditStepUndoesIt) {
  CGroup* from = AddGroup(Ground(), "From");
  CGroup* to = AddGroup(Ground(), "To");
  Move(from, 0, 5, 0);
  Move(to, 10, 0, 0);
  CShape* shape = AddBox(from, "Shape", 1);
  // The undo may put another object in the place of this one, so the node is found again by its
  // number and not through the old pointer.
  const std::int32_t serial = shape->m_nSerial;
  double before[3];
  WorldOrigin(shape, before);
  // From is raised by 5 and the box sits at x = 1 inside it, so its world place is (1, 5, 0). The
  // starting place is checked first, as the later comparison means nothing without it.
  ASSERT_DOUBLE_EQ(before[0], 1);
  ASSERT_DOUBLE_EQ(before[1], 5);

  doc_.SetWorkingGroup(to);
  EXPECT_EQ(doc_.m_pWorkingGroup, to);
  doc_.SetCurrentNode(shape);
  doc_.OnReparent();
  EXPECT_EQ(ChildNames(to), (std::vector<std::string>{"Shape"}));
  double after[3];
  WorldOrigin(shape, after);
  EXPECT_NEAR(after[0], 1, 1e-9);
  EXPECT_NEAR(after[1], 5, 1e-9);
  EXPECT_NEAR(after[2], 0, 1e-9);
  // To stands at x = 10, so keeping the world x of 1 takes a local x of 1 - 10 = -9.
  EXPECT_NEAR(shape->FindTransform()->m_Translation[0], -9, 1e-9);

  // Leaving the node closes its open edit, and that puts the step into the history. The checks on
  // the last line and the Undo below depend on it.
  doc_.SetCurrentNode(nullptr);
  ASSERT_FALSE(Lines().empty());
  EXPECT_EQ(Lines().back().rfind("Edit Node: ", 0), 0u) << Lines().back();
  doc_.Undo();
  EXPECT_EQ(ChildNames(from), (std::vector<std::string>{"Shape"}));
  EXPECT_TRUE(ChildNames(to).empty());
  CNode__* back = doc_.FindNodeByNumber(serial);
  ASSERT_NE(back, nullptr);
  EXPECT_DOUBLE_EQ(back->FindTransform()->m_Translation[0], 1);
}

TEST_F(SelectionCommands, ReparentIntoALayerKeepsTheLocalTransform) {
  CGroup* layer = AddGroup(Ground(), "Layer");
  layer->m_nSubtype = 10;  // Layer3D
  Move(layer, 10, 0, 0);
  CShape* shape = AddBox(Ground(), "Shape", 1);
  // The local x stays 1. Keeping the world place, as for an ordinary group, would have made it 1 -
  // 10 = -9.
  doc_.ReparentNode(shape, layer);
  EXPECT_EQ(ChildNames(layer), (std::vector<std::string>{"Shape"}));
  EXPECT_DOUBLE_EQ(shape->FindTransform()->m_Translation[0], 1);
}

TEST_F(SelectionCommands, AGroupUnderItsOwnChildIsRefused) {
  CGroup* outer = AddGroup(Ground(), "Outer");
  CGroup* inner = AddGroup(outer, "Inner");
  // Inner lies inside Outer, so the move would close a loop of parents. The request is refused
  // before anything is unlinked: one message appears and both groups keep the children they had.
  doc_.ReparentNode(outer, inner);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "That reparenting operation would create incest:\nTry a differnt Parent");
  EXPECT_EQ(ChildNames(outer), (std::vector<std::string>{"Inner"}));
  EXPECT_TRUE(ChildNames(inner).empty());
}

TEST_F(SelectionCommands, HideShowAllAndLockToggleTheirFlags) {
  CShape* a = AddBox(Ground(), "A");
  CShape* b = AddBox(Ground(), "B");
  CGroup* group = AddGroup(Ground(), "G");
  doc_.SetCurrentNode(a);
  doc_.OnHideSelected();
  EXPECT_TRUE(a->m_nFlags & kNodeFlagHidden);
  doc_.SetCurrentNode(b);
  doc_.OnHideSelected();
  // B is current here, but A loses its flag too: the command works on the hidden nodes and not on
  // the selection.
  doc_.OnShowAll();
  EXPECT_FALSE(a->m_nFlags & kNodeFlagHidden);
  EXPECT_FALSE(b->m_nFlags & kNodeFlagHidden);

  doc_.SetCurrentNode(group);
  doc_.OnLockGroup();
  EXPECT_EQ(group->m_nLocked, 1);
  // A node in a locked group cannot be picked.
  CShape* inside = AddBox(group, "Inside");
  // The box was added after the group was locked, so the refusal comes from looking at the groups
  // above the node when it is picked, not from a mark set on the children at locking time.
  EXPECT_FALSE(doc_.CanSelectNode(inside));
  doc_.OnLockGroup();
  EXPECT_EQ(group->m_nLocked, 0);

  doc_.OnHideAllButSelected();
  EXPECT_EQ(doc_.m_bHideAllButSelected, 1);
  doc_.OnAbort();
  EXPECT_EQ(doc_.m_pCurrentNode, nullptr);
}

TEST_F(SelectionCommands, CommonCommandStateDisablesInSimulationAndChecksTheStickyMode) {
  CShape* a = AddBox(Ground(), "A");
  doc_.SetCurrentNode(a);
  CCmdUI ui;
  ui.m_nID = 57634;  // Copy
  doc_.OnUpdateEditCopy(&ui);
  EXPECT_TRUE(ui.m_bEnabled);

  g_nSimulationState = 2;
  doc_.OnUpdateEditCopy(&ui);
  EXPECT_FALSE(ui.m_bEnabled);
  // Simulation has to be off again before the Paste check, since it would disable that command as
  // well.
  g_nSimulationState = 0;

  // Paste is the command of the sticky Paste mode: checked and enabled.
  StickyToolMode = 23;
  // A new object, because ui still holds the disabled state from the simulation check.
  CCmdUI paste;
  paste.m_nID = 32837;
  doc_.OnUpdateEditPaste(&paste);
  EXPECT_EQ(paste.m_nCheck, 1);
  EXPECT_TRUE(paste.m_bEnabled);
}

}  // namespace
