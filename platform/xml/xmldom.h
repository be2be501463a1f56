// Stands in for the MSXML 4.0 DOM (IXMLDOMDocument with its nodes, attribute
// maps and parse error), over libxml2's parser.
//
// Texts are UTF-8 (not UTF-16). Interfaces are counted references: every
// pointer handed out holds one reference that the caller releases; a node
// keeps its document's tree alive. Documents are read offline: no network,
// no external entities, and no DTD but the stand-in DTD the caller names
// (its attribute defaults apply), whatever DTD the file itself names.
// Internal entities are expanded within a size budget; gzip files are read;
// huge texts and attributes are allowed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/xml/comunknown.h"

using VARIANT_BOOL = short;
#ifndef VARIANT_TRUE
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)
#endif

enum DOMNodeType {
  NODE_INVALID = 0,
  NODE_ELEMENT = 1,
  NODE_ATTRIBUTE = 2,
  NODE_TEXT = 3,
  NODE_CDATA_SECTION = 4,
  NODE_ENTITY_REFERENCE = 5,
  NODE_ENTITY = 6,
  NODE_PROCESSING_INSTRUCTION = 7,
  NODE_COMMENT = 8,
  NODE_DOCUMENT = 9,
  NODE_DOCUMENT_TYPE = 10,
  NODE_DOCUMENT_FRAGMENT = 11,
  NODE_NOTATION = 12
};

