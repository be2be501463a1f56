// Frames of the node drawing off screen, in ms per frame: 10,000 lit boxes
// (the first frame compiles every Shape's list, later frames call them) and
// the 1.5 M-point face set of big-mesh.x3dv (first frame builds its render
// data; the file comes from benchgen.py through ZORV_BENCH_INPUTS). The
// same 10,000 boxes through the device library: bench_render.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

namespace {

// The object is made on first use and never deleted, so it outlives the scenes below, which are
// also kept until the process ends. Batch mode is set before a caller can see the object.
CStudioApp& App() {
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_bBatch = 1;
    return a;
  }();
  return *app;
}

// The members are constructed before the constructor's body, so App() runs ahead of the first call
// on them but after their constructors. The view needs its document and size before Fit or
// DrawFrames is used.
struct Scene {
  Scene() {
    App();
    doc.OnNewDocument();
    view.AttachDocument(&doc);
    view.OnSize(0, 640, 480);
    view.m_bShowGroundAxis = 0;
  }
  // Call this after the content is in place, since the zoom is worked out from what the document
  // then holds.
  void Fit() {
    view.SetIsoView();
    view.ZoomToFit(nullptr);
  }
  CVrmlDoc doc;
  CVrmlView view;
};

// The last three matrix numbers place the box in rows of 100: box 205 lies at x = 5, y = 2, and
// 10,000 boxes fill a square of 100 by 100. One material is shared by them all.
void AddBoxes(Scene& scene, int count) {
  CGroup* ground = scene.doc.GetGroundGroup();
  CMaterial* red = scene.doc.AddPaletteMaterial(1, 0, 0, "red", FALSE);
  for (int i = 0; i < count; ++i) {
    double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<double>(i % 100), static_cast<double>(i / 100), 0};
    auto* appearance = new CAppearance();
    appearance->m_pMaterial = red;
    new CGroup(m, ground, new CShape(new CBox(0.5, 0.5, 0.5, nullptr), appearance));
  }
}

// With `first` set, the caches are dropped before each iteration while the clock is stopped, so
// that every timed frame is a first frame. The device context is taken and released outside the
// loop and stays out of the result.
void DrawFrames(benchmark::State& state, Scene& scene, bool first) {
  scene.view.AcquireDC();
  for (auto _ : state) {
    if (first) {
      state.PauseTiming();
      // Every Shape compiles its list again, every face set rebuilds its
      // render data.
      for (POSITION pos = scene.doc.GetGroundGroup()->m_Children.GetHeadPosition(); pos;) {
        // GetNext also moves `pos` on, which is why the loop header has no step.
        auto* child = static_cast<CNode__*>(scene.doc.GetGroundGroup()->m_Children.GetNext(pos));
        // The kind is tested before the cast, and a child that resolves to nothing is passed over.
        // Only direct children of the ground group are visited.
        if (CNode__* n = child->ResolveLinkedNode(); n->m_nNodeKind == kNodeShape)
          static_cast<CShape*>(n)->InvalidateCaches();
      }
      state.ResumeTiming();
    }
    scene.view.DrawScene(nullptr, 0);
  }
  scene.view.ReleaseGLDC();
}

// Both box benchmarks share this scene, so its building is paid for once and outside the timed
// loops.
Scene& Boxes() {
  static Scene* scene = [] {
    auto* s = new Scene;
    AddBoxes(*s, 10000);
    s->Fit();
    return s;
  }();
  return *scene;
}

// The result is kept even when it is null: after a missing variable or a failed import nothing is
// tried again, and both mesh benchmarks report the error.
Scene* BigMesh() {
  static Scene* scene = [] () -> Scene* {
    const char* inputs = std::getenv("ZORV_BENCH_INPUTS");
    if (!inputs) return nullptr;
    auto* s = new Scene;
    std::string path = std::string(inputs) + "/big-mesh.x3dv";
    if (!s->doc.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr)) return nullptr;
    s->Fit();
    return s;
  }();
  return scene;
}

void BM_TenThousandBoxesFirstFrame(benchmark::State& state) { DrawFrames(state, Boxes(), true); }
BENCHMARK(BM_TenThousandBoxesFirstFrame)->Unit(benchmark::kMillisecond);

void BM_TenThousandBoxesLaterFrame(benchmark::State& state) {
  Scene& scene = Boxes();
  // An untimed frame fills the caches first, so this benchmark also measures later frames when it
  // is run alone.
  scene.view.DrawScene(nullptr, 0);
  DrawFrames(state, scene, false);
}
BENCHMARK(BM_TenThousandBoxesLaterFrame)->Unit(benchmark::kMillisecond);

void BM_BigMeshFirstFrame(benchmark::State& state) {
  Scene* scene = BigMesh();
  if (!scene) {
    state.SkipWithError("ZORV_BENCH_INPUTS does not name a folder with big-mesh.x3dv");
    return;
  }
  DrawFrames(state, *scene, true);
}
BENCHMARK(BM_BigMeshFirstFrame)->Unit(benchmark::kMillisecond);

void BM_BigMeshLaterFrame(benchmark::State& state) {
  Scene* scene = BigMesh();
  if (!scene) {
    state.SkipWithError("ZORV_BENCH_INPUTS does not name a folder with big-mesh.x3dv");
    return;
  }
  // As with the boxes, the render data is built here, before the timed frames.
  scene->view.DrawScene(nullptr, 0);
  DrawFrames(state, *scene, false);
}
BENCHMARK(BM_BigMeshLaterFrame)->Unit(benchmark::kMillisecond);

}  // namespace
