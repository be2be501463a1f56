// One TimeSensor driving 5,000 PositionInterpolators into 5,000 Transforms
// (10,000 routes), and one interpolator fanned out to 10,000 Transforms:
// the time of the application's Simulate per frame. The floor is a plain
// loop making the same interpolations and setter calls without routes.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/behaviour/kvo_interpolators.h"
#include "engine/behaviour/kvo_route.h"
#include "engine/behaviour/kvo_time_sensor.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/behaviour/behaviour_test_util.h"

namespace {

CKvoArray<float>* Keys()
{
    auto* key = new CKvoArray<float>;
    key->push_back(0.0f);
    key->push_back(1.0f);
    return key;
}

CKvoArray<point3>* Values(float end)
{
    auto* values = new CKvoArray<point3>;
    values->push_back(point3(0, 0, 0));
    values->push_back(point3(end, 0, 0));
    return values;
}

CKvoRoute* Connect(cApplication* app, CKvoNode* from, const char* out, CKvoNode* to, const char* in)
{
    return new CKvoRoute(app, from, from->GetClass()->FindCallback(out), to, to->GetClass()->FindMethod(in), 1);
}

// A looping sensor in the world; interpolators and transforms as the
// shape of the benchmark asks; the routes between them.
struct Network {
    Network(int interpolators, int transformsPerInterpolator)
    {
        sensor = new CKvoTimeSensor;
        sensor->SetLoop(true);
        sensor->SetCycleInterval(10.0);
        w.Add(sensor);
        CKvoArray<float>* key = Keys();
        for (int i = 0; i < interpolators; ++i) {
            auto* pi = new CKvoPositionInterpolator;
            CKvoArray<point3>* values = Values(static_cast<float>(i + 1));
            pi->SetKey(key);
            pi->SetKeyValue(values);
            values->UnRef();
            nodes.push_back(pi);
            routes.push_back(Connect(&w.app, sensor, "fraction_changed", pi, "set_fraction"));
            for (int t = 0; t < transformsPerInterpolator; ++t) {
                auto* transform = new CKvoTransform;
                transforms.push_back(transform);
                routes.push_back(Connect(&w.app, pi, "value_changed", transform, "set_translation"));
            }
        }
        key->UnRef();
        // The sensor is polled once the traversal has reached it.
        CKvoUpdateVisitor visitor;
        w.world->Traverse(&visitor);
    }
    ~Network()
    {
        for (CKvoRoute* r : routes)
            r->UnRef();
        for (CKvoNode* n : nodes)
            n->UnRef();
        for (CKvoTransform* t : transforms)
            t->UnRef();
        sensor->UnRef();
    }
    void Run(benchmark::State& state)
    {
        double seconds = 1.0;
        for (auto _ : state) {
            seconds += 0.02;
            w.source.SetSeconds(seconds);
            w.app.Simulate();
        }
        state.counters["routes"] = static_cast<double>(routes.size());
    }

    sClockWorld w;
    CKvoTimeSensor* sensor;
    std::vector<CKvoNode*> nodes;
    std::vector<CKvoTransform*> transforms;
    std::vector<CKvoRoute*> routes;
};

void BM_SensorThroughInterpolatorsToTransforms(benchmark::State& state)
{
    Network network(5000, 1);
    network.Run(state);
}
BENCHMARK(BM_SensorThroughInterpolatorsToTransforms)->Unit(benchmark::kMicrosecond);

void BM_OneInterpolatorFannedOutToTransforms(benchmark::State& state)
{
    Network network(1, 10000);
    network.Run(state);
}
BENCHMARK(BM_OneInterpolatorFannedOutToTransforms)->Unit(benchmark::kMicrosecond);

// The floor of the first shape: 5,000 linear interpolations and translation
// setter calls per frame, without routes or queues.
void BM_FloorPlainInterpolationsAndSetters(benchmark::State& state)
{
    std::vector<CKvoTransform*> transforms;
    for (int i = 0; i < 5000; ++i)
        transforms.push_back(new CKvoTransform);
    float fraction = 0.0f;
    for (auto _ : state) {
        fraction += 0.002f;
        if (fraction > 1.0f)
            fraction = 0.0f;
        for (std::size_t i = 0; i < transforms.size(); ++i) {
            const float end = static_cast<float>(i + 1);
            transforms[i]->SetTranslation(point3(end * fraction, 0, 0));
        }
        benchmark::DoNotOptimize(transforms.data());
    }
    for (CKvoTransform* t : transforms)
        t->UnRef();
}
BENCHMARK(BM_FloorPlainInterpolationsAndSetters)->Unit(benchmark::kMicrosecond);

} // namespace
