// The DOM over libxml2's tree: one counted object per handed-out node, each
// holding the tree it belongs to, so that nodes outlive neither the tree nor
// keep a reloaded document's old tree beyond their own lifetime.
//
// The attribute defaults of the DTD are not copied into every element of the
// tree: they are kept once per element name, and an element's attribute map
// shows the defaults of the attributes the element does not write after its
// written ones, in declaration order, as the parser would have added them.
// An X3D scene of many nodes would otherwise hold several times more
// attributes than it writes, each built and freed again.
//
// The nodes of a tree are built in an arena of their own (xml_arena.h): the
// steps of the parse that build nodes, texts and attributes take their blocks
// from it, and a tree whose nodes all lie there is dropped with the arena
// instead of being freed node by node.
//
// Below the document, the DOM's own records (Record) usually stand for the
// parser's nodes: built by the DOM's steps from the parser's events, in the
// arena, as the nodes the parser's builder would have made (names, written
// attributes in order, texts joined as it joins them, CDATA sections,
// comments, instructions, references it keeps). Only a document that
// declares general entities keeps the parser's tree, as the parser copies
// the nodes of an entity's uses into its tree outside the steps.
#include "platform/xml/libxml_quiet.h"
#include "platform/xml/xml_arena.h"
#include "platform/xml/xmldom.h"
#include "platform/win/heap_pages.h"

#include <libxml/dict.h>
#include <libxml/entities.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlIO.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <atomic>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// Entity expansion may add this much text, plus ten times the document's size.
constexpr size_t kEntityBudgetBase = 10'000'000;
constexpr size_t kEntityBudgetFactor = 10;
// A gzip file may expand to at most this many bytes.
constexpr size_t kMaxExpandedSize = size_t(1) << 30;

const char* Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

// One attribute default of the DTD: the attribute's qualified name split at
// its colon, and the default value as the parser read it.
struct DefaultAttribute {
  std::string prefix;
  std::string local;
  std::string name;
  std::string value;
  // The local name as the document's dictionary holds it, for a default
  // without prefix in a tree whose attribute names all come from that
  // dictionary (TreeData::namesInDict); null where the dictionary does not
  // have the name, so that no attribute of the tree has it.
  const xmlChar* dictLocal = nullptr;
};
// The defaults of one element name in declaration order, with what the
// attribute maps look at first, worked out once the tree is complete
// (FinishDefaults).
struct DefaultList : std::vector<DefaultAttribute> {
  // A bit for each length of a default's name (modulo 64): a name of a
  // length without its bit is no default's, whatever its letters.
  std::uint64_t nameLengths = 0;
  // Whether every default has no prefix and its dictLocal stands for it, and
  // the mask holds them all: a map then finds the written ones by their
  // names' addresses alone.
  bool byAddress = false;
  void Finish(bool namesInDict) {
    nameLengths = 0;
    byAddress = namesInDict && size() <= 64;
    for (const DefaultAttribute& attribute : *this) {
      nameLengths |= std::uint64_t(1) << (attribute.name.size() % 64);
      if (!attribute.prefix.empty()) byAddress = false;
    }
  }
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// The defaults by the qualified name of the element they belong to.
using DefaultTable = std::unordered_map<std::string, DefaultList, NameHash, std::equal_to<>>;

struct CompactAttribute;

// A node below the document that the DOM's own steps built from the parser's
// events, in place of the parser's tree (see BeginRecords): a quarter of the
// memory of a libxml2 node, and no node for the parser to link, look up
// namespaces for and take apart again.
enum class RecordKind : std::uint8_t { kElement, kText, kCdata, kComment, kInstruction, kReference, kForeign };
struct Record {
  const Record* next;
  // An element's qualified name, an instruction's target, a reference's
  // entity name, from the dictionary or the arena; null for the others.
  const xmlChar* name;
  union {
    // An element's first child.
    const Record* firstChild;
    // The text of a text, CDATA section, comment or instruction, terminated.
    const char* content;
    // A node of the parser's tree the document held before the records
    // began (its DTD, comments and instructions before the root).
    xmlNodePtr foreign;
  };
  // An element's first written attribute.
  const CompactAttribute* attributes;
  RecordKind kind;
};

// A parsed tree with the attribute defaults its elements show.
struct TreeData {
  // Declared first, so that it goes last, after the document.
  CXmlArena arena;
  xmlDocPtr doc = nullptr;
  // Whether every node of the tree (and what it holds) lies in the arena;
  // the document's own parts (its DTDs, names, dictionary) do not.
  bool nodesInArena = false;
  DefaultTable defaults;
  // The defaults again by the name text of the document's dictionary, where
  // the parser keeps the names of elements: an element of such a name finds
  // its defaults by the name's address. The table is made once the tree is
  // complete and only read afterwards.
  std::unordered_map<const xmlChar*, const DefaultList*> defaultsByName;
  // Whether every attribute of the tree has its name in the document's
  // dictionary, where each name is held once: an attribute then has the
  // name of a default exactly when its name is the default's dictLocal.
  bool namesInDict = false;
  // Values of compact attributes that lie on the heap.
  std::vector<char*> heapTexts;
  // Whether the document's children are records of the DOM's own (see
  // Record), the parser having built no tree below the document, and the
  // first of them.
  bool inRecords = false;
  const Record* records = nullptr;
  TreeData() = default;
  TreeData(const TreeData&) = delete;
  TreeData& operator=(const TreeData&) = delete;
  ~TreeData() {
    for (char* text : heapTexts) std::free(text);
    if (!doc) return;
    if (nodesInArena) {
      // The nodes go with the arena; the document's DTD node is freed
      // through the document's own link to it.
      doc->children = nullptr;
      doc->last = nullptr;
    }
    xmlFreeDoc(doc);
  }
  // The defaults of the element's name; null when it has none.
  const DefaultList* DefaultsOf(xmlNodePtr element) const {
    if (defaults.empty() || !element) return nullptr;
    if (!(element->ns && element->ns->prefix)) return DefaultsOfName(element->name);
    std::string name = Text(element->ns->prefix);
    name += ':';
    name += Text(element->name);
    return Found(defaults.find(name));
  }
  // The defaults of an element of the qualified name; null when it has none.
  const DefaultList* DefaultsOfName(const xmlChar* name) const {
    if (defaults.empty() || !name) return nullptr;
    if (!defaultsByName.empty()) {
      auto same = defaultsByName.find(name);
      if (same != defaultsByName.end()) return same->second->empty() ? nullptr : same->second;
    }
    return Found(defaults.find(std::string_view(Text(name))));
  }

 private:
  const DefaultList* Found(DefaultTable::const_iterator found) const {
    return found == defaults.end() || found->second.empty() ? nullptr : &found->second;
  }
};
using Tree = std::shared_ptr<TreeData>;

// A written attribute that the DOM's element step keeps itself instead of an
// attribute node with a text node below it (see BuildAttributes): a quarter
// of their memory, in a tree of many small X3D nodes most of it. The
// element's psvi holds the first, with no attribute nodes beside them.
//
// The value, terminated, follows the attribute in its block, or where it
// lies on the heap, a pointer to it does. Name and value carry their
// lengths, so that the readers, who ask for them at every attribute, do
// not measure them again.
struct CompactAttribute {
  static constexpr std::uint32_t kOnHeap = std::uint32_t(1) << 31;
  const CompactAttribute* next;
  // The local name, from the dictionary; the namespace, or null.
  const xmlChar* name;
  xmlNsPtr ns;
  std::uint32_t nameLength;
  // The value's length, with kOnHeap set for a value on the heap.
  std::uint32_t valueLength;

  const char* Value() const {
    const char* after = reinterpret_cast<const char*>(this + 1);
    if (!(valueLength & kOnHeap)) return after;
    const char* onHeap = nullptr;
    std::memcpy(&onHeap, after, sizeof onHeap);
    return onHeap;
  }
  size_t ValueLength() const { return valueLength & ~kOnHeap; }
};

// The element's first compact attribute; null for an element of attribute
// nodes (or none) and for other nodes.
const CompactAttribute* CompactAttributesOf(xmlNodePtr element) {
  if (element->type != XML_ELEMENT_NODE || element->properties) return nullptr;
  return static_cast<const CompactAttribute*>(element->psvi);
}

void AppendText(xmlNodePtr node, std::string& out, int depth);

// One written attribute of an element, of either kind.
struct Written {
  xmlAttrPtr node = nullptr;
  const CompactAttribute* compact = nullptr;

