// The selection commands: the common command state of the document's
// update handlers, the selection history with Previous, Next and Reselect,
// Select Parent, Set Working Group, Reparent, Abort, the visibility and lock
// commands and the property-sheet command; the small predicates and the
// transform records that the editor shares.
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/selection_helpers.h"
#include "studio/document/selection_services.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/sensors_animation.h"

// Changes the document's current node and working group, toggles node visibility and group
// locking, and sets the enabled and checked state of the matching commands. Selection changes go
// through SetCurrentNode, while m_SelectionHistory and the position m_posSelectionHistory are
// shared by the history steps and their update handlers. Most update handlers ask
// ApplyCommonCommandState first and stop when it returns true, adding their own conditions only
// after a false. Helpers at the end answer questions about nodes and flatten transforms into plain
// arrays of doubles.
std::uint32_t CVrmlDoc::NextDocumentSerial() {
  static std::uint32_t next = 0;
  return ++next;
}

// True means the state is final and the caller must return without touching pCmdUI again. During
// simulation that state is disabled; for the command of the sticky tool mode it is enabled and
// checked. On false the check mark has been cleared but the enabled state is untouched, so a
// caller that wants a check must set it afterwards.
bool CVrmlDoc::ApplyCommonCommandState(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return true;
  }
  const bool sticky = StickyToolMode != 0 && ToolModeCommandId(StickyToolMode) == pCmdUI->m_nID;
  pCmdUI->SetCheck(sticky ? 1 : 0);
  if (sticky) {
    pCmdUI->Enable(TRUE);
    return true;
  }
  return false;
}

bool CVrmlDoc::IsSpineEditing() { return GetSelectedSpineEditSweep() != nullptr; }

bool CVrmlDoc::IsKeyEditing() { return GetKeyEditAnimation() != nullptr; }

bool CVrmlDoc::IsMeshEditingBusy() {
  if (!m_pPanels) return false;
  CNode__* node = m_pPanels->SheetMeshEditNode();
  return node && GetSelectionServices().meshEditPending && GetSelectionServices().meshEditPending(node);
}

// The current node is tried first, then the history from newest to oldest, with kind 0 accepting
// any node. If the current node does not match and the history is A, B, C with only A and C of the
// kind, C is returned and *second becomes A. *second is nulled before anything else, so it is
// valid on every return.
CNode__* CVrmlDoc::GetSelectedNode(CNode__** second, int kind) {
  if (second) *second = nullptr;
  if (GetSelectionServices().simulationObjectExists && GetSelectionServices().simulationObjectExists()) return nullptr;
  auto matches = [kind](CNode__* n) { return n && (kind == 0 || n->m_nNodeKind == kind); };
  CNode__* first = matches(m_pCurrentNode) ? m_pCurrentNode : nullptr;
  for (POSITION pos = m_SelectionHistory.GetTailPosition(); pos;) {
    auto* entry = static_cast<CNode__*>(m_SelectionHistory.GetPrev(pos));
    if (!matches(entry)) continue;
    if (!first) {
      first = entry;
      continue;
    }
    if (second) *second = entry;
    break;
  }
  return first;
}

// A null position means no step has been made yet, so the walk starts at the newest entry. With
// history A, B, C, current node C and a null position, the first pass lands on C and skips it as
// already current, and the second lands on B and selects it. The position then rests on B for the
// following step.
void CVrmlDoc::StepHistoryBack() {
  if (m_SelectionHistory.IsEmpty()) return;
  for (;;) {
    if (!m_posSelectionHistory) {
      m_posSelectionHistory = m_SelectionHistory.GetTailPosition();
    } else {
      POSITION previous = m_posSelectionHistory;
      m_SelectionHistory.GetPrev(previous);
      // GetPrev has moved the copy past the oldest entry. The position stays on the head, which is
      // what OnUpdateSelectPrevious tests to disable the command.
      if (!previous) {
        m_posSelectionHistory = m_SelectionHistory.GetHeadPosition();
        return;
      }
      m_posSelectionHistory = previous;
    }
    auto* node = static_cast<CNode__*>(m_SelectionHistory.GetAt(m_posSelectionHistory));
    if (!node) return;
    // An entry equal to the current node would give no visible step, so it is passed over. The
    // head is exempt and goes to SetCurrentNode even when it is already current.
    if (node == m_pCurrentNode && m_posSelectionHistory != m_SelectionHistory.GetHeadPosition()) continue;
    // Selecting appends the visited node; the position stays on its entry.
    SetCurrentNode(node, false, 2);
    return;
  }
}

