// The passes that both importers run over a freshly read subtree after the
// file has been read: layer hoisting, humanoid preparation, the tree
// normalisation and the selection of the finished import.
#include <vector>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"

CNode__* CVrmlDoc::HoistImportedLayers(CNode__* imported) {
  if (!imported || !m_pRootGroup) return imported;
  CNode__* holder = imported;
  if (imported->AsGroup() && imported->GetLinkedNode()) holder = imported->GetLinkedNode();
  CGroup* group = holder->m_nNodeKind == kNodeGroup ? holder->AsGroup() : nullptr;
  if (!group) return imported;
  bool layered = false;
  std::vector<CNode__*> children;
  for (POSITION pos = group->m_Children.GetHeadPosition(); pos;) {
    auto* child = static_cast<CNode__*>(group->m_Children.GetNext(pos));
    if (!child) continue;
    children.push_back(child);
    CNode__* resolved = child->AsGroup() && child->GetLinkedNode() ? child->GetLinkedNode() : child;
    if (resolved->IsLayer2D() || resolved->IsLayer3D()) layered = true;
  }
  if (!layered) return imported;
  // Layers live directly under the root: every child goes there, keeping
  // its place in the world, and the emptied import group goes.
  for (CNode__* child : children) ReparentNode(child, m_pRootGroup, false, true);
  // A child that could not move keeps the import group alive.
  if (!group->m_Children.IsEmpty()) return imported;
  CNode__* target = children.front()->GetParent();
  DeleteNode(imported, true, true, 2);
  return target;
}

void CVrmlDoc::PrepareImportedHumanoids(CNode__* node) {
  if (!node) return;
  CSceneWalker walker(this, SceneWalkOp::HumanoidPass, 0);
  walker.Walk(node);
}

CNode__* CVrmlDoc::ConvertImportedReferences(CNode__* subtree) {
  // The imported tree takes the studio's editing form (imported_tree.cpp);
  // the group the driver filled stays its result.
  NormalizeImportedTree(subtree);
  return subtree;
}

void CVrmlDoc::SelectImportedNode(CNode__* node, unsigned flags) {
  if (!node) return;
  const bool detached = (flags & 1) != 0;
  SelectNode(node, !detached, detached, false, detached);
}
