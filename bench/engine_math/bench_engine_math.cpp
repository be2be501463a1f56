// Hot paths of the engine's math: matrix products and inverses (every node
// transform and pick), frustum box tests (culling) and BSP line of sight.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/core/kvo_math.h"

namespace {

// The fixed seed repeats the same random sequence on each run, so timings compare like input. With
// projective set, three entries are overwritten after the product, for the case that
// BM_MatrixInverse labels general.
std::vector<matrix4> RandomMatrices(int n, bool projective)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    std::vector<matrix4> out;
    for (int k = 0; k < n; ++k) {
        // The axis keeps z at 1, so it never has zero length, and the scale factors lie between
        // 0.5 and 2.5, so no axis collapses and the product can be inverted.
        matrix4 m = matrix4::AxisAngle(point3(any(rng), any(rng), 1.0f), any(rng) * 3.0f) *
                    matrix4::Scale(point3(1.5f + any(rng), 1.5f + any(rng), 1.5f + any(rng))) *
                    matrix4::Translation(point3(any(rng) * 10, any(rng) * 10, any(rng) * 10));
        if (projective) {
            m.m[3] = any(rng);
            m.m[11] = 1.0f + any(rng) * 0.5f;
            m.m[15] = 0.5f;
        }
        out.push_back(m);
    }
    return out;
}

void BM_MatrixMultiply(benchmark::State& state)
{
    std::vector<matrix4> ms = RandomMatrices(64, false);
    size_t k = 0;
    matrix4 acc = matrix4::Identity;
    for (auto _ : state) {
        // Masking with 63 wraps the index because the pool holds 64 matrices, a power of two: k =
        // 63 multiplies the last by the first. A new pool size needs a new mask.
        acc = ms[k & 63] * ms[(k + 1) & 63];
        benchmark::DoNotOptimize(acc);
        ++k;
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state)
{
    std::vector<matrix4> ms = RandomMatrices(64, state.range(0) != 0);
    size_t k = 0;
    float out[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(InvertMatrix4(out, ms[k & 63]));
        benchmark::ClobberMemory();
        ++k;
    }
    state.SetLabel(state.range(0) ? "general" : "affine");
}
BENCHMARK(BM_MatrixInverse)->Arg(0)->Arg(1);

void BM_FrustumBoxOutside(benchmark::State& state)
{
    CKvoFrustum f;
    f.SetPerspective(point3(0, 2, 10), point3(0, 0, -1), point3(0, 1, 0), 0.8f, 0.6f, 0.5f, 500.0f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-300.0f, 300.0f), size(0.5f, 20.0f);
    std::vector<CKvoBoundingBox> boxes(256);
    for (CKvoBoundingBox& b : boxes)
        b.SetCenterSize(point3(pos(rng), pos(rng) * 0.2f, pos(rng)), point3(size(rng), size(rng), size(rng)));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.IsBoxOutside(boxes[k & 255]));
        ++k;
    }
}
BENCHMARK(BM_FrustumBoxOutside);

void BM_FrustumClassifyBox(benchmark::State& state)
{
    CKvoFrustum f;
    std::mt19937 rng(4);
    // With the shift of -60 below, the box centres run from -110 to -10 in z and from -50 to 50 in
    // x and y.
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    std::vector<CKvoBoundingBox> boxes(256);
    for (CKvoBoundingBox& b : boxes)
        b.SetCenterSize(point3(pos(rng), pos(rng), pos(rng) - 60.0f), point3(4, 4, 4));
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.ClassifyBox(boxes[k & 255]));
        ++k;
    }
}
BENCHMARK(BM_FrustumClassifyBox);

// A grid of square pillars whose walls face outward into the open hall;
// queries between random points at head height.
void BM_BspLineOfSight(benchmark::State& state)
{
    const int grid = static_cast<int>(state.range(0));
    std::vector<polygon<point3>> polys;
    // The corner order sets which way a wall faces. The first wall below goes up, then along x:
    // (0, 3, 0) x (2, 0, 0) = (0, 0, -6), which points out of the pillar.
    auto quad = [&polys](point3 a, point3 b, point3 c, point3 d) {
        polygon<point3> p(4);
        p.Append(a);
        p.Append(b);
        p.Append(c);
        p.Append(d);
        polys.push_back(p);
    };
    for (int i = 0; i < grid; ++i)
        for (int j = 0; j < grid; ++j) {
            // Pillars 2 wide stand 10 apart, which leaves gaps of 8. A grid of 4 gives 16 pillars
            // and 64 polygons, a grid of 10 gives 400.
            float x = i * 10.0f, z = j * 10.0f, h = 3.0f;
            // A 2 x 2 pillar whose walls face outward, into the open hall.
            quad(point3(x, 0, z), point3(x, h, z), point3(x + 2, h, z), point3(x + 2, 0, z));
            quad(point3(x + 2, 0, z + 2), point3(x + 2, h, z + 2), point3(x, h, z + 2), point3(x, 0, z + 2));
            quad(point3(x, 0, z + 2), point3(x, h, z + 2), point3(x, h, z), point3(x, 0, z));
            quad(point3(x + 2, 0, z), point3(x + 2, h, z), point3(x + 2, h, z + 2), point3(x + 2, 0, z + 2));
        }
    cBspTree tree;
    tree.AddPolygonList(polys);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(-5.0f, grid * 10.0f);
    std::vector<point3> pts(512);
    for (point3& p : pts)
        p = point3(pos(rng), 1.5f, pos(rng));
    size_t k = 0;
    for (auto _ : state) {
        // The two indices differ by 6k + 3, which is odd and so never a multiple of 512: a point
        // is never paired with itself. For k = 1 the pair is points 1 and 10.
        benchmark::DoNotOptimize(tree.LineOfSight(pts[k & 511], pts[(k * 7 + 3) & 511]));
        ++k;
    }
    state.SetLabel(std::to_string(polys.size()) + " polygons");
}
BENCHMARK(BM_BspLineOfSight)->Arg(4)->Arg(10);

} // namespace
