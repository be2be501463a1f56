// Stands in for the MSXML SAX2 reader (ISAXXMLReader with its content handler,
// error handler, attributes and locator), over libxml2's SAX2 parser.
//
// Text handed to the handlers is UTF-8 with explicit lengths (not UTF-16); it is
// not NUL-terminated unless said otherwise. Documents are read offline: no
// network, no external entities, no external DTD; internal entities are
// expanded within a size budget. Text nodes and attributes may be huge.
#pragma once

#include <cstddef>
#include <string>

#include "platform/xml/comunknown.h"

// {A4F96ED0-F829-476E-81C0-CDC7BD2A0802}
inline constexpr IID IID_ISAXXMLReader = {0xA4F96ED0, 0xF829, 0x476E, {0x81, 0xC0, 0xCD, 0xC7, 0xBD, 0x2A, 0x08, 0x02}};
// {1545CDFA-9E4E-4497-A8A4-2BF7D0112C44}
inline constexpr IID IID_ISAXContentHandler = {0x1545CDFA, 0x9E4E, 0x4497, {0xA8, 0xA4, 0x2B, 0xF7, 0xD0, 0x11, 0x2C, 0x44}};
// {A60511C4-CCF5-479E-98A3-DC8DC545B7D0}
inline constexpr IID IID_ISAXErrorHandler = {0xA60511C4, 0xCCF5, 0x479E, {0x98, 0xA3, 0xDC, 0x8D, 0xC5, 0x45, 0xB7, 0xD0}};
// {7F85D5F5-47A8-4497-BDA5-84BA04819EA6}
inline constexpr IID IID_ISAXLexicalHandler = {0x7F85D5F5, 0x47A8, 0x4497, {0xBD, 0xA5, 0x84, 0xBA, 0x04, 0x81, 0x9E, 0xA6}};
// {079AA557-4A18-424A-8EEE-E39F0A8D41B9}
inline constexpr CLSID CLSID_SAXXMLReader = {0x079AA557, 0x4A18, 0x424A, {0x8E, 0xEE, 0xE3, 0x9F, 0x0A, 0x8D, 0x41, 0xB9}};

// Result codes of a parse besides S_OK and a handler's own failure codes.
#define SAX_E_NOTWELLFORMED E_FAIL                // the document is not well-formed XML
#define SAX_E_CANNOTOPEN ((HRESULT)0x80070002L)   // the file cannot be opened or read
#define SAX_E_UNSUPPORTEDURL E_NOTIMPL            // the URL is neither a file path nor a file: URL

// The standard SAX2 property under which a lexical handler is registered.
inline constexpr char kSaxLexicalHandlerProperty[] = "http://xml.org/sax/properties/lexical-handler";

// Position of the parse in the document; valid during the callbacks.
struct ISAXLocator : IUnknown {
  virtual HRESULT getColumnNumber(int* column) = 0;
  virtual HRESULT getLineNumber(int* line) = 0;
  // NUL-terminated; the public id is always empty.
  virtual HRESULT getPublicId(const char** id) = 0;
  virtual HRESULT getSystemId(const char** id) = 0;
};

// One attribute of a start tag as the reader holds it.
struct SaxAttribute {
  // The local name, NUL-terminated and interned like the element names (see
  // ISAXContentHandler): the same name at the same address for the parse.
  const char* localName;
  // True when the attribute has a namespace URI (a prefixed attribute).
  bool hasUri;
  // The value as getValue answers it (references decoded), not NUL-terminated.
  const char* value;
  int valueLength;
};

// The attributes of one start tag; valid during startElement only. Namespace
// declarations (xmlns) are not attributes. Names and URIs of unprefixed
// attributes have an empty URI. Lookups that find nothing return E_INVALIDARG.
struct ISAXAttributes : IUnknown {
  // All attributes in document order, read without a call per attribute: a
  // handler that walks every attribute of every element saves the three
  // virtual calls and the name measuring that getURI, getLocalName and
  // getValue cost per attribute. Null with a count of 0 when there are none.
  const SaxAttribute* List(int* count) const {
    *count = m_listCount;
    return m_list;
  }

  virtual HRESULT getLength(int* length) = 0;
  virtual HRESULT getURI(int index, const char** uri, int* uriLength) = 0;
  virtual HRESULT getLocalName(int index, const char** localName, int* localNameLength) = 0;
  virtual HRESULT getQName(int index, const char** qName, int* qNameLength) = 0;
  virtual HRESULT getName(int index, const char** uri, int* uriLength, const char** localName, int* localNameLength,
                          const char** qName, int* qNameLength) = 0;
  virtual HRESULT getIndexFromName(const char* uri, int uriLength, const char* localName, int localNameLength,
                                   int* index) = 0;
  virtual HRESULT getIndexFromQName(const char* qName, int qNameLength, int* index) = 0;
  // Without a DTD every attribute has the type "CDATA".
  virtual HRESULT getType(int index, const char** type, int* typeLength) = 0;
  virtual HRESULT getTypeFromName(const char* uri, int uriLength, const char* localName, int localNameLength,
                                  const char** type, int* typeLength) = 0;
  virtual HRESULT getTypeFromQName(const char* qName, int qNameLength, const char** type, int* typeLength) = 0;
  virtual HRESULT getValue(int index, const char** value, int* valueLength) = 0;
  virtual HRESULT getValueFromName(const char* uri, int uriLength, const char* localName, int localNameLength,
                                   const char** value, int* valueLength) = 0;
  virtual HRESULT getValueFromQName(const char* qName, int qNameLength, const char** value, int* valueLength) = 0;

