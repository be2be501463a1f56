// DEF names and name counters: default names from the per-type prefixes and
// counters, the unique-name passes of paste, merge and export, the recount
// after a world file is read, the names of H-Anim characters, the look-ups
// by DEF name and the names of ROUTE ends.
#include <cstring>
#include <vector>

#include "platform/mfc/cmaps.h"
#include "studio/document/document_panels.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/part_items.h"

namespace {

// The map that the two DEF-name walks share; the first walk only collects
// the names outside the subtree, the second makes the subtree's unique.
struct DefNameMap {
  CMapStringToPtr names;
  CUniqueNameResume resume;
  bool rename = false;
  bool changed = false;
};

bool IsMaterialPair(CNode__* a, CNode__* b) {
  auto studio = [](CNode__* n) { return n->m_nNodeKind == kNodeMaterial; };
  auto generic = [](CNode__* n) { return n->AsGenericNodeOfType("Material") != nullptr; };
  return (studio(a) && generic(b)) || (studio(b) && generic(a));
}

// Every child the node reports, in order; stops when f returns true.
template <class F>
CNode__* FindReportedChild(CNode__* node, F f) {
  CNodeListItem item(nullptr, 0);
  for (int i = 0; node->GetChildAt(i, &item); ++i)
    if (item.m_pNode && f(item.m_pNode)) return item.m_pNode;
  return nullptr;
}

}  // namespace

int CNode__::GetNameTypeIndex() {
  if (m_nNodeKind == kNodeShape)
    if (CNode__* geometry = GetShapeGeometry()) return geometry->m_nNodeKind;
  return m_nNodeKind;
}

void AddUniqueSuffix(CString& name, int attempt) {
  if (attempt > 5000) {
    // Counting has not found a free name: a random letter breaks the run.
    name += static_cast<char>('a' + static_cast<int>(25.99 * PseudoRandom()));
    return;
  }
  if (name.IsEmpty()) name = "A";
  const int n = name.GetLength();
  const char c = name[n - 1];
  if (c < '0' || c > '9') {
    name += '0';
  } else if (c < '9') {
    name.SetAt(n - 1, char(c + 1));
  } else if (n > 3 && name[n - 2] >= '0' && name[n - 2] < '9') {
    name.SetAt(n - 2, char(name[n - 2] + 1));
    name.SetAt(n - 1, '0');
  } else {
    name.SetAt(n - 1, '1');
    name += '0';
  }
}

bool CVrmlDoc::MakeNameUnique(CString& name, CNode__* node, CMapStringToPtr* map, CUniqueNameResume* resume) {
  if (name.IsEmpty()) return false;
  bool changed = MakeValidDefName(name);
  if (!map) return changed;
  void* holder = nullptr;
  if (!map->Lookup(name, holder) || !holder || holder == node) {
    map->SetAt(name, node);
    return changed;
  }
  // Every name of the suffix sequence up to the last one handed out for
  // this name is taken already (names only join the map during a pass), so
  // a later node of the same name carries on from there: thousands of equal
  // names stay linear. A material may share its name with its generic twin
  // at any step, so materials always walk the whole sequence.
  const CString start = name;
  const bool material = node->m_nNodeKind == kNodeMaterial || node->AsGenericNodeOfType("Material");
  int attempt = 0;
  if (resume && !material) {
    auto found = resume->find(std::string(start.GetString()));
    if (found != resume->end()) {
      name = found->second.first.c_str();
      attempt = found->second.second;
    }
  }
  for (; map->Lookup(name, holder) && holder && holder != node; ++attempt) {
    if (IsMaterialPair(static_cast<CNode__*>(holder), node)) break;
    AddUniqueSuffix(name, attempt);
    changed = true;
  }
  if (resume && !material) (*resume)[std::string(start.GetString())] = {std::string(name.GetString()), attempt};
  map->SetAt(name, node);
  if (changed) {
    if (m_pPanels && m_pPanels->HasSceneTree()) m_pPanels->TreeRefreshItems(node, 0);
    const int k = node->GetNameTypeIndex();
    if (k >= 1 && k < kNodeKindCount) ++m_NameCounters[k];
  }
  return changed;
}

