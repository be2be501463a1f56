// Mesh editor timings over grids of 10^4 and 10^5 triangles: opening a face
// set and writing it back unchanged, selecting every point (the counters
// included), removing half of them with Ctrl, and building the drag set of a
// sphere of influence that holds half the mesh, all linear in the mesh; and
// Refine All on closed spheres (open, refine, write back) beside the
// processor's own round trip of the refined mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

// The refinement's progress window needs no display.
const int kOffscreen = setenv("QT_QPA_PLATFORM", "offscreen", 0);

// Gives the processor fixed answers in place of a live editing page. Each benchmark declares its
// page before the processor that receives it, so the page is destroyed last and the pointer stays
// valid throughout.
class Page : public CMeshEditPage {
 public:
  int GetMeshEditMode() override { return mode; }
  int GetDisplayFlags() override { return 3; }
  int GetSphereShape() override { return 50; }
  CGroup* GetSphereNode() override { return &marker; }
  // The drag set benchmark changes this to 2 before loading; the others keep 1.
  int mode = 1;
  CGroup marker;
};

// A square grid of about the given number of triangles, in the plane y = 0.
std::unique_ptr<CFaces> Grid(int triangles) {
  // Finds the smallest side whose 2 * (n - 1)^2 triangles reach the request: 10,000 gives n = 72
  // and 10,082 triangles, 100,000 gives n = 225 and 100,352. Starting at 2 ensures at least one
  // cell.
  int n = 2;
  while (2 * (n - 1) * (n - 1) < triangles) ++n;
  auto faces = std::make_unique<CFaces>();
  faces->m_pointCount = n * n;
  // The cast comes first so that the whole product is computed in size_t and not in int.
  faces->m_points = new double[3 * static_cast<size_t>(n) * n];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double* p = faces->m_points + 3 * (static_cast<size_t>(j) * n + i);
      p[0] = i;
      p[1] = 0;
      p[2] = j;
    }
  std::vector<std::int32_t> index;
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      // With n = 72 the first cell gives 0 72 1 -1 and 1 72 73 -1. Both triangles run the same way
      // round and face +y.
      const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      index.insert(index.end(), {a, c, b, -1, b, c, d, -1});
    }
  faces->m_coordIndexCount = static_cast<int>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::memcpy(faces->m_coordIndex, index.data(), sizeof(std::int32_t) * index.size());
  return faces;
}

void BM_OpenAndWriteBack(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)));
  Page page;
  for (auto _ : state) {
    CMeshProcessor processor(nullptr);
    processor.LoadForEditing(faces.get(), &page, 0);
    // The result goes into the face set that the next iteration opens, so the mesh has to come
    // through unchanged for the iterations to be alike.
    processor.WriteBack(faces.get(), 0);
  }
  state.counters["triangles"] = static_cast<double>(faces->CountFaces());
}

void BM_SelectAllAndRemoveHalf(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)));
  Page page;
  CMeshProcessor processor(nullptr);
  processor.LoadForEditing(faces.get(), &page, 0);
  std::vector<CBoolPoint*> half;
  int k = 0;
  // GetNext returns the current point and moves pos on, leaving it null after the last, so k is
  // the position of the point in the list.
  for (POSITION pos = processor.m_points.GetHeadPosition(); pos; ++k) {
    auto* p = static_cast<CBoolPoint*>(processor.m_points.GetNext(pos));
    if (k % 2) half.push_back(p);
  }
  for (auto _ : state) {
    // Selecting everything again is part of each iteration; without it the second pass would find
    // the half already removed.
    processor.SelectAll(0);
    // 8 is the Windows mouse flag for the Ctrl key, MK_CONTROL.
    processor.SetSelection(half, 8, nullptr);
    benchmark::DoNotOptimize(processor.m_selectedTriangles);
  }
}

void BM_SphereDragSet(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)));
  Page page;
  page.mode = 2;
  CMeshProcessor processor(nullptr);
  processor.LoadForEditing(faces.get(), &page, 0);
  // The grid is square with unit spacing, so the root of the point count is its side.
  double n = std::sqrt(static_cast<double>(processor.m_points.GetCount()));
  // The centre is the middle of the grid and the radius 0.4 n, which covers pi * 0.16, about 50
  // per cent, of the square. For n = 72 that is a radius of 28.8 and some 2,606 of 5,184 points.
  const double t[3] = {n / 2, 0, n / 2}, rotation[4] = {0, 0, 1, 0}, centre[3] = {0, 0, 0},
               scale[3] = {n / 2.5, 1, n / 2.5};
  // The transform has to be set before the loop, which passes the marker's matrix to BuildDragSet.
  page.marker.SetNodeTransform(t, rotation, centre, scale, 1, 1);
  for (auto _ : state) {
    processor.BuildDragSet(page.marker.m_Matrix, nullptr);
    benchmark::DoNotOptimize(processor.m_dragSet.GetCount());
  }
  state.counters["entries"] = static_cast<double>(processor.m_dragSet.GetCount());
}

}  // namespace

// The two sizes are a factor of ten apart, so a linear step should take about ten times as long on
// the second.
BENCHMARK(BM_OpenAndWriteBack)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllAndRemoveHalf)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SphereDragSet)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

