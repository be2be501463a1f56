// 4x4 transformation matrices in single (matrix4) and double (matrix4D)
// precision. Row-major: element (r, c) is m[4 r + c]. Points are row vectors
// multiplied from the left, p' = p x M, so rows 0-2 hold the linear part and
// row 3 the translation, and a x b applies a first, then b. Rotations are
// right-handed. Operations whose names begin with To overwrite the matrix;
// the static form of the same name returns a new one.
#pragma once

#include <cmath>

#include "engine/core/point3.h"

namespace kvo_matrix_detail {

template <class Real>
inline void Identity(Real* m)
{
    for (int n = 0; n < 16; ++n)
        m[n] = (n % 5 == 0) ? Real(1) : Real(0);
}

template <class Real>
inline void Multiply(const Real* a, const Real* b, Real* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = a[4 * r] * b[c] + a[4 * r + 1] * b[4 + c] + a[4 * r + 2] * b[8 + c] +
                             a[4 * r + 3] * b[12 + c];
}

template <class Real>
inline void XRot(Real* m, Real a)
{
    Identity(m);
    Real c = std::cos(a), s = std::sin(a);
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
}

template <class Real>
inline void YRot(Real* m, Real a)
{
    Identity(m);
    Real c = std::cos(a), s = std::sin(a);
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
}

template <class Real>
inline void ZRot(Real* m, Real a)
{
    Identity(m);
    Real c = std::cos(a), s = std::sin(a);
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
}

// Rotation about the axis (x, y, z), which is normalised first.
template <class Real>
inline void AxisAngle(Real* m, Real x, Real y, Real z, Real angle)
{
    Real inv = Real(1) / std::sqrt(x * x + y * y + z * z);
    x *= inv;
    y *= inv;
    z *= inv;
    Real c = std::cos(angle), s = std::sin(angle), t = Real(1) - c;
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[3] = 0;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[7] = 0;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

// The frame of an object at loc looking at target: view, up made
// perpendicular to view, right = up x view.
template <class Point>
inline void LookAtFrame(const Point& loc, const Point& target, const Point& up, Point& right, Point& upOut, Point& view)
{
    view = target - loc;
    view.Normalize();
    upOut = up - view * Dot(up, view);
    upOut.Normalize();
    right = Cross(upOut, view);
}

template <class Real, class Point>
inline void ObjectLookAt(Real* m, const Point& loc, const Point& target, const Point& up)
{
    Point r, u, v;
    LookAtFrame(loc, target, up, r, u, v);
    Real rows[16] = {Real(r.x), Real(r.y), Real(r.z), 0, Real(u.x), Real(u.y), Real(u.z), 0,
                     Real(v.x), Real(v.y), Real(v.z), 0, Real(loc.x), Real(loc.y), Real(loc.z), 1};
    for (int n = 0; n < 16; ++n)
        m[n] = rows[n];
}

template <class Real, class Point>
inline void CameraLookAt(Real* m, const Point& loc, const Point& target, const Point& up)
{
    Point r, u, v;
    LookAtFrame(loc, target, up, r, u, v);
    Real cols[16] = {Real(r.x), Real(u.x), Real(v.x), 0, Real(r.y), Real(u.y), Real(v.y), 0,
                     Real(r.z), Real(u.z), Real(v.z), 0, Real(-Dot(r, loc)), Real(-Dot(u, loc)), Real(-Dot(v, loc)), 1};
    for (int n = 0; n < 16; ++n)
        m[n] = cols[n];
}

// Inverse of a rotation-and-translation matrix: the transposed 3x3 and the
// translation taken back through it. Scale and shear are not accounted for.
template <class Real>
inline void RigidInverse(const Real* s, Real* m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * r + c] = s[4 * c + r];
    m[3] = m[7] = m[11] = 0;
    for (int c = 0; c < 3; ++c)
        m[12 + c] = -(s[12] * s[4 * c] + s[13] * s[4 * c + 1] + s[14] * s[4 * c + 2]);
    m[15] = 1;
}

// Rows 0-2 become rows x XRot(a) x YRot(b) x ZRot(c), in double precision.
template <class Real>
inline void Rotate(Real* m, double a, double b, double c)
{
    double rx[16], ry[16], rz[16], t[16], rot[16];
    XRot(rx, a);
    YRot(ry, b);
    ZRot(rz, c);
    Multiply(rx, ry, t);
    Multiply(t, rz, rot);
    for (int r = 0; r < 3; ++r) {
        double v0 = m[4 * r], v1 = m[4 * r + 1], v2 = m[4 * r + 2];
        for (int k = 0; k < 3; ++k)
            m[4 * r + k] = Real(v0 * rot[k] + v1 * rot[4 + k] + v2 * rot[8 + k]);
    }
}

} // namespace kvo_matrix_detail

