// Generic nodes of the X3D XML import (typed fields from the node and field
// catalogue, IS bindings, proto instances in their edited form), metadata,
// WorldInfo, Layout, EXPORT and IMPORT, the shared helpers of the node
// readers, and the XML read operations of the grouping and generic classes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/generic_node.h"
#include "studio/scene/group.h"
#include "studio/scene/hanim.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

namespace {

// The length test leaves out a bare prefix: "xml:space" is taken as a namespace name, while "xml:"
// alone, with nothing after it, is not.
bool IsXmlNamespaceName(const CString& name) {
  return name.GetLength() > 4 && std::strncmp(name.GetString(), "xml:", 4) == 0;
}

// Type and access of a catalogue entry "type:code".
bool CatalogType(CMapStringToString* catalogue, const CString& key, CString& type, int& access) {
  // On a miss the access is left as the caller had it. On a hit the suffix is stripped in place,
  // so the type comes back bare and the code is returned apart from it.
  if (!catalogue || !catalogue->Lookup(key, type)) return false;
  access = StripAccessSuffix(type);
  return true;
}

// Takes the pointer by reference and clears it, so the owner never keeps the address of a deleted
// list. The bindings go with the list.
void DeleteIsList(CObList*& list) {
  if (!list) return;
  while (!list->IsEmpty()) delete list->RemoveHead();
  delete list;
  list = nullptr;
}

}  // namespace

// ---- shared helpers ----

void SetIsConnections(CNode__* node, CObList* bindings) {
  // The node takes over the list. A null list returns early and leaves the present bindings alone,
  // so the null that ReadIsConnections gives for an element without usable bindings wipes nothing.
  if (!node || !bindings) return;
  DeleteIsList(node->m_pIsList);
  node->m_pIsList = bindings;
}

// Unlike SetIsConnections, a source without bindings still clears those of the target. The from ==
// to test matters: without it the node's own list would be deleted before it could be moved.
void MoveIsConnections(CNode__* from, CNode__* to) {
  if (!from || !to || from == to) return;
  DeleteIsList(to->m_pIsList);
  to->m_pIsList = from->m_pIsList;
  from->m_pIsList = nullptr;
}

// Empties the list as well as deleting the nodes. Each entry has to be a CNode__, since the cast
// is not checked.
void DeleteNodeList(CObList& list) {
  while (!list.IsEmpty()) delete static_cast<CNode__*>(list.RemoveTail());
}

// Hands what was read into oldNode over to newNode: the USE target, the metadata and the
// registered name. Each pointer is cleared in oldNode as it moves, so the two nodes do not share
// it. oldNode itself is not deleted here.
void CXmlParse::ReplaceReadNode(CNode__* newNode, CNode__* oldNode) {
  if (!newNode || !oldNode) return;
  if (CNode__* target = oldNode->m_pUseTarget) {
    newNode->SetUseTarget(target);
    oldNode->m_pUseTarget = nullptr;
  }
  if (CNode__* metadata = oldNode->m_pMetadata) {
    // The comparison keeps the metadata from being deleted just before it is attached, should both
    // nodes already point to the same object.
    if (newNode->m_pMetadata && newNode->m_pMetadata != metadata) delete newNode->m_pMetadata;
    newNode->SetMetadata(metadata);
    metadata->SetParent(newNode);
    oldNode->m_pMetadata = nullptr;
  }
  // Only a name that is registered already is pointed at the new node; a name unknown to the table
  // is not added here.
  if (!oldNode->m_strDefName.IsEmpty() && FindDef(oldNode->m_strDefName)) AddDef(oldNode->m_strDefName, newNode);
}

// ---- generic fields ----

CStringList* CXmlParse::GetCatalogFieldNames(const char* nodeType) {
  // The list returned still belongs to the table, so callers must not delete it. Null means that
  // there is no table or that it has no entry for the type.
  if (!m_pFieldNames || !nodeType) return nullptr;
  CObject* list = nullptr;
  return m_pFieldNames->Lookup(nodeType, list) ? static_cast<CStringList*>(list) : nullptr;
}

