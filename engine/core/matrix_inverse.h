// General 4x4 matrix inversion with an affine fast path. Singular matrices
// raise no error: the output becomes the identity and the result is 1.
#pragma once

#include "engine/core/matrix4.h"

// Writes the inverse of m into out (16 floats, row-major; out may be m's
// own elements). Answers 0 on success, 1 when m is singular.
KVO_API int InvertMatrix4(float* out, const matrix4& m);
// The same in double precision.
KVO_API int InvertMatrix4D(double* out, const matrix4D& m);