struct matrix4D;

struct KVO_API matrix4 {
    float m[16];

    matrix4() = default;
    constexpr matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                      float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }
    explicit inline matrix4(const matrix4D& d);

    void MakeIdent() { kvo_matrix_detail::Identity(m); }

    void ToXRot(float a) { kvo_matrix_detail::XRot(m, a); }
    void ToYRot(float a) { kvo_matrix_detail::YRot(m, a); }
    void ToZRot(float a) { kvo_matrix_detail::ZRot(m, a); }
    void ToAxisAngle(const point3& axis, float angle) { kvo_matrix_detail::AxisAngle(m, axis.x, axis.y, axis.z, angle); }
    void ToTranslation(const point3& p)
    {
        MakeIdent();
        Place(p);
    }
    void ToScale(const point3& p)
    {
        MakeIdent();
        m[0] = p.x;
        m[5] = p.y;
        m[10] = p.z;
    }
    void ToObjectLookAt(const point3& loc, const point3& target, const point3& up)
    {
        kvo_matrix_detail::ObjectLookAt(m, loc, target, up);
    }
    void ToCameraLookAt(const point3& loc, const point3& target, const point3& up)
    {
        kvo_matrix_detail::CameraLookAt(m, loc, target, up);
    }
    // Rigid inverse only; InvertMatrix4 is the general inverse.
    void ToInverse(const matrix4& src)
    {
        if (&src == this) {
            matrix4 copy = src;
            kvo_matrix_detail::RigidInverse(copy.m, m);
        } else {
            kvo_matrix_detail::RigidInverse(src.m, m);
        }
    }

    static matrix4 XRot(float a) { matrix4 r; r.ToXRot(a); return r; }
    static matrix4 YRot(float a) { matrix4 r; r.ToYRot(a); return r; }
    static matrix4 ZRot(float a) { matrix4 r; r.ToZRot(a); return r; }
    static matrix4 AxisAngle(const point3& axis, float angle) { matrix4 r; r.ToAxisAngle(axis, angle); return r; }
    static matrix4 Translation(const point3& p) { matrix4 r; r.ToTranslation(p); return r; }
    static matrix4 Scale(const point3& p) { matrix4 r; r.ToScale(p); return r; }
    static matrix4 ObjectLookAt(const point3& loc, const point3& target, const point3& up)
    {
        matrix4 r;
        r.ToObjectLookAt(loc, target, up);
        return r;
    }
    static matrix4 CameraLookAt(const point3& loc, const point3& target, const point3& up)
    {
        matrix4 r;
        r.ToCameraLookAt(loc, target, up);
        return r;
    }
    static matrix4 Inverse(const matrix4& src) { matrix4 r; r.ToInverse(src); return r; }

    // Adds p to the translation row.
    void Translate(const point3& p)
    {
        m[12] += p.x;
        m[13] += p.y;
        m[14] += p.z;
    }
    // Sets the translation row.
    void Place(const point3& p)
    {
        m[12] = p.x;
        m[13] = p.y;
        m[14] = p.z;
    }
    // Rotates rows 0-2 by XRot(a), then YRot(b), then ZRot(c); row 3 stays.
    void Rotate(float a, float b, float c) { kvo_matrix_detail::Rotate(m, a, b, c); }

    point3 GetLoc() const { return point3(m[12], m[13], m[14]); }
    // Row i (0 to 3) as a vector; 3 is the translation.
    point3 GetAxis(int i) const { return point3(m[4 * i], m[4 * i + 1], m[4 * i + 2]); }

    // out = a x b, written in place: out must be neither a nor b.
    static void MatMult(const matrix4& a, const matrix4& b, matrix4& out) { kvo_matrix_detail::Multiply(a.m, b.m, out.m); }

    static const matrix4& GetIdentity() { return Identity; }
    static const matrix4 Identity;
};

struct KVO_API matrix4D {
    double m[16];