// Works in two passes: first a field for each usable attribute, in document order, then a field
// with empty text for each catalogue default that no attribute supplied. defName is written only
// when a DEF attribute is present, so the caller passes it in empty.
void CXmlParse::ReadGenericFields(IXMLDOMNode* element, const char* nodeType, CFieldList& fields, CString& defName) {
  CatalogNodeType& catalogue = CatalogNodeTypeOf(nodeType);
  // Which defaults a field of the list already stands for, by the index of
  // the first default of its name. A list that had fields before is looked
  // through by name instead.
  const bool startedEmpty = fields.IsEmpty();
  // The fields of an empty list are put into it once all are made, so that
  // one block of the list holds them and the node fields of a child or two
  // after them. Fields made before a failure are dropped with it.
  std::vector<CField*>& made = m_NewFields;
  // The vector is a member, so its storage serves one element after another. CGenericNode::ReadXml
  // reads the children after this call has returned, so nested elements do not meet in it.
  made.clear();
  // Runs on every way out. After a normal finish the vector is empty and nothing is deleted; after
  // an exception it frees what the list has not taken.
  struct DropUnlisted {
    std::vector<CField*>& made;
    ~DropUnlisted() {
      for (CField* field : made) delete field;
      made.clear();
    }
  } dropUnlisted{made};
  auto putIntoList = [&] {
    if (!startedEmpty) return;
    constexpr INT_PTR kRoomForChildFields = 2;
    // With five fields made, the first block has room for seven entries: the five and two more.
    fields.SetBlockSize(static_cast<INT_PTR>(made.size()) + kRoomForChildFields);
    for (size_t i = 0; i < made.size(); ++i) {
      fields.AddTail(made[i]);
      // The list owns the field from here on. The null keeps dropUnlisted from deleting it if a
      // later AddTail throws.
      made[i] = nullptr;
      // The first AddTail has allocated the large block by now, so the small size applies only to
      // blocks added later.
      if (i == 0) fields.SetBlockSize(kRoomForChildFields);
    }
    made.clear();
  };
  // Takes ownership of the field in both cases. A list that had fields at the start gets it at
  // once, others through putIntoList.
  auto add = [&](CField* field) {
    if (!startedEmpty) {
      fields.AddTail(field);
      return;
    }
    try {
      made.push_back(field);
    } catch (...) {
      // The field did not get into the vector, so the guard cannot see it and it has to be deleted
      // here.
      delete field;
      throw;
    }
  };
  const size_t defaultCount = catalogue.defaults.size();
  // Up to 64 defaults are tracked on the stack without an allocation; from 65 on the vector is
  // used. Whether givenMany is empty tells the two cases apart, so markGiven and isGiven must test
  // it the same way.
  constexpr size_t kFewDefaults = 64;
  bool givenFew[kFewDefaults] = {};
  std::vector<bool> givenMany;
  if (defaultCount > kFewDefaults) givenMany.assign(defaultCount, false);
  auto markGiven = [&](size_t index) {
    // An attribute that matches none of the type's defaults has nothing to mark.
    if (index == kNoDefault) return;
    if (givenMany.empty())
      givenFew[index] = true;
    else
      givenMany[index] = true;
  };
  auto isGiven = [&](size_t index) { return givenMany.empty() ? givenFew[index] : static_cast<bool>(givenMany[index]); };
  AttributeMap attributes(this, element);
  if (attributes.map) {
    size_t position = 0;
    // Names and values are looked at where the DOM holds them; a field is
    // made of the value in place (it ends at a NUL).
    HRESULT visited = ForEachAttribute(attributes.map, [&](std::string_view name, std::string_view text) {
      // The name up to a NUL, as a CString of it would hold (the views end
      // at one).
      name = name.substr(0, std::strlen(name.data()));
      if (name.size() > 4 && name.starts_with("xml:")) return true;
      if (name == "DEF") {
        defName = text.data();
        return true;
      }
      // Not made into a field: CGenericNode::ReadXml takes the container field from the context
      // instead.
      if (name == "containerField") return true;
      CatalogField* known = nullptr;
      // Elements of one type tend to list their attributes in the same order, so the name last
      // seen at this position is tried before any lookup. The position counts only attributes that
      // get this far, not DEF, containerField or xml: names. The stored pointers require that
      // entries of the fields table stay in place as it grows.
      if (position < catalogue.lastByPosition.size() && catalogue.lastByPosition[position].first == name) {
        known = catalogue.lastByPosition[position].second;
      } else {
        m_strAttributeName.assign(name);
        known = &CatalogFieldOf(catalogue, nodeType, m_strAttributeName);
        if (position < catalogue.lastByPosition.size())
          catalogue.lastByPosition[position] = {m_strAttributeName, known};
        else
          catalogue.lastByPosition.emplace_back(m_strAttributeName, known);
      }
      // Goes up by one for each name looked up, so the position never exceeds the size of
      // lastByPosition and the emplace_back above lands exactly at it.
      ++position;
      CatalogField& entry = *known;
      // An attribute unknown to the catalogue is not dropped: it is kept as an SFString holding
      // its text.
      const char* type = entry.known ? entry.type.GetString() : "SFString";
      const int access = entry.known ? entry.access : 3;
      if (CField* field = NewCatalogField(entry.made, name.data(), type, access, text)) {
        add(field);
        // Marked only once the field exists. If none could be made, the pass over the defaults
        // still tries that name.
        markGiven(entry.defaultIndex);
      }
      return true;
    });
    if (FAILED(visited)) {
      // Keeps the fields made before the failure but adds no defaults, since it is not known which
      // attributes were still to come.
      putIntoList();
      return;
    }
  }
  for (size_t index = 0; index < defaultCount; ++index) {
    CatalogDefaultField& entry = catalogue.defaults[index];
    bool present = false;
    if (startedEmpty) {
      // Defaults that repeat a name share the index of the first one, so a single mark covers them
      // all.
      present = isGiven(entry.first);
    } else {
      for (POSITION f = fields.GetHeadPosition(); f && !present;)
        present = static_cast<CField*>(fields.GetNext(f))->m_strName == entry.name;
    }
    if (present) continue;
    if (CField* field = NewCatalogField(entry.made, entry.name, entry.type, entry.access, std::string_view(""))) {
      add(field);
      // Marking the default just made keeps a later entry of the same name from adding a second
      // field.
      markGiven(entry.first);
    }
  }
  putIntoList();
}

