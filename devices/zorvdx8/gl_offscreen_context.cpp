// The device context off screen: OSMesa draws into memory.
#include "devices/zorvdx8/gl_context.h"

#include "platform/gl/offscreen_context.h"

cGLContext::~cGLContext() = default;

namespace {

// Keeps the wanted size apart from the memory context, which is created only at the first
// MakeCurrent; until then Resize merely changes the size it will be created with.
class cOffscreenContext : public cGLContext {
public:
    cOffscreenContext(int width, int height) : m_width(width), m_height(height) {}

    bool MakeCurrent() override
    {
        // If creation fails, nothing is made current and the caller gets false.
        if (!m_context.IsCreated() && !m_context.Create(m_width, m_height))
            return false;
        return m_context.MakeCurrent();
    }
    void ReleaseCurrent() override { m_context.ReleaseCurrent(); }
    const ZorvGLApi& Api() const override { return m_context.Api(); }
    bool Measure(RECT* client, POINT* origin) override
    {
        *client = RECT{0, 0, m_width, m_height};
        *origin = POINT{0, 0};
        return true;
    }
    void Resize(int width, int height) override
    {
        // Sides below 1 become 1, so Resize(0, 480) gives 1 x 480.
        m_width = width < 1 ? 1 : width;
        m_height = height < 1 ? 1 : height;
        if (m_context.IsCreated())
            m_context.Resize(m_width, m_height);
    }
    bool Capture(std::vector<unsigned char>* rgba, int* width, int* height) override
    {
        if (!m_context.IsCreated())
            return false;
        // Four bytes a pixel: 640 x 480 needs 1,228,800 bytes. The cast comes first so that the
        // product is computed in std::size_t, not in int.
        rgba->resize(static_cast<std::size_t>(m_context.Width()) * m_context.Height() * 4);
        *width = m_context.Width();
        *height = m_context.Height();
        // The buffer and the size are already set when the copy fails, so the caller must go by
        // the result.
        return m_context.CopyTopDown(rgba->data(), rgba->size()) != 0;
    }
    void Swap() override {}
    bool IsOffscreen() const override { return true; }

private:
    CGLOffscreenContext m_context;
    int m_width;
    int m_height;
};

} // namespace

std::unique_ptr<cGLContext> MakeOffscreenContext(int width, int height)
{
    // The constructor stores the size unchecked, so the lower bound of 1 is applied here.
    return std::make_unique<cOffscreenContext>(width < 1 ? 1 : width, height < 1 ? 1 : height);
}
