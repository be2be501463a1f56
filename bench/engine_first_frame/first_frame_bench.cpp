// The first frame of many-shapes.x3d (200,000 shapes) and of a cut of its
// first 20,000 shapes: CKvoFileLoader::CreateScene, the world made from the
// scene and realized as cKelvoApp::ReplaceWorld does, then one frame drawn
// off screen through the device library (OSMesa, 640x480) and read back.
// XmlFloor parses the same files with libxml2's SAX2 reader and no work in
// its callbacks: report FirstFrame as a ratio to it. ZORV_BENCH_INPUTS names
// the folder that benchgen.py wrote; the cut is written to the private
// temporary folder and removed at the end.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/xml_floor.h"
#include "engine/core/kvo_world.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "platform/win/temp_files.h"
#include "tests/engine/render/test_application.h"

namespace {

constexpr int kCutShapes = 20000;

// The cut of the first shapes, written once per run.
struct Cut {
    std::string path;
    ~Cut()
    {
        if (!path.empty())
            std::remove(path.c_str());
    }
};
Cut g_cut;

bool Input(benchmark::State& state, const char* name, std::string* path)
{
    const char* folder = std::getenv("ZORV_BENCH_INPUTS");
    if (!folder) {
        state.SkipWithError("set ZORV_BENCH_INPUTS to the folder that benchgen.py wrote");
        return false;
    }
    const std::string full = std::string(folder) + "/many-shapes.x3d";
    if (!std::ifstream(full)) {
        state.SkipWithError(("missing " + full).c_str());
        return false;
    }
    if (std::string(name) == "many-shapes.x3d") {
        *path = full;
        return true;
    }
    if (g_cut.path.empty()) {
        // The file holds one shape a line between its head and its end.
        std::ifstream in(full);
        const std::string out = ZorvPrivateTempFolder() + "first-frame-" + std::to_string(::getpid()) + "-cut.x3d";
        std::ofstream cut(out);
        std::string line;
        int shapes = 0;
        while (std::getline(in, line)) {
            if (line.rfind("<Transform", 0) == 0 && shapes++ >= kCutShapes)
                continue;
            cut << line << '\n';
        }
        if (!cut) {
            state.SkipWithError("the cut cannot be written");
            return false;
        }
        g_cut.path = out;
    }
    *path = g_cut.path;
    return true;
}

void XmlFloor(benchmark::State& state, const char* name)
{
    std::string path;
    if (Input(state, name, &path))
        xml_floor::Time(state, path);
}

// The drawables below a render group.
int Drawables(const CKvoRenderGroup* group)
{
    int n = 0;
    std::vector<const CKvoRenderGroup*> pending{group};
    while (!pending.empty()) {
        const CKvoRenderGroup* g = pending.back();
        pending.pop_back();
        for (CKvoRenderObject* child : g->GetChildren()) {
            if (auto* sub = dynamic_cast<const CKvoRenderGroup*>(child))
                pending.push_back(sub);
            else
                n += dynamic_cast<const CKvoDrawable*>(child) != nullptr;
        }
    }
    return n;
}

void FirstFrame(benchmark::State& state, const char* name)
{
    std::string path;
    if (!Input(state, name, &path))
        return;
    CTestApplication app;
    if (!app.InitOffscreenGraphics()) {
        state.SkipWithError("the device library did not load");
        return;
    }
    CKvoDevice* device = app.GetDevice();
    device->HandleSize(640, 480);
    // The first read asks the device to keep each shown frame.
    device->ReadFrame(nullptr, 0, nullptr, nullptr);
    std::vector<unsigned char> pixels(640 * 480 * 4);
    int shapes = 0;
    for (auto _ : state) {
        CKvoScene* scene = CKvoFileLoader::CreateScene(path.c_str(), nullptr, &app, 0);
        if (!scene) {
            state.SkipWithError("the load failed");
            break;
        }
        auto* world = new CKvoWorld(&app, scene);
        device->ClearLights();
        world->Realize();
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
        world->Render(device);
        device->Present(0);
        int w = 0, h = 0;
        device->ReadFrame(pixels.data(), static_cast<int>(pixels.size()), &w, &h);
        state.PauseTiming();
        shapes = 0;
        for (int i = 0; i < world->GetRenderGraphCount(); ++i)
            shapes += Drawables(world->GetRenderGraph(i));
        // The world holds the scene's creation reference.
        world->UnRef();
        app.FreeGlobalObjects();
        CKvoFileLoader::UnloadAllClassSymbols();
        state.ResumeTiming();
    }
    state.counters["shapes"] = shapes;
}

} // namespace

BENCHMARK_CAPTURE(XmlFloor, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FirstFrame, many_shapes, "many-shapes.x3d")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(XmlFloor, many_shapes_20k, "many-shapes-20k.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(FirstFrame, many_shapes_20k, "many-shapes-20k.x3d")->Unit(benchmark::kMillisecond)->Iterations(3);
