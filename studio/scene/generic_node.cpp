/*
 * Holds the nodes that have no class of their own: a type name and an owned list of typed fields,
 * where child nodes are the values of node fields rather than a separate list. Lookups walk that
 * list by field name, while child operations pick out node fields by their kind code, 6 for one
 * node and 12 for several, and keep each child's parent link in step. Setting a field marks the
 * node modified only when the value really changed. Rarely used parts live in a block that is made
 * at the first real value, so setters avoid creating it for empty input.
 */
#include "studio/scene/generic_node.h"

#include <cstring>
#include <string>

#include "studio/scene/group.h"
#include "studio/scene/scene_services.h"
#include "studio/shell/studio_app.h"

// The class name and schema number go into stored archives, as MFC serialization does, so renaming
// a class or changing its number affects reading what was saved before.
IMPLEMENT_SERIAL(CGenericNode, CNode__, 1)
IMPLEMENT_SERIAL(CRoute, CNode__, 1)
IMPLEMENT_SERIAL(CRef, CNode__, 1)

int GetProtoKindOfName(const char* name) {
  // The position in this table is the result: "ProtoDeclare" gives 1, "Script" gives 5 and
  // "fieldValue" gives 8. Reordering the names changes the codes, and a longer table needs the
  // loop bound raised with it.
  static const char* const kNames[] = {"ProtoDeclare", "ProtoInterface", "ProtoInstance", "ProtoBody",
                                       "Script", "field", "ExternProtoDeclare", "fieldValue"};
  CString text(name ? name : "");
  for (int i = 0; i < 8; ++i)
    if (text == kNames[i]) return i + 1;
  // Zero means no match, also for a null or empty name; IsProtoRelatedName relies on it.
  return 0;
}

CGenericNode::CGenericNode() {
  m_nNodeKind = kNodeGeneric;
  m_nCategory = 2;
}

CGenericNode::CGenericNode(const char* typeName) : CGenericNode() { m_strNodeType = typeName; }

// The node owns its fields, its expansion, its derived node and its node list, and each is deleted
// here. The kept DOM element is only released, since other holders may still count on it.
CGenericNode::~CGenericNode() {
  DropQueuedProtoResolve(this);
  DeleteProtoExpansion();
  SetDomElement(nullptr);
  while (!m_Fields.IsEmpty()) delete m_Fields.RemoveTail();
  if (CNode__* derived = GetDerivedNode()) {
    derived->SetParent(nullptr);
    delete derived;
    SetDerivedNode(nullptr);
  }
  if (CObList* nodes = GetNodeList())
    while (!nodes->IsEmpty()) delete nodes->RemoveTail();
}

void CGenericNode::SetChildNode(CNode__* node) {
  // The pointer is simply overwritten, so a caller that replaces an expansion has to call
  // DeleteProtoExpansion first. Null with no rare parts yet makes nothing.
  if (m_pRare || node) Rare().m_pChildNode = node;
}

CObList& CGenericNode::MaterialCopies() {
  RareParts& rare = Rare();
  if (!rare.m_pMaterialCopies) rare.m_pMaterialCopies = std::make_unique<CObList>(4);
  return *rare.m_pMaterialCopies;
}

// Can be called repeatedly: with no rare parts, or with nothing left in them, it does nothing. The
// emptied copy list itself stays for the next expansion.
void CGenericNode::DeleteProtoExpansion() {
  if (!m_pRare) return;
  if (CNode__* expansion = m_pRare->m_pChildNode) {
    // Cleared before the delete, so GetChildNode never returns a node that is being destroyed.
    m_pRare->m_pChildNode = nullptr;
    expansion->SetParent(nullptr);
    delete expansion;
  }
  if (CObList* copies = m_pRare->m_pMaterialCopies.get())
    while (!copies->IsEmpty()) delete copies->RemoveHead();
}

CField* CGenericNode::AddStringField(const char* name) { return AppendField("SFString", name, ""); }

bool CGenericNode::RemoveField(CField* field) {
  // The pointer is searched for before anything is deleted, so a null field or one belonging to
  // another node is refused and left alone.
  POSITION pos = field ? m_Fields.Find(field) : nullptr;
  if (!pos) return false;
  m_Fields.RemoveAt(pos);
  delete field;
  return true;
}

// Calling this makes the block, so the getters test m_pRare themselves and reading a node costs no
// allocation.
CGenericNode::RareParts& CGenericNode::Rare() {
  if (!m_pRare) m_pRare = std::make_unique<RareParts>();
  return *m_pRare;
}

