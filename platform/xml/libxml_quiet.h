// Keeps libxml2's errors raised without a parser context (reading,
// encodings) off standard error for the life of the object, the parse
// reporting its own failure instead; the previous handlers come back after.
#pragma once

#include <libxml/xmlerror.h>

inline void QuietLibxmlError(void*, xmlErrorPtr) {}
inline void QuietLibxmlGenericError(void*, const char*, ...) {}

class CLibxmlErrorsQuiet {
 public:
  CLibxmlErrorsQuiet()
      : m_structured(xmlStructuredError),
        m_structuredContext(xmlStructuredErrorContext),
        m_generic(xmlGenericError),
        m_genericContext(xmlGenericErrorContext) {
    xmlSetStructuredErrorFunc(nullptr, QuietLibxmlError);
    xmlSetGenericErrorFunc(nullptr, QuietLibxmlGenericError);
  }
  ~CLibxmlErrorsQuiet() {
    xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
    xmlSetGenericErrorFunc(m_genericContext, m_generic);
  }
  CLibxmlErrorsQuiet(const CLibxmlErrorsQuiet&) = delete;
  CLibxmlErrorsQuiet& operator=(const CLibxmlErrorsQuiet&) = delete;

 private:
  xmlStructuredErrorFunc m_structured;
  void* m_structuredContext;
  xmlGenericErrorFunc m_generic;
  void* m_genericContext;
};
