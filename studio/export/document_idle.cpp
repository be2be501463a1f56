// The document's idle work and small scene utilities: PROTO instances
// refreshed after their PROTO changed, the compaction of undo sub-steps, the
// LOD level for a viewer's distance, the repair of generic nodes' node
// fields, and the walks other subsystems run over the whole scene.
#include <cmath>

#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/undo_records.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

// Marking an instance may queue further PROTO names, so the work goes in rounds until the queue
// stays empty. The handled map ends it: with A queued, marking may queue B; if the round for B
// queues A again, A is passed over instead of looping for ever.
int CVrmlDoc::DoIdleWork() {
  // 1. PROTO instances of the PROTO names queued for refreshing. A name is
  // handled once per call; names queued meanwhile wait for the next round.
  CStudioApp* app = CStudioApp::Get();
  if (app && !app->m_protoNames.IsEmpty()) {
    CMapStringToPtr handled;
    bool found = false;
    while (!app->m_protoNames.IsEmpty()) {
      CStringList names;
      void* unused = nullptr;
      for (POSITION pos = app->m_protoNames.GetStartPosition(); pos;) {
        CString name;
        app->m_protoNames.GetNextAssoc(pos, name, unused);
        if (!handled.Lookup(name, unused)) {
          handled.SetAt(name, nullptr);
          names.AddTail(name);
        }
      }
      // The queue is emptied before the instances are marked, so that names queued by the marking
      // are kept for the next round.
      app->m_protoNames.RemoveAll();
      if (names.IsEmpty()) break;
      CObList instances;
      FindGenericNodes("ProtoInstance", instances);
      for (POSITION pos = instances.GetHeadPosition(); pos;) {
        auto* instance = static_cast<CGenericNode*>(instances.GetNext(pos));
        if (!names.Find(instance->GetFieldValueText("name"))) continue;
        instance->MarkEnclosingProtosChanged(true);
        instance->m_bProtoChanged = 1;
        found = true;
      }
    }
    if (found) UpdateAllViews(nullptr);
  }
  // 2. The live refresh of the current node's property pages comes with the
  // property sheet.
  return 0;
}

// Counts the runs of sub-steps in the undo list and, once there are more than four, folds the
// first run from the head into its first step. One call folds one run at most; the later runs keep
// their single steps.
void CVrmlDoc::CompactUndoSubSteps() {
  if (!m_pUndoList) return;
  auto isSubStep = [](CUndoRecord* step) {
    return step && !step->m_Before.m_strText.IsEmpty() && step->m_Before.m_strText[0] == ' ';
  };
  int runs = 0;
  POSITION firstRun = nullptr;
  CUndoRecord* previous = nullptr;
  for (POSITION pos = m_pUndoList->GetHeadPosition(); pos;) {
    POSITION at = pos;
    CUndoRecord* step = m_pUndoList->GetNextStep(pos);
    if (!isSubStep(step)) {
      previous = nullptr;
      continue;
    }
    // A run is a stretch of neighbouring sub-steps with the same m_nA, and a full step ends it.
    // Values 5, 5, 7 make two runs; 5, a full step and 5 make two as well.
    if (!previous || previous->m_Before.m_nA != step->m_Before.m_nA) {
      ++runs;
      if (!firstRun) firstRun = at;
    }
    previous = step;
  }
  if (runs <= 4 || !firstRun) return;
  CUndoRecord* first = m_pUndoList->StepAt(firstRun);
  first->m_Before.TrimText();
  POSITION pos = firstRun;
  m_pUndoList->GetNext(pos);
  while (pos) {
    POSITION at = pos;
    CUndoRecord* step = m_pUndoList->GetNextStep(pos);
    if (!isSubStep(step) || step->m_Before.m_nA != first->m_Before.m_nA) break;
    // The undo position never points at a removed step: it moves to the
    // step that now stands for the run. Steps after it (undone ones, kept
    // for redo) are left alone.
    const bool atUndoPosition = at == m_posUndo;
    // The step leaves the list and the history panel before it is deleted, so that neither is left
    // holding a dangling pointer.
    m_pUndoList->RemoveAt(at);
    if (m_pPanels) m_pPanels->HistoryRemoveStep(step);
    delete step;
    if (atUndoPosition) {
      m_posUndo = firstRun;
      break;
    }
  }
}