// Copies a field instead of parsing its text again when the same text keeps coming. If "1 2 3"
// arrives three times running, the first call parses it and notes the text, the second parses it
// and keeps a prototype, and the third clones that prototype. A different text starts over. The
// text must end at a NUL, because only its data pointer is passed on.
CField* CXmlParse::NewCatalogField(FieldPrototype& made, const char* name, const char* type, int access,
                                   std::string_view text) {
  // The seen flag is needed because a fresh entry holds an empty text, which would otherwise match
  // the empty text used for defaults before any field was made.
  const bool same = made.seen && made.text == text;
  if (same && made.field) {
    CField* copy = CloneField(made.field.get(), nullptr, 0);
    // A copy starts unchanged; the field made of the text may not be.
    if (copy) copy->m_bChanged = made.field->m_bChanged;
    return copy;
  }
  CField* field = CreateFieldByType(name, type, access, text.data());
  if (!field) return nullptr;
  if (same) {
    // Node fields hold nodes of their own and are never copied.
    if (field->m_nKind != 6 && field->m_nKind != 12) {
      if (CField* prototype = CloneField(field, nullptr, 0)) {
        prototype->m_bChanged = field->m_bChanged;
        made.field.reset(prototype);
      }
    }
  } else {
    // Reached only after a field was made, so a text that gives no field leaves the remembered one
    // as it was.
    made.text = text;
    made.seen = true;
    // The prototype belongs to the previous text and must not outlive it.
    made.field.reset();
  }
  return field;
}

// Looks through a few recently used types before the full table, and builds the entry at the first
// request for a type. The reference stays good while other types are added.
CXmlParse::CatalogNodeType& CXmlParse::CatalogNodeTypeOf(const char* nodeType) {
  if (!nodeType) return m_NullCatalogType;
  const std::string_view name(nodeType);
  for (const RecentCatalogType& recent : m_RecentCatalogTypes)
    if (recent.entry && recent.name == name) return *recent.entry;
  auto found = m_CatalogTypes.find(nodeType);
  if (found == m_CatalogTypes.end()) found = MakeCatalogNodeType(nodeType);
  // The table's entries stay in place, so the name it keeps serves as the key.
  m_RecentCatalogTypes[m_nNextRecentCatalogType] = {std::string_view(found->first), &found->second};
  // The slots are filled in turn, so a new type takes the place of the one stored longest ago,
  // even if that one was used since.
  m_nNextRecentCatalogType = (m_nNextRecentCatalogType + 1) % kRecentCatalogTypes;
  return found->second;
}

// The entry goes into the table before the names are looked up. A type without catalogue names
// therefore keeps an entry with no defaults and is not built again.
CXmlParse::CatalogTypeTable::iterator CXmlParse::MakeCatalogNodeType(const char* nodeType) {
  const auto made = m_CatalogTypes.try_emplace(nodeType).first;
  CatalogNodeType& entry = made->second;
  CStringList* names = GetCatalogFieldNames(nodeType);
  if (!names) return made;
  // Catalogue keys are "type:field".
  CString key = CString(nodeType) + ":";
  // The key is reused for each field: for Box it is cut back to "Box:" and becomes "Box:size",
  // then is cut back again for the next name.
  const int prefixLength = key.GetLength();
  for (POSITION pos = names->GetHeadPosition(); pos;) {
    const CString& fieldName = names->GetNext(pos);
    CatalogDefaultField field;
    key.Truncate(prefixLength);
    key += fieldName;
    if (!CatalogType(m_pFieldCatalog, key, field.type, field.access)) continue;
    // Node fields get no default here, as child elements supply them.
    if (field.type.GetLength() < 2 || field.type == "MFNode" || field.type == "SFNode" || IsXmlNamespaceName(fieldName))
      continue;
    field.name = fieldName;
    // Starts as the entry's own index and is replaced when the name occurred before. Names A, B, A
    // get 0, 1, 0, which lets the reader treat both A entries as one.
    field.first = entry.defaults.size();
    for (size_t index = 0; index < entry.defaults.size(); ++index)
      if (entry.defaults[index].name == fieldName) {
        field.first = index;
        break;
      }
    entry.defaults.push_back(std::move(field));
  }
  return made;
}

// Remembers the catalogue's answer for each attribute name of a type. Unknown names are kept too,
// with known false, so a repeated one costs no second catalogue lookup.
CXmlParse::CatalogField& CXmlParse::CatalogFieldOf(CatalogNodeType& entry, const char* nodeType,
                                                    const std::string& fieldName) {
  auto found = entry.fields.find(fieldName);
  if (found != entry.fields.end()) return found->second;
  CatalogField& field = entry.fields[fieldName];
  CString key = CString(nodeType) + ":";
  key += fieldName.c_str();
  field.known = CatalogType(m_pFieldCatalog, key, field.type, field.access);
  // A field's name as a CString holds it: the attribute names come cut at a
  // NUL already.
  for (const CatalogDefaultField& candidate : entry.defaults)
    if (candidate.name == fieldName.c_str()) {
      // Takes the index of the first default of that name, the same one ReadGenericFields tests
      // when it adds the missing defaults.
      field.defaultIndex = candidate.first;
      break;
    }
  return field;
}

