#include "engine/core/collision.h"

#include <algorithm>
#include <cmath>

namespace {

// Lengths at or below this count as zero.
constexpr double kDegenerate = 1.1920929e-7;

struct Vec2 {
    double x, y;
};

Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
double Cross2(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double Dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
double Len2(Vec2 a) { return std::sqrt(Dot2(a, a)); }

// Squared distance from p to the segment a-b.
double SegDistSq(Vec2 p, Vec2 a, Vec2 b)
{
    Vec2 ab = b - a, ap = p - a;
    double len2 = Dot2(ab, ab);
    double u = len2 > 0.0 ? std::clamp(Dot2(ap, ab) / len2, 0.0, 1.0) : 0.0;
    Vec2 q{a.x + u * ab.x, a.y + u * ab.y};
    return Dot2(p - q, p - q);
}

bool InsideTriangle(Vec2 p, const Vec2 t[3])
{
    double c0 = Cross2(t[1] - t[0], p - t[0]);
    double c1 = Cross2(t[2] - t[1], p - t[1]);
    double c2 = Cross2(t[0] - t[2], p - t[2]);
    return (c0 >= 0 && c1 >= 0 && c2 >= 0) || (c0 <= 0 && c1 <= 0 && c2 <= 0);
}

// The plane of a triangle with a 2-D frame in it: origin p0, x along e1 (e2
// when e1 has no length), y = n x (that axis).
struct TriangleFrame {
    point3D p0, n, ax, ay;
    Vec2 a, b; // p1 and p2 in the frame

    bool Make(const point3& q0, const point3& q1, const point3& q2)
    {
        p0 = point3D(q0);
        point3D e1 = point3D(q1) - p0, e2 = point3D(q2) - p0;
        n = Cross(e1, e2);
        double len = n.Mag();
        if (!(len > 0.0))
            return false;
        n *= 1.0 / len;
        ax = e1.Mag() > 0.0 ? e1.Normalized() : e2.Normalized();
        ay = Cross(n, ax);
        a = Project(point3D(q1));
        b = Project(point3D(q2));
        return true;
    }
    Vec2 Project(const point3D& p) const
    {
        point3D v = p - p0;
        return {Dot(v, ax), Dot(v, ay)};
    }
};

// The box test of P against the triangle O = (0, 0), A = (ax, 0),
// B = (bx, by > 0) with extents (ex, ey, ez): a range test on both axes and a
// distance test against the slanted edges with the length R of the extents.
bool BoxTest2D(Vec2 p, double ax, Vec2 b, const point3D& ext)
{
    double r = ext.Mag();
    double xlo = -ext.x, xhi = ax + ext.x;
    if (b.x > ax)
        xhi = b.x + ext.x;
    else if (b.x < 0.0)
        xlo = b.x - ext.x;
    if (p.x < xlo || p.x > xhi || p.y < -ext.y || p.y > b.y + ext.y)
        return false;
    bool outside = b.x < 0.0 || b.x > ax;
    if (outside || p.x < b.x) {
        double c = p.y * b.x - b.y * p.x;
        if (c > r * Len2(b))
            return false;
    }
    if (outside || p.x >= b.x) {
        double c = (p.y - b.y) * (ax - b.x) - (p.x - b.x) * (0.0 - b.y);
        if (c > r * std::hypot(ax - b.x, b.y))
            return false;
    }
    return true;
}

// The box test for a triangle O, A, B in any position around the origin O:
// the picture is first turned (and mirrored if need be) so that A lies on
// the positive x axis and B above it, which keeps every distance.
bool BoxTest2DAnyFrame(Vec2 p, Vec2 a, Vec2 b, const point3D& ext)
{
    double len = Len2(a);
    if (!(len > 0.0))
        return false;
    double c = a.x / len, s = a.y / len;
    auto turn = [c, s](Vec2 v) { return Vec2{v.x * c + v.y * s, -v.x * s + v.y * c}; };
    Vec2 tb = turn(b), tp = turn(p);
    if (tb.y < 0.0) {
        tb.y = -tb.y;
        tp.y = -tp.y;
    }
    return BoxTest2D(tp, len, tb, ext);
}

// How far a sphere of the given per-axis extents reaches along the unit
// normal n: the support distance of the ellipsoid with those semi-axes,
// which is the radius itself for a sphere, whatever the plane's direction.
double ReachAlong(const point3D& n, const point3D& ext)
{
    double x = n.x * ext.x, y = n.y * ext.y, z = n.z * ext.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Both ends within reach of the plane: the capsule slides along it. Solved in
// the plane with the start's foot as origin and x along the movement.
bool SlidingContact(const point3D& s, const point3D& t, double ds, double dt, double reach, const TriangleFrame& f,
                    const point3D* corners, float* fraction)
{
    point3D move = t - s;
    point3D inPlane = move - f.n * Dot(move, f.n);
    double len = inPlane.Mag();
    // Without movement in the plane, x runs along the triangle's own axis.
    point3D ax = len > 0.0 ? inPlane * (1.0 / len) : f.ax;
    point3D ay = Cross(f.n, ax);
    Vec2 tri[3];
    for (int k = 0; k < 3; ++k) {
        point3D v = corners[k] - s;
        tri[k] = {Dot(v, ax), Dot(v, ay)};
    }
    double v2 = reach * reach;
    double rs = std::sqrt(std::max(0.0, v2 - ds * ds));
    double re = std::sqrt(std::max(0.0, v2 - dt * dt));
    double nmax = std::max(rs, re);

    double minX = std::min({tri[0].x, tri[1].x, tri[2].x}), maxX = std::max({tri[0].x, tri[1].x, tri[2].x});
    double minY = std::min({tri[0].y, tri[1].y, tri[2].y}), maxY = std::max({tri[0].y, tri[1].y, tri[2].y});
    if (!(maxX > -rs && minX < len + re && maxY > -nmax && minY < nmax))
        return false;
    if (!fraction)
        return true;

    const Vec2 origin{0.0, 0.0};
    bool touchesAtStart = InsideTriangle(origin, tri);
    for (int k = 0; k < 3 && !touchesAtStart; ++k)
        touchesAtStart = SegDistSq(origin, tri[k], tri[(k + 1) % 3]) < rs * rs;
    if (touchesAtStart) {
        *fraction = 0.0f;
        return true;
    }

    double best = 10.0;
    if (len <= kDegenerate) {
        // Movement along the normal only: the circle in the plane grows from
        // rs to re; contact where its radius reaches an edge's distance.
        double span = std::fabs(ds) - std::fabs(dt);
        for (int k = 0; k < 3 && span > 0.0; ++k) {
            double dist = std::sqrt(SegDistSq(origin, tri[k], tri[(k + 1) % 3]));
            if (dist < re)
                best = std::min(best, (std::fabs(ds) - std::sqrt(v2 - dist * dist)) / span);
        }
    } else {
        // First crossing of an edge by the path from 0 to len on the x axis,
        // pulled back by the circle's radius there.
        Vec2 path{len, 0.0};
        double cross = 10.0;
        for (int k = 0; k < 3; ++k) {
            Vec2 a = tri[k], e = tri[(k + 1) % 3] - tri[k];
            double den = Cross2(path, e);
            if (den == 0.0)
                continue;
            double u = Cross2(a, e) / den;
            double w = Cross2(a, path) / den;
            if (u >= 0.0 && u <= 1.0 && w >= 0.0 && w <= 1.0)
                cross = std::min(cross, u);
        }
        if (cross <= 1.0) {
            double d = ds + (dt - ds) * cross;
            best = std::min(best, cross - std::sqrt(std::max(0.0, v2 - d * d)) / len);
        }
        // Corners that pass within reach of the path.
        for (int k = 0; k < 3; ++k) {
            double px = std::clamp(tri[k].x, 0.0, len);
            double dist2 = (tri[k].x - px) * (tri[k].x - px) + tri[k].y * tri[k].y;
            if (dist2 < v2)
                best = std::min(best, px / len - std::sqrt(v2 - dist2) / len);
        }
        // Edges that the circle at the end point reaches.
        if (1.0 - re / len < best) {
            Vec2 endPt{len, 0.0};
            for (int k = 0; k < 3; ++k) {
                double dist = std::sqrt(SegDistSq(endPt, tri[k], tri[(k + 1) % 3]));
                if (dist < re)
                    best = std::min(best, 1.0 - (re - dist) / len);
            }
        }
    }
    if (best > 1.0)
        return false;
    *fraction = static_cast<float>(std::max(best, 0.0));
    return true;
}

} // namespace

bool SphereIntersectsTriangle(const point3& center, float radius, const point3& p0, const point3& p1,
                              const point3& p2)
{
    TriangleFrame f;
    if (!f.Make(p0, p1, p2))
        return false;
    point3D c = point3D(center) - f.p0;
    double h = std::fabs(Dot(f.n, c));
    if (h >= radius)
        return false;
    double r = std::sqrt(double(radius) * radius - h * h);
    return BoxTest2DAnyFrame(f.Project(point3D(center)), f.a, f.b, point3D(r, r, r));
}

bool CapsuleIntersectsTriangle(const point3& start, const point3& end, const point3& extents, const point3& p0,
                               const point3& p1, const point3& p2, float* fraction)
{
    TriangleFrame f;
    if (!f.Make(p0, p1, p2))
        return false;
    point3D s(start), t(end), ext(extents);
    double ds = Dot(f.n, s - f.p0);
    double dt = Dot(f.n, t - f.p0);
    double m = Dot(f.n, t - s);
    double reach = ReachAlong(f.n, ext);
    if (m == 0.0)
        return false;

    if (ds * dt > 0.0) {
        if (std::fabs(dt) > std::fabs(ds))
            return false; // moving away
        if (std::fabs(dt) >= reach)
            return false; // still out of reach at the end
        if (std::fabs(ds) < reach) {
            point3D corners[3] = {point3D(p0), point3D(p1), point3D(p2)};
            return SlidingContact(s, t, ds, dt, reach, f, corners, fraction);
        }
        double r = std::sqrt(reach * reach - dt * dt);
        if (!BoxTest2DAnyFrame(f.Project(t), f.a, f.b, point3D(r, r, r)))
            return false;
        if (fraction)
            *fraction = static_cast<float>(std::max((std::fabs(ds) - reach) / std::fabs(m), 0.0));
        return true;
    }

    // The path crosses the plane (or starts or ends on it) at q.
    double t0 = -ds / m;
    point3D q = s + (t - s) * t0;
    double hit = std::max(t0 - reach / std::fabs(m), 0.0);
    point3D dir = (t - s).Normalized();
    double b = std::fabs(Dot(f.n, dir));
    Vec2 qa = f.Project(q), ta = f.a, tb = f.b;
    Vec2 d2{Dot(dir, f.ax), Dot(dir, f.ay)};
    double dlen = Len2(d2);
    if (b != 1.0 && dlen > 0.0) {
        // Near the crossing the capsule covers an ellipse in the plane,
        // longer by 1/b along the movement; squeezing the picture by b along
        // that direction turns it into a circle.
        double c = d2.x / dlen, d = d2.y / dlen;
        double m00 = c * c * b + d * d, m11 = d * d * b + c * c, m01 = (b - 1.0) * c * d;
        auto squeeze = [=](Vec2 v) { return Vec2{m00 * v.x + m01 * v.y, m01 * v.x + m11 * v.y}; };
        qa = squeeze(qa);
        ta = squeeze(ta);
        tb = squeeze(tb);
    }
    if (!BoxTest2DAnyFrame(qa, ta, tb, ext))
        return false;
    if (fraction)
        *fraction = static_cast<float>(hit);
    return true;
}

bool CapsuleOverlapsBox(const point3& start, const point3& end, float radius, const point3& boxMin,
                        const point3& boxMax)
{
    const float s[3] = {start.x, start.y, start.z}, e[3] = {end.x, end.y, end.z};
    const float lo[3] = {boxMin.x, boxMin.y, boxMin.z}, hi[3] = {boxMax.x, boxMax.y, boxMax.z};
    for (int k = 0; k < 3; ++k) {
        float segMin = std::min(s[k], e[k]), segMax = std::max(s[k], e[k]);
        if (!(hi[k] > segMin - radius && lo[k] < segMax + radius))
            return false;
    }
    return true;
}
