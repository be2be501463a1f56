// The state of one X3D XML import and the routines every XML node reader is
// built from: file preparation, the DOM document, element dispatch with its
// DEF scopes and proto bodies, attribute readers, generic fields, IS
// bindings, proto instances, metadata, WorldInfo, Layout, EXPORT and IMPORT.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/mfc/cmaps.h"
#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/xml/xmldom.h"

class CNode__;
class CGroup;
class CVrmlDoc;
class CGenericNode;
class CField;
class CFieldList;

#include "studio/document/scene_walker.h"

// Bits of the import flags.
enum ImportFlags : unsigned {
  kImportDetached = 1,        // no parent; file references made relative
  kImportSecondMaterials = 2, // the merge compares against the second material list
  kImportQuiet = 4,           // no message boxes, no view fitting
  kImportProtosOnly = 8       // only ProtoDeclare elements are read
};

// ---- attribute readers over an element's attribute map ----
// Cursor routines: separators are characters up to 32 and commas; bytes of
// 0x80 and above are text (UTF-8), never separators.
void SkipSeparators(const char*& cursor);
const char* SkipAttributeToken(const char*& cursor);
IXMLDOMNode* FindAttributeNode(IXMLDOMNamedNodeMap* map, const char* name);
bool ReadAttributeText(IXMLDOMNamedNodeMap* map, const char* name, CString& text);
CString GetAttributeText(IXMLDOMNamedNodeMap* map, const char* name);
bool ReadAttributeBool(IXMLDOMNamedNodeMap* map, const char* name, bool defaultValue);
// Up to n numbers into the array; true only when exactly n were read.
// Non-finite numbers read 0.
bool ReadAttributeNumbers(IXMLDOMNamedNodeMap* map, const char* name, double* values, int n);
double ReadAttributeDouble(IXMLDOMNamedNodeMap* map, const char* name, double defaultValue);
// Integers saturate at the 32-bit limits.
bool ReadAttributeInts(IXMLDOMNamedNodeMap* map, const char* name, int* values, int n);
int ReadAttributeInt(IXMLDOMNamedNodeMap* map, const char* name, int defaultValue);

// The element a generic node was read from, when the reader kept it and the
// node is of the given type; null otherwise.
IXMLDOMNode* KeptGenericElement(CNode__* node, const char* name);

// New arrays (delete[]) of all tokens with their count; null and 0 when none.
double* ReadAttributeDoubleArray(IXMLDOMNamedNodeMap* map, const char* name, int& count);
int* ReadAttributeIntArray(IXMLDOMNamedNodeMap* map, const char* name, int& count);
int* ReadAttributeBoolArray(IXMLDOMNamedNodeMap* map, const char* name, int& count);
// Splits an MFString attribute into the list (emptied first); whether any.
bool ReadAttributeStrings(IXMLDOMNamedNodeMap* map, const char* name, CStringList& list);
// The node name of a DOM node; empty when it cannot be read.
CString GetNodeName(IXMLDOMNode* node);
// Gives the node the IS bindings (none when null), deleting those it had.
void SetIsConnections(CNode__* node, CObList* bindings);
// Hands the IS bindings of one node to another.
void MoveIsConnections(CNode__* from, CNode__* to);
// Deletes the nodes of the list, last first.
void DeleteNodeList(CObList& list);

class CXmlParse;

// The element's attribute map, released at the end of the scope.
struct AttributeMap {
  IXMLDOMNamedNodeMap* map = nullptr;
  explicit AttributeMap(IXMLDOMNode* element) {
    if (element) element->get_attributes(&map);
  }
  // The map the context already holds when the element is the one being
  // dispatched, else the element's own.
  AttributeMap(const CXmlParse* context, IXMLDOMNode* element);
  ~AttributeMap() {
    if (!borrowed) SafeRelease(map);
  }
  // Whether the map is the dispatched one, which the dispatch holds for
  // longer than this scope: no reference of its own is taken.
  bool borrowed = false;
  AttributeMap(const AttributeMap&) = delete;
  AttributeMap& operator=(const AttributeMap&) = delete;
};

class CXmlParse : public CObject, public CGenericNodeVisitor {
  DECLARE_DYNCREATE(CXmlParse)
 public:
  CXmlParse();
  CXmlParse(CVrmlDoc* document, unsigned flags);
  ~CXmlParse() override;
  CXmlParse(const CXmlParse&) = delete;
  CXmlParse& operator=(const CXmlParse&) = delete;

  // ---- the import steps ----
  // Reads the file (plain or gzip) and makes its text name the installed
  // DTD, for LoadDocument of the same path; the path and the temporary flag
  // stay as they are (no copy of the file is written).
  bool PrepareFile(CString& path, bool& temporary);
  void SetFileNames(const char* loadPath, const char* chosenName);
  void LoadFieldCatalog();
  bool LoadDocument();
  bool ReadDocument();
  IXMLDOMNode* FindScene(IXMLDOMNode* documentElement);
  void ReadHead(IXMLDOMNode* head);
  bool ReadSceneChildren(IXMLDOMNode* element, CNode__* group);
  void ReportError(const char* text);

