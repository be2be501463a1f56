// Recording undo steps: the push of a new step (or, while a step is
// replayed, the hand-out of its opposite state), the recorders of node
// creation, deletion and edits with the edit bracket, the mesh-editor and
// skin-envelope steps, the node copies they keep, and the node numbers by
// which states name nodes.
#include <cmath>
#include <cstring>

#include "platform/mfc/carchive.h"
#include "platform/mfc/cfile.h"
#include "studio/document/document_panels.h"
#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/edit_tolerance.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/appearance.h"
#include "studio/scene/node_copy.h"
#include "studio/scene/part_items.h"

namespace {

// Runs one walker operation from start. SaveNodeNumbers and RestoreNodeNumbers both rely on the
// default value of 1.
void Walk(CVrmlDoc* doc, SceneWalkOp op, CNode__* start, std::int32_t value = 1) {
  CSceneWalker walker(doc, op, 0);
  walker.m_value = value;
  walker.Walk(start);
}

// The bytes the snapshot records of one node alone (its parent link left
// out), for telling whether a node still equals its edit copy.
bool SnapshotBytes(CVrmlDoc* doc, CNode__* node, CByteArray& out) {
  // The parent is unhooked while writing, because the live node hangs in the scene and its edit
  // copy does not; it is put back below, also after a CException.
  CNode__* parent = node->GetParent();
  node->SetParent(nullptr);
  // Snapshot mode is switched on for this one write. The earlier values are kept rather than
  // assumed to be 0, so a call made inside another snapshot leaves that one's mode intact.
  const std::int32_t saved = doc->m_nUndoSnapshot, savedValue = doc->m_nUndoSnapshotValue;
  doc->m_nUndoSnapshot = 1;
  doc->m_nUndoSnapshotValue = 1;
  bool ok = true;
  try {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.m_pDocument = doc;
    ar.WriteObject(node);
    // Closing flushes the archive's buffer into the memory file; the length read before that could
    // be short.
    ar.Close();
    const ULONGLONG length = file.GetLength();
    out.SetSize(static_cast<INT_PTR>(length));
    file.SeekToBegin();
    if (length) file.Read(out.GetData(), static_cast<UINT>(length));
  } catch (const CException&) {
    ok = false;
  }
  doc->m_nUndoSnapshot = saved;
  doc->m_nUndoSnapshotValue = savedValue;
  node->SetParent(parent);
  return ok;
}

}  // namespace

// Refreshes the global copy of CanRedo, which RecordNodeEdit reads. It has to run after a change
// to the step list or to m_posUndo.
void CVrmlDoc::UpdateRedoSwitch() { g_nRedoAvailable = CanRedo() ? 1 : 0; }

// m_posUndo stands on the step that undo would take next; null means that no step is left to undo.
bool CVrmlDoc::CanUndo() const { return m_posUndo && !m_pUndoList->IsEmpty(); }

// With three steps and m_posUndo on the second, the third can be redone. A null m_posUndo in a
// filled list also differs from the tail, so then the whole list can be redone.
bool CVrmlDoc::CanRedo() const { return !m_pUndoList->IsEmpty() && m_posUndo != m_pUndoList->GetTailPosition(); }

// A negative number draws a fresh one: with the counter at 5, the name is made for 5 and the
// counter moves to 6. CUndoState::GetFileName notes the counter just before such a call, so the
// two must stay in step.
CString CVrmlDoc::MakeUndoFileName(int number) {
  if (number < 0) number = m_nSnapshotCounter++;
  return GetSnapshotFileName(number);
}

// Returns the state that the caller must fill, or null when a replay has no current step, so
// callers check it. The state belongs to its step in the list and must not be deleted by the
// caller.
CUndoState* CVrmlDoc::PushUndoRecord(int image, int selectedImage, int stepKind) {
  SetModifiedFlag(TRUE);
  if (m_nUndoMode == 1 || m_nUndoMode == 2) {
    CUndoRecord* current = m_pUndoList->IsEmpty() ? nullptr : m_pUndoList->StepAt(m_posUndo);
    if (!current) return nullptr;
    // Undoing (mode 1) fills the step's after state, so that it can be redone; redoing (mode 2)
    // fills the before state again. No step is added in either case.
    CUndoState* opposite = m_nUndoMode == 1 ? &current->m_After : &current->m_Before;
    opposite->ClearContents();
    return opposite;
  }
  // A null position in a filled list means that every step has been undone, so a new step makes
  // all of them obsolete.
  if (!m_posUndo && !m_pUndoList->IsEmpty())
    m_pUndoList->DeleteAllSteps();
  else
    TrimRedoTail();
  auto* step = new CUndoRecord(&m_pPanels, image, selectedImage, stepKind);
  m_posUndo = m_pUndoList->AddTailStep(step);
  if (m_pPanels) m_pPanels->HistorySelectStep(step);
  UpdateRedoSwitch();
  return &step->m_Before;
}

