// An off-screen OpenGL context over OSMesa: it draws into a colour buffer in
// memory (RGBA, 8 bits a channel, with a depth buffer), so pictures can be
// rendered and read back without a display.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/gl/gl_api.h"

class CGLOffscreenContext {
public:
    CGLOffscreenContext() = default;
    ~CGLOffscreenContext();
    CGLOffscreenContext(const CGLOffscreenContext&) = delete;
    CGLOffscreenContext& operator=(const CGLOffscreenContext&) = delete;

    // Makes the context with a buffer of the size (each side at least 1) and
    // a depth buffer of depthBits. With shareWith (a made context), display
    // lists and texture objects are shared with that context and every
    // context that shares with it. Touches no GL state; false when OSMesa
    // cannot make a context.
    bool Create(int width, int height, int depthBits = 24, const CGLOffscreenContext* shareWith = nullptr);
    bool IsCreated() const { return m_context != nullptr; }

    // Binds the context and its buffer to the calling thread and, on the first
    // call, fills the entry-point table. The calling thread then owns it.
    bool MakeCurrent();
    // Unbinds the context from the calling thread when it is current there.
    void ReleaseCurrent();
    // Whether this context is the one current on the calling thread.
    bool IsCurrent() const;
    // Gives the buffer a new size (kept contents are undefined); rebinds the
    // context when it is current on the calling thread.
    bool Resize(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The entry points (valid after the first MakeCurrent).
    const ZorvGLApi& Api() const { return m_api; }

    // The buffer's pixels as drawn (bottom row first, RGBA).
    const unsigned char* Pixels() const { return m_pixels.data(); }
    // Copies the picture into out, top row first, RGBA; answers the bytes
    // written (0 when out holds fewer than width * height * 4 bytes).
    std::size_t CopyTopDown(unsigned char* out, std::size_t capacity) const;

    // The OSMesa lookup in ZorvGLProcLookup form.
    static void* Lookup(const char* name, void* user);

private:
    struct OsmesaContext;
    OsmesaContext* m_context = nullptr;
    std::vector<unsigned char> m_pixels;
    int m_width = 0;
    int m_height = 0;
    bool m_apiLoaded = false;
    ZorvGLApi m_api;
};
