// Interface fields, fieldValues and IS bindings: the field listing of the
// route and binding pages, the access-type rule of IS bindings, the IS
// record operations, the renaming of a PROTO's interface field, and the
// factories of field declarations and fieldValues.
#include <cstring>

#include "studio/document/scene_walker.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/field_values.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

// Lists the fields of a node, connects and renames PROTO fields, and makes the nodes that declare
// them or give them values. ListNodeFields is the centre of the listing: it takes fields from a
// declaration, a Script or the application's catalogue and passes them through one filter, and
// FindEventFieldType searches its result. The last used name, access type and field type are
// shared here as globals, which the factory of new declarations reads as its defaults. Renaming
// works across instances, routes and IS records, which refer to a field by name.
CString g_lastFieldName("newFieldName");
CString g_lastAccessType("inputOutput");
CString g_lastFieldType("SFString");
// These two are references, so a change through either name is seen through both.
CString& g_strLastFieldAccessType = g_lastAccessType;
CString& g_strLastFieldType = g_lastFieldType;

// Counts up the number at the end: "size" becomes "size0", "size3" becomes "size4", "size19"
// becomes "size20" and "size9" becomes "size10". An empty name stays empty.
void IncrementNameSuffix(CString& name) {
  const int length = name.GetLength();
  if (length == 0) return;
  const char last = name[length - 1];
  if (last < '0' || last > '9') {
    name += "0";
  } else if (last < '9') {
    name.SetAt(length - 1, static_cast<char>(last + 1));
  } else if (length >= 2 && name[length - 2] >= '0' && name[length - 2] < '9') {
    name.SetAt(length - 2, static_cast<char>(name[length - 2] + 1));
    name.SetAt(length - 1, '0');
  } else {
    name = name.Left(length - 1) + "10";
  }
}

CString GetLastFieldName(bool makeUnique) {
  // The stored name itself moves on, so repeated calls give newFieldName0, newFieldName1 and so
  // on.
  if (makeUnique && !g_lastFieldName.IsEmpty()) IncrementNameSuffix(g_lastFieldName);
  return g_lastFieldName;
}

namespace {

// Direction 0 asks for fields that can send an event, 1 for fields that can receive one, and -1
// takes everything. Access code 0 does neither, 1 is refused as a sender, 2 as a receiver, and 3
// passes both ways.
bool PassesDirection(int access, int direction) {
  if (direction == -1) return true;
  if (access == 0) return false;
  if (direction == 0) return access != 1;
  if (direction == 1) return access != 2;
  return true;
}

// Only fields open in both directions need separate event names: "translation" sends as
// "translation_changed" and receives as "set_translation". A name that already has the ending or
// prefix is not given a second one.
CString EventNameFor(const CString& name, int access, int direction) {
  if (access != 3) return name;
  if (direction == 0) return name.Right(8) == "_changed" ? name : name + "_changed";
  if (direction == 1) return name.Left(4) == "set_" ? name : "set_" + name;
  return name;
}

// Fills parallel lists: every accepted field adds one entry to each list that is present, so one
// index names the same field in all that started out equally long. A rejected field must add to
// none of them.
struct FieldListing {
  CStringList* display;
  CStringArray* imported;
  CStringArray* types;
  CStringArray* access;
  CStringArray* events;
  int direction;
  bool compact;

  void Add(const CString& importedName, const CString& name, const CString& type, const CString& accessName) {
    const int code = GetAccessTypeCode(accessName, false);
    if (!PassesDirection(code, direction)) return;
    const CString event = EventNameFor(name, code, direction);
    CString text = event + ": " + type;
    if (!compact) text += " {" + accessName + "}";
    if (display) display->AddTail(text);
    if (imported) imported->Add(importedName);
    if (types) types->Add(type);
    if (access) access->Add(accessName);
    if (events) events->Add(event);
  }

  void AddCatalogue(const CString& importedName, CString typeName) {
    CStudioApp* app = CStudioApp::Get();
    if (!app || typeName.IsEmpty()) return;
    // An Animation has its fields listed under the TimeSensor entry.
    if (typeName == "Animation") typeName = "TimeSensor";
    CMapStringToOb* nodeFields = nullptr;
    CMapStringToString* catalogue = app->GetFieldCatalog(&nodeFields, nullptr);
    CObject* listObject = nullptr;
    if (!catalogue || !nodeFields || !nodeFields->Lookup(typeName, listObject) || !listObject) return;
    auto* names = static_cast<CStringList*>(listObject);
    for (POSITION pos = names->GetHeadPosition(); pos;) {
      const CString name = names->GetNext(pos);
      CString type;
      // The catalogue is keyed by type and field together, as in "Transform:scale"; a listed name
      // without an entry is skipped.
      if (!catalogue->Lookup(typeName + ":" + name, type)) continue;
      // The access suffix has to come off before the type is passed to Add. A code outside 0 to 3
      // is treated as 3.
      const int code = StripAccessSuffix(type);
      Add(importedName, name, type, GetAccessTypeName(code >= 0 && code <= 3 ? code : 3));
    }
  }
};

}  // namespace

