// PROTO instance expansion: the private, hidden copy of a declaration's body
// that a PROTO instance (or a ProtoBody shown with its defaults) is drawn
// as, with the instance's field values written into it through the body's
// IS records.
#include <cstring>
#include <vector>

#include "studio/document/node_places.h"
#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/part_items.h"
#include "studio/scene/scene_services.h"

namespace {

// The flag of a group's options that marks the inner group of an expansion.
constexpr std::uint32_t kExpansionGroup = 0x40;

// Calls fn for every node at and below the node in the scene walker's order
// (a group's children, a generic node's node fields); fn returns true to end
// the walk, which then returns true.
template <typename Fn>
bool WalkNodes(CNode__* node, Fn& fn, int depth = 0) {
  // The depth limit ends a branch that is nested too deeply, which also stops endless recursion if
  // nodes ever form a ring.
  if (!node || depth > 256) return false;
  if (fn(node)) return true;
  if (node->m_nNodeKind == kNodeGroup) {
    auto* group = static_cast<CGroup*>(node);
    for (POSITION pos = group->m_Children.GetHeadPosition(); pos;)
      if (WalkNodes(static_cast<CNode__*>(group->m_Children.GetNext(pos)), fn, depth + 1)) return true;
  } else if (node->m_nNodeKind == kNodeGeneric) {
    auto* generic = static_cast<CGenericNode*>(node);
    // The ROUTE node itself has been visited by now; only the nodes its fields hold are passed
    // over.
    if (generic->m_strNodeType == "ROUTE") return false;
    // The callback of ForEachNodeHeld returns nothing and so cannot stop the walk. Gathering the
    // nodes first lets the loop below leave as soon as fn returns true.
    std::vector<CNode__*> held;
    for (POSITION pos = generic->m_Fields.GetHeadPosition(); pos;)
      ForEachNodeHeld(generic->m_Fields.GetNext(pos), [&](CNode__* n) { held.push_back(n); });
    for (CNode__* n : held)
      if (WalkNodes(n, fn, depth + 1)) return true;
  }
  return false;
}

// The part entries of a node in its GetChildAt order (the node itself when
// it lists none).
std::vector<CNode__*> PartsOf(CVrmlDoc* doc, CNode__* node) {
  std::vector<CNode__*> parts;
  // GetChildAt is used here as a lister: in this mode the item gathers the parts in m_pCollected,
  // and the returned node is ignored.
  CNodeListItem item(doc, CNodeListItem::kListEveryPart);
  item.m_pCollected = &parts;
  node->GetChildAt(0, &item);
  if (parts.empty()) parts.push_back(node);
  return parts;
}

}  // namespace

// The result doubles as a channel number: translation 0, rotation 1, scale 2, center 3.
// CollectTransformIsMask uses it as a bit position and as an index into the carrier's texts, so
// the order of the names must stay.
int TransformFieldIndex(const char* field) {
  if (!field) return -1;
  static const char* const kNames[4] = {"translation", "rotation", "scale", "center"};
  for (int i = 0; i < 4; ++i)
    if (std::strcmp(field, kNames[i]) == 0) return i;
  return -1;
}

// Only the four Transform fields can be kept in sync; a record for any other field loses its mark
// here, before callers read it.
void CheckTransformSync(CIsConnect* record) {
  if (record && TransformFieldIndex(record->m_strNodeField) < 0) record->m_nTransformSync = 0;
}

// Returns one bit for each channel with a synced IS record: translation and scale give 1 + 4 = 5.
// With an instance, only channels whose PROTO field it gives a fieldValue count. With record set,
// the instance's carrier also notes the flag and the field name of each such channel.
int CollectTransformIsMask(CGroup* group, CGenericNode* instance, bool record) {
  if (!group || !group->m_pIsList) return 0;
  int mask = 0;
  CGroup* carrier = instance ? instance->FindTransform() : nullptr;
  for (POSITION pos = group->m_pIsList->GetHeadPosition(); pos;) {
    auto* is = static_cast<CIsConnect*>(group->m_pIsList->GetNext(pos));
    CheckTransformSync(is);
    if (!is->m_nTransformSync) continue;
    const int channel = TransformFieldIndex(is->m_strNodeField);
    if (channel < 0) continue;
    if (!instance) {
      mask |= 1 << channel;
      continue;
    }
    if (!instance->FindFieldValue(is->m_strProtoField)) continue;
    mask |= 1 << channel;
    if (record && carrier) {
      carrier->m_nOptions |= CGroup::kCarrierBoundChannel << channel;
      carrier->Extra().m_strTexts[channel] = is->m_strProtoField;
    }
  }
  return mask;
}

