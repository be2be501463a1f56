// The small members of the engine's exported classes, used as an outside
// client uses them: through the installed headers and libzorvcore alone,
// protected ones from derived classes.
#include <gtest/gtest.h>

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/host/kvo_context_menu.h"
#include "engine/nodes/kvo_viewpoint.h"
#include "engine/render/kvo_camera.h"
#include "engine/render/render_thread.h"
#include "tests/engine/render/recording_device.h"
#include "tests/engine/render/test_application.h"

namespace {

// Sets small pieces of state on the application, window, render thread, device, camera, viewpoint
// and menu classes and reads them back. The derived classes here open up protected members by
// forwarding to the base or reading its fields, so the checks run the engine's own code. Each test
// builds its own application, and no state passes from one test to the next. Within a test the
// steps build on each other, as with the mouse buttons, where a release is checked against the
// presses before it.
class CMouseApp : public CTestApplication {
public:
    int Buttons() const { return m_mouseButtons; }
};

class CPacedThread : public cRenderThread {
public:
    using cRenderThread::cRenderThread;
    // The state comes as a plain number and is cast, so the test can walk through the values
    // without naming them.
    unsigned long SleepFor(int state) { return CalcSleepTime(static_cast<eKvoSimState>(state)); }
};

class CLightsDevice : public CRecordingDevice {
public:
    using CRecordingDevice::CRecordingDevice;
    void Grow(int index) { AllocActiveLight(index); }
    std::size_t Count() const { return m_activeLights.size(); }
    // True as soon as one entry is on; an empty list gives false.
    bool Any() const
    {
        for (auto on : m_activeLights)
            if (on)
                return true;
        return false;
    }
};

class COffsetViewpoint : public CKvoViewpoint {
public:
    void Put(const point3D& p, const point3D& d, const point3D& u) { SetUserOffsets(p, d, u); }
    void Take(point3D* p, point3D* d, point3D* u) const { GetUserOffsets(p, d, u); }
};

TEST(InlineInterface, ApplicationState)
{
    CMouseApp app;
    app.HandleMouseDown(1, 10, 20);
    app.HandleMouseDown(2, 11, 21);
    // Buttons are kept as a bit mask: 1 and 2 held together give 3, and releasing 1 leaves 2.
    EXPECT_EQ(app.Buttons(), 3);
    app.HandleMouseUp(1, 50, 60);
    EXPECT_EQ(app.Buttons(), 2);
    EXPECT_EQ(app.MouseX(), 11); // the release keeps the last position
    EXPECT_EQ(app.MouseY(), 21);

    app.Pause();
    EXPECT_TRUE(app.Paused());
    app.UnPause();
    EXPECT_FALSE(app.Paused());
    EXPECT_FALSE(app.PausedForResize());

    EXPECT_EQ(app.GetSound(), nullptr);
    // Only the address matters here: it is stored and compared, and no sound layer exists behind
    // it. It has to be taken out again before the application goes.
    auto* sound = reinterpret_cast<cSoundLayer*>(&app);
    app.SetSound(sound);
    EXPECT_EQ(app.GetSound(), sound);
    app.SetSound(nullptr); // the application owns its sound layer
    EXPECT_EQ(app.GetBackgroundColor(), 0u);
    app.SetBackgroundColor(0xFF102030u);
    EXPECT_EQ(app.GetBackgroundColor(), 0xFF102030u);
    EXPECT_EQ(app.GetPickManager(), nullptr); // no world runs
    app.SetNavigation(0);
    EXPECT_EQ(app.GetNavigation(), 0);
    EXPECT_TRUE(app.GetCachedTextureData().empty());
    EXPECT_TRUE(app.GetCachedTextures().empty());
    EXPECT_TRUE(app.GetCachedCubeTextures().empty());

    cWindow window(&app, 64, 48, "w");
    // Nothing is called between building the window and these checks, so the constructor itself
    // must make it the main window and active.
    EXPECT_EQ(window.GetApplication(), &app);
    EXPECT_EQ(app.MainWindow(), &window);
    EXPECT_EQ(window.IsActive(), 1);
}

TEST(InlineInterface, RenderThreadPace)
{
    CTestApplication app;
    CPacedThread thread(&app);
    // States 0 and 3 share the shortest sleep, 16; state 2 has the longest.
    EXPECT_EQ(thread.SleepFor(0), 16u);
    EXPECT_EQ(thread.SleepFor(1), 33u);
    EXPECT_EQ(thread.SleepFor(2), 1000u);
    EXPECT_EQ(thread.SleepFor(3), 16u);
}

TEST(InlineInterface, DeviceCameraViewpointAndMenu)
{
    // The device keeps a pointer to the log, so the log is declared before the application and is
    // destroyed after it.
    CCallLog log;
    CTestApplication app;
    auto* device = new CLightsDevice(&app, &log);
    app.SetDevice(device);
    // The argument is an index, not a count: index 5 needs 6 entries, and the new ones start off.
    device->Grow(5);
    EXPECT_EQ(device->Count(), 6u);
    EXPECT_FALSE(device->Any());
    // Index 2 already has its entry, so the list stays at 6 and does not shrink.
    device->Grow(2);
    EXPECT_EQ(device->Count(), 6u);

    CKvoCamera camera(&app, 0, true);
    camera.SetFieldOfView(0.5f);
    camera.SetPosition(point3(1, 2, 3));
    float fov = 0;
    point3 position;
    camera.GetFieldOfView(&fov);
    camera.GetPosition(&position);
    EXPECT_FLOAT_EQ(fov, 0.5f);
    EXPECT_EQ(position, point3(1, 2, 3));
    // A perspective camera still writes all six values, and answers false.
    float params[6] = {7, 7, 7, 7, 7, 7};
    // The order in the array is X0, X1, Y0, Y1, Z0, Z1. The 7s put in beforehand make an entry
    // left unwritten show up.
    EXPECT_FALSE(camera.GetOrthoParams(params));
    EXPECT_EQ(params[0], camera.GetOrthoX0());
    EXPECT_EQ(params[1], camera.GetOrthoX1());
    EXPECT_EQ(params[2], camera.GetOrthoY0());
    EXPECT_EQ(params[3], camera.GetOrthoY1());
    EXPECT_EQ(params[4], camera.GetOrthoZ0());
    EXPECT_EQ(params[5], camera.GetOrthoZ1());

    COffsetViewpoint* viewpoint = new COffsetViewpoint;
    viewpoint->Put(point3D(1, 2, 3), point3D(0, 0, -1), point3D(0, 1, 0));
    point3D p, d, u;
    viewpoint->Take(&p, &d, &u);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.z, 3);
    // The direction and up vectors differ in y and z, so a swap of the two would fail here.
    EXPECT_EQ(d.z, -1);
    EXPECT_EQ(u.y, 1);
    KvoNodeObject(viewpoint)->UnRef();

    sKvoMenu menu;
    // The context keeps the menu's address, so the menu is declared first and outlives it.
    CKvoContextMenu context(nullptr, &menu);
    EXPECT_EQ(context.GetMenuHandle(), &menu);
}

} // namespace