void CVrmlDoc::ListNodeFields(CNode__* node, const char* typeName, CStringList& display, CStringArray& imported,
                              CStringArray& types, CStringArray& access, CStringArray& events, int direction,
                              bool compact) {
  // A compact listing adds to what the caller already has, so several nodes can be gathered in one
  // display list.
  if (!compact) {
    display.RemoveAll();
    types.RemoveAll();
    access.RemoveAll();
    events.RemoveAll();
  }
  if (!node || !typeName) return;
  FieldListing listing{&display, &imported, &types, &access, &events, direction, compact};
  const CString type(typeName);
  CGenericNode* generic = node->AsGenericNode();
  CGenericNode* declarations = nullptr;
  // The type asked for and the node's own type must agree before its declared fields are used.
  if (type == "ProtoInstance" && generic && generic->m_strNodeType == "ProtoInstance") {
    declarations = FindProtoDeclarationParts(generic, nullptr);
  } else if (type == "Script" && generic && generic->m_strNodeType == "Script") {
    declarations = generic;
  }
  if (declarations || (generic && (type == "ProtoInstance" || type == "Script"))) {
    // An instance whose declaration cannot be found lists nothing and does not fall back to the
    // catalogue.
    if (!declarations) return;
    CObList fields;
    FindGenericNodesBelow(declarations, "field", fields, false);
    for (POSITION pos = fields.GetHeadPosition(); pos;) {
      auto* field = static_cast<CGenericNode*>(fields.GetNext(pos));
      listing.Add(CString(), field->GetFieldValueText("name"), field->GetFieldValueText("type"),
                  field->GetFieldValueText("accessType"));
    }
    return;
  }
  listing.AddCatalogue(CString(), type);
  // Exports are offered only when a direction is asked for, so a search with -1 sees just the
  // Inline's own fields.
  if (direction >= 0 && node->m_nNodeKind == kNodeInline)
    if (auto* inl = dynamic_cast<CInLine*>(node)) {
      for (POSITION pos = inl->m_ExportedNodes.GetHeadPosition(); pos;) {
        // The list is read in threes: type, name, and a third entry that is stepped over. A broken
        // last group yields an empty name and is dropped.
        const CString exportedType = inl->m_ExportedNodes.GetNext(pos);
        const CString defName = pos ? inl->m_ExportedNodes.GetNext(pos) : CString();
        if (pos) inl->m_ExportedNodes.GetNext(pos);
        if (!exportedType.IsEmpty() && !defName.IsEmpty()) listing.AddCatalogue(defName, exportedType);
      }
    }
}

bool CVrmlDoc::FindEventFieldType(CNode__* node, const char* typeName, const char* eventName, CString& type,
                                  CString& access) {
  CStringList display;
  CStringArray imported, types, accesses, events;
  // Direction -1 lets every access type through and keeps plain names, so the matching is left to
  // EventNameMatches. When nothing matches, type and access keep the caller's values.
  ListNodeFields(node, typeName, display, imported, types, accesses, events, -1, false);
  for (INT_PTR i = 0; i < events.GetSize(); ++i) {
    if (!EventNameMatches(events[i], eventName ? eventName : "", 2)) continue;
    type = types[i];
    access = accesses[i];
    return true;
  }
  return false;
}

// The order of the arguments matters: equal codes connect, and a second code of 3 accepts any
// first one. So 1 with 3 is allowed, but 3 with 1 is not.
bool CanConnectAccessTypes(const char* first, const char* second) {
  const int a = GetAccessTypeCode(first ? first : "", false);
  const int b = GetAccessTypeCode(second ? second : "", false);
  return a == b || b == 3;
}

CIsConnect* AddIsConnectRecord(CNode__* node, const char* nodeField, const char* protoField) {
  if (!node) return nullptr;
  node->SetModified(1);
  return node->AddIsConnection(nodeField, protoField);
}

bool RemoveIsConnect(CNode__* node, CIsConnect* record) {
  if (!node) return false;
  bool removed = false;
  if (node->m_pIsList)
    if (POSITION pos = node->m_pIsList->Find(record)) {
      // The record is found by pointer and only unlinked; CObList does not delete the objects it
      // holds.
      node->m_pIsList->RemoveAt(pos);
      removed = true;
    }
  node->SetModified(removed ? 1 : 0);
  return removed;
}

// The search begins at the node itself and passes over parents that are not generic. Mode 0
// compares the node type, 1 the DEF name, and other values the container field; null text counts
// as empty.
CGenericNode* FindGenericAncestor(CNode__* node, const char* text, int mode) {
  const CString wanted(text ? text : "");
  for (CNode__* at = node; at; at = at->GetParent()) {
    CGenericNode* g = at->AsGenericNode();
    if (!g) continue;
    const CString& value = mode == 0 ? g->m_strNodeType : mode == 1 ? g->m_strDefName : g->m_strContainerField;
    if (value == wanted) return g;
  }
  return nullptr;
}