void CVrmlDoc::MarkSubtreeInternal(CNode__* root, bool alsoNoTree) {
  if (!root) return;
  CSceneWalker walker(this, SceneWalkOp::MarkInternal, 0);
  walker.m_flags = alsoNoTree ? 1 : 0;
  walker.Walk(root);
}

void CVrmlDoc::CopyExpansionMaterials(CObList& copies, CNode__* root) {
  if (!root) return;
  CSceneWalker walker(this, SceneWalkOp::CopyMaterials, 0);
  walker.m_list = &copies;
  walker.Walk(root);
}

// The body is cleared first, so the caller never keeps an old pointer after a failed search.
// ProtoDeclare is tried before ExternProtoDeclare, so a local declaration wins over an external
// one of the same name. The interface may be null even when a body was found.
CGenericNode* CVrmlDoc::FindProtoDeclarationParts(CGenericNode* instance, CGenericNode** body) {
  if (body) *body = nullptr;
  if (!instance) return nullptr;
  const CString name = instance->GetFieldValueText("name");
  if (name.IsEmpty()) return nullptr;
  for (const char* type : {"ProtoDeclare", "ExternProtoDeclare"}) {
    CObList found;
    if (CGenericNode* decl = FindNamedGenericNodes(type, name, found, nullptr, true)) {
      if (body) *body = decl->FindChildOfType("ProtoBody", false);
      return decl->FindChildOfType("ProtoInterface", false);
    }
  }
  return nullptr;
}

bool ApplyIsValueToChildren(CVrmlDoc* doc, CNode__* node, const char* protoField, CField* value) {
  if (!node || !protoField) return false;
  for (CNode__* child : PartsOf(doc, node)) {
    if (!child->m_pIsList) continue;
    for (POSITION pos = child->m_pIsList->GetHeadPosition(); pos;) {
      auto* is = static_cast<CIsConnect*>(child->m_pIsList->GetNext(pos));
      if (is->m_strProtoField != protoField) continue;
      CheckTransformSync(is);
      // The record hangs on the part, but the value is written to the node that embeds it, when
      // there is one.
      CNode__* target = GetEmbeddingNodeOrSelf(child);
      // Bit 1 asks for writing into the node instead of reading from it; a synced record adds bit
      // 4, which makes 5.
      target->SetFieldFromAttribute(doc, is->m_strNodeField, value, is->m_nTransformSync ? 5 : 1);
      return true;
    }
  }
  return false;
}

bool ApplyProtoFieldValue(CVrmlDoc* doc, CNode__* root, const char* protoField, CField* value) {
  auto step = [&](CNode__* node) { return ApplyIsValueToChildren(doc, node, protoField, value); };
  return WalkNodes(root, step);
}

// Takes one interface field's value from the instance's fieldValue, or else from the declaration's
// default, brings it into the declared type and hands it to ApplyProtoFieldValue. A null instance
// means defaults throughout, which is how a ProtoBody is shown.
void ApplyInterfaceField(CVrmlDoc* doc, CGenericNode* instance, CNode__* copy, CNode__* declaration) {
  CGenericNode* decl = declaration ? declaration->AsGenericNodeOfType("field") : nullptr;
  if (!decl) return;
  const CString type = decl->GetFieldValueText("type");
  const CString access = decl->GetFieldValueText("accessType");
  const CString name = decl->GetFieldValueText("name");
  // Pure events hold no value that could be written into the copy.
  if (access == "outputOnly" || access == "inputOnly") return;
  const bool nodeTyped = type == "SFNode" || type == "MFNode";
  CGenericNode* source = nullptr;
  CField* sourceValue = nullptr;
  if (instance) {
    CField* given = nullptr;
    CGenericNode* fieldValue = instance->FindFieldValue(name, &given);
    // Node values are children of the fieldValue, not text, so a node-typed fieldValue counts even
    // without a value field.
    if (fieldValue && (given || nodeTyped)) {
      source = fieldValue;
      sourceValue = given;
    }
  }
  if (!source) {
    source = decl;
    sourceValue = decl->FindField("value");
  }
  if (!nodeTyped && !sourceValue) return;
  CField* temporary = nullptr;
  CField* value = sourceValue;
  if (type == "SFNode") {
    auto* single = new CNodeField("SFNode", name);
    CObList children;
    source->CollectChildren(children, true);
    // An SFNode takes the first child only; with no children the pointer is left as the field's
    // constructor set it.
    if (!children.IsEmpty()) single->m_pNode = static_cast<CNode__*>(children.GetHead());
    temporary = value = single;
  } else if (type == "MFNode") {
    auto* many = new CNodeArrayField("MFNode", name);
    CObList children;
    source->CollectChildren(children, true);
    for (POSITION pos = children.GetHeadPosition(); pos;) many->m_Nodes.Add(children.GetNext(pos));
    temporary = value = many;
  } else if (value->m_nKind == 5 && type != "SFString") {
    // Values given as text are parsed into the declared type, so "0.5" for an SFFloat becomes a
    // float field. If no field can be made, the text field itself is passed on.
    temporary = CreateFieldByType(name, type, 3, static_cast<CStringField*>(value)->m_strValue);
    if (temporary) value = temporary;
  }
  ApplyProtoFieldValue(doc, copy, name, value);
  // The nodes given to node-typed fields stay their holders'.
  if (auto* single = dynamic_cast<CNodeField*>(temporary)) single->m_pNode = nullptr;
  if (auto* many = dynamic_cast<CNodeArrayField*>(temporary)) many->m_Nodes.RemoveAll();
  delete temporary;
}

