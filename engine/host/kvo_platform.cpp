/*
 * Finds the device library beside the engine's own module, opens it and forwards each Create call
 * to the matching export. Both constructors end in Load, which fills m_path, m_module and the four
 * function pointers. A failure at any step throws nothing and leaves the remaining pointers null,
 * which the Create methods test on each call.
 */
#include "engine/host/kvo_platform.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "platform/win/folders.h"

namespace {

// An address inside the engine library, to find the library's own file.
void EngineModuleMarker() {}

} // namespace

CKvoPlatform::CKvoPlatform(cApplication* app, int, int, int) : m_app(app)
{
    // The marker's address lies in this module, so the lookup gives the engine's file and not the
    // program that loaded it.
    std::string module = ZorvModulePathOf(reinterpret_cast<const void*>(&EngineModuleMarker));
    char path[kPathCapacity];
    if (!module.empty() && LibraryPathBeside(module.c_str(), path, kPathCapacity))
        Load(path);
}

CKvoPlatform::CKvoPlatform(cApplication* app, const char* libraryPath) : m_app(app)
{
    if (libraryPath)
        Load(libraryPath);
}

CKvoPlatform::~CKvoPlatform() = default;

bool CKvoPlatform::LibraryPathBeside(const char* modulePath, char* out, int capacity)
{
    if (!modulePath || !out || capacity <= 0)
        return false;
    const char* slash = std::strrchr(modulePath, '/');
    if (!slash)
        return false;
    // The count includes the slash. For "/a/b.so" it is 3; with the 13 characters of kLibraryName
    // and the zero, 17 are needed, so a capacity of 16 gives false.
    std::size_t folder = static_cast<std::size_t>(slash - modulePath) + 1;
    std::size_t name = std::strlen(kLibraryName);
    if (folder + name + 1 > static_cast<std::size_t>(capacity))
        return false;
    std::memcpy(out, modulePath, folder);
    std::memcpy(out + folder, kLibraryName, name + 1);
    return true;
}

void CKvoPlatform::Load(const char* path)
{
    std::size_t length = std::strlen(path);
    // Only an absolute path: a bare or relative name would make the loader
    // search folders the engine does not control.
    if (path[0] != '/' || length >= static_cast<std::size_t>(kPathCapacity))
        return;
    // Stored before the load is tried, so GetLibraryPath tells where the library was looked for
    // even when dlopen fails.
    std::memcpy(m_path, path, length + 1);
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // and not a later call. RTLD_LOCAL keeps its symbols from libraries loaded afterwards.
    m_module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!m_module) {
        // dlerror clears its message when read, so it is called once and its result kept.
        const char* why = dlerror();
        std::string line = std::string("Cannot load the graphics-device library ") + path + ": " +
                           (why ? why : "unknown error") + "\n";
        KvoDebugOutput(line.c_str());
        return;
    }
    // dlsym gives null for an export that is missing, so one absent function disables its own
    // Create method and not the others.
    m_createDevice = reinterpret_cast<KvoCreateDeviceFunction>(dlsym(m_module, "CreateDevice"));
    m_createGraphics = reinterpret_cast<KvoCreateGraphicsFunction>(dlsym(m_module, "CreateGraphics"));
    m_createInput = reinterpret_cast<KvoCreateInputFunction>(dlsym(m_module, "CreateInput"));
    m_createMovieTextureBlitter =
        reinterpret_cast<KvoCreateMovieTextureBlitterFunction>(dlsym(m_module, "CreateMovieTextureBlitter"));
}

CKvoDevice* CKvoPlatform::CreateDevice(HWND window, cApplication* app)
{
    // The application passed on is the caller's argument, not m_app.
    return m_createDevice ? m_createDevice(window, app) : nullptr;
}

CKvoGraphics* CKvoPlatform::CreateGraphics(cApplication* app)
{
    return m_createGraphics ? m_createGraphics(app) : nullptr;
}

cInputLayer* CKvoPlatform::CreateInput(cApplication* app, HINSTANCE instance, HWND window, bool flag1, bool flag2,
                                       bool flag3)
{
    return m_createInput ? m_createInput(app, instance, window, flag1, flag2, flag3) : nullptr;
}

CKvoMovieTextureBlitter* CKvoPlatform::CreateMovieTextureBlitter(CKvoDevice* device, CKvoGraphics::Texture* texture, int width,
                                                                 int height, int pitch, int bytesPerPixel)
{
    return m_createMovieTextureBlitter
               ? m_createMovieTextureBlitter(device, texture, width, height, pitch, bytesPerPixel)
               : nullptr;
}
