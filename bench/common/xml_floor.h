// The floor of an XML loader: a libxml2 SAX2 parse of a file that does no
// work in its callbacks (as the shared xmlfloor.c measures it).
#pragma once

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cstring>
#include <string>

namespace xml_floor {

inline void StartElement(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                         const xmlChar**)
{
}

// Parses the file; false when it cannot be opened.
inline bool Parse(const std::string& path)
{
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = StartElement;
    xmlParserCtxtPtr context = xmlCreateFileParserCtxt(path.c_str());
    if (!context)
        return false;
    context->sax = &sax;
    xmlCtxtUseOptions(context, XML_PARSE_HUGE | XML_PARSE_NONET);
    xmlParseDocument(context);
    context->sax = nullptr;
    xmlFreeParserCtxt(context);
    return true;
}

// The benchmark's loop over Parse of the file.
inline void Time(benchmark::State& state, const std::string& path)
{
    for (auto _ : state)
        if (!Parse(path))
            state.SkipWithError("the file cannot be read");
}

} // namespace xml_floor