const CString& CGenericNode::GetText() const {
  // One shared empty text gives the returned reference something lasting to refer to when the node
  // has no rare parts.
  static const CString empty;
  return m_pRare ? m_pRare->m_strText : empty;
}

// An empty text where none is kept leaves the part unmade.
void CGenericNode::SetText(const CString& text) {
  if (m_pRare || !text.IsEmpty()) Rare().m_strText = text;
}

// An empty binding where none is kept leaves the part unmade.
void CGenericNode::SetBinding(int bindingKind, std::int32_t* count, void* array) {
  if (!m_pRare && bindingKind == 0 && !count && !array) return;
  RareParts& rare = Rare();
  // Both addresses are borrowed from the owning geometry and are not freed here; the binding has
  // to be reset before that storage goes away.
  rare.m_nBindingKind = bindingKind;
  rare.m_pBoundCount = count;
  rare.m_pBoundArray = array;
}

int CGenericNode::GetProtoKind() const { return GetProtoKindOfName(m_strNodeType.GetString()); }

// Appends in field order, and in array order within a field. The list receives plain pointers and
// the fields keep the nodes. Without clearing, earlier entries stay in the list but are not part
// of the returned count.
int CGenericNode::CollectChildren(CObList& list, bool clear) {
  if (clear) list.RemoveAll();
  int count = 0;
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
    if (field->m_nKind == 6) {
      if (auto* node = static_cast<CNodeField*>(field)->m_pNode) list.AddTail(node), ++count;
    } else if (field->m_nKind == 12) {
      auto& nodes = static_cast<CNodeArrayField*>(field)->m_Nodes;
      for (INT_PTR i = 0; i < nodes.GetSize(); ++i)
        if (nodes[i]) list.AddTail(nodes[i]), ++count;
    }
  }
  return count;
}

// Returns the first field of that name. Names can repeat, since AddChildNode may append a second
// single-node field under the same name, and the later ones are not reached from here.
CField* CGenericNode::FindField(const char* name) {
  if (!name) return nullptr;
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* field = static_cast<CField*>(m_Fields.GetNext(pos));
    if (field->m_strName == name) return field;
  }
  return nullptr;
}

int CGenericNode::SetFieldValue(const char* name, const char* text) {
  CField* field = FindField(name);
  // Zero stands for both a missing field and an unchanged value, so callers cannot tell the two
  // apart. Node fields also give zero, as they take no text.
  if (!field) return 0;
  int changed = field->SetValueFromString(text);
  if (changed) SetModified(1);
  return changed;
}

int CGenericNode::SetOrAddField(const char* name, const char* text, const char* typeName) {
  // The type name matters only for a new field; an existing one keeps its type and parses the text
  // by it.
  if (FindField(name)) return SetFieldValue(name, text);
  CField* field = CreateFieldByType(name, typeName, 3, text);
  if (!field) return 0;
  m_Fields.AddTail(field);
  SetModified(1);
  return 1;
}

double CGenericNode::GetFloatFieldValue(const char* name, double defaultValue) {
  CField* field = FindField(name);
  // The kind is checked before the cast and nothing is converted: an integer field of this name
  // still yields the default.
  return field && field->m_nKind == 2 ? static_cast<CFloatField*>(field)->m_dValue : defaultValue;
}

bool CGenericNode::GetBoolFieldValue(const char* name, bool defaultValue) {
  CField* field = FindField(name);
  return field && field->m_nKind == 4 ? static_cast<CBoolField*>(field)->m_bValue != 0 : defaultValue;
}

CString CGenericNode::GetFieldValueText(const char* name) {
  CString text;
  // The null indent asks for plain text rather than scene file layout. A missing field or a node
  // field leaves the text empty.
  if (CField* field = FindField(name)) field->FormatValue(text, false, nullptr);
  return text;
}

void CGenericNode::SetDomElement(IXMLDOMNode* element) {
  // The new reference is taken before the old one is released, so passing the element already kept
  // cannot drop its count to zero in between.
  if (element) element->AddRef();
  if (m_pDomElement) m_pDomElement->Release();
  m_pDomElement = element;
}

// Unlike SetOrAddField, this neither looks for an existing field of that name nor marks the node
// modified. The returned field belongs to the list; null means the factory made none.
CField* CGenericNode::AppendField(const char* typeName, const char* fieldName, const char* valueText) {
  CField* field = CreateFieldByType(fieldName, typeName, 3, valueText);
  if (field) m_Fields.AddTail(field);
  return field;
}