// ---- IS bindings ----

CObList* CXmlParse::ReadIsConnections(IXMLDOMNode* element) {
  // Gives a new list that the caller owns, or null when there is no IS element or none of its
  // connect elements is usable.
  IXMLDOMNode* is = FindChildElement(element, "IS", true, 0, nullptr);
  if (!is) return nullptr;
  // Puts the flag back on every exit, an exception included. The first member refers to the flag
  // itself and the second copies its value, so the guard has to be set up before the flag is
  // changed.
  struct Restore {
    std::uint8_t& flag;
    std::uint8_t saved;
    ~Restore() { flag = saved; }
  } restore{m_bKeepUnknown, m_bKeepUnknown};
  m_bKeepUnknown = 1;
  CObList nodes;
  try {
    ReadChildNodes(is, nodes, true, nullptr);
  } catch (...) {
    is->Release();
    DeleteNodeList(nodes);
    throw;
  }
  is->Release();
  CObList* result = nullptr;
  for (POSITION pos = nodes.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(nodes.GetNext(pos));
    CGenericNode* connect = node->AsGenericNodeOfType("connect");
    // The two names are read from the kept DOM element, so a connect node without one gives no
    // binding.
    if (!connect || !connect->m_pDomElement) continue;
    AttributeMap attributes(connect->m_pDomElement);
    CString nodeField = GetAttributeText(attributes.map, "nodeField");
    CString protoField = GetAttributeText(attributes.map, "protoField");
    if (nodeField.IsEmpty() || protoField.IsEmpty()) continue;
    // Made only at the first complete pair, so an empty list is never returned.
    if (!result) result = new CObList(10);
    result->AddTail(new CIsConnect(nodeField, protoField));
  }
  // The nodes served only to reach the attributes; the bindings hold what is needed from them.
  DeleteNodeList(nodes);
  return result;
}

// ---- proto instances ----

void CXmlParse::VisitGenericNode(CGenericNode* node) { NormalizeProtoInstance(node); }

// Brings an instance into one form: a ProtoInstance whose values are fieldValue children. Once a
// proto named Chair is declared, a Chair node with color "1 0 0" becomes a ProtoInstance with name
// "Chair" and a fieldValue with name "color" and value "1 0 0". Declarations are only recorded by
// name, so they have to be visited before their instances.
void CXmlParse::NormalizeProtoInstance(CGenericNode* node) {
  if (!node) return;
  // Before any proto is declared only declarations and instances change.
  if (m_DeclaredProtos.IsEmpty()) {
    const CString& nodeType = node->m_strNodeType;
    if (nodeType != "ProtoDeclare" && nodeType != "ExternProtoDeclare" && nodeType != "ProtoInstance") return;
  }
  // A copy, because the node's type is overwritten below while the old one is still needed as the
  // proto's name.
  const CString type = node->m_strNodeType;
  if (type == "ProtoDeclare" || type == "ExternProtoDeclare") {
    CString name = node->GetFieldValueText("name");
    if (!name.IsEmpty()) m_DeclaredProtos.SetAt(name, node);
    return;
  }
  if (IsDeclaredProto(type)) {
    node->m_strNodeType = "ProtoInstance";
    node->SetModified(1);
    node->AppendField("SFString", "name", type);
  }
  if (node->m_strNodeType != "ProtoInstance") return;

  // The changes are collected first and applied after the walk, so the field list is not altered
  // while it is being stepped through.
  std::vector<CGenericNode*> fieldValues;
  std::vector<CNode__*> loose;
  std::vector<CField*> removed;
  auto newFieldValue = [&](const char* name) {
    auto* value = new CGenericNode("fieldValue");
    value->AppendField("SFString", "name", name);
    fieldValues.push_back(value);
    return value;
  };
  for (POSITION pos = node->m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(node->m_Fields.GetNext(pos));
    // This field says which proto is meant, so it stays on the instance.
    if (field->m_strName == "name") continue;
    // Kind 6 holds a single node and kind 12 an array of nodes. Fields of kind 12 match neither
    // branch and stay where they are.
    if (field->m_nKind == 6) {
      auto* holder = static_cast<CNodeField*>(field);
      if (!holder->m_pNode) continue;
      // A value already in the final form is left alone, so visiting a converted instance again
      // does not wrap it twice.
      if (holder->m_pNode->AsGenericNodeOfType("fieldValue")) continue;
      loose.push_back(holder->m_pNode);
      holder->m_pNode->SetParent(nullptr);
      // Emptied before the field is deleted below, so the child, which moves to a fieldValue, does
      // not go with it.
      holder->m_pNode = nullptr;
      removed.push_back(field);
    } else if (field->m_nKind != 12) {
      CString text;
      field->FormatValue(text, true, nullptr);
      CGenericNode* value = newFieldValue(field->m_strName.GetString());
      value->AppendField("SFString", "value", text);
      removed.push_back(field);
    }
  }
  // Children with the same container field share one fieldValue. Two with "children" end up in one
  // list under that name, in the order they were found.
  for (CNode__* child : loose) {
    CString fieldName = child->m_strContainerField;
    CGenericNode* target = nullptr;
    CNodeArrayField* list = nullptr;
    for (CGenericNode* candidate : fieldValues) {
      CField* value = candidate->FindField("value");
      // Only a fieldValue with a node list can take the child. One of the same name that holds
      // text is passed over and a second one is made.
      if (candidate->GetFieldValueText("name") == fieldName && value && value->m_nKind == 12) {
        target = candidate;
        list = static_cast<CNodeArrayField*>(value);
        break;
      }
    }
    if (!target) {
      target = newFieldValue(fieldName);
      list = static_cast<CNodeArrayField*>(CreateFieldByType("value", "MFNode", 3, ""));
      target->m_Fields.AddTail(list);
    }
    list->m_Nodes.Add(child);
    child->SetParent(target);
  }
  // The fields were created on the heap and the node gives them up here; the child nodes have been
  // taken out of them already.
  for (CField* field : removed) {
    POSITION at = node->m_Fields.Find(field);
    if (at) node->m_Fields.RemoveAt(at);
    delete field;
  }
  // Attached last, so the loops above work only on the fields the node came with.
  for (CGenericNode* value : fieldValues) {
    value->SetParent(nullptr);
    node->AddChildNode(value);
    value->SetParent(node);
  }
}

