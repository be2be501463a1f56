// Frames of many Shapes drawn off screen through the staged device library
// (OSMesa): the four primitives, every fifth one transparent, each under its
// own Transform, all under one root Transform that turns every frame. The
// whole frame is measured: pre-traversal, the update traversal into the
// render graph, culling, drawing and the read-back swap. Compare with the
// raw lit boxes of bench_render, which skip the scene graph.
#include <benchmark/benchmark.h>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"
#include "engine/nodes/kvo_transform.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/test_application.h"

namespace {

CKvoGeometry* Primitive(int i)
{
    switch (i % 4) {
    case 0: {
        auto* box = new CKvoBox;
        box->SetSize(point3(1, 1, 1));
        return box;
    }
    case 1: {
        auto* cone = new CKvoCone;
        cone->SetBottomRadius(0.5f);
        cone->SetHeight(1);
        return cone;
    }
    case 2: {
        auto* cylinder = new CKvoCylinder;
        cylinder->SetCylinderRadius(0.5f);
        cylinder->SetHeight(1);
        return cylinder;
    }
    default: {
        auto* sphere = new CKvoSphere;
        sphere->SetSphereRadius(0.5f);
        return sphere;
    }
    }
}

struct ShapeWorld {
    CTestApplication app;
    CKvoWorld* world = nullptr;
    CKvoTransform* root = nullptr;
    float angle = 0;

    bool Init(int count)
    {
        if (!app.InitOffscreenGraphics())
            return false;
        app.GetDevice()->HandleSize(640, 480);
        world = new CKvoWorld(&app, nullptr);
        root = new CKvoTransform;
        // A grid 22 across, in layers going away from the viewer, about 40
        // units in front of the default viewpoint.
        root->SetTranslation(point3(0, 0, -30));
        // All children in one call, as the loader adds them: marking the
        // root once instead of once per child.
        auto* places = new CKvoArray<CKvoNode*>;
        for (int i = 0; i < count; ++i) {
            auto* place = new CKvoTransform;
            place->SetTranslation(
                point3(float(i % 22 - 11) * 1.5f, float(i / 22 % 22 - 11) * 1.5f, -float(i / 484) * 2.0f));
            place->SetRotation(sKvoRotation(1, 1, 0, 0.3f * float(i)));
            auto* shape = new CKvoShape;
            auto* appearance = new CKvoAppearance;
            auto* material = new CKvoMaterial;
            material->SetDiffuseColor(color3(0.8f, 0.5f, 0.3f));
            if (i % 5 == 4)
                material->SetTransparency(0.5f);
            appearance->SetMaterial(material);
            shape->SetAppearance(appearance);
            CKvoGeometry* geometry = Primitive(i);
            shape->SetGeometry(geometry);
            place->AddChild(shape);
            places->push_back(place);
            for (CKvoRefObject* o :
                 std::initializer_list<CKvoRefObject*>{material, appearance, geometry, shape, place})
                o->UnRef();
        }
        root->AddChildren(places);
        places->UnRef();
        world->GetLayer()->AddChild(root);
        world->Realize();
        return true;
    }
    ~ShapeWorld()
    {
        if (root)
            root->UnRef();
        if (world)
            world->UnRef();
    }

    // The frame's update: the root turns, every drawable takes its new
    // world matrix.
    void Update()
    {
        angle += 0.01f;
        root->SetRotation(sKvoRotation(0, 1, 0, angle));
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
    }
    void Frame()
    {
        Update();
        world->Render(app.GetDevice());
        app.GetDevice()->Present(0);
    }
};

void BM_AnimatedShapes(benchmark::State& state)
{
    ShapeWorld scene;
    if (!scene.Init(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the device library did not load");
        return;
    }
    scene.Frame(); // makes the drawables and uploads the vertex data
    for (auto _ : state)
        scene.Frame();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["shapes"] = static_cast<double>(state.range(0));
    state.counters["drawn"] = static_cast<double>(scene.world->GetRenderGraph(0)->GetVisibleCount());
}
BENCHMARK(BM_AnimatedShapes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// The update traversal alone, without culling and drawing.
void BM_AnimatedShapesUpdateOnly(benchmark::State& state)
{
    ShapeWorld scene;
    if (!scene.Init(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the device library did not load");
        return;
    }
    scene.Frame();
    for (auto _ : state)
        scene.Update();
    state.counters["shapes"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_AnimatedShapesUpdateOnly)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