// Until the node catalogue tells which fields are multiple-valued, a new
// field made for a child is single-valued.
namespace {

// The type of a new node-valued field: the catalogue's "MFNode" or "SFNode"
// for the node type's field; a field the catalogue does not know (PROTO
// bodies, nodes outside the catalogue) holds a node list when it is the
// "children" field, else one node.
// The "type:field" key is put together in place (names of nodes and fields
// are short; a longer key takes the heap), and the entry is read where the
// catalogue keeps it: a child's first field is made for every child read.
const char* NodeFieldTypeFor(const CString& nodeType, const CString& fieldName) {
  CStudioApp* app = CStudioApp::Get();
  CMapStringToString* catalogue = app ? app->GetFieldCatalog() : nullptr;
  if (catalogue) {
    const size_t typeLength = static_cast<size_t>(nodeType.GetLength());
    const size_t fieldLength = static_cast<size_t>(fieldName.GetLength());
    const size_t length = typeLength + 1 + fieldLength;
    char local[128];
    std::string large;
    char* key = local;
    // The terminator needs a byte too: a key of 127 characters just fits the 128 bytes, and one of
    // 128 goes to the heap.
    if (length >= sizeof local) {
      large.resize(length);
      key = large.data();
    }
    std::memcpy(key, nodeType.GetString(), typeLength);
    key[typeLength] = ':';
    std::memcpy(key + typeLength + 1, fieldName.GetString(), fieldLength);
    // For the heap key this writes a zero over the string's own terminator, which std::string
    // allows, so resizing to the length is enough.
    key[length] = '\0';
    if (const auto* entry = catalogue->PLookup(key)) {
      // Only the first six characters are compared, so an entry with more text after the type
      // still matches.
      if (std::strncmp(entry->value.GetString(), "MFNode", 6) == 0) return "MFNode";
      if (std::strncmp(entry->value.GetString(), "SFNode", 6) == 0) return "SFNode";
    }
  }
  return fieldName == "children" ? "MFNode" : "SFNode";
}

}  // namespace

void CGenericNode::AddChildNode(CNode__* child) {
  if (!child) return;
  static const CString kChildren("children");
  static const CFieldText kSingleType("SFNode");
  static const CFieldText kMultipleType("MFNode");
  const CString& name = child->m_strContainerField.IsEmpty() ? kChildren : child->m_strContainerField;
  // Equal names are the same kept text: the fields are matched by it, and a
  // new field takes it and its type's kept text as they are.
  const CFieldText keptName(name);
  // The kind comes from the class's default constructor, 6 or 12, and must agree with the type
  // text set here, because later casts go by the kind.
  auto makeField = [&keptName](bool multiple) -> CField* {
    CField* made = multiple ? static_cast<CField*>(new CNodeArrayField) : new CNodeField;
    made->m_strType = multiple ? kMultipleType : kSingleType;
    made->m_strName = keptName;
    return made;
  };
  CField* field = nullptr;
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* f = static_cast<CField*>(m_Fields.GetNext(pos));
    // A field of the same name that holds no nodes is passed over; the child then gets a node
    // field of its own beside it.
    if ((f->m_nKind == 6 || f->m_nKind == 12) && f->m_strName == keptName) {
      field = f;
      break;
    }
  }
  if (!field) {
    field = makeField(NodeFieldTypeFor(m_strNodeType, name)[0] == 'M');
    m_Fields.AddTail(field);
  }
  if (field->m_nKind == 6) {
    auto* nodeField = static_cast<CNodeField*>(field);
    if (nodeField->m_pNode && nodeField->m_pNode != child) {
      // An SFNode holds one node: a second child goes into a new field rather
      // than replacing (and leaking) the first.
      auto* extra = static_cast<CNodeField*>(makeField(false));
      m_Fields.AddTail(extra);
      nodeField = extra;
    }
    nodeField->m_pNode = child;
  } else {
    static_cast<CNodeArrayField*>(field)->m_Nodes.Add(child);
  }
  child->SetParent(this);
}