void CVrmlDoc::RenameWithMap(CNode__* node, void* map) {
  auto* names = static_cast<DefNameMap*>(map);
  if (!names || !node || (node->m_nFlags2 & kNodeFlag2Internal)) return;
  FindReportedChild(node, [&](CNode__* child) {
    if (child->m_strDefName.IsEmpty()) return false;
    if (!names->rename) {
      void* holder = nullptr;
      if (!names->names.Lookup(child->m_strDefName, holder)) names->names.SetAt(child->m_strDefName, child);
    } else if (MakeNameUnique(child->m_strDefName, child, &names->names, &names->resume)) {
      names->changed = true;
    }
    return false;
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

void CVrmlDoc::AssignDefaultName(CNode__* node) {
  if (!node) return;
  const int k = node->GetNameTypeIndex();
  if (k < 1 || k >= kNodeKindCount) return;
  const int n = ++m_NameCounters[k];
  CString prefix = m_NamePrefixes[k];
  if (node->IsLODOrSwitch()) {
    prefix = "LOD";
  } else if (node->m_nNodeKind == kNodeGroup) {
    node->GetTypeName(prefix, 1);
  } else if (CGenericNode* generic = node->AsGenericNode()) {
    prefix = generic->m_strNodeType;
  }
  node->m_strDefName.Format("%s%d", prefix.GetString(), n);
}

void CVrmlDoc::RecountNameCounters() {
  for (std::int32_t& counter : m_NameCounters) counter = 0;
  CSceneWalker walker(this, SceneWalkOp::UpdateNameCounters, 0);
  walker.Walk(nullptr);
}

// ---- H-Anim names ----

bool SetHAnimNodeName(CNode__* node, const char* name) {
  if (!node) return false;
  if (CHAnimJoint* joint = node->AsHAnimJoint(true)) return joint->SetName(name) != 0;
  if (auto* site = dynamic_cast<CHAnimSite*>(node->AsHAnimSite(true))) return site->SetName(name) != 0;
  if (CHAnimHumanoid* humanoid = node->AsHAnimHumanoid(true)) return humanoid->SetName(name) != 0;
  if (auto* segment = dynamic_cast<CHAnimSegment*>(node->AsHAnimSegment(true))) return segment->SetName(name) != 0;
  return false;
}

void CNode__::ApplyHAnimDefName(const CString& prefix) {
  const char* h = GetHAnimName();
  if (!h || !*h) return;
  if (AsHAnimSegment(true) || AsHAnimSite(true)) {
    SetDefName(prefix + h);
  } else if (AsHAnimJoint(true) || AsHAnimHumanoid(true)) {
    CNode__* linked = GetLinkedNode();
    if (!linked) return;
    linked->SetDefName(CString("childof_") + prefix + h);
    SetDefName(prefix + h);
  }
}

void CNode__::ApplyHumanoidDefName() {
  for (CNode__* n = GetParent(); n; n = n->GetParent())
    if (CHAnimHumanoid* humanoid = n->AsHAnimHumanoid(true)) {
      ApplyHAnimDefName(humanoid->m_strNamePrefix);
      return;
    }
}

bool CVrmlDoc::MakeHAnimNamesUnique(CNode__* start) {
  CObList humanoids;
  CSceneWalker collect(this, SceneWalkOp::CollectHumanoids, 0);
  collect.m_list = &humanoids;
  collect.Walk(start);
  // Without a humanoid nothing below is renamed; the names the walk met
  // tell whether a later H-Anim pass has anything to do.
  if (humanoids.IsEmpty()) return collect.m_result != 0;
  if (humanoids.GetCount() >= 2) {
    CMapStringToPtr used;
    for (POSITION pos = humanoids.GetHeadPosition(); pos;) {
      auto* humanoid = static_cast<CHAnimHumanoid*>(static_cast<CNode__*>(humanoids.GetNext(pos)));
      CString prefix = humanoid->m_strNamePrefix;
      MakeValidDefName(prefix);
      void* holder = nullptr;
      for (int attempt = 0; used.Lookup(prefix, holder); ++attempt) AddUniqueSuffix(prefix, attempt);
      humanoid->SetNamePrefix(prefix);
      used.SetAt(prefix, humanoid);
    }
  }
  for (POSITION pos = humanoids.GetHeadPosition(); pos;) {
    auto* humanoid = static_cast<CNode__*>(humanoids.GetNext(pos));
    CObList nodes;
    CSceneWalker parts(this, SceneWalkOp::CollectHAnimNodes, 0);
    parts.m_list = &nodes;
    parts.Walk(humanoid);
    CMapStringToPtr used;
    for (POSITION p = nodes.GetHeadPosition(); p;) {
      auto* node = static_cast<CNode__*>(nodes.GetNext(p));
      const char* h = node->GetHAnimName();
      CString name(h ? h : "");
      MakeValidDefName(name);
      void* holder = nullptr;
      for (int attempt = 0; used.Lookup(name, holder); ++attempt) AddUniqueSuffix(name, attempt);
      SetHAnimNodeName(node, name.GetString());
      used.SetAt(name, node);
    }
  }
  return true;
}

void CVrmlDoc::RenameHAnimNodes(CNode__* start) {
  // The renaming walk names only nodes with an H-Anim name.
  if (!MakeHAnimNamesUnique(start)) return;
  CSceneWalker walker(this, SceneWalkOp::RenameHAnimNodes, 0);
  walker.Walk(start);
}

// ---- look-ups by name ----

CNode__* CVrmlDoc::FindNodeByDefName(const char* name, CNode__* excluded, CNode__* start, bool prefix) {
  return FindNodeByDefNameEx(CString(name ? name : ""), excluded, start, prefix);
}

CNode__* CVrmlDoc::FindNodeByDefNameEx(const CString& name, CNode__* excluded, CNode__* start, bool prefix) {
  CSceneWalker walker(this, prefix ? SceneWalkOp::FindByNamePrefix : SceneWalkOp::FindByDefName, 0);
  walker.m_text = name;
  walker.m_flags = name.GetLength();
  walker.m_exclude = excluded;
  walker.Walk(start);
  return walker.m_found;
}

CNode__* CVrmlDoc::FindNamedChild(CNode__* node, const CString& name) {
  return node ? FindReportedChild(node, [&](CNode__* child) { return child->m_strDefName == name; }) : nullptr;
}

bool CVrmlDoc::MatchesDocTest(CNode__* node, const CString& text, void* found) {
  CNode__* child = FindNamedChild(node, text);
  if (child && found) *static_cast<CNode__**>(found) = child;
  return child != nullptr;
}

CNode__* CVrmlDoc::FindChildNodeByDefName(const char* name, CNode__* excluded, CNode__* start) {
  CNode__* found = nullptr;
  CSceneWalker walker(this, SceneWalkOp::FindByDocTest, 0);
  walker.m_text = name ? name : "";
  walker.m_exclude = excluded;
  walker.m_map = &found;
  walker.Walk(start);
  return found;
}

// ---- ROUTE ends ----

void CRoute::NameEndNodes(CVrmlDocData* document) {
  if (!document) return;
  if (m_pFromNode && m_pFromNode->m_strDefName.IsEmpty()) document->AssignDefaultName(m_pFromNode);
  if (m_pToNode && m_pToNode->m_strDefName.IsEmpty()) document->AssignDefaultName(m_pToNode);
}

void CVrmlDoc::NameRoute(CNode__* route) {
  if (auto* r = route ? dynamic_cast<CRoute*>(route) : nullptr) r->NameEndNodes(this);
}

void CVrmlDoc::NameRouteEndsAndInlines(CNode__* start) {
  // Only an Inline without a name is named: the user's own DEF names stay.
  CSceneWalker walker(this, SceneWalkOp::NameRoutesAndInlines, 0);
  walker.Walk(start);
}