  static Written FirstOf(xmlNodePtr element) {
    if (const CompactAttribute* first = CompactAttributesOf(element)) return {nullptr, first};
    return {element->properties, nullptr};
  }
  explicit operator bool() const { return node || compact; }
  Written Next() const { return node ? Written{node->next, nullptr} : Written{nullptr, compact->next}; }
  const xmlChar* Name() const { return node ? node->name : compact->name; }
  xmlNsPtr Ns() const { return node ? node->ns : compact->ns; }
  const char* Prefix() const {
    xmlNsPtr ns = Ns();
    return ns && ns->prefix ? Text(ns->prefix) : nullptr;
  }
  // The local name.
  void AppendName(std::string& out) const {
    if (node)
      out += Text(node->name);
    else
      out.append(reinterpret_cast<const char*>(compact->name), compact->nameLength);
  }
  void AppendValue(std::string& out) const {
    if (node)
      AppendText(node->children, out, 0);
    else
      out.append(compact->Value(), compact->ValueLength());
  }
};

// The first written attribute from `first` on for which found(name, ns)
// holds; none when there is none. Each kind of attribute has its own loop,
// as readers ask for names at every attribute.
template <typename Found>
Written FindWritten(Written first, Found found) {
  if (const CompactAttribute* compact = first.compact) {
    for (; compact; compact = compact->next)
      if (found(compact->name, compact->ns)) return {nullptr, compact};
    return {};
  }
  for (xmlAttrPtr a = first.node; a; a = a->next)
    if (found(a->name, a->ns)) return {a, nullptr};
  return {};
}

// Whether the written attributes from `first` on hold the attribute of the
// default.
bool WritesAttribute(Written first, const DefaultAttribute& attribute, bool namesInDict) {
  if (namesInDict && attribute.prefix.empty()) {
    if (!attribute.dictLocal) return false;
    return static_cast<bool>(FindWritten(first, [&](const xmlChar* name, xmlNsPtr ns) {
      return name == attribute.dictLocal && !(ns && ns->prefix);
    }));
  }
  return static_cast<bool>(FindWritten(first, [&](const xmlChar* name, xmlNsPtr ns) {
    const char* prefix = ns && ns->prefix ? Text(ns->prefix) : "";
    return attribute.prefix == prefix && attribute.local == Text(name);
  }));
}

void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

// The blocks of the counted objects handed out: a walk of a big document
// makes and drops millions of them, a few alive at a time, so each thread
// keeps a few dropped blocks of each size for the next ones instead of a
// round trip through the heap for every object.
thread_local bool t_blocksGone = false;

class CObjectBlocks {
 public:
  CObjectBlocks() = default;
  CObjectBlocks(const CObjectBlocks&) = delete;
  CObjectBlocks& operator=(const CObjectBlocks&) = delete;
  ~CObjectBlocks() {
    t_blocksGone = true;
    for (Free* block : m_free) {
      while (block) {
        Free* next = block->next;
        ::operator delete(block);
        block = next;
      }
    }
  }
  static void* Take(size_t size) {
    const size_t kind = KindOf(size);
    if (kind < kKinds && !t_blocksGone) {
      CObjectBlocks& blocks = Mine();
      if (Free* block = blocks.m_free[kind]) {
        blocks.m_free[kind] = block->next;
        --blocks.m_kept[kind];
        return block;
      }
      return ::operator new((kind + 1) * kStep);
    }
    return ::operator new(size);
  }
  static void Give(void* block, size_t size) {
    const size_t kind = KindOf(size);
    if (kind < kKinds && !t_blocksGone) {
      CObjectBlocks& blocks = Mine();
      if (blocks.m_kept[kind] < kKept) {
        blocks.m_free[kind] = new (block) Free{blocks.m_free[kind]};
        ++blocks.m_kept[kind];
        return;
      }
    }
    ::operator delete(block);
  }

 private:
  struct Free {
    Free* next;
  };
  static constexpr size_t kStep = 16;
  static constexpr size_t kKinds = 12;
  static constexpr unsigned kKept = 32;
  static size_t KindOf(size_t size) { return (size + kStep - 1) / kStep - 1; }
  static CObjectBlocks& Mine() {
    thread_local CObjectBlocks blocks;
    return blocks;
  }

  Free* m_free[kKinds] = {};
  unsigned m_kept[kKinds] = {};
};

// A counted object of one interface.
template <typename Interface>
class Counted : public Interface {
 public:
  static void* operator new(size_t size) { return CObjectBlocks::Take(size); }
  static void operator delete(void* block, size_t size) { CObjectBlocks::Give(block, size); }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++m_count; }
  ULONG Release() override {
    ULONG left = --m_count;
    if (left == 0) delete this;
    return left;
  }
  // Whether the one holding a reference is the only one.
  bool HeldOnce() const { return m_count.load(std::memory_order_acquire) == 1; }

 protected:
  virtual ~Counted() = default;

 private:
  std::atomic<ULONG> m_count{1};
};

// The text of a node list, entity references followed through their
// declarations' content.
void AppendText(xmlNodePtr node, std::string& out, int depth) {
  for (; node; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        out += Text(node->content);
        break;
      case XML_ELEMENT_NODE:
        AppendText(node->children, out, depth);
        break;
      case XML_ENTITY_REF_NODE:
        // References kept unexpanded (refused or undeclared entities) add nothing.
        break;
      default:
        break;
    }
    (void)depth;
  }
}

IXMLDOMNode* WrapNode(const Tree& tree, xmlNodePtr node);

// A node made from a value the tree keeps elsewhere (a compact attribute, a
// DTD default, the text child of either): its type and value, and by default
// no children, siblings or attributes.
class CDomValueLeaf : public Counted<IXMLDOMNode> {
 public:
  CDomValueLeaf(Tree tree, DOMNodeType type, const char* value)
      : m_tree(std::move(tree)), m_type(type), m_value(value) {}
  HRESULT get_nodeType(DOMNodeType* type) override {
    if (!type) return E_POINTER;
    *type = m_type;
    return S_OK;
  }
  HRESULT get_nodeValue(std::string* value) override {
    if (!value) return E_POINTER;
    *value = m_value;
    return S_OK;
  }
  HRESULT get_text(std::string* text) override {
    if (!text) return E_POINTER;
    *text = m_value;
    return S_OK;
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    if (!child) return E_POINTER;
    *child = nullptr;
    return S_FALSE;
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    if (!sibling) return E_POINTER;
    *sibling = nullptr;
    return S_FALSE;
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = nullptr;
    return S_FALSE;
  }

 protected:
  Tree m_tree;

 private:
  DOMNodeType m_type;
  const char* m_value;
};

// The text child of an attribute whose value has no text node: what the
// text node would show.
class CDomValueText final : public CDomValueLeaf {
 public:
  CDomValueText(Tree tree, const char* value) : CDomValueLeaf(std::move(tree), NODE_TEXT, value) {}
  HRESULT get_nodeName(std::string* name) override {
    if (!name) return E_POINTER;
    *name = "#text";
    return S_OK;
  }
};

// An attribute that the element does not write and the DTD gives a default:
// name and value, no children, no siblings.
class CDomDefaultAttribute final : public CDomValueLeaf {
 public:
  CDomDefaultAttribute(Tree tree, const DefaultAttribute* attribute)
      : CDomValueLeaf(std::move(tree), NODE_ATTRIBUTE, attribute->value.c_str()), m_attribute(attribute) {}
  HRESULT get_nodeName(std::string* name) override {
    if (!name) return E_POINTER;
    *name = m_attribute->name;
    return S_OK;
  }

 private:
  const DefaultAttribute* m_attribute;
};

// A compact attribute handed out as a node: what its attribute node would
// show, its value as a text child, the element's next attribute as its
// next sibling.
class CDomCompactAttribute final : public CDomValueLeaf {
 public:
  CDomCompactAttribute(Tree tree, const CompactAttribute* attribute)
      : CDomValueLeaf(std::move(tree), NODE_ATTRIBUTE, attribute->Value()), m_attribute(attribute) {}
  HRESULT get_nodeName(std::string* name) override {
    if (!name) return E_POINTER;
    name->clear();
    if (m_attribute->ns && m_attribute->ns->prefix) {
      *name = Text(m_attribute->ns->prefix);
      *name += ':';
    }
    *name += Text(m_attribute->name);
    return S_OK;
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    if (!child) return E_POINTER;
    *child = new CDomValueText(m_tree, m_attribute->Value());
    return S_OK;
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    if (!sibling) return E_POINTER;
    *sibling = nullptr;
    if (!m_attribute->next) return S_FALSE;
    *sibling = new CDomCompactAttribute(m_tree, m_attribute->next);
    return S_OK;
  }

 private:
  const CompactAttribute* m_attribute;
};

IXMLDOMNode* WrapAttribute(const Tree& tree, Written attribute) {
  if (attribute.compact) return new CDomCompactAttribute(tree, attribute.compact);
  return WrapNode(tree, reinterpret_cast<xmlNodePtr>(attribute.node));
}

class CDomNamedNodeMap final : public Counted<IXMLDOMNamedNodeMap> {
 public:
  // The attributes written from `first` on, and the defaults of the
  // element's name (null for none).
  CDomNamedNodeMap(Tree tree, Written first, const DefaultList* defaults)
      : m_tree(std::move(tree)), m_first(first), m_defaults(defaults) {}
  HRESULT get_length(long* length) override {
    if (!length) return E_POINTER;
    *length = WrittenCount() + ShownCount();
    return S_OK;
  }
  HRESULT get_item(long index, IXMLDOMNode** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (index < 0) return S_FALSE;
    if (Written a = WrittenAt(index)) {
      *item = WrapAttribute(m_tree, a);
      return S_OK;
    }
    if (const DefaultAttribute* shown = ShownAt(index - WrittenCount())) {
      *item = new CDomDefaultAttribute(m_tree, shown);
      return S_OK;
    }
    return S_FALSE;
  }
  HRESULT getNamedItem(const char* name, IXMLDOMNode** item) override {
    if (!item || !name) return E_POINTER;
    *item = nullptr;
    if (Written a = WrittenNamed(name)) {
      *item = WrapAttribute(m_tree, a);
      return S_OK;
    }
    if (const DefaultAttribute* attribute = DefaultNamed(name)) {
      *item = new CDomDefaultAttribute(m_tree, attribute);
      return S_OK;
    }
    return S_FALSE;
  }

  // What GetAttributeItem and GetNamedAttributeValue tell of the map's own
  // attributes, without a node for them.
  HRESULT ItemText(long index, std::string* name, std::string* value) {
    name->clear();
    value->clear();
    if (index < 0) return E_FAIL;
    if (Written a = WrittenAt(index)) {
      if (const char* prefix = a.Prefix()) {
        *name = prefix;
        *name += ':';
      }
      a.AppendName(*name);
      a.AppendValue(*value);
      return S_OK;
    }
    if (const DefaultAttribute* shown = ShownAt(index - WrittenCount())) {
      *name = shown->name;
      *value = shown->value;
      return S_OK;
    }
    return E_FAIL;
  }
  HRESULT NamedValue(const char* name, std::string* value) {
    const std::string_view wanted(name);
    if (Written a = WrittenNamed(wanted)) {
      value->clear();
      a.AppendValue(*value);
      return S_OK;
    }
    if (const DefaultAttribute* attribute = DefaultNamed(wanted)) {
      *value = attribute->value;
      return S_OK;
    }
    return S_FALSE;
  }

