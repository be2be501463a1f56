/*
 * Classifies point lists and spheres against the plane and cuts convex polygons and segments by
 * it. Clip and the polygon Split walk the edges with a previous and a current point, and compute a
 * crossing only when the two lie strictly on opposite sides. On-plane points are kept as they are.
 * The outputs are cleared first and hold whatever was collected even when the answer is false.
 */
#include "engine/core/plane3.h"

ePListLoc plane3::TestPList(const point3* points, int count) const
{
    // Points within the tolerance set neither flag, so they never turn a front or back list into a
    // split one, and an empty list is coplanar.
    bool anyFront = false, anyBack = false;
    for (int k = 0; k < count; ++k) {
        float s = Distance(points[k]);
        if (s > KVO_PLANE_EPSILON)
            anyFront = true;
        else if (s < -KVO_PLANE_EPSILON)
            anyBack = true;
    }
    if (anyFront && anyBack)
        return ePListSplit;
    if (anyBack)
        return ePListBack;
    if (anyFront)
        return ePListFront;
    return ePListCoplanar;
}

eSphereLoc plane3::TestBSphere(const bSphere3& sphere) const
{
    float s = Distance(sphere.center);
    // A sphere that just touches the plane is spanning: distance 2 with radius 2 leaves 0, which
    // is not above the tolerance.
    if (s - sphere.radius > KVO_PLANE_EPSILON)
        return eSphereFront;
    if (s + sphere.radius < -KVO_PLANE_EPSILON)
        return eSphereBack;
    return eSphereSpanning;
}

// Both walks below start with the edge from the last point to the first.
bool plane3::Clip(const polygon<point3>& in, polygon<point3>* out) const
{
    // Clearing the output would also empty the input, so an aliased call works from a copy.
    if (out == &in) {
        polygon<point3> copy(in);
        return Clip(copy, out);
    }
    out->Clear();
    if (in.count <= 0)
        return false;
    point3 prev = in.points[in.count - 1];
    ePointLoc prevLoc = TestPoint(prev);
    for (int k = 0; k < in.count; ++k) {
        point3 cur = in.points[k];
        ePointLoc curLoc = TestPoint(cur);
        // Each edge adds its start point and any crossing; its end is added as the next edge's
        // start. For front, front, back the output is crossing, first, second, crossing: 4 points.
        if (prevLoc != ePointBack)
            out->Append(prev);
        if ((prevLoc == ePointFront && curLoc == ePointBack) || (prevLoc == ePointBack && curLoc == ePointFront))
            out->Append(Split(prev, cur));
        prev = cur;
        prevLoc = curLoc;
    }
    // A polygon touching the plane from behind along one edge leaves 2 points and answers false.
    return out->count >= 3;
}

bool plane3::Split(const polygon<point3>& in, polygon<point3>* front, polygon<point3>* back) const
{
    if (front == &in || back == &in) {
        polygon<point3> copy(in);
        return Split(copy, front, back);
    }
    front->Clear();
    back->Clear();
    if (in.count <= 0)
        return false;
    point3 prev = in.points[in.count - 1];
    ePointLoc prevLoc = TestPoint(prev);
    for (int k = 0; k < in.count; ++k) {
        point3 cur = in.points[k];
        ePointLoc curLoc = TestPoint(cur);
        if (prevLoc == ePointFront) {
            front->Append(prev);
            if (curLoc == ePointBack) {
                // Computed once and given to both sides, so the two parts share identical vertices
                // along the cut.
                point3 h = Split(prev, cur);
                front->Append(h);
                back->Append(h);
            }
        } else if (prevLoc == ePointBack) {
            back->Append(prev);
            if (curLoc == ePointFront) {
                point3 h = Split(prev, cur);
                front->Append(h);
                back->Append(h);
            }
        } else {
            // An on-plane point belongs to both parts, so a polygon lying wholly in the plane is
            // copied to both outputs.
            front->Append(prev);
            back->Append(prev);
        }
        prev = cur;
        prevLoc = curLoc;
    }
    return front->count >= 3 && back->count >= 3;
}

bool plane3::Split(const lineSeg3& seg, lineSeg3* front, lineSeg3* back) const
{
    const lineSeg3 in = seg; // an output may be the input itself
    point3 h = Split(in.p0, in.p1);
    // The side of p0 alone decides which half is which; both halves keep the direction from p0 to
    // p1.
    if (TestPoint(in.p0) == ePointFront) {
        *front = lineSeg3(in.p0, h);
        *back = lineSeg3(h, in.p1);
    } else {
        *front = lineSeg3(h, in.p1);
        *back = lineSeg3(in.p0, h);
    }
    return true;
}