// Each node is placed by its own container field name, not by the field it came from, so it may
// land in a differently named field. The source keeps its fields, emptied.
int CGenericNode::MoveChildNodesFrom(CGenericNode* source) {
  if (!source || source == this) return 0;
  int moved = 0;
  for (POSITION pos = source->m_Fields.GetHeadPosition(); pos;) {
    auto* f = static_cast<CField*>(source->m_Fields.GetNext(pos));
    if (f->m_nKind == 6) {
      auto* nf = static_cast<CNodeField*>(f);
      if (CNode__* node = nf->m_pNode) {
        // Emptied before the node is handed over, so two fields never own it at once.
        nf->m_pNode = nullptr;
        AddChildNode(node);
        ++moved;
      }
    } else if (f->m_nKind == 12) {
      auto& nodes = static_cast<CNodeArrayField*>(f)->m_Nodes;
      for (INT_PTR i = 0; i < nodes.GetSize(); ++i) {
        if (auto* node = static_cast<CNode__*>(nodes[i])) {
          AddChildNode(node);
          ++moved;
        }
      }
      // Removes only the pointers; the nodes now belong to this node's fields.
      nodes.RemoveAll();
    }
  }
  return moved;
}

bool CGenericNode::RemoveChildNode(CNode__* child) {
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* f = static_cast<CField*>(m_Fields.GetNext(pos));
    if (f->m_nKind == 6 && static_cast<CNodeField*>(f)->m_pNode == child && child) {
      // The child is unlinked, not deleted, and passes to the caller. The emptied field stays in
      // the list and can take the next child of that name.
      static_cast<CNodeField*>(f)->m_pNode = nullptr;
      child->SetParent(nullptr);
      return true;
    }
  }
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* f = static_cast<CField*>(m_Fields.GetNext(pos));
    if (f->m_nKind == 12 && static_cast<CNodeArrayField*>(f)->RemoveNode(child)) return true;
  }
  return false;
}

bool CGenericNode::ReplaceChild(CNode__* newChild, CNode__* oldChild) {
  if (!newChild) return false;
  for (POSITION pos = m_Fields.GetHeadPosition(); pos;) {
    auto* f = static_cast<CField*>(m_Fields.GetNext(pos));
    bool replaced = false;
    if (f->m_nKind == 12) {
      auto& nodes = static_cast<CNodeArrayField*>(f)->m_Nodes;
      // The new node takes the old one's place in the array, so the order of the children is kept.
      // The old node is not deleted and is left to the caller.
      for (INT_PTR i = 0; i < nodes.GetSize() && !replaced; ++i)
        if (nodes[i] == oldChild) nodes[i] = newChild, replaced = true;
    } else if (f->m_nKind == 6 && static_cast<CNodeField*>(f)->m_pNode == oldChild) {
      static_cast<CNodeField*>(f)->m_pNode = newChild;
      replaced = true;
    }
    if (replaced) {
      newChild->SetParent(this);
      if (oldChild) oldChild->SetParent(nullptr);
      return true;
    }
  }
  return false;
}

// FindChildOfType searches with the scene walker and lives with the document's
// finders.

CGenericNode* CGenericNode::FindFieldValue(const char* name, CField** valueField) {
  CObList children;
  // Only direct children are looked at. The local list holds borrowed pointers, and its end does
  // not delete the nodes.
  CollectChildren(children, true);
  for (POSITION pos = children.GetHeadPosition(); pos;) {
    auto* node = static_cast<CNode__*>(children.GetNext(pos));
    CGenericNode* g = node->AsGenericNodeOfType("fieldValue");
    if (g && g->GetFieldValueText("name") == name) {
      // Written only on a match, and null if the matching node has no "value" field; callers
      // should test the returned node before using it.
      if (valueField) *valueField = g->FindField("value");
      return g;
    }
  }
  return nullptr;
}

bool ReplaceNodeInParent(CNode__* newNode, CNode__* oldNode) {
  // A node without a parent has no place to be replaced in. Otherwise the parent's class decides
  // which child list is searched, and parents of other classes give false.
  if (!oldNode || !oldNode->m_pParent) return false;
  if (CGenericNode* g = oldNode->m_pParent->AsGenericNode()) return g->ReplaceChild(newNode, oldNode);
  if (CGroup* group = oldNode->m_pParent->AsGroup()) return group->ReplaceChild(newNode, oldNode);
  return false;
}

CRoute::CRoute() { m_nNodeKind = kNodeRoute; }

CString CRoute::GetEndName(bool toEnd) const {
  const CString& stored = toEnd ? m_strToNodeName : m_strFromNodeName;
  // A stored name wins even when the end node is linked and has a different DEF name; with neither
  // name nor node the result is empty.
  if (!stored.IsEmpty()) return stored;
  CNode__* node = toEnd ? m_pToNode : m_pFromNode;
  return node ? node->m_strDefName : CString();
}

CRef::CRef() { m_nNodeKind = kNodeRef; }
// Just the address is kept: the target's parent link is untouched and the reference does not own
// the node.
CRef::CRef(CNode__* target) : CRef() { m_pTarget = target; }
