/*
 * Supplies the reference counting, interface lookup and do-nothing callbacks that SAX content and
 * error handlers build on, and keeps the first failure of a parse. A content handler reports
 * through Fail or FailFile, whose E_FAIL it can return straight from a callback. The error log
 * instead records what the parser passes to fatalError. Both keep their failure until it is
 * cleared, so a reused handler needs clearing before the next document.
 */
#include "converters/common/sax_handler_base.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Measures first, then writes. The measuring pass uses a copy because vsnprintf consumes its
// argument list.
std::string FormatV(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error and an empty result both end as an empty message.
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

HRESULT CSaxHandlerBase::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ISAXContentHandler) {
    *object = static_cast<ISAXContentHandler*>(this);
    // The caller receives its own reference and must release it.
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

// The handler lives on the parsing thread only: plain arithmetic suffices.
ULONG CSaxHandlerBase::AddRef() { return static_cast<ULONG>(++m_references); }

ULONG CSaxHandlerBase::Release() {
  LONG count = --m_references;
  if (count == 0) {
    // The object deletes itself, so one whose count can reach zero must come from new.
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT CSaxHandlerBase::putDocumentLocator(ISAXLocator* locator) {
  m_locator = locator;
  return S_OK;
}
HRESULT CSaxHandlerBase::startDocument() { return S_OK; }
HRESULT CSaxHandlerBase::endDocument() { return S_OK; }
HRESULT CSaxHandlerBase::startPrefixMapping(const char*, int, const char*, int) { return S_OK; }
HRESULT CSaxHandlerBase::endPrefixMapping(const char*, int) { return S_OK; }
HRESULT CSaxHandlerBase::startElement(const char*, int, const char*, int, const char*, int, ISAXAttributes*) {
  return S_OK;
}
HRESULT CSaxHandlerBase::endElement(const char*, int, const char*, int, const char*, int) { return S_OK; }
HRESULT CSaxHandlerBase::characters(const char*, int) { return S_OK; }
HRESULT CSaxHandlerBase::ignorableWhitespace(const char*, int) { return S_OK; }
HRESULT CSaxHandlerBase::processingInstruction(const char*, int, const char*, int) { return S_OK; }
HRESULT CSaxHandlerBase::skippedEntity(const char*, int) { return S_OK; }

void CSaxHandlerBase::ClearFailure() {
  m_failed = false;
  m_failure = SConvFailure();
}

int CSaxHandlerBase::CurrentLine() const {
  // Stays 0 without a locator, the value for which ConvReportError leaves the line out.
  int line = 0;
  if (m_locator) m_locator->getLineNumber(&line);
  return line;
}

HRESULT CSaxHandlerBase::Fail(const char* format, ...) {
  // Later failures are often consequences of the first, so they leave its message and line
  // untouched.
  if (m_failed) return E_FAIL;
  va_list args;
  va_start(args, format);
  m_failure.message = FormatV(format, args);
  va_end(args);
  m_failure.file.clear();
  m_failure.line = CurrentLine();
  m_failed = true;
  return E_FAIL;
}

HRESULT CSaxHandlerBase::FailFile(const std::string& file, const char* format, ...) {
  if (m_failed) return E_FAIL;
  va_list args;
  va_start(args, format);
  m_failure.message = FormatV(format, args);
  va_end(args);
  m_failure.file = file;
  // The locator's line belongs to the document being parsed, not to the file named here.
  m_failure.line = 0;
  m_failed = true;
  return E_FAIL;
}

HRESULT CSaxErrorHandlerBase::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_ISAXErrorHandler) {
    *object = static_cast<ISAXErrorHandler*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG CSaxErrorHandlerBase::AddRef() { return static_cast<ULONG>(++m_references); }

ULONG CSaxErrorHandlerBase::Release() {
  LONG count = --m_references;
  if (count == 0) {
    delete this;
    return 0;
  }
  return static_cast<ULONG>(count);
}

HRESULT CSaxErrorHandlerBase::error(ISAXLocator*, const char*, HRESULT) { return S_OK; }
// Returns the parser's own code, while plain errors and warnings are answered with S_OK.
HRESULT CSaxErrorHandlerBase::fatalError(ISAXLocator*, const char*, HRESULT code) { return code; }
HRESULT CSaxErrorHandlerBase::ignorableWarning(ISAXLocator*, const char*, HRESULT) { return S_OK; }

CSaxErrorHandler::~CSaxErrorHandler() = default;

HRESULT CSaxErrorLog::fatalError(ISAXLocator* locator, const char* message, HRESULT code) {
  // Only the first fatal error is kept, but the code is returned each time.
  if (!m_hasError) {
    m_hasError = true;
    m_error.line = 0;
    if (locator) locator->getLineNumber(&m_error.line);
    // A string cannot be assigned from a null pointer, so a missing message becomes empty text.
    m_error.message = message ? message : "";
  }
  return code;
}

void CSaxErrorLog::Clear() {
  m_hasError = false;
  m_error = SConvFailure();
}