// {2933BF81-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {2933BF80-7B36-11D2-B20E-00C04F983E60}
inline constexpr IID IID_IXMLDOMNode = {0x2933BF80, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
// {88D969C0-F192-11D4-A65F-0040963251E5}
inline constexpr CLSID CLSID_DOMDocument40 = {0x88D969C0, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

struct IXMLDOMNamedNodeMap;

// Getters that find nothing return S_FALSE and a null pointer.
struct IXMLDOMNode : IUnknown {
  // Qualified name ("prefix:local"); "#text", "#cdata-section", "#comment",
  // "#document" for those nodes.
  virtual HRESULT get_nodeName(std::string* name) = 0;
  virtual HRESULT get_nodeType(DOMNodeType* type) = 0;
  // The value of an attribute, text, CDATA section, comment or processing
  // instruction; S_FALSE and empty for elements and documents.
  virtual HRESULT get_nodeValue(std::string* value) = 0;
  // The text of the node and all its descendants.
  virtual HRESULT get_text(std::string* text) = 0;
  virtual HRESULT get_firstChild(IXMLDOMNode** child) = 0;
  virtual HRESULT get_nextSibling(IXMLDOMNode** sibling) = 0;
  // The attributes of an element; S_FALSE and null for other nodes.
  virtual HRESULT get_attributes(IXMLDOMNamedNodeMap** attributes) = 0;
};

// The attributes of one element in document order (those the DTD's defaults
// added come after the written ones).
struct IXMLDOMNamedNodeMap : IUnknown {
  virtual HRESULT get_length(long* length) = 0;
  virtual HRESULT get_item(long index, IXMLDOMNode** item) = 0;
  // By qualified name.
  virtual HRESULT getNamedItem(const char* name, IXMLDOMNode** item) = 0;
};

struct IXMLDOMParseError : IUnknown {
  // 0 after a successful load.
  virtual HRESULT get_errorCode(long* code) = 0;
  virtual HRESULT get_reason(std::string* reason) = 0;
  virtual HRESULT get_line(long* line) = 0;
};

struct IXMLDOMDocument : IXMLDOMNode {
  // Loading is always synchronous, validation never takes place and external
  // resources other than the stand-in DTD are never read; the properties are
  // kept and reported as MSXML does.
  virtual HRESULT put_async(VARIANT_BOOL value) = 0;
  virtual HRESULT put_validateOnParse(VARIANT_BOOL value) = 0;
  virtual HRESULT put_resolveExternals(VARIANT_BOOL value) = 0;
  // The DTD read in place of any DTD a document names (its path; empty for
  // none), and only when resolveExternals is on.
  virtual HRESULT put_standInDtd(const char* path) = 0;
  // Loads a local file (plain or gzip); *ok tells success; a failure leaves
  // no document element and fills the parse error.
  virtual HRESULT load(const char* path, VARIANT_BOOL* ok) = 0;
  virtual HRESULT loadXML(const char* text, size_t length, VARIANT_BOOL* ok) = 0;
  // Loads the text as load loads a plain file of that path holding it (the
  // text read and prepared by the caller; nothing is read from the path).
  virtual HRESULT loadText(const char* text, size_t length, const char* path, VARIANT_BOOL* ok) = 0;
  virtual HRESULT get_parseError(IXMLDOMParseError** error) = 0;
  virtual HRESULT get_documentElement(IXMLDOMNode** element) = 0;
};

// Stands in for CoCreateInstance of CLSID_DOMDocument40 with
// IID_IXMLDOMDocument: a new document with one reference held by the caller.
HRESULT CreateXMLDOMDocument(IXMLDOMDocument** document);

// The attribute at the index of the map, as its item's get_nodeName and
// get_nodeValue give them, without a node handed out: S_OK for an
// attribute; S_FALSE for an item that is no attribute; a failure when the
// map has no item there or its name cannot be read.
HRESULT GetAttributeItem(IXMLDOMNamedNodeMap* map, long index, std::string* name, std::string* value);
// The value of the map's attribute of that qualified name, as its item's
// get_nodeValue gives it, without a node handed out: S_OK with the value;
// S_FALSE (the value untouched) when the map has no attribute of the name;
// a failure when the value cannot be read.
HRESULT GetNamedAttributeValue(IXMLDOMNamedNodeMap* map, const char* name, std::string* value);

// The value of the map's attribute of that qualified name, as
// GetNamedAttributeValue gives it, as a view of a text that ends at a NUL
// and is kept by the map's document: valid while the map is held and until
// the next call of this on the same map or thread. Answers as
// GetNamedAttributeValue does (S_FALSE with the view untouched when absent).
HRESULT FindAttributeValue(IXMLDOMNamedNodeMap* map, const char* name, std::string_view* value);

// Called for each attribute by VisitAttributes with its name and value;
// returns false to stop the visit.
using AttributeVisitor = bool (*)(void* context, std::string_view name, std::string_view value);
// Calls the visitor for each item of the map that is an attribute, in the
// order of the items, with the name and value GetAttributeItem gives for
// it, as views of texts that end at a NUL, valid for the call only: the
// texts are not copied for attributes of the DOM's own maps. Items that are
// no attribute are passed over. S_OK when the visit went through or was
// stopped; the failure GetAttributeItem gives for an item that cannot be
// read, the items before it visited.
HRESULT VisitAttributes(IXMLDOMNamedNodeMap* map, AttributeVisitor visitor, void* context);
// VisitAttributes with visit(name, value) as the visitor.
template <typename Visit>
HRESULT ForEachAttribute(IXMLDOMNamedNodeMap* map, Visit&& visit) {
  return VisitAttributes(
      map,
      [](void* context, std::string_view name, std::string_view value) {
        return static_cast<bool>((*static_cast<std::remove_reference_t<Visit>*>(context))(name, value));
      },
      const_cast<void*>(static_cast<const void*>(&visit)));
}

// The next sibling of the node, with a reference held (null for none), the
// node's reference let go: a node of the DOM held by the caller alone may
// become its next sibling in place, so that a walk of many children does
// not make and drop an object for each.
IXMLDOMNode* ToNextSibling(IXMLDOMNode* node);

// Releases a held interface and clears the pointer.
template <typename T>
void SafeRelease(T*& pointer) {
  if (pointer) pointer->Release();
  pointer = nullptr;
}

// Calls visit(child, type) for each child of the node in document order,
// holding a reference to the child for the call; visit returns false to
// stop. Exceptions pass through with the child released.
template <typename Visit>
void ForEachChild(IXMLDOMNode* node, Visit visit) {
  IXMLDOMNode* child = nullptr;
  if (node) node->get_firstChild(&child);
  while (child) {
    DOMNodeType type = NODE_INVALID;
    child->get_nodeType(&type);
    bool more = true;
    try {
      more = visit(child, type);
    } catch (...) {
      child->Release();
      throw;
    }
    if (more) {
      child = ToNextSibling(child);
    } else {
      child->Release();
      child = nullptr;
    }
  }
}

// How many bytes a plain or gzip file reads to, as far as the file tells:
// its size, or for a gzip file the size its trailer gives (which a damaged or
// hostile file may misstate, so no more than gzip can expand to), and at most
// `most`. Only a hint for the room to make before reading; 0 when unknown.
size_t XmlExpectedFileSize(const char* path, size_t most);
