// Six-plane view volume of a camera. Planes 0 and 1 bound the vertical
// extent, 2 and 3 the horizontal extent, 4 is the near and 5 the far plane;
// the inside is the front side of every plane.
#pragma once

#include "engine/core/kvo_bounding_box.h"
#include "engine/core/plane3.h"

class KVO_API CKvoFrustum {
public:
    // The perspective volume of a camera at (0, 0, 1) looking along -z with
    // up +y, both half-angle tangents 1, near 1 and far 1000.
    CKvoFrustum();

    // World-space planes of a perspective camera (unit direction and up).
    void SetPerspective(const point3& position, const point3& direction, const point3& up, float tanHalfWidth,
                        float tanHalfHeight, float nearDist, float farDist);
    // Axis-aligned camera-space planes of an orthographic camera, z growing in
    // the view direction.
    void SetOrthographic(float x0, float x1, float y0, float y1, float nearDist, float farDist);

    // True when all eight corners lie behind one plane. Boxes beyond a corner
    // of the volume that straddle each plane count as inside.
    bool IsBoxOutside(const CKvoBoundingBox& box) const;
    // 0 when the box is in front of every plane, 1 when it is in front of
    // none, 2 otherwise.
    int ClassifyBox(const CKvoBoundingBox& box) const;
    // The same for a point.
    int ClassifyPoint(const point3& p) const;
    // A point inside the volume: the mean of its eight corners (the midpoint
    // of the near and far centres for a perspective camera).
    point3 GetCenter() const;

    plane3 m_planes[6];
};
