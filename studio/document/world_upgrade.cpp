// The passes that bring a scene read from an older world file into the form
// the studio works with: node fields that contradict the catalogue go, old
// generic nodes get the catalogue's access types and missing fields, IS
// records move to the embedded nodes that own them, and ROUTE statements
// kept as generic nodes become ROUTE nodes.
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/part_items.h"

namespace {

void RunWalk(CVrmlDoc* doc, SceneWalkOp op, CNode__* root) {
  CSceneWalker walker(doc, op, 0);
  walker.Walk(root);
}

// A field's text without the quotes of a string value.
CString FieldText(CGenericNode* node, const char* name) {
  CString text = node->GetFieldValueText(name);
  text.Trim();
  if (text.GetLength() >= 2 && text[0] == '"' && text[text.GetLength() - 1] == '"') text = text.Mid(1, text.GetLength() - 2);
  return text;
}

}  // namespace

void CVrmlDoc::UpgradeLoadedWorld(CNode__* root) {
  if (!root) return;
  const int v = m_nFileVersion;
  RunWalk(this, SceneWalkOp::GenericCleanUp, root);
  if (v > 82 && v < 107) RunWalk(this, SceneWalkOp::GenericCleanUpStep1, root);
  if (v > 104 && v < 111) RunWalk(this, SceneWalkOp::GenericCleanUpStep2, root);
  if (v > 82 && v < 112) {
    RunWalk(this, SceneWalkOp::ConvertGenericRoutes, root);
    // The generic ROUTE nodes that ROUTE nodes replaced belong to nothing now.
    for (CNode__* replaced : m_ReplacedGenericRoutes) delete replaced;
    m_ReplacedGenericRoutes.clear();
  }
  // Records that no pass moved stay with the node they were read with.
  m_PendingIsTargets.clear();
}

void CVrmlDoc::GenericCleanUpStep(CNode__* node, int step) {
  if (step == 2) {
    AssignPendingIsTargets(node);
    return;
  }
  if (node->m_nNodeKind != kNodeShape) {
    FillGenericFieldsFromCatalog(node, false);
    return;
  }
  // Old files kept the IS records of a Shape's material with the material;
  // they belong to the Appearance.
  auto* shape = static_cast<CShape*>(node);
  CAppearance* appearance = shape->m_pAppearance;
  CNode__* material = appearance ? appearance->m_pMaterial : nullptr;
  if (!material || !material->m_pIsList) return;
  for (POSITION pos = material->m_pIsList->GetHeadPosition(); pos;) {
    auto* record = static_cast<CIsConnect*>(material->m_pIsList->GetNext(pos));
    appearance->AddIsConnection(record->m_strNodeField, record->m_strProtoField);
    delete record;
  }
  delete material->m_pIsList;
  material->m_pIsList = nullptr;
}

void CVrmlDoc::AssignPendingIsTargets(CNode__* node) {
  if (m_PendingIsTargets.empty()) return;
  CNodeListItem item(this, 0);
  for (int index = 0; node->GetChildAt(index, &item); ++index) {
    CNode__* child = item.m_pNode;
    if (!child || !child->m_pIsList) continue;
    for (POSITION pos = child->m_pIsList->GetHeadPosition(); pos;) {
      POSITION at = pos;
      auto* record = static_cast<CIsConnect*>(child->m_pIsList->GetNext(pos));
      auto pending = m_PendingIsTargets.find(record);
      if (pending == m_PendingIsTargets.end()) continue;
      const CString owner = pending->second;
      m_PendingIsTargets.erase(pending);
      child->m_pIsList->RemoveAt(at);
      CNode__* target = nullptr;
      const CObList& embedded = child->GetEmbeddedChildren();
      for (POSITION e = embedded.GetHeadPosition(); e && !target;) {
        auto* candidate = static_cast<CNode__*>(embedded.GetAt(e));
        embedded.GetNext(e);
        CString type;
        if (candidate && candidate->GetTypeName(type, 1) == owner) target = candidate;
      }
      if (!target) {
        delete record;
        continue;
      }
      if (!target->m_pIsList) target->m_pIsList = new CObList(10);
      target->m_pIsList->AddTail(record);
    }
  }
}

bool CVrmlDoc::ConvertGenericRoute(CNode__* node) {
  CGenericNode* generic = node ? node->AsGenericNode() : nullptr;
  if (!generic || generic->m_strNodeType != "ROUTE") return false;
  CNode__* parent = generic->GetParent();
  CGenericNode* genericParent = parent ? parent->AsGenericNode() : nullptr;
  CGroup* groupParent = parent && parent->m_nNodeKind == kNodeGroup ? parent->AsGroup() : nullptr;
  if (!genericParent && !groupParent) return false;
  const CString fromNode = FieldText(generic, "fromNode"), toNode = FieldText(generic, "toNode");
  auto* route = new CRoute;
  route->m_strFromField = FieldText(generic, "fromField");
  route->m_strToField = FieldText(generic, "toField");
  if (!fromNode.IsEmpty())
    if (CNode__* end = FindChildNodeByDefName(fromNode, nullptr, nullptr)) route->SetFromNode(end);
  if (!toNode.IsEmpty())
    if (CNode__* end = FindChildNodeByDefName(toNode, nullptr, nullptr)) route->SetToNode(end);
  const bool replaced = genericParent ? genericParent->ReplaceChild(route, generic) : groupParent->ReplaceChild(route, generic);
  if (!replaced) {
    delete route;
    return false;
  }
  m_ReplacedGenericRoutes.push_back(generic);
  return true;
}
