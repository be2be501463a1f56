// Frames of 10,000 drawables under 1,000 groups in the main layer of a world:
// the update traversal and the render graph's cull, sort and draw, sent to the
// recording device. Once with nothing changed, once after marking the root's
// matrix dirty, which sends the traversal through the whole scene.
#include <benchmark/benchmark.h>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/render/kvo_render_graph.h"
#include "tests/engine/render/recording_device.h"
#include "tests/engine/render/render_test_nodes.h"
#include "tests/engine/render/test_application.h"

namespace {

constexpr int kGroups = 1000;
constexpr int kShapesPerGroup = 10;

struct Scene {
    Scene()
    {
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log, 800, 600);
        app.SetDevice(device);
        geometry = new CTestGeometry(&log, "box");
        geometry->MakeMesh(device, point3(-0.1f, -0.1f, -0.1f), point3(0.1f, 0.1f, 0.1f));
        world = new CKvoWorld(&app, nullptr);
        root = new CKvoGroup;
        world->GetLayer()->AddChild(root);
        for (int g = 0; g < kGroups; ++g) {
            auto* group = new CKvoGroup;
            for (int s = 0; s < kShapesPerGroup; ++s) {
                // A grid in front of the default viewpoint.
                point3 at(static_cast<float>(g % 40) * 0.2f - 4.0f, static_cast<float>(g / 40) * 0.2f - 2.5f,
                          static_cast<float>(s) * -0.2f);
                auto* shape = new CTestShape(geometry, at);
                group->AddChild(shape);
                shape->UnRef();
            }
            root->AddChild(group);
            group->UnRef();
        }
        world->Realize();
        Frame();
    }
    ~Scene()
    {
        root->UnRef();
        world->UnRef();
        geometry->UnRef();
    }
    void Frame()
    {
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
        world->Render(device);
        log.Clear();
    }

    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
    CTestGeometry* geometry = nullptr;
    CKvoWorld* world = nullptr;
    CKvoGroup* root = nullptr;
};

void BM_FrameUnchanged(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
        scene.Frame();
    state.counters["visible"] = scene.world->GetRenderGraph(0)->GetVisibleCount();
}
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMillisecond);

void BM_FrameAfterRootMatrixDirty(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state) {
        scene.root->SetMatrixDirty();
        scene.Frame();
    }
    state.counters["visible"] = scene.world->GetRenderGraph(0)->GetVisibleCount();
}
BENCHMARK(BM_FrameAfterRootMatrixDirty)->Unit(benchmark::kMillisecond);

} // namespace
