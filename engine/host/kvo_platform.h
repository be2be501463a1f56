// Loads the graphics-device library once per application and binds its four
// factory functions. The library is looked for only in the folder of the
// engine's own module, by an absolute path; a missing library or entry point
// leaves that entry point null, and the operation that needs it answers null.
#pragma once

#include "engine/core/kvo_allocator.h"
#include "engine/render/kvo_graphics.h"
#include "platform/mfc/wintypes.h"

class cApplication;
class cInputLayer;
class CKvoDevice;

// The library's exports, by the names "CreateDevice", "CreateGraphics",
// "CreateInput" and "CreateMovieTextureBlitter". On Linux a window handle
// given to CreateDevice is the X11 window id of the drawing area; a null
// handle asks for an off-screen device.
extern "C" {
using KvoCreateDeviceFunction = CKvoDevice* (*)(HWND window, cApplication* app);
using KvoCreateGraphicsFunction = CKvoGraphics* (*)(cApplication* app);
using KvoCreateInputFunction = cInputLayer* (*)(cApplication* app, HINSTANCE instance, HWND window, bool flag1,
                                                bool flag2, bool flag3);
using KvoCreateMovieTextureBlitterFunction = CKvoMovieTextureBlitter* (*)(CKvoDevice* device, CKvoGraphics::Texture* texture,
                                                                          int width, int height, int pitch,
                                                                          int bytesPerPixel);
}

class KVO_API CKvoPlatform : public CKvoAllocated {
public:
    // The file name of the device library.
    static constexpr const char* kLibraryName = "libzorvdx8.so";
    // The longest path (with its terminating zero) the loader accepts.
    static constexpr int kPathCapacity = 2048;

    // Loads the library from the engine module's folder. The flag and the
    // DirectX version numbers are not used.
    CKvoPlatform(cApplication* app, int flag, int directXMajor, int directXMinor);
    // Loads the library file at the absolute path; a relative path, or a
    // path of kPathCapacity characters or more, loads nothing.
    CKvoPlatform(cApplication* app, const char* libraryPath);
    // Does not unload the library: objects it made may still be alive.
    virtual ~CKvoPlatform();
    CKvoPlatform(const CKvoPlatform&) = delete;
    CKvoPlatform& operator=(const CKvoPlatform&) = delete;

    virtual CKvoDevice* CreateDevice(HWND window, cApplication* app);
    virtual CKvoGraphics* CreateGraphics(cApplication* app);
    virtual cInputLayer* CreateInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2,
                                     bool flag3);
    virtual CKvoMovieTextureBlitter* CreateMovieTextureBlitter(CKvoDevice* device, CKvoGraphics::Texture* texture, int width,
                                                               int height, int pitch, int bytesPerPixel);

    // Whether the library was loaded, and the path it was looked for at
    // (empty when no path could be formed).
    bool IsLoaded() const { return m_module != nullptr; }
    const char* GetLibraryPath() const { return m_path; }

    // The path of the device library beside the module at modulePath: its
    // text up to the last '/' followed by kLibraryName, written into out
    // (capacity characters with the zero). False when the path has no '/',
    // or the result does not fit.
    static bool LibraryPathBeside(const char* modulePath, char* out, int capacity);

private:
    void Load(const char* path);

    cApplication* m_app;
    void* m_module = nullptr;
    KvoCreateDeviceFunction m_createDevice = nullptr;
    KvoCreateGraphicsFunction m_createGraphics = nullptr;
    KvoCreateInputFunction m_createInput = nullptr;
    KvoCreateMovieTextureBlitterFunction m_createMovieTextureBlitter = nullptr;
    char m_path[kPathCapacity] = {};
};