// ---- metadata, WorldInfo, Layout, EXPORT, IMPORT ----

CNode__* CXmlParse::ReadMetadataChildren(IXMLDOMNode* element, CNode__* node, CNode__* set) {
  // Points to the metadata read last, which is also the result. When no node was given it has no
  // owner yet, and the caller must take it over, as ReadLayout does.
  CMetadata* last = nullptr;
  auto* metadataSet = set ? dynamic_cast<CMetadata*>(set) : nullptr;
  // Only a real set may collect members; for other types a child marked as a value finds no place.
  if (metadataSet && metadataSet->m_nMetadataType != kMetadataSet) metadataSet = nullptr;
  std::string childName;
  ForEachChild(element, [&](IXMLDOMNode* child, DOMNodeType type) {
    // Most children are no metadata: their names are looked at in place.
    childName.clear();
    if (type != NODE_ELEMENT || child->get_nodeName(&childName) != S_OK ||
        !std::string_view(childName.c_str()).starts_with("Meta"))
      return true;
    CString name(childName.c_str());
    AttributeMap attributes(child);
    CString containerField = GetAttributeText(attributes.map, "containerField");
    bool asValue = containerField == "value";
    // A child marked as a value outside a set is skipped along with everything below it.
    if (asValue && !metadataSet) return true;
    // Other names starting with "Meta" get type 0 and are still read, so a MetadataString ends up
    // with 0.
    int metadataType = name == "MetadataDouble"    ? 1
                       : name == "MetadataFloat"   ? 2
                       : name == "MetadataInteger" ? 3
                       : name == "MetadataSet"     ? 4
                                                   : 0;
    auto* metadata = new CMetadata;
    metadata->SetParent(node);
    if (asValue) {
      metadata->SetParent(metadataSet);
      metadataSet->m_Members.AddTail(metadata);
    } else if (node) {
      // A node keeps one metadata object, so a later sibling replaces the earlier one.
      if (node->m_pMetadata && node->m_pMetadata != metadata) delete node->m_pMetadata;
      node->SetMetadata(metadata);
    } else if (last && !last->GetParent()) {
      // Without a node only the last one is kept, for the caller.
      delete last;
    }
    metadata->m_nMetadataType = metadataType;
    CString def = GetAttributeText(attributes.map, "DEF");
    if (!def.IsEmpty()) metadata->SetDefName(def);
    metadata->m_strName = GetAttributeText(attributes.map, "name");
    metadata->m_strReference = GetAttributeText(attributes.map, "reference");
    // A set has no text value; its content comes from the children marked as values, read by the
    // recursive call.
    if (metadataType != 4) metadata->SetValueFromString(GetAttributeText(attributes.map, "value"));
    last = metadata;
    // The new object is passed as the node, so ordinary metadata children describe it. It is
    // passed as the set only for type 4, where children with containerField "value" become its
    // members.
    ReadMetadataChildren(child, metadata, metadataType == 4 ? metadata : nullptr);
    return true;
  });
  return last;
}

