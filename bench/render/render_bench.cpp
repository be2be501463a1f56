// Frames of many lit boxes drawn off screen through the staged device
// library (OSMesa), and the pace of the render thread with an empty frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/render_thread.h"
#include "tests/engine/render/test_application.h"

namespace {

// A unit box as one indexed triangle list: four corners per face with the
// face's normal, counter-clockwise on the screen seen from outside.
std::unique_ptr<CKvoPrimitive> MakeBox(CKvoDevice* device)
{
    auto box = std::make_unique<CKvoTriangleList>(device, true);
    // Four vertices per face, 24 in all: corners shared between faces would need three normals at
    // once.
    const point3 normals[6] = {point3(1, 0, 0),  point3(-1, 0, 0), point3(0, 1, 0),
                               point3(0, -1, 0), point3(0, 0, 1),  point3(0, 0, -1)};
    for (int f = 0; f < 6; ++f) {
        point3 n = normals[f];
        // The first edge direction must not be parallel to the normal, or the cross product would
        // be zero and the face would collapse.
        point3 u = std::fabs(n.x) > 0.5f ? point3(0, 1, 0) : point3(1, 0, 0);
        // The operand order sets the winding; swapping it would turn the faces inside out.
        point3 v = Cross(u, n);
        // Face 2 starts at vertex 8, so its two triangles are 8 9 10 and 8 10 11.
        std::uint16_t first = static_cast<std::uint16_t>(f * 4);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
            box->AddVertex(sKvoVertex(n * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]), n));
        const std::uint16_t indices[6] = {first, std::uint16_t(first + 1), std::uint16_t(first + 2),
                                          first, std::uint16_t(first + 2), std::uint16_t(first + 3)};
        box->AddIndices(6, indices);
    }
    // Comes after the last face so that the buffers take in the whole mesh.
    box->BufferVertices(device);
    return box;
}

// Owns what is drawn, while the device pointer is borrowed from the application. The application
// is declared first and so is destroyed last, after the boxes, camera and material that were made
// with it.
struct Scene {
    CTestApplication app;
    CKvoDevice* device = nullptr;
    std::unique_ptr<CKvoCamera> camera;
    CKvoGraphics::Material* material = nullptr;
    std::vector<std::unique_ptr<CKvoPrimitive>> boxes;
    std::vector<matrix4> places;

    // On failure the pointers stay null, which the destructor accepts. On success there is either
    // one mesh for all places or one mesh per place, and Frame relies on that.
    bool Init(int count, bool sharedMesh)
    {
        if (!app.InitOffscreenGraphics())
            return false;
        device = app.GetDevice();
        device->HandleSize(640, 480);
        camera = std::make_unique<CKvoCamera>(&app, 0, true);
        camera->SetPosition(point3(0, 0, -30));
        material = app.GetGraphics()->CreateMaterial();
        const color4 diffuse(0.8f, 0.5f, 0.3f, 1), black(0, 0, 0, 1);
        material->SetDiffuse(&diffuse);
        material->SetAmbient(&black);
        material->SetSpecular(&black);
        material->SetEmissive(&black);
        boxes.push_back(MakeBox(device));
        // A grid of boxes 22 across, in layers going away from the camera.
        for (int i = 0; i < count; ++i) {
            matrix4 m = matrix4::AxisAngle(point3(1, 1, 0), 0.3f * i);
            // Integer division picks column, row and layer. Box 500 has column 16, row 0 and layer
            // 1, so it sits at (7.5, -16.5, 2).
            m.Place(point3(float(i % 22 - 11) * 1.5f, float(i / 22 % 22 - 11) * 1.5f, float(i / 484) * 2.0f));
            places.push_back(m);
            // Box 0 already has the mesh made before the loop, so this keeps boxes and places the
            // same length.
            if (!sharedMesh && i > 0)
                boxes.push_back(MakeBox(device));
        }
        return true;
    }
    ~Scene()
    {
        boxes.clear();
        camera.reset();
        delete material;
    }

    // Sets all the state again for each frame, then draws one call per place, so the cost grows
    // with the number of boxes.
    void Frame()
    {
        device->BeginFrame();
        device->BeginScene();
        device->Clear(true, true, 0xFF203040u, 1.0f);
        device->ClearLights();
        camera->SetToDevice(device);
        device->EnableLighting(true);
        device->SetMaterial(material);
        device->SetRenderFlags(8);
        for (std::size_t i = 0; i < places.size(); ++i) {
            device->SetWorldMatrix(&places[i]);
            // A single mesh is drawn at all the places; otherwise mesh i belongs to place i.
            boxes[boxes.size() == 1 ? 0 : i]->Render(device);
        }
        device->EndScene();
        device->Present(0);
    }
};

void LitBoxes(benchmark::State& state, bool sharedMesh)
{
    Scene scene;
    if (!scene.Init(static_cast<int>(state.range(0)), sharedMesh)) {
        state.SkipWithError("the device library did not load");
        return;
    }
    scene.Frame(); // uploads the vertex data
    for (auto _ : state)
        scene.Frame();
    // kIsRate divides the count by the measured time, which is wall-clock time here because of
    // UseRealTime.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["boxes"] = static_cast<double>(state.range(0));
}

void BM_LitBoxesSharedMesh(benchmark::State& state)
{
    LitBoxes(state, true);
}
// 1,000 boxes fill two layers of 484 and part of a third; 10,000 reach into a 21st.
BENCHMARK(BM_LitBoxesSharedMesh)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LitBoxesOwnBuffers(benchmark::State& state)
{
    LitBoxes(state, false);
}
BENCHMARK(BM_LitBoxesOwnBuffers)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Frames per second of the render thread over one second, by simulation
// state (0: 16 ms, 1: 33 ms between frames).
void BM_RenderThreadPace(benchmark::State& state)
{
    for (auto _ : state) {
        CTestApplication app;
        // Atomic because the render thread adds to it while this thread owns and reads it.
        std::atomic<int> frames{0};
        app.onSimulate = [&] { ++frames; };
        auto* thread = new cRenderThread(&app);
        thread->SetSimState(static_cast<eKvoSimState>(state.range(0)));
        // Taken before Begin and read again after End, so starting and stopping the thread count
        // as elapsed time. 60 frames in 1.02 s are reported as 58.8.
        auto start = std::chrono::steady_clock::now();
        thread->Begin(eKvoThreadPriorityNormal, 0);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        thread->End();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["frames_per_second"] = frames.load() / seconds;
    }
}
// One iteration is enough, as it already lasts a second. Manual time is needed because this thread
// mostly sleeps. The intervals of 16 and 33 ms allow about 62 and 30 frames a second.
BENCHMARK(BM_RenderThreadPace)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
