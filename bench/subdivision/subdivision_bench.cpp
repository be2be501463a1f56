// BM_SubdivideIntoRenderData: a face set of 20,000 triangles (a 101 by 101
// grid of random heights) refined to level 2 into its render data, as a
// view draws it; "ms_per_Mtri" is milliseconds per million output triangles.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

#include "studio/scene/face_subdivision.h"
#include "studio/scene/mesh_geometry.h"

namespace {

constexpr int kGrid = 101;  // 100 * 100 * 2 = 20,000 triangles

std::unique_ptr<CFaces> MakeGrid() {
  auto faces = std::make_unique<CFaces>();
  std::mt19937 random(5);
  std::uniform_real_distribution<double> height(0, 0.3);
  faces->m_pointCount = kGrid * kGrid;
  faces->m_points = new double[3 * static_cast<std::size_t>(faces->m_pointCount)];
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      double* p = faces->m_points + 3 * (j * kGrid + i);
      p[0] = i, p[1] = height(random), p[2] = j;
    }
  faces->m_coordIndexCount = 8 * (kGrid - 1) * (kGrid - 1);
  faces->m_coordIndex = new std::int32_t[static_cast<std::size_t>(faces->m_coordIndexCount)];
  std::int32_t* c = faces->m_coordIndex;
  for (int j = 0; j + 1 < kGrid; ++j)
    for (int i = 0; i + 1 < kGrid; ++i) {
      const int a = j * kGrid + i, b = a + 1, d = a + kGrid, e = d + 1;
      const std::int32_t quad[8] = {a, d, b, -1, b, d, e, -1};
      for (int k = 0; k < 8; ++k) *c++ = quad[k];
    }
  faces->m_subdivisionLevel = 2;
  return faces;
}

void BM_SubdivideIntoRenderData(benchmark::State& state) {
  auto faces = MakeGrid();
  CVertexArrayData record;
  std::int64_t triangles = 0;
  for (auto _ : state) {
    SubdivideMesh(faces.get(), &record);
    benchmark::DoNotOptimize(record.m_vertices);
    triangles += record.m_indexCount / 3;
  }
  // Seconds per thousand million triangles are milliseconds per million.
  state.counters["ms_per_Mtri"] =
      benchmark::Counter(static_cast<double>(triangles) / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["triangles_out"] = static_cast<double>(record.m_indexCount / 3);
}
BENCHMARK(BM_SubdivideIntoRenderData)->Unit(benchmark::kMillisecond);

}  // namespace
