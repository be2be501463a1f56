// Converting a large COLLADA model, beside the physical limit of the job: a
// raw libxml2 SAX parse of the same file that does nothing in its callbacks.
//
// The model is a grid of 318 x 318 points in 200,000 triangles, with three
// inputs per corner (nine indices per triangle). Set ZORV_BENCH_DAE to a
// file to measure that file instead (such as the reference big-corner.dae).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "converters/collada/collada_converter.h"

namespace {

namespace fs = std::filesystem;

// Streams the document to disk in order: header, positions, triangle indices, scene. The side and
// the triangle limit go together: 317 x 317 cells could hold 200,978 triangles, so the limit of
// 200,000 is reached before the grid runs out. A smaller side would quietly give fewer triangles.
std::string WriteModel() {
  // The process id in the name keeps two runs at the same time from writing over each other's
  // model.
  fs::path path = fs::temp_directory_path() / ("zorv_bench_pradix_" + std::to_string(::getpid()) + ".dae");
  std::ofstream out(path);
  const int side = 318;
  const int triangles = 200'000;
  out << "<?xml version='1.0' encoding='utf-8'?>\n"
         "<COLLADA xmlns='http://www.collada.org/2005/11/COLLADASchema' version='1.4.1'>\n"
         "<asset><unit meter='1'/></asset>\n"
         "<library_materials><material id='m' name='m'><instance_effect url='#fx'/></material></library_materials>\n"
         "<library_effects><effect id='fx' name='fx'><profile_COMMON><technique sid='t'><lambert><diffuse>"
         "<color>0.8 0.8 0.8 1</color></diffuse></lambert></technique></profile_COMMON></effect></library_effects>\n"
         "<library_geometries><geometry id='g'><mesh>\n"
         "<source id='g-positions'><float_array id='g-positions-array'>";
  char number[64];
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      // The height repeats between 0 and 0.099: i = 20, j = 5 gives 205 % 100 = 5, written as
      // "0.2000 0.0050 0.0500 ".
      std::snprintf(number, sizeof number, "%.4f %.4f %.4f ", i * 0.01, ((i * 7 + j * 13) % 100) * 0.001, j * 0.01);
      out << number;
    }
  out << "</float_array></source>\n"
         "<vertices id='g-vertices'><input semantic='POSITION' source='#g-positions'/></vertices>\n"
         "<triangles material='m'><input semantic='VERTEX' source='#g-vertices' offset='0'/>"
         "<input semantic='NORMAL' source='#g-normals' offset='1'/>"
         "<input semantic='COLOR' source='#g-colors' offset='2'/><p>";
  int written = 0;
  // Both loops test the limit because it falls inside a row: 315 full rows give 199,710 triangles
  // and 145 cells of the next one add the last 290.
  for (int j = 0; j + 1 < side && written < triangles; ++j)
    for (int i = 0; i + 1 < side && written < triangles; ++i) {
      // The cell is split along a-c. The first has a = 0, b = 1, c = 319, d = 318, so its
      // triangles are 0 1 319 and 0 319 318.
      int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
      for (int t : {a, b, c, a, c, d}) {
        std::snprintf(number, sizeof number, "%d 0 0 ", t);
        out << number;
      }
      written += 2;
    }
  out << "</p></triangles>\n</mesh></geometry></library_geometries>\n"
         "<library_visual_scenes><visual_scene id='s'><node id='n'><instance_geometry url='#g'/></node>"
         "</visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url='#s'/></scene>\n</COLLADA>\n";
  // The stream closes as the function returns, so the file is complete before the caller opens it.
  return path.string();
}

// The static is set on the first call and shared by all the benchmarks, so one model at most is
// written per process. An empty ZORV_BENCH_DAE counts as unset.
const std::string& Model() {
  static const std::string path = [] {
    const char* given = std::getenv("ZORV_BENCH_DAE");
    return given && *given ? std::string(given) : WriteModel();
  }();
  return path;
}

// The output lands beside the input, so the folder of a file given by ZORV_BENCH_DAE must be
// writable.
std::string OutputPath() { return Model() + ".bench.x3d"; }

// The converter's progress characters go to /dev/null while it runs; the
// report keeps standard output.
class QuietConsole {
 public:
  QuietConsole() {
    // Text already buffered must reach the real output before descriptor 1 is redirected.
    std::fflush(stdout);
    m_saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
  }
  ~QuietConsole() {
    // Flushed while descriptor 1 still points at /dev/null; after the restore, the converter's
    // leftover text would appear in the report.
    std::fflush(stdout);
    ::dup2(m_saved, 1);
    ::close(m_saved);
  }

 private:
  int m_saved;
};

// One reader and one converter serve all the iterations, so whatever the converter keeps from a
// parse is still there in the next. The smoothing option is what sets the two conversion
// benchmarks apart.
void Convert(benchmark::State& state, bool smoothing) {
  ISAXXMLReader* reader = nullptr;
  CreateSAXXMLReader(&reader);
  CColladaConverter* converter = new CColladaConverter;
  reader->putContentHandler(converter);
  converter->options.smoothing = smoothing;
  converter->outputName = OutputPath();
  for (auto _ : state) {
    QuietConsole quiet;
    HRESULT hr = reader->parseURL(Model().c_str());
    if (hr != S_OK) state.SkipWithError("the model did not convert");
  }
  // Throughput counts input bytes, as in the other benchmarks here, so their rates compare
  // directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(Model())));
  reader->putContentHandler(nullptr);
  reader->Release();
  std::remove(OutputPath().c_str());
}

void BM_PradixConvertMerged(benchmark::State& state) { Convert(state, true); }
void BM_PradixConvertPlain(benchmark::State& state) { Convert(state, false); }

// The parse alone through the SAX2 layer, with handlers that do nothing.
void BM_SaxLayerOnly(benchmark::State& state) {
  ISAXXMLReader* reader = nullptr;
  CreateSAXXMLReader(&reader);
  CSaxHandlerBase* handler = new CSaxHandlerBase;
  reader->putContentHandler(handler);
  for (auto _ : state) reader->parseURL(Model().c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(Model())));
  reader->putContentHandler(nullptr);
  reader->Release();
}

// The floor: libxml2's SAX2 parser with an empty start-element callback.
void NoStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
             const xmlChar**) {}

void BM_Libxml2SaxFloor(benchmark::State& state) {
  for (auto _ : state) {
    xmlSAXHandler sax;
    // A null callback is skipped by libxml2, so zeroing the table turns off everything not set
    // below.
    std::memset(&sax, 0, sizeof sax);
    // Without this mark libxml2 treats the table as SAX1 and does not call startElementNs.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = NoStart;
    xmlParserCtxtPtr context = xmlCreateFileParserCtxt(Model().c_str());
    if (!context) {
      state.SkipWithError("cannot open the model");
      break;
    }
    // xmlFreeParserCtxt frees the table the context points to. The context's own is put back
    // first, since the replacement lives on the stack.
    xmlSAXHandlerPtr own = context->sax;
    context->sax = &sax;
    // XML_PARSE_HUGE lifts the parser's built-in size limits, which a large model could hit.
    xmlCtxtUseOptions(context, XML_PARSE_HUGE | XML_PARSE_NONET);
    xmlParseDocument(context);
    context->sax = own;
    xmlFreeParserCtxt(context);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fs::file_size(Model())));
}

BENCHMARK(BM_Libxml2SaxFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaxLayerOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PradixConvertMerged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PradixConvertPlain)->Unit(benchmark::kMillisecond);

}  // namespace