  // What FindAttributeValue tells of the map's own attributes: a view of
  // the value where the tree holds it whole, else of the map's copy of it.
  HRESULT NamedView(const char* name, std::string_view* value) {
    const std::string_view wanted(name);
    if (Written a = WrittenNamed(wanted)) {
      if (const CompactAttribute* compact = a.compact) {
        *value = std::string_view(compact->Value(), compact->ValueLength());
      } else {
        m_valueCopy.clear();
        a.AppendValue(m_valueCopy);
        *value = m_valueCopy;
      }
      return S_OK;
    }
    if (const DefaultAttribute* attribute = DefaultNamed(wanted)) {
      *value = attribute->value;
      return S_OK;
    }
    return S_FALSE;
  }
  // What VisitAttributes gives of the map's own attributes: the written
  // ones, then the shown defaults in the order ShownAt gives them. Only a
  // prefixed name and the value of an attribute node are copied.
  HRESULT Visit(AttributeVisitor visitor, void* context) {
    std::string name, value;
    for (Written a = m_first; a; a = a.Next()) {
      std::string_view nameView, valueView;
      const char* prefix = a.Prefix();
      if (prefix) {
        name = prefix;
        name += ':';
        a.AppendName(name);
        nameView = name;
      } else if (a.compact) {
        nameView = std::string_view(reinterpret_cast<const char*>(a.compact->name), a.compact->nameLength);
      } else {
        nameView = Text(a.node->name);
      }
      if (a.compact) {
        valueView = std::string_view(a.compact->Value(), a.compact->ValueLength());
      } else {
        value.clear();
        a.AppendValue(value);
        valueView = value;
      }
      if (!visitor(context, nameView, valueView)) return S_OK;
    }
    FindShown();
    for (std::uint64_t mask = m_shownMask; mask; mask &= mask - 1) {
      const DefaultAttribute& shown = (*m_defaults)[static_cast<size_t>(std::countr_zero(mask))];
      if (!visitor(context, shown.name, shown.value)) return S_OK;
    }
    for (const DefaultAttribute* shown : m_shownAfterMask)
      if (!visitor(context, shown->name, shown->value)) return S_OK;
    return S_OK;
  }

 private:
  // The written attribute at the index; null past them. Items are asked for
  // in order: the walk goes on from the last one found.
  Written WrittenAt(long index) {
    long i = 0;
    Written a = m_first;
    if (m_lastAttribute && m_lastIndex <= index) {
      i = m_lastIndex;
      a = m_lastAttribute;
    }
    for (; a; a = a.Next(), ++i) {
      if (i == index) {
        m_lastIndex = i;
        m_lastAttribute = a;
        return a;
      }
    }
    return {};
  }
  // The written attribute of the qualified name; null when not written.
  Written WrittenNamed(const char* name) const { return WrittenNamed(std::string_view(name)); }
  Written WrittenNamed(std::string_view wanted) const {
    const char* name = wanted.data();
    const char* colon = static_cast<const char*>(std::memchr(name, ':', wanted.size()));
    // Most names differ from the one asked for at their first letter, or
    // else at their length.
    if (!colon && m_first.compact) {
      for (const CompactAttribute* compact = m_first.compact; compact; compact = compact->next)
        if (compact->nameLength == wanted.size() && compact->name[0] == name[0] && !(compact->ns && compact->ns->prefix) &&
            std::memcmp(compact->name, name, wanted.size()) == 0)
          return {nullptr, compact};
      return {};
    }
    if (!colon)
      return FindWritten(m_first, [&](const xmlChar* local, xmlNsPtr ns) {
        const char* written = Text(local);
        return !(ns && ns->prefix) && written[0] == name[0] && std::strcmp(written, name) == 0;
      });
    const size_t prefixLength = static_cast<size_t>(colon - name);
    return FindWritten(m_first, [&](const xmlChar* local, xmlNsPtr ns) {
      const char* prefix = ns && ns->prefix ? Text(ns->prefix) : nullptr;
      return prefix && std::strlen(prefix) == prefixLength && std::strncmp(prefix, name, prefixLength) == 0 &&
             std::strcmp(Text(local), colon + 1) == 0;
    });
  }
  // Not written: a default of that name is shown in its place.
  const DefaultAttribute* DefaultNamed(const char* name) const { return DefaultNamed(std::string_view(name)); }
  // The name is measured once, not at each default.
  const DefaultAttribute* DefaultNamed(std::string_view wanted) const {
    if (!m_defaults || !(m_defaults->nameLengths >> (wanted.size() % 64) & 1)) return nullptr;
    for (const DefaultAttribute& attribute : *m_defaults)
      if (attribute.name == wanted) return &attribute;
    return nullptr;
  }
  long WrittenCount() {
    if (m_written < 0) {
      m_written = 0;
      FindWritten(m_first, [&](const xmlChar*, xmlNsPtr) { return ++m_written, false; });
    }
    return m_written;
  }
  // The defaults of the attributes the element does not write: a bit for
  // each of the first kMaskedDefaults of the element's defaults, a list for
  // those after them.
  static constexpr size_t kMaskedDefaults = 64;
  void FindShown() {
    if (m_shownReady) return;
    m_shownReady = true;
    if (!m_defaults) return;
    if (m_defaults->byAddress) {
      // Each written name is looked for among the defaults' addresses; a
      // default without one is written by no attribute.
      const size_t count = m_defaults->size();
      std::uint64_t shown = count == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
      for (Written a = m_first; a && shown; a = a.Next()) {
        if (a.Prefix()) continue;
        const xmlChar* name = a.Name();
        for (size_t k = 0; k < count; ++k)
          if ((*m_defaults)[k].dictLocal == name) shown &= ~(std::uint64_t(1) << k);
      }
      m_shownMask = shown;
      m_shownCount = std::popcount(shown);
      m_shownRest = m_shownMask;
      return;
    }
    const bool namesInDict = m_tree->namesInDict;
    for (size_t k = 0; k < m_defaults->size(); ++k) {
      const DefaultAttribute& attribute = (*m_defaults)[k];
      if (WritesAttribute(m_first, attribute, namesInDict)) continue;
      ++m_shownCount;
      if (k < kMaskedDefaults)
        m_shownMask |= std::uint64_t(1) << k;
      else
        m_shownAfterMask.push_back(&attribute);
    }
    m_shownRest = m_shownMask;
  }
  long ShownCount() {
    FindShown();
    return m_shownCount;
  }
  // The shown default at the position among the shown ones; null past them.
  // They are asked for in order: the walk of the mask goes on after the last
  // one found.
  const DefaultAttribute* ShownAt(long position) {
    FindShown();
    if (position < 0 || position >= m_shownCount) return nullptr;
    long at = 0;
    std::uint64_t mask = m_shownMask;
    if (m_shownNext <= position) {
      at = m_shownNext;
      mask = m_shownRest;
    }
    for (; mask; mask &= mask - 1, ++at) {
      if (at == position) {
        m_shownNext = at + 1;
        m_shownRest = mask & (mask - 1);
        return &(*m_defaults)[static_cast<size_t>(std::countr_zero(mask))];
      }
    }
    return m_shownAfterMask[static_cast<size_t>(position - at)];
  }

  Tree m_tree;
  Written m_first;
  const DefaultList* m_defaults;
  long m_written = -1;
  // The written attribute get_item found last and its index.
  long m_lastIndex = 0;
  Written m_lastAttribute;
  bool m_shownReady = false;
  long m_shownCount = 0;
  std::uint64_t m_shownMask = 0;
  // The shown defaults of the mask after the one ShownAt found last, and
  // the position of the first of them.
  std::uint64_t m_shownRest = 0;
  long m_shownNext = 0;
  std::vector<const DefaultAttribute*> m_shownAfterMask;
  // The value NamedView gave last where the tree holds it in pieces.
  std::string m_valueCopy;
};

// The node operations, shared by nodes and the document.
template <typename Interface>
class CDomNodeBase : public Counted<Interface> {
 public:
  HRESULT get_nodeName(std::string* name) override {
    if (!name) return E_POINTER;
    xmlNodePtr node = Node();
    name->clear();
    if (!node) return S_FALSE;
    switch (node->type) {
      case XML_TEXT_NODE: *name = "#text"; break;
      case XML_CDATA_SECTION_NODE: *name = "#cdata-section"; break;
      case XML_COMMENT_NODE: *name = "#comment"; break;
      case XML_DOCUMENT_NODE: *name = "#document"; break;
      default:
        if (node->ns && node->ns->prefix && (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)) {
          *name = Text(node->ns->prefix);
          *name += ':';
        }
        *name += Text(node->name);
        break;
    }
    return S_OK;
  }
  HRESULT get_nodeType(DOMNodeType* type) override {
    if (!type) return E_POINTER;
    xmlNodePtr node = Node();
    *type = NODE_INVALID;
    if (!node) return S_FALSE;
    switch (node->type) {
      case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
      case XML_ATTRIBUTE_NODE: *type = NODE_ATTRIBUTE; break;
      case XML_TEXT_NODE: *type = NODE_TEXT; break;
      case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
      case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
      case XML_ENTITY_NODE:
      case XML_ENTITY_DECL: *type = NODE_ENTITY; break;
      case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
      case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
      case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
      case XML_DTD_NODE:
      case XML_DOCUMENT_TYPE_NODE: *type = NODE_DOCUMENT_TYPE; break;
      case XML_DOCUMENT_FRAG_NODE: *type = NODE_DOCUMENT_FRAGMENT; break;
      case XML_NOTATION_NODE: *type = NODE_NOTATION; break;
      default: break;
    }
    return S_OK;
  }
  HRESULT get_nodeValue(std::string* value) override {
    if (!value) return E_POINTER;
    value->clear();
    xmlNodePtr node = Node();
    if (!node) return S_FALSE;
    switch (node->type) {
      case XML_ATTRIBUTE_NODE:
        AppendText(node->children, *value, 0);
        return S_OK;
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        *value = Text(node->content);
        return S_OK;
      default:
        return S_FALSE;
    }
  }
  HRESULT get_text(std::string* text) override {
    if (!text) return E_POINTER;
    text->clear();
    xmlNodePtr node = Node();
    if (!node) return S_FALSE;
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_COMMENT_NODE ||
        node->type == XML_PI_NODE)
      *text = Text(node->content);
    else
      AppendText(node->children, *text, 0);
    return S_OK;
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    if (!child) return E_POINTER;
    xmlNodePtr node = Node();
    *child = nullptr;
    if (!node) return S_FALSE;
    xmlNodePtr first = node->children;
    if (node->type == XML_ENTITY_REF_NODE) first = nullptr;
    if (!first) return S_FALSE;
    *child = WrapNode(Owner(), first);
    return S_OK;
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override {
    if (!sibling) return E_POINTER;
    xmlNodePtr node = Node();
    *sibling = nullptr;
    if (!node || node->type == XML_DOCUMENT_NODE || !node->next) return S_FALSE;
    *sibling = WrapNode(Owner(), node->next);
    return S_OK;
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    if (!attributes) return E_POINTER;
    xmlNodePtr node = Node();
    *attributes = nullptr;
    if (!node || node->type != XML_ELEMENT_NODE) return S_FALSE;
    *attributes = new CDomNamedNodeMap(Owner(), Written::FirstOf(node), Owner()->DefaultsOf(node));
    return S_OK;
  }

