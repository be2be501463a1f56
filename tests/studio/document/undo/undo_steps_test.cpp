// Undo steps of edits, deletions and copies: what records a step, the
// history lines, undoing and redoing them, trimming the redo tail, the
// places and serial numbers that undo gives back, and history jumps.
#include "tests/studio/document/undo/undo_test_support.h"

#include "studio/document/tool_mode.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/sensors_animation.h"

namespace {

using UndoSteps = UndoDocTest;

TEST_F(UndoSteps, EditDeleteAndDuplicateRecordOneStepEachAndUndoAndRedoInOrder) {
  CShape* box = AddBox(Ground(), "BoxA");
  CShape* other = AddBox(Ground(), "BoxB", 2);
  const std::int32_t boxSerial = box->m_nSerial;

  // Selecting without a change records nothing.
  doc_.SetCurrentNode(box);
  // An edit is judged when the node stops being current: its state then is compared with the state
  // at selection. The names and values are equal here, so no step appears.
  doc_.SetCurrentNode(nullptr);
  EXPECT_EQ(StepCount(), 0);

  Rename(box, "Renamed");
  // Rename leaves nothing current, so the box must be selected again before the delete command has
  // a node to work on.
  doc_.SetCurrentNode(box);
  doc_.OnEditDelete();
  doc_.SetCurrentNode(other);
  doc_.OnEditDuplicate();
  ASSERT_EQ(StepCount(), 3);
  std::vector<std::string> lines = panels_.Lines();
  EXPECT_EQ(lines[0].rfind("Edit Node: ", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("Renamed"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("Delete Node: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("Create Node: ", 0), 0u) << lines[2];
  // Two boxes, less the deleted one, plus the copy of BoxB, make two.
  EXPECT_EQ(ChildNames(Ground()).size(), 2u);

  // Steps are undone newest first: the copy goes, the deleted box returns as Renamed, then its
  // name goes back to BoxA.
  doc_.Undo();
  doc_.Undo();
  doc_.Undo();
  EXPECT_EQ(ChildNames(Ground()), (std::vector<std::string>{"BoxA", "BoxB"}));
  // The lookup goes by serial number because undo puts a different object in place of the deleted
  // one. The pointer box must not be used after the deletion.
  CNode__* restored = doc_.FindNodeByNumber(boxSerial);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->m_strDefName, "BoxA");
  EXPECT_FALSE(doc_.CanUndo());
  doc_.Undo();  // nothing left to undo
  EXPECT_EQ(ChildNames(Ground()).size(), 2u);

  doc_.Redo();
  EXPECT_EQ(doc_.FindNodeByNumber(boxSerial)->m_strDefName, "Renamed");
  doc_.Redo();
  // The second Redo repeats the deletion, so the number finds nothing again.
  EXPECT_EQ(doc_.FindNodeByNumber(boxSerial), nullptr);
  doc_.Redo();
  EXPECT_EQ(ChildNames(Ground()).size(), 2u);
  EXPECT_FALSE(doc_.CanRedo());
  // Undo and Redo move the position in the list and keep the steps, so after three of each there
  // are still three.
  EXPECT_EQ(StepCount(), 3);
}

TEST_F(UndoSteps, ANewStepAfterUndoTrimsTheUndoneSteps) {
  CShape* box = AddBox(Ground(), "Box");
  const std::int32_t serial = box->m_nSerial;
  const char* names[] = {"N1", "N2", "N3", "N4", "N5"};
  for (const char* name : names) Rename(box, name);
  ASSERT_EQ(StepCount(), 5);
  // Two undos leave N1, N2 and N3 applied. The next rename drops N4 and N5 and adds itself: 3 + 1
  // = 4 steps. The History window has to lose the same two lines.
  doc_.Undo();
  doc_.Undo();
  // The undone edits have replaced the node, so it is fetched by its number instead of through
  // box.
  Rename(doc_.FindNodeByNumber(serial), "Again");
  EXPECT_EQ(StepCount(), 4);
  EXPECT_EQ(panels_.steps.size(), 4u);

  const std::int32_t next = AddBox(Ground(), "Next")->m_nSerial;
  doc_.ClearUndoHistory();
  for (const char* name : names) Rename(doc_.FindNodeByNumber(next), name);
  // With all five steps undone, no applied step is left to keep. The new one replaces the whole
  // list, which gives a count of 1.
  for (int i = 0; i < 5; ++i) doc_.Undo();
  Rename(doc_.FindNodeByNumber(next), "Once");
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(panels_.Lines().size(), 1u);
}

TEST_F(UndoSteps, EditsOfTheRootsChildAndSubStepsIndentation) {
  // The ground group hangs directly below the root, and an edit of it records no step even though
  // its name changes.
  Rename(Ground(), "NewGround");
  EXPECT_EQ(StepCount(), 0);
  CShape* box = AddBox(Ground(), "Box");
  // These two calls bracket the change by hand, as selecting and deselecting would: the first
  // takes box as the node being entered, the second as the node being left. The closing call
  // passes true, and its history line comes out indented by four spaces.
  doc_.RecordNodeEdit(nullptr, box, false);
  box->SetDefName("Sub");
  doc_.RecordNodeEdit(box, nullptr, true);
  ASSERT_EQ(StepCount(), 1);
  EXPECT_EQ(panels_.Lines()[0].rfind("    Edit Node: ", 0), 0u);
}

TEST_F(UndoSteps, CreateUndoRedoKeepsTheSerialNumberForOlderSteps) {
  CShape* box = AddBox(Ground(), "Box");
  const std::int32_t serial = box->m_nSerial;
  Rename(box, "Edited");
  doc_.SetCurrentNode(box);
  doc_.OnEditDuplicate();
  // Duplicate makes the copy current, which is how the test gets hold of it.
  CNode__* copy = doc_.m_pCurrentNode;
  ASSERT_NE(copy, nullptr);
  const std::int32_t copySerial = copy->m_nSerial;
  EXPECT_NE(copySerial, serial);
  doc_.Undo();  // the copy goes
  EXPECT_EQ(doc_.FindNodeByNumber(copySerial), nullptr);
  // Steps find their nodes by serial number. If the copy came back under a new number, a step that
  // refers to it could no longer find it.
  doc_.Redo();  // and comes back with its number
  EXPECT_NE(doc_.FindNodeByNumber(copySerial), nullptr);
  doc_.Undo();
  doc_.Undo();  // the edit made before still finds its node
  EXPECT_EQ(doc_.FindNodeByNumber(serial)->m_strDefName, "Box");
}

TEST_F(UndoSteps, UndoneDeletionRestoresOutsideReferencesAndItsPlace) {
  CShape* outside = AddBox(Ground(), "Outside");
  AddBox(Ground(), "First");
  CGroup* subtree = AddGroup(Ground(), "Subtree");
  AddBox(Ground(), "Last");
  // The subtree refers out: a reference, a ROUTE end and an animated node.
  auto* ref = new CRef;
  ref->m_pTarget = outside;
  ref->m_strDefName = "RefOut";
  // The three nodes go in without carriers, so after the restore the group's children are the
  // nodes themselves, in this order: reference, route, animation.
  subtree->AddChild(ref);
  auto* route = new CRoute;
  route->m_pFromNode = outside;
  // This end points inside the subtree, unlike the other references. It must follow the restored
  // copy of the reference, not the deleted object.
  route->m_pToNode = ref;
  subtree->AddChild(route);
  auto* animation = new CTProc;
  auto* keys = new CNodeKeyData;
  keys->m_pNode = outside;
  animation->m_NodeKeys.AddTail(keys);
  subtree->AddChild(animation);
  // AddBox and AddGroup number their nodes, but these were added by hand. They need serial numbers
  // before the deletion takes its snapshot.
  doc_.RenumberScene();

  doc_.SetCurrentNode(subtree);
  doc_.OnEditDelete();
  EXPECT_EQ(ChildNames(Ground()), (std::vector<std::string>{"Outside", "First", "Last"}));
  doc_.Undo();
  EXPECT_EQ(ChildNames(Ground()), (std::vector<std::string>{"Outside", "First", "Subtree", "Last"}));
  // Index 2 is the place between First and Last that Subtree had before. The entry there is a
  // carrier, so it is resolved to the group.
  auto* back = doc_.GetGroundGroup()->m_Children.GetAt(doc_.GetGroundGroup()->m_Children.FindIndex(2));
  CGroup* restored = static_cast<CNode__*>(back)->ResolveLinkedNode()->AsGroup();
  ASSERT_EQ(restored->m_Children.GetCount(), 3);
  auto child = [&](int i) { return static_cast<CNode__*>(restored->m_Children.GetAt(restored->m_Children.FindIndex(i))); };
  EXPECT_EQ(static_cast<CRef*>(child(0))->m_pTarget, outside);
  EXPECT_EQ(static_cast<CRoute*>(child(1))->m_pFromNode, outside);
  // Both ends of the route are checked against different owners: the from end is the live outside
  // node, the to end is the new child 0.
  EXPECT_EQ(static_cast<CRoute*>(child(1))->m_pToNode, child(0));
  auto* restoredKeys = static_cast<CNodeKeyData*>(static_cast<CTProc*>(child(2))->m_NodeKeys.GetHead());
  EXPECT_EQ(restoredKeys->m_pNode, outside);
}

// A ROUTE into a palette material and a generic node that USEs one keep
// their material through the undo snapshots of a deletion and of an edit.
// The material's serial number repeats a scene node's, so that a reference
// kept by serial number would come back as that node.
TEST_F(UndoSteps, ReferencesToAPaletteMaterialComeBackWithUndoneDeletionsAndEdits) {
  CShape* outside = AddBox(Ground(), "Outside");
  CGroup* subtree = AddGroup(Ground(), "Subtree");
  auto* material = doc_.GetMaterialAt(1);
  auto* route = new CRoute;
  route->m_strDefName = "Route";
  route->m_pFromNode = outside;
  route->m_pToNode = material;
  subtree->AddChild(route);
  auto* use = new CGenericNode("Material");
  use->SetUseTarget(material);
  subtree->AddChild(use);
  doc_.RenumberScene();
  // This must come after RenumberScene, which gives out the scene's numbers. From here on outside
  // and material share one number, and the route names both, one at each end. Neither end may come
  // back as the other.
  material->m_nSerial = outside->m_nSerial;

  doc_.SetCurrentNode(subtree);
  doc_.OnEditDelete();
  doc_.Undo();
  CGroup* ground = doc_.GetGroundGroup();
  // Subtree was added last, so its carrier is the tail again once the deletion is undone.
  auto* back = static_cast<CNode__*>(ground->m_Children.GetTail())->ResolveLinkedNode()->AsGroup();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->m_Children.GetCount(), 2);
  auto* restored = static_cast<CRoute*>(back->m_Children.GetHead());
  EXPECT_EQ(restored->m_pFromNode, outside);
  EXPECT_EQ(restored->m_pToNode, material);
  EXPECT_EQ(static_cast<CNode__*>(back->m_Children.GetTail())->m_pUseTarget, material);

  // The undone edit puts the node's earlier copy in its place.
  Rename(restored, "Renamed");
  doc_.Undo();
  // The route is read from the group again because restored no longer stands in the list after the
  // undone edit.
  auto* edited = static_cast<CRoute*>(back->m_Children.GetHead());
  EXPECT_EQ(edited->m_strDefName, "Route");
  EXPECT_EQ(edited->m_pFromNode, outside);
  EXPECT_EQ(edited->m_pToNode, material);
}

TEST_F(UndoSteps, UndoneEditTakesTheOldPlaceAndAMovedNodeGoesBackWithItsLocalTransform) {
  AddBox(Ground(), "A");
  CShape* b = AddBox(Ground(), "B", 3);
  const std::int32_t serial = b->m_nSerial;
  AddBox(Ground(), "C");
  // B stands between A and C, so a node put back at the end would show up as A, C, B.
  Rename(b, "B2");
  doc_.Undo();
  EXPECT_EQ(ChildNames(Ground()), (std::vector<std::string>{"A", "B", "C"}));

  // An edit, then a move elsewhere that records nothing: undo takes the
  // node back under its old parent, at its old local place.
  CGroup* other = AddGroup(Ground(), "Other");
  CGroup* otherCarrier = other->FindTransform();
  const double t[3] = {10, 0, 0};
  // Other's carrier is at x = 10 and B's local x is 3. The two differ, so a place worked out
  // relative to Other could not pass for the old local one.
  otherCarrier->SetNodeTransform(t, nullptr, nullptr, nullptr, 1, 1);
  CNode__* node = doc_.FindNodeByNumber(serial);
  Rename(node, "Moved");
  doc_.ReparentNode(node, other);
  EXPECT_EQ(ChildNames(other), (std::vector<std::string>{"Moved"}));
  doc_.Undo();
  // One Undo reverses both the rename and the unrecorded move. The node leaves Other and takes
  // index 1 under the ground group again.
  EXPECT_EQ(ChildNames(Ground()), (std::vector<std::string>{"A", "B", "C", "Other"}));
  EXPECT_TRUE(ChildNames(other).empty());
  CNode__* back = doc_.FindNodeByNumber(serial);
  EXPECT_DOUBLE_EQ(back->FindTransform()->m_Translation[0], 3);
}

TEST_F(UndoSteps, HistoryJumpsUndoAndRedoStepByStep) {
  const std::int32_t serial = AddBox(Ground(), "Box")->m_nSerial;
  for (const char* name : {"N1", "N2", "N3", "N4"}) Rename(doc_.FindNodeByNumber(serial), name);
  // The pointers are copied while the list is complete, so steps[0] to steps[3] stand for N1 to N4
  // as jump targets.
  std::vector<CUndoRecord*> steps = panels_.steps;
  // The target step itself stays applied. From N4 this takes one undo and ends at N3.
  doc_.JumpToHistoryStep(steps[2]);
  EXPECT_EQ(doc_.FindNodeByNumber(serial)->m_strDefName, "N3");
  EXPECT_EQ(panels_.selected, steps[2]);
  // A null target means the state before the first step, so the three steps still applied are
  // undone.
  doc_.JumpToHistoryStep(nullptr);
  EXPECT_EQ(doc_.FindNodeByNumber(serial)->m_strDefName, "Box");
  // With nothing applied, the jump redoes two steps and reaches N2. The last jump redoes two more
  // and reaches N4.
  doc_.JumpToHistoryStep(steps[1]);
  EXPECT_EQ(doc_.FindNodeByNumber(serial)->m_strDefName, "N2");
  doc_.JumpToHistoryStep(steps[3]);
  EXPECT_EQ(doc_.FindNodeByNumber(serial)->m_strDefName, "N4");
}

TEST_F(UndoSteps, RedoSwitchFollowsTheListAndSmallChangesMarkTheDocument) {
  CShape* box = AddBox(Ground(), "Box");
  const std::int32_t serial = box->m_nSerial;
  Rename(box, "N1");
  EXPECT_EQ(g_nRedoAvailable, 0);
  doc_.Undo();
  EXPECT_EQ(g_nRedoAvailable, 1);
  // While a step can be redone, the tolerance is 0.02. The move by 0.01 below falls under it and
  // so makes no step that would trim the redo tail.
  EXPECT_DOUBLE_EQ(GetEditTolerance(), 0.02);

  // A change below the coarse tolerance: stored, no step, redo kept, and the
  // document counts as modified.
  doc_.SetModifiedFlag(FALSE);
  CNode__* node = doc_.FindNodeByNumber(serial);
  doc_.SetCurrentNode(node);
  const double t[3] = {0.01, 0, 0};
  node->FindTransform()->SetNodeTransform(t, nullptr, nullptr, nullptr, 1, 0);
  doc_.SetCurrentNode(nullptr);
  EXPECT_DOUBLE_EQ(node->FindTransform()->m_Translation[0], 0.01);
  // The one step is the undone rename N1, which stays in the list so that it can be redone.
  EXPECT_EQ(StepCount(), 1);
  EXPECT_TRUE(doc_.CanRedo());
  EXPECT_TRUE(doc_.IsModified());

  doc_.Redo();
  EXPECT_EQ(g_nRedoAvailable, 0);
  doc_.Undo();
  // N1 is undone at this point, so the new step trims it and the switch goes to 0 without a redo.
  Rename(doc_.FindNodeByNumber(serial), "New");
  EXPECT_EQ(g_nRedoAvailable, 0);

  CCmdUI undo, redo;
  doc_.Undo();
  g_nSimulationState = 2;
  doc_.OnUpdateEditUndo(&undo);
  // The step just undone could be redone, so this shows the effect of the simulation state:
  // disabled at 2, enabled once it is 0. The variable is global and must be put back for later
  // tests.
  doc_.OnUpdateEditRedo(&redo);
  g_nSimulationState = 0;
  EXPECT_FALSE(undo.m_bEnabled);
  EXPECT_FALSE(redo.m_bEnabled);
  doc_.OnUpdateEditRedo(&redo);
  EXPECT_TRUE(redo.m_bEnabled);
  EXPECT_EQ(g_nRedoAvailable, 1);
  doc_.ClearUndoHistory();
  EXPECT_EQ(g_nRedoAvailable, 0);
}

TEST_F(UndoSteps, DeletedMaterialReturnsToItsPosition) {
  const std::int32_t count = doc_.GetMaterialCount();
  CNode__* third = doc_.GetMaterialAt(2);
  // The name is copied because the deletion takes the node out of the palette, and third must not
  // be read afterwards.
  const CString name = third->m_strDefName;
  doc_.RecordNodeDelete(third);
  EXPECT_EQ(doc_.GetMaterialCount(), count - 1);
  // For a material the state before the step keeps the palette index, here 2. Undo needs it to
  // insert the material there and not at the end.
  EXPECT_EQ(doc_.m_pUndoList->StepAt(doc_.m_posUndo)->m_Before.m_nA, 2);
  doc_.Undo();
  EXPECT_EQ(doc_.GetMaterialCount(), count);
  EXPECT_EQ(doc_.GetMaterialAt(2)->m_strDefName, name);
  doc_.Redo();
  EXPECT_EQ(doc_.GetMaterialCount(), count - 1);
  // After the Redo, index 2 holds the material that followed the deleted one.
  EXPECT_NE(doc_.GetMaterialAt(2)->m_strDefName, name);
}

TEST_F(UndoSteps, MaterialLookupsPastTheEnd) {
  const std::int32_t count = doc_.GetMaterialCount();
  // An index outside the palette, too high or negative, gives the last material instead of null.
  // IsMaterialPosition is the call that tells whether an index is real.
  EXPECT_EQ(doc_.GetMaterialAt(count), doc_.GetMaterialAt(count - 1));
  EXPECT_EQ(doc_.GetMaterialAt(-1), doc_.GetMaterialAt(count - 1));
  EXPECT_FALSE(doc_.IsMaterialPosition(count));
  doc_.ReleasePalette();
  // With the palette released there is no last material to fall back on, so null comes back even
  // for index 0.
  EXPECT_EQ(doc_.GetMaterialAt(0), nullptr);
}

}  // namespace
