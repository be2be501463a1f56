/*
 * Turns camera values into six inward-facing planes and answers visibility questions from them.
 * Either set-up overwrites all of m_planes; the box and point tests rely on the normals pointing
 * inwards, and GetCenter relies on the pairs 0/1, 2/3 and 4/5 bounding opposite sides. Box tests
 * expand the box to its corners and ask the planes in turn, while GetCenter works back from the
 * planes to the corners of the volume.
 */
#include "engine/core/frustum.h"

#include <cmath>

CKvoFrustum::CKvoFrustum()
{
    SetPerspective(point3(0.0f, 0.0f, 1.0f), point3(0.0f, 0.0f, -1.0f), point3(0.0f, 1.0f, 0.0f), 1.0f, 1.0f, 1.0f,
                   1000.0f);
}

void CKvoFrustum::SetPerspective(const point3& e, const point3& dir, const point3& up, float th, float tv,
                                 float nearDist, float farDist)
{
    m_planes[4] = plane3(dir, e + nearDist * dir);
    m_planes[5] = plane3(-dir, e + farDist * dir);
    // With dir and up perpendicular unit vectors, tv * dir - up has length sqrt(tv * tv + 1), so
    // kv makes the normal unit length again: tv = 1 gives about 0.707.
    float kv = 1.0f / std::sqrt(tv * tv + 1.0f);
    m_planes[0] = plane3(kv * (tv * dir - up), e);
    m_planes[1] = plane3(kv * (tv * dir + up), e);
    point3 s = Cross(dir, up);
    float kh = 1.0f / std::sqrt(th * th + 1.0f);
    m_planes[3] = plane3(kh * (th * dir - s), e);
    m_planes[2] = plane3(kh * (th * dir + s), e);
}

void CKvoFrustum::SetOrthographic(float x0, float x1, float y0, float y1, float nearDist, float farDist)
{
    m_planes[0] = plane3(point3(0.0f, 1.0f, 0.0f), -y0);
    m_planes[1] = plane3(point3(0.0f, -1.0f, 0.0f), y1);
    m_planes[2] = plane3(point3(-1.0f, 0.0f, 0.0f), x1);
    m_planes[3] = plane3(point3(1.0f, 0.0f, 0.0f), -x0);
    m_planes[4] = plane3(point3(0.0f, 0.0f, 1.0f), -nearDist);
    m_planes[5] = plane3(point3(0.0f, 0.0f, -1.0f), farDist);
}

bool CKvoFrustum::IsBoxOutside(const CKvoBoundingBox& box) const
{
    point3 corners[8];
    box.GetCorners(corners);
    for (const plane3& p : m_planes)
        if (p.TestPList(corners, 8) == ePListBack)
            return true;
    return false;
}

int CKvoFrustum::ClassifyBox(const CKvoBoundingBox& box) const
{
    point3 corners[8];
    box.GetCorners(corners);
    int inFront = 0;
    for (const plane3& p : m_planes)
        if (p.TestPList(corners, 8) == ePListFront)
            ++inFront;
    // A small box between the eye and the near plane, within the four side planes, is in front of
    // five planes and so gives 2, not 1.
    return inFront == 6 ? 0 : inFront == 0 ? 1 : 2;
}

int CKvoFrustum::ClassifyPoint(const point3& pt) const
{
    int inFront = 0;
    for (const plane3& p : m_planes)
        if (p.TestPoint(pt) == ePointFront)
            ++inFront;
    return inFront == 6 ? 0 : inFront == 0 ? 1 : 2;
}

namespace {

// The point on all three planes, or false when two of them are parallel.
bool Intersect3(const plane3& a, const plane3& b, const plane3& c, point3D& out)
{
    point3D na(a.n), nb(b.n), nc(c.n);
    point3D bc = Cross(nb, nc), ca = Cross(nc, na), ab = Cross(na, nb);
    double det = Dot(na, bc);
    if (std::fabs(det) < 1e-12)
        return false;
    // Solves n.x + d = 0 for the three planes at once. Orthographic planes 0, 2 and 4 give det = 1
    // and the corner (x1, y0, nearDist).
    out = (bc * -double(a.d) + ca * -double(b.d) + ab * -double(c.d)) * (1.0 / det);
    return true;
}

} // namespace

point3 CKvoFrustum::GetCenter() const
{
    // The corners are where one plane of each pair (vertical, horizontal,
    // near/far) meet; the two set-ups order their planes differently, so no
    // pair can stand for a fixed axis.
    point3D sum(0.0, 0.0, 0.0);
    int found = 0;
    for (int v = 0; v < 2; ++v)
        for (int h = 2; h < 4; ++h)
            for (int z = 4; z < 6; ++z) {
                point3D p;
                if (Intersect3(m_planes[v], m_planes[h], m_planes[z], p)) {
                    sum += p;
                    ++found;
                }
            }
    if (found == 0)
        return point3::Zero;
    // The default camera has its near centre at z = 0 and its far centre at z = -999, so the mean
    // lies at z = -499.5.
    return point3(sum * (1.0 / found));
}