// Carries a new field name to everything that refers to the old one: the instances' fieldValues,
// the routes and the IS records in the body. The declaration's own field node is not changed here.
// Empty or equal names end the call before anything is touched.
void CVrmlDoc::RenameProtoField(CGenericNode* declaration, const char* oldName, const char* newName) {
  if (!declaration || !oldName || !newName || !*oldName || !*newName || std::strcmp(oldName, newName) == 0) return;
  const CString protoName = declaration->GetFieldValueText("name");
  CObList instances;
  FindNamedGenericNodes("ProtoInstance", protoName, instances, nullptr, true);
  CMapStringToPtr names;
  for (POSITION pos = instances.GetHeadPosition(); pos;) {
    auto* instance = static_cast<CNode__*>(instances.GetNext(pos));
    // Routes refer to nodes by DEF name, so an instance without one cannot be at the end of a
    // route and is left out of the map.
    if (!instance->m_strDefName.IsEmpty()) names.SetAt(instance->m_strDefName, instance);
    // The instance's value of the field follows the new name.
    if (CGenericNode* generic = instance->AsGenericNode())
      if (CGenericNode* value = generic->FindFieldValue(oldName)) value->SetFieldValue("name", newName);
  }
  {
    // Routes can stand anywhere in the scene, so this walk starts at the root; the map tells the
    // walker which DEF names are instances of this PROTO.
    CSceneWalker routes(this, SceneWalkOp::RenameRouteFields, 0);
    routes.m_text = oldName;
    routes.m_text2 = newName;
    routes.m_map = &names;
    routes.Walk(m_pRootGroup);
  }
  // A declaration without a body has no IS records to rename.
  if (CGenericNode* body = declaration->FindChildOfType("ProtoBody", false)) {
    CSceneWalker records(this, SceneWalkOp::RenameIsFields, 0);
    records.m_text = oldName;
    records.m_text2 = newName;
    records.Walk(body);
  }
  declaration->MarkEnclosingProtosChanged(true);
}

// ---------------------------------------------------------------- factories

CGenericNode* CVrmlDoc::NewFieldDeclaration(CNode__* parent, const char* name, const char* type, const char* access,
                                            const char* value) {
  if (!parent) return nullptr;
  auto* field = static_cast<CGenericNode*>(NewGenericNode(parent, "field", false));
  if (!field) return nullptr;
  field->AppendField("SFString", "name", name ? name : "");
  field->AppendField("SFString", "accessType", access ? access : "");
  field->AppendField("SFString", "type", type ? type : "");
  field->AppendField("SFString", "value", value ? value : "");
  return field;
}

CGenericNode* CVrmlDoc::AddFieldDeclaration(CNode__* parent) {
  if (!parent) return nullptr;
  auto* field = static_cast<CGenericNode*>(NewGenericNode(parent, "field", false));
  if (!field) return nullptr;
  CObList siblings;
  // The count is taken once the new field exists and gives the name its number: a count of 3 makes
  // NewField3.
  FindGenericNodesBelow(parent, "field", siblings, false);
  CString name;
  name.Format("NewField%d", static_cast<int>(siblings.GetCount()));
  field->AppendField("SFString", "name", name);
  field->AppendField("SFString", "accessType",
                     g_strLastFieldAccessType.IsEmpty() ? "inputOutput" : g_strLastFieldAccessType.GetString());
  field->AppendField("SFString", "type", g_strLastFieldType.IsEmpty() ? "SFString" : g_strLastFieldType.GetString());
  field->AppendField("SFString", "value", "");
  return field;
}

CGenericNode* CVrmlDoc::AddFieldValueNode(CGenericNode* instance, const char* name, const char* value) {
  if (!instance) return nullptr;
  auto* fieldValue = static_cast<CGenericNode*>(NewGenericNode(instance, "fieldValue", false));
  if (!fieldValue) return nullptr;
  // Only a null name gets the default; an empty name is kept as given.
  fieldValue->AppendField("SFString", "name", name ? name : "NewFieldValue");
  fieldValue->AppendField("SFString", "value", value ? value : "");
  return fieldValue;
}

// ---------------------------------------------------------------- field exchange

bool CGenericNode::SetFieldFromAttribute(CVrmlDoc*, const char* fieldName, CField* value, int flags) {
  if (!fieldName || !value) return false;
  CField* own = FindField(fieldName);
  // Fields of kinds 6 and 12 are refused on either side, since the exchange goes through text.
  if (!own || own->m_nKind == 6 || own->m_nKind == 12 || value->m_nKind == 6 || value->m_nKind == 12) return false;
  CString text;
  // Bit 1 chooses the direction: set, the value is written into this node's field, which marks the
  // node modified; clear, the field is read into the value. Passing through text lets the two
  // fields differ in type, and flags of 5 still write because 5 & 1 is 1.
  if (flags & 1) {
    value->FormatValue(text, true, nullptr);
    own->SetValueFromString(text);
    SetModified(1);
  } else {
    own->FormatValue(text, true, nullptr);
    value->SetValueFromString(text);
  }
  return true;
}
