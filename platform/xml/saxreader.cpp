// The SAX2 reader over libxml2: libxml2's SAX2 callbacks are turned into the
// content-handler and error-handler calls of saxreader.h.
#include "platform/xml/saxreader.h"

#include "platform/win/file_url.h"
#include "platform/xml/libxml_quiet.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Internal entities may expand to this many bytes plus ten times the size of
// the document, in at most this many references (each one costs libxml2 a
// parse of its own); beyond that the document is refused ("billion laughs").
constexpr size_t kEntityBudgetBase = 10'000'000;
constexpr size_t kEntityBudgetFactor = 10;
constexpr size_t kEntityReferenceLimit = 1'000'000;

int Length(const xmlChar* text) { return text ? static_cast<int>(std::strlen(reinterpret_cast<const char*>(text))) : 0; }
const char* Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

bool SameName(const char* a, int aLength, const char* b, int bLength) {
  return aLength == bLength && (aLength == 0 || std::memcmp(a, b, static_cast<size_t>(aLength)) == 0);
}

// Where the parse is. While an error is reported, the error's own line is
// answered instead of the parser's current one.
class CSaxLocator final : public ISAXLocator {
 public:
  xmlParserCtxtPtr context = nullptr;
  std::string systemId;
  int errorLine = -1;
  int errorColumn = -1;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // The locator belongs to the parse that made it.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT getColumnNumber(int* column) override {
    if (!column) return E_POINTER;
    if (errorColumn >= 0)
      *column = errorColumn;
    else
      *column = (context && context->input) ? context->input->col : 0;
    return S_OK;
  }
  HRESULT getLineNumber(int* line) override {
    if (!line) return E_POINTER;
    if (errorLine >= 0)
      *line = errorLine;
    else
      *line = (context && context->input) ? context->input->line : 0;
    return S_OK;
  }
  HRESULT getPublicId(const char** id) override {
    if (!id) return E_POINTER;
    *id = "";
    return S_OK;
  }
  HRESULT getSystemId(const char** id) override {
    if (!id) return E_POINTER;
    *id = systemId.c_str();
    return S_OK;
  }
};

// The attributes of the current start tag, as libxml2 hands them over: five
// pointers per attribute (local name, prefix, URI, value start, value end).
//
// libxml2 leaves references to internal entities in attribute values as they
// were written, and writes '&' as "&#38;" (its tree builder expands them
// later); values that hold a '&' are therefore decoded here.
class CSaxAttributes final : public ISAXAttributes {
 public:
  void Set(const xmlChar** attributes, int count) {
    m_attributes = attributes;
    m_count = attributes ? count : 0;
    m_qNamesMade = false;
    m_decoded.clear();
    m_list = nullptr;
    m_listCount = 0;
  }

