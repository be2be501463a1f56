// The scene export of many-shapes.x3dv (200,000 named Shapes, from
// benchgen.py in the folder ZORV_BENCH_INPUTS names) as X3D XML, X3D classic
// and VRML97, beside the floor of an XML loader (a libxml2 SAX2 parse with
// empty callbacks over the written .x3d file) and beside tovrmlx3d
// converting the same input. Report the export times as ratios to the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/common/peer_converter.h"
#include "bench/common/xml_floor.h"
#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/studio_app.h"

extern char** environ;

namespace {


bool Input(benchmark::State& state, std::string* path) {
  const char* folder = std::getenv("ZORV_BENCH_INPUTS");
  if (!folder) {
    state.SkipWithError("set ZORV_BENCH_INPUTS to the folder that benchgen.py wrote");
    return false;
  }
  *path = std::string(folder) + "/many-shapes.x3dv";
  if (!std::ifstream(*path)) {
    state.SkipWithError(("missing " + *path).c_str());
    return false;
  }
  return true;
}

// The document with the imported scene, made once.
CVrmlDoc* Scene(benchmark::State& state) {
  static CVrmlDoc* doc = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::string path;
    if (!Input(state, &path)) return nullptr;
    static CStudioApp app;
    app.m_bBatch = 1;
    app.m_installDir = ZORV_STAGE_DIR "/";
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    doc = new CVrmlDoc;
    doc->OnNewDocument();
    doc->m_Export.m_bCompress = 0;
    if (!doc->ImportVrmlFile(path.c_str(), nullptr, nullptr, 4, nullptr)) {
      delete doc;
      doc = nullptr;
    }
  }
  if (!doc) state.SkipWithError("many-shapes.x3dv could not be imported");
  return doc;
}

std::string OutPath(const char* name) { return ZorvPrivateTempFolder() + "bench_shape_export_" + name; }

void Export(benchmark::State& state, const char* name, std::uint32_t flags) {
  CVrmlDoc* doc = Scene(state);
  if (!doc) return;
  std::string path = OutPath(name);
  for (auto _ : state) benchmark::DoNotOptimize(doc->ExportScene(path.c_str(), flags, nullptr));
  std::remove(path.c_str());
}

void BM_ExportXml(benchmark::State& state) { Export(state, "many.x3d", 0xA2); }
void BM_ExportClassic(benchmark::State& state) { Export(state, "many.x3dv", 0x92); }
void BM_ExportVrml97(benchmark::State& state) { Export(state, "many.wrl", 0x52); }

void BM_XmlSaxFloor(benchmark::State& state) {
  CVrmlDoc* doc = Scene(state);
  if (!doc) return;
  std::string path = OutPath("floor.x3d");
  doc->ExportScene(path.c_str(), 0xA2, nullptr);
  for (auto _ : state)
    if (!xml_floor::Parse(path)) state.SkipWithError("the written file cannot be read");
  std::remove(path.c_str());
}

// tovrmlx3d many-shapes.x3dv --encoding=xml, its output dropped.
void BM_Tovrmlx3d(benchmark::State& state) {
  std::string path;
  if (!Input(state, &path)) return;
  peer_converter::Run(state, path, "--encoding=xml");
}

}  // namespace

BENCHMARK(BM_ExportXml)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportClassic)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportVrml97)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_XmlSaxFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tovrmlx3d)->Unit(benchmark::kMillisecond)->Iterations(1);
