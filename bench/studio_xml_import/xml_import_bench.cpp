// The X3D XML import on the two reference inputs: big-mesh.x3d (one
// IndexedFaceSet of 1.5 M points) and many-shapes.x3d (200,000 named shapes
// in Transforms). Each file is measured in the same run as the floor of an
// XML loader (a libxml2 SAX2 parse without work in its callbacks), the DOM
// load alone (the file read and given the installed DTD as the import's
// preparation does, the DOM freed again), the whole import,
// and Debian's tovrmlx3d converting the same file. The DOM load and the
// whole import carry their CPU time as a ratio to the floor's, measured
// beside them ("x_floor"); the rest of the import is the difference of the
// two.
//
// The inputs are the files of benchgen.py when ZORV_BENCH_INPUTS names its
// output folder; otherwise the same kinds of file are written here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/common/peer_converter.h"
#include "bench/common/xml_floor.h"

#include "platform/mfc/msgbox.h"
#include "platform/win/temp_files.h"
#include "platform/xml/xmldom.h"
#include "studio/document/vrml_doc.h"
#include "studio/import/xml_parse.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"

namespace {

void WriteBigMesh(const std::string& path) {
  std::ofstream out(path);
  const int side = 1225;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\"><Scene>\n"
         "<Shape><Appearance><Material/></Appearance><IndexedFaceSet coordIndex=\"";
  char buffer[96];
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      int a = j * side + i;
      std::snprintf(buffer, sizeof buffer, "%s%d %d %d %d -1", (i || j) ? " " : "", a, a + 1, a + side + 1, a + side);
      out << buffer;
    }
  out << "\"><Coordinate point=\"";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      std::snprintf(buffer, sizeof buffer, "%s%.4f %.4f %.4f", (i || j) ? " " : "", i * 0.01,
                    ((i * 7 + j * 13) % 100) * 0.001, j * 0.01);
      out << buffer;
    }
  out << "\"/></IndexedFaceSet></Shape>\n</Scene></X3D>\n";
}

void WriteManyShapes(const std::string& path) {
  std::ofstream out(path);
  const char* kinds[] = {"Box size='0.1 0.1 0.1'", "Sphere radius='0.05'", "Cone bottomRadius='0.05' height='0.1'",
                         "Cylinder radius='0.05' height='0.1'"};
  unsigned seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) / 16777216.0;
  };
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\"><Scene>\n";
  char buffer[512];
  for (int k = 0; k < 200000; ++k) {
    double t[3] = {next() * 100 - 50, next() * 100 - 50, next() * 100 - 50};
    double c[3] = {next(), next(), next()};
    std::snprintf(buffer, sizeof buffer,
                  "<Transform DEF='T%d' translation='%.3f %.3f %.3f'><Shape DEF='S%d'><Appearance><Material "
                  "diffuseColor='%.3f %.3f %.3f'/></Appearance><%s/></Shape></Transform>\n",
                  k, t[0], t[1], t[2], k, c[0], c[1], c[2], kinds[k % 4]);
    out << buffer;
  }
  out << "</Scene></X3D>\n";
}

std::string Input(const char* name) {
  if (const char* folder = std::getenv("ZORV_BENCH_INPUTS")) return std::string(folder) + "/" + name;
  std::string path = ZorvPrivateTempFolder() + "bench_" + name;
  if (!std::ifstream(path)) {
    if (std::strcmp(name, "big-mesh.x3d") == 0)
      WriteBigMesh(path);
    else
      WriteManyShapes(path);
  }
  return path;
}

CStudioApp& App() {
  static CStudioApp app;
  static bool ready = [] {
    app.m_bBatch = 1;
    app.m_installDir = ZORV_STAGE_DIR "/";
    AfxSetMessageBoxHandler([](LPCTSTR, UINT, UINT) { return IDOK; });
    return true;
  }();
  (void)ready;
  return app;
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The floor's CPU time on the file, the best of three parses.
double FloorCpuSeconds(const std::string& path) {
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    double start = ThreadCpuSeconds();
    xml_floor::Parse(path);
    double spent = ThreadCpuSeconds() - start;
    if (i == 0 || spent < best) best = spent;
  }
  return best;
}

// Measures the CPU time of the timed part of each iteration, for the ratio.
struct CpuTimer {
  double spent = 0;
  double started = 0;
  void Start() { started = ThreadCpuSeconds(); }
  void Stop() { spent += ThreadCpuSeconds() - started; }
  void Report(benchmark::State& state, const std::string& path) {
    double floor = FloorCpuSeconds(path);
    if (state.iterations() > 0 && floor > 0)
      state.counters["x_floor"] = spent / static_cast<double>(state.iterations()) / floor;
  }
};

void XmlFloor(benchmark::State& state, const char* name) {
  std::string path = Input(name);
  for (auto _ : state)
    if (!xml_floor::Parse(path))
      state.SkipWithError("the file cannot be read");
}

void DomLoad(benchmark::State& state, const char* name) {
  App();
  std::string path = Input(name);
  // The file as the import's preparation reads it, with a DOCTYPE naming the
  // installed DTD, whose attribute defaults the DOM applies.
  CpuTimer cpu;
  for (auto _ : state) {
    cpu.Start();
    {
      CXmlParse parse(nullptr, kImportDetached | kImportQuiet);
      CString prepared = path.c_str();
      bool temporary = false;
      if (!parse.PrepareFile(prepared, temporary)) {
        state.SkipWithError("the file cannot be prepared");
        break;
      }
      parse.SetFileNames(prepared, path.c_str());
      if (!parse.LoadDocument()) state.SkipWithError("the DOM load failed");
      if (temporary) std::remove(prepared);
    }
    cpu.Stop();
  }
  cpu.Report(state, path);
}

void WholeImport(benchmark::State& state, const char* name) {
  App();
  std::string path = Input(name);
  CpuTimer cpu;
  for (auto _ : state) {
    CVrmlDoc document;
    document.OnNewDocument();
    cpu.Start();
    CGroup* root = document.ImportX3DXmlFile(path.c_str(), nullptr, nullptr, kImportDetached | kImportQuiet, nullptr);
    cpu.Stop();
    if (!root) state.SkipWithError("the import failed");
    state.PauseTiming();
    delete root;
    state.ResumeTiming();
  }
  cpu.Report(state, path);
}

// tovrmlx3d reading the X3D file and writing it in its default encoding.
void PeerConverter(benchmark::State& state, const char* name) { peer_converter::Run(state, Input(name), ""); }

BENCHMARK_CAPTURE(XmlFloor, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DomLoad, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WholeImport, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PeerConverter, big_mesh, "big-mesh.x3d")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(XmlFloor, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(DomLoad, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(WholeImport, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(PeerConverter, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