  // ---- element dispatch, DEF scopes, child reading ----
  CNode__* ReadElement(IXMLDOMNode* element, CNode__* parent, bool wrappersAllowed);
  bool ReadUseAndContainerField(IXMLDOMNode* element, CString& use, CString& containerField, const char* elementName);
  CNode__* ResolveUse(const CString& use, CNode__*& found, bool wrappersAllowed);
  CNode__* LookupUseAttribute(IXMLDOMNamedNodeMap* map);
  CNode__* FindDef(const char* name);
  void AddDef(const char* name, CNode__* node);
  void RegisterDef(CNode__* node);
  // Lets go of the DEF names read, leaving one empty scope.
  void ForgetDefNames();
  void PushProtoScope(CGenericNode* body);
  void PopProtoScope();
  bool IsDeclaredProto(const char* name);
  IXMLDOMNode* FindChildElement(IXMLDOMNode* element, const char* key, bool byName, int prefixLength,
                                CString* nameOut);
  CNode__* ReadChildByContainerField(IXMLDOMNode* element, const char* key, bool byName);
  bool ReadChildNodes(IXMLDOMNode* element, CObList& nodes, bool keepElements, CString* cdataText);
  // The values of the child in the containerField (or, by name, of the first
  // child element of that name).
  double* ReadChildValueArray(IXMLDOMNode* element, const char* containerField, const char* attributeName,
                              int& count, CNode__* holder, int components, bool byName = false);

  // ---- generic nodes, IS bindings, proto instances ----
  void ReadGenericFields(IXMLDOMNode* element, const char* nodeType, CFieldList& fields, CString& defName);
  CStringList* GetCatalogFieldNames(const char* nodeType);
  CObList* ReadIsConnections(IXMLDOMNode* element);
  void NormalizeProtoInstance(CGenericNode* node);
  // The proto-instance pass of the scene walker.
  void VisitGenericNode(CGenericNode* node) override;

  // ---- metadata, WorldInfo, Layout, EXPORT, IMPORT ----
  CNode__* ReadMetadataChildren(IXMLDOMNode* element, CNode__* node, CNode__* set);
  bool ReadWorldInfo(IXMLDOMNode* element);
  bool ReadLayout(IXMLDOMNode* element, CNode__* parent);
  void ReadExport(IXMLDOMNode* element);
  void ReadImport(IXMLDOMNode* element);

  // ---- shared helpers of the node readers ----
  CString ReadUrlAttribute(IXMLDOMNamedNodeMap* map, const char* name, int* webFlag = nullptr,
                           CString* webUrl = nullptr, bool firstOnly = false);
  void PickUrls(CStringList& items, CString& localUrl, int& webFlag, CString& webUrl);
  void ReplaceReadNode(CNode__* newNode, CNode__* oldNode);

  CObList m_Materials{10};
  std::uint8_t m_bKeepUnknown = 1;
  std::uint8_t m_bGenericNext = 0;
  CString m_strChosenName;
  CString m_strLoadPath;
  std::uint8_t m_bValidate = 0;
  CGroup* m_pRoot = nullptr;
  CVrmlDoc* m_pDocument = nullptr;
  std::uint8_t m_bKeepElement = 0;
  CMapStringToString* m_pFieldCatalog = nullptr;
  CMapStringToOb* m_pFieldNames = nullptr;
  CMapStringToOb m_DeclaredProtos{10};
  unsigned m_nFlags = 0;
  IXMLDOMDocument* m_pDomDocument = nullptr;
  CString m_strElementName;
  CString m_strContainerField;
  CObList m_ProtoBodies{10};
  std::uint8_t m_bSpare = 0;
  std::uint8_t m_bQuiet = 0;
  CString m_strSourceFolder;
  CString m_strSourceWorld;
  // The DEF names of one scope: each name with the node it was last given.
  // A scene of many nodes registers every DEF but may use none, so names are
  // only noted in order as they come, and put into the hash table of the
  // look-ups when a look-up asks for them.
  class DefScope {
   public:
    void Add(const char* name, CNode__* node);
    CNode__* Find(const char* name);

