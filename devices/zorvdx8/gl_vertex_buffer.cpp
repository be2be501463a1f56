/*
 * Draws one primitive through OpenGL, either from a copy of its lists or straight from the
 * primitive. Lit primitives are copied: CopyFromPrimitive fills the vectors, RenderLit hands them
 * to buffer objects when the context has them, and later draws reuse the result until Update marks
 * it stale. Unlit ones are read afresh in RenderUnlit. Both ways share the device's record of
 * whose arrays are set up, so each must update it after changing the GL bindings. m_mutex guards
 * the copy between loading and lit drawing.
 */
#include "devices/zorvdx8/gl_vertex_buffer.h"

#include <cstdint>
#include <atomic>
#include <cstddef>

namespace {

// Counted up before use, so the first number given out is 1 and 0 stays free to mean that no
// buffer's arrays are set up.
std::atomic<std::uint64_t> g_bindings{0};

GLenum ModeOf(eKvoPrimitiveType type)
{
    switch (type) {
    case eKvoTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case eKvoTriangleFan:
        return GL_TRIANGLE_FAN;
    case eKvoPolyLine:
        return GL_LINE_STRIP;
    case eKvoPointList:
        return GL_POINTS;
    default:
        return GL_TRIANGLES;
    }
}

// 0xAARRGGBB held as bytes B, G, R, A becomes bytes R, G, B, A.
std::uint32_t SwapRedBlue(std::uint32_t argb)
{
    // Green and alpha stay put while the outer two colours trade places: 0xFF102030 becomes
    // 0xFF302010. Swapping twice gives the first value back.
    return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16);
}

// An empty list passes, which is how primitives without indices stay drawable. With 4 vertices
// index 3 passes and index 4 fails.
template <class Indices>
bool IndicesInRange(const Indices& indices, std::size_t vertexCount)
{
    for (std::uint16_t i : indices)
        if (i >= vertexCount)
            return false;
    return true;
}

// With a buffer bound the base is null and the result is a byte offset into
// the buffer, so the sum is taken on integers, not on a pointer.
const void* Offset(const void* base, std::size_t offset)
{
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(base) + offset);
}

} // namespace

cGLVertexBuffer::cGLVertexBuffer(CKvoPrimitive* primitive) : m_primitive(primitive) {}

cGLVertexBuffer::~cGLVertexBuffer()
{
    ReleaseNames(nullptr);
}

void cGLVertexBuffer::ReleaseNames(cGLDevice* device)
{
    if (!m_names[0] && !m_names[1])
        return;
    // Buffer names mean something only in the context that made them; the serial check keeps a
    // name from deleting another device's buffer that happens to have the same number.
    if (device && device->Serial() == m_deviceSerial && device->OnGLThread()) {
        device->GL().DeleteBuffers(2, m_names);
    } else if (m_garbage) {
        std::lock_guard<std::mutex> guard(m_garbage->mutex);
        // Once the context is gone there is nothing left to delete, so the names are just
        // forgotten.
        if (m_garbage->contextAlive)
            m_garbage->buffers.insert(m_garbage->buffers.end(), std::begin(m_names), std::end(m_names));
    }
    m_names[0] = m_names[1] = 0;
    m_uploaded = false;
}

void cGLVertexBuffer::CopyFromPrimitive()
{
    const CKvoVertexList* vertices = m_primitive->GetVertices();
    m_vertices.assign(vertices->begin(), vertices->end());
    m_indices.clear();
    if (m_primitive->IsIndexed()) {
        const CKvoIndexList* indices = m_primitive->GetIndices();
        m_indices.assign(indices->begin(), indices->end());
    }
    // Checked once per copy, so draws from the copy need not walk the indices again.
    m_drawable = IndicesInRange(m_indices, m_vertices.size());
    if (!m_bgraCopy)
        for (sKvoVertex& v : m_vertices)
            v.diffuse = SwapRedBlue(v.diffuse);
    // The counts outlive the vectors, which RenderLit empties after an upload.
    m_vertexCount = m_vertices.size();
    m_indexCount = m_indices.size();
    m_copied = true;
    m_stale = false;
    // The names, if any, are kept; clearing this makes the next lit draw refill the same buffer
    // objects.
    m_uploaded = false;
}

int cGLVertexBuffer::BufferVertices(CKvoDevice*)
{
    if (!m_primitive || !m_primitive->IsLit())
        return 0;
    std::lock_guard<std::mutex> guard(m_mutex);
    CopyFromPrimitive();
    return 0;
}

void cGLVertexBuffer::Update()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_stale = true;
}

void cGLVertexBuffer::Render(CKvoDevice* device)
{
    auto* ours = dynamic_cast<cGLDevice*>(device);
    // Drawing happens only on the thread that owns the device's context.
    if (!ours || !ours->OnGLThread() || !m_primitive)
        return;
    if (m_primitive->IsLit())
        RenderLit(*ours);
    else
        RenderUnlit(*ours);
}

