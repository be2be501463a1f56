// OpenGL is called only on the thread that owns the context: calls made on
// another thread store their values and issue no GL call there; the owning
// thread applies them at its next frame.
#include <gtest/gtest.h>

#include <thread>

#include "offscreen_fixture.h"
#include "platform/gl/gl_thread_check.h"

namespace {

class GLThread : public OffscreenFixture {};

TEST_F(GLThread, CallsFromASecondThreadIssueNoGLCall)
{
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    unsigned long before = ZorvGLCallsOnThisThread();
    Frame([&] { DrawLit(t); }); // this thread now owns the context
    EXPECT_GT(ZorvGLCallsOnThisThread(), before);
    ASSERT_GT(At(W / 2, H / 2).r, 150);

    unsigned long otherCalls = 1;
    std::unique_ptr<CKvoPrimitive> made;
    std::thread other([&] {
        unsigned long start = ZorvGLCallsOnThisThread();
        // The frame bracket, drawing and state, as a thread that does not
        // own the context would send them.
        device->BeginFrame();
        device->BeginScene();
        device->Clear(true, true, 0xFFFF0000u, 1);
        matrix4 right = matrix4::Translation(point3(1, 0, 0));
        device->SetWorldMatrix(&right);
        device->SetMaterial(material);
        device->SetRenderFlags(8);
        device->EnableAlphaBlend(false);
        device->EnableFog(false);
        CKvoGraphics::Light* light = graphics->CreateLight(eKvoLightDirectional);
        device->SetLight(7, light);
        device->SetLightEnable(7, false);
        delete light;
        device->HandleSize(100, 80);
        device->Reset();
        t->Render(device);
        device->DrawText(0, 0, 0xFFFFFFFFu, "text");
        graphics->DrawBoxAxes(device, nullptr, 0);
        device->EndScene();
        device->Present(0);
        // Objects made here are uploaded lazily by the owning thread.
        made = std::make_unique<CKvoTriangleList>(device, false);
        made->AddVertex(sKvoVertex(point3(-1, -1, 5), point3(0, 0, -1)));
        made->AddVertex(sKvoVertex(point3(1, -1, 5), point3(0, 0, -1)));
        made->AddVertex(sKvoVertex(point3(0, 1, 5), point3(0, 0, -1)));
        made->BufferVertices(device);
        made->Render(device);
        int w = 0, h = 0;
        device->ReadFrame(nullptr, 0, &w, &h);
        otherCalls = ZorvGLCallsOnThisThread() - start;
    });
    other.join();
    EXPECT_EQ(otherCalls, 0u);

    // The owning thread takes the new size and the stored world matrix: the
    // triangle made on the other thread shows, moved right by one unit.
    device->BeginFrame();
    device->BeginScene();
    device->Clear(true, true, 0xFF000000u, 1);
    camera->SetToDevice(device);
    device->EnableLighting(true);
    made->Render(device);
    device->EndScene();
    device->Present(0);
    int w = 0, h = 0;
    device->ReadFrame(nullptr, 0, &w, &h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    frame.assign(static_cast<std::size_t>(w) * h * 4, 0);
    frameWidth = w;
    frameHeight = h;
    device->ReadFrame(frame.data(), static_cast<int>(frame.size()), &w, &h);
    // One unit at depth 5 is 0.2 / tan(fov / 2) of the half-height.
    int shift = static_cast<int>(0.2 / std::tan(camera->GetFieldOfView() / 2) * 40);
    EXPECT_GT(At(50 + shift, 45).r, 150);
    EXPECT_EQ(At(50 - shift, 45).r, 0);
}

} // namespace