   private:
    // Names in the order they were added; a deque keeps every name in place,
    // so that the table can refer to them.
    std::deque<std::pair<std::string, CNode__*>> m_added;
    std::unordered_map<std::string_view, CNode__*> m_table;
    size_t m_tabled = 0;  // the added names the table holds
  };
  // The scopes being read, innermost last: the file's own and one for each
  // proto body being read.
  std::vector<DefScope> m_DefScopes;
  std::uint8_t m_bInAppearance = 0;
  // The depth of elements being read, and of the grouping nodes among them;
  // deeper nesting than the readers allow fails the import instead of
  // exhausting the stack.
  int m_nDepth = 0;
  int m_nGroupDepth = 0;
  // Lines the preparation put in front of the file's own, for the line
  // numbers of load errors.
  long m_nInsertedLines = 0;
  // The text the preparation made, until LoadDocument loads it.
  class PreparedText;
  std::unique_ptr<PreparedText> m_pPrepared;
  // Whether a generic node kept its element while being read (only those
  // read for IS bindings do), and whether one was a proto declaration or
  // instance: the walks that let elements go and that bring instances into
  // their normal form have work only then.
  bool m_bKeptElements = false;
  bool m_bReadProtoNodes = false;
  // Whether an H-Anim node was made, and whether a group was read below a
  // generic node (its fields then hold groups): the H-Anim renaming and the
  // naming of inner groups look there only then.
  bool m_bReadHAnimNodes = false;
  bool m_bGroupsInGenericNodes = false;
  // The generic nodes being read around the element being read.
  int m_nGenericDepth = 0;
  // The element being dispatched and its attribute map, got once for the
  // dispatch and the element's reader; null outside a dispatch.
  IXMLDOMNode* m_pDispatchedElement = nullptr;
  IXMLDOMNamedNodeMap* m_pDispatchedAttributes = nullptr;
  // The element whose children a child walk last went through to the end,
  // and whether a child element read since the element being dispatched
  // began has a name starting with "Meta". When the element's reader walked
  // all of its children and none was so named, it has no metadata to look
  // for.
  IXMLDOMNode* m_pChildrenWalked = nullptr;
  bool m_bMetaChildSeen = false;

 private:
  DefScope* InnermostScope();

  // A field that is none of its node type's catalogue defaults.
  static constexpr size_t kNoDefault = static_cast<size_t>(-1);
  // The fields one catalogue entry made last: most elements of a type give a
  // field the same text (the DTD's default, or none), so once a text came
  // twice in a row the field made of it is kept and copied for the next
  // elements instead of being parsed again. A field is a function of its
  // name, type, access and text, and those of one entry are fixed.
  struct FieldPrototype {
    std::string text;
    bool seen = false;
    std::shared_ptr<const CField> field;
  };
  // A catalogue field that a generic node of a type gets when its element
  // does not give it: name, type and access, in catalogue order.
  struct CatalogDefaultField {
    CString name;
    CString type;
    int access = 3;
    FieldPrototype made;
    // The first default of the same name (this one's own index but for a
    // name the catalogue lists twice): a field of the name, however made,
    // marks that index as given.
    size_t first = 0;
  };
  // The type and access the catalogue gives a field of a node type; known is
  // false when the catalogue does not have the field.
  struct CatalogField {
    CString type;
    int access = 3;
    bool known = false;
    FieldPrototype made;
    // The index of the first default of the field's name; kNoDefault when
    // the field is none of the type's defaults.
    size_t defaultIndex = kNoDefault;
  };
  // A new field of the name, type, access and text, copied from the
  // prototype when it was made of the same text (which ends at a NUL).
  static CField* NewCatalogField(FieldPrototype& made, const char* name, const char* type, int access,
                                 std::string_view text);
  // What the catalogue says of one node type. The catalogue does not change
  // while a file is read, so each of it is looked up once per import: the
  // fields that can be defaults (not node fields, not in the xml namespace)
  // in catalogue order, and the fields that elements of the type wrote.
  struct CatalogNodeType {
    std::vector<CatalogDefaultField> defaults;
    std::unordered_map<std::string, CatalogField> fields;
    // The entries the attributes of the last element of the type had, by
    // position: elements of one type mostly give the same attributes in the
    // same order (those the DTD defaults always), so the entry of a
    // position is found by comparing the name instead of hashing it.
    std::vector<std::pair<std::string, CatalogField*>> lastByPosition;
  };
  // The entry of a node type, its defaults looked up when it is made; a null
  // type has no defaults and the fields of the empty type name.
  CatalogNodeType& CatalogNodeTypeOf(const char* nodeType);
  using CatalogTypeTable = std::unordered_map<std::string, CatalogNodeType>;
  // The new entry of a node type not in the table yet, its defaults looked up.
  CatalogTypeTable::iterator MakeCatalogNodeType(const char* nodeType);
  CatalogField& CatalogFieldOf(CatalogNodeType& entry, const char* nodeType, const std::string& fieldName);
  CatalogTypeTable m_CatalogTypes;
  CatalogNodeType m_NullCatalogType;
  // The entries looked up last, by the names the table keeps (which stay in
  // place): a file's generic elements take turns among a few types, which are
  // found by comparing the name instead of hashing it.
  struct RecentCatalogType {
    std::string_view name;
    CatalogNodeType* entry = nullptr;
  };
  static constexpr size_t kRecentCatalogTypes = 8;
  RecentCatalogType m_RecentCatalogTypes[kRecentCatalogTypes];
  size_t m_nNextRecentCatalogType = 0;
  // The name of the attribute the generic fields are read from, kept from
  // element to element so that a name longer than a string holds in itself
  // does not take a new block for every element.
  std::string m_strAttributeName;
  // The fields the generic fields reader made for a node whose list was
  // empty, kept until they are all known and put into the list together.
  std::vector<CField*> m_NewFields;
};

// The nesting the readers accept: node levels, as the classic reader counts
// them (an element inside this many grouping nodes is refused), and a few
// more elements than that below the deepest group (a Shape, its parts,
// metadata), whatever they are.
constexpr int kMaxXmlNesting = 1000;
constexpr int kMaxXmlElementNesting = kMaxXmlNesting + 64;

