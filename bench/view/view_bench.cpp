// Zoom to fit over 200,000 shapes, with every shape's box to measure and with
// the boxes cached, and one empty frame of an off-screen view.
#include <benchmark/benchmark.h>

#include "studio/document/vrml_doc.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

namespace {

CStudioApp& App() {
  static CStudioApp* app = [] {
    auto* a = new CStudioApp;
    a->m_bBatch = 1;
    return a;
  }();
  return *app;
}

// A document whose ground group holds the shapes in groups of 100 Transforms.
struct World {
  // Shape i goes into block i / 100, which is moved along x by that number: shape 250 is in block
  // 2 at x = 2. For 200,000 shapes that makes 2,000 blocks.
  explicit World(int shapes) {
    App();
    doc.OnNewDocument();
    CGroup* ground = doc.GetGroundGroup();
    CGroup* block = nullptr;
    for (int i = 0; i < shapes; ++i) {
      // This holds for i = 0 too, so `block` is set before the first shape is added.
      if (i % 100 == 0) {
        double matrix[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, static_cast<double>(i / 100), 0, 0};
        block = new CGroup(matrix, nullptr, nullptr);
        ground->AddChild(block);
      }
      // The second size runs through seven values, from 0.5 to 1.1, so that neighbouring boxes
      // differ.
      auto* shape = new CShape(new CBox(0.5, 0.5 + (i % 7) * 0.1, 0.5, nullptr), nullptr);
      block->AddChild(shape);
      shapeList.push_back(shape);
    }
    view.AttachDocument(&doc);
    view.OnSize(0, 640, 480);
  }
  CVrmlDoc doc;
  CVrmlView view;
  // Direct pointers into the document's tree let a benchmark mark the shapes without walking the
  // groups.
  std::vector<CShape*> shapeList;
};

World& BigWorld() {
  static World* world = new World(200000);
  return *world;
}

void BM_ZoomToFitDirtyBoxes(benchmark::State& state) {
  World& world = BigWorld();
  for (auto _ : state) {
    state.PauseTiming();
    // The marks are set again before each fit, with the clock stopped, because the fit before has
    // left the boxes measured.
    for (CShape* shape : world.shapeList) shape->m_nRedrawBits |= 4;
    state.ResumeTiming();
    world.view.ZoomToFit(nullptr);
  }
}
BENCHMARK(BM_ZoomToFitDirtyBoxes)->Unit(benchmark::kMillisecond);

void BM_ZoomToFitCachedBoxes(benchmark::State& state) {
  World& world = BigWorld();
  // The other benchmark shares this world and may leave marks behind; this untimed fit clears
  // them.
  world.view.ZoomToFit(nullptr);
  for (auto _ : state) world.view.ZoomToFit(nullptr);
}
BENCHMARK(BM_ZoomToFitCachedBoxes)->Unit(benchmark::kMillisecond);

void BM_EmptyFrameOffScreen(benchmark::State& state) {
  App();
  CVrmlDoc doc;
  doc.OnNewDocument();
  // Declared after the document, the view is destroyed before it.
  CVrmlView view;
  view.AttachDocument(&doc);
  view.OnSize(0, 640, 480);
  view.AcquireDC();
  for (auto _ : state) view.DrawScene(nullptr, 0);
  view.ReleaseGLDC();
}
BENCHMARK(BM_EmptyFrameOffScreen)->Unit(benchmark::kMillisecond);

}  // namespace
