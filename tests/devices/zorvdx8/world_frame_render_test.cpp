// A whole frame of the least world drawn off screen by the device library:
// the main layer's default camera must see what stands at the origin of the
// scene, and nothing that stands behind it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/behaviour/kvo_layer.h"
#include "engine/core/kvo_world.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/render_test_nodes.h"
#include "tests/engine/render/test_application.h"

namespace {

// A shape whose drawable glows white, whatever the lights.
class CGlowingShape : public CTestShape {
public:
    CGlowingShape(CTestGeometry* geometry, const point3& at, CKvoGraphics::Material* material)
        : CTestShape(geometry, at), m_material(material)
    {
    }
    void Traverse(CKvoUpdateVisitor* visitor) override
    {
        CTestShape::Traverse(visitor);
        for (int i = 0; i < GetInstanceCount(); ++i) {
            auto* d = static_cast<CKvoDrawable*>(GetInstance(i));
            d->GetRenderState()->SetMaterial(m_material);
            d->GetRenderState()->SetRenderFlags(kKvoRenderFlagLit);
        }
    }

private:
    CKvoGraphics::Material* m_material;
};

struct WorldFrame : ::testing::Test {
    static constexpr int W = 80;
    static constexpr int H = 60;

    void SetUp() override
    {
        ASSERT_TRUE(app.InitOffscreenGraphics()) << "the staged device library did not load";
        device = app.GetDevice();
        device->HandleSize(W, H);
        material = app.GetGraphics()->CreateMaterial();
        const color4 white(1, 1, 1, 1), black(0, 0, 0, 1);
        material->SetDiffuse(&black);
        material->SetAmbient(&black);
        material->SetSpecular(&black);
        material->SetEmissive(&white);
        material->SetPower(1);
        // A square of side 2 around the origin of the scene, facing +z.
        geometry = new CTestGeometry(&log, "square");
        auto* mesh = new CKvoMesh;
        auto* p = new CKvoTriangleList(device, false);
        const point3 n(0, 0, 1);
        for (const point3& v : {point3(-1, -1, 0), point3(1, -1, 0), point3(1, 1, 0), point3(-1, -1, 0),
                                point3(1, 1, 0), point3(-1, 1, 0)})
            p->AddVertex(sKvoVertex(v, n));
        p->BufferVertices(device);
        mesh->AddPrimitive(p);
        geometry->SetMesh(mesh);
        world = new CKvoWorld(&app, nullptr);
    }
    void TearDown() override
    {
        if (world)
            world->UnRef();
        if (geometry)
            geometry->UnRef();
        delete material;
    }
    void Place(const point3& at)
    {
        auto* shape = new CGlowingShape(geometry, at, material);
        world->GetLayer()->AddChild(shape);
        shape->UnRef();
    }
    // Lit pixels of one frame.
    int Frame()
    {
        CKvoUpdateVisitor visitor;
        world->Traverse(&visitor);
        world->Render(device);
        device->Present(0);
        int w = 0, h = 0;
        device->ReadFrame(nullptr, 0, &w, &h);
        std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
        device->ReadFrame(rgba.data(), static_cast<int>(rgba.size()), &w, &h);
        int lit = 0;
        for (std::size_t i = 0; i < rgba.size(); i += 4)
            lit += rgba[i] > 200 && rgba[i + 1] > 200 && rgba[i + 2] > 200;
        return lit;
    }

    CCallLog log;
    CTestApplication app;
    CKvoDevice* device = nullptr;
    CKvoGraphics::Material* material = nullptr;
    CTestGeometry* geometry = nullptr;
    CKvoWorld* world = nullptr;
};

TEST_F(WorldFrame, TheDefaultCameraSeesTheOrigin)
{
    Place(point3(0, 0, 0));
    world->Realize();
    // Side 2 at distance 10 with a field of view of pi/4 across the 60
    // pixels of height: about 2 / (2 tan(pi/8) 10) of them, squared.
    int lit = Frame();
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 500);
}

TEST_F(WorldFrame, NothingBehindTheViewerIsDrawn)
{
    Place(point3(0, 0, 12));
    world->Realize();
    EXPECT_EQ(Frame(), 0);
}

} // namespace
