/*
 * Answers bounds and drawing from one mesh that the node holds a reference to. SetMesh swaps the
 * mesh and refreshes the cached box, which the radius, centre and box queries read; Realize
 * refreshes it too and takes the triangle count. With no mesh, drawing does nothing and the box
 * points are zeroed.
 */
#include "engine/nodes/kvo_geometry.h"

#include "engine/render/kvo_mesh.h"

constinit CKvoClassMember CKvoGeometry::m_fieldsolid =
    KvoFieldMember("solid", eSFBool, &KvoGetterOf<&CKvoGeometry::GetSolid>, &KvoSetterOf<&CKvoGeometry::SetSolid>);

namespace {
CKvoClassMember* geometryMembers[] = {&CKvoGeometry::m_fieldsolid};
}

// No create function is given, as the constructor is protected and this class serves as a base.
KVO_IMPLEMENT_CLASS(CKvoGeometry, CKvoGroup, nullptr, geometryMembers, 1)

CKvoGeometry::~CKvoGeometry()
{
    if (m_mesh)
        m_mesh->UnRef();
}

void CKvoGeometry::Realize()
{
    CKvoGroup::Realize();
    GenBoundingBox();
    if (m_mesh)
        m_triangleCount = m_mesh->NumTriangles();
}

void CKvoGeometry::Update() {}

void CKvoGeometry::Traverse(CKvoUpdateVisitor*) {}

// Half the box diagonal: a box from (0,0,0) to (2,4,4) has a diagonal of 6 and a radius of 3.
float CKvoGeometry::GetRadius()
{
    const CKvoBoundingBox& cached = GetCachedBoundingBox();
    if (cached.IsEmpty())
        return 0.0f;
    point3 mn, mx;
    cached.GetMinMax(mn, mx);
    return (mx - mn).Mag() * 0.5f;
}

void CKvoGeometry::GetBoundingBox(CKvoBoundingBox* box)
{
    if (box)
        *box = GetCachedBoundingBox();
}

void CKvoGeometry::GetObjectCenter(point3* center)
{
    const CKvoBoundingBox& cached = GetCachedBoundingBox();
    // For an empty box the caller's point is left untouched, so it should hold a usable value
    // beforehand.
    if (!center || cached.IsEmpty())
        return;
    point3 mn, mx;
    cached.GetMinMax(mn, mx);
    *center = (mn + mx) * 0.5f;
}

int CKvoGeometry::GetTriangleCount()
{
    return m_triangleCount;
}

// Writes straight into the node's own box, so code that changes the mesh in place must call this
// again before the bounds are right.
void CKvoGeometry::GenBoundingBox()
{
    if (m_mesh) {
        m_mesh->GetBoundingBox(&Box());
        return;
    }
    for (point3& p : Box().m_points)
        p = point3(0, 0, 0);
}

void CKvoGeometry::GetUnscaledBoundingBox(CKvoBoundingBox* box)
{
    if (box)
        *box = GetCachedBoundingBox();
}

void CKvoGeometry::Render(CKvoDevice* device, int level)
{
    if (m_mesh)
        m_mesh->Render(device, level);
}

void CKvoGeometry::RenderFor(CKvoDevice* device, int level, CKvoCamera*, const matrix4&)
{
    Render(device, level);
}

void CKvoGeometry::SetGeometryScale(float x, float y, float z)
{
    m_geometryScale = point3(x, y, z);
}

void CKvoGeometry::GetGeometryScale(point3* scale)
{
    if (scale)
        *scale = m_geometryScale;
}

int CKvoGeometry::GetRenderFlags()
{
    return 0;
}

CKvoNode* CKvoGeometry::GetTexCoord()
{
    return nullptr;
}

CKvoMesh* CKvoGeometry::GetMesh()
{
    return m_mesh;
}

bool CKvoGeometry::HasAlpha()
{
    return m_mesh && m_mesh->HasAlpha();
}

void CKvoGeometry::SetSolid(bool solid)
{
    m_solid = solid ? 1 : 0;
    SetStateBits(eKvoStateSolidChanged);
}

void CKvoGeometry::SetMesh(CKvoMesh* mesh)
{
    // Setting the same mesh stops here, since the release below could free the very mesh being
    // stored.
    if (mesh == m_mesh)
        return;
    if (m_mesh)
        m_mesh->UnRef();
    m_mesh = mesh;
    GenBoundingBox();
}
