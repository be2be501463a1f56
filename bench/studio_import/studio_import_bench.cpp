// Seconds of the studio's classic import on the reference inputs, with the
// face triangulation measured apart, beside two floors on the same files:
// a libxml2 SAX2 parse without work in its callbacks over the .x3d twins,
// and view3dscene's tovrmlx3d reading the .x3dv files (when installed).
// The inputs come from the shared benchgen.py, written into the folder that
// ZORV_BENCH_INPUTS names.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/mesh_geometry.h"

extern char** environ;

namespace {

std::string Input(const char* name) {
  const char* folder = std::getenv("ZORV_BENCH_INPUTS");
  return std::string(folder ? folder : ".") + "/" + name;
}

bool Exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

void ImportClassic(benchmark::State& state, const char* name) {
  std::string path = Input(name);
  if (!Exists(path)) {
    state.SkipWithError(("missing " + path + " (run benchgen.py into $ZORV_BENCH_INPUTS)").c_str());
    return;
  }
  AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
  for (auto _ : state) {
    CVrmlDoc document;
    std::unique_ptr<CNode__> group(document.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 1 | 4, nullptr));
    if (!group) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(group.get());
  }
}

void BM_ImportBigMesh(benchmark::State& state) { ImportClassic(state, "big-mesh.x3dv"); }
void BM_ImportManyShapes(benchmark::State& state) { ImportClassic(state, "many-shapes.x3dv"); }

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
  if (!Exists(path)) {
    state.SkipWithError(("missing " + path).c_str());
    return;
  }
  for (auto _ : state) {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    xmlSAXUserParseFile(&handler, nullptr, path.c_str());
  }
}

void BM_SaxFloorBigMesh(benchmark::State& state) { SaxFloor(state, "big-mesh.x3d"); }
void BM_SaxFloorManyShapes(benchmark::State& state) { SaxFloor(state, "many-shapes.x3d"); }

// tovrmlx3d reads the file and writes it again; its output goes nowhere.
void Tovrmlx3d(benchmark::State& state, const char* name) {
  std::string path = Input(name);
  const char* program = "/usr/bin/tovrmlx3d";
  if (!Exists(path) || !Exists(program)) {
    state.SkipWithError("missing input or tovrmlx3d");
    return;
  }
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(program), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("tovrmlx3d failed");
    posix_spawn_file_actions_destroy(&actions);
  }
}

void BM_Tovrmlx3dBigMesh(benchmark::State& state) { Tovrmlx3d(state, "big-mesh.x3dv"); }
void BM_Tovrmlx3dManyShapes(benchmark::State& state) { Tovrmlx3d(state, "many-shapes.x3dv"); }

}  // namespace

BENCHMARK(BM_ImportBigMesh)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_TriangulateBigMesh)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SaxFloorBigMesh)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Tovrmlx3dBigMesh)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_ImportManyShapes)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_SaxFloorManyShapes)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Tovrmlx3dManyShapes)->Unit(benchmark::kSecond)->Iterations(1);
