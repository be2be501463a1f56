// The structure of many-shapes (200,000 DEF'd Transform > Shape > Appearance
// > Material > primitive, with a translation and a colour each) recorded
// through the loader's node-building operations, and the scene replayed from
// the recording. Node types this build cannot make yet are recorded as
// Groups, so the figures stay comparable as node classes arrive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/loader/proto_builder.h"
#include "engine/nodes/kvo_scene.h"

namespace {

constexpr int kShapes = 200000;
// Must match the number of Begin calls in Recorder::Shape, because ReportPerNode divides by it.
// Here it makes 1,000,000 nodes per recording.
constexpr int kNodesPerShape = 5;

// Feeds one shape after another to a loader it does not own, which must outlive it. The type names
// are made once and reused for all shapes.
class Recorder {
public:
    explicit Recorder(CKvoFileLoader* loader) : m_loader(loader)
    {
        // The order matters: Begin takes positions in this list, 0 to 3 for the nested nodes and 4
        // to 7 for the primitives.
        for (const char* type : {"Transform", "Shape", "Appearance", "Material", "Box", "Sphere", "Cone", "Cylinder"}) {
            CKvoClassSymbol* s = loader->LookupClassSymbol(type);
            m_types.push_back(new CKvoString(s && s->CanCreate() ? type : "Group"));
        }
    }
    ~Recorder()
    {
        for (CKvoString* s : m_types)
            s->UnRef();
    }

    // Nodes are built from the outside in and closed from the inside out. DefNode comes before the
    // Begin of the node it names, and Nodes comes after the child's EndMakeNode, when the parent
    // is the open node again and its field can be looked up.
    void Shape(int k)
    {
        char name[16];
        std::snprintf(name, sizeof name, "T%d", k);
        auto* def = new CKvoString(name);
        m_loader->DefNode(def);
        def->UnRef();
        Begin(0);
        // The remainders vary the position without random numbers: k = 120 gives (20, 9, 14).
        point3 t(static_cast<float>(k % 100), static_cast<float>(k % 37), static_cast<float>(k % 53));
        Value("translation", &t);
        std::snprintf(name, sizeof name, "S%d", k);
        def = new CKvoString(name);
        m_loader->DefNode(def);
        def->UnRef();
        Begin(1);
        Begin(2);
        Begin(3);
        color3 c(0.5f, 0.25f, static_cast<float>(k % 10) / 10.0f);
        Value("diffuseColor", &c);
        m_loader->EndMakeNode();
        Nodes("material");
        m_loader->EndMakeNode();
        Nodes("appearance");
        // Cycles through the primitives: k = 6 gives index 6, the Cone.
        Begin(4 + k % 4);
        m_loader->EndMakeNode();
        Nodes("geometry");
        m_loader->EndMakeNode();
        Nodes("children");
        m_loader->EndMakeNode();
    }

private:
    void Begin(int type) { m_loader->BeginMakeNode(m_types[static_cast<std::size_t>(type)]); }
    void Value(const char* field, void* value)
    {
        // A Group recorded in place of another type may lack the field; the value is then left out
        // and the recording is that much shorter.
        if (CKvoAttributeSymbol* a = m_loader->LookupAttribute(field))
            m_loader->SetValue(a, value);
    }
    // The node field, or the children of a Group standing in for the node.
    void Nodes(const char* field)
    {
        CKvoAttributeSymbol* a = m_loader->LookupAttribute(field);
        m_loader->SetValue(a ? a : m_loader->LookupAttribute("children"), nullptr);
    }

    CKvoFileLoader* m_loader;
    std::vector<CKvoString*> m_types;
};

// The recorder lives until after FinishLoad, so its type names last through the whole recording.
void Record(CKvoFileLoader* loader)
{
    Recorder recorder(loader);
    for (int k = 0; k < kShapes; ++k)
        recorder.Shape(k);
    loader->FinishLoad();
}

// Microseconds per node of the timed parts of the iterations.
void ReportPerNode(benchmark::State& state, double seconds)
{
    // Three iterations make 3,000,000 nodes, so 1.5 seconds would be reported as 0.5 microseconds.
    // With no iterations the result is 0 instead of a division by zero.
    double nodes = static_cast<double>(kShapes) * kNodesPerShape * static_cast<double>(state.iterations());
    state.counters["us_per_node"] = nodes > 0 ? seconds * 1e6 / nodes : 0.0;
}

void BM_RecordManyShapes(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        auto* loader = new CKvoFileLoader(nullptr, nullptr, 0);
        // This clock starts after the loader is constructed, so us_per_node leaves that out, while
        // the benchmark's own time includes it.
        auto start = std::chrono::steady_clock::now();
        Record(loader);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(loader->GetSceneSymbol()->GetBuilder()->GetCode().size());
        state.PauseTiming();
        delete loader;
        state.ResumeTiming();
    }
    ReportPerNode(state, seconds);
}

void BM_ReplayManyShapes(benchmark::State& state)
{
    auto* loader = new CKvoFileLoader(nullptr, nullptr, 0);
    // One recording, made before the loop, serves all iterations. The loader must stay until the
    // loop ends because each replay starts from its scene symbol.
    Record(loader);
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        CKvoScene* scene = loader->GetSceneSymbol()->CreateScene(nullptr, nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        // Releases the scene outside both clocks, so only the making of nodes is measured.
        scene->UnRef();
        state.ResumeTiming();
    }
    ReportPerNode(state, seconds);
    delete loader;
}

} // namespace

BENCHMARK(BM_RecordManyShapes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReplayManyShapes)->Unit(benchmark::kMillisecond)->Iterations(3);
