// The whole-scene passes that the export runs before it writes: changed
// flags, the group export marks, the keyboard-sensor and layering checks, the
// component flags of the head, and the collectors of reference targets and
// of nodes by kind. Each is a scene walk with its operation code.
#include <cstring>

#include "platform/mfc/cmaps.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/part_items.h"
#include "studio/scene/sensors_animation.h"

void CVrmlDoc::MarkAllNodesChanged(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::MarkChanged, 0);
  walker.Walk(start);
  for (POSITION pos = m_Materials.GetHeadPosition(); pos;)
    static_cast<CNode__*>(m_Materials.GetNext(pos))->m_bModified = 1;
}

void CVrmlDoc::ClearGroupExportMarks(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::ClearGroupMarks, 0);
  walker.Walk(start);
}

void CVrmlDoc::SetGroupExportMarks(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::MarkReferencedGroups, 0);
  walker.Walk(start);
  // The switch mark: groups that a behaviour entry shows or hides. The entry
  // routes to the "hide_switch_" Switch the mark makes the group writer put
  // around the group, so an animation's entries mark their targets as a
  // sensor's do (otherwise the ROUTE would name a node that is never
  // written).
  auto mark = [](CObList& entries) {
    for (POSITION t = entries.GetHeadPosition(); t;) {
      auto* trigger = static_cast<CTrigger*>(entries.GetNext(t));
      if (trigger->m_nAction != 2 && trigger->m_nAction != 3) continue;
      if (CGroup* group = trigger->m_pTarget ? trigger->m_pTarget->AsGroup() : nullptr) group->m_nOptions |= 1u;
    }
  };
  CObList owners;
  CollectNodesOfKind(kNodeSensor, owners, start);
  for (POSITION pos = owners.GetHeadPosition(); pos;)
    if (auto* sensor = dynamic_cast<CSensor*>(static_cast<CNode__*>(owners.GetNext(pos)))) mark(sensor->m_Triggers);
  owners.RemoveAll();
  CollectNodesOfKind(kNodeTProc, owners, start);
  for (POSITION pos = owners.GetHeadPosition(); pos;)
    if (auto* animation = dynamic_cast<CTProc*>(static_cast<CNode__*>(owners.GetNext(pos)))) mark(animation->m_Triggers);
}

bool CVrmlDoc::SceneHasKeyboardSensor(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::FindSensorType3, 0);
  walker.m_result = 0;
  walker.Walk(start);
  return walker.m_result != 0;
}

int CVrmlDoc::CollectLayerPlacementErrors(CNode__* root, CString& messages) {
  CSceneWalker walker(this, SceneWalkOp::CheckLayers, 0);
  walker.m_result = 0;
  walker.Walk(root);
  messages += walker.m_text;
  return walker.m_result;
}

bool CVrmlDoc::CheckLayerPlacement(CNode__* node, CString& message) {
  const bool layer = node->IsLayer2D() || node->IsLayer3D();
  if (!layer && !node->IsLayoutGroup()) return false;
  CNode__* top = m_pRootGroup ? m_pRootGroup->ResolveLinkedNode() : nullptr;
  // The messages name the node by its label.
  auto fail = [&](bool asLayer) {
    const CString label = GetNodeLabel(node);
    if (asLayer)
      message.Format("Error: %s must be at the Root of the Scene", label.GetString());
    else
      message.Format("Error: %s must be a child of a Layer2D or a LayoutGroup", label.GetString());
    return true;
  };
  // Transforms, LODs and LOD levels are passed through; a layer must reach
  // the top of the scene, a LayoutGroup a Layer2D or LayoutGroup.
  for (CNode__* parent = node->GetParent(); parent; parent = parent->GetParent()) {
    const bool atTop = parent == m_pRootGroup || parent == top;
    if (layer && atTop) return false;
    if (!layer && (parent->IsLayer2D() || parent->IsLayoutGroup())) return false;
    if (atTop) break;
    CGroup* group = parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr;
    if (!group) continue;  // a PROTO body or another generic holder
    if (group->m_nSubtype == kGroupTransform || group->m_nSubtype == kGroupLOD || group->m_nSubtype == kGroupLODLevel)
      continue;
    return fail(layer);
  }
  if (layer) return false;  // a layer without parents is in place
  return fail(false);
}

int CVrmlDoc::GetSceneComponentFlags(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::ComponentFlags, 0);
  walker.m_flags = 0;
  walker.Walk(start);
  return walker.m_flags & 6;
}

void CVrmlDoc::CollectNodesOfKind(int kind, CObList& out, CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::CollectNodesOfKind, 0);
  walker.m_value = kind;
  walker.m_list = &out;
  walker.Walk(start);
}

void CVrmlDoc::CollectReferenceTargets(CNode__* root, CMapPtrToPtr& map) {
  CSceneWalker walker(this, SceneWalkOp::MapReferencedNodes, 0);
  walker.m_param5 = reinterpret_cast<std::intptr_t>(&map);
  walker.Walk(root);
}
