/*
 * Runs an OSMesa context that renders into m_pixels, a buffer of four bytes per pixel owned by the
 * object. Create makes the context and buffer, MakeCurrent binds both and records the GL table for
 * the thread, and CopyTopDown reads the image out. OSMesa's binding and the recorded table are
 * changed together on binding and release.
 */
#include "platform/gl/offscreen_context.h"

#include <GL/osmesa.h>

#include <cstring>

// OSMesa's handle, wrapped so that the header needs no OSMesa declarations.
struct CGLOffscreenContext::OsmesaContext {
    OSMesaContext handle;
};

CGLOffscreenContext::~CGLOffscreenContext()
{
    if (m_context) {
        // Unbound before destruction, since OSMesa and the thread's table pointer would otherwise
        // still refer to this object's memory.
        if (OSMesaGetCurrentContext() == m_context->handle) {
            OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
            ZorvGLSetCurrent(nullptr);
        }
        OSMesaDestroyContext(m_context->handle);
        delete m_context;
    }
}

bool CGLOffscreenContext::Create(int width, int height, int depthBits, const CGLOffscreenContext* shareWith)
{
    // A repeated call keeps the existing context and ignores the new size; Resize changes it.
    if (m_context)
        return true;
    OSMesaContext share = shareWith && shareWith->m_context ? shareWith->m_context->handle : nullptr;
    OSMesaContext handle = OSMesaCreateContextExt(OSMESA_RGBA, depthBits, 0, 0, share);
    if (!handle)
        return false;
    m_context = new OsmesaContext{handle};
    m_width = width < 1 ? 1 : width;
    m_height = height < 1 ? 1 : height;
    m_pixels.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
    return true;
}

bool CGLOffscreenContext::MakeCurrent()
{
    if (!m_context)
        return false;
    if (!OSMesaMakeCurrent(m_context->handle, m_pixels.data(), GL_UNSIGNED_BYTE, m_width, m_height))
        return false;
    // The lookups run on the first successful binding; later calls reuse the table.
    if (!m_apiLoaded)
        m_apiLoaded = ZorvLoadGLApi(&m_api, &CGLOffscreenContext::Lookup, nullptr);
    ZorvGLSetCurrent(m_apiLoaded ? &m_api : nullptr);
    return m_apiLoaded;
}

bool CGLOffscreenContext::IsCurrent() const
{
    return m_context && OSMesaGetCurrentContext() == m_context->handle;
}

void CGLOffscreenContext::ReleaseCurrent()
{
    if (m_context && OSMesaGetCurrentContext() == m_context->handle) {
        OSMesaMakeCurrent(nullptr, nullptr, GL_UNSIGNED_BYTE, 0, 0);
        ZorvGLSetCurrent(nullptr);
    }
}

bool CGLOffscreenContext::Resize(int width, int height)
{
    if (!m_context)
        return false;
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (width == m_width && height == m_height)
        return true;
    // Noted before the buffer changes: assign may move the pixels, so a bound context must be
    // given the new address and size at once. An unbound one gets them at the next MakeCurrent.
    // The old image is lost, as assign zeroes everything.
    bool current = OSMesaGetCurrentContext() == m_context->handle;
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(m_width) * m_height * 4, 0);
    if (current)
        return OSMesaMakeCurrent(m_context->handle, m_pixels.data(), GL_UNSIGNED_BYTE, m_width, m_height) != 0;
    return true;
}

std::size_t CGLOffscreenContext::CopyTopDown(unsigned char* out, std::size_t capacity) const
{
    std::size_t row = static_cast<std::size_t>(m_width) * 4;
    std::size_t total = row * m_height;
    if (!out || capacity < total || total == 0)
        return 0;
    // OSMesa stores the bottom row first by default, so rows are copied in reverse: with height 3,
    // output row 0 comes from stored row 2.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(out + row * y, m_pixels.data() + row * (m_height - 1 - y), row);
    return total;
}

void* CGLOffscreenContext::Lookup(const char* name, void*)
{
    return reinterpret_cast<void*>(OSMesaGetProcAddress(name));
}
