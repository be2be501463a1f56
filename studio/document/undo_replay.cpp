// Replaying undo steps: applying a state (each kind performs an ordinary
// editing operation whose recorders fill the opposite state of the same
// step), the Undo and Redo commands with their state handlers, trimming and
// clearing the list, and jumping to a step of the History window.
#include "platform/mfc/msgbox.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"

namespace {

CNode__* TopOf(CNode__* node) {
  while (node && node->GetParent()) node = node->GetParent();
  return node;
}

// Deletes what a state read back but could not place.
void ReleaseLoaded(CUndoState* state) {
  delete TopOf(state->m_pNode);
  state->m_pNode = nullptr;
}

// The field of `to` that stands for `field` of the old node: the field of
// the same name and kind that comes as often before it. A generic node that
// was given several children for an SFNode keeps them in as many fields of
// one name, and each goes to its own counterpart.
CField* CounterpartField(CGenericNode* from, CField* field, CGenericNode* to) {
  const bool array = DYNAMIC_DOWNCAST(CNodeArrayField, field) != nullptr;
  auto sameKind = [&](CField* other) {
    return other->m_strName == field->m_strName &&
           (array ? DYNAMIC_DOWNCAST(CNodeArrayField, other) != nullptr : DYNAMIC_DOWNCAST(CNodeField, other) != nullptr);
  };
  int before = 0;
  for (POSITION pos = from->m_Fields.GetHeadPosition(); pos;) {
    auto* other = static_cast<CField*>(from->m_Fields.GetNext(pos));
    if (other == field) break;
    if (sameKind(other)) ++before;
  }
  for (POSITION pos = to->m_Fields.GetHeadPosition(); pos;) {
    auto* other = static_cast<CField*>(to->m_Fields.GetNext(pos));
    if (sameKind(other) && before-- == 0) return other;
  }
  return nullptr;
}

// The node-field contents of the old generic node move to the matching
// fields of the new one (the edit copy was stored without them); a node
// field the new one lacks moves over whole, so that no node of the scene
// (nor a reference to it) goes with the old node.
void MoveNodeFieldValues(CGenericNode* from, CGenericNode* to) {
  for (POSITION pos = from->m_Fields.GetHeadPosition(); pos;) {
    const POSITION at = pos;
    auto* field = static_cast<CField*>(from->m_Fields.GetNext(pos));
    auto* single = DYNAMIC_DOWNCAST(CNodeField, field);
    auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, field);
    if (!single && !array) continue;
    CField* target = CounterpartField(from, field, to);
    if (!target) {
      from->m_Fields.RemoveAt(at);
      to->m_Fields.AddTail(field);
      if (single && single->m_pNode && !single->m_bNotOwner) single->m_pNode->SetParent(to);
      if (array)
        for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i)
          if (auto* node = static_cast<CNode__*>(array->m_Nodes[i])) node->SetParent(to);
      continue;
    }
    if (single) {
      auto* into = static_cast<CNodeField*>(target);
      if (!single->m_pNode) continue;
      if (!into->m_bNotOwner) delete into->m_pNode;
      into->m_pNode = single->m_pNode;
      into->m_bNotOwner = single->m_bNotOwner;
      single->m_pNode = nullptr;
      if (!into->m_bNotOwner) into->m_pNode->SetParent(to);
    } else {
      auto* into = static_cast<CNodeArrayField*>(target);
      for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i) {
        auto* node = static_cast<CNode__*>(array->m_Nodes[i]);
        if (!node) continue;
        into->m_Nodes.Add(node);
        node->SetParent(to);
      }
      array->m_Nodes.RemoveAll();
    }
  }
}

// A node's earlier state whose node the scene no longer holds: the copy
// read back stays with the state (undoing again finds it there) and the user
// is told.
void KeepUnplacedSnapshot(CVrmlDoc* doc, CUndoState* state) {
  CNode__* entry = TopOf(state->m_pNode);
  const CString label = doc->GetNodeLabel(state->m_pNode);
  state->m_pNode = nullptr;
  delete state->m_pHeldNode;
  state->m_pHeldNode = entry;
  AfxMessageBox("Warning: " + label +
                    " is no longer in the scene; its earlier state is kept in the undo history and was not applied.",
                MB_ICONEXCLAMATION);
}

bool IsMeshKind(int kind) { return kind >= kUndoMeshFirst && kind <= kUndoMeshFull; }

}  // namespace