  // Decodes the values that hold references and makes the list of List, in
  // one pass over the attributes: a value without '&' is listed as libxml2
  // holds it, and only the others are decoded (and listed from their copy).
  void Decode(xmlParserCtxtPtr context) {
    if (m_count == 0) return;
    if (m_items.size() < static_cast<size_t>(m_count)) m_items.resize(static_cast<size_t>(m_count));
    for (int i = 0; i < m_count; ++i) {
      SaxAttribute& item = m_items[static_cast<size_t>(i)];
      const xmlChar* uri = Field(i, 2);
      const xmlChar* start = Field(i, 3);
      const size_t length = start ? static_cast<size_t>(Field(i, 4) - start) : 0;
      item.localName = Text(Field(i, 0));
      item.hasUri = uri && *uri;
      item.value = Text(start);
      item.valueLength = static_cast<int>(length);
      if (!HasReference(start, length)) continue;
      std::string raw(reinterpret_cast<const char*>(start), length);
      xmlChar* decoded = xmlStringDecodeEntities(context, reinterpret_cast<const xmlChar*>(raw.c_str()),
                                                 XML_SUBSTITUTE_REF, 0, 0, 0);
      if (m_decoded.empty()) m_decoded.resize(static_cast<size_t>(m_count));
      const std::string& text =
          m_decoded[static_cast<size_t>(i)].emplace(decoded ? reinterpret_cast<const char*>(decoded) : "");
      if (decoded) xmlFree(decoded);
      item.value = text.c_str();
      item.valueLength = static_cast<int>(text.size());
    }
    m_list = m_items.data();
    m_listCount = m_count;
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    *object = static_cast<IUnknown*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT getLength(int* length) override {
    if (!length) return E_POINTER;
    *length = m_count;
    return S_OK;
  }
  HRESULT getURI(int index, const char** uri, int* uriLength) override {
    if (!Valid(index)) return E_INVALIDARG;
    return Answer(Text(Field(index, 2)), Length(Field(index, 2)), uri, uriLength);
  }
  HRESULT getLocalName(int index, const char** localName, int* localNameLength) override {
    if (!Valid(index)) return E_INVALIDARG;
    return Answer(Text(Field(index, 0)), Length(Field(index, 0)), localName, localNameLength);
  }
  HRESULT getQName(int index, const char** qName, int* qNameLength) override {
    if (!Valid(index)) return E_INVALIDARG;
    MakeQNames();
    return Answer(m_qNames[static_cast<size_t>(index)].data(), static_cast<int>(m_qNames[static_cast<size_t>(index)].size()),
                  qName, qNameLength);
  }
  HRESULT getName(int index, const char** uri, int* uriLength, const char** localName, int* localNameLength,
                  const char** qName, int* qNameLength) override {
    if (!Valid(index)) return E_INVALIDARG;
    HRESULT hr = getURI(index, uri, uriLength);
    if (SUCCEEDED(hr)) hr = getLocalName(index, localName, localNameLength);
    if (SUCCEEDED(hr)) hr = getQName(index, qName, qNameLength);
    return hr;
  }
  HRESULT getIndexFromName(const char* uri, int uriLength, const char* localName, int localNameLength,
                           int* index) override {
    if (!index) return E_POINTER;
    *index = Find(uri, uriLength, localName, localNameLength);
    return *index >= 0 ? S_OK : E_INVALIDARG;
  }
  HRESULT getIndexFromQName(const char* qName, int qNameLength, int* index) override {
    if (!index) return E_POINTER;
    *index = FindQName(qName, qNameLength);
    return *index >= 0 ? S_OK : E_INVALIDARG;
  }
  HRESULT getType(int index, const char** type, int* typeLength) override {
    if (!Valid(index)) return E_INVALIDARG;
    return Answer("CDATA", 5, type, typeLength);
  }
  HRESULT getTypeFromName(const char* uri, int uriLength, const char* localName, int localNameLength,
                          const char** type, int* typeLength) override {
    return getType(Find(uri, uriLength, localName, localNameLength), type, typeLength);
  }
  HRESULT getTypeFromQName(const char* qName, int qNameLength, const char** type, int* typeLength) override {
    return getType(FindQName(qName, qNameLength), type, typeLength);
  }
  HRESULT getValue(int index, const char** value, int* valueLength) override {
    if (!Valid(index)) return E_INVALIDARG;
    if (!m_decoded.empty() && m_decoded[static_cast<size_t>(index)]) {
      const std::string& text = *m_decoded[static_cast<size_t>(index)];
      return Answer(text.c_str(), static_cast<int>(text.size()), value, valueLength);
    }
    const xmlChar* start = Field(index, 3);
    const xmlChar* end = Field(index, 4);
    return Answer(Text(start), start ? static_cast<int>(end - start) : 0, value, valueLength);
  }
  HRESULT getValueFromName(const char* uri, int uriLength, const char* localName, int localNameLength,
                           const char** value, int* valueLength) override {
    return getValue(Find(uri, uriLength, localName, localNameLength), value, valueLength);
  }
  HRESULT getValueFromQName(const char* qName, int qNameLength, const char** value, int* valueLength) override {
    return getValue(FindQName(qName, qNameLength), value, valueLength);
  }

 private:
  bool Valid(int index) const { return index >= 0 && index < m_count; }
  // True when the value holds a '&'. Most values are a few bytes long, and
  // a loop of their own costs less than a call for each: eight bytes at a
  // time (the last word overlapping the one before it, so that nothing
  // past the value is read), byte by byte below eight.
  static bool HasReference(const xmlChar* start, size_t length) {
    if (length > 64) return std::memchr(start, '&', length) != nullptr;
    if (length < 8) {
      for (size_t i = 0; i < length; ++i)
        if (start[i] == '&') return true;
      return false;
    }
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kAmpersands = kOnes * '&';
    constexpr uint64_t kHighBits = kOnes * 0x80;
    uint64_t found = 0;
    for (size_t i = 0;; i += 8) {
      if (i + 8 > length) i = length - 8;
      uint64_t word;
      std::memcpy(&word, start + i, sizeof word);
      // A byte of zero where the word has a '&': its high bit is set here
      // (other bytes may be flagged too only above a true zero byte).
      const uint64_t x = word ^ kAmpersands;
      found |= (x - kOnes) & ~x & kHighBits;
      if (i + 8 >= length) break;
    }
    return found != 0;
  }
  const xmlChar* Field(int index, int field) const { return m_attributes[index * 5 + field]; }

  static HRESULT Answer(const char* text, int length, const char** out, int* outLength) {
    if (out) *out = text;
    if (outLength) *outLength = length;
    return S_OK;
  }

  int Find(const char* uri, int uriLength, const char* localName, int localNameLength) const {
    if (!localName) return -1;
    if (!uri) uriLength = 0;
    for (int i = 0; i < m_count; ++i) {
      if (SameName(Text(Field(i, 0)), Length(Field(i, 0)), localName, localNameLength) &&
          SameName(Text(Field(i, 2)), Length(Field(i, 2)), uri ? uri : "", uriLength))
        return i;
    }
    return -1;
  }

  int FindQName(const char* qName, int qNameLength) {
    if (!qName) return -1;
    MakeQNames();
    for (int i = 0; i < m_count; ++i) {
      const std::string& name = m_qNames[static_cast<size_t>(i)];
      if (SameName(name.data(), static_cast<int>(name.size()), qName, qNameLength)) return i;
    }
    return -1;
  }

  void MakeQNames() {
    if (m_qNamesMade) return;
    m_qNames.resize(static_cast<size_t>(m_count));
    for (int i = 0; i < m_count; ++i) {
      std::string& name = m_qNames[static_cast<size_t>(i)];
      name.clear();
      if (Field(i, 1)) {
        name.append(Text(Field(i, 1)));
        name.push_back(':');
      }
      name.append(Text(Field(i, 0)));
    }
    m_qNamesMade = true;
  }

  const xmlChar** m_attributes = nullptr;
  int m_count = 0;
  bool m_qNamesMade = false;
  std::vector<std::string> m_qNames;
  std::vector<std::optional<std::string>> m_decoded;
  // What List answers, kept for the next start tags.
  std::vector<SaxAttribute> m_items;
};

// One parse: the libxml2 context, the handlers and what the parse has found.
struct SaxRun {
  xmlParserCtxtPtr context = nullptr;
  ISAXContentHandler* content = nullptr;
  ISAXErrorHandler* errors = nullptr;
  ISAXLexicalHandler* lexical = nullptr;
  CSaxLocator locator;
  CSaxAttributes attributes;
  HRESULT result = S_OK;
  bool stopped = false;
  std::string qName;
  // Prefixes declared by the open elements, for endPrefixMapping, and for
  // each open element that declared any, its depth and how many it
  // declared: most elements declare none and cost no entry.
  std::vector<std::string> prefixes;
  struct Declared {
    size_t depth;
    int count;
  };
  std::vector<Declared> declared;
  // Open elements.
  size_t depth = 0;
  // The lengths of element names seen last, by address: the names are
  // interned for the parse, so an address that was measured once keeps its
  // length, and a start and end tag cost no measuring of the name each.
  struct NameLength {
    const xmlChar* name;
    int length;
  };
  static constexpr size_t kNameLengths = 64;
  NameLength nameLengths[kNameLengths] = {};
  size_t entityBudget = kEntityBudgetBase;
  size_t entityUsed = 0;
  size_t entityReferences = 0;