void cGLVertexBuffer::RenderLit(cGLDevice& device)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    if (device.Serial() != m_deviceSerial) {
        ReleaseNames(nullptr);
        m_deviceSerial = device.Serial();
        m_garbage = device.Garbage();
        // The vectors may have been emptied into the old device's buffers, so the data must come
        // from the primitive again.
        m_copied = false;
    }
    if (m_bgraCopy != device.HasBgraColors()) {
        m_bgraCopy = device.HasBgraColors();
        m_copied = false;
    }
    if (!m_copied || m_stale)
        CopyFromPrimitive();
    if (!m_drawable || m_vertexCount == 0)
        return;
    const ZorvGLApi& gl = device.GL();
    bool objects = gl.HasBufferObjects();
    if (objects && !m_uploaded) {
        if (!m_names[0])
            gl.GenBuffers(2, m_names);
        gl.BindBuffer(GL_ARRAY_BUFFER, m_names[0]);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(sKvoVertex)),
                      m_vertices.data(), GL_STATIC_DRAW);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_names[1]);
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_indices.size() * sizeof(std::uint16_t)),
                      m_indices.data(), GL_STATIC_DRAW);
        m_uploaded = true;
        m_binding = ++g_bindings;
        // The binds above replaced whatever buffer the device remembered, so its record is cleared
        // and the pointers below are set again.
        device.SetBoundBinding(0);
        // The buffer objects hold the data now; the copy is made again when
        // the primitive goes stale.
        std::vector<sKvoVertex>().swap(m_vertices);
        std::vector<std::uint16_t>().swap(m_indices);
    } else if (!objects && !m_uploaded) {
        m_uploaded = true;
        // Without buffer objects GL reads the vectors themselves, and a new copy may have moved
        // them; the new number forces the pointers to be set again.
        m_binding = ++g_bindings;
    }
    bool colors = device.PrepareDraw(true);
    device.SetClientArrays(true, colors);
    const void* base = objects ? nullptr : static_cast<const void*>(m_vertices.data());
    if (device.BoundBinding() != m_binding) {
        if (objects) {
            gl.BindBuffer(GL_ARRAY_BUFFER, m_names[0]);
            gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_names[1]);
        }
        const GLsizei stride = sizeof(sKvoVertex);
        gl.VertexPointer(3, GL_FLOAT, stride, Offset(base, offsetof(sKvoVertex, position)));
        gl.NormalPointer(GL_FLOAT, stride, Offset(base, offsetof(sKvoVertex, normal)));
        // Set even when this draw uses no colours, because a later draw with the same binding
        // skips this block and may need them.
        gl.ColorPointer(m_bgraCopy ? GL_BGRA : 4, GL_UNSIGNED_BYTE, stride, Offset(base, offsetof(sKvoVertex, diffuse)));
        device.SetBoundBinding(m_binding);
    }
    device.SetTexCoordArrays(Offset(base, offsetof(sKvoVertex, tex)), sizeof(sKvoVertex));
    GLenum mode = ModeOf(m_primitive->GetPrimitiveType());
    if (m_primitive->IsIndexed()) {
        if (m_indexCount)
            gl.DrawElements(mode, static_cast<GLsizei>(m_indexCount), GL_UNSIGNED_SHORT,
                            objects ? nullptr : static_cast<const void*>(m_indices.data()));
    } else {
        gl.DrawArrays(mode, 0, static_cast<GLsizei>(m_vertexCount));
    }
}

void cGLVertexBuffer::RenderUnlit(cGLDevice& device)
{
    auto* unlit = dynamic_cast<CKvoUnlitPrimitive*>(m_primitive);
    if (!unlit)
        return;
    const CKvoUnlitVertexList& vertices = *unlit->GetUnlitVertices();
    const CKvoIndexList& indices = *unlit->GetIndices();
    bool indexed = unlit->IsIndexed();
    // Nothing is copied here, so the indices are checked at every draw.
    if (vertices.empty() || (indexed && !IndicesInRange(indices, vertices.size())))
        return;
    const ZorvGLApi& gl = device.GL();
    bool colors = device.PrepareDraw(false);
    device.SetClientArrays(false, colors);
    if (gl.HasBufferObjects()) {
        // With a buffer bound, GL would take the addresses below as offsets into it.
        gl.BindBuffer(GL_ARRAY_BUFFER, 0);
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // The next lit draw must set its pointers again, even if it is the buffer drawn last.
    device.SetBoundBinding(0);
    const GLsizei stride = sizeof(sKvoUnlitVertex);
    gl.VertexPointer(3, GL_FLOAT, stride, &vertices.data()->position);
    device.SetTexCoordArrays(&vertices.data()->tex, stride);
    // Declared outside the branch because GL reads client arrays at the draw call, so the colours
    // must live until then.
    std::vector<std::uint32_t> swapped;
    if (colors) {
        if (device.HasBgraColors()) {
            gl.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, &vertices.data()->diffuse);
        } else {
            swapped.reserve(vertices.size());
            for (const sKvoUnlitVertex& v : vertices)
                swapped.push_back(SwapRedBlue(v.diffuse));
            gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, swapped.data());
        }
    }
    GLenum mode = ModeOf(unlit->GetPrimitiveType());
    if (indexed) {
        if (!indices.empty())
            gl.DrawElements(mode, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    } else {
        gl.DrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
    }
}