// Without a position no step back has been made, so there is nothing to go forward to; the same
// holds when the position is already on the newest entry.
void CVrmlDoc::StepHistoryForward() {
  if (m_SelectionHistory.IsEmpty() || !m_posSelectionHistory ||
      m_posSelectionHistory == m_SelectionHistory.GetTailPosition())
    return;
  for (;;) {
    POSITION next = m_posSelectionHistory;
    m_SelectionHistory.GetNext(next);
    if (!next) return;
    m_posSelectionHistory = next;
    auto* node = static_cast<CNode__*>(m_SelectionHistory.GetAt(next));
    if (!node) return;
    // Mirrors the skip in StepHistoryBack, with the tail as the exempt end.
    if (node == m_pCurrentNode && next != m_SelectionHistory.GetTailPosition()) continue;
    // Mode 1 drops the entry that Previous appended.
    SetCurrentNode(node, false, 1);
    return;
  }
}

void CVrmlDoc::OnSelectPrevious() {
  // When the sheet's step hook returns true it has used up the command, and the selection history
  // must not move as well. The hook may be unset, hence the test before the call; -1 means back,
  // and OnSelectNext passes 1.
  if (GetSelectionServices().sheetStepKey && GetSelectionServices().sheetStepKey(this, -1)) return;
  StepHistoryBack();
}

void CVrmlDoc::OnSelectNext() {
  if (GetSelectionServices().sheetStepKey && GetSelectionServices().sheetStepKey(this, 1)) return;
  StepHistoryForward();
}

void CVrmlDoc::OnUpdateSelectPrevious(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  if (IsSpineEditing() || IsKeyEditing()) {
    pCmdUI->Enable(TRUE);
    return;
  }
  // Disabled only while the position is on the oldest entry. A null position keeps the command
  // enabled, because StepHistoryBack then starts from the tail.
  pCmdUI->Enable(!(m_posSelectionHistory && !m_SelectionHistory.IsEmpty() &&
                   m_posSelectionHistory == m_SelectionHistory.GetHeadPosition()));
}

void CVrmlDoc::OnUpdateSelectNext(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  if (IsSpineEditing() || IsKeyEditing()) {
    pCmdUI->Enable(TRUE);
    return;
  }
  pCmdUI->Enable(!(m_posSelectionHistory && !m_SelectionHistory.IsEmpty() &&
                   m_posSelectionHistory == m_SelectionHistory.GetTailPosition()));
}

void CVrmlDoc::OnReselect() {
  if (m_SelectionHistory.GetCount() < 2) return;
  POSITION pos = m_SelectionHistory.GetTailPosition();
  // GetPrev returns the tail entry and moves pos to the one before it, which the count test above
  // guarantees to exist.
  auto* newest = static_cast<CNode__*>(m_SelectionHistory.GetPrev(pos));
  auto* before = static_cast<CNode__*>(m_SelectionHistory.GetAt(pos));
  if (newest && before) SetCurrentNode(before);
}

void CVrmlDoc::OnUpdateReselect(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  // Only ever disables; otherwise the enabled state is left as it was.
  if (IsSpineEditing() || IsKeyEditing() || IsEnvelopeEditing()) pCmdUI->Enable(FALSE);
}

void CVrmlDoc::OnSelectParent() {
  if (CNode__* animated = KeyEditEntryNode()) {
    // In key editing: the nearest owner group that the animation animates
    // becomes the page's current entry; nothing else happens.
    auto* tproc = static_cast<CTProc*>(GetKeyEditAnimation());
    // Climbing stops at the first animated owner; if there is none, the page keeps its entry.
    for (CGroup* owner = animated->GetOwnerGroup(); owner; owner = owner->GetOwnerGroup())
      if (tproc->AnimatesNode(owner)) {
        m_pPanels->SheetSelectAnimatedNode(owner);
        break;
      }
    return;
  }
  if (!m_pCurrentNode) return;
  // The step starts from the group that FindTransform returns, so the node selected is that
  // group's parent and not the group itself. If CanSelectNode refuses the parent, the selection
  // stays as it is.
  CGroup* carrier = m_pCurrentNode->FindTransform();
  if (!carrier || !carrier->GetParent()) return;
  CNode__* parent = carrier->GetParent();
  if (CanSelectNode(parent)) SetCurrentNode(parent);
}

