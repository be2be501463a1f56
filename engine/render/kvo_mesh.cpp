#include "engine/render/kvo_mesh.h"

#include <algorithm>

CKvoMesh::~CKvoMesh()
{
    for (CKvoPrimitive* p : m_primitives)
        delete p;
}

void CKvoMesh::Render(CKvoDevice* device, int level)
{
    for (CKvoPrimitive* p : m_primitives)
        if (m_highestLevel == 0 || p->GetLevel() == level)
            p->Render(device);
}

void CKvoMesh::GetBoundingBox(CKvoBoundingBox* box)
{
    if (!box || m_primitives.empty())
        return;
    CKvoBoundingBox result;
    for (CKvoPrimitive* p : m_primitives) {
        CKvoBoundingBox b;
        p->GetBoundingBox(&b);
        result.Merge(b);
    }
    *box = result;
}

void CKvoMesh::AddPrimitive(CKvoPrimitive* primitive)
{
    if (primitive)
        m_primitives.push_back(primitive);
}

void CKvoMesh::RaiseLevel(int level)
{
    m_highestLevel = std::max(m_highestLevel, level);
}

CKvoGraphics::Texture* CKvoMesh::GetTextureSurface()
{
    return nullptr;
}

bool CKvoMesh::HasAlpha()
{
    return false;
}

CKvoMesh::PrimitiveList* CKvoMesh::GetPrimitives()
{
    return &m_primitives;
}

int CKvoMesh::GetLevelCount()
{
    return m_highestLevel + 1;
}
