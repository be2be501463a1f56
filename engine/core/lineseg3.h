// Line segment between two end points.
#pragma once

#include "engine/core/point3.h"

struct KVO_API lineSeg3 {
    point3 p0, p1;

    lineSeg3() = default;
    constexpr lineSeg3(const point3& a, const point3& b) : p0(a), p1(b) {}
};