namespace {

// A closed latitude-longitude sphere of about the given number of triangles.
std::unique_ptr<CFaces> Sphere(int triangles) {
  // The result has 4 * rings * (rings - 1) triangles: 10,000 gives 50 rings, 100 segments and
  // 9,800 triangles; 100,000 gives 159 rings and 100,488.
  int rings = 4;
  while (2 * rings * (2 * rings) < triangles) ++rings;
  const int segments = 2 * rings;
  auto faces = std::make_unique<CFaces>();
  std::vector<double> p = {0, 1, 0};
  // Rings 0 and `rings` would collapse onto the poles, which are single points added before and
  // after this loop.
  for (int r = 1; r < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      const double a = M_PI * r / rings, b = 2 * M_PI * s / segments;
      p.insert(p.end(), {std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b)});
    }
  p.insert(p.end(), {0, -1, 0});
  const int south = static_cast<int>(p.size() / 3) - 1;
  // Point 0 is the north pole, hence the 1. The remainder joins the last segment to the first:
  // with 100 segments at(1, 100) is point 1 again.
  auto at = [&](int r, int s) { return 1 + (r - 1) * segments + (s % segments); };
  std::vector<std::int32_t> index;
  // A ring runs clockwise seen from above, so s + 1 comes before s here to make the face
  // counter-clockwise from outside.
  for (int s = 0; s < segments; ++s) index.insert(index.end(), {0, at(1, s + 1), at(1, s), -1});
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) {
      index.insert(index.end(), {at(r, s), at(r, s + 1), at(r + 1, s + 1), -1});
      index.insert(index.end(), {at(r, s), at(r + 1, s + 1), at(r + 1, s), -1});
    }
  for (int s = 0; s < segments; ++s) index.insert(index.end(), {south, at(rings - 1, s), at(rings - 1, s + 1), -1});
  faces->m_pointCount = static_cast<int>(p.size() / 3);
  faces->m_points = new double[p.size()];
  std::memcpy(faces->m_points, p.data(), sizeof(double) * p.size());
  faces->m_coordIndexCount = static_cast<int>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::memcpy(faces->m_coordIndex, index.data(), sizeof(std::int32_t) * index.size());
  return faces;
}

// Copies points and coordinate indices into arrays of the new node, so that writing to the copy
// leaves the source as it was.
std::unique_ptr<CFaces> Copy(const CFaces* f) {
  auto c = std::make_unique<CFaces>();
  c->m_pointCount = f->m_pointCount;
  c->m_points = new double[3 * static_cast<size_t>(f->m_pointCount)];
  std::memcpy(c->m_points, f->m_points, sizeof(double) * 3 * f->m_pointCount);
  c->m_coordIndexCount = f->m_coordIndexCount;
  c->m_coordIndex = new std::int32_t[f->m_coordIndexCount];
  std::memcpy(c->m_coordIndex, f->m_coordIndex, sizeof(std::int32_t) * f->m_coordIndexCount);
  return c;
}

// Refine All on a closed sphere: open, refine, write back.
void BM_RefineAllSphere(benchmark::State& state) {
  auto sphere = Sphere(static_cast<int>(state.range(0)));
  Page page;
  int output = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Writing back replaces the mesh with the refined one; without a new copy each iteration would
    // refine the output of the one before.
    auto faces = Copy(sphere.get());
    state.ResumeTiming();
    CMeshProcessor processor(nullptr);
    processor.LoadForEditing(faces.get(), &page, 0);
    processor.Refine(0);
    processor.WriteBack(faces.get(), 0);
    output = faces->CountFaces();
  }
  state.counters["input"] = static_cast<double>(sphere->CountFaces());
  state.counters["output"] = output;
  // Total time divided by output triangles and iterations, in seconds, since the rate is inverted.
  state.counters["us_per_output_triangle"] =
      benchmark::Counter(output, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The processor's own round trip (load, prepare, finish, write back) of the
// refined mesh, the yardstick of the refinement.
void BM_RoundTripOfRefinedSphere(benchmark::State& state) {
  auto refined = Sphere(static_cast<int>(state.range(0)));
  {
    // The inner block destroys the editing processor and its page before the timed loop starts.
    Page page;
    CMeshProcessor processor(nullptr);
    processor.LoadForEditing(refined.get(), &page, 0);
    processor.Refine(0);
    processor.WriteBack(refined.get(), 0);
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto faces = Copy(refined.get());
    state.ResumeTiming();
    CMeshProcessor processor(nullptr);
    processor.LoadFaceSet(faces.get(), processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
    processor.PrepareFaces(processor.m_faces1);
    processor.FinishFaces(processor.m_faces1, 1, kBoolFirstResult);
    processor.WriteFaceSet(processor.m_faces1, faces.get(), nullptr, kBoolFirstResult, nullptr, 0, nullptr);
  }
  state.counters["triangles"] = static_cast<double>(refined->CountFaces());
}

}  // namespace

// Both benchmarks take the same sizes, so the round trip below works on the mesh that this
// refinement produces.
BENCHMARK(BM_RefineAllSphere)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTripOfRefinedSphere)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
