// CreateScene of big-mesh.x3dv (one IndexedFaceSet of 1.5 M points) and
// many-shapes.x3dv (200,000 named shapes), the inputs of benchgen.py in the
// folder named by ZORV_BENCH_INPUTS (skipped without it). Each run also
// measures, once, the libxml2 SAX2 floor on the matching .x3d file and
// tovrmlx3d on the same .x3dv file, and reports:
//   x_floor       the CreateScene time as a ratio to the floor's;
//   tovrmlx3d_ms  tovrmlx3d's time (0 when the program is not installed);
//   ifs_built     1 when the engine builds IndexedFaceSet nodes (big-mesh
//                 measures only the reading when it does not).
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/host/application.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/kvo_symbol_table.h"
#include "engine/loader/kvo_symbols.h"
#include "engine/core/kvo_string.h"
#include "engine/nodes/kvo_scene.h"
#include "platform/win/process.h"

namespace {

class QuietApp : public cApplication {
public:
    QuietApp() : cApplication(nullptr, nullptr) {}
    void WriteToConsole(const char*) override {}
};

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void NoStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int, const xmlChar**)
{
}

double XmlFloorSeconds(const std::string& path)
{
    auto start = std::chrono::steady_clock::now();
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = NoStart;
    xmlParserCtxtPtr context = xmlCreateFileParserCtxt(path.c_str());
    if (!context)
        return 0;
    context->sax = &sax;
    xmlCtxtUseOptions(context, XML_PARSE_HUGE | XML_PARSE_NONET);
    xmlParseDocument(context);
    context->sax = nullptr;
    xmlFreeParserCtxt(context);
    return Seconds(start);
}

// tovrmlx3d writes its result on standard output, which goes to /dev/null.
double Tovrmlx3dSeconds(const std::string& path)
{
    const std::string program = "/usr/bin/tovrmlx3d";
    if (::access(program.c_str(), X_OK) != 0)
        return 0;
    std::fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    auto start = std::chrono::steady_clock::now();
    ZorvProcess process;
    double seconds = 0;
    if (ZorvCreateProcess(program, {"tovrmlx3d", path}, {}, &process)) {
        ZorvWaitForProcess(process, INFINITE);
        DWORD code = 1;
        ZorvGetExitCodeProcess(process, &code);
        seconds = code == 0 ? Seconds(start) : 0;
    }
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(null);
    return seconds;
}

void CreateSceneOf(benchmark::State& state, const char* stem)
{
    const char* folder = std::getenv("ZORV_BENCH_INPUTS");
    if (!folder || !*folder) {
        state.SkipWithError("ZORV_BENCH_INPUTS does not name the folder of benchgen.py's files");
        return;
    }
    std::string classic = std::string(folder) + "/" + stem + ".x3dv";
    std::string xml = std::string(folder) + "/" + stem + ".x3d";
    QuietApp app;
    double total = 0;
    for (auto _ : state) {
        // An application of its own for each load: it keeps a reference on
        // every node made for it, so one shared by all the loads would hold
        // each earlier scene alive (and in memory) during the next.
        auto* loadApp = new QuietApp;
        auto start = std::chrono::steady_clock::now();
        CKvoScene* scene = CKvoFileLoader::CreateScene(classic.c_str(), nullptr, loadApp, 1);
        total += Seconds(start);
        if (!scene) {
            delete loadApp;
            state.SkipWithError("CreateScene failed");
            break;
        }
        state.PauseTiming();
        scene->UnRef();
        delete loadApp;
        CKvoFileLoader::UnloadAllClassSymbols();
        state.ResumeTiming();
    }
    if (state.iterations() == 0)
        return;
    double mean = total / static_cast<double>(state.iterations());
    double floor = XmlFloorSeconds(xml);
    state.counters["x_floor"] = floor > 0 ? mean / floor : 0;
    state.counters["tovrmlx3d_ms"] = Tovrmlx3dSeconds(classic) * 1000;
    // Whether the class table makes the mesh node (it is built by its own work).
    CKvoString text("#VRML V2.0 utf8\nGroup { }\n");
    if (CKvoScene* small = CKvoFileLoader::CreateScene(&text, nullptr, &app, 0))
        small->UnRef();
    CKvoSymbolTable* classes = CKvoFileLoader::GetClassSymbols();
    auto* mesh = classes ? dynamic_cast<CKvoClassSymbol*>(classes->LookupSymbol("IndexedFaceSet")) : nullptr;
    state.counters["ifs_built"] = mesh && mesh->CanCreate() ? 1 : 0;
    CKvoFileLoader::UnloadAllClassSymbols();
}

BENCHMARK_CAPTURE(CreateSceneOf, big_mesh, "big-mesh")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(CreateSceneOf, many_shapes, "many-shapes")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
