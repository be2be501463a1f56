// The scene export of 200,000 named Transforms (each with a translation and
// a rotation) as X3D XML, X3D classic and VRML97, beside the floor of an XML
// loader: a libxml2 SAX2 parse without work in its callbacks over the
// written .x3d file. Report the export times as ratios to that floor.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

namespace {

constexpr int kTransforms = 200000;

CVrmlDoc& Scene() {
  static CVrmlDoc* doc = [] {
    static CStudioApp app;
    app.m_bBatch = 1;
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    auto* d = new CVrmlDoc;
    d->OnNewDocument();
    d->m_Export.m_bCompress = 0;
    CGroup* ground = d->GetGroundGroup();
    for (int i = 0; i < kTransforms; ++i) {
      auto* t = new CGroup;
      t->m_nSubtype = kGroupTransform;
      t->m_strDefName.Format("T%d", i);
      t->m_Translation[0] = i * 0.5;
      t->m_Translation[2] = -i * 0.25;
      t->m_Rotation[1] = 1;
      t->m_Rotation[3] = 0.001 * i;
      ground->AddChild(t);
    }
    return d;
  }();
  return *doc;
}

std::string OutPath(const char* name) { return ZorvPrivateTempFolder() + "bench_export_" + name; }

void Export(benchmark::State& state, const char* name, std::uint32_t flags) {
  CVrmlDoc& doc = Scene();
  std::string path = OutPath(name);
  for (auto _ : state) benchmark::DoNotOptimize(doc.ExportScene(path.c_str(), flags, nullptr));
  state.counters["nodes"] = kTransforms;
}

void BM_ExportXml(benchmark::State& state) { Export(state, "many.x3d", 0xA2); }
void BM_ExportClassic(benchmark::State& state) { Export(state, "many.x3dv", 0x92); }
void BM_ExportVrml97(benchmark::State& state) { Export(state, "many.wrl", 0x52); }

// The floor: a SAX2 parse of the exported XML with empty callbacks.
void BM_XmlSaxFloor(benchmark::State& state) {
  std::string path = OutPath("floor.x3d");
  Scene().ExportScene(path.c_str(), 0xA2, nullptr);
  xmlSAXHandler handler{};
  handler.initialized = XML_SAX2_MAGIC;
  for (auto _ : state) {
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, path.c_str());
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    FILE* in = std::fopen(path.c_str(), "rb");
    char buffer[1 << 16];
    size_t n;
    while (in && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) xmlParseChunk(context, buffer, int(n), 0);
    xmlParseChunk(context, nullptr, 0, 1);
    if (in) std::fclose(in);
    xmlFreeParserCtxt(context);
  }
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportClassic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportVrml97)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmlSaxFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
