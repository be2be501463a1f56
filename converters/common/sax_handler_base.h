// The SAX handler base of both converters (a reference-counted content handler
// whose callbacks all succeed and do nothing) and their error handlers.
#pragma once

#include <string>

#include "platform/xml/saxreader.h"

// A converter's failure on the current document, reported by the driver as
// "Error: <file>:<line>: <message>". An empty file means the input document;
// line 0 means that there is no line to report.
struct SConvFailure {
  std::string file;
  int line = 0;
  std::string message;
};

class CSaxHandlerBase : public ISAXContentHandler {
 public:
  CSaxHandlerBase() = default;
  CSaxHandlerBase(const CSaxHandlerBase&) = delete;
  CSaxHandlerBase& operator=(const CSaxHandlerBase&) = delete;
  virtual ~CSaxHandlerBase() = default;

  // Answers IUnknown and ISAXContentHandler.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  // At a count of 0 the handler destroys itself.
  ULONG Release() override;

  // Keeps the locator, so that failures can name their line.
  HRESULT putDocumentLocator(ISAXLocator* locator) override;
  HRESULT startDocument() override;
  HRESULT endDocument() override;
  HRESULT startPrefixMapping(const char* prefix, int prefixLength, const char* uri, int uriLength) override;
  HRESULT endPrefixMapping(const char* prefix, int prefixLength) override;
  HRESULT startElement(const char* namespaceUri, int namespaceUriLength, const char* localName, int localNameLength,
                       const char* qName, int qNameLength, ISAXAttributes* attributes) override;
  HRESULT endElement(const char* namespaceUri, int namespaceUriLength, const char* localName, int localNameLength,
                     const char* qName, int qNameLength) override;
  HRESULT characters(const char* text, int length) override;
  HRESULT ignorableWhitespace(const char* text, int length) override;
  HRESULT processingInstruction(const char* target, int targetLength, const char* data, int dataLength) override;
  HRESULT skippedEntity(const char* name, int nameLength) override;

  LONG ReferenceCount() const { return m_references; }

  // The failure that stopped the last document, if there was one.
  bool HasFailure() const { return m_failed; }
  const SConvFailure& Failure() const { return m_failure; }
  void ClearFailure();

 protected:
  // Records a failure at the current line of the document; returns E_FAIL,
  // which the handler returns to stop the parse.
  HRESULT Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Records a failure that concerns another file than the input (no line).
  HRESULT FailFile(const std::string& file, const char* format, ...) __attribute__((format(printf, 3, 4)));
  int CurrentLine() const;

  ISAXLocator* m_locator = nullptr;

 private:
  LONG m_references = 0;
  bool m_failed = false;
  SConvFailure m_failure;
};

class CSaxErrorHandlerBase : public ISAXErrorHandler {
 public:
  CSaxErrorHandlerBase() = default;
  CSaxErrorHandlerBase(const CSaxErrorHandlerBase&) = delete;
  CSaxErrorHandlerBase& operator=(const CSaxErrorHandlerBase&) = delete;
  virtual ~CSaxErrorHandlerBase() = default;

  // Answers IUnknown and ISAXErrorHandler.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // Recoverable errors and warnings let the parse go on; a fatal error stops
  // it with the code that it was given. Messages are not printed.
  HRESULT error(ISAXLocator* locator, const char* message, HRESULT code) override;
  HRESULT fatalError(ISAXLocator* locator, const char* message, HRESULT code) override;
  HRESULT ignorableWarning(ISAXLocator* locator, const char* message, HRESULT code) override;

  LONG ReferenceCount() const { return m_references; }

 private:
  LONG m_references = 0;
};

// The error handler that the KML converter registers.
class CSaxErrorHandler : public CSaxErrorHandlerBase {
 public:
  ~CSaxErrorHandler() override;
};

// Keeps the first fatal error of a document (line and message), so that the
// driver can report why a document was not converted.
class CSaxErrorLog : public CSaxErrorHandlerBase {
 public:
  HRESULT fatalError(ISAXLocator* locator, const char* message, HRESULT code) override;

  bool HasError() const { return m_hasError; }
  const SConvFailure& Error() const { return m_error; }
  void Clear();

 private:
  bool m_hasError = false;
  SConvFailure m_error;
};
