// Boolean operation timings.
//
// BM_BooleanUnion/N: the union (code 1, one face set) of two overlapping
// closed spheres of N triangles in all, centres 0.7 radii apart.
// BM_SpheresRoundTrip/N: the mesh processor's round trip of the same two
// meshes (load, prepare, finish with collinear removal, write back), the
// measure the boolean's time is set beside.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "studio/modelling/mesh_processor.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"

namespace {

// A closed sphere of about `triangles` triangles: one point at each pole,
// rings between, counter-clockwise from outside.
std::unique_ptr<CFaces> Sphere(int triangles, double cx) {
  // The sphere has 2 * m * m triangles: m at each pole and 2 * m between each pair of neighbouring
  // rings. 5,000 gives m = 50 and exactly 5,000; 50,000 gives m = 158 and 49,928. Fewer than three
  // points to a ring would enclose no volume.
  const int m = std::max(3, static_cast<int>(std::lround(std::sqrt(triangles / 2.0))));
  const int rings = m;  // rings of points between the poles
  std::vector<double> p;
  std::vector<std::int32_t> index;
  p.insert(p.end(), {cx, 1, 0});
  for (int r = 1; r <= rings; ++r) {
    // Dividing by rings + 1 keeps the rings off the poles, where all their points would coincide.
    const double phi = M_PI * r / (rings + 1);
    for (int k = 0; k < m; ++k) {
      const double theta = 2 * M_PI * k / m;
      // The minus on z makes a ring run counter-clockwise seen from above, which the winding of
      // the faces below relies on.
      p.insert(p.end(), {cx + std::sin(phi) * std::cos(theta), std::cos(phi), -std::sin(phi) * std::sin(theta)});
    }
  }
  p.insert(p.end(), {cx, -1, 0});
  const int south = 1 + rings * m;
  // The remainder closes the ring: with m = 50, at(1, 50) is point 1 again, the same as at(1, 0).
  auto at = [m](int r, int k) { return 1 + (r - 1) * m + (k % m); };
  for (int k = 0; k < m; ++k) index.insert(index.end(), {0, at(1, k), at(1, k + 1), -1});
  for (int r = 1; r < rings; ++r)
    for (int k = 0; k < m; ++k)
      index.insert(index.end(), {at(r, k), at(r + 1, k), at(r + 1, k + 1), -1, at(r, k), at(r + 1, k + 1), at(r, k + 1), -1});
  for (int k = 0; k < m; ++k) index.insert(index.end(), {at(rings, k), south, at(rings, k + 1), -1});
  auto f = std::make_unique<CFaces>();
  f->m_pointCount = static_cast<int>(p.size() / 3);
  f->m_points = new double[p.size()];
  std::copy(p.begin(), p.end(), f->m_points);
  f->m_coordIndexCount = static_cast<int>(index.size());
  f->m_coordIndex = new std::int32_t[index.size()];
  std::copy(index.begin(), index.end(), f->m_coordIndex);
  return f;
}

// Counts the -1 ends, so a face of more than three corners counts once and every face, the last
// included, needs its end.
int Triangles(const CFaces* f) {
  int n = 0;
  for (int k = 0; k < f->m_coordIndexCount; ++k)
    if (f->m_coordIndex[k] < 0) ++n;
  return n;
}

void BM_BooleanUnion(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  int input = 0, output = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Both spheres are made anew for each iteration because the result is written into the first.
    std::unique_ptr<CFaces> a = Sphere(total / 2, 0), b = Sphere(total / 2, 0.7);
    input = Triangles(a.get()) + Triangles(b.get());
    // Seeding again each time lets every iteration start from the same pseudo-random state.
    SeedPseudoRandom(1);
    state.ResumeTiming();
    CMeshProcessor processor(nullptr);
    processor.BooleanOperation(a.get(), b.get(), 1, 1);
    state.PauseTiming();
    output = Triangles(a.get());
    state.ResumeTiming();
  }
  state.counters["input_triangles"] = input;
  state.counters["output_triangles"] = output;
  // Inverting the rate gives time / (output * iterations) in seconds: 50 ms for 10,000 triangles
  // is 5e-6, or 5 microseconds.
  state.counters["us_per_output_triangle"] =
      benchmark::Counter(output, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
                         benchmark::Counter::kIs1000);
}
BENCHMARK(BM_BooleanUnion)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SpheresRoundTrip(benchmark::State& state) {
  const int total = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<CFaces> a = Sphere(total / 2, 0), b = Sphere(total / 2, 0.7);
    state.ResumeTiming();
    CMeshProcessor processor(nullptr);
    // Each sphere has its own list and result constant, and both must stay paired through
    // finishing and writing back.
    processor.LoadFaceSet(a.get(), processor.m_faces1, nullptr, 0, kBoolFirstResult, 0);
    processor.LoadFaceSet(b.get(), processor.m_faces2, nullptr, 0, kBoolSecondResult, 0);
    processor.PrepareFaces(processor.m_faces1);
    processor.PrepareFaces(processor.m_faces2);
    processor.FinishFaces(processor.m_faces1, 1, kBoolFirstResult);
    processor.FinishFaces(processor.m_faces2, 1, kBoolSecondResult);
    processor.WriteFaceSet(processor.m_faces1, a.get(), nullptr, kBoolFirstResult, nullptr, 0, nullptr);
    processor.WriteFaceSet(processor.m_faces2, b.get(), nullptr, kBoolSecondResult, nullptr, 0, nullptr);
    benchmark::DoNotOptimize(a->m_pointCount);
  }
}
// The same sizes as the union, so the two times can be compared line by line.
BENCHMARK(BM_SpheresRoundTrip)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