// Picks the child for the distance d from the viewer to the translation in matrix[9] to
// matrix[11]; both must be in the same space. The first level whose range exceeds d ends the
// search, and the child before it is chosen. With ranges 10, 20 and 50 on children 1 to 3, d = 5
// gives 0, d = 15 gives 1 and d = 60 gives 3. The ranges have to ascend for this.
int CGroup::UpdateLodLevel(const double* viewer, const double* matrix) {
  if (m_nSubtype != kGroupLOD || m_Children.IsEmpty() || !viewer || !matrix) return 0;
  double d = std::sqrt((viewer[0] - matrix[9]) * (viewer[0] - matrix[9]) + (viewer[1] - matrix[10]) * (viewer[1] - matrix[10]) +
                       (viewer[2] - matrix[11]) * (viewer[2] - matrix[11]));
  int count = static_cast<int>(m_Children.GetCount());
  int level = count - 1;
  int i = 0;
  for (POSITION pos = m_Children.GetHeadPosition(); pos; ++i) {
    CNode__* child = static_cast<CNode__*>(m_Children.GetNext(pos));
    // A child's range is the distance at which it begins, so child 0 needs none. Children that are
    // no LOD level are passed over but still count in i.
    if (i == 0 || !child) continue;
    CNode__* carried = child->ResolveLinkedNode();
    CGroup* item = carried ? carried->AsGroup() : nullptr;
    if (item && item->m_nSubtype == kGroupLODLevel && item->m_dRange > d) {
      level = i - 1;
      break;
    }
  }
  if (level < 0 || level >= count || level == m_nWhichChoice) return 0;
  SetWhichChoice(level);
  return level;
}

void CGenericNode::DropMismatchedNodeFields(CString* messages) {
  if (m_strNodeType.GetLength() <= 1 || m_strNodeType[0] < 'A' || m_strNodeType[0] > 'Z') return;
  CStudioApp* app = CStudioApp::Get();
  CMapStringToString* catalogue = app ? app->GetFieldCatalog() : nullptr;
  if (!catalogue) return;
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    POSITION at = pos;
    auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
    auto* single = dynamic_cast<CNodeField*>(field);
    auto* multiple = dynamic_cast<CNodeArrayField*>(field);
    if (!single && !multiple) continue;
    CString type;
    // The catalogue is keyed by type and field, as in Group:children, and a type that begins with
    // M means a multiple-node field. A field without an entry stays as it is.
    if (!catalogue->Lookup(m_strNodeType + ":" + field->m_strName, type) || type.IsEmpty()) continue;
    bool catalogueMultiple = type[0] == 'M';
    if (single && catalogueMultiple) {
      // The node moves into a multiple-node field of the same name.
      auto* replacement = new CNodeArrayField("MFNode", field->m_strName.GetString());
      replacement->m_nAccessType = field->m_nAccessType;
      if (single->m_pNode) replacement->m_Nodes.Add(single->m_pNode);
      // Cleared so that the old field no longer holds the node when it is deleted below; the
      // replacement has it now.
      single->m_pNode = nullptr;
      m_Fields.SetAt(at, replacement);
      delete single;
    } else if (multiple && !catalogueMultiple) {
      auto* replacement = new CNodeField("SFNode", field->m_strName.GetString());
      replacement->m_nAccessType = field->m_nAccessType;
      for (INT_PTR i = 0; i < multiple->m_Nodes.GetSize(); ++i) {
        auto* node = static_cast<CNode__*>(multiple->m_Nodes[i]);
        // The first node that is not null is kept and later ones are deleted: null, A, B keeps A
        // and deletes B with one warning.
        if (!replacement->m_pNode) {
          replacement->m_pNode = node;
        } else {
          if (messages)
            *messages += "Warning: " + m_strNodeType + "." + field->m_strName +
                         " holds one node; a further node was removed\r\n";
          delete node;
        }
      }
      multiple->m_Nodes.RemoveAll();
      m_Fields.SetAt(at, replacement);
      delete multiple;
    }
  }
}

void CVrmlDoc::CleanUpGenericNode(CNode__* generic) {
  if (CGenericNode* node = generic ? generic->AsGenericNode() : nullptr) node->DropMismatchedNodeFields();
}

// Walks the whole scene with the node's parent as argument and the value in m_index. The two
// RecordNodeEdit calls bracket the walk for the node that was current at the start; without a
// current node neither is made.
void CVrmlDoc::ApplyWalk63(CNode__* node, int value) {
  if (!node) return;
  CNode__* current = m_pCurrentNode;
  if (current) RecordNodeEdit(nullptr, current, false);
  CSceneWalker walker(this, SceneWalkOp::SpineKeyPass, reinterpret_cast<std::intptr_t>(node->GetParent()));
  walker.m_index = value;
  walker.Walk(nullptr);
  if (current) RecordNodeEdit(current, nullptr, false);
}

void CVrmlDoc::ApplyWalk64(CNode__* node, int value) {
  if (!node) return;
  CNode__* current = m_pCurrentNode;
  if (current) RecordNodeEdit(nullptr, current, false);
  CSceneWalker walker(this, SceneWalkOp::SpineKeyPass2, reinterpret_cast<std::intptr_t>(node->GetParent()));
  walker.m_index = value;
  walker.Walk(nullptr);
  if (current) RecordNodeEdit(current, nullptr, false);
}

void CVrmlDoc::ApplyWalk94() {
  CSceneWalker walker(this, SceneWalkOp::MarkProximityGroups, 0);
  walker.Walk(nullptr);
}

void CVrmlDoc::TrimAnimationKeyData() {
  CSceneWalker walker(this, SceneWalkOp::TrimAnimationKeyData, 0);
  walker.Walk(nullptr);
}
