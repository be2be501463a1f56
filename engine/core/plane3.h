// Plane n . p + d = 0 with the classification, clipping and splitting of
// points, point lists, polygons, spheres and segments. Every front, back or
// on-plane decision uses the tolerance KVO_PLANE_EPSILON: points within 0.001
// of the plane lie on it.
#pragma once

#include "engine/core/bsphere3.h"
#include "engine/core/lineseg3.h"
#include "engine/core/point3.h"
#include "engine/core/polygon.h"

constexpr float KVO_PLANE_EPSILON = 0.001f;

enum ePointLoc { ePointFront = 0, ePointBack = 1, ePointOnPlane = 2 };
enum ePListLoc { ePListFront = 0, ePListBack = 1, ePListSplit = 2, ePListCoplanar = 3 };
enum eSphereLoc { eSphereFront = 0, eSphereBack = 1, eSphereSpanning = 2 };

struct KVO_API plane3 {
    point3 n;
    float d;

    plane3() = default;
    constexpr plane3(const point3& n_, float d_) : n(n_), d(d_) {}
    // Through three points: n = normalised (b - a) x (c - a), d = -(n . a).
    plane3(const point3& a, const point3& b, const point3& c)
    {
        n = Cross(b - a, c - a);
        n.Normalize();
        d = -Dot(n, a);
    }
    // Through p with the normal as given (not normalised).
    plane3(const point3& normal, const point3& p) : n(normal), d(-Dot(normal, p)) {}
    // Through the polygon's first three points.
    explicit plane3(const polygon<point3>& poly) : plane3(poly.points[0], poly.points[1], poly.points[2]) {}

    // n . p + d: a true distance when n has unit length.
    float Distance(const point3& p) const { return Dot(n, p) + d; }

    ePointLoc TestPoint(const point3& p) const
    {
        float s = Distance(p);
        if (s > KVO_PLANE_EPSILON)
            return ePointFront;
        if (s < -KVO_PLANE_EPSILON)
            return ePointBack;
        return ePointOnPlane;
    }
    ePListLoc TestPList(const point3* points, int count) const;
    ePListLoc TestPoly(const polygon<point3>& poly) const { return TestPList(poly.points, poly.count); }
    eSphereLoc TestBSphere(const bSphere3& sphere) const;

    // Where the line through a and b meets the plane; the caller passes a
    // segment that crosses it.
    point3 Split(const point3& a, const point3& b) const
    {
        float na = Dot(n, a);
        float t = (-d - na) / (Dot(n, b) - na);
        return a + t * (b - a);
    }
    // The foot of p on the plane (for a unit normal).
    point3 BringToPlane(const point3& p) const { return p - n * Distance(p); }
    void Flip()
    {
        n = -n;
        d = -d;
    }

    // The part of a convex polygon on the front side (on-plane points kept).
    // True when it has at least 3 points. The output grows as needed.
    bool Clip(const polygon<point3>& in, polygon<point3>* out) const;
    // The front and back parts of a convex polygon; true when both have at
    // least 3 points. The outputs grow as needed.
    bool Split(const polygon<point3>& in, polygon<point3>* front, polygon<point3>* back) const;
    // The two parts of a segment at the plane; always true.
    bool Split(const lineSeg3& in, lineSeg3* front, lineSeg3* back) const;
};
