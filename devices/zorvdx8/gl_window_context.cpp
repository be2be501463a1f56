// The device context on a window: GLX on the X11 window whose id the host
// gave as the window handle. libX11 and libGLX are opened when the first
// window context is made, so that off-screen use needs no display.
#include "devices/zorvdx8/gl_context.h"

#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <GL/glx.h>

#include <cstring>
#include <mutex>

namespace {

// The X11 and GLX entry points, looked up once for the process.
struct sWindowSystem {
    // Set only when every entry below was found; the pointers may be called only then.
    bool loaded = false;
    decltype(&::XOpenDisplay) OpenDisplay = nullptr;
    decltype(&::XCloseDisplay) CloseDisplay = nullptr;
    decltype(&::XGetWindowAttributes) GetWindowAttributes = nullptr;
    decltype(&::XTranslateCoordinates) TranslateCoordinates = nullptr;
    decltype(&::XDefaultRootWindow) RootWindowOf = nullptr;
    decltype(&::XVisualIDFromVisual) VisualIDFromVisual = nullptr;
    decltype(&::XGetVisualInfo) GetVisualInfo = nullptr;
    decltype(&::XFree) Free = nullptr;
    decltype(&::glXGetConfig) GetConfig = nullptr;
    decltype(&::glXCreateContext) CreateContext = nullptr;
    decltype(&::glXDestroyContext) DestroyContext = nullptr;
    decltype(&::glXMakeCurrent) MakeCurrent = nullptr;
    decltype(&::glXGetCurrentContext) GetCurrentContext = nullptr;
    decltype(&::glXSwapBuffers) SwapBuffers = nullptr;
    decltype(&::glXGetProcAddressARB) GetProcAddress = nullptr;
};

template <class F>
bool Bind(void* library, const char* name, F* out)
{
    *out = reinterpret_cast<F>(dlsym(library, name));
    return *out != nullptr;
}

const sWindowSystem& WindowSystem()
{
    static sWindowSystem ws;
    static std::once_flag once;
    // The libraries are never closed, so the pointers stay valid for the life of the process. A
    // failed first try is final: later calls see loaded still false.
    std::call_once(once, [] {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* glx = dlopen("libGLX.so.0", RTLD_NOW | RTLD_LOCAL);
        // libGL also exports the GLX calls, so it stands in where libGLX is absent.
        if (!glx)
            glx = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !glx)
            return;
        ws.loaded = Bind(x11, "XOpenDisplay", &ws.OpenDisplay) && Bind(x11, "XCloseDisplay", &ws.CloseDisplay) &&
                    Bind(x11, "XGetWindowAttributes", &ws.GetWindowAttributes) &&
                    Bind(x11, "XTranslateCoordinates", &ws.TranslateCoordinates) &&
                    Bind(x11, "XDefaultRootWindow", &ws.RootWindowOf) &&
                    Bind(x11, "XVisualIDFromVisual", &ws.VisualIDFromVisual) &&
                    Bind(x11, "XGetVisualInfo", &ws.GetVisualInfo) && Bind(x11, "XFree", &ws.Free) &&
                    Bind(glx, "glXGetConfig", &ws.GetConfig) && Bind(glx, "glXCreateContext", &ws.CreateContext) &&
                    Bind(glx, "glXDestroyContext", &ws.DestroyContext) &&
                    Bind(glx, "glXMakeCurrent", &ws.MakeCurrent) &&
                    Bind(glx, "glXGetCurrentContext", &ws.GetCurrentContext) &&
                    Bind(glx, "glXSwapBuffers", &ws.SwapBuffers) &&
                    Bind(glx, "glXGetProcAddressARB", &ws.GetProcAddress);
    });
    return ws;
}

