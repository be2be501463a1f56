// 1,000 pick rays and 100 capsule collisions through the render graph,
// against one 500,000-triangle terrain (eight primitives of 62,500
// triangles, with their octrees and without, the linear loop) and against
// 10,000 small boxes under 100 groups (box pruning).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/nodes/kvo_geometry.h"
#include "engine/render/kvo_mesh.h"
#include "engine/render/kvo_render_graph.h"
#include "tests/engine/render/recording_device.h"
#include "tests/engine/render/test_application.h"

namespace {

// Measures pick rays and capsule moves against three render graphs: a terrain with sorted
// primitives, the same terrain unsorted, and a field of small boxes in groups. The first call of
// Get builds all of them, with the random segments, before any timed loop starts, and the
// benchmarks share them from then on. Picks and Capsules run a whole list of segments in each
// iteration and report the mean number of hits per query. Both terrains get the same segments, so
// their times and hits can be compared directly.
class CMeshGeometry : public CKvoGeometry {
public:
    explicit CMeshGeometry(CKvoMesh* mesh) { SetMesh(mesh); }
};

// Heights stay within -0.5 and 0.5 and depend only on x and z, so neighbouring strips meet without
// a step along their common edge.
float Height(float x, float z)
{
    return 0.5f * std::sin(x * 0.7f) * std::cos(z * 0.5f);
}

// A grid of quads x0.. x0 + nx, z0 .. z0 + nz, one unit each, as one indexed
// triangle list.
CKvoPrimitive* Terrain(CKvoDevice* device, int x0, int z0, int nx, int nz, bool sorted)
{
    auto* p = new CKvoIndexedTriangleList(device);
    // The bounds are inclusive because nx quads need nx + 1 points. A strip of 250 x 125 quads has
    // 251 * 126 = 31,626 points.
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = static_cast<float>(x0 + i), z = static_cast<float>(z0 + j);
            p->AddVertex(sKvoVertex(point3(x, Height(x, z), z)));
        }
    std::vector<std::uint16_t> idx;
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            // Indices are 16 bits wide, so a primitive may hold at most 65,536 points. One strip
            // fits; the whole terrain of 501 * 501 points would not.
            const auto a = static_cast<std::uint16_t>(j * (nx + 1) + i);
            const auto b = static_cast<std::uint16_t>(a + 1), c = static_cast<std::uint16_t>(a + nx + 1),
                       d = static_cast<std::uint16_t>(a + nx + 2);
            // With nx = 250 the first quad gives 0 251 1 and 1 251 252, both facing +y.
            idx.insert(idx.end(), {a, c, b, b, c, d});
        }
    p->AddIndices(static_cast<int>(idx.size()), idx.data());
    // Sorting comes last because it needs all vertices and indices in place.
    if (sorted)
        p->Sort();
    return p;
}

