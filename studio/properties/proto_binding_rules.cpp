/*
 * Decides whether an IS binding fits and words the result for display, keeping no state between
 * calls. The validity check first resolves the proto field to a declaration and then the node
 * field to a listed event, so a name missing on either side makes the binding invalid.
 * StepProtoBinding works on bare indexes and takes validity as a callback, so it needs neither a
 * scene nor a window.
 */
#include "studio/properties/proto_binding_rules.h"

#include "studio/document/vrml_doc.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/studio_utils.h"

bool IsProtoBindingValid(CVrmlDoc* document, CGenericNode* interfaceNode, CNode__* node, const CIsConnect* record) {
  if (!record || !node || !document) return false;
  CGenericNode* declaration = nullptr;
  if (interfaceNode) {
    CObList fields;
    FindGenericNodesBelow(interfaceNode, "field", fields, false);
    for (POSITION pos = fields.GetHeadPosition(); pos && !declaration;) {
      auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
      if (field->GetFieldValueText("name") == record->m_strProtoField) declaration = field;
    }
  }
  if (!declaration) return false;
  CString typeName;
  node->GetTypeName(typeName, 1);
  CStringList display;
  CStringArray imported, types, access, events;
  document->ListNodeFields(node, typeName, display, imported, types, access, events, -1, false);
  for (INT_PTR i = 0; i < events.GetSize(); ++i) {
    if (!EventNameMatches(events[i], record->m_strNodeField, 2)) continue;
    return types[i] == declaration->GetFieldValueText("type") &&
           CanConnectAccessTypes(declaration->GetFieldValueText("accessType"), access[i]);
  }
  return false;
}

CString ProtoBindingSummary(int invalidCount) {
  if (invalidCount <= 0) return "All Bindings are valid";
  CString text;
  text.Format("Warning: %d Binding%s invalid; Fields have mismatched types", invalidCount,
              invalidCount == 1 ? " is" : "s are");
  return text;
}

CString ProtoBindingCount(int count) {
  CString text;
  text.Format("Total number of Node Field Bindings: %d", count);
  return text;
}

int StepProtoBinding(int count, int current, bool next, bool invalidOnly, const std::function<bool(int)>& isValid) {
  if (count <= 0) return -1;
  // A current index outside the list, such as -1, enters at the near end: 0 going forward, count -
  // 1 going back.
  auto neighbour = [&](int index) {
    if (index < 0 || index >= count) return next ? 0 : count - 1;
    return next ? (index + 1) % count : (index + count - 1) % count;
  };
  if (!invalidOnly) return neighbour(current);
  int index = current;
  // The current index is visited last: with count 3, current 1 and next set, the order is 2, 0, 1.
  // A lone invalid binding is therefore returned even when it is already the current one.
  for (int step = 0; step < count; ++step) {
    index = neighbour(index);
    if (!isValid(index)) return index;
  }
  return -1;
}