 protected:
  virtual xmlNodePtr Node() = 0;
  virtual const Tree& Owner() = 0;
};

class CDomNode final : public CDomNodeBase<IXMLDOMNode> {
 public:
  CDomNode(Tree tree, xmlNodePtr node) : m_tree(std::move(tree)), m_node(node) {}

 protected:
  xmlNodePtr Node() override { return m_node; }
  const Tree& Owner() override { return m_tree; }

 private:
  Tree m_tree;
  xmlNodePtr m_node;
};

IXMLDOMNode* WrapNode(const Tree& tree, xmlNodePtr node) { return new CDomNode(tree, node); }

// The text of a list of records, as AppendText gives that of the nodes they
// stand for (the foreign ones, before the root, add nothing).
void AppendRecordText(const Record* record, std::string& out) {
  for (; record; record = record->next) {
    if (record->kind == RecordKind::kText || record->kind == RecordKind::kCdata)
      out += record->content;
    else if (record->kind == RecordKind::kElement)
      AppendRecordText(record->firstChild, out);
  }
}

IXMLDOMNode* WrapRecord(const Tree& tree, const Record* record);

// The record after this one as the node's next sibling.
HRESULT NextRecord(const Tree& tree, const Record* record, IXMLDOMNode** sibling) {
  if (!sibling) return E_POINTER;
  *sibling = nullptr;
  if (!record->next) return S_FALSE;
  *sibling = WrapRecord(tree, record->next);
  return S_OK;
}

// A record handed out as a node: what the parser's node would show.
class CDomRecordNode final : public Counted<IXMLDOMNode> {
 public:
  CDomRecordNode(Tree tree, const Record* record) : m_tree(std::move(tree)), m_record(record) {}
  HRESULT get_nodeName(std::string* name) override {
    if (!name) return E_POINTER;
    switch (m_record->kind) {
      case RecordKind::kText: *name = "#text"; break;
      case RecordKind::kCdata: *name = "#cdata-section"; break;
      case RecordKind::kComment: *name = "#comment"; break;
      default: *name = Text(m_record->name); break;
    }
    return S_OK;
  }
  HRESULT get_nodeType(DOMNodeType* type) override {
    if (!type) return E_POINTER;
    switch (m_record->kind) {
      case RecordKind::kElement: *type = NODE_ELEMENT; break;
      case RecordKind::kText: *type = NODE_TEXT; break;
      case RecordKind::kCdata: *type = NODE_CDATA_SECTION; break;
      case RecordKind::kComment: *type = NODE_COMMENT; break;
      case RecordKind::kInstruction: *type = NODE_PROCESSING_INSTRUCTION; break;
      case RecordKind::kReference: *type = NODE_ENTITY_REFERENCE; break;
      default: *type = NODE_INVALID; break;
    }
    return S_OK;
  }
  HRESULT get_nodeValue(std::string* value) override {
    if (!value) return E_POINTER;
    if (!HasContent()) {
      value->clear();
      return S_FALSE;
    }
    *value = m_record->content;
    return S_OK;
  }
  HRESULT get_text(std::string* text) override {
    if (!text) return E_POINTER;
    if (HasContent()) {
      *text = m_record->content;
    } else {
      text->clear();
      if (m_record->kind == RecordKind::kElement) AppendRecordText(m_record->firstChild, *text);
    }
    return S_OK;
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    if (!child) return E_POINTER;
    *child = nullptr;
    if (m_record->kind != RecordKind::kElement || !m_record->firstChild) return S_FALSE;
    *child = WrapRecord(m_tree, m_record->firstChild);
    return S_OK;
  }
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return NextRecord(m_tree, m_record, sibling); }
  // Becomes the node of the next record, where that is a record of this
  // kind of node; false (unchanged) otherwise.
  bool StepToNext() {
    const Record* next = m_record->next;
    if (!next || next->kind == RecordKind::kForeign) return false;
    m_record = next;
    return true;
  }
  HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) override {
    if (!attributes) return E_POINTER;
    *attributes = nullptr;
    if (m_record->kind != RecordKind::kElement) return S_FALSE;
    *attributes = new CDomNamedNodeMap(m_tree, Written{nullptr, m_record->attributes},
                                       m_tree->DefaultsOfName(m_record->name));
    return S_OK;
  }

 private:
  bool HasContent() const {
    return m_record->kind == RecordKind::kText || m_record->kind == RecordKind::kCdata ||
           m_record->kind == RecordKind::kComment || m_record->kind == RecordKind::kInstruction;
  }

  Tree m_tree;
  const Record* m_record;
};

// A node of the parser's tree among the document's records: the node, with
// the next record as its next sibling.
class CDomForeignNode final : public CDomNodeBase<IXMLDOMNode> {
 public:
  CDomForeignNode(Tree tree, const Record* record) : m_tree(std::move(tree)), m_record(record) {}
  HRESULT get_nextSibling(IXMLDOMNode** sibling) override { return NextRecord(m_tree, m_record, sibling); }

 protected:
  xmlNodePtr Node() override { return m_record->foreign; }
  const Tree& Owner() override { return m_tree; }

 private:
  Tree m_tree;
  const Record* m_record;
};

IXMLDOMNode* WrapRecord(const Tree& tree, const Record* record) {
  if (record->kind == RecordKind::kForeign) return new CDomForeignNode(tree, record);
  return new CDomRecordNode(tree, record);
}

class CDomParseError final : public Counted<IXMLDOMParseError> {
 public:
  CDomParseError(long code, std::string reason, long line) : m_code(code), m_reason(std::move(reason)), m_line(line) {}
  HRESULT get_errorCode(long* code) override {
    if (!code) return E_POINTER;
    *code = m_code;
    return S_OK;
  }
  HRESULT get_reason(std::string* reason) override {
    if (!reason) return E_POINTER;
    *reason = m_reason;
    return m_code ? S_OK : S_FALSE;
  }
  HRESULT get_line(long* line) override {
    if (!line) return E_POINTER;
    *line = m_line;
    return S_OK;
  }

 private:
  long m_code;
  std::string m_reason;
  long m_line;
};

// The state of one parse, reached from the parser context.
struct DomRun {
  std::string dtdPath;
  // Where the attribute defaults of the DTD go; null when none apply.
  DefaultTable* defaults = nullptr;
  // The qualified names of the elements the DTD gives a default of an
  // attribute whose name begins with "xmlns": the parser must still add
  // those, as they bind namespaces (see TrimParserTables).
  std::unordered_set<std::string> namespaceDefaults;
  bool inExternalSubset = false;
  bool dtdRead = false;
  size_t budget = kEntityBudgetBase;
  size_t used = 0;
  std::string stopReason;
  int stopLine = 0;
  // The text an internal entity expands to, its references counted in.
  std::unordered_map<const xmlEntity*, size_t> expanded;
  std::unordered_set<const xmlEntity*> open;
  // Where the tree's nodes are built; null for the ordinary heap.
  CXmlArena* arena = nullptr;
  // Whether the parser was handed a declared entity, whose nodes it copies
  // into the tree outside the steps that build in the arena.
  bool entityHandedOut = false;
  // Whether the step that starts an element builds its written attributes
  // itself, as compact attributes (see BuildAttributes).
  bool compactAttributes = false;
  // Where the values too big for the arena go, freed with the tree.
  std::vector<char*>* heapTexts = nullptr;
  // The parser's own tree-building steps, called by ours in the arena.
  startElementNsSAX2Func startElement = nullptr;
  charactersSAXFunc characters = nullptr;
  ignorableWhitespaceSAXFunc whitespace = nullptr;
  cdataBlockSAXFunc cdata = nullptr;
  commentSAXFunc comment = nullptr;
  processingInstructionSAXFunc instruction = nullptr;
  referenceSAXFunc reference = nullptr;
  endElementNsSAX2Func endElement = nullptr;
  // Whether the root element has started, and whether the records are
  // built from then on in place of the parser's tree (see BeginRecords).
  bool rootSeen = false;
  bool records = false;
  // The parser's table of attribute defaults, taken from it while records
  // are built below a root that was the one element it served (see
  // SetAsideRootDefaults), and given back after the parse.
  xmlHashTablePtr asideDefaults = nullptr;
  const Record* firstRecord = nullptr;
  // Where the next record is linked: for the document, then for each open
  // element.
  std::vector<const Record**> tails;
  // The text of adjacent text events (or of CDATA events), one record once
  // another event comes, as the parser's tree joins them in one node.
  std::string pendingText;
  bool textPending = false;
  RecordKind pendingKind = RecordKind::kText;
  // A namespace of each prefix an attribute record names: the record shows
  // only its prefix, as the namespace of the parser's tree would.
  std::unordered_map<const xmlChar*, xmlNsPtr> prefixes;
  // The lengths of attribute names met lately, by the name's address in the
  // dictionary: a document uses few names for many attributes.
  struct NameLength {
    const xmlChar* name = nullptr;
    size_t length = 0;
  };
  NameLength nameLengths[64];
  size_t NameLengthOf(const xmlChar* name) {
    const auto address = reinterpret_cast<std::uintptr_t>(name);
    NameLength& slot = nameLengths[(address ^ (address >> 6)) % 64];
    if (slot.name != name) slot = {name, std::strlen(Text(name))};
    return slot.length;
  }
};

DomRun* RunOf(void* userData) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  return static_cast<DomRun*>(context->_private);
}

xmlEntityPtr LookUpGeneralEntity(xmlParserCtxtPtr context, const xmlChar* name) {
  xmlEntityPtr entity = xmlGetPredefinedEntity(name);
  if (!entity && context->myDoc) entity = xmlGetDocEntity(context->myDoc, name);
  return entity;
}

