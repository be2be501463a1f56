// A player-like set-up for drawing off screen through the staged device
// library: an application whose platform loads libzorvdx8.so from the
// engine's folder, an off-screen device, a camera, and helpers that make
// primitives and read pixels of the shown frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_viewport.h"
#include "tests/engine/render/test_application.h"

struct sPixel {
    int r, g, b;
};

class OffscreenFixture : public ::testing::Test {
protected:
    static constexpr int W = 80;
    static constexpr int H = 60;

    void SetUp() override
    {
        ASSERT_TRUE(app.InitOffscreenGraphics()) << "the staged device library did not load";
        device = app.GetDevice();
        graphics = app.GetGraphics();
        device->HandleSize(W, H);
        camera = std::make_unique<CKvoCamera>(&app, 100, true);
        material = graphics->CreateMaterial();
        SetMaterial(color4(0.8f, 0.4f, 0.2f, 1));
    }
    void TearDown() override
    {
        primitives.clear();
        camera.reset();
        delete material;
    }

    void SetMaterial(const color4& diffuse)
    {
        const color4 black(0, 0, 0, 1);
        material->SetDiffuse(&diffuse);
        material->SetAmbient(&black);
        material->SetSpecular(&black);
        material->SetEmissive(&black);
        material->SetPower(1);
    }

    // A triangle with one normal for all corners.
    CKvoPrimitive* Triangle(point3 a, point3 b, point3 c, point3 normal = point3(0, 0, -1))
    {
        auto p = std::make_unique<CKvoTriangleList>(device, false);
        p->AddVertex(sKvoVertex(a, normal));
        p->AddVertex(sKvoVertex(b, normal));
        p->AddVertex(sKvoVertex(c, normal));
        p->BufferVertices(device);
        primitives.push_back(std::move(p));
        return primitives.back().get();
    }

    // One frame: the frame bracket, a black clear, the camera, then draw.
    void Frame(const std::function<void()>& draw)
    {
        device->BeginFrame();
        device->BeginScene();
        device->Clear(true, true, 0xFF000000u, 1.0f);
        device->ClearLights();
        camera->SetToDevice(device);
        device->EnableLighting(true);
        matrix4 identity = matrix4::Identity;
        device->SetWorldMatrix(&identity);
        if (draw)
            draw();
        device->EndScene();
        device->Present(0);
        int w = 0, h = 0;
        device->ReadFrame(nullptr, 0, &w, &h);
        frame.assign(static_cast<std::size_t>(w) * h * 4, 0);
        frameWidth = w;
        frameHeight = h;
        device->ReadFrame(frame.data(), static_cast<int>(frame.size()), &w, &h);
    }

    // Draws a primitive lit with the material (render flags 8).
    void DrawLit(CKvoPrimitive* p)
    {
        device->SetMaterial(material);
        device->SetRenderFlags(8);
        p->Render(device);
    }

    // Pixel (x, y) from the top-left corner of the shown frame.
    sPixel At(int x, int y) const
    {
        const unsigned char* p = &frame[(static_cast<std::size_t>(y) * frameWidth + x) * 4];
        return sPixel{p[0], p[1], p[2]};
    }
    int CountNonBlack() const
    {
        int n = 0;
        for (int y = 0; y < frameHeight; ++y)
            for (int x = 0; x < frameWidth; ++x) {
                sPixel p = At(x, y);
                n += (p.r | p.g | p.b) != 0;
            }
        return n;
    }

    CTestApplication app;
    CKvoDevice* device = nullptr;
    CKvoGraphics* graphics = nullptr;
    std::unique_ptr<CKvoCamera> camera;
    CKvoGraphics::Material* material = nullptr;
    std::vector<std::unique_ptr<CKvoPrimitive>> primitives;
    std::vector<unsigned char> frame;
    int frameWidth = 0;
    int frameHeight = 0;
};
