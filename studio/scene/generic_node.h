// Nodes without a class of their own (any other X3D node, Script, PROTO
// declarations and instances) kept by type name with typed fields; the ROUTE
// record and the USE reference node.
#pragma once

#include "studio/scene/field_values.h"
#include "studio/scene/node_base.h"
#include "platform/xml/xmldom.h"

class CVrmlDocData;

// Calls fn for every node a node field holds (an SFNode's node, an MFNode's
// nodes in order; empty places skipped); for other fields, nothing.
template <typename Fn>
void ForEachNodeHeld(CObject* field, Fn fn) {
  if (auto* single = DYNAMIC_DOWNCAST(CNodeField, field)) {
    if (single->m_pNode) fn(single->m_pNode);
  } else if (auto* array = DYNAMIC_DOWNCAST(CNodeArrayField, field)) {
    for (INT_PTR i = 0; i < array->m_Nodes.GetSize(); ++i)
      if (auto* node = static_cast<CNode__*>(array->m_Nodes[i])) fn(node);
  }
}

// The fields of a generic node. Most nodes are made with all the fields
// they will have, so the list's node blocks can be sized to them instead of
// the usual ten.
class CFieldList : public CObList {
 public:
  CFieldList() = default;
  // The number of list nodes the next block is made for (at least one).
  void SetBlockSize(INT_PTR count) { m_nBlockSize = count > 0 ? count : 1; }
};

class CGenericNode : public CNode__ {
  DECLARE_SERIAL(CGenericNode)
 public:
  CGenericNode();
  explicit CGenericNode(const char* typeName);
  CGenericNode(const CGenericNode* source, CNode__* newParent, int copyFlags);
  ~CGenericNode() override;
  void Serialize(CArchive& ar) override;
  // Whether one of the fields holds nodes (SFNode or MFNode; studio/document).
  bool HasNodeField();

  CString& GetTypeName(CString& text, int) override { return text = m_strNodeType; }
  int GetTreeImage(int selected) override;
  int GetPageImage() override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  // export (studio/export)
  int Write(CSceneWriter* writer) override;
  // The generic writer; the flag leaves out the field named "value" (the
  // "fieldValue" nodes of PROTO instances).
  int WriteNode(CSceneWriter* writer, bool omitValueField);
  // Classic PROTO or EXTERNPROTO statement.
  void WriteClassicProto(CSceneWriter* writer, bool external);
  // The contents of a classic Script node.
  void WriteClassicScript(CSceneWriter* writer);
  // One interface declaration line of a classic PROTO, EXTERNPROTO or
  // Script, for a "field" node; IS bindings of the node given apply.
  void WriteClassicFieldDecl(CSceneWriter* writer, bool noValue, CNode__* isNode);
  // The interface values of a PROTO instance.
  void WriteProtoInstanceValues(CSceneWriter* writer);
  void WriteProtoInstanceValue(CSceneWriter* writer, CGenericNode* interfaceField, bool nodePass);
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  bool IsChildNode() override { return true; }
  bool IsBehaviorNode() override { return true; }
  int GetRequiredLevel() override { return 80; }
  bool CanAddChild() override { return (m_nGenericFlags & 2) == 0; }
  int CollectChildren(CObList& list, bool clear) override;
  bool GetRefAt(int index, CFileRefItem* item) override;
  // Reads the body of a classic node kept by type name.
  int ReadVrml(CVrmlParse* reader) override;
  // Classic PROTO, EXTERNPROTO, field-declaration, proto-instance and Script
  // readers (the cursor after the node's keyword or its "{").
  void ReadProtoDeclaration(CVrmlParse* reader, bool externProto);
  bool ReadFieldDeclaration(CVrmlParse* reader, CGenericNode* interfaceNode, bool externProto);
  void ReadProtoInstance(CVrmlParse* reader, CGenericNode* declaration);
  void ReadScript(CVrmlParse* reader);
  // Reads the element's attributes as typed fields and its children into
  // node fields (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  // Keeps a counted reference to the DOM element the node was read from
  // (none with null), releasing the one kept before.
  void SetDomElement(IXMLDOMNode* element);

  int GetProtoKind() const;
  CField* FindField(const char* name);
  int SetFieldValue(const char* name, const char* text);
  int SetOrAddField(const char* name, const char* text, const char* typeName);
  double GetFloatFieldValue(const char* name, double defaultValue);
  bool GetBoolFieldValue(const char* name, bool defaultValue);
  CString GetFieldValueText(const char* name);
  CField* AppendField(const char* typeName, const char* fieldName, const char* valueText);
  void AddChildNode(CNode__* child);
  int MoveChildNodesFrom(CGenericNode* source);
  bool RemoveChildNode(CNode__* child);
  bool ReplaceChild(CNode__* newChild, CNode__* oldChild);
  CGenericNode* FindChildOfType(const char* typeName, bool deep);
  CGenericNode* FindFieldValue(const char* name, CField** valueField = nullptr);
  // export
  // Node fields whose kind disagrees with the node catalogue (an SFNode
  // field that the catalogue says is MFNode, or the reverse) are turned into
  // the catalogue's kind with their nodes; an MFNode field of several nodes
  // keeps the first (studio/export). Appends warnings to the text.
  void DropMismatchedNodeFields(CString* messages = nullptr);

  // The node's text (a Script's or PROTO instance's source text), kept
  // apart until it is first set to something; empty without.
  const CString& GetText() const;
  void SetText(const CString& text);

