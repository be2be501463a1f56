// 3-D points and vectors in single and double precision, and the homogeneous
// 4-vector. Plain exported structures shared by the engine, its host and the
// device library; the default constructors leave the values unset.
#pragma once

#include <cmath>

#include "engine/core/kvo_export.h"

// Declared ahead because point3's conversions take them by reference; the bodies follow once both
// types are complete.
struct point3D;
struct point4;

// Holds just its three floats: polygon requires trivially copyable points, and the vertex records
// embed this type at fixed offsets, so a virtual function or an extra field would break both.
struct KVO_API point3 {
    float x, y, z;

    point3() = default;
    constexpr point3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Narrowing and widening copies are explicit, so that mixed-precision
    // arithmetic does not pick an overload by an unseen conversion.
    explicit inline point3(const point3D& p);
    // A point with w exactly 1 is copied as it is; any other w divides.
    inline point3(const point4& p);

    // (rho cos(phi) sin(theta), rho sin(phi), rho cos(phi) cos(theta)).
    static point3 Spherical(float theta, float phi, float rho)
    {
        // phi is the elevation from the xz plane and theta turns about y from +z towards +x. With
        // rho 1, angles of zero give (0, 0, 1), and theta of a quarter turn gives (1, 0, 0).
        return point3(rho * std::cos(phi) * std::sin(theta), rho * std::sin(phi),
                      rho * std::cos(phi) * std::cos(theta));
    }
    // Defined further down, after the subtraction operator it uses.
    static inline float Dist(const point3& a, const point3& b);

