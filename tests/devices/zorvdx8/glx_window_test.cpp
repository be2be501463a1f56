// Drawing on an X11 window through GLX. Needs a display (CTest runs it under
// xvfb-run); without one it is skipped.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

#include "engine/render/kvo_camera.h"
#include "engine/render/kvo_primitive.h"
#include "engine/render/kvo_viewport.h"
#include "tests/engine/render/test_application.h"

namespace {

TEST(GlxWindow, DrawsAndReadsBackOnAWindow)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        GTEST_SKIP() << "no X display";
    int screen = DefaultScreen(display);
    // The 96 by 72 size given here is what the viewport and the frame read back must report later.
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 96, 72, 0, 0, 0);
    XMapWindow(display, window);
    // XSync flushes the create and map requests and waits until the server has handled them, so
    // the window exists before its id is handed to the device.
    XSync(display, False);

    {
        // The inner scope destroys the triangle, the camera and the application before the window
        // is destroyed and the display closed.
        CTestApplication app;
        app.SetPlatform(new CKvoPlatform(&app, 0, 0, 0));
        // An X11 window is an integer id, so it is widened to pointer size and carried as the
        // handle; it must not be dereferenced.
        CKvoDevice* device =
            CKvoDevice::CreateDevice(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(window)), &app);
        ASSERT_NE(device, nullptr);
        app.SetDevice(device);
        app.SetGraphics(CKvoGraphics::CreateGraphics(&app));
        // No viewport until the window is measured on the first frame.
        EXPECT_EQ(device->GetViewport(), nullptr);

        CKvoCamera camera(&app, 0, true);
        CKvoTriangleList triangle(device, false);
        triangle.AddVertex(sKvoVertex(point3(-1, -1, 5), point3(0, 0, -1)));
        triangle.AddVertex(sKvoVertex(point3(1, -1, 5), point3(0, 0, -1)));
        triangle.AddVertex(sKvoVertex(point3(0, 1, 5), point3(0, 0, -1)));
        std::vector<unsigned char> frame;
        int w = 0, h = 0;
        device->ReadFrame(nullptr, 0, &w, &h); // asks the device to keep frames
        // The first pass measures the window; the second runs with the viewport already in place.
        for (int pass = 0; pass < 2; ++pass) {
            device->BeginFrame();
            device->BeginScene();
            device->Clear(true, true, 0xFF000000u, 1);
            camera.SetToDevice(device);
            device->SetRenderFlags(0);
            triangle.Render(device);
            device->EndScene();
            device->Present(0);
        }
        ASSERT_NE(device->GetViewport(), nullptr);
        EXPECT_EQ(device->GetViewport()->Width(), 96);
        device->ReadFrame(nullptr, 0, &w, &h);
        ASSERT_EQ(w, 96);
        ASSERT_EQ(h, 72);
        frame.resize(static_cast<std::size_t>(w) * h * 4);
        // The call returns the bytes written: 96 * 72 * 4 = 27648.
        ASSERT_EQ(device->ReadFrame(frame.data(), static_cast<int>(frame.size()), &w, &h), w * h * 4);
        // Pixel (48, 36) starts at byte (36 * 96 + 48) * 4 = 14016.
        const unsigned char* centre = &frame[(static_cast<std::size_t>(h / 2) * w + w / 2) * 4];
        EXPECT_EQ(centre[0], 255);
        const unsigned char* corner = &frame[4];
        EXPECT_EQ(corner[0], 0);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

} // namespace
