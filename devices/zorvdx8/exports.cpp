// The four entry points that the engine looks up by name.
#include "devices/zorvdx8/gl_texture.h"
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

namespace {
// Copies a movie's frames into its texture's picture in memory, on the
// decoding thread; the render thread loads it into OpenGL at the next draw.
class cGLMovieBlitter : public CKvoMovieTextureBlitter {
public:
    cGLMovieBlitter(cGLTexture* texture, int width, int height, int pitch, int bytesPerPixel)
        : m_texture(texture), m_width(width), m_height(height), m_pitch(pitch), m_bytesPerPixel(bytesPerPixel)
    {
        m_texture->Ref();
        m_texture->SetMovieFormat(width, height, bytesPerPixel);
    }
    ~cGLMovieBlitter() override { m_texture->UnRef(); }
    void CopyFrame(const unsigned char* frame) override
    {
        m_texture->SetMovieFrame(m_width, m_height, m_bytesPerPixel, m_pitch, frame);
    }

private:
    cGLTexture* m_texture;
    int m_width, m_height, m_pitch, m_bytesPerPixel;
};
} // namespace

// A copier for one size, pitch and pixel size (3 or 4 bytes); a texture of
// more than 3 bytes a pixel has alpha.
ZORVDX8_EXPORT CKvoMovieTextureBlitter* CreateMovieTextureBlitter(CKvoDevice*, CKvoGraphics::Texture* texture,
                                                                  int width, int height, int pitch, int bytesPerPixel)
{
    auto* gl = dynamic_cast<cGLTexture*>(texture);
    if (!gl || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4) ||
        pitch < width * bytesPerPixel)
        return nullptr;
    try {
        return new cGLMovieBlitter(gl, width, height, pitch, bytesPerPixel);
    } catch (...) {
        return nullptr;
    }
}

// The signatures the engine binds them with.
static_assert(std::is_same_v<decltype(&CreateDevice), KvoCreateDeviceFunction>);
static_assert(std::is_same_v<decltype(&CreateGraphics), KvoCreateGraphicsFunction>);
static_assert(std::is_same_v<decltype(&CreateInput), KvoCreateInputFunction>);
static_assert(std::is_same_v<decltype(&CreateMovieTextureBlitter), KvoCreateMovieTextureBlitterFunction>);