    matrix4D() = default;
    constexpr matrix4D(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
                       double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33)
        : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33}
    {
    }
    explicit matrix4D(const matrix4& f)
    {
        for (int n = 0; n < 16; ++n)
            m[n] = f.m[n];
    }

    void MakeIdent() { kvo_matrix_detail::Identity(m); }

    void ToXRot(double a) { kvo_matrix_detail::XRot(m, a); }
    void ToYRot(double a) { kvo_matrix_detail::YRot(m, a); }
    void ToZRot(double a) { kvo_matrix_detail::ZRot(m, a); }
    void ToAxisAngle(const point3D& axis, double angle) { kvo_matrix_detail::AxisAngle(m, axis.x, axis.y, axis.z, angle); }
    void ToTranslation(const point3D& p)
    {
        MakeIdent();
        Place(p);
    }
    void ToScale(const point3D& p)
    {
        MakeIdent();
        m[0] = p.x;
        m[5] = p.y;
        m[10] = p.z;
    }
    void ToObjectLookAt(const point3D& loc, const point3D& target, const point3D& up)
    {
        kvo_matrix_detail::ObjectLookAt(m, loc, target, up);
    }
    void ToCameraLookAt(const point3D& loc, const point3D& target, const point3D& up)
    {
        kvo_matrix_detail::CameraLookAt(m, loc, target, up);
    }
    void ToInverse(const matrix4D& src)
    {
        if (&src == this) {
            matrix4D copy = src;
            kvo_matrix_detail::RigidInverse(copy.m, m);
        } else {
            kvo_matrix_detail::RigidInverse(src.m, m);
        }
    }

    static matrix4D XRot(double a) { matrix4D r; r.ToXRot(a); return r; }
    static matrix4D YRot(double a) { matrix4D r; r.ToYRot(a); return r; }
    static matrix4D ZRot(double a) { matrix4D r; r.ToZRot(a); return r; }
    static matrix4D AxisAngle(const point3D& axis, double angle) { matrix4D r; r.ToAxisAngle(axis, angle); return r; }
    static matrix4D Translation(const point3D& p) { matrix4D r; r.ToTranslation(p); return r; }
    static matrix4D Scale(const point3D& p) { matrix4D r; r.ToScale(p); return r; }
    static matrix4D ObjectLookAt(const point3D& loc, const point3D& target, const point3D& up)
    {
        matrix4D r;
        r.ToObjectLookAt(loc, target, up);
        return r;
    }
    static matrix4D CameraLookAt(const point3D& loc, const point3D& target, const point3D& up)
    {
        matrix4D r;
        r.ToCameraLookAt(loc, target, up);
        return r;
    }
    static matrix4D Inverse(const matrix4D& src) { matrix4D r; r.ToInverse(src); return r; }

    void Translate(const point3D& p)
    {
        m[12] += p.x;
        m[13] += p.y;
        m[14] += p.z;
    }
    void Place(const point3D& p)
    {
        m[12] = p.x;
        m[13] = p.y;
        m[14] = p.z;
    }
    void Rotate(double a, double b, double c) { kvo_matrix_detail::Rotate(m, a, b, c); }

    point3D GetLoc() const { return point3D(m[12], m[13], m[14]); }
    point3D GetAxis(int i) const { return point3D(m[4 * i], m[4 * i + 1], m[4 * i + 2]); }

    static void MatMult(const matrix4D& a, const matrix4D& b, matrix4D& out) { kvo_matrix_detail::Multiply(a.m, b.m, out.m); }

    static const matrix4D& GetIdentity() { return Identity; }
    static const matrix4D Identity;
};

inline matrix4::matrix4(const matrix4D& d)
{
    for (int n = 0; n < 16; ++n)
        m[n] = static_cast<float>(d.m[n]);
}

// a x b: applies a first, then b. Computed into a temporary, so either
// operand may also receive the result.
inline matrix4 operator*(const matrix4& a, const matrix4& b)
{
    matrix4 r;
    kvo_matrix_detail::Multiply(a.m, b.m, r.m);
    return r;
}
inline matrix4D operator*(const matrix4D& a, const matrix4D& b)
{
    matrix4D r;
    kvo_matrix_detail::Multiply(a.m, b.m, r.m);
    return r;
}

// The point as a row vector times the matrix: x row 0 + y row 1 + z row 2 +
// row 3, with no division by w.
inline point3 operator*(const matrix4& a, const point3& p)
{
    const float* m = a.m;
    return point3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                  p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
inline point3D operator*(const matrix4D& a, const point3D& p)
{
    const double* m = a.m;
    return point3D(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                   p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
}