size_t ExpandedSize(xmlParserCtxtPtr context, DomRun* run, xmlEntityPtr entity) {
  auto found = run->expanded.find(entity);
  if (found != run->expanded.end()) return found->second;
  if (!run->open.insert(entity).second) return 0;  // a cycle; the parser reports it
  size_t size = entity->length > 0 ? static_cast<size_t>(entity->length) : 0;
  const char* text = Text(entity->content);
  for (const char* p = std::strchr(text, '&'); p; p = std::strchr(p + 1, '&')) {
    if (p[1] == '#') continue;
    const char* end = std::strchr(p, ';');
    if (!end) break;
    std::string name(p + 1, end);
    xmlEntityPtr inner = LookUpGeneralEntity(context, reinterpret_cast<const xmlChar*>(name.c_str()));
    if (inner && inner->etype == XML_INTERNAL_GENERAL_ENTITY) {
      size += ExpandedSize(context, run, inner);
      if (size > run->budget) break;
    }
  }
  run->open.erase(entity);
  run->expanded[entity] = size;
  return size;
}

void StopRun(xmlParserCtxtPtr context, DomRun* run, const char* reason) {
  if (run->stopReason.empty()) {
    run->stopReason = reason;
    run->stopLine = context->input ? context->input->line : 0;
  }
  xmlStopParser(context);
}

// Only internal entities are handed to the parser, each use counted against
// the budget with everything it expands to.
xmlEntityPtr OnGetEntity(void* userData, const xmlChar* name) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  DomRun* run = RunOf(userData);
  xmlEntityPtr entity = LookUpGeneralEntity(context, name);
  if (!entity) return nullptr;
  if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) return entity;
  if (entity->etype != XML_INTERNAL_GENERAL_ENTITY) return nullptr;
  run->used += ExpandedSize(context, run, entity) + 1;
  if (run->used > run->budget) {
    StopRun(context, run, "entity references expand to more text than the document may hold");
    return nullptr;
  }
  run->entityHandedOut = true;
  return entity;
}

// An external entity is declared with empty text: its file is never read,
// whichever path of the parser would otherwise load it.
void OnEntityDecl(void* userData, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                  xmlChar* content) {
  static xmlChar empty[] = "";
  if (type == XML_EXTERNAL_GENERAL_PARSED_ENTITY) {
    xmlSAX2EntityDecl(userData, name, XML_INTERNAL_GENERAL_ENTITY, nullptr, nullptr, empty);
    return;
  }
  if (type == XML_EXTERNAL_PARAMETER_ENTITY) {
    xmlSAX2EntityDecl(userData, name, XML_INTERNAL_PARAMETER_ENTITY, nullptr, nullptr, empty);
    return;
  }
  xmlSAX2EntityDecl(userData, name, type, publicId, systemId, content);
}

xmlEntityPtr OnGetParameterEntity(void* userData, const xmlChar* name) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  xmlEntityPtr entity = xmlSAX2GetParameterEntity(context, name);
  if (entity && entity->etype != XML_INTERNAL_PARAMETER_ENTITY) return nullptr;
  return entity;
}

// A block of `head` bytes followed by a terminated copy of the text, in the
// arena; where the arena cannot hold the text, the block there with `spare`
// bytes more after it and the copy on the heap, freed with the tree. Null
// without memory.
void* NewWithText(DomRun* run, size_t head, const char* text, size_t length, const char** copy, size_t spare = 0) {
  char* made = static_cast<char*>(run->arena->AllocatePacked(head + length + 1));
  char* room = made ? made + head : nullptr;
  if (!made) {
    made = static_cast<char*>(run->arena->AllocatePacked(head + spare));
    room = made ? static_cast<char*>(std::malloc(length + 1)) : nullptr;
    if (!room) return nullptr;
    try {
      run->heapTexts->push_back(room);
    } catch (const std::bad_alloc&) {
      std::free(room);
      return nullptr;
    }
  }
  if (length) std::memcpy(room, text, length);
  room[length] = '\0';
  *copy = room;
  return made;
}

// The written attributes of the element just started, as the parser's tree
// builder would name them (prefixes, namespaces, order), kept as compact
// attributes of the arena, each with its value in the same block; a value
// too big for the arena's blocks lies on the heap, freed with the tree.
// namespaceOf(prefix) is the namespace the builder finds for a bound prefix.
template <typename NamespaceOf>
void BuildAttributes(xmlParserCtxtPtr context, DomRun* run, const xmlChar** attributes, int count,
                     const CompactAttribute** first, NamespaceOf namespaceOf) {
  const CompactAttribute** tail = first;
  for (int i = 0; i < count; ++i) {
    const xmlChar** attribute = attributes + 5 * i;
    const xmlChar* local = attribute[0];
    const xmlChar* prefix = attribute[1];
    // A prefix bound to no namespace stays part of the name.
    if (prefix && !attribute[2]) {
      if (const xmlChar* whole = xmlDictQLookup(context->dict, prefix, local)) {
        local = whole;
        prefix = nullptr;
      }
    }
    const char* value = attribute[3] ? reinterpret_cast<const char*>(attribute[3]) : "";
    const size_t length = attribute[3] ? static_cast<size_t>(attribute[4] - attribute[3]) : 0;
    const size_t nameLength = run->NameLengthOf(local);
    const char* text = nullptr;
    // The parser reads no value or name as long as kOnHeap.
    auto* made = length < CompactAttribute::kOnHeap && nameLength < CompactAttribute::kOnHeap
                     ? static_cast<CompactAttribute*>(
                           NewWithText(run, sizeof(CompactAttribute), value, length, &text, sizeof(const char*)))
                     : nullptr;
    if (!made) {
      StopRun(context, run, "Out of memory.");
      return;
    }
    made->next = nullptr;
    made->name = local;
    made->ns = prefix ? namespaceOf(prefix) : nullptr;
    made->nameLength = static_cast<std::uint32_t>(nameLength);
    made->valueLength = static_cast<std::uint32_t>(length);
    if (text != reinterpret_cast<const char*>(made + 1)) {
      made->valueLength |= CompactAttribute::kOnHeap;
      std::memcpy(reinterpret_cast<char*>(made + 1), &text, sizeof text);
    }
    *tail = made;
    tail = &made->next;
  }
}

// Whether the records can stand for the tree the parser would build below
// the document, asked when the root element starts: the parser's own steps
// would build it, and no general entity is declared, whose uses the parser
// copies as nodes of its tree outside the steps.
bool CanBuildRecords(xmlParserCtxtPtr context, const DomRun& run) {
  if (!run.compactAttributes || run.entityHandedOut || (context->loadsubset & XML_COMPLETE_ATTRS) != 0) return false;
  if (!context->myDoc || context->node || context->inSubset) return false;
  if (run.characters != xmlSAX2Characters || run.whitespace != xmlSAX2Characters || run.cdata != xmlSAX2CDataBlock ||
      run.comment != xmlSAX2Comment || run.instruction != xmlSAX2ProcessingInstruction ||
      run.reference != xmlSAX2Reference || run.endElement != xmlSAX2EndElementNs)
    return false;
  for (xmlDtdPtr dtd : {context->myDoc->intSubset, context->myDoc->extSubset})
    if (dtd && dtd->entities && xmlHashSize(static_cast<xmlHashTablePtr>(dtd->entities)) > 0) return false;
  return true;
}

Record* NewRecord(xmlParserCtxtPtr context, DomRun* run, RecordKind kind) {
  auto* record = static_cast<Record*>(run->arena->AllocatePacked(sizeof(Record)));
  if (!record) {
    StopRun(context, run, "Out of memory.");
    return nullptr;
  }
  *record = Record{nullptr, nullptr, {nullptr}, nullptr, kind};
  return record;
}

void LinkRecord(DomRun* run, Record* record) {
  *run->tails.back() = record;
  run->tails.back() = &record->next;
}

// From the root element on, the document's children are records: those the
// parser's tree holds already (its DTD, comments and instructions) are
// foreign records of its nodes.
void BeginRecords(xmlParserCtxtPtr context, DomRun* run) {
  run->records = true;
  run->tails.assign(1, &run->firstRecord);
  for (xmlNodePtr node = context->myDoc->children; node; node = node->next) {
    Record* record = NewRecord(context, run, RecordKind::kForeign);
    if (!record) return;
    record->foreign = node;
    LinkRecord(run, record);
  }
}

// A record of the text, or of the text with a terminated copy of the text.
Record* NewTextRecord(xmlParserCtxtPtr context, DomRun* run, RecordKind kind, const char* text, size_t length) {
  const char* copy = nullptr;
  auto* record = static_cast<Record*>(NewWithText(run, sizeof(Record), text, length, &copy));
  if (!record) {
    StopRun(context, run, "Out of memory.");
    return nullptr;
  }
  *record = Record{nullptr, nullptr, {nullptr}, nullptr, kind};
  record->content = copy;
  return record;
}

void FlushText(xmlParserCtxtPtr context, DomRun* run) {
  if (!run->textPending) return;
  run->textPending = false;
  if (Record* record = NewTextRecord(context, run, run->pendingKind, run->pendingText.data(), run->pendingText.size()))
    LinkRecord(run, record);
  run->pendingText.clear();
}

// Text and CDATA outside the root are dropped, as the parser's tree does.
void AddText(void* userData, RecordKind kind, const xmlChar* text, int length) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  DomRun* run = RunOf(userData);
  if (run->tails.size() < 2) return;
  if (run->textPending && run->pendingKind != kind) FlushText(context, run);
  try {
    run->pendingText.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length > 0 ? length : 0));
  } catch (const std::bad_alloc&) {
    StopRun(context, run, "Out of memory.");
    return;
  }
  run->textPending = true;
  run->pendingKind = kind;
}

