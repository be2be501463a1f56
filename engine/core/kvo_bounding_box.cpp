/*
 * Stores a box as a corner and its three neighbours, and derives the other corners and the
 * axis-aligned extent from these. GetMinMax builds on GetCorners, and Merge builds on GetMinMax,
 * so merging two filled boxes gives an axis-aligned result even if they were rotated.
 */
#include "engine/core/kvo_bounding_box.h"

#include <cfloat>
#include <cmath>

CKvoBoundingBox::CKvoBoundingBox()
{
    for (point3& p : m_points)
        p = FLT_MAX;
}

void CKvoBoundingBox::SetCenterSize(const point3& center, const point3& size)
{
    point3 c = center - size * 0.5f;
    m_points[0] = c;
    m_points[1] = point3(c.x + size.x, c.y, c.z);
    m_points[2] = point3(c.x, c.y + size.y, c.z);
    m_points[3] = point3(c.x, c.y, c.z + size.z);
}

void CKvoBoundingBox::SetMinMax(const point3& min, const point3& max)
{
    m_points[0] = min;
    m_points[1] = point3(max.x, min.y, min.z);
    m_points[2] = point3(min.x, max.y, min.z);
    m_points[3] = point3(min.x, min.y, max.z);
}

void CKvoBoundingBox::GetCorners(point3* corners) const
{
    const point3& c = m_points[0];
    // The edges come from the stored points, so a rotated or sheared box works too. The caller
    // provides room for eight points.
    point3 ex = m_points[1] - c, ey = m_points[2] - c, ez = m_points[3] - c;
    corners[0] = c;
    corners[1] = m_points[1];
    corners[2] = m_points[2];
    corners[3] = m_points[3];
    corners[4] = c + ex + ey;
    corners[5] = c + ex + ez;
    corners[6] = c + ey + ez;
    corners[7] = c + ex + ey + ez;
}

void CKvoBoundingBox::GetMinMax(point3& min, point3& max) const
{
    point3 corners[8];
    GetCorners(corners);
    // Starts inverted, so that the first corner replaces both limits.
    min = point3(FLT_MAX, FLT_MAX, FLT_MAX);
    max = point3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const point3& p : corners) {
        if (p.x < min.x)
            min.x = p.x;
        if (p.y < min.y)
            min.y = p.y;
        if (p.z < min.z)
            min.z = p.z;
        if (p.x > max.x)
            max.x = p.x;
        if (p.y > max.y)
            max.y = p.y;
        if (p.z > max.z)
            max.z = p.z;
    }
}

bool CKvoBoundingBox::IsEmpty() const
{
    const point3& c = m_points[0];
    // Floats next to FLT_MAX are about 2e31 apart, so the tolerance accepts FLT_MAX alone. The
    // three adjacent corners are not looked at.
    return std::fabs(c.x - FLT_MAX) <= 0.001f && std::fabs(c.y - FLT_MAX) <= 0.001f &&
           std::fabs(c.z - FLT_MAX) <= 0.001f;
}

void CKvoBoundingBox::SetEmpty()
{
    for (point3& p : m_points)
        p = FLT_MAX;
}

void CKvoBoundingBox::Merge(const CKvoBoundingBox& other)
{
    // Empty boxes must be handled before the extents are taken: their corners at FLT_MAX would
    // stretch the maximum to FLT_MAX. Copying into an empty box also keeps the orientation of the
    // other one.
    if (other.IsEmpty())
        return;
    if (IsEmpty()) {
        *this = other;
        return;
    }
    point3 amin, amax, bmin, bmax;
    GetMinMax(amin, amax);
    other.GetMinMax(bmin, bmax);
    SetMinMax(point3(std::fmin(amin.x, bmin.x), std::fmin(amin.y, bmin.y), std::fmin(amin.z, bmin.z)),
              point3(std::fmax(amax.x, bmax.x), std::fmax(amax.y, bmax.y), std::fmax(amax.z, bmax.z)));
}
