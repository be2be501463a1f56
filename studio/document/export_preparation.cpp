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
  // The switch mark: groups that a sensor's entry shows or hides.
  CObList sensors;
  CollectNodesOfKind(kNodeSensor, sensors, start);
  for (POSITION pos = sensors.GetHeadPosition(); pos;) {
    auto* sensor = dynamic_cast<CSensor*>(static_cast<CNode__*>(sensors.GetNext(pos)));
    if (!sensor) continue;
    for (POSITION t = sensor->m_Triggers.GetHeadPosition(); t;) {
      auto* trigger = static_cast<CTrigger*>(sensor->m_Triggers.GetNext(t));
      if (trigger->m_nAction != 2 && trigger->m_nAction != 3) continue;
      if (CGroup* group = trigger->m_pTarget ? trigger->m_pTarget->AsGroup() : nullptr) group->m_nOptions |= 1u;
    }
  }
}

bool CVrmlDoc::SceneHasKeyboardSensor(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::FindSensorType3, 0);
  walker.m_result = 0;
  walker.Walk(start);
  return walker.m_result != 0;
}

int CVrmlDoc::CollectLayerPlacementErrors(CNode__* root, CString& messages) {
  CSceneWalker walker(this, SceneWalkOp::CheckLayers, 0);
  walker.Walk(root);
  if (walker.m_text.IsEmpty()) return 0;
  int count = 1;
  for (int i = walker.m_text.Find("\r\n\r\n"); i >= 0; i = walker.m_text.Find("\r\n\r\n", i + 4)) ++count;
  messages += walker.m_text + "\r\n\r\n";
  return count;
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