void StartElementRecord(xmlParserCtxtPtr context, DomRun* run, const xmlChar* localName, const xmlChar* prefix,
                        const xmlChar** attributes, int written) {
  FlushText(context, run);
  Record* element = NewRecord(context, run, RecordKind::kElement);
  if (!element) return;
  element->name = prefix ? xmlDictQLookup(context->dict, prefix, localName) : localName;
  if (!element->name) {
    StopRun(context, run, "Out of memory.");
    return;
  }
  BuildAttributes(context, run, attributes, written, &element->attributes, [&](const xmlChar* bound) -> xmlNsPtr {
    xmlNsPtr& ns = run->prefixes[bound];
    if (!ns) {
      ns = static_cast<xmlNsPtr>(run->arena->AllocatePacked(sizeof(xmlNs)));
      if (ns) {
        std::memset(static_cast<void*>(ns), 0, sizeof(xmlNs));
        ns->type = XML_NAMESPACE_DECL;
        ns->prefix = bound;
      }
    }
    return ns;
  });
  LinkRecord(run, element);
  try {
    run->tails.push_back(&element->firstChild);
  } catch (const std::bad_alloc&) {
    StopRun(context, run, "Out of memory.");
  }
}

void SetAsideRootDefaults(xmlParserCtxtPtr context, DomRun* run, const xmlChar* localName, const xmlChar* prefix);

// The tree of a big document is made of millions of small blocks: the heap
// they come from is asked for huge pages as it grows (see heap_pages.h), at
// each element, before the element's blocks are written.
void OnStartElementOnAdvisedHeap(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                                 int namespaceCount, const xmlChar** namespaces, int attributeCount, int defaultedCount,
                                 const xmlChar** attributes) {
  DomRun* run = RunOf(userData);
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  // Defaulted attributes come after the written ones, and the tree builder
  // drops them unless told to complete the attributes.
  const int written = attributeCount - defaultedCount;
  if (!run->rootSeen) {
    run->rootSeen = true;
    if (CanBuildRecords(context, *run)) BeginRecords(context, run);
    if (run->records) SetAsideRootDefaults(context, run, localName, prefix);
  }
  // Records take nothing from the heap.
  if (run->records) {
    if (run->stopReason.empty()) StartElementRecord(context, run, localName, prefix, attributes, written);
    return;
  }
  AdviseGrownHeap();
  CXmlArena::Current inArena(run->arena);
  // The parser copies an entity's nodes without compact attributes: once it
  // was handed an entity, its builder makes the attributes.
  if (!run->compactAttributes || run->entityHandedOut || written <= 0 ||
      (context->loadsubset & XML_COMPLETE_ATTRS) != 0) {
    run->startElement(userData, localName, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                      attributes);
    return;
  }
  xmlNodePtr parent = context->node;
  run->startElement(userData, localName, prefix, uri, namespaceCount, namespaces, 0, 0, attributes);
  xmlNodePtr element = context->node;
  // The builder made no element (it is out of memory) or could not enter it.
  if (!element || element == parent || element->type != XML_ELEMENT_NODE) return;
  const CompactAttribute* first = nullptr;
  BuildAttributes(context, run, attributes, written, &first,
                  [&](const xmlChar* bound) { return xmlSearchNs(context->myDoc, element, bound); });
  element->psvi = const_cast<CompactAttribute*>(first);
}

void OnEndElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  DomRun* run = RunOf(userData);
  if (!run->records) {
    run->endElement(userData, localName, prefix, uri);
    return;
  }
  FlushText(static_cast<xmlParserCtxtPtr>(userData), run);
  if (run->tails.size() > 1) run->tails.pop_back();
}

// A text step: a text (or CDATA) record's text where records are built,
// else the parser's step, kept in the run's member `Step`, in the arena.
template <auto Step, RecordKind kKind>
void OnText(void* userData, const xmlChar* text, int length) {
  DomRun* run = RunOf(userData);
  if (run->records) return AddText(userData, kKind, text, length);
  CXmlArena::Current inArena(run->arena);
  (run->*Step)(userData, text, length);
}

// A comment or instruction record, of the document or of the open element.
void AddMarkupRecord(void* userData, RecordKind kind, const xmlChar* name, const xmlChar* text) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  DomRun* run = RunOf(userData);
  FlushText(context, run);
  const char* content = Text(text);
  Record* record = NewTextRecord(context, run, kind, content, std::strlen(content));
  if (!record) return;
  if (name) {
    const char* copy = nullptr;
    if (!NewWithText(run, 0, Text(name), std::strlen(Text(name)), &copy)) {
      StopRun(context, run, "Out of memory.");
      return;
    }
    record->name = reinterpret_cast<const xmlChar*>(copy);
  }
  LinkRecord(run, record);
}

void OnComment(void* userData, const xmlChar* text) {
  DomRun* run = RunOf(userData);
  if (run->records) return AddMarkupRecord(userData, RecordKind::kComment, nullptr, text);
  CXmlArena::Current inArena(run->arena);
  run->comment(userData, text);
}

void OnInstruction(void* userData, const xmlChar* target, const xmlChar* data) {
  DomRun* run = RunOf(userData);
  if (run->records) return AddMarkupRecord(userData, RecordKind::kInstruction, target, data);
  CXmlArena::Current inArena(run->arena);
  run->instruction(userData, target, data);
}

// A reference the parser keeps (of an entity it does not know) outside the
// root is dropped, as the parser's tree does.
void OnReference(void* userData, const xmlChar* name) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  DomRun* run = RunOf(userData);
  if (!run->records) {
    CXmlArena::Current inArena(run->arena);
    run->reference(userData, name);
    return;
  }
  if (run->tails.size() < 2) return;
  FlushText(context, run);
  Record* record = NewRecord(context, run, RecordKind::kReference);
  if (!record) return;
  // The name without the ampersand and semicolon the parser's node drops.
  std::string_view bare(Text(name));
  if (!bare.empty() && bare.front() == '&') {
    bare.remove_prefix(1);
    if (!bare.empty() && bare.back() == ';') bare.remove_suffix(1);
  }
  const char* copy = nullptr;
  if (!NewWithText(run, 0, bare.data(), bare.size(), &copy)) {
    StopRun(context, run, "Out of memory.");
    return;
  }
  record->name = reinterpret_cast<const xmlChar*>(copy);
  LinkRecord(run, record);
}

// Keeps the parser's step of a slot in the run and puts ours in its place
// (an empty slot stays empty); ours calls the parser's with the arena
// current where no records are built.
template <auto Step, typename Slot>
void Route(DomRun& run, Slot& slot, Slot ours) {
  run.*Step = slot;
  if (slot) slot = ours;
}

// The one outside file a parse may read: the stand-in DTD, once, in place of
// the DTD the document names.
xmlParserInputPtr OnResolveEntity(void* userData, const xmlChar*, const xmlChar*) {
  auto* context = static_cast<xmlParserCtxtPtr>(userData);
  DomRun* run = RunOf(userData);
  if (!run->inExternalSubset || run->dtdRead || run->dtdPath.empty()) return nullptr;
  run->dtdRead = true;
  return xmlNewInputFromFile(context, run->dtdPath.c_str());
}

// The qualified name of an element as the parser's tables key it: local
// name and prefix.
std::string QualifiedName(const xmlChar* local, const xmlChar* prefix) {
  std::string name;
  if (prefix) {
    name = Text(prefix);
    name += ':';
  }
  name += Text(local);
  return name;
}

// One entry of a libxml2 hash table of two-part keys.
struct HashEntry {
  const xmlChar* name;
  const xmlChar* name2;
  void* payload;
  bool keep;
};
using HashEntries = std::vector<HashEntry>;

HashEntries EntriesOf(xmlHashTablePtr table) {
  HashEntries entries;
  xmlHashScanFull(
      table,
      [](void* payload, void* data, const xmlChar* name, const xmlChar* name2, const xmlChar*) {
        static_cast<HashEntries*>(data)->push_back({name, name2, payload, false});
      },
      &entries);
  return entries;
}