// Undoing a creation is a deletion, so the state only names the node, by serial number or, for a
// material, by palette index. No copy is stored, since the node itself is in the scene.
void CVrmlDoc::RecordNodeCreate(CNode__* node) {
  if (!node) return;
  CUndoState* s = PushUndoRecord(node->GetTreeImage(0), node->GetTreeImage(1), 2);
  if (!s) return;
  if (node->m_nNodeKind == kNodeMaterial) {
    s->m_nKind = kUndoRemoveMaterial;
    s->m_nA = GetMaterialIndex(node);
  } else {
    s->m_nKind = kUndoDeleteNode;
    s->m_nA = node->m_nSerial;
  }
  s->StoreSnapshot(nullptr, this);
  CString text = "Create Node: " + GetNodeLabel(node);
  s->SetText(text);
}

// Takes the node out of the document and hands it to the undo state. The pointer must not be used
// after the call, because StoreSnapshot deletes the node once its file is written.
void CVrmlDoc::RecordNodeDelete(CNode__* node) {
  if (!node) return;
  CUndoState* s = PushUndoRecord(node->GetTreeImage(0), node->GetTreeImage(1), 3);
  if (!s) {
    // Nothing records the deletion: the node (with its carrier) goes now.
    if (node->m_nNodeKind == kNodeMaterial) {
      if (POSITION pos = m_Materials.Find(node)) m_Materials.RemoveAt(pos);
      delete node;
      return;
    }
    CNode__* entry = PlaceEntryOf(node);
    DetachEntry(entry);
    delete entry;
    return;
  }
  // The label is read now, while the node still exists.
  CString text = "Delete Node: " + GetNodeLabel(node);
  s->SetText(text);
  if (node->m_nNodeKind == kNodeMaterial) {
    // The position before the removal, so that undo puts it back in place.
    s->m_nKind = kUndoRestoreMaterial;
    s->m_nA = GetMaterialIndex(node);
    if (POSITION pos = m_Materials.Find(node)) m_Materials.RemoveAt(pos);
    s->StoreSnapshot(node, this);
    return;
  }
  CNode__* entry = PlaceEntryOf(node);
  CNode__* parent = entry->GetParent();
  if (entry != node && !parent) {
    // A carried node whose carrier stands nowhere: nothing to take out.
    return;
  }
  // Parent and index are taken before DetachEntry, which ends the link they are read from. A
  // parent number of 0 means that there was none.
  s->m_nB = parent ? parent->m_nSerial : 0;
  s->m_nPlaceIndex = PlaceIndexOf(entry);
  DetachEntry(entry);
  // Pointers to other nodes become serial numbers before storing, since those nodes may be
  // replaced by the time the subtree returns.
  CSceneWalker::WalkPointersToNumbers(this, entry);
  s->m_nKind = kUndoRestoreNode;
  s->m_nA = node->m_nSerial;
  s->StoreSnapshot(entry, this);
}

