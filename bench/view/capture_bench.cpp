// Images of the scene, in ms: a 256 sphere map with 16 divisions of the
// 200,000 shapes of many-shapes.x3dv (benchgen.py through ZORV_BENCH_INPUTS)
// beside one ordinary frame of the same scene, and the light bake of a
// 1,000-triangle face set at 256 x 256 beside one ordinary frame of its
// scene. The frames' counter "draws" is the number of draws the operation
// makes (1,536 tiles, 1,000 triangles): its target is 1.5 times the frame
// time times that.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/shell/studio_app.h"
#include "studio/view/scene_capture.h"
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

struct Scene {
  explicit Scene(int width, int height) {
    App();
    doc.OnNewDocument();
    view.AttachDocument(&doc);
    view.OnSize(0, width, height);
    view.m_bShowGroundAxis = 0;
  }
  CVrmlDoc doc;
  CVrmlView view;
};

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/" + name;
}

Scene* ManyShapes() {
  static Scene* scene = []() -> Scene* {
    const char* inputs = std::getenv("ZORV_BENCH_INPUTS");
    if (!inputs) return nullptr;
    auto* s = new Scene(640, 480);
    const std::string path = std::string(inputs) + "/many-shapes.x3dv";
    if (!s->doc.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr)) return nullptr;
    s->view.SetIsoView();
    s->view.ZoomToFit(nullptr);
    return s;
  }();
  return scene;
}

// A 1,000-triangle face set (a 25 x 20 grid of quads) lit by one light.
Scene& BakeScene() {
  static Scene* scene = [] {
    auto* s = new Scene(300, 300);
    std::string world =
        "#VRML V2.0 utf8\nDirectionalLight { direction 0 0 -1 }\nDEF Grid Shape {\n"
        "  appearance Appearance { material Material { diffuseColor 0.8 0.4 0.2 } }\n"
        "  geometry IndexedFaceSet {\n    coord Coordinate { point [";
    const int columns = 25, rows = 20;
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= columns; ++i) {
        char point[64];
        std::snprintf(point, sizeof point, " %g %g %g,", i * 0.1, j * 0.1, 0.02 * ((i + j) % 3));
        world += point;
      }
    world += " ] }\n    texCoord TextureCoordinate { point [";
    for (int j = 0; j <= rows; ++j)
      for (int i = 0; i <= columns; ++i) {
        char point[64];
        std::snprintf(point, sizeof point, " %g %g,", double(i) / columns, double(j) / rows);
        world += point;
      }
    world += " ] }\n    coordIndex [";
    for (int j = 0; j < rows; ++j)
      for (int i = 0; i < columns; ++i) {
        const int a = j * (columns + 1) + i, b = a + 1, c = a + columns + 2, d = a + columns + 1;
        char face[96];
        std::snprintf(face, sizeof face, " %d %d %d -1 %d %d %d -1", a, b, c, a, c, d);
        world += face;
      }
    world += " ]\n  }\n}\n";
    const std::string path = TempPath("bench_bake_grid.wrl");
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs(world.c_str(), f);
      std::fclose(f);
    }
    s->doc.ImportWeb3DFile(path.c_str(), nullptr, nullptr, 4, nullptr);
    s->view.SetIsoView();
    s->view.ZoomToFit(nullptr);
    return s;
  }();
  return *scene;
}

void BM_ManyShapesOrdinaryFrame(benchmark::State& state) {
  Scene* scene = ManyShapes();
  if (!scene) {
    state.SkipWithError("ZORV_BENCH_INPUTS does not name a folder with many-shapes.x3dv");
    return;
  }
  scene->view.AcquireDC();
  scene->view.DrawScene(nullptr, 0);
  for (auto _ : state) scene->view.DrawScene(nullptr, 0);
  scene->view.ReleaseGLDC();
  state.counters["draws"] = 1536;
}
BENCHMARK(BM_ManyShapesOrdinaryFrame)->Unit(benchmark::kMillisecond);

void BM_ManyShapesSphereMap256x16(benchmark::State& state) {
  Scene* scene = ManyShapes();
  if (!scene) {
    state.SkipWithError("ZORV_BENCH_INPUTS does not name a folder with many-shapes.x3dv");
    return;
  }
  CNode__* node = scene->doc.FindNodeByDefName("S0", nullptr, nullptr, false);
  const CString path = TempPath("bench_spheremap.jpg").c_str();
  for (auto _ : state) {
    CString names[1];
    if (!GenerateSphereMapImage(&scene->doc, node, 256, 16, path, names)) state.SkipWithError("no sphere map");
  }
}
BENCHMARK(BM_ManyShapesSphereMap256x16)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_BakeSceneOrdinaryFrame(benchmark::State& state) {
  Scene& scene = BakeScene();
  scene.view.AcquireDC();
  scene.view.DrawScene(nullptr, 0);
  for (auto _ : state) scene.view.DrawScene(nullptr, 0);
  scene.view.ReleaseGLDC();
  state.counters["draws"] = 1000;
}
BENCHMARK(BM_BakeSceneOrdinaryFrame)->Unit(benchmark::kMillisecond);

void BM_Bake1000Triangles256(benchmark::State& state) {
  Scene& scene = BakeScene();
  CNode__* shape = scene.doc.FindNodeByDefName("Grid", nullptr, nullptr, false);
  const CString path = TempPath("bench_Grid_Bake.jpg").c_str();
  // The bake normalises the texture coordinates, which leaves these (0..1)
  // as they are: every run bakes the same.
  for (auto _ : state) {
    if (!scene.doc.BakeShapeLights(shape, 256, 256, 0.5, path)) state.SkipWithError("no bake");
  }
}
BENCHMARK(BM_Bake1000Triangles256)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
