// Mesh processor and mesh building timings.
//
// BM_ProcessorRoundTrip: a face set of 200,000 triangles (a 317 by 317 grid
// of random heights, so that few faces are coplanar) loaded, prepared,
// finished with collinear removal and written back, as the mesh editor does.
// BM_HashWeldFloor: the least that any weld of those corners costs, one hash
// lookup per corner on exact coordinates, no records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "studio/modelling/mesh_processor.h"
#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"

namespace {

// Times four mesh workloads. The first two share one grid of random heights, built on first use
// and then only read: the round trip copies it into a new face set while the clock is paused,
// because the processor writes its result into the face set it is given, and the weld reads it
// directly. The last two set up one node before the loop and time BuildMesh together with the
// deletion of the mesh it returns. Fixed seeds keep the heights the same from run to run.
constexpr int kGrid = 317;  // 316 * 316 * 2 = 199,712 triangles

struct Soup {
  std::vector<double> points;
  std::vector<std::int32_t> index;
};

const Soup& Triangles() {
  static const Soup soup = [] {
    Soup s;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> height(0, 1);
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i) s.points.insert(s.points.end(), {double(i), height(random), double(j)});
    for (int j = 0; j + 1 < kGrid; ++j)
      for (int i = 0; i + 1 < kGrid; ++i) {
        // The first cell has a = 0, b = 1, c = 317, d = 318 and gives 0 317 1 -1 and 1 317 318 -1,
        // both facing +y; -1 ends a face.
        const int a = j * kGrid + i, b = a + 1, c = a + kGrid, d = c + 1;
        s.index.insert(s.index.end(), {a, c, b, -1, b, c, d, -1});
      }
    return s;
  }();
  return soup;
}

std::unique_ptr<CFaces> MakeFaceSet() {
  const Soup& s = Triangles();
  auto faces = std::make_unique<CFaces>();
  faces->m_pointCount = static_cast<int>(s.points.size() / 3);
  faces->m_points = new double[s.points.size()];
  std::memcpy(faces->m_points, s.points.data(), sizeof(double) * s.points.size());
  // The count takes in the -1 ends, so it is four entries per triangle: 798,848.
  faces->m_coordIndexCount = static_cast<int>(s.index.size());
  faces->m_coordIndex = new std::int32_t[s.index.size()];
  std::memcpy(faces->m_coordIndex, s.index.data(), sizeof(std::int32_t) * s.index.size());
  return faces;
}

void BM_ProcessorRoundTrip(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CFaces> faces = MakeFaceSet();
    state.ResumeTiming();
    CMeshProcessor processor(nullptr);
    // The steps must run in this order on the same list, and load, finish and write all name the
    // same result constant.
    processor.LoadFaceSet(faces.get(), processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
    processor.PrepareFaces(processor.m_faces1);
    processor.FinishFaces(processor.m_faces1, 1, kBoolFirstResult);
    processor.WriteFaceSet(processor.m_faces1, faces.get(), nullptr, kBoolFirstResult, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(faces->m_pointCount);
  }
  state.counters["triangles"] = static_cast<double>(Triangles().index.size() / 4);
}
BENCHMARK(BM_ProcessorRoundTrip)->Unit(benchmark::kMillisecond);

struct PointKey {
  double x, y, z;
  bool operator==(const PointKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PointKeyHash {
  // Equal keys must hash alike. Raw bits meet that here because the grid has no negative zero,
  // which == takes as equal to zero although its bits differ.
  size_t operator()(const PointKey& k) const {
    std::uint64_t a, b, c;
    std::memcpy(&a, &k.x, 8);
    std::memcpy(&b, &k.y, 8);
    std::memcpy(&c, &k.z, 8);
    // A different multiplier for each axis keeps points with swapped coordinates apart; the
    // products wrap modulo 2^64.
    return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ (c * 0x165667B19E3779F9ull));
  }
};

void BM_HashWeldFloor(benchmark::State& state) {
  const Soup& s = Triangles();
  for (auto _ : state) {
    std::unordered_map<PointKey, int, PointKeyHash> weld;
    std::vector<int> out;
    out.reserve(s.index.size());
    for (std::int32_t i : s.index) {
      if (i < 0) {
        out.push_back(-1);
        continue;
      }
      const PointKey key{s.points[3 * i], s.points[3 * i + 1], s.points[3 * i + 2]};
      // The map's size before the insertion is the next free number, and a known key keeps its old
      // one. The first two triangles become 0 1 2 -1 and 2 1 3 -1.
      out.push_back(weld.emplace(key, static_cast<int>(weld.size())).first->second);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_HashWeldFloor)->Unit(benchmark::kMillisecond);

void BM_MeshSphere124x60(benchmark::State& state) {
  CSphere sphere;
  sphere.m_latitudeSides = 124;
  sphere.m_longitudeSides = 60;
  for (auto _ : state) {
    std::unique_ptr<CFaces> mesh(sphere.BuildMesh(nullptr));
    benchmark::DoNotOptimize(mesh->m_pointCount);
  }
}
BENCHMARK(BM_MeshSphere124x60)->Unit(benchmark::kMicrosecond);

void BM_MeshElevationGrid1000(benchmark::State& state) {
  CElevationGrid grid;
  grid.m_xDimension = grid.m_zDimension = 1000;
  // The count must equal the product of the two dimensions set above.
  grid.m_heightCount = 1000 * 1000;
  grid.m_heights = new double[1000 * 1000];
  std::mt19937 random(5);
  std::uniform_real_distribution<double> height(0, 1);
  for (int i = 0; i < grid.m_heightCount; ++i) grid.m_heights[i] = height(random);
  for (auto _ : state) {
    std::unique_ptr<CFaces> mesh(grid.BuildMesh(nullptr));
    benchmark::DoNotOptimize(mesh->m_pointCount);
  }
}
BENCHMARK(BM_MeshElevationGrid1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
