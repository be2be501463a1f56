// Validation of a written X3D XML file: parsed without network and checked
// against the bundled X3D 3.0 DTD with libxml2.
#pragma once

#include <libxml/parser.h>
#include <libxml/valid.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace xml_validation {

inline std::string& Collected() {
  static std::string text;
  return text;
}

inline void CollectProblem(void*, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Collected() += buffer;
}

// Parses the file without network and validates it against the bundled DTD;
// the text of the first problem, or "" when it is valid.
inline std::string ValidationProblem(const std::string& path) {
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return "not well formed";
  xmlDtdPtr dtd = xmlParseDTD(nullptr, BAD_CAST(ZORV_SOURCE_DIR "/studio/res/stf/x3d-3.0.dtd"));
  std::string problem;
  if (!dtd) {
    problem = "no DTD";
  } else {
    xmlValidCtxtPtr context = xmlNewValidCtxt();
    Collected().clear();
    context->error = CollectProblem;
    context->warning = nullptr;
    if (!xmlValidateDtd(context, doc, dtd)) problem = Collected().empty() ? "invalid" : Collected();
    xmlFreeValidCtxt(context);
    xmlFreeDtd(dtd);
  }
  xmlFreeDoc(doc);
  return problem;
}

}  // namespace xml_validation

using xml_validation::ValidationProblem;