  // ---- the parts few generic nodes have, kept apart until one is set ----
  // The node a PROTO instance shows in the view (null: none): the carrier
  // of its expansion, owned; its parent link points here.
  CNode__* GetChildNode() const { return m_pRare ? m_pRare->m_pChildNode : nullptr; }
  void SetChildNode(CNode__* node);
  // The material copies of the expansion's Shapes, owned.
  CObList& MaterialCopies();
  // Deletes the expansion and its material copies.
  void DeleteProtoExpansion();
  // Rebuilds the expansion (studio/document): an instance's copy of its
  // declaration's body with the instance's values, or, in declaration mode,
  // a ProtoBody's copy with the declared defaults. No expansion when the
  // declaration or its parts are missing.
  void BuildProtoExpansion(CVrmlDoc* document, bool declarationMode);
  // Field exchange by name for the node's own non-node fields (studio/document).
  bool SetFieldFromAttribute(CVrmlDoc* document, const char* fieldName, CField* value, int flags) override;
  // Appends an SFString field with an empty value.
  CField* AddStringField(const char* name);
  // Takes the field out of the list and deletes it; false when it is not there.
  bool RemoveField(CField* field);
  // The "fieldValue" child named so, or null.
  CGenericNode* FindFieldValueNode(const char* name) { return FindFieldValue(name); }
  // The array binding of an embedded Coordinate, TextureCoordinate, Normal,
  // Color or FogCoordinate child: the binding kind, and the addresses of the
  // owning geometry's count and array (pointer-sized, not 32-bit); not stored.
  int GetBindingKind() const { return m_pRare ? m_pRare->m_nBindingKind : 0; }
  std::int32_t* GetBoundCount() const { return m_pRare ? m_pRare->m_pBoundCount : nullptr; }
  void* GetBoundArray() const { return m_pRare ? m_pRare->m_pBoundArray : nullptr; }
  void SetBinding(int bindingKind, std::int32_t* count, void* array);
  // Further nodes the node owns (null: none).
  CObList* GetNodeList() const { return m_pRare ? m_pRare->m_pNodeList.get() : nullptr; }

  CString m_strNodeType;
  CFieldList m_Fields;  // CField values, owned
  std::int32_t m_nGenericFlags = 0;
  // Set when the idle processing loaded the node (an EXTERNPROTO declaration).
  std::uint8_t m_nResolved = 0;
  // Set by the views when the last expansion attempt built nothing.
  std::uint8_t m_bExpansionFailed = 0;
  // The element kept while an import reads the node; never copied or stored.
  IXMLDOMNode* m_pDomElement = nullptr;

 private:
  struct RareParts {
    CString m_strText;
    CNode__* m_pChildNode = nullptr;
    std::int32_t m_nBindingKind = 0;
    std::int32_t* m_pBoundCount = nullptr;
    void* m_pBoundArray = nullptr;
    std::unique_ptr<CObList> m_pNodeList;  // CNode__ objects, owned
    std::unique_ptr<CObList> m_pMaterialCopies;  // CMaterial objects, owned
  };
  // Made when one of the parts is first set to something; never shrinks.
  RareParts& Rare();
  std::unique_ptr<RareParts> m_pRare;
};

int GetProtoKindOfName(const char* name);
inline bool IsProtoRelatedName(const char* name) { return GetProtoKindOfName(name) > 0; }
bool ReplaceNodeInParent(CNode__* newNode, CNode__* oldNode);

class CRoute : public CNode__ {
  DECLARE_SERIAL(CRoute)
 public:
  // The X3D XML reader (studio/import).
  bool ReadXml(CXmlParse* context, IXMLDOMNode* element) override;
  CRoute();
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  void Draw(CVrmlView*, int) override {}
  bool IsChildNode() override { return true; }
  int GetCategory() override { return 4; }
  // Reads "from.field TO to.field"; true when a whole route was read.
  int ReadVrml(CVrmlParse* reader) override;
  // The name written for one end: the stored name, else the node's DEF name.
  CString GetEndName(bool toEnd) const;
  // Gives each end node without a DEF name a default one (studio/document).
  void NameEndNodes(CVrmlDocData* document);
  CRoute(const CRoute* source, CNode__* newParent, int copyFlags);
  // The end setters; a nameless new end node gets a default DEF name.
  int SetFromNode(CNode__* node);
  int SetToNode(CNode__* node);
  // Both end nodes and both field names are set (studio/document).
  bool IsComplete() const;

  CNode__* m_pFromNode = nullptr;
  CNode__* m_pToNode = nullptr;
  CString m_strFromField;
  CString m_strToField;
  CString m_strFromNodeName;
  CString m_strToNodeName;

 private:
  int SetLinkedField(CNode__*& end, CNode__* node);
};

class CRef : public CNode__ {
  DECLARE_SERIAL(CRef)
 public:
  CRef();
  explicit CRef(CNode__* target);
  CRef(const CRef* source, CNode__* newParent, int copyFlags);
  // Stores a non-null node as the reference; always returns 0.
  int SetReference(CNode__* node);
  void Serialize(CArchive& ar) override;
  CString& GetTypeName(CString& text, int elementName) override;
  int GetTreeImage(int selected) override;
  void GetBoundingBox(double* boxMin, double* boxMax, CVrmlView* view, int flags) override;
  int Write(CSceneWriter*) override;
  // drawing
  void Draw(CVrmlView* view, int flags) override;
  bool IsChildNode() override { return true; }

  CNode__* m_pTarget = nullptr;
};

// The transform channel an event or field name drives: 0 translation or
// position, 1 rotation or orientation, 2 scale (each also as set_ and
// _changed forms), -1 otherwise (studio/document).
int TransformChannelOfField(const char* field);
// The node whose embedded children hold the generic node (an AudioClip's
// Sound), else null; the ...OrSelf form gives the node itself then
// (studio/document).
CNode__* GetEmbeddingNode(CNode__* node);
CNode__* GetEmbeddingNodeOrSelf(CNode__* node);