void CVrmlDoc::ApplyUndoState(CUndoState* state) {
  if (!state) return;
  int pageCode = 0;
  const bool sheet = m_pPanels && m_pPanels->HasPropertySheet();
  if (m_pCurrentNode) {
    if (sheet) pageCode = m_pPanels->SheetActivePageCode();
    m_pCurrentNode->EndEdit(nullptr);
  }
  const int kind = state->m_nKind;
  if (!IsMeshKind(kind) && m_pPanels && m_pPanels->SheetMeshEditNode()) m_pPanels->SheetStopMeshEditing();
  EndToolMode(!IsMeshKind(kind));

  switch (kind) {
    case kUndoReplaceNode: {
      const bool loaded = state->LoadSnapshot(this, true);
      CNode__* found = loaded ? FindNodeByNumber(state->m_nA) : nullptr;
      if (loaded && !found) {
        // The node is gone from the scene: its earlier state stays with the
        // step instead of being lost.
        KeepUnplacedSnapshot(this, state);
        break;
      }
      // A snapshot of another kind of node (a damaged file) replaces nothing.
      if (!loaded || state->m_nB == 0 || state->m_pNode->m_nNodeKind != found->m_nNodeKind) {
        ReleaseLoaded(state);
        break;
      }
      CNode__* snapshot = state->m_pNode;
      CNode__* snapshotEntry = TopOf(snapshot);
      RecordNodeEdit(nullptr, found, false);
      ForgetNode(found, snapshot);
      CNode__* place = found->GetParent();
      CNode__* oldEntry = found;
      // The node's carrier goes with it only when the node is the carrier's
      // linked node; any other child of a Transform stands alone.
      if (CGroup* carrier = CarrierOf(found); carrier && snapshotEntry != snapshot) {
        oldEntry = carrier;
        place = carrier->GetParent();
        // The copy's carrier stands for the old one: ROUTEs and references
        // that name the carrier by number (a later deletion's record) find it.
        if (snapshotEntry->m_nSerial <= 0) snapshotEntry->m_nSerial = carrier->m_nSerial;
      } else if (snapshotEntry != snapshot) {
        // The copy came with a carrier the node no longer has.
        DetachEntry(snapshot);
        delete snapshotEntry;
        snapshotEntry = snapshot;
      }
      // The earlier version takes the old node's place among its siblings.
      const std::int32_t index = PlaceIndexOf(oldEntry);
      DetachEntry(oldEntry);
      AttachEntryAt(snapshotEntry, place, index);
      state->m_pNode = nullptr;
      if (place && place->m_nSerial < 0) break;
      CSceneWalker::WalkNumbersToPointers(this, snapshotEntry);
      // The children (or node-field values) move over before the references
      // are moved: references held below them to the old node are then
      // found too, and none is left on a part of the copy that gives way.
      CGroup* oldGroup = found->m_nNodeKind == kNodeGroup ? found->AsGroup() : nullptr;
      CGroup* newGroup = snapshot->m_nNodeKind == kNodeGroup ? snapshot->AsGroup() : nullptr;
      if (oldGroup && newGroup) {
        while (!oldGroup->m_Children.IsEmpty()) newGroup->AddChild(static_cast<CNode__*>(oldGroup->m_Children.RemoveHead()));
      } else if (found->AsGenericNode() && snapshot->AsGenericNode()) {
        MoveNodeFieldValues(found->AsGenericNode(), snapshot->AsGenericNode());
      }
      {
        CSceneWalker references(this, SceneWalkOp::ReplaceNodeReferencesQuiet, reinterpret_cast<std::intptr_t>(found));
        references.m_node = snapshot;
        references.Walk(nullptr);
      }
      if (!place || state->m_nB != place->m_nSerial) {
        // The node was moved since: it goes back under its old parent with
        // its old local transform.
        if (CNode__* oldParent = FindNodeByNumber(state->m_nB)) {
          DetachEntry(snapshotEntry);
          AttachEntryAt(snapshotEntry, oldParent, state->m_nPlaceIndex);
        }
      }
      snapshot->m_bModified = 1;
      RecordNodeEdit(snapshot, nullptr, false);
      MarkViewsForFullRedraw(true);
      UpdateSelectionHistory(snapshot, 0);
      delete oldEntry;
      break;
    }
    case kUndoDeleteNode:
      if (CNode__* found = FindNodeByNumber(state->m_nA)) {
        MarkViewsForFullRedraw(false);
        DeleteNode(found, true, true, 15);
      }
      break;
    case kUndoRestoreNode: {
      const bool loaded = state->LoadSnapshot(this, false);
      CNode__* parent = loaded ? FindNodeByNumber(state->m_nB) : nullptr;
      CNode__* top = loaded ? TopOf(state->m_pNode) : nullptr;
      // Only what may stand among a group's children goes back into the scene.
      if (!top || (!top->IsTransformGroup() && !top->IsChildNode())) {
        ReleaseLoaded(state);
        break;
      }
      if (!parent || !parent->FindAcceptingAncestor()) {
        // The parent is gone: the node comes back in the working group
        // rather than being dropped with its snapshot.
        parent = m_pWorkingGroup ? static_cast<CNode__*>(m_pWorkingGroup) : GetGroundGroup();
        if (!parent) {
          ReleaseLoaded(state);
          break;
        }
        state->m_nPlaceIndex = -1;
        AfxMessageBox("Warning: the group that held " + GetNodeLabel(state->m_pNode) +
                          " is no longer in the scene; the node was put back into the working group.",
                      MB_ICONEXCLAMATION);
      }
      CNode__* node = state->m_pNode;
      CNode__* entry = TopOf(node);
      // The node returns to its old place among its siblings.
      AttachEntryAt(entry, parent, state->m_nPlaceIndex);
      state->m_pNode = nullptr;
      CSceneWalker::WalkNumbersToPointers(this, entry);
      SelectNode(node, false);
      MarkViewsForFullRedraw(false);
      UpdateViewsForNode(node, 16);
      break;
    }
    case kUndoMaterialValues: {
      const bool loaded = state->LoadSnapshot(this, true);
      CNode__* material = loaded && IsMaterialPosition(state->m_nA) ? GetMaterialAt(state->m_nA) : nullptr;
      if (material && state->m_pNode->m_nNodeKind == kNodeMaterial) {
        RecordNodeEdit(nullptr, material, false);
        static_cast<CMaterial*>(material)->CopyFrom(static_cast<CMaterial*>(state->m_pNode));
        material->m_bModified = 1;
        RecordNodeEdit(material, nullptr, false);
        RefreshPropertySheet();
      }
      ReleaseLoaded(state);
      break;
    }
    case kUndoRemoveMaterial: {
      CNode__* material = IsMaterialPosition(state->m_nA) ? GetMaterialAt(state->m_nA) : nullptr;
      if (!material) break;
      // The last material, or one in use, stays.
      CMapPtrToPtr used;
      CSceneWalker walker(this, SceneWalkOp::MarkReferencedMaterials, 0);
      walker.m_map = &used;
      walker.Walk(nullptr);
      void* value = nullptr;
      if (GetMaterialCount() > 1 && !used.Lookup(material, value)) RecordNodeDelete(material);
      break;
    }
    case kUndoRestoreMaterial: {
      const bool loaded = state->LoadSnapshot(this, true);
      CNode__* material = loaded ? state->m_pNode : nullptr;
      if (!material || material->m_nNodeKind != kNodeMaterial) {
        ReleaseLoaded(state);
        break;
      }
      state->m_pNode = nullptr;
      POSITION before = IsMaterialPosition(state->m_nA) ? m_Materials.FindIndex(state->m_nA) : nullptr;
      if (before)
        m_Materials.InsertBefore(before, material);
      else
        m_Materials.AddTail(material);
      RecordNodeCreate(material);
      break;
    }
    case 7:
    case 8:
    case 9:
    case kUndoMeshFull: {
      CNode__* shape = FindNodeByNumber(state->m_nA);
      if (shape && shape->AsShape() && m_pPanels) {
        if (!m_pPanels->HasMeshProcessor(shape)) {
          SetCurrentNode(shape);
          m_pPanels->StartMeshEditor(shape);
        } else {
          m_pPanels->LoadMeshSnapshot(shape, state->GetFileName(this, false), kind);
          RefreshPropertySheet();
        }
      }
      ReleaseLoaded(state);
      break;
    }
    case kUndoEndSkinEditor:
    case kUndoBeginSkinEditor: {
      CNode__* humanoid = FindNodeByNumber(state->m_nA);
      CHAnimHumanoid* subject = humanoid ? humanoid->AsHAnimHumanoid(false) : nullptr;
      if (!subject) break;
      if (kind == kUndoEndSkinEditor) {
        if (SkinEditorHumanoid() == subject) TerminateSkinEnvelopeEditor();
      } else if (!SkinEditorHumanoid()) {
        StartSkinEnvelopeEditor(subject);
        if (skinEnvelopeRecord) RestoreSkinEnvelopeState(state->m_IndexList);
      }
      break;
    }
    default:
      break;
  }

  if (kind == kUndoReplaceNode || kind == kUndoRestoreNode || kind == kUndoEndSkinEditor ||
      kind == kUndoBeginSkinEditor) {
    RestoreNodeAfterUndo(state->m_nA);
    if (sheet && m_pPanels->HasPropertySheet() && pageCode > 0) m_pPanels->SheetSetEditMode(pageCode);
  }
  if (m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetLoadFromNode();
}

void CVrmlDoc::Undo() {
  // A change still open on the current node is recorded first (as the
  // newest step), so that the replay never refills a step with it.
  if (m_pCurrentNode && !m_bUndoBusy) SetCurrentNode(nullptr);
  if (!CanUndo()) return;
  m_bUndoBusy = 1;
  m_nUndoMode = 1;
  ApplyUndoState(&m_pUndoList->StepAt(m_posUndo)->m_Before);
  m_pUndoList->GetPrev(m_posUndo);
  if (m_pPanels) m_pPanels->HistorySelectStep(m_pUndoList->StepAt(m_posUndo));
  EndReplay();
}

void CVrmlDoc::Redo() {
  if (m_pCurrentNode && !m_bUndoBusy) SetCurrentNode(nullptr);
  if (!CanRedo()) return;
  m_bUndoBusy = 1;
  m_nUndoMode = 2;
  if (m_posUndo)
    m_pUndoList->GetNext(m_posUndo);
  else
    m_posUndo = m_pUndoList->GetHeadPosition();
  CUndoRecord* step = m_pUndoList->StepAt(m_posUndo);
  if (m_pPanels) m_pPanels->HistorySelectStep(step);
  EndToolMode(!IsMeshKind(step->m_After.m_nKind));
  ApplyUndoState(&step->m_After);
  EndReplay();
}

void CVrmlDoc::EndReplay() {
  m_nUndoMode = 0;
  if (m_pPanels && m_pPanels->HasPropertySheet()) m_pPanels->SheetRestoreActivePage();
  if (m_pPanels) m_pPanels->TreeRefreshItems(nullptr, 0);
  m_bUndoBusy = 0;
  FindActiveBackground();
  RedrawAllViews(0);
  UpdateRedoSwitch();
}

void CVrmlDoc::TrimRedoTail() {
  if (!m_posUndo) {
    m_pUndoList->DeleteAllSteps();
  } else {
    while (!m_pUndoList->IsEmpty() && m_pUndoList->GetTailPosition() != m_posUndo) m_pUndoList->DeleteTailStep();
  }
  UpdateRedoSwitch();
}

void CVrmlDoc::ClearUndoHistory() {
  m_pUndoList->DeleteAllSteps();
  m_posUndo = nullptr;
  UpdateRedoSwitch();
}

void CVrmlDoc::JumpToHistoryStep(CUndoRecord* step) {
  if (step && step == m_pUndoList->StepAt(m_posUndo)) return;
  if (!m_posUndo && !step) return;
  bool ahead = false;
  for (POSITION pos = m_posUndo ? m_posUndo : m_pUndoList->GetHeadPosition(); pos && step;)
    if (m_pUndoList->GetNextStep(pos) == step) ahead = true;
  if (!m_posUndo && !ahead) return;
  // Each replay moves the position by one step; the count bounds the loop.
  for (INT_PTR guard = m_pUndoList->GetCount(); guard >= 0; --guard) {
    if (m_pUndoList->StepAt(m_posUndo) == step) return;
    if (ahead) {
      if (!CanRedo()) return;
      Redo();
    } else {
      if (!CanUndo()) return;
      Undo();
    }
  }
}

void CVrmlDoc::OnEditUndo() { Undo(); }

void CVrmlDoc::OnUpdateEditUndo(CCmdUI* pCmdUI) {
  if (SettleCommonCommandState(pCmdUI)) return;
  pCmdUI->Enable(CanUndo());
}

void CVrmlDoc::OnEditRedo() { Redo(); }

// The switch of the setters' tolerance keeps its value while a simulation
// runs or while Redo is the sticky tool mode's command.
void CVrmlDoc::OnUpdateEditRedo(CCmdUI* pCmdUI) {
  if (SettleCommonCommandState(pCmdUI)) return;
  const bool enabled = CanRedo();
  pCmdUI->Enable(enabled);
  g_nRedoAvailable = enabled ? 1 : 0;
}