// Any earlier expansion goes first, even if no new one can be built. The body's nodes are then
// duplicated under a loose carrier, the values written into the copy, and the result hung below
// this node. In declaration mode this node is the body itself and the interface is its sibling
// under the same parent.
void CGenericNode::BuildProtoExpansion(CVrmlDoc* doc, bool declarationMode) {
  DeleteProtoExpansion();
  if (!doc) return;
  CGenericNode* iface = nullptr;
  CGenericNode* body = nullptr;
  CGenericNode* instance = nullptr;
  if (declarationMode) {
    body = this;
    if (CGenericNode* parent = GetParent() ? GetParent()->AsGenericNode() : nullptr)
      iface = parent->FindChildOfType("ProtoInterface", false);
  } else {
    instance = this;
    iface = doc->FindProtoDeclarationParts(this, &body);
    if (CGroup* carrier = FindTransform()) {
      // Flags and names left by the previous expansion are cleared, since CollectTransformIsMask
      // only adds to them.
      carrier->m_nOptions &= ~CGroup::kCarrierBoundMask;
      bool named = false;
      for (const CString& text : carrier->GetExtra().m_strTexts) named = named || !text.IsEmpty();
      if (named)
        for (CString& text : carrier->Extra().m_strTexts) text.Empty();
    }
  }
  if (!body || !iface) return;
  const double origin[3] = {0, 0, 0};
  CGroup* carrier = nullptr;
  // The carrier has no parent until the end, so an unfinished copy is not yet part of the scene.
  CGroup* inner = NewCarrierWithGroup(nullptr, origin, &carrier);
  if (!inner || !carrier) {
    delete carrier;
    return;
  }
  inner->m_nOptions |= kExpansionGroup;
  for (POSITION pos = body->m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(body->m_Fields.GetNext(pos));
    if (field->m_nKind != 12 && field->m_nKind != 6) continue;
    // The nodes are listed before any is duplicated, so copying does not run inside the walk over
    // the field.
    std::vector<CNode__*> nodes;
    ForEachNodeHeld(field, [&](CNode__* n) { nodes.push_back(n); });
    for (CNode__* n : nodes) doc->DuplicateNode(n, inner, false);
  }
  const ProtoApplyState saved = g_ProtoApplyState;
  // The flag must be raised before the values are applied. Nothing returns between here and the
  // reset below; an early return added there would leave the flag at 1.
  g_ProtoApplyState.m_nApplyFlag = 1;
  g_ProtoApplyState.m_pTarget = instance;
  if (instance && instance->FindTransform()) {
    auto step = [&](CNode__* node) {
      if (node->IsTransformGroup()) CollectTransformIsMask(static_cast<CGroup*>(node), instance, true);
      // Returning false keeps the walk going through the whole body. The mask is not needed here,
      // only the notes made on the instance's carrier.
      return false;
    };
    WalkNodes(body, step);
  }
  doc->CopyExpansionMaterials(MaterialCopies(), carrier);
  CObList declarations;
  iface->CollectChildren(declarations, true);
  for (POSITION pos = declarations.GetHeadPosition(); pos;)
    ApplyInterfaceField(doc, instance, carrier, static_cast<CNode__*>(declarations.GetNext(pos)));
  // Marking follows the applying of values, so nodes that a value placed below the carrier are
  // reached too.
  doc->MarkSubtreeInternal(carrier, true);
  g_ProtoApplyState.m_pTarget = nullptr;
  g_ProtoApplyState.m_nApplyFlag = saved.m_nApplyFlag;
  SetChildNode(carrier);
  // With this link, a walk up from any node of the copy arrives at the node that owns the
  // expansion.
  carrier->SetParent(this);
}

// The search starts with the node itself. Internal nodes are stepped over, so a hit on an internal
// node resolves to the nearest ordinary child node above it.
CNode__* CVrmlDoc::FindSelectableAncestor(CNode__* node) {
  for (CNode__* at = node; at; at = at->GetParent()) {
    if (at->m_nFlags2 & kNodeFlag2Internal) continue;
    if (at->IsChildNode()) return at;
  }
  return nullptr;
}
