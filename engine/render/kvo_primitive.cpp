#include "engine/render/kvo_primitive.h"

#include <cfloat>
#include <cmath>

#include "engine/host/application.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_graphics.h"

namespace {

bool BoxNotComputed(const CKvoBoundingBox& box)
{
    const point3& c = box.m_points[0];
    return std::fabs(c.x - FLT_MAX) < 0.001f && std::fabs(c.y - FLT_MAX) < 0.001f &&
           std::fabs(c.z - FLT_MAX) < 0.001f;
}

template <class List>
void BoxOfPositions(const List& vertices, CKvoBoundingBox& box)
{
    point3 lo(0, 0, 0), hi(0, 0, 0);
    if (!vertices.empty())
        lo = hi = vertices.front().position;
    for (const auto& v : vertices) {
        lo = point3(std::fmin(lo.x, v.position.x), std::fmin(lo.y, v.position.y), std::fmin(lo.z, v.position.z));
        hi = point3(std::fmax(hi.x, v.position.x), std::fmax(hi.y, v.position.y), std::fmax(hi.z, v.position.z));
    }
    box.SetCenterSize((lo + hi) * 0.5f, hi - lo);
}

} // namespace

CKvoPrimitive::CKvoPrimitive(CKvoDevice* device, eKvoPrimitiveType type, bool indexed)
    : m_type(type), m_indexed(indexed)
{
    InvalidateBoundingBox();
    cApplication* app = device ? device->GetApp() : nullptr;
    CKvoGraphics* graphics = app ? app->GetGraphics() : nullptr;
    if (graphics)
        m_buffer = graphics->CreateVertexBuffer(this);
}

CKvoPrimitive::~CKvoPrimitive()
{
    delete m_buffer;
    delete m_backFaces;
}

void CKvoPrimitive::InvalidateBoundingBox()
{
    for (point3& p : m_box.m_points)
        p = point3(FLT_MAX, FLT_MAX, FLT_MAX);
}

void CKvoPrimitive::GenBoundingBox()
{
    BoxOfPositions(m_vertices, m_box);
}

int CKvoPrimitive::UpdatePrimitive()
{
    if (!m_buffer)
        return 1;
    m_buffer->Update();
    return 0;
}

void CKvoPrimitive::Render(CKvoDevice* device)
{
    if (m_buffer)
        m_buffer->Render(device);
    if (m_backFaces)
        m_backFaces->Render(device);
}

void CKvoPrimitive::AddVertex(const sKvoVertex& vertex)
{
    m_vertices.push_back(vertex);
    InvalidateBoundingBox();
}

void CKvoPrimitive::AddIndex(std::uint16_t index)
{
    m_indices.push_back(index);
    InvalidateBoundingBox();
}

void CKvoPrimitive::AddVertices(int n, const sKvoVertex* vertices)
{
    if (n > 0 && vertices) {
        std::size_t count = static_cast<std::size_t>(n);
        if (m_vertices.capacity() - m_vertices.size() < count)
            m_vertices.reserve(m_vertices.size() + count);
        m_vertices.insert(m_vertices.end(), vertices, vertices + count);
    }
    InvalidateBoundingBox();
}

void CKvoPrimitive::AddIndices(int n, const std::uint16_t* indices)
{
    if (n > 0 && indices) {
        std::size_t count = static_cast<std::size_t>(n);
        if (m_indices.capacity() - m_indices.size() < count)
            m_indices.reserve(m_indices.size() + count);
        m_indices.insert(m_indices.end(), indices, indices + count);
    }
    InvalidateBoundingBox();
}

void CKvoPrimitive::SetVertex(int i, const sKvoVertex& vertex)
{
    if (i >= 0 && static_cast<std::size_t>(i) < m_vertices.size())
        m_vertices[static_cast<std::size_t>(i)] = vertex;
    InvalidateBoundingBox();
}

