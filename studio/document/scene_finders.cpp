// The document's finders over the scene walker: nodes by kind, generic nodes
// by type, by name and by field value, and the definition of a PROTO
// instance; and the generic node's deep child search, which is the walker's
// as well.
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/studio_utils.h"

namespace {

// Calls fn for every node held directly in the node fields of a generic node,
// in field order and array order.
template <typename Fn>
void ForEachFieldNode(CNode__* start, Fn fn) {
  CGenericNode* generic = start ? start->AsGenericNode() : nullptr;
  if (!generic) return;
  for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;) {
    ForEachNodeHeld(generic->m_Fields.GetNext(pos), fn);
  }
}

// The first generic node among the nodes appended to the list since it held
// `before` entries.
CGenericNode* FirstAppended(CObList& list, INT_PTR before) {
  POSITION pos = list.FindIndex(before);
  return pos ? static_cast<CNode__*>(list.GetAt(pos))->AsGenericNode() : nullptr;
}

bool NameMatches(const char* typeName, const CString& nodeName, const char* name) {
  if (CString(typeName) == "field") return EventNamesRelated(nodeName, name, FALSE) != FALSE;
  return nodeName == name;
}

}  // namespace

bool CNode__::HasLightInSubtree() {
  CSceneWalker walker(nullptr, SceneWalkOp::FindLight, 0);
  return walker.Walk(this) != 0;
}

CNode__* CVrmlDoc::FindFirstNodeOfKind(CNode__* start, int kind) {
  CSceneWalker walker(this, SceneWalkOp::FindByKind, 0);
  walker.m_flags = kind;
  walker.Walk(start);
  return walker.m_found;
}

CGenericNode* CVrmlDoc::FindGenericNodes(const char* typeName, CObList& list) {
  const INT_PTR before = list.GetCount();
  CSceneWalker walker(this, SceneWalkOp::CollectGenericOfType, 0);
  walker.m_text = typeName ? typeName : "";
  walker.m_list = &list;
  walker.Walk(nullptr);
  return FirstAppended(list, before);
}

CGenericNode* FindGenericNodesBelow(CNode__* start, const char* typeName, CObList& list, bool deep) {
  if (!start) return nullptr;
  const INT_PTR before = list.GetCount();
  if (deep) {
    CSceneWalker walker(nullptr, SceneWalkOp::CollectGenericOfType, 0);
    walker.m_text = typeName ? typeName : "";
    walker.m_list = &list;
    walker.Walk(start);
  } else {
    ForEachFieldNode(start, [&](CNode__* node) {
      if (node->AsGenericNodeOfType(typeName ? typeName : "")) list.AddTail(node);
    });
  }
  return FirstAppended(list, before);
}

CGenericNode* CVrmlDoc::FindNamedGenericNodes(const char* typeName, const char* name, CObList& list, CNode__* start,
                                              bool deep) {
  const CString type(typeName ? typeName : "");
  const char* wanted = name ? name : "";
  const INT_PTR before = list.GetCount();
  if (deep) {
    if (type == "field") {
      // Field declarations also answer to their event names, which the exact
      // walk does not know: the declarations are collected and then matched.
      CObList candidates;
      CSceneWalker walker(this, SceneWalkOp::CollectGenericOfType, 0);
      walker.m_text = type;
      walker.m_list = &candidates;
      walker.Walk(start);
      for (POSITION pos = candidates.GetHeadPosition(); pos;) {
        auto* node = static_cast<CNode__*>(candidates.GetNext(pos));
        if (NameMatches(type, node->AsGenericNode()->GetFieldValueText("name"), wanted)) list.AddTail(node);
      }
    } else {
      CSceneWalker walker(this, SceneWalkOp::CollectNamedGeneric, 0);
      walker.m_text = type;
      walker.m_text2 = wanted;
      walker.m_list = &list;
      walker.Walk(start);
    }
  } else {
    ForEachFieldNode(start, [&](CNode__* node) {
      CGenericNode* generic = node->AsGenericNodeOfType(type);
      if (generic && NameMatches(type, generic->GetFieldValueText("name"), wanted)) list.AddTail(node);
    });
  }
  return FirstAppended(list, before);
}

CGenericNode* CVrmlDoc::FindGenericNodeByField(const char* fieldName, const char* typeName, const char* value) {
  CSceneWalker walker(this, SceneWalkOp::FindGenericByField, 0);
  CString type(typeName ? typeName : "");
  walker.m_collection = typeName ? &type : nullptr;
  walker.m_text = fieldName ? fieldName : "";
  walker.m_text2 = value ? value : "";
  walker.Walk(nullptr);
  return walker.m_found ? walker.m_found->AsGenericNode() : nullptr;
}

CGenericNode* CVrmlDoc::FindProtoDefinition(CGenericNode* instance, CGenericNode** body) {
  if (body) *body = nullptr;
  if (!instance) return nullptr;
  const CString name = instance->GetFieldValueText("name");
  if (name.IsEmpty()) return nullptr;
  CGenericNode* declaration = FindGenericNodeByField("name", "ProtoDeclare", name);
  if (!declaration) declaration = FindGenericNodeByField("name", "ExternProtoDeclare", name);
  if (!declaration) return nullptr;
  if (body) *body = declaration->FindChildOfType("ProtoBody", false);
  return declaration->FindChildOfType("ProtoInterface", false);
}

CGenericNode* CGenericNode::FindChildOfType(const char* typeName, bool deep) {
  CGenericNode* found = nullptr;
  ForEachFieldNode(this, [&](CNode__* node) {
    if (!found) found = node->AsGenericNodeOfType(typeName ? typeName : "");
  });
  if (found || !deep) return found;
  // Below this node: through groups as well as generic nodes, as the walk
  // goes; the node itself is not a candidate.
  CSceneWalker walker(nullptr, SceneWalkOp::FindGenericOfType, 0);
  walker.m_text = typeName ? typeName : "";
  ForEachFieldNode(this, [&](CNode__* node) { walker.Walk(node); });
  return walker.m_found ? walker.m_found->AsGenericNode() : nullptr;
}
