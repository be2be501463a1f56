#include "engine/core/quaternion.h"

#include <cmath>

void InitQuaternion(sKvoQuaternion& q)
{
    q.x = q.y = q.z = 0.0;
    q.w = 1.0;
}

void QuaternionFromAxisAngle(sKvoQuaternion& q, float x, float y, float z, float angle)
{
    double len = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    if (len < 1e-9) {
        InitQuaternion(q);
        return;
    }
    double s = std::sin(angle / 2.0) / len;
    q.x = x * s;
    q.y = y * s;
    q.z = z * s;
    q.w = std::cos(angle / 2.0);
}

void QuaternionFromMatrix(sKvoQuaternion& q, matrix4 m)
{
    auto e = [&m](int r, int c) { return double(m.m[4 * r + c]); };
    double v[4] = {
        (1.0 + e(0, 0) - e(1, 1) - e(2, 2)) / 4.0, // x squared
        (1.0 - e(0, 0) + e(1, 1) - e(2, 2)) / 4.0, // y squared
        (1.0 - e(0, 0) - e(1, 1) + e(2, 2)) / 4.0, // z squared
        (1.0 + e(0, 0) + e(1, 1) + e(2, 2)) / 4.0, // w squared
    };
    double sum = 0.0;
    for (double& s : v) {
        if (s < 0.0)
            s = 0.0;
        sum += s;
    }
    for (double& s : v)
        s = std::sqrt(s / sum);
    int big = 0;
    for (int n = 1; n < 4; ++n)
        if (v[n] > v[big])
            big = n;
    // The largest component keeps its sign; the others take theirs from the
    // off-diagonal sums and differences.
    double sxy = e(0, 1) + e(1, 0), sxz = e(0, 2) + e(2, 0), syz = e(2, 1) + e(1, 2);
    double dx = e(1, 2) - e(2, 1), dy = e(2, 0) - e(0, 2), dz = e(0, 1) - e(1, 0);
    double sign[4][4] = {
        {0.0, sxy, sxz, dx}, // x largest: y, z, w
        {sxy, 0.0, syz, dy}, // y largest: x, z, w
        {sxz, syz, 0.0, dz}, // z largest: x, y, w
        {dx, dy, dz, 0.0},   // w largest: x, y, z
    };
    for (int n = 0; n < 4; ++n)
        if (n != big && sign[big][n] < 0.0)
            v[n] = -v[n];
    q.x = v[0];
    q.y = v[1];
    q.z = v[2];
    q.w = v[3];
}

sKvoRotation QuaternionToRotation(const sKvoQuaternion& q)
{
    if (std::fabs(q.x) < 0.001 && std::fabs(q.y) < 0.001 && std::fabs(q.z) < 0.001)
        return sKvoRotation(0.0f, 1.0f, 0.0f, 0.0f);
    double len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z);
    // An interpolated quaternion is not renormalised, so w may stray just
    // outside [-1, 1]; acos would then give not-a-number.
    double w = std::fmax(-1.0, std::fmin(1.0, q.w));
    return sKvoRotation(float(q.x / len), float(q.y / len), float(q.z / len), float(2.0 * std::acos(w)));
}

void SlerpQuaternion(float t, const sKvoQuaternion& a, const sKvoQuaternion& b, sKvoQuaternion& out)
{
    double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    double flip = 1.0;
    if (d < 0.0) {
        d = -d;
        flip = -1.0;
    }
    double wa, wb;
    if (1.0 - d > 1e-9) {
        double theta = std::acos(d);
        double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    } else {
        wa = 1.0 - t;
        wb = t;
    }
    wb *= flip;
    sKvoQuaternion r;
    r.x = wa * a.x + wb * b.x;
    r.y = wa * a.y + wb * b.y;
    r.z = wa * a.z + wb * b.z;
    r.w = wa * a.w + wb * b.w;
    out = r;
}