// Closes the edit of finish and opens one on begin; either may be null. A step arises only if the
// pending copy belongs to finish and finish was modified since its copy was made.
void CVrmlDoc::RecordNodeEdit(CNode__* finish, CNode__* begin, bool subStep) {
  if (finish && m_pEditSnapshot && finish->GetParent() != static_cast<CNode__*>(m_pRootGroup)) {
    // The copy may be wrapped in a carrier group, so the node inside is the one compared by serial
    // number.
    CNode__* copy = m_pEditSnapshot->ResolveLinkedNode();
    if (copy->m_nSerial == finish->m_nSerial) {
      if (finish->m_bModified) {
        CUndoState* s = PushUndoRecord(finish->GetTreeImage(0), finish->GetTreeImage(1), 1);
        if (s) {
          if (finish->m_nNodeKind == kNodeMaterial) {
            s->m_nKind = kUndoMaterialValues;
            s->m_nA = GetMaterialIndex(finish);
            s->StoreSnapshot(m_pEditSnapshot, this);
          } else {
            s->m_nKind = kUndoReplaceNode;
            s->m_nA = finish->m_nSerial;
            s->m_nB = m_nEditSnapshotPlace;
            s->m_nPlaceIndex = m_nEditSnapshotIndex;
            s->StoreSnapshot(m_pEditSnapshot, this, true);
          }
          // The state has taken over the copy; without this reset, DiscardEditSnapshot below would
          // delete it a second time.
          m_pEditSnapshot = nullptr;
          // A replayed state keeps its text through ClearContents, so only a state without text
          // gets one.
          if (s->m_strText.IsEmpty()) {
            CString text = "Edit Node: " + GetNodeLabel(finish);
            if (const char* detail = finish->GetEditDescription(s)) text += detail;
            if (subStep) text = "    " + text;
            s->SetText(text);
          }
        }
        finish->SetModified(0);
      } else if (g_nRedoAvailable && m_nUndoMode == 0) {
        // A change below the coarse tolerance of a redo-able document is
        // stored without a step; the document still counts as modified, so
        // that closing it asks before the change is lost.
        CNode__* live = m_pEditSnapshot != copy ? static_cast<CNode__*>(CarrierOf(finish)) : finish;
        CByteArray now, before;
        if (live && SnapshotBytes(this, live, now) && SnapshotBytes(this, m_pEditSnapshot, before) &&
            (now.GetSize() != before.GetSize() ||
             std::memcmp(now.GetData(), before.GetData(), static_cast<size_t>(now.GetSize())) != 0)) {
          m_bUnrecordedEdit = 1;
          SetModifiedFlag(TRUE);
        }
      }
    }
  }
  // Reached on every path, so an unused copy is freed before a new one is made.
  DiscardEditSnapshot();
  if (begin) {
    if (m_nUndoMode == 0) begin->SaveEditState(this);
    m_pEditSnapshot = CopyNodeForUndo(begin, &m_nEditSnapshotPlace);
    CNode__* entry = PlaceEntryOf(begin);
    // A carrier without a parent has no place among children, hence -1.
    m_nEditSnapshotIndex = entry == begin || entry->GetParent() ? PlaceIndexOf(entry) : -1;
    begin->m_bModified = 0;
  }
}

// Copy, place and index describe one pending edit and are reset together.
void CVrmlDoc::DiscardEditSnapshot() {
  delete m_pEditSnapshot;
  m_pEditSnapshot = nullptr;
  m_nEditSnapshotPlace = 0;
  m_nEditSnapshotIndex = -1;
}

// Returns a detached copy that the caller owns, or null. placeSerial receives the parent's number,
// or 0 for a material or a node without a parent.
CNode__* CVrmlDoc::CopyNodeForUndo(CNode__* node, std::int32_t* placeSerial) {
  if (placeSerial) *placeSerial = 0;
  if (!node) return nullptr;
  if (node->m_nNodeKind == kNodeMaterial) {
    auto* copy = new CMaterial(static_cast<CMaterial*>(node));
    copy->SetParent(nullptr);
    return copy;
  }
  // A group's children stay with it in the scene (the snapshot leaves them
  // out), so a group is copied without them.
  CNode__* copy = CloneNode(node, nullptr, node->m_nNodeKind == kNodeGroup ? kCopyShallowGroup : 0);
  if (!copy) return nullptr;
  // The copy shares the original's serial number, by which RecordNodeEdit matches the two.
  copy->m_nSerial = node->m_nSerial;
  CSceneWalker::WalkPointersToNumbers(this, copy);
  CNode__* result = copy;
  CNode__* place = node->GetParent();
  // A carried node is copied together with its carrier's matrix and settings. Its place is then
  // the carrier's parent, because the carrier is the entry that stands there.
  if (CGroup* carrier = CarrierOf(node)) {
    CGroup* wrapper = NewGroupForNode(carrier->m_Matrix, nullptr, copy, carrier);
    wrapper->CopyFrom(carrier);
    // The carrier's IS bindings (inside a PROTO body) come back with it.
    if (!wrapper->m_pIsList) wrapper->m_pIsList = CopyIsConnectList(carrier->m_pIsList, nullptr);
    result = wrapper;
    place = carrier->GetParent();
  }
  if (placeSerial && place) *placeSerial = place->m_nSerial;
  result->SetParent(nullptr);
  return result;
}

