// The whole-scene passes that the export runs before it writes: changed
// flags, unique DEF names, H-Anim names, names of ROUTE ends and Inlines,
// the group export marks, the keyboard-sensor and layering checks, the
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

namespace {

// The map that the two DEF-name walks share; the first walk only collects
// the names outside the subtree, the second makes the subtree's unique.
struct DefNameMap {
  CMapStringToPtr names;
  bool rename = false;
  bool changed = false;
};

void AddUniqueSuffix(CString& name, int attempt) {
  if (attempt > 5000) {
    name += static_cast<char>('a' + (attempt * 7919) % 26);
    return;
  }
  if (name.IsEmpty()) name = "A";
  char c = name[name.GetLength() - 1];
  if (c < '0' || c > '9') {
    name += '0';
  } else if (c < '9') {
    name.SetAt(name.GetLength() - 1, char(c + 1));
  } else if (name.GetLength() > 3 && name[name.GetLength() - 2] >= '0' && name[name.GetLength() - 2] < '9') {
    name.SetAt(name.GetLength() - 2, char(name[name.GetLength() - 2] + 1));
    name.SetAt(name.GetLength() - 1, '0');
  } else {
    name.SetAt(name.GetLength() - 1, '1');
    name += '0';
  }
}

bool IsMaterialPair(CNode__* a, CNode__* b) {
  auto studio = [](CNode__* n) { return n->m_nNodeKind == kNodeMaterial; };
  auto generic = [](CNode__* n) { return n->AsGenericNodeOfType("Material") != nullptr; };
  return (studio(a) && generic(b)) || (studio(b) && generic(a));
}

// Every child the node reports, in order.
template <class F>
void ForEachReportedChild(CNode__* node, F f) {
  CNodeListItem item(nullptr, 0);
  for (int i = 0; node->GetChildAt(i, &item); ++i)
    if (item.m_pNode) f(item.m_pNode);
}

}  // namespace

void CVrmlDoc::MarkAllNodesChanged(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::MarkChanged, 0);
  walker.Walk(start);
  for (POSITION pos = m_Materials.GetHeadPosition(); pos;)
    static_cast<CNode__*>(m_Materials.GetNext(pos))->m_bModified = 1;
}

void CVrmlDoc::RenameWithMap(CNode__* node, void* map) {
  auto* names = static_cast<DefNameMap*>(map);
  if (!names || !node || (node->m_nFlags2 & kNodeFlag2Internal)) return;
  ForEachReportedChild(node, [&](CNode__* child) {
    if (child->m_strDefName.IsEmpty()) return;
    if (!names->rename) {
      void* holder = nullptr;
      if (!names->names.Lookup(child->m_strDefName, holder)) names->names.SetAt(child->m_strDefName, child);
      return;
    }
    bool changed = MakeValidDefName(child->m_strDefName);
    void* holder = nullptr;
    for (int attempt = 0; names->names.Lookup(child->m_strDefName, holder) && holder && holder != child; ++attempt) {
      if (IsMaterialPair(static_cast<CNode__*>(holder), child)) break;
      AddUniqueSuffix(child->m_strDefName, attempt);
      changed = true;
    }
    names->names.SetAt(child->m_strDefName, child);
    if (changed) {
      names->changed = true;
      if (child->m_nNodeKind >= 1 && child->m_nNodeKind < kNodeKindCount) ++m_NameCounters[child->m_nNodeKind];
    }
  });
}

bool CVrmlDoc::MakeDefNamesUnique(CNode__* subtree) {
  if (!subtree) subtree = m_pRootGroup;
  if (!subtree) return false;
  DefNameMap map;
  for (POSITION pos = m_Materials.GetHeadPosition(); pos;) {
    auto* material = static_cast<CNode__*>(m_Materials.GetNext(pos));
    if (!material->m_strDefName.IsEmpty()) map.names.SetAt(material->m_strDefName, material);
  }
  CSceneWalker outside(this, SceneWalkOp::NameNodes, reinterpret_cast<std::intptr_t>(subtree));
  outside.m_map = &map;
  outside.Walk(nullptr);
  map.rename = true;
  CSceneWalker inside(this, SceneWalkOp::MakeDefNameUnique, 0);
  inside.m_map = &map;
  inside.Walk(subtree);
  // The root itself is no one's reported child: its name is made valid.
  if (MakeValidDefName(subtree->m_strDefName)) map.changed = true;
  return map.changed;
}

void CVrmlDoc::RenameHAnimNodes(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::RenameHAnimNodes, 0);
  walker.Walk(start);
}

void CVrmlDoc::AssignDefaultName(CNode__* node) {
  if (!node) return;
  int k = node->m_nNodeKind;
  if (k < 1 || k >= kNodeKindCount) return;
  int n = ++m_NameCounters[k];
  CString prefix = m_NamePrefixes[k];
  if (node->IsLODOrSwitch()) {
    prefix = "LOD";
  } else if (k == kNodeGroup || k == kNodeGeneric) {
    node->GetTypeName(prefix, 1);
  }
  if (prefix.IsEmpty()) prefix = "Node";
  node->m_strDefName.Format("%s%d", prefix.GetString(), n);
  MakeValidDefName(node->m_strDefName);
}

void CVrmlDoc::NameRoute(CNode__* route) {
  auto* r = route ? dynamic_cast<CRoute*>(route) : nullptr;
  if (!r) return;
  if (r->m_pFromNode && r->m_pFromNode->m_strDefName.IsEmpty()) AssignDefaultName(r->m_pFromNode);
  if (r->m_pToNode && r->m_pToNode->m_strDefName.IsEmpty()) AssignDefaultName(r->m_pToNode);
}

void CVrmlDoc::NameRouteEndsAndInlines(CNode__* start) {
  CSceneWalker walker(this, SceneWalkOp::NameRoutesAndInlines, 0);
  walker.Walk(start);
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
