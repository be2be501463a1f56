// The studio's classic import of the reference benchmark inputs written by
// benchgen.py (many-shapes.x3dv: 200,000 named shapes; big-mesh.x3dv: one
// face set of 1.5 M points), beside two yardsticks on the same machine: the
// floor of an XML loader (a libxml2 SAX2 parse with empty callbacks over
// the .x3d twins) and view3dscene's tovrmlx3d converting the same classic
// files, and the triangulation of the big mesh's faces alone. Report the
// import time as a ratio to the floor.
//
// The inputs are not part of the build: set ZORV_BENCH_INPUTS to the folder
// benchgen.py wrote (python3 benchgen.py OUT_DIR); without it every case is
// skipped with a message.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/peer_converter.h"
#include "bench/common/xml_floor.h"
#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/shell/studio_app.h"

namespace {

std::string Input(const char* name) {
  const char* folder = std::getenv("ZORV_BENCH_INPUTS");
  if (!folder || !*folder) return "";
  std::string path = (std::filesystem::path(folder) / name).string();
  return std::filesystem::exists(path) ? path : "";
}

void Prepare() {
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_bBatch = 1;
    a->m_installDir = ZORV_STAGE_DIR "/";
    AfxSetMessageBoxHandler([](LPCTSTR text, UINT, UINT) {
      std::fprintf(stderr, "%s\n", text);
      return IDOK;
    });
    return a;
  }();
  (void)app;
}

void Import(benchmark::State& state, const char* name) {
  std::string path = Input(name);
  if (path.empty()) {
    state.SkipWithError("set ZORV_BENCH_INPUTS to the folder that benchgen.py wrote");
    return;
  }
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    auto* doc = new CVrmlDoc;
    doc->OnNewDocument();
    state.ResumeTiming();
    CNode__* group = doc->ImportVrmlFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr);
    state.PauseTiming();
    if (!group) state.SkipWithError("the import was refused");
    delete group;
    delete doc;
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}

// The big mesh's grid of quads (as benchgen.py writes it), triangulated
// alone.
void BM_TriangulateBigMesh(benchmark::State& state) {
  const int side = 1225;
  std::vector<double> points;
  std::vector<std::int32_t> index;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      points.push_back(i * 0.01);
      points.push_back(((i * 7 + j * 13) % 100) * 0.001);
      points.push_back(j * 0.01);
    }
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      int a = j * side + i;
      for (int v : {a, a + 1, a + side + 1, a + side, -1}) index.push_back(v);
    }
  for (auto _ : state) {
    state.PauseTiming();
    CFaces faces;
    faces.m_pointCount = side * side;
    faces.m_points = new double[points.size()];
    std::copy(points.begin(), points.end(), faces.m_points);
    faces.m_coordIndexCount = static_cast<int>(index.size());
    faces.m_coordIndex = new std::int32_t[index.size()];
    std::copy(index.begin(), index.end(), faces.m_coordIndex);
    state.ResumeTiming();
    faces.Triangulate(0);
    benchmark::DoNotOptimize(faces.m_coordIndexCount);
  }
}

void SaxFloor(benchmark::State& state, const char* name) {
  std::string path = Input(name);
  if (path.empty()) {
    state.SkipWithError("set ZORV_BENCH_INPUTS to the folder that benchgen.py wrote");
    return;
  }
  for (auto _ : state)
    if (!xml_floor::Parse(path)) state.SkipWithError("the input cannot be read");
}

// tovrmlx3d (Debian's view3dscene) reading the classic file and writing it
// again in its default encoding, its output thrown away.
void PeerConverter(benchmark::State& state, const char* name) {
  std::string path = Input(name);
  if (path.empty()) {
    state.SkipWithError("set ZORV_BENCH_INPUTS to the folder that benchgen.py wrote");
    return;
  }
  peer_converter::Run(state, path, "");
}

void BM_ImportManyShapes(benchmark::State& state) { Import(state, "many-shapes.x3dv"); }
void BM_ImportBigMesh(benchmark::State& state) { Import(state, "big-mesh.x3dv"); }
void BM_SaxFloorManyShapes(benchmark::State& state) { SaxFloor(state, "many-shapes.x3d"); }
void BM_SaxFloorBigMesh(benchmark::State& state) { SaxFloor(state, "big-mesh.x3d"); }
void BM_Tovrmlx3dManyShapes(benchmark::State& state) { PeerConverter(state, "many-shapes.x3dv"); }
void BM_Tovrmlx3dBigMesh(benchmark::State& state) { PeerConverter(state, "big-mesh.x3dv"); }

}  // namespace

BENCHMARK(BM_ImportManyShapes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportBigMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TriangulateBigMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaxFloorManyShapes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaxFloorBigMesh)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Tovrmlx3dManyShapes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Tovrmlx3dBigMesh)->Unit(benchmark::kMillisecond)->Iterations(1);