void CVrmlDoc::RecordSkinEditorStep(CNode__* envelopeNode, bool entering) {
  CNode__* linked = envelopeNode ? envelopeNode->GetLinkedNode() : nullptr;
  if (!linked) return;
  // The state holds the opposite action: entering the editor is undone by ending it, and leaving
  // it by beginning it again.
  const int kind = entering ? kUndoEndSkinEditor : kUndoBeginSkinEditor;
  CUndoState* s = PushUndoRecord(envelopeNode->GetTreeImage(0), envelopeNode->GetTreeImage(1), kind);
  if (!s) return;
  s->m_nKind = kind;
  s->m_nA = linked->m_nSerial;
  s->StoreSnapshot(nullptr, this);
  if (entering) {
    s->SetText("Entering Skin Envelope Editor: " + GetNodeLabel(envelopeNode));
  } else {
    // Reopening the editor needs the envelope state, so it is saved on leaving only.
    SaveSkinEnvelopeState(s->m_IndexList);
    s->SetText("Terminate Skin Envelope Editor: " + GetNodeLabel(envelopeNode));
  }
  DiscardEditSnapshot();
}

// Returns the name of a newly numbered snapshot file, which is not written here. An empty string
// means that nothing is recorded: no shape, no mesh processor for it, or no state to fill.
CString CVrmlDoc::RecordMeshEditStep(CNode__* faceSet, int stepKind) {
  CNode__* shape = faceSet ? faceSet->GetParent() : nullptr;
  if (!shape || !shape->AsShape() || !m_pPanels || !m_pPanels->HasMeshProcessor(shape)) return CString();
  CUndoState* s = PushUndoRecord(shape->GetTreeImage(0), shape->GetTreeImage(1), stepKind);
  if (!s) return CString();
  s->m_nA = shape->m_nSerial;
  s->m_nKind = stepKind;
  delete s->m_pNode;
  s->m_pNode = nullptr;
  if (s->m_strText.IsEmpty()) {
    CString text = stepKind == kUndoMeshFull ? "    IFS Editor Full; Node: " : "    IFS Editor; Node: ";
    text += GetNodeLabel(shape);
    if (const char* detail = shape->GetEditDescription(s)) text += detail;
    s->SetText(text);
  }
  return s->GetFileName(this, true);
}

void CVrmlDoc::RestoreNodeAfterUndo(std::int32_t serial) {
  CNode__* node = FindNodeByNumber(serial);
  if (!node) return;
  SetCurrentNode(node);
  node->RestoreEditState(this);
  // Cleared last, so that restoring the node is not taken for a user's edit by the next
  // RecordNodeEdit.
  node->m_bModified = 0;
}

std::int32_t CVrmlDoc::NumberNodes(CNode__* start, std::int32_t first) { return NumberSubtree(start, first); }

void CVrmlDoc::NumberChildren(CNode__* node, std::int32_t& counter) { NumberPartEntries(this, node, counter); }

CNode__* CVrmlDoc::FindChildWithNumber(CNode__* node, std::int32_t number) {
  return FindPartWithNumber(this, node, number);
}

// Numbers below 1 name no node, so a stored 0, as for a missing parent, gives null without a
// search.
CNode__* CVrmlDoc::FindNodeByNumber(std::int32_t number, CNode__* start) {
  return number < 1 ? nullptr : FindNodeBySerial(start, number);
}

CNode__* CVrmlDoc::FindChildByNumber(std::int32_t number) {
  if (number < 1) return nullptr;
  CSceneWalker walker(this, SceneWalkOp::FindByDocNumber, 0);
  walker.m_value = number;
  walker.Walk(nullptr);
  return walker.m_found;
}

void CVrmlDoc::SaveNodeNumbers(CNode__* start) { Walk(this, SceneWalkOp::SaveSerialNumbers, start); }

void CVrmlDoc::RestoreNodeNumbers(CNode__* start) { Walk(this, SceneWalkOp::RestoreSerialNumbers, start); }
