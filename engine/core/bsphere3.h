// Bounding sphere: a radius and a centre.
#pragma once

#include "engine/core/point3.h"

struct KVO_API bSphere3 {
    float radius;
    point3 center;

    bSphere3() = default;
    constexpr bSphere3(float radius_, const point3& center_) : radius(radius_), center(center_) {}
    // The radius becomes the largest length of the given vectors, each
    // measured from the origin: the caller passes points relative to the
    // centre. No points leave the radius at 0.
    bSphere3(const point3& center_, int count, const point3* points) : radius(0.0f), center(center_)
    {
        for (int n = 0; n < count; ++n) {
            float len = points[n].Mag();
            if (len > radius)
                radius = len;
        }
    }

    // True when the two spheres touch or overlap: the distance of the centres
    // is at most the sum of the radii.
    static bool Intersect(const bSphere3& a, const bSphere3& b)
    {
        float sum = a.radius + b.radius;
        return sum * sum >= (b.center - a.center).MagSquared();
    }

    bSphere3& operator+=(const point3& p)
    {
        center += p;
        return *this;
    }
    bSphere3& operator-=(const point3& p)
    {
        center -= p;
        return *this;
    }
};