 protected:
  // Kept by the implementation for List.
  const SaxAttribute* m_list = nullptr;
  int m_listCount = 0;
};

// Receives the document. A callback that returns a failure code stops the parse;
// the parse then returns that code and calls no further callback (endDocument
// included). The error handler is not called for such a stop.
//
// The local names of elements and attributes are interned for the parse: the
// same name comes at the same address (valid until the parse ends) every time,
// so a handler may keep what it works out from a name by that address.
struct ISAXContentHandler : IUnknown {
  // Called before startDocument; the locator is valid until the parse ends,
  // when the reader hands over null.
  virtual HRESULT putDocumentLocator(ISAXLocator* locator) = 0;
  virtual HRESULT startDocument() = 0;
  virtual HRESULT endDocument() = 0;
  virtual HRESULT startPrefixMapping(const char* prefix, int prefixLength, const char* uri, int uriLength) = 0;
  virtual HRESULT endPrefixMapping(const char* prefix, int prefixLength) = 0;
  virtual HRESULT startElement(const char* namespaceUri, int namespaceUriLength, const char* localName,
                               int localNameLength, const char* qName, int qNameLength,
                               ISAXAttributes* attributes) = 0;
  virtual HRESULT endElement(const char* namespaceUri, int namespaceUriLength, const char* localName,
                             int localNameLength, const char* qName, int qNameLength) = 0;
  virtual HRESULT characters(const char* text, int length) = 0;
  virtual HRESULT ignorableWhitespace(const char* text, int length) = 0;
  virtual HRESULT processingInstruction(const char* target, int targetLength, const char* data,
                                        int dataLength) = 0;
  virtual HRESULT skippedEntity(const char* name, int nameLength) = 0;
};

// Receives problems of the document. Messages are NUL-terminated UTF-8 without a
// trailing line break. After fatalError the parse stops and returns the code
// that fatalError was given. A failure code returned by error or
// ignorableWarning stops the parse with that code.
struct ISAXErrorHandler : IUnknown {
  virtual HRESULT error(ISAXLocator* locator, const char* message, HRESULT code) = 0;
  virtual HRESULT fatalError(ISAXLocator* locator, const char* message, HRESULT code) = 0;
  virtual HRESULT ignorableWarning(ISAXLocator* locator, const char* message, HRESULT code) = 0;
};

// Receives what the content handler does not see: the document type
// declaration, the bounds of CDATA sections and comments. The text of a CDATA
// section goes to the content handler's characters between startCDATA and
// endCDATA. A failure code returned by a callback stops the parse with it.
struct ISAXLexicalHandler : IUnknown {
  // The DOCTYPE: its name and external identifiers (empty when absent).
  // Declarations of the internal subset lie between startDTD and endDTD.
  virtual HRESULT startDTD(const char* name, int nameLength, const char* publicId, int publicIdLength,
                           const char* systemId, int systemIdLength) = 0;
  virtual HRESULT endDTD() = 0;
  virtual HRESULT startCDATA() = 0;
  virtual HRESULT endCDATA() = 0;
  virtual HRESULT comment(const char* text, int length) = 0;
};

struct ISAXXMLReader : IUnknown {
  // The reader holds one reference to each registered handler; registering
  // another one (or null) releases the previous one.
  virtual HRESULT getContentHandler(ISAXContentHandler** handler) = 0;
  virtual HRESULT putContentHandler(ISAXContentHandler* handler) = 0;
  virtual HRESULT getErrorHandler(ISAXErrorHandler** handler) = 0;
  virtual HRESULT putErrorHandler(ISAXErrorHandler* handler) = 0;
  // Sets a property. kSaxLexicalHandlerProperty takes an object answering
  // IID_ISAXLexicalHandler (or null to remove it), of which the reader holds
  // one reference; other names give E_INVALIDARG, an object without that
  // interface E_NOINTERFACE.
  virtual HRESULT putProperty(const char* name, IUnknown* value) = 0;
  // Parses a document held in memory.
  virtual HRESULT parse(const char* text, size_t length) = 0;
  // Parses a local file given by its path or a file: URL (NUL-terminated UTF-8).
  virtual HRESULT parseURL(const char* url) = 0;
};

// Makes a reader with one reference held by the caller.
HRESULT CreateSAXXMLReader(ISAXXMLReader** reader);

// The local path of a file path or file: URL, or false for any other URL
// (FileUrlToPath of platform/win/file_url.h).
bool SaxUrlToPath(const char* url, std::string* path);