void CVrmlDoc::OnUpdateSelectParent(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  // Key editing is not excluded here, because OnSelectParent then moves the sheet's entry instead
  // of the selection.
  if (GetSpineEditSweep() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  CGroup* carrier = m_pCurrentNode ? m_pCurrentNode->FindTransform() : nullptr;
  pCmdUI->Enable(carrier && carrier->GetParent());
}

// Climbs from the node past transform groups and nodes that cannot take a child, until a usable
// group is found. For an LOD or Switch the chosen child is used instead, and it must itself
// resolve to a group. All these tests come before EndPreview, so an unsuitable or null node leaves
// both the preview and the working group untouched.
void CVrmlDoc::SetWorkingGroup(CNode__* node) {
  CNode__* group = node;
  while (group && (group->IsTransformGroup() || !group->CanAddChild())) group = group->GetParent();
  if (!group) return;
  if (CGroup* choice = group->AsLODOrSwitch()) {
    CNode__* chosen = choice->GetChoiceNode(-1);
    if (!chosen) return;
    group = chosen->ResolveLinkedNode();
  }
  CGroup* asGroup = group->m_nNodeKind == kNodeGroup ? group->AsGroup() : nullptr;
  if (!asGroup) return;
  EndPreview(false);
  CNode__* old = m_pWorkingGroup;
  m_pWorkingGroup = asGroup;
  UpdateViewsForNode(nullptr, 0);
  if (m_pPanels && m_pPanels->HasSceneTree()) {
    // Done after the assignment, so that both the former and the new working group's items are
    // refreshed against the new state.
    if (old) m_pPanels->TreeRefreshItems(old, 1);
    m_pPanels->TreeRefreshItems(asGroup, 1);
  }
}

void CVrmlDoc::OnSetWorkingGroup() { SetWorkingGroup(m_pCurrentNode); }

void CVrmlDoc::OnUpdateSetWorkingGroup(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  if (IsSpineEditing() || IsKeyEditing() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(m_pCurrentNode != nullptr);
}

void CVrmlDoc::OnReparent() {
  CNode__* node = m_pCurrentNode;
  if (!node) return;
  StopLiveModes();
  // The move belongs to the current node's open edit, whose snapshot holds
  // the old place: closing it records one "Edit Node: " step that undoes the
  // move, and a new edit begins.
  ReparentNode(node, m_pWorkingGroup, false, false, false);
  RecordNodeEdit(node, nullptr, false);
  // Reads m_pCurrentNode again instead of reusing node, so the new edit follows the selection as
  // it stands after the move.
  RecordNodeEdit(nullptr, m_pCurrentNode, false);
  RedrawAllViews(0);
}

void CVrmlDoc::ClearSelectionAndToolMode() {
  SetCurrentNode(nullptr);
  SetToolMode(0, true);
}

// The skin envelope editor is closed in either case. A running simulation in state 2 is then ended
// with the selection kept; only without one are the selection and tool mode cleared.
void CVrmlDoc::OnAbort() {
  if (skinEnvelopeRecord) TerminateSkinEnvelopeEditor();
  if (g_nSimulationState == 2 && GetSelectionServices().simulationObjectExists &&
      GetSelectionServices().simulationObjectExists()) {
    if (GetSelectionServices().endSimulation) GetSelectionServices().endSimulation(this);
    return;
  }
  ClearSelectionAndToolMode();
}

// Deliberately does not use the common state, which would disable Abort during simulation, when
// OnAbort needs to end it.
void CVrmlDoc::OnUpdateAbort(CCmdUI*) {}

void CVrmlDoc::OnHideSelected() {
  CNode__* node = m_pCurrentNode;
  if (!node) return;
  node->SetHidden((node->m_nFlags & kNodeFlagHidden) ? 0 : 1);
  RefreshPropertySheet();
  RefreshTreeItems(node, true);
  RedrawAllViews(0);
}

void CVrmlDoc::OnUpdateHideSelected(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0 || IsSpineEditing() || IsKeyEditing() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->Enable(m_pCurrentNode != nullptr);
  // The check mark shows the hidden flag that OnHideSelected toggles.
  pCmdUI->SetCheck(m_pCurrentNode && (m_pCurrentNode->m_nFlags & kNodeFlagHidden) ? 1 : 0);
}

void CVrmlDoc::OnShowAll() {
  CSceneWalker walker(this, SceneWalkOp::ShowAll, 0);
  walker.Walk(m_pRootGroup);
  RedrawAllViews(0);
}

// The result can be ignored, as no further condition applies.
void CVrmlDoc::OnUpdateShowAll(CCmdUI* pCmdUI) { ApplyCommonCommandState(pCmdUI); }

// Flips one document-wide switch and changes no node's hidden flag. Without a current node the
// switch still flips, but no redraw is requested.
void CVrmlDoc::OnHideAllButSelected() {
  m_bHideAllButSelected = m_bHideAllButSelected ? 0 : 1;
  if (m_pCurrentNode) RedrawAllViews(0);
}

void CVrmlDoc::OnUpdateHideAllButSelected(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0) {
    pCmdUI->Enable(FALSE);
    return;
  }
  pCmdUI->SetCheck(m_bHideAllButSelected ? 1 : 0);
}

void CVrmlDoc::OnLockGroup() {
  CNode__* node = m_pCurrentNode;
  if (!node || node->m_nNodeKind != kNodeGroup) return;
  CGroup* group = node->AsGroup();
  group->SetLocked(group->m_nLocked ? 0 : 1);
  RefreshPropertySheet();
  RefreshTreeItems(node, false);
}

void CVrmlDoc::OnUpdateLockGroup(CCmdUI* pCmdUI) {
  if (g_nSimulationState != 0 || IsSpineEditing() || IsKeyEditing() || IsEnvelopeEditing()) {
    pCmdUI->Enable(FALSE);
    return;
  }
  // AsGroup is used only after the kind test; any other node, or none, leaves the command disabled
  // and unchecked.
  CGroup* group = m_pCurrentNode && m_pCurrentNode->m_nNodeKind == kNodeGroup ? m_pCurrentNode->AsGroup() : nullptr;
  pCmdUI->Enable(group != nullptr);
  pCmdUI->SetCheck(group && group->m_nLocked ? 1 : 0);
}

// Passes the current node to SetCurrentNode again, with the second argument true where the history
// steps pass false.
void CVrmlDoc::OnProperties() { SetCurrentNode(m_pCurrentNode, true); }

void CVrmlDoc::OnUpdateProperties(CCmdUI* pCmdUI) {
  if (ApplyCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(m_pCurrentNode != nullptr);
}

// ---- small predicates and transform records ----

bool CNode__::IsKeptOutOfTree() {
  if (m_nFlags2 & kNodeFlag2NoTree) return true;
  CGroup* group = m_nNodeKind == kNodeGroup ? AsGroup() : nullptr;
  // Option bit 128 and an owning view count only for groups; other nodes are kept out by the flag
  // alone.
  return group && ((group->m_nOptions & 128) || group->m_nOwningView != 0);
}

// A node counts as being at or below itself. A null node or a null ancestor gives false, since the
// climb ends before null is compared.
bool IsNodeAtOrBelow(const CNode__* node, const CNode__* ancestor) {
  for (const CNode__* n = node; n; n = n->GetParent())
    if (n == ancestor) return true;
  return false;
}

bool CGenericNode::HasNodeField() {
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
    if (field && (field->m_nKind == 6 || field->m_nKind == 12)) return true;
  }
  return false;
}

bool CTProc::AnimatesNode(const CNode__* node) {
  // Needed because a key entry without a node would otherwise match a null argument.
  if (!node) return false;
  for (POSITION pos = m_NodeKeys.GetHeadPosition(); pos;) {
    auto* keys = static_cast<CNodeKeyData*>(m_NodeKeys.GetNext(pos));
    if (keys && keys->m_pNode == node) return true;
  }
  return false;
}

// Fills 13 doubles, which the caller must provide: translation at 0 to 2, centre at 3 to 5, scale
// at 6 to 8 and rotation at 9 to 12.
void CGroup::GetTransformRecord(double* record) const {
  for (int i = 0; i < 3; ++i) {
    record[i] = m_Translation[i];
    record[3 + i] = m_Center[i];
    record[6 + i] = m_Scale[i];
  }
  for (int i = 0; i < 4; ++i) record[9 + i] = m_Rotation[i];
}

// Uses the same 13-value layout as CGroup::GetTransformRecord, so the two must change together.
// Parts 0, 1 and 2 of the key supply translation, rotation and scale; the centre is written as
// zero, so a group with another centre differs at 3 to 5.
void MakeTransformRecord(CKeyData* key, double* record) {
  const double* t = key->GetTransformPart(0);
  const double* r = key->GetTransformPart(1);
  const double* s = key->GetTransformPart(2);
  for (int i = 0; i < 3; ++i) {
    record[i] = t[i];
    record[3 + i] = 0.0;
    record[6 + i] = s[i];
  }
  for (int i = 0; i < 4; ++i) record[9 + i] = r[i];
}