// Stores the title and info in the document and makes no node. Without a document there is nowhere
// to put them, and the element counts as handled.
bool CXmlParse::ReadWorldInfo(IXMLDOMNode* element) {
  if (!m_pDocument) return true;
  AttributeMap attributes(this, element);
  m_pDocument->m_strWorldTitle = GetAttributeText(attributes.map, "title");
  CStringList lines;
  ReadAttributeStrings(attributes.map, "info", lines);
  // The two lines the studio's writer adds: its credit and the maker's address.
  CString address = "http://www.ostrela.com/zorv";
  // A configured address takes precedence; the one above serves as the fallback and as the value
  // when no application object exists.
  if (CStudioApp* app = CStudioApp::Get()) address = app->GetSettingString("Config", "WebAddress", address);
  for (POSITION pos = lines.GetHeadPosition(); pos;) {
    // GetNext moves pos on to the next line, so the position of the current one is saved first.
    // Removing that entry leaves pos valid.
    POSITION at = pos;
    const CString& line = lines.GetNext(pos);
    if (line == "This Web3D World was created with Zorv Studio, a Web3D authoring tool" || line == address)
      lines.RemoveAt(at);
  }
  JoinLines(lines, m_pDocument->m_strWorldInfo, TRUE);
  return true;
}

// Writes the settings into the parent group and its embedded layout node. It returns false on
// every path, also after a successful read, so the result does not tell whether the Layout was
// used.
bool CXmlParse::ReadLayout(IXMLDOMNode* element, CNode__* parent) {
  CGroup* group = parent ? parent->AsGroup() : nullptr;
  if (!group || !(group->IsLayer2D() || group->IsLayoutGroup())) return false;
  // A member of the group, not a separate allocation: it lives and dies with the group and must
  // never be deleted.
  CNode__* layout = &group->m_LayoutNode;
  CNode__* used = nullptr;
  AttributeMap attributes(this, element);
  if (attributes.map) {
    layout->m_strDefName = GetAttributeText(attributes.map, "DEF");
    CStringList items;
    // Reads at most two codes. An absent attribute leaves both targets unchanged, and a single
    // item sets only the first.
    auto codes = [&](const char* name, std::int32_t* target, int (*parse)(const CString&)) {
      if (!ReadAttributeStrings(attributes.map, name, items)) return;
      int i = 0;
      for (POSITION pos = items.GetHeadPosition(); pos && i < 2; ++i) {
        int code = parse(items.GetNext(pos));
        // The group is marked as modified only when a value really differs, so reading the values
        // it already has leaves it unmodified.
        if (target[i] != code) {
          target[i] = code;
          group->SetModified(1);
        }
      }
    };
    codes("align", group->Extra().m_Align, ParseLayoutAlign);
    codes("scaleMode", group->Extra().m_ScaleMode, ParseLayoutScaleMode);
    codes("offsetUnits", group->Extra().m_OffsetUnits, ParseLayoutUnits);
    codes("sizeUnits", group->Extra().m_SizeUnits, ParseLayoutUnits);
    // These are the values for absent attributes. Unlike the codes above, a missing size or offset
    // sets the group back to 1 1 or 0 0.
    double size[2] = {1, 1}, offset[2] = {0, 0};
    ReadAttributeNumbers(attributes.map, "size", size, 2);
    ReadAttributeNumbers(attributes.map, "offset", offset, 2);
    for (int i = 0; i < 2; ++i) {
      // The tolerance keeps rounding from counting as an edit: 0.5 against 0.50000001 differs by
      // 1e-8 and is ignored.
      if (std::abs(group->Extra().m_Size[i] - size[i]) > 1e-7) {
        group->Extra().m_Size[i] = size[i];
        group->SetModified(1);
      }
      if (std::abs(group->Extra().m_Offset[i] - offset[i]) > 1e-7) {
        group->Extra().m_Offset[i] = offset[i];
        group->SetModified(1);
      }
    }
    // Looked up before the layout registers its own name below, so the search sees only names from
    // earlier in the file.
    used = LookupUseAttribute(attributes.map);
  }
  // IS bindings have a meaning only inside a proto body, so the search for them is skipped
  // elsewhere.
  if (!m_ProtoBodies.IsEmpty()) {
    SetIsConnections(layout, ReadIsConnections(element));
  }
  // Called without a node, so the result comes back unattached and the layout takes ownership. If
  // none is found, the old metadata stays.
  if (CNode__* metadata = ReadMetadataChildren(element, nullptr, nullptr)) {
    delete layout->m_pMetadata;
    layout->m_pMetadata = metadata;
    metadata->SetParent(layout);
  }
  // Set without a condition: an element with no USE clears the target of an earlier read.
  layout->m_pUseTarget = used;
  RegisterDef(layout);
  return false;
}

// Marks an already registered node as exported. The node has to come before the EXPORT statement;
// an unknown localDEF is ignored.
void CXmlParse::ReadExport(IXMLDOMNode* element) {
  AttributeMap attributes(this, element);
  CString localDef = GetAttributeText(attributes.map, "localDEF");
  CString as = GetAttributeText(attributes.map, "AS");
  CNode__* node = FindDef(localDef);
  if (!node) return;
  node->SetFlagBits(node->m_nFlags2, kNodeFlag2Exported, true);
  // Without AS the node is still exported and its export name is left as it is. Only a name that
  // differs marks it as modified.
  if (!as.IsEmpty() && as != node->GetExportName()) {
    node->SetExportName(as);
    node->SetModified(1);
  }
}

