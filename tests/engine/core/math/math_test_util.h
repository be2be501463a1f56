// Helpers shared by the math tests: near-equality of points and matrices,
// polygons from point lists and polygon area.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "engine/core/kvo_math.h"

// Gives the math tests tolerance checks that report the differing values on failure, and polygons
// that can be built from points and measured; Near3 compares each axis separately, not the
// distance.
inline ::testing::AssertionResult Near3(const point3& a, const point3& b, float tol = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

template <class Real>
::testing::AssertionResult NearMatrix(const Real* a, const Real* b, double tol)
{
    // Stops at the first of 16 elements out of tolerance; the negated comparison makes a NaN fail
    // too.
    for (int n = 0; n < 16; ++n)
        if (!(std::fabs(double(a[n]) - double(b[n])) <= tol))
            return ::testing::AssertionFailure() << "element " << n << ": " << a[n] << " vs " << b[n];
    return ::testing::AssertionSuccess();
}

inline polygon<point3> MakePoly(std::initializer_list<point3> pts)
{
    polygon<point3> p(static_cast<int>(pts.size()));
    for (const point3& q : pts)
        p.Append(q);
    return p;
}

// Area of a planar polygon in space.
inline double PolyArea(const polygon<point3>& p)
{
    point3D sum(0.0, 0.0, 0.0);
    // The modulo closes the outline from the last point to the first. A unit square sums to length
    // 2, halved to area 1.
    for (int k = 0; k < p.count; ++k)
        sum += Cross(point3D(p.points[k]), point3D(p.points[(k + 1) % p.count]));
    return 0.5 * sum.Mag();
}