  int NameLengthOf(const xmlChar* name) {
    if (!name) return 0;
    // The addresses of a document's few names share many low bits: they
    // are spread by a multiplicative hash, not by their low bits alone.
    const uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    static_assert(kNameLengths == 64, "the hash keeps six bits");
    NameLength& slot = nameLengths[key >> 58];
    if (slot.name != name) {
      slot.name = name;
      slot.length = Length(name);
    }
    return slot.length;
  }

  void Stop(HRESULT code) {
    if (stopped) return;
    stopped = true;
    result = code;
    if (context) xmlStopParser(context);
  }

  // A content-handler result: a failure stops the parse with its code.
  void Check(HRESULT hr) {
    if (FAILED(hr)) Stop(hr);
  }

  // Reports a fatal problem at the given line (0: no line) and stops.
  void Fatal(const char* message, int line, int column, HRESULT code) {
    if (stopped) return;
    if (errors) {
      locator.errorLine = line;
      locator.errorColumn = column;
      errors->fatalError(&locator, message, code);
      locator.errorLine = locator.errorColumn = -1;
    }
    Stop(code);
  }
};

SaxRun* RunOf(void* userData) { return static_cast<SaxRun*>(userData); }

void OnStartDocument(void* userData) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  // libxml2 keeps the internal subset (entity declarations) in a document of
  // its own; no elements are ever added to it.
  xmlSAX2StartDocument(run->context);
  if (run->content) run->Check(run->content->startDocument());
}