void* LookupGlx(const char* name, void*)
{
    const sWindowSystem& ws = WindowSystem();
    // Reached only from Create, after MakeCurrent has seen the libraries loaded, so the pointer is
    // set here.
    return reinterpret_cast<void*>(ws.GetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

// Owns an X connection and a GLX context on a window it does not own. Both are made by the first
// MakeCurrent, so the other methods have to cope with their absence; a non-null display or context
// also proves that the libraries were loaded. Calls that draw or read need the context current on
// the calling thread.
class cWindowContext : public cGLContext {
public:
    explicit cWindowContext(unsigned long window) : m_window(window) {}
    ~cWindowContext() override
    {
        const sWindowSystem& ws = WindowSystem();
        // The order matters: the context is let go and destroyed while its display connection is
        // still open. GLX puts off destroying a context that is current.
        if (m_context) {
            if (ws.GetCurrentContext() == m_context)
                ws.MakeCurrent(m_display, 0, nullptr);
            ws.DestroyContext(m_display, m_context);
        }
        if (m_display)
            ws.CloseDisplay(m_display);
    }

    bool MakeCurrent() override
    {
        const sWindowSystem& ws = WindowSystem();
        if (!ws.loaded || !m_window)
            return false;
        if (!m_context && !Create(ws))
            return false;
        return ws.MakeCurrent(m_display, m_window, m_context) != 0;
    }
    void ReleaseCurrent() override
    {
        const sWindowSystem& ws = WindowSystem();
        // Some other context may be current on this thread by now; that one is left alone.
        if (m_context && ws.GetCurrentContext() == m_context)
            ws.MakeCurrent(m_display, 0, nullptr);
    }
    const ZorvGLApi& Api() const override { return m_api; }
    bool Measure(RECT* client, POINT* origin) override
    {
        const sWindowSystem& ws = WindowSystem();
        if (!m_display)
            return false;
        XWindowAttributes attributes;
        if (!ws.GetWindowAttributes(m_display, m_window, &attributes))
            return false;
        int x = 0, y = 0;
        Window child = 0;
        // The window's own corner (0, 0) expressed in root coordinates is its place on the screen.
        ws.TranslateCoordinates(m_display, m_window, ws.RootWindowOf(m_display), 0, 0, &x, &y, &child);
        *client = RECT{0, 0, attributes.width, attributes.height};
        *origin = POINT{x, y};
        return true;
    }
    // The window's size is the window system's; it is measured each frame.
    void Resize(int, int) override {}
    bool Capture(std::vector<unsigned char>* rgba, int* width, int* height) override
    {
        RECT client;
        POINT origin;
        if (!m_context || !Measure(&client, &origin) || client.right < 1 || client.bottom < 1)
            return false;
        int w = client.right, h = client.bottom;
        std::size_t row = static_cast<std::size_t>(w) * 4;
        std::vector<unsigned char> bottomUp(row * h);
        // With double buffering the frame just drawn is in the back buffer, so capture comes
        // before Swap, after which the back buffer's contents are undefined.
        m_api.ReadBuffer(m_doubleBuffered ? GL_BACK : GL_FRONT);
        // Keeps rows tightly packed, as the buffer size assumes: at an alignment of 8 a row of 3
        // pixels would take 16 bytes, not 12.
        m_api.PixelStorei(GL_PACK_ALIGNMENT, 1);
        m_api.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        rgba->resize(row * h);
        // GL gives the bottom row first. For 3 rows, output row 0 comes from input row 2, row 1
        // from row 1 and row 2 from row 0.
        for (int r = 0; r < h; ++r)
            std::memcpy(rgba->data() + row * r, bottomUp.data() + row * (h - 1 - r), row);
        *width = w;
        *height = h;
        return true;
    }
    void Swap() override
    {
        if (!m_context)
            return;
        // A single-buffered window has nothing to swap; flushing sends the pending commands out.
        if (m_doubleBuffered)
            WindowSystem().SwapBuffers(m_display, m_window);
        else
            m_api.Flush();
    }
    bool IsOffscreen() const override { return false; }

private:
    bool Create(const sWindowSystem& ws)
    {
        if (!m_display)
            m_display = ws.OpenDisplay(nullptr);
        if (!m_display)
            return false;
        XWindowAttributes attributes;
        if (!ws.GetWindowAttributes(m_display, m_window, &attributes))
            return false;
        XVisualInfo pattern;
        std::memset(&pattern, 0, sizeof pattern);
        // A GLX context can be made current only on a window with a matching visual, so the
        // window's own visual is looked up instead of choosing one.
        pattern.visualid = ws.VisualIDFromVisual(attributes.visual);
        int count = 0;
        XVisualInfo* visual = ws.GetVisualInfo(m_display, VisualIDMask, &pattern, &count);
        if (!visual)
            return false;
        int usesGL = 0, doubleBuffered = 0;
        ws.GetConfig(m_display, visual, GLX_USE_GL, &usesGL);
        ws.GetConfig(m_display, visual, GLX_DOUBLEBUFFER, &doubleBuffered);
        if (usesGL)
            m_context = ws.CreateContext(m_display, visual, nullptr, True);
        // Freed before the test so that both outcomes release the list.
        ws.Free(visual);
        if (!m_context)
            return false;
        m_doubleBuffered = doubleBuffered != 0;
        // The entry points are looked up with the context current. If either step fails the
        // context is undone, so that once Create returns, a non-null m_context means a loaded
        // m_api. The display stays open for the next try.
        if (!ws.MakeCurrent(m_display, m_window, m_context) || !ZorvLoadGLApi(&m_api, &LookupGlx, nullptr)) {
            ws.MakeCurrent(m_display, 0, nullptr);
            ws.DestroyContext(m_display, m_context);
            m_context = nullptr;
            return false;
        }
        return true;
    }

    Window m_window;
    Display* m_display = nullptr;
    GLXContext m_context = nullptr;
    bool m_doubleBuffered = false;
    ZorvGLApi m_api;
};

} // namespace

std::unique_ptr<cGLContext> MakeWindowContext(unsigned long window)
{
    // Opens nothing yet: a missing library, display or window shows up as false from the first
    // MakeCurrent.
    return std::make_unique<cWindowContext>(window);
}
