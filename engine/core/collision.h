// Collision tests of spheres and moving spheres (capsules swept from a start
// to an end point) against single triangles, and a quick overlap test of a
// capsule with an axis-aligned box. They work on stack values only.
#pragma once

#include "engine/core/point3.h"

// True when the sphere cuts the triangle's plane in a circle that reaches the
// triangle; a centre exactly one radius from the plane does not count.
// Triangles without area are never hit.
KVO_API bool SphereIntersectsTriangle(const point3& center, float radius, const point3& p0, const point3& p1,
                                      const point3& p2);

// Swept test of a capsule moving from start to end, with the sphere's size
// given per axis as extents (the same radius in all three for a sphere). On a
// hit, *fraction (when given) receives the part of the movement, 0 to 1, at
// first contact. A movement parallel to the plane never hits. Triangles
// without area are never hit.
KVO_API bool CapsuleIntersectsTriangle(const point3& start, const point3& end, const point3& extents, const point3& p0,
                                       const point3& p1, const point3& p2, float* fraction = nullptr);

// True when the segment's axis-aligned range grown by the radius overlaps the
// box on every axis (strictly: touching faces do not overlap).
KVO_API bool CapsuleOverlapsBox(const point3& start, const point3& end, float radius, const point3& boxMin,
                                const point3& boxMax);