void OnEndDocument(void* userData) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  if (run->content) run->Check(run->content->endDocument());
}

void OnInternalSubset(void* userData, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  xmlSAX2InternalSubset(run->context, name, externalId, systemId);
  if (run->lexical)
    run->Check(run->lexical->startDTD(Text(name), Length(name), Text(externalId), Length(externalId), Text(systemId),
                                      Length(systemId)));
}

// Called once the internal subset has been read; the external subset itself
// is never loaded.
void OnExternalSubset(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
  SaxRun* run = RunOf(userData);
  if (run->stopped || !run->lexical) return;
  run->Check(run->lexical->endDTD());
}

void OnEntityDecl(void* userData, const xmlChar* name, int type, const xmlChar* publicId, const xmlChar* systemId,
                  xmlChar* content) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  xmlSAX2EntityDecl(run->context, name, type, publicId, systemId, content);
}

xmlEntityPtr OnGetEntity(void* userData, const xmlChar* name) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return nullptr;
  xmlEntityPtr entity = xmlSAX2GetEntity(run->context, name);
  if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) {
    run->entityUsed += static_cast<size_t>(entity->length) + 1;
    if (run->entityUsed > run->entityBudget || ++run->entityReferences > kEntityReferenceLimit) {
      run->Fatal("entity references expand to more text than the document may hold",
                 run->context->input ? run->context->input->line : 0, -1, SAX_E_NOTWELLFORMED);
      return nullptr;
    }
  }
  return entity;
}

xmlEntityPtr OnGetParameterEntity(void* userData, const xmlChar* name) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return nullptr;
  return xmlSAX2GetParameterEntity(run->context, name);
}

// External entities and DTDs are never loaded.
xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

// libxml2 reports every entity reference here, also those whose text it has
// just handed over; only entities left unexpanded (external or undeclared
// ones) are skipped entities.
void OnReference(void* userData, const xmlChar* name) {
  SaxRun* run = RunOf(userData);
  if (run->stopped || !run->content) return;
  xmlEntityPtr entity = run->context->myDoc ? xmlGetDocEntity(run->context->myDoc, name) : nullptr;
  if (entity && entity->etype == XML_INTERNAL_GENERAL_ENTITY) return;
  run->Check(run->content->skippedEntity(Text(name), Length(name)));
}

void OnStartElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri,
                    int namespaceCount, const xmlChar** namespaces, int attributeCount, int, const xmlChar** attributes) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  ++run->depth;
  if (namespaceCount > 0) run->declared.push_back({run->depth, namespaceCount});
  for (int i = 0; i < namespaceCount; ++i) {
    const xmlChar* declared = namespaces[2 * i];
    const xmlChar* declaredUri = namespaces[2 * i + 1];
    run->prefixes.emplace_back(Text(declared));
    if (run->content) {
      run->Check(run->content->startPrefixMapping(Text(declared), Length(declared), Text(declaredUri),
                                                   Length(declaredUri)));
      if (run->stopped) return;
    }
  }
  if (!run->content) return;
  // The local name is measured once: without a prefix it is the qualified name too.
  const int localNameLength = run->NameLengthOf(localName);
  const char* qName = Text(localName);
  int qNameLength = localNameLength;
  if (prefix) {
    run->qName.assign(Text(prefix));
    run->qName.push_back(':');
    run->qName.append(Text(localName));
    qName = run->qName.c_str();
    qNameLength = static_cast<int>(run->qName.size());
  }
  run->attributes.Set(attributes, attributeCount);
  run->attributes.Decode(run->context);
  if (run->stopped) return;
  run->Check(run->content->startElement(Text(uri), Length(uri), Text(localName), localNameLength, qName,
                                        qNameLength, &run->attributes));
  run->attributes.Set(nullptr, 0);
}

void OnEndElement(void* userData, const xmlChar* localName, const xmlChar* prefix, const xmlChar* uri) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  if (run->content) {
    const int localNameLength = run->NameLengthOf(localName);
    const char* qName = Text(localName);
    int qNameLength = localNameLength;
    if (prefix) {
      run->qName.assign(Text(prefix));
      run->qName.push_back(':');
      run->qName.append(Text(localName));
      qName = run->qName.c_str();
      qNameLength = static_cast<int>(run->qName.size());
    }
    run->Check(run->content->endElement(Text(uri), Length(uri), Text(localName), localNameLength, qName,
                                        qNameLength));
  }
  int count = 0;
  if (!run->declared.empty() && run->declared.back().depth == run->depth) {
    count = run->declared.back().count;
    run->declared.pop_back();
  }
  if (run->depth > 0) --run->depth;
  for (int i = 0; i < count && !run->prefixes.empty(); ++i) {
    std::string prefixName = std::move(run->prefixes.back());
    run->prefixes.pop_back();
    if (run->content && !run->stopped)
      run->Check(run->content->endPrefixMapping(prefixName.c_str(), static_cast<int>(prefixName.size())));
  }
}

void OnCharacters(void* userData, const xmlChar* text, int length) {
  SaxRun* run = RunOf(userData);
  if (run->stopped || !run->content || length <= 0) return;
  run->Check(run->content->characters(reinterpret_cast<const char*>(text), length));
}

// libxml2 hands over a whole CDATA section at once.
void OnCdata(void* userData, const xmlChar* text, int length) {
  SaxRun* run = RunOf(userData);
  if (run->stopped) return;
  if (run->lexical) run->Check(run->lexical->startCDATA());
  if (!run->stopped && run->content && length > 0)
    run->Check(run->content->characters(reinterpret_cast<const char*>(text), length));
  if (!run->stopped && run->lexical) run->Check(run->lexical->endCDATA());
}

void OnComment(void* userData, const xmlChar* text) {
  SaxRun* run = RunOf(userData);
  if (run->stopped || !run->lexical) return;
  run->Check(run->lexical->comment(Text(text), Length(text)));
}

void OnProcessingInstruction(void* userData, const xmlChar* target, const xmlChar* data) {
  SaxRun* run = RunOf(userData);
  if (run->stopped || !run->content) return;
  run->Check(run->content->processingInstruction(Text(target), Length(target), Text(data), Length(data)));
}

std::string MessageOf(const xmlError* error) {
  std::string message = error->message ? error->message : "unknown XML error";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
    message.pop_back();
  return message;
}

void OnError(void* userData, xmlErrorPtr error) {
  SaxRun* run = RunOf(userData);
  if (!run || !error || run->stopped) return;
  std::string message = MessageOf(error);
  if (error->level == XML_ERR_FATAL) {
    run->Fatal(message.c_str(), error->line, error->int2, SAX_E_NOTWELLFORMED);
    return;
  }
  if (!run->errors) return;
  run->locator.errorLine = error->line;
  run->locator.errorColumn = error->int2;
  HRESULT hr = error->level == XML_ERR_ERROR
                   ? run->errors->error(&run->locator, message.c_str(), SAX_E_NOTWELLFORMED)
                   : run->errors->ignorableWarning(&run->locator, message.c_str(), SAX_E_NOTWELLFORMED);
  run->locator.errorLine = run->locator.errorColumn = -1;
  run->Check(hr);
}