int CKvoPrimitive::BufferVertices(CKvoDevice* device)
{
    if (!m_buffer)
        return 1;
    m_buffer->BufferVertices(device);
    if (m_backFaces && m_backFaces->BufferVertices(device) != 0)
        return 1;
    return 0;
}

void CKvoPrimitive::GetBoundingBox(CKvoBoundingBox* box)
{
    if (BoxNotComputed(m_box))
        GenBoundingBox();
    if (box)
        *box = m_box;
}

void CKvoPrimitive::SetDiffuseColor(const color4& color)
{
    SetDiffuseColor(color.MakeDWord());
}

void CKvoPrimitive::SetDiffuseColor(std::uint32_t color)
{
    if (color != m_diffuseColor) {
        for (sKvoVertex& v : m_vertices)
            v.diffuse = color;
        m_diffuseColor = color;
    }
    UpdatePrimitive();
    if (m_backFaces)
        m_backFaces->SetDiffuseColor(color);
}

void CKvoPrimitive::Scale(float f)
{
    for (sKvoVertex& v : m_vertices)
        v.position *= f;
    UpdatePrimitive();
    InvalidateBoundingBox();
}

eKvoPrimitiveType CKvoPrimitive::GetPrimitiveType()
{
    return m_type;
}

CKvoVertexList* CKvoPrimitive::GetVertices()
{
    return &m_vertices;
}

CKvoIndexList* CKvoPrimitive::GetIndices()
{
    return &m_indices;
}

bool CKvoPrimitive::IsIndexed()
{
    return m_indexed;
}

bool CKvoPrimitive::ValidIndex(int i)
{
    return i >= 0 && i <= 65535;
}

bool CKvoPrimitive::IsLit()
{
    return true;
}

CKvoUnlitPrimitive::CKvoUnlitPrimitive(CKvoDevice* device, eKvoPrimitiveType type, bool indexed)
    : CKvoPrimitive(device, type, indexed)
{
}

CKvoUnlitPrimitive::~CKvoUnlitPrimitive() = default;

void CKvoUnlitPrimitive::GenBoundingBox()
{
    BoxOfPositions(m_unlitVertices, m_box);
}

int CKvoUnlitPrimitive::UpdatePrimitive()
{
    return 0;
}

void CKvoUnlitPrimitive::Render(CKvoDevice* device)
{
    if (m_buffer)
        m_buffer->Render(device);
}

int CKvoUnlitPrimitive::BufferVertices(CKvoDevice*)
{
    return 0;
}

void CKvoUnlitPrimitive::SetDiffuseColor(const color4& color)
{
    SetDiffuseColor(color.MakeDWord());
}

void CKvoUnlitPrimitive::SetDiffuseColor(std::uint32_t color)
{
    if (color == m_diffuseColor)
        return;
    for (sKvoUnlitVertex& v : m_unlitVertices)
        v.diffuse = color;
    m_diffuseColor = color;
}

void CKvoUnlitPrimitive::Scale(float f)
{
    for (sKvoUnlitVertex& v : m_unlitVertices)
        v.position *= f;
}

bool CKvoUnlitPrimitive::IsLit()
{
    return false;
}

void CKvoUnlitPrimitive::AddUnlitVertices(int n, const sKvoUnlitVertex* vertices)
{
    if (n <= 0 || !vertices)
        return;
    std::size_t count = static_cast<std::size_t>(n);
    if (m_unlitVertices.capacity() - m_unlitVertices.size() < count)
        m_unlitVertices.reserve(m_unlitVertices.size() + count);
    m_unlitVertices.insert(m_unlitVertices.end(), vertices, vertices + count);
}

void CKvoUnlitPrimitive::SetUnlitVertex(int i, const sKvoUnlitVertex& vertex)
{
    if (i >= 0 && static_cast<std::size_t>(i) < m_unlitVertices.size())
        m_unlitVertices[static_cast<std::size_t>(i)] = vertex;
}

CKvoUnlitVertexList* CKvoUnlitPrimitive::GetUnlitVertices()
{
    return &m_unlitVertices;
}