CKvoPrimitive* SmallBox(CKvoDevice* device, const point3& c, float h)
{
    auto* p = new CKvoIndexedTriangleList(device);
    // Bit 0 of the corner number picks the sign of x, bit 1 of y and bit 2 of z: corner 5 is (+h,
    // -h, +h).
    for (int i = 0; i < 8; ++i)
        p->AddVertex(sKvoVertex(c + point3((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h)));
    // Every six indices are the two triangles of one side, wound to face outwards; the first six
    // are the side at x = -h.
    static const std::uint16_t faces[] = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                                          2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
    p->AddIndices(36, faces);
    return p;
}

struct Scenes {
    Scenes()
    {
        // Graphics and device are set up first because the primitives below are created with the
        // device.
        app.SetGraphics(new CRecordingGraphics(&app, &log));
        device = new CRecordingDevice(&app, &log, 800, 600);
        app.SetDevice(device);
        // 500 x 500 units of terrain in eight strips of 250 x 125 quads.
        for (bool sorted : {true, false}) {
            auto* mesh = new CKvoMesh;
            for (int k = 0; k < 8; ++k)
                mesh->AddPrimitive(Terrain(device, (k % 2) * 250, (k / 2) * 125, 250, 125, sorted));
            // The strips stand two across and four deep: k = 5 starts at x = 250, z = 250.
            Add(sorted ? &octree : &linear, mesh, nullptr);
        }
        // 10,000 boxes of 0.4 on a 100 x 100 grid, a group per row.
        for (int g = 0; g < 100; ++g) {
            groups.push_back(std::make_unique<CKvoRenderGroup>());
            // Each group joins the graph before its row of boxes is added to it.
            shapes.AddChild(groups.back().get());
            for (int s = 0; s < 100; ++s) {
                auto* mesh = new CKvoMesh;
                mesh->AddPrimitive(SmallBox(device, point3(static_cast<float>(s), 0, static_cast<float>(g)), 0.2f));
                Add(&shapes, mesh, groups.back().get());
            }
        }
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> at(0.0f, 100.0f), wide(0.0f, 500.0f);
        // Terrain and box segments draw from one generator in turn, so adding or removing a draw
        // changes all later segments.
        for (int i = 0; i < 1000; ++i) {
            const float x = wide(rng), z = wide(rng);
            // Falls from 50 to -50, through the full range of heights, at a slight slant. A ray
            // that starts close to the border can pass outside the terrain.
            terrainRays.push_back({point3(x, 50, z), point3(x + 3, -50, z - 2)});
            const float sx = at(rng), sz = at(rng);
            // A vertical ray hits only within 0.2 of a box centre on both axes, about 0.4 * 0.4 or
            // 16 per cent of the area, so most of these rays miss.
            shapeRays.push_back({point3(sx, 50, sz), point3(sx, -50, sz)});
        }
        for (int i = 0; i < 100; ++i) {
            const float x = wide(rng), z = wide(rng);
            // Starts above the highest ground, 0.5, and ends at 0.2, which is below the surface in
            // some places and above it in others.
            terrainCapsules.push_back({point3(x, 1.5f, z), point3(x + 0.3f, 0.2f, z)});
            const float sx = at(rng), sz = at(rng);
            shapeCapsules.push_back({point3(sx, 1, sz), point3(sx + 0.2f, -0.1f, sz)});
        }
    }
    ~Scenes()
    {
        // Drawables go before the groups they were added to and the geometries they use; UnRef
        // then gives up the reference held through the list.
        drawables.clear();
        groups.clear();
        for (CMeshGeometry* g : geometries)
            g->UnRef();
    }
    // A null parent puts the drawable directly under the graph, as for the terrains; boxes go
    // under the group of their row.
    void Add(CKvoRenderGraph* graph, CKvoMesh* mesh, CKvoRenderGroup* parent)
    {
        // The geometry takes over the caller's reference to the mesh.
        auto* g = new CMeshGeometry(mesh);
        geometries.push_back(g);
        drawables.push_back(std::make_unique<CKvoDrawable>());
        CKvoDrawable* d = drawables.back().get();
        d->SetGeometry(g);
        d->SetCollide(true);
        // The vertices are already in world coordinates, so nothing is left to transform.
        d->GetRenderState()->SetMatrix(matrix4::Identity);
        (parent ? parent : static_cast<CKvoRenderGroup*>(graph))->AddChild(d);
    }

    struct Segment {
        point3 a, b;
    };
    // Members are destroyed in reverse order, so the log and the application, whose addresses the
    // device was given, outlast the graphs.
    CCallLog log;
    CTestApplication app;
    CRecordingDevice* device = nullptr;
    CKvoRenderGraph octree, linear, shapes;
    std::vector<CMeshGeometry*> geometries;
    std::vector<std::unique_ptr<CKvoRenderGroup>> groups;
    std::vector<std::unique_ptr<CKvoDrawable>> drawables;
    std::vector<Segment> terrainRays, shapeRays, terrainCapsules, shapeCapsules;
};

Scenes& Get()
{
    static Scenes scenes;
    return scenes;
}

void Picks(benchmark::State& state, CKvoRenderGraph* graph, const std::vector<Scenes::Segment>& rays)
{
    const matrix4 view = matrix4::Identity;
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const Scenes::Segment& r : rays) {
            // A new list for each ray keeps the hits of one query out of the next.
            sKvoRenderGraphPickList list;
            graph->TestPick(&view, r.a, r.b, 0, false, &list);
            hits += list.hits.size();
        }
    }
    state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * rays.size());
}

void Capsules(benchmark::State& state, CKvoRenderGraph* graph, const std::vector<Scenes::Segment>& moves)
{
    const matrix4 view = matrix4::Identity;
    std::size_t hits = 0;
    for (auto _ : state) {
        for (const Scenes::Segment& m : moves) {
            sKvoRenderGraphPickList list;
            graph->CapsuleCollide(&view, m.a, m.b, 0.25f, 1, true, &list);
            hits += list.hits.size();
        }
    }
    state.counters["hits/query"] = static_cast<double>(hits) / static_cast<double>(state.iterations() * moves.size());
}

void BM_TerrainPicksOctree(benchmark::State& s) { Picks(s, &Get().octree, Get().terrainRays); }
void BM_TerrainPicksLinear(benchmark::State& s) { Picks(s, &Get().linear, Get().terrainRays); }
void BM_TerrainCapsulesOctree(benchmark::State& s) { Capsules(s, &Get().octree, Get().terrainCapsules); }
void BM_TerrainCapsulesLinear(benchmark::State& s) { Capsules(s, &Get().linear, Get().terrainCapsules); }
void BM_SmallShapesPicks(benchmark::State& s) { Picks(s, &Get().shapes, Get().shapeRays); }
void BM_SmallShapesCapsules(benchmark::State& s) { Capsules(s, &Get().shapes, Get().shapeCapsules); }

// An iteration is 1,000 rays, so its milliseconds read as microseconds per ray; a capsule
// iteration is 100 moves, so 1 ms there means 10 microseconds a move.
BENCHMARK(BM_TerrainPicksOctree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainPicksLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainCapsulesOctree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainCapsulesLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallShapesPicks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallShapesCapsules)->Unit(benchmark::kMillisecond);

} // namespace