// Input: a file descriptor or a block of memory.
struct SaxInput {
  int fd = -1;
  const char* data = nullptr;
  size_t size = 0;
  size_t offset = 0;
  int readErrno = 0;
};

int ReadInput(void* context, char* buffer, int length) {
  SaxInput* input = static_cast<SaxInput*>(context);
  if (length <= 0) return 0;
  if (input->fd >= 0) {
    for (;;) {
      ssize_t got = ::read(input->fd, buffer, static_cast<size_t>(length));
      if (got >= 0) return static_cast<int>(got);
      if (errno == EINTR) continue;
      input->readErrno = errno;
      return -1;
    }
  }
  size_t left = input->size - input->offset;
  size_t count = left < static_cast<size_t>(length) ? left : static_cast<size_t>(length);
  std::memcpy(buffer, input->data + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

int CloseInput(void*) { return 0; }

void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

xmlSAXHandler MakeSaxHandler() {
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startDocument = OnStartDocument;
  sax.endDocument = OnEndDocument;
  sax.internalSubset = OnInternalSubset;
  sax.externalSubset = OnExternalSubset;
  sax.entityDecl = OnEntityDecl;
  sax.getEntity = OnGetEntity;
  sax.getParameterEntity = OnGetParameterEntity;
  sax.resolveEntity = OnResolveEntity;
  sax.reference = OnReference;
  sax.startElementNs = OnStartElement;
  sax.endElementNs = OnEndElement;
  sax.characters = OnCharacters;
  sax.cdataBlock = OnCdata;
  sax.comment = OnComment;
  sax.ignorableWhitespace = OnCharacters;
  sax.processingInstruction = OnProcessingInstruction;
  sax.serror = OnError;
  return sax;
}

class CSAXXMLReader final : public ISAXXMLReader {
 public:
  CSAXXMLReader() { InitLibxml(); }
  ~CSAXXMLReader() {
    if (m_content) m_content->Release();
    if (m_errors) m_errors->Release();
    if (m_lexical) m_lexical->Release();
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_ISAXXMLReader) {
      *object = static_cast<ISAXXMLReader*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++m_references); }
  ULONG Release() override {
    LONG count = --m_references;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  HRESULT getContentHandler(ISAXContentHandler** handler) override {
    if (!handler) return E_POINTER;
    *handler = m_content;
    if (m_content) m_content->AddRef();
    return S_OK;
  }
  HRESULT putContentHandler(ISAXContentHandler* handler) override {
    if (handler) handler->AddRef();
    if (m_content) m_content->Release();
    m_content = handler;
    return S_OK;
  }
  HRESULT getErrorHandler(ISAXErrorHandler** handler) override {
    if (!handler) return E_POINTER;
    *handler = m_errors;
    if (m_errors) m_errors->AddRef();
    return S_OK;
  }
  HRESULT putErrorHandler(ISAXErrorHandler* handler) override {
    if (handler) handler->AddRef();
    if (m_errors) m_errors->Release();
    m_errors = handler;
    return S_OK;
  }

  HRESULT putProperty(const char* name, IUnknown* value) override {
    if (!name || std::strcmp(name, kSaxLexicalHandlerProperty) != 0) return E_INVALIDARG;
    ISAXLexicalHandler* handler = nullptr;
    if (value) {
      HRESULT hr = value->QueryInterface(IID_ISAXLexicalHandler, reinterpret_cast<void**>(&handler));
      if (FAILED(hr) || !handler) return E_NOINTERFACE;
    }
    if (m_lexical) m_lexical->Release();
    m_lexical = handler;
    return S_OK;
  }

  HRESULT parse(const char* text, size_t length) override {
    if (!text && length) return E_POINTER;
    SaxInput input;
    input.data = text ? text : "";
    input.size = length;
    return Run(input, "", length);
  }

  HRESULT parseURL(const char* url) override {
    if (!url) return E_POINTER;
    std::string path;
    if (!SaxUrlToPath(url, &path)) {
      std::string message = std::string("cannot read '") + url + "': only local files and file: URLs can be read";
      return Refuse(url, message, SAX_E_UNSUPPORTEDURL);
    }
    SaxInput input;
    input.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
      std::string message = "cannot open '" + path + "': " + std::strerror(errno);
      return Refuse(url, message, SAX_E_CANNOTOPEN);
    }
    struct stat info {};
    if (::fstat(input.fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      int code = S_ISDIR(info.st_mode) ? EISDIR : errno;
      ::close(input.fd);
      std::string message = "cannot read '" + path + "': " + std::strerror(code);
      return Refuse(url, message, SAX_E_CANNOTOPEN);
    }
    HRESULT hr = Run(input, url, S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0);
    ::close(input.fd);
    return hr;
  }

 private:
  // A document that cannot even be opened: reported as a fatal error without a line.
  HRESULT Refuse(const char* systemId, const std::string& message, HRESULT code) {
    if (m_errors) {
      CSaxLocator locator;
      locator.systemId = systemId;
      locator.errorLine = 0;
      locator.errorColumn = 0;
      m_errors->fatalError(&locator, message.c_str(), code);
    }
    return code;
  }

  HRESULT Run(SaxInput& input, const char* systemId, size_t size) {
    if (m_parsing) return E_FAIL;
    m_parsing = true;
    // The handlers stay alive for the whole parse, even if one unregisters itself.
    ISAXContentHandler* content = m_content;
    ISAXErrorHandler* errors = m_errors;
    ISAXLexicalHandler* lexical = m_lexical;
    if (content) content->AddRef();
    if (errors) errors->AddRef();
    if (lexical) lexical->AddRef();

    SaxRun run;
    run.content = content;
    run.errors = errors;
    run.lexical = lexical;
    run.locator.systemId = systemId;
    run.entityBudget = kEntityBudgetBase + kEntityBudgetFactor * size;

    std::optional<CLibxmlErrorsQuiet> quiet(std::in_place);

    xmlSAXHandler sax = MakeSaxHandler();
    xmlParserCtxtPtr context =
        xmlCreateIOParserCtxt(&sax, &run, ReadInput, CloseInput, &input, XML_CHAR_ENCODING_NONE);
    if (!context) {
      run.Fatal("out of memory", 0, 0, E_OUTOFMEMORY);
    } else {
      xmlCtxtUseOptions(context, XML_PARSE_HUGE | XML_PARSE_NONET);
      run.context = context;
      run.locator.context = context;
      if (content) run.Check(content->putDocumentLocator(&run.locator));
      if (!run.stopped) xmlParseDocument(context);
      if (!run.stopped && !context->wellFormed) {
        std::string message = input.readErrno ? std::string("read error: ") + std::strerror(input.readErrno)
                                              : std::string("the document is not well-formed");
        run.Fatal(message.c_str(), context->input ? context->input->line : 0, -1, SAX_E_NOTWELLFORMED);
      }
      run.locator.context = nullptr;
      // The locator ends with the parse.
      if (content) content->putDocumentLocator(nullptr);
      if (context->myDoc) {
        xmlFreeDoc(context->myDoc);
        context->myDoc = nullptr;
      }
      xmlFreeParserCtxt(context);
    }

    quiet.reset();
    if (content) content->Release();
    if (errors) errors->Release();
    if (lexical) lexical->Release();
    m_parsing = false;
    return run.result;
  }

  LONG m_references = 0;
  ISAXContentHandler* m_content = nullptr;
  ISAXErrorHandler* m_errors = nullptr;
  ISAXLexicalHandler* m_lexical = nullptr;
  bool m_parsing = false;
};

}  // namespace

HRESULT CreateSAXXMLReader(ISAXXMLReader** reader) {
  if (!reader) return E_POINTER;
  *reader = nullptr;
  CSAXXMLReader* made = new (std::nothrow) CSAXXMLReader;
  if (!made) return E_OUTOFMEMORY;
  made->AddRef();
  *reader = made;
  return S_OK;
}

bool SaxUrlToPath(const char* url, std::string* path) {
  // The one rule of this system for local file URLs.
  return FileUrlToPath(url, path);
}
