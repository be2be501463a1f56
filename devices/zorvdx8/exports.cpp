// The four entry points that the engine looks up by name.
#include "devices/zorvdx8/gl_device.h"
#include "devices/zorvdx8/gl_graphics.h"
#include "devices/zorvdx8/gl_input.h"
#include "engine/host/kvo_platform.h"

#include <type_traits>

#define ZORVDX8_EXPORT extern "C" __attribute__((visibility("default")))

// A non-null window is an X11 window id; null makes an off-screen device.
// No OpenGL call is made here: the context is made current by the first
// frame, on the thread that draws.
ZORVDX8_EXPORT CKvoDevice* CreateDevice(HWND window, cApplication* app)
{
    try {
        return new cGLDevice(window, app);
    } catch (...) {
        return nullptr;
    }
}

ZORVDX8_EXPORT CKvoGraphics* CreateGraphics(cApplication* app)
{
    try {
        return new cGLGraphics(app);
    } catch (...) {
        return nullptr;
    }
}

// The input layer makes itself the application's.
ZORVDX8_EXPORT cInputLayer* CreateInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2,
                                        bool flag3)
{
    if (!app)
        return nullptr;
    try {
        return new cGLInput(app, instance, window, flag1, flag2, flag3);
    } catch (...) {
        return nullptr;
    }
}

// Movie frames come with the library's texture support.
ZORVDX8_EXPORT CKvoMovieTextureBlitter* CreateMovieTextureBlitter(CKvoDevice*, CKvoGraphics::Texture*, int, int,
                                                                  int, int)
{
    return nullptr;
}

// The signatures the engine binds them with.
static_assert(std::is_same_v<decltype(&CreateDevice), KvoCreateDeviceFunction>);
static_assert(std::is_same_v<decltype(&CreateGraphics), KvoCreateGraphicsFunction>);
static_assert(std::is_same_v<decltype(&CreateInput), KvoCreateInputFunction>);
static_assert(std::is_same_v<decltype(&CreateMovieTextureBlitter), KvoCreateMovieTextureBlitterFunction>);
