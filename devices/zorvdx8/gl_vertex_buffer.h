// The device buffer of a primitive. Loading copies the primitive's vertices
// and indices on whatever thread asks; the copy goes to OpenGL (a buffer
// object when the context has them) on the context's thread, the first time
// the primitive is drawn or when it is stale. Lines and points are read from
// the primitive at every draw.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/zorvdx8/gl_device.h"
#include "engine/render/kvo_primitive.h"

class cGLVertexBuffer : public CKvoPrimitiveBuffer {
public:
    explicit cGLVertexBuffer(CKvoPrimitive* primitive);
    ~cGLVertexBuffer() override;

    int BufferVertices(CKvoDevice* device) override;
    void Update() override;
    void Render(CKvoDevice* device) override;

private:
    // Copies the primitive's lists; under m_mutex.
    void CopyFromPrimitive();
    // Gives the buffer names back: deleted now on the context's thread, or
    // queued to it.
    void ReleaseNames(cGLDevice* device);
    void RenderLit(cGLDevice& device);
    void RenderUnlit(cGLDevice& device);

    CKvoPrimitive* m_primitive;
    std::mutex m_mutex;
    // The copy: vertices in the primitive's layout (colours in OpenGL byte
    // order when the context cannot read the packed order), and indices.
    std::vector<sKvoVertex> m_vertices;
    std::vector<std::uint16_t> m_indices;
    std::size_t m_vertexCount = 0;
    std::size_t m_indexCount = 0;
    bool m_copied = false;
    bool m_stale = false;
    bool m_uploaded = false;
    // False when an index points past the vertices: nothing is drawn.
    bool m_drawable = true;
    bool m_bgraCopy = true;
    // The device the names belong to.
    std::uint64_t m_deviceSerial = 0;
    std::shared_ptr<sGLGarbage> m_garbage;
    unsigned int m_names[2] = {0, 0};
    // A fresh number for each upload: the device skips rebinding the arrays
    // of the buffer it drew last.
    std::uint64_t m_binding = 0;
};