// Once the root element started with records to be built, the parser's
// table of attribute defaults (which holds only the elements whose defaults
// bind namespaces, see TrimParserTables) is set aside when it holds the
// root's name alone: the parser looks the table up at every element, and
// what it could still add is no change to the records. The root bound the
// defaults' prefixes for the whole document, so an element of the root's
// name below it finds them bound already; records keep prefixes, not the
// namespaces they stand for, and the defaulted attributes are dropped.
void SetAsideRootDefaults(xmlParserCtxtPtr context, DomRun* run, const xmlChar* localName, const xmlChar* prefix) {
  xmlHashTablePtr defaults = context->attsDefault;
  if (!defaults) return;
  HashEntries entries;
  try {
    entries = EntriesOf(defaults);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (const HashEntry& entry : entries)
    if (!xmlStrEqual(entry.name, localName) || !xmlStrEqual(entry.name2, prefix)) return;
  run->asideDefaults = defaults;
  context->attsDefault = nullptr;
}

// A new table of the parser's dictionary with the entries to keep, with
// slots to spare; null when there are none or no memory for it.
xmlHashTablePtr TableOfKept(xmlParserCtxtPtr context, const HashEntries& entries, size_t kept) {
  if (kept == 0) return nullptr;
  xmlHashTablePtr table = xmlHashCreateDict(static_cast<int>(std::max<size_t>(256, 8 * kept)), context->dict);
  if (!table) return nullptr;
  for (const HashEntry& entry : entries) {
    if (entry.keep && xmlHashAddEntry2(table, entry.name, entry.name2, entry.payload) != 0) {
      xmlHashFree(table, nullptr);
      return nullptr;
    }
  }
  return table;
}

// Once the DTD is read, the parser's table of attribute defaults is cut to
// what still changes the tree, before the first element is read: the parser
// adds the defaults of an element's name at every element, each checked
// against the written attributes. The tree is built without the defaulted
// attributes (the DOM shows them from its own table), so they only cost
// time, except those that declare namespaces: an element's defaults are
// kept when one of them does. Where no memory is left for a new table, the
// parser's own stays. (The table of attribute types, looked up at every
// attribute, stays as it is: its cost is the hashing of the names.)
void TrimParserTables(xmlParserCtxtPtr context, const DomRun& run) {
  if (xmlHashTablePtr defaults = context->attsDefault) {
    HashEntries entries = EntriesOf(defaults);
    size_t kept = 0;
    for (HashEntry& entry : entries) {
      entry.keep = run.namespaceDefaults.count(QualifiedName(entry.name, entry.name2)) != 0;
      kept += entry.keep;
    }
    xmlHashTablePtr trimmed = TableOfKept(context, entries, kept);
    if (trimmed || kept == 0) {
      for (const HashEntry& entry : entries)
        if (!entry.keep) xmlFree(entry.payload);
      xmlHashFree(defaults, nullptr);
      context->attsDefault = trimmed;
    }
  }
}

void OnExternalSubset(void* userData, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
  DomRun* run = RunOf(userData);
  if (!run->dtdPath.empty()) {
    run->inExternalSubset = true;
    xmlSAX2ExternalSubset(userData, name, externalId, systemId);
    run->inExternalSubset = false;
  }
  TrimParserTables(static_cast<xmlParserCtxtPtr>(userData), *run);
}


// Keeps each attribute default once for its element (the first declaration
// holds, as in the parser); namespace declarations are no attributes.
void OnAttributeDecl(void* userData, const xmlChar* elementName, const xmlChar* fullName, int type, int def,
                     const xmlChar* defaultValue, xmlEnumerationPtr tree) {
  DomRun* run = RunOf(userData);
  if (elementName && fullName && defaultValue && def != XML_ATTRIBUTE_IMPLIED && def != XML_ATTRIBUTE_REQUIRED &&
      std::strncmp(Text(fullName), "xmlns", 5) == 0)
    run->namespaceDefaults.insert(Text(elementName));
  if (run->defaults && elementName && fullName && defaultValue && def != XML_ATTRIBUTE_IMPLIED &&
      def != XML_ATTRIBUTE_REQUIRED) {
    DefaultAttribute attribute;
    attribute.name = Text(fullName);
    size_t colon = attribute.name.find(':');
    if (colon != std::string::npos && colon > 0 && colon + 1 < attribute.name.size()) {
      attribute.prefix = attribute.name.substr(0, colon);
      attribute.local = attribute.name.substr(colon + 1);
    } else {
      attribute.local = attribute.name;
    }
    bool namespaceDeclaration = attribute.prefix == "xmlns" || (attribute.prefix.empty() && attribute.local == "xmlns");
    if (!namespaceDeclaration) {
      DefaultList& list = (*run->defaults)[Text(elementName)];
      bool known = false;
      for (const DefaultAttribute& other : list)
        known = known || (other.prefix == attribute.prefix && other.local == attribute.local);
      if (!known) {
        attribute.value = Text(defaultValue);
        list.push_back(std::move(attribute));
      }
    }
  }
  xmlSAX2AttributeDecl(userData, elementName, fullName, type, def, defaultValue, tree);
}

std::string TrimmedMessage(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}


// The text of a file, in a block of the heap that is asked for huge pages
// when big (heap_pages.h): read in steps, into room made for all of it first
// where the file tells its size, so that it is written once.
class CFileText {
 public:
  CFileText() = default;
  CFileText(const CFileText&) = delete;
  CFileText& operator=(const CFileText&) = delete;
  ~CFileText() { std::free(m_data); }
  const char* data() const { return m_data ? m_data : ""; }
  size_t size() const { return m_size; }
  // Room for at least this many more bytes at the end; throws bad_alloc
  // when there is no memory for it, as a string would.
  char* Room(size_t more) {
    if (m_capacity - m_size < more) {
      size_t capacity = std::max(m_size + more, 2 * m_capacity);
      void* grown = HeapReallocate(m_data, capacity);
      if (!grown) throw std::bad_alloc();
      m_data = static_cast<char*>(grown);
      m_capacity = capacity;
    }
    return m_data + m_size;
  }
  void Grown(size_t more) { m_size += more; }

 private:
  char* m_data = nullptr;
  size_t m_size = 0;
  size_t m_capacity = 0;
};

bool ReadWholeFile(const char* path, CFileText& out, std::string& reason) {
  gzFile in = gzopen(path, "rb");
  if (!in) {
    reason = "The system cannot locate the object specified.";
    return false;
  }
  constexpr size_t kStep = 65536;
  try {
    out.Room(XmlExpectedFileSize(path, kMaxExpandedSize) + kStep);
  } catch (const std::bad_alloc&) {
  }
  bool ok = true;
  for (;;) {
    int n = gzread(in, out.Room(kStep), kStep);
    if (n < 0) {
      reason = "The file could not be read: its compressed data is damaged.";
      ok = false;
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<size_t>(n) > kMaxExpandedSize) {
      reason = "The file is too large.";
      ok = false;
      break;
    }
    out.Grown(static_cast<size_t>(n));
  }
  int error = Z_OK;
  gzerror(in, &error);
  if (ok && error != Z_OK && error != Z_BUF_ERROR) {
    reason = "The file could not be read: its compressed data is damaged.";
    ok = false;
  }
  // A stream cut short shows only at the close.
  if (gzclose(in) != Z_OK && ok) {
    reason = "The file could not be read: its compressed data is damaged.";
    ok = false;
  }
  return ok;
}

// The part of a text the parser has not read yet.
struct MemoryReader {
  const char* next;
  const char* end;
};

int ReadFromMemory(void* context, char* buffer, int room) {
  auto* reader = static_cast<MemoryReader*>(context);
  const size_t count = std::min(static_cast<size_t>(room > 0 ? room : 0), static_cast<size_t>(reader->end - reader->next));
  std::memcpy(buffer, reader->next, count);
  reader->next += count;
  return static_cast<int>(count);
}

// A parser context that reads the text in steps, as it reads a file, into
// its own small buffer that it empties as it goes (a memory context would
// first copy the whole text into a buffer of its own). Null for an empty
// text, as for a memory context, or without memory.
xmlParserCtxtPtr CreateStreamedContext(MemoryReader& reader) {
  if (reader.next == reader.end) return nullptr;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  xmlParserInputBufferPtr buffer = xmlParserInputBufferCreateIO(ReadFromMemory, nullptr, &reader, XML_CHAR_ENCODING_NONE);
  if (!buffer) {
    xmlFreeParserCtxt(context);
    return nullptr;
  }
  xmlParserInputPtr input = xmlNewIOInputStream(context, buffer, XML_CHAR_ENCODING_NONE);
  if (!input) {
    xmlFreeParserInputBuffer(buffer);
    xmlFreeParserCtxt(context);
    return nullptr;
  }
  // A failed push frees the input.
  if (inputPush(context, input) < 0) {
    xmlFreeParserCtxt(context);
    return nullptr;
  }
  return context;
}

class CDomDocument final : public CDomNodeBase<IXMLDOMDocument> {
 public:
  CDomDocument() { InitLibxml(); }
  HRESULT put_async(VARIANT_BOOL) override { return S_OK; }
  HRESULT put_validateOnParse(VARIANT_BOOL value) override {
    m_validate = value != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_resolveExternals(VARIANT_BOOL value) override {
    m_resolveExternals = value != VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_standInDtd(const char* path) override {
    m_dtdPath = path ? path : "";
    return S_OK;
  }
  HRESULT load(const char* path, VARIANT_BOOL* ok) override {
    if (ok) *ok = VARIANT_FALSE;
    if (!path) return E_INVALIDARG;
    CFileText text;
    std::string reason;
    m_tree.reset();
    if (!ReadWholeFile(path, text, reason)) {
      m_error = {0xC00CE002L, reason, 0};
      return S_FALSE;
    }
    return Parse(text.data(), text.size(), path, ok);
  }
  HRESULT loadText(const char* text, size_t length, const char* path, VARIANT_BOOL* ok) override {
    if (ok) *ok = VARIANT_FALSE;
    if (!text || !path) return E_INVALIDARG;
    m_tree.reset();
    // What reading a file of this length would refuse.
    if (length > kMaxExpandedSize) {
      m_error = {0xC00CE002L, "The file is too large.", 0};
      return S_FALSE;
    }
    return Parse(text, length, path, ok);
  }
  HRESULT loadXML(const char* text, size_t length, VARIANT_BOOL* ok) override {
    if (ok) *ok = VARIANT_FALSE;
    if (!text) return E_INVALIDARG;
    m_tree.reset();
    return Parse(text, length, nullptr, ok);
  }
  HRESULT get_parseError(IXMLDOMParseError** error) override {
    if (!error) return E_POINTER;
    *error = new CDomParseError(m_error.code, m_error.reason, m_error.line);
    return S_OK;
  }
  HRESULT get_documentElement(IXMLDOMNode** element) override {
    if (!element) return E_POINTER;
    *element = nullptr;
    if (!m_tree) return S_FALSE;
    if (m_tree->inRecords) {
      for (const Record* record = m_tree->records; record; record = record->next) {
        if (record->kind != RecordKind::kElement) continue;
        *element = WrapRecord(m_tree, record);
        return S_OK;
      }
      return S_FALSE;
    }
    xmlNodePtr root = xmlDocGetRootElement(m_tree->doc);
    if (!root) return S_FALSE;
    *element = WrapNode(m_tree, root);
    return S_OK;
  }
  HRESULT get_text(std::string* text) override {
    if (!text || !m_tree || !m_tree->inRecords) return CDomNodeBase::get_text(text);
    text->clear();
    AppendRecordText(m_tree->records, *text);
    return S_OK;
  }
  HRESULT get_firstChild(IXMLDOMNode** child) override {
    if (!child || !m_tree || !m_tree->inRecords) return CDomNodeBase::get_firstChild(child);
    *child = m_tree->records ? WrapRecord(m_tree, m_tree->records) : nullptr;
    return *child ? S_OK : S_FALSE;
  }

 protected:
  xmlNodePtr Node() override { return m_tree ? reinterpret_cast<xmlNodePtr>(m_tree->doc) : nullptr; }
  const Tree& Owner() override { return m_tree; }

 private:
  struct Error {
    long code = 0;
    std::string reason;
    long line = 0;
  };

  HRESULT Parse(const char* text, size_t length, const char* url, VARIANT_BOOL* ok) {
    m_error = {};
    if (length > static_cast<size_t>(INT32_MAX)) {
      m_error = {0xC00CE002L, "The file is too large.", 0};
      return S_FALSE;
    }
    DomRun run;
    if (m_resolveExternals) run.dtdPath = m_dtdPath;
    auto tree = std::make_shared<TreeData>();
    // The defaults apply only with the stand-in DTD read (those of the
    // document's internal subset too).
    if (!run.dtdPath.empty()) run.defaults = &tree->defaults;
    run.budget = kEntityBudgetBase + kEntityBudgetFactor * length;

    std::optional<CLibxmlErrorsQuiet> quiet(std::in_place);

    MemoryReader reader{text, text + length};
    xmlParserCtxtPtr context = CreateStreamedContext(reader);
    xmlDocPtr doc = nullptr;
    bool namesFromDict = false;
    if (!context) {
      m_error = {0xC00CE002L, "Out of memory.", 0};
    } else {
      context->_private = &run;
      context->sax->getEntity = OnGetEntity;
      context->sax->getParameterEntity = OnGetParameterEntity;
      context->sax->resolveEntity = OnResolveEntity;
      context->sax->entityDecl = OnEntityDecl;
      context->sax->externalSubset = OnExternalSubset;
      context->sax->attributeDecl = OnAttributeDecl;
      // Each tree-building step the parser has is called in the arena.
      if (CXmlArena::Available()) run.arena = &tree->arena;
      xmlSAXHandler* sax = context->sax;
      run.startElement = sax->startElementNs ? sax->startElementNs : xmlSAX2StartElementNs;
      sax->startElementNs = OnStartElementOnAdvisedHeap;
      // Where both steps are one, the parser need not tell ignorable white
      // space from text (asking the DTD at each text): both go to ours.
      const bool oneTextStep = sax->ignorableWhitespace == sax->characters;
      Route<&DomRun::characters>(run, sax->characters, OnText<&DomRun::characters, RecordKind::kText>);
      if (oneTextStep)
        Route<&DomRun::whitespace>(run, sax->ignorableWhitespace, OnText<&DomRun::characters, RecordKind::kText>);
      else
        Route<&DomRun::whitespace>(run, sax->ignorableWhitespace, OnText<&DomRun::whitespace, RecordKind::kText>);
      Route<&DomRun::cdata>(run, sax->cdataBlock, OnText<&DomRun::cdata, RecordKind::kCdata>);
      Route<&DomRun::comment>(run, sax->comment, OnComment);
      Route<&DomRun::instruction>(run, sax->processingInstruction, OnInstruction);
      Route<&DomRun::reference>(run, sax->reference, OnReference);
      run.endElement = sax->endElementNs ? sax->endElementNs : xmlSAX2EndElementNs;
      sax->endElementNs = OnEndElement;
      context->sax->serror = QuietLibxmlError;
      context->vctxt.error = QuietLibxmlGenericError;
      context->vctxt.warning = QuietLibxmlGenericError;
      // Short texts and attribute values are kept inside their nodes (the tree
      // is never changed after the parse): one allocation less for each.
      int options = XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_COMPACT;
      if (!run.dtdPath.empty()) options |= XML_PARSE_DTDLOAD;
      xmlCtxtUseOptions(context, options);
      // IDs and references are never looked up; registering every DEF and
      // USE costs more than the rest of the parse on files of many nodes.
      context->loadsubset |= XML_SKIP_IDS;
      // The DOM's own attribute step stands in only for the parser's own
      // tree builder, in the arena, where the builder would do no more than
      // make the attribute and its text: entities replaced, no validation,
      // no IDs, names from the dictionary.
      run.compactAttributes = run.arena && run.startElement == xmlSAX2StartElementNs && context->replaceEntities &&
                              !context->html && !context->validate && context->dictNames && !context->freeAttrs;
      run.heapTexts = &tree->heapTexts;
      if (url) context->input->filename = reinterpret_cast<char*>(xmlStrdup(reinterpret_cast<const xmlChar*>(url)));
      xmlParseDocument(context);
      // The parser frees its tables with the context.
      if (run.asideDefaults) {
        if (!context->attsDefault) {
          context->attsDefault = run.asideDefaults;
        } else {
          for (const HashEntry& entry : EntriesOf(run.asideDefaults)) xmlFree(entry.payload);
          xmlHashFree(run.asideDefaults, nullptr);
        }
        run.asideDefaults = nullptr;
      }
      doc = context->myDoc;
      context->myDoc = nullptr;
      namesFromDict = context->dictNames != 0 && doc && doc->dict == context->dict;
      if (!context->wellFormed || !run.stopReason.empty()) {
        if (!run.stopReason.empty()) {
          m_error = {0xC00CE001L, run.stopReason, run.stopLine};
        } else {
          const xmlError* error = xmlCtxtGetLastError(context);
          m_error = {0xC00CE001L, error ? TrimmedMessage(error->message) : std::string("The document is not well-formed."),
                     error ? error->line : 0};
          if (m_error.reason.empty()) m_error.reason = "The document is not well-formed.";
        }
        if (doc) xmlFreeDoc(doc);
        doc = nullptr;
      }
      xmlFreeParserCtxt(context);
    }
    // An error raised while the tree was built keeps its texts in the arena.
    CXmlArena::MoveLastErrorOut();

    quiet.reset();
    if (!doc) return S_FALSE;
    tree->doc = doc;
    tree->inRecords = run.records;
    tree->records = run.firstRecord;
    tree->nodesInArena = run.arena && run.arena->Spilled() == 0 && !run.entityHandedOut;
    // The parser names attributes from the dictionary; copies of entity
    // contents are not looked at this way.
    tree->namesInDict = doc->dict && namesFromDict && !run.entityHandedOut;
    if (doc->dict) {
      for (auto& [name, list] : tree->defaults) {
        if (tree->namesInDict)
          for (DefaultAttribute& attribute : list)
            if (attribute.prefix.empty())
              attribute.dictLocal = xmlDictExists(doc->dict, reinterpret_cast<const xmlChar*>(attribute.local.c_str()),
                                                  static_cast<int>(attribute.local.size()));
        if (name.find(':') != std::string::npos) continue;
        if (const xmlChar* text = xmlDictLookup(doc->dict, reinterpret_cast<const xmlChar*>(name.c_str()), -1))
          tree->defaultsByName.emplace(text, &list);
      }
    }
    for (auto& [name, list] : tree->defaults) list.Finish(tree->namesInDict);
    m_tree = std::move(tree);
    if (ok) *ok = VARIANT_TRUE;
    return S_OK;
  }

  Tree m_tree;
  Error m_error;
  std::string m_dtdPath;
  bool m_validate = true;
  bool m_resolveExternals = true;
};

}  // namespace

HRESULT GetAttributeItem(IXMLDOMNamedNodeMap* map, long index, std::string* name, std::string* value) {
  if (!map || !name || !value) return E_POINTER;
  if (typeid(*map) == typeid(CDomNamedNodeMap)) return static_cast<CDomNamedNodeMap*>(map)->ItemText(index, name, value);
  name->clear();
  value->clear();
  IXMLDOMNode* item = nullptr;
  if (map->get_item(index, &item) != S_OK || !item) return E_FAIL;
  DOMNodeType type = NODE_INVALID;
  item->get_nodeType(&type);
  if (type != NODE_ATTRIBUTE) {
    item->Release();
    return S_FALSE;
  }
  HRESULT named = item->get_nodeName(name);
  item->get_nodeValue(value);
  item->Release();
  return named == S_OK ? S_OK : E_FAIL;
}

HRESULT GetNamedAttributeValue(IXMLDOMNamedNodeMap* map, const char* name, std::string* value) {
  if (!map || !name || !value) return E_POINTER;
  if (typeid(*map) == typeid(CDomNamedNodeMap)) return static_cast<CDomNamedNodeMap*>(map)->NamedValue(name, value);
  IXMLDOMNode* item = nullptr;
  if (map->getNamedItem(name, &item) != S_OK || !item) return S_FALSE;
  DOMNodeType type = NODE_INVALID;
  HRESULT hr = S_FALSE;
  if (item->get_nodeType(&type) == S_OK && type == NODE_ATTRIBUTE) hr = item->get_nodeValue(value) == S_OK ? S_OK : E_FAIL;
  item->Release();
  return hr;
}

HRESULT FindAttributeValue(IXMLDOMNamedNodeMap* map, const char* name, std::string_view* value) {
  if (!map || !name || !value) return E_POINTER;
  if (typeid(*map) == typeid(CDomNamedNodeMap)) return static_cast<CDomNamedNodeMap*>(map)->NamedView(name, value);
  thread_local std::string copy;
  HRESULT found = GetNamedAttributeValue(map, name, &copy);
  if (found == S_OK) *value = copy;
  return found;
}

HRESULT VisitAttributes(IXMLDOMNamedNodeMap* map, AttributeVisitor visitor, void* context) {
  if (!map || !visitor) return E_POINTER;
  if (typeid(*map) == typeid(CDomNamedNodeMap)) return static_cast<CDomNamedNodeMap*>(map)->Visit(visitor, context);
  long length = 0;
  map->get_length(&length);
  std::string name, value;
  for (long i = 0; i < length; ++i) {
    HRESULT item = GetAttributeItem(map, i, &name, &value);
    if (FAILED(item)) return item;
    if (item != S_OK) continue;
    if (!visitor(context, name, value)) break;
  }
  return S_OK;
}

IXMLDOMNode* ToNextSibling(IXMLDOMNode* node) {
  if (!node) return nullptr;
  if (typeid(*node) == typeid(CDomRecordNode)) {
    auto* record = static_cast<CDomRecordNode*>(node);
    if (record->HeldOnce() && record->StepToNext()) return node;
  }
  IXMLDOMNode* next = nullptr;
  node->get_nextSibling(&next);
  node->Release();
  return next;
}

HRESULT CreateXMLDOMDocument(IXMLDOMDocument** document) {
  if (!document) return E_POINTER;
  *document = new CDomDocument;
  return S_OK;
}

size_t XmlExpectedFileSize(const char* path, size_t most) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  size_t expected = 0;
  unsigned char magic[2] = {0, 0};
  if (std::fread(magic, 1, 2, file) == 2 && std::fseek(file, 0, SEEK_END) == 0) {
    long size = std::ftell(file);
    if (size > 0) expected = static_cast<size_t>(size);
    unsigned char trailer[4];
    if (magic[0] == 0x1F && magic[1] == 0x8B && size >= 18 && std::fseek(file, -4, SEEK_END) == 0 &&
        std::fread(trailer, 1, 4, file) == 4) {
      size_t stated = size_t(trailer[0]) | size_t(trailer[1]) << 8 | size_t(trailer[2]) << 16 | size_t(trailer[3]) << 24;
      expected = std::min(stated, 1032 * expected);
    }
  }
  std::fclose(file);
  return std::min(expected, most);
}