    point3& operator+=(const point3& p)
    {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    point3& operator-=(const point3& p)
    {
        x -= p.x;
        y -= p.y;
        z -= p.z;
        return *this;
    }
    point3& operator*=(float f)
    {
        // f is passed by value, so scaling a vector by one of its own components uses the old
        // value throughout.
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    // One division and three multiplications.
    point3& operator/=(float f)
    {
        // Multiplying by the reciprocal can differ from a true division in the last bit. A zero f
        // gives infinities, or not-a-number where the component is zero too.
        float inv = 1.0f / f;
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }
    // Sets all three components to the value.
    point3& operator=(float f)
    {
        // This is not a copy assignment, so the implicit one remains and the type stays trivially
        // copyable.
        x = y = z = f;
        return *this;
    }
    point3 operator-() const { return point3(-x, -y, -z); }

    // Saves the square root when lengths are only compared. The float squares overflow once a
    // component passes about 1.8e19.
    float MagSquared() const { return x * x + y * y + z * z; }
    float Mag() const { return std::sqrt(MagSquared()); }
    // No zero-length guard: the caller passes a non-zero vector.
    void Normalize()
    {
        // The length must be taken before any component changes. (3, 0, 4) has length 5 and
        // becomes (0.6, 0, 0.8); a zero vector becomes not-a-number.
        float inv = 1.0f / Mag();
        x *= inv;
        y *= inv;
        z *= inv;
    }
    point3 Normalized() const
    {
        point3 r = *this;
        r.Normalize();
        return r;
    }

    // Static members add nothing to the object's size, and they may have the type still being
    // defined.
    static const point3 Zero;
    static const point3 i;
    static const point3 j;
    static const point3 k;
};

// Double-precision counterpart of point3. Conversion between the two must be written out in either
// direction, and this type has no scalar assignment, free division operator or tolerant comparison
// of its own here.
struct KVO_API point3D {
    double x, y, z;

    point3D() = default;
    constexpr point3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    // Every float has an exact double, so widening loses nothing.
    explicit constexpr point3D(const point3& p) : x(p.x), y(p.y), z(p.z) {}

    static point3D Spherical(double theta, double phi, double rho)
    {
        return point3D(rho * std::cos(phi) * std::sin(theta), rho * std::sin(phi),
                       rho * std::cos(phi) * std::cos(theta));
    }
    static inline double Dist(const point3D& a, const point3D& b);

    void Assign(double x_, double y_, double z_)
    {
        x = x_;
        y = y_;
        z = z_;
    }

    point3D& operator+=(const point3D& p)
    {
        x += p.x;
        y += p.y;
        z += p.z;
        return *this;
    }
    point3D& operator-=(const point3D& p)
    {
        x -= p.x;
        y -= p.y;
        z -= p.z;
        return *this;
    }
    point3D& operator*=(double f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    point3D& operator/=(double f)
    {
        double inv = 1.0 / f;
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }
    point3D operator-() const { return point3D(-x, -y, -z); }

    double MagSquared() const { return x * x + y * y + z * z; }
    double Mag() const { return std::sqrt(MagSquared()); }
    void Normalize()
    {
        // As in single precision, a zero vector gives zero times infinity, which is not-a-number,
        // so callers must exclude it.
        double inv = 1.0 / Mag();
        x *= inv;
        y *= inv;
        z *= inv;
    }
    point3D Normalized() const
    {
        point3D r = *this;
        r.Normalize();
        return r;
    }

    static const point3D Zero;
    static const point3D i;
    static const point3D j;
    static const point3D k;
};

// Converts implicitly both ways with point3. A point3 arrives with w = 1, which the way back
// copies without dividing, so a round trip returns the same values.
struct KVO_API point4 {
    float x, y, z, w;

    point4() = default;
    constexpr point4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr point4(const point3& p) : x(p.x), y(p.y), z(p.z), w(1.0f) {}

    void Assign(float x_, float y_, float z_, float w_)
    {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    // w changes sign as well, so the point after division stays put: (2, 4, 6, 2) and (-2, -4, -6,
    // -2) both stand for (1, 2, 3).
    void Negate()
    {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
    // The length covers all four components, so Normalize scales w with the rest and does not
    // bring it to 1.
    float Mag() const { return std::sqrt(x * x + y * y + z * z + w * w); }
    // The length is taken once from the original values.
    void Normalize()
    {
        float inv = 1.0f / Mag();
        x *= inv;
        y *= inv;
        z *= inv;
        w *= inv;
    }
};

// Rounds each component to float; the values must lie within float's range.
inline point3::point3(const point3D& p)
    : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z))
{
}

inline point3::point3(const point4& p)
{
    // The comparison is exact, so a w a hair off 1 still divides. (2, 4, 6, 2) gives (1, 2, 3),
    // while w = 0 divides by zero and gives no usable point.
    if (p.w == 1.0f) {
        x = p.x;
        y = p.y;
        z = p.z;
    } else {
        float inv = 1.0f / p.w;
        x = p.x * inv;
        y = p.y * inv;
        z = p.z * inv;
    }
}

// Single precision.
inline point3 operator+(const point3& a, const point3& b) { return point3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline point3 operator-(const point3& a, const point3& b) { return point3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline point3 operator*(const point3& a, float f) { return point3(a.x * f, a.y * f, a.z * f); }
inline point3 operator*(float f, const point3& a) { return point3(a.x * f, a.y * f, a.z * f); }
inline point3 operator/(const point3& a, float f)
{
    // Shares one reciprocal like the member operator, so both forms of division round alike.
    float inv = 1.0f / f;
    return point3(a.x * inv, a.y * inv, a.z * inv);
}
inline float Dot(const point3& a, const point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline point3 Cross(const point3& a, const point3& b)
{
    // The order of the operands sets the sign: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1), and
    // swapping them gives (0, 0, -1). The three-point plane constructor relies on this to choose
    // its front side.
    return point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
// Points are equal when every component differs by less than 0.001.
inline bool operator==(const point3& a, const point3& b)
{
    // This equality is not transitive: x values of 0, 0.0008 and 0.0016 match pairwise in
    // sequence, yet the first and last differ. It therefore does not suit hashing or ordered
    // lookup. A not-a-number component makes a point unequal even to itself.
    return std::fabs(a.x - b.x) < 0.001f && std::fabs(a.y - b.y) < 0.001f && std::fabs(a.z - b.z) < 0.001f;
}
inline bool operator!=(const point3& a, const point3& b) { return !(a == b); }

inline float point3::Dist(const point3& a, const point3& b) { return (b - a).Mag(); }

// Double precision.
inline point3D operator+(const point3D& a, const point3D& b) { return point3D(a.x + b.x, a.y + b.y, a.z + b.z); }
inline point3D operator-(const point3D& a, const point3D& b) { return point3D(a.x - b.x, a.y - b.y, a.z - b.z); }
inline point3D operator*(const point3D& a, double f) { return point3D(a.x * f, a.y * f, a.z * f); }
inline point3D operator*(double f, const point3D& a) { return point3D(a.x * f, a.y * f, a.z * f); }
inline double Dot(const point3D& a, const point3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline point3D Cross(const point3D& a, const point3D& b)
{
    return point3D(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The subtraction is done in double, so nearby points far from the origin keep more of their
// difference than in the float version.
inline double point3D::Dist(const point3D& a, const point3D& b) { return (b - a).Mag(); }

// Padding or an added field would change the layout shared outside the engine, so it stops the
// build here.
static_assert(sizeof(point3) == 12 && sizeof(point3D) == 24 && sizeof(point4) == 16);