void CXmlParse::ReadImport(IXMLDOMNode* element) {
  AttributeMap attributes(this, element);
  CString inlineDef = GetAttributeText(attributes.map, "inlineDEF");
  // X3D names the attribute importedDEF; the studio's older files wrote
  // exportedDEF.
  CString exported = GetAttributeText(attributes.map, "importedDEF");
  if (exported.IsEmpty()) exported = GetAttributeText(attributes.map, "exportedDEF");
  CString as = GetAttributeText(attributes.map, "AS");
  CNode__* node = FindDef(inlineDef);
  // The Inline must be registered before its IMPORT. The check also makes the cast below valid.
  if (!node || !node->AsInline()) return;
  auto* inlineNode = static_cast<CInLine*>(node);
  // Each import takes three consecutive entries. importedDEF "Door" with AS "D1" adds an empty
  // string, "Door" and "D1", so whoever walks the list has to step by three.
  inlineNode->m_Imports.AddTail(CString());
  inlineNode->m_Imports.AddTail(exported);
  inlineNode->m_Imports.AddTail(as);
}

// ---- the XML read operations ----

// Until a class has its own reader it takes its DEF name and is registered.
bool CNode__::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  AttributeMap attributes(context, element);
  if (attributes.map) m_strDefName = GetAttributeText(attributes.map, "DEF");
  // Comes after the name is set, as registration goes by it.
  context->RegisterDef(this);
  return true;
}

// Metadata is read only as the metadata of the node it describes.
bool CMetadata::ReadXml(CXmlParse*, IXMLDOMNode*) { return false; }

// A Viewpoint's place lives in the Transform that carries it: position,
// orientation and centre of rotation go there. The viewpoint keeps the DEF
// name, which is the name the export writes for it.
bool CViewPoint::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      m_bJump = ReadAttributeBool(map, "jump", true) ? 1 : 0;
      // An absent or unusable field of view is the default quarter turn.
      SetFieldOfView(ReadAttributeDouble(map, "fieldOfView", 0));
      m_strDescription = GetAttributeText(map, "description");
      CNode__* parent = GetParent();
      // With any other parent, or none, the position, orientation and centre are not read, since
      // only a transform group can hold them.
      if (parent && parent->IsTransformGroup()) {
        auto* carrier = static_cast<CGroup*>(parent);
        // Without a position the viewpoint stands where X3D puts it.
        const double position[3] = {0, 0, 10};
        std::copy(position, position + 3, carrier->m_Translation);
        // Overwrites the default when the attribute is there: "0 2 5" gives 0 2 5, no attribute 0
        // 0 10. Orientation and centre have no such preset and start from what the carrier holds.
        ReadAttributeNumbers(map, "position", carrier->m_Translation, 3);
        ReadAttributeNumbers(map, "orientation", carrier->m_Rotation, 4);
        ReadAttributeNumbers(map, "centerOfRotation", carrier->m_Center, 3);
        // Follows the reads, so that the matrix is built from the new values.
        carrier->SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 0, 1);
        carrier->RebuildMatrix();
      }
    }
  }
  context->RegisterDef(this);
  return true;
}

