// Bounding box held as one corner and the three corners adjacent to it along
// its edges, so that a transformed box stays exact. All twelve floats at
// FLT_MAX mean empty.
#pragma once

#include "engine/core/point3.h"

class KVO_API CKvoBoundingBox {
public:
    // A new box is empty.
    CKvoBoundingBox();

    // The corner becomes centre - size / 2, the adjacent corners lie one size
    // component away from it along x, y and z.
    void SetCenterSize(const point3& center, const point3& size);
    // The corner becomes min, the adjacent corners (max.x, min.y, min.z),
    // (min.x, max.y, min.z) and (min.x, min.y, max.z).
    void SetMinMax(const point3& min, const point3& max);
    // The eight corners: the corner, the three adjacent ones, then the sums of
    // two edges (x+y, x+z, y+z) and of all three.
    void GetCorners(point3* corners) const;
    // Axis-aligned minimum and maximum over the eight corners.
    void GetMinMax(point3& min, point3& max) const;
    // Empty when each component of the corner lies within 0.001 of FLT_MAX.
    bool IsEmpty() const;
    // All twelve floats FLT_MAX.
    void SetEmpty();
    // The smallest box holding both: the axis-aligned extent of their
    // corners; an empty box adds nothing.
    void Merge(const CKvoBoundingBox& other);

    // [0] the corner, [1] along x, [2] along y, [3] along z.
    point3 m_points[4];
};
