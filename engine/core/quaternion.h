// Double-precision rotation quaternions: from an axis and angle or a
// rotation matrix, back to an axis and angle, and spherical interpolation
// along the shorter arc.
#pragma once

#include "engine/core/matrix4.h"
#include "engine/core/rotation.h"

struct KVO_API sKvoQuaternion {
    double x, y, z; // vector part
    double w;
};

// Sets the identity rotation (0, 0, 0, 1).
KVO_API void InitQuaternion(sKvoQuaternion& q);
// sin(angle / 2) times the normalised axis, w = cos(angle / 2); an axis
// shorter than 1e-9 gives the identity.
KVO_API void QuaternionFromAxisAngle(sKvoQuaternion& q, float x, float y, float z, float angle);
// From the upper 3x3 of a row-vector rotation matrix.
KVO_API void QuaternionFromMatrix(sKvoQuaternion& q, matrix4 m);
// The normalised vector part and 2 acos(w); (0, 1, 0, 0) when the vector part
// is within 0.001 of zero.
KVO_API sKvoRotation QuaternionToRotation(const sKvoQuaternion& q);
// Interpolates from a (t = 0) to b (t = 1) along the shorter arc; the result
// is not renormalised.
KVO_API void SlerpQuaternion(float t, const sKvoQuaternion& a, const sKvoQuaternion& b, sKvoQuaternion& out);