// One class serves many grouping nodes, and the subtype decides which attributes are read. The
// group registers its name after its children, while a CGenericNode does so before them.
bool CGroup::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  {
    // The inner block ends the use of the attribute map before the children are read, so nested
    // groups do not each hold one open.
    AttributeMap attributes(context, element);
    if (IXMLDOMNamedNodeMap* map = attributes.map) {
      m_strDefName = GetAttributeText(map, "DEF");
      int subtype = m_nSubtype;
      // These subtypes carry a transform. All parts are read before the matrix is rebuilt, since
      // it depends on them together.
      if (subtype == 3 || subtype == 16) {
        ReadAttributeNumbers(map, "translation", m_Translation, 3);
        ReadAttributeNumbers(map, "center", m_Center, 3);
        ReadAttributeNumbers(map, "rotation", m_Rotation, 4);
        ReadAttributeNumbers(map, "scaleOrientation", m_ScaleOrientation, 4);
        ReadAttributeNumbers(map, "scale", m_Scale, 3);
        SetNodeTransform(nullptr, nullptr, nullptr, nullptr, 0, 1);
        RebuildMatrix();
      }
      if (subtype == 1) {
        m_strDescription = GetAttributeText(map, "description");
        Extra().m_strParameter = context->ReadUrlAttribute(map, "parameter", nullptr, nullptr, true);
        m_strUrl = context->ReadUrlAttribute(map, "url");
      }
      if (subtype == 2) {
        // Without the field a Billboard turns about the X3D default, the y axis.
        const double yAxis[3] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) Extra().m_AxisOfRotation[i] = yAxis[i];
        ReadAttributeNumbers(map, "axisOfRotation", Extra().m_AxisOfRotation, 3);
      }
      if (subtype == 5) {
        double center[3] = {0, 0, 0};
        ReadAttributeNumbers(map, "center", center, 3);
        // The ranges wait for the import's fix-up, which gives them to the
        // levels.
        int count = 0;
        double* ranges = ReadAttributeDoubleArray(map, "range", count);
        // The group owns this array, so one left from an earlier read is freed before the pointer
        // is replaced.
        delete[] m_pPendingRanges;
        m_pPendingRanges = ranges;
        // The count is forced to zero when there is no array, so a loop over it never touches a
        // null pointer.
        m_nPendingRangeCount = ranges ? count : 0;
      }
      if (subtype == 6) m_nWhichChoice = ReadAttributeInt(map, "whichChoice", 0);
      // X3D names the switch "enabled", VRML97 "collide"; either false
      // turns collision off.
      if (subtype == 8)
        m_nCollide = ReadAttributeBool(map, "enabled", true) && ReadAttributeBool(map, "collide", true) ? 1 : 0;
      if (subtype == 10) Extra().m_nAutoOrient = ReadAttributeBool(map, "autoOrient", false) ? 1 : 0;
      if (subtype == 9 || subtype == 10) {
        Extra().m_dTransparency = ReadAttributeDouble(map, "transparency", 0);
        CString type = GetAttributeText(map, "type");
        Extra().m_nLayerType = ParseLayerType(type);
      }
      // Subtype 16 falls into this range and also took the transform above, so it gets both.
      if (subtype >= 13 && subtype <= 16) Extra().m_strCADName = GetAttributeText(map, "name");
      if (subtype == 15) {
        int count = 0;
        int* visible = ReadAttributeBoolArray(map, "visible", count);
        delete[] m_pVisible;
        // The cast relies on int having 32 bits. The group owns the new array, and the old one has
        // just been freed.
        m_pVisible = reinterpret_cast<std::int32_t*>(visible);
        m_nVisibleCount = count;
      }
    }
  }
  context->ReadSceneChildren(element, this);
  context->RegisterDef(this);
  return true;
}

// Takes the type and container field from the context before any child is read, because the
// children use the same context. The fields come next, then the name, then the children, which are
// attached once all of them have been read.
bool CGenericNode::ReadXml(CXmlParse* context, IXMLDOMNode* element) {
  context->m_bGenericNext = 1;
  if (context->m_strElementName != m_strNodeType) {
    m_strNodeType = context->m_strElementName;
    SetModified(1);
  }
  // Only the proto statements begin with P or E among the names compared
  // here; other nodes need none of the compares.
  auto mayBeProto = [this] {
    const char first = m_strNodeType[0];
    return first == 'P' || first == 'E';
  };
  // The flag is only ever switched on here, so it stays set for the rest of the import once one
  // proto statement was seen.
  if (mayBeProto() && (m_strNodeType == "ProtoDeclare" || m_strNodeType == "ExternProtoDeclare" ||
                     m_strNodeType == "ProtoInstance"))
    context->m_bReadProtoNodes = true;
  SetContainerField(context->m_strContainerField);
  if (context->m_bKeepElement) {
    SetDomElement(element);
    context->m_bKeptElements = true;
  }
  CString defName;
  context->ReadGenericFields(element, m_strNodeType, m_Fields, defName);
  // Assigned even when empty: an element without DEF leaves the node without a name.
  m_strDefName = defName;
  // Registered before the children are read, so the name can already be found from inside the
  // element.
  context->RegisterDef(this);
  CObList children;
  CString text;
  {
    // Lowers the depth again on a normal exit and on an exception. The prefix increment yields the
    // counter itself, so the reference is bound to the context's member and not to a copy.
    struct DepthGuard {
      int& depth;
      ~DepthGuard() { --depth; }
    } depthGuard{++context->m_nGenericDepth};
    try {
      context->ReadChildNodes(element, children, false, &text);
    } catch (...) {
      // Until they are attached below, the children belong only to this local list, so a failure
      // has to delete them here.
      DeleteNodeList(children);
      throw;
    }
  }
  if (!text.IsEmpty()) SetText(text);
  while (!children.IsEmpty()) AddChildNode(static_cast<CNode__*>(children.RemoveHead()));
  if (mayBeProto() && m_strNodeType == "ExternProtoDeclare") {
    // Queued after the children are attached, so the declaration is complete when it is handed
    // over.
    if (CStudioApp* app = CStudioApp::Get()) app->QueueProtoResolve(this);
  }
  // Makes sure a declaration has both parts. One with only a ProtoBody gets an empty
  // ProtoInterface, added after the existing children.
  if (mayBeProto() && m_strNodeType == "ProtoDeclare") {
    CObList found;
    for (const char* part : {"ProtoInterface", "ProtoBody"}) {
      // The list is shared by both rounds, so the matches of the first part are cleared before the
      // second search.
      found.RemoveAll();
      if (!FindGenericNodesBelow(this, part, found, false)) {
        auto* made = new CGenericNode(part);
        AddChildNode(made);
        made->SetParent(this);
      }
    }
  }
  // Set once more because the children were read through the same context after the first
  // assignment.
  context->m_bGenericNext = 1;
  return true;
}
