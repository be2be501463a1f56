// SFRotation value: an axis and an angle in radians.
#pragma once

#include "engine/core/kvo_export.h"

struct KVO_API sKvoRotation {
    float x, y, z; // axis
    float angle;   // radians

    // The only math value type with a default: no rotation about y.
    constexpr sKvoRotation() : x(0.0f), y(1.0f), z(0.0f), angle(0.0f) {}
    constexpr sKvoRotation(float x_, float y_, float z_, float angle_) : x(x_), y(y_), z(z_), angle(angle_) {}
};
