// The mesh editor's three topology commands that walk the whole mesh, over
// a grid of 10^5 triangles, beside the processor's round trip (load and
// write back) of the same mesh: Fill Gaps with nothing selected on a grid
// with a hole of two triangles in every tenth cell, Remove Vertex of every
// tenth point, and Merge Collocated Vertices of a grid whose triangles have
// points of their own. The load is outside the timing of the commands.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "studio/modelling/mesh_edit_page.h"
#include "studio/modelling/mesh_processor.h"
#include "studio/scene/group.h"
#include "studio/scene/mesh_geometry.h"

namespace {

class Page : public CMeshEditPage {
 public:
  int GetMeshEditMode() override { return 1; }
  int GetDisplayFlags() override { return 3; }
  int GetSphereShape() override { return 50; }
  CGroup* GetSphereNode() override { return nullptr; }
};

// A grid of about the given number of triangles in y = 0; holes leaves out
// every tenth cell, separate gives every triangle three points of its own.
std::unique_ptr<CFaces> Grid(int triangles, bool holes, bool separate) {
  int n = 2;
  while (2 * (n - 1) * (n - 1) < triangles) ++n;
  std::vector<double> points;
  std::vector<std::int32_t> index;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) points.insert(points.end(), {double(i), 0.0, double(j)});
  int cell = 0;
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i, ++cell) {
      // Holes stay apart: none on the border, none in neighbouring cells.
      if (holes && i > 0 && j > 0 && i + 2 < n && j + 2 < n && i % 3 == 1 && j % 3 == 1 && cell % 10 < 5) continue;
      const int a = j * n + i, b = a + 1, c = a + n, d = c + 1;
      for (int v : {a, c, b, -1, b, c, d, -1}) {
        if (separate && v >= 0) {
          index.push_back(static_cast<int>(points.size() / 3));
          points.insert(points.end(), {points[3 * v], points[3 * v + 1], points[3 * v + 2]});
        } else {
          index.push_back(v);
        }
      }
    }
  auto faces = std::make_unique<CFaces>();
  faces->m_pointCount = static_cast<int>(points.size() / 3);
  faces->m_points = new double[points.size()];
  std::memcpy(faces->m_points, points.data(), sizeof(double) * points.size());
  faces->m_coordIndexCount = static_cast<int>(index.size());
  faces->m_coordIndex = new std::int32_t[index.size()];
  std::memcpy(faces->m_coordIndex, index.data(), sizeof(std::int32_t) * index.size());
  return faces;
}

void BM_ProcessorRoundTrip(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)), false, false);
  Page page;
  for (auto _ : state) {
    CMeshProcessor processor(nullptr);
    processor.LoadForEditing(faces.get(), &page, 0);
    processor.WriteBack(faces.get(), 0);
  }
  state.counters["triangles"] = static_cast<double>(faces->CountFaces());
}

template <typename Prepare, typename Command>
void RunCommand(benchmark::State& state, CFaces* faces, Prepare prepare, Command command) {
  Page page;
  for (auto _ : state) {
    state.PauseTiming();
    auto processor = std::make_unique<CMeshProcessor>(nullptr);
    processor->LoadForEditing(faces, &page, 0);
    prepare(*processor);
    state.ResumeTiming();
    command(*processor);
    state.PauseTiming();
    processor.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(faces->CountFaces());
}

void BM_FillGaps(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)), true, false);
  RunCommand(state, faces.get(), [](CMeshProcessor&) {}, [](CMeshProcessor& p) { p.FillGaps(); });
}

void BM_RemoveVertex(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)), false, false);
  RunCommand(
      state, faces.get(),
      [](CMeshProcessor& p) {
        std::vector<CBoolPoint*> tenth;
        int k = 0;
        for (POSITION pos = p.m_points.GetHeadPosition(); pos; ++k) {
          auto* point = static_cast<CBoolPoint*>(p.m_points.GetNext(pos));
          if (k % 10 == 0) tenth.push_back(point);
        }
        p.SetSelection(tenth, 0, nullptr);
      },
      [](CMeshProcessor& p) { p.RemoveSelectedVertices(); });
}

void BM_MergeCollocated(benchmark::State& state) {
  auto faces = Grid(static_cast<int>(state.range(0)), false, true);
  RunCommand(state, faces.get(), [](CMeshProcessor&) {}, [](CMeshProcessor& p) { p.MergeCollocatedVertices(1); });
}

}  // namespace

BENCHMARK(BM_ProcessorRoundTrip)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillGaps)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveVertex)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeCollocated)->Arg(100000)->Unit(benchmark::kMillisecond);
