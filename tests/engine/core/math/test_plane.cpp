// Plane classification with the 0.001 tolerance, clipping and splitting.
#include <algorithm>
#include <random>
#include <vector>

#include "math_test_util.h"

// Exercises the plane as a classifier of points, point lists and spheres, then as a cutter of
// polygons and segments, and last the polygon container that receives the pieces. The side of a
// point is the sign of n * p + d, with a band of 0.001 counted as on the plane, and the cutting
// tests rely on that same band. Results go to caller-owned outputs that grow when needed and may
// be the input itself.
TEST(Plane, ThreePointPlaneAndPointTolerance)
{
    plane3 p(point3(0, 0, 0), point3(1, 0, 0), point3(0, 1, 0));
    EXPECT_TRUE(Near3(p.n, point3(0, 0, 1), 0.0f));
    EXPECT_EQ(p.d, 0.0f);
    struct Case {
        point3 pt;
        ePointLoc loc;
    } cases[] = {
        {point3(5, 5, 0.0005f), ePointOnPlane},
        {point3(0, 0, 0.002f), ePointFront},
        {point3(0, 0, -0.002f), ePointBack},
        {point3(0, 0, -0.0009f), ePointOnPlane},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.TestPoint(c.pt), c.loc) << c.pt.z;

    // The normal-and-point form keeps the normal as given.
    plane3 q(point3(0, 2, 0), point3(0, 3, 0));
    // d is minus the dot product of normal and point: -(2 * 3) = -6. As the normal is not unit
    // length, n * p + d here is twice the true distance.
    EXPECT_EQ(q.d, -6.0f);
    // Flipping negates both n and d, so the same points lie on the plane while front and back
    // change places.
    q.Flip();
    EXPECT_TRUE(Near3(q.n, point3(0, -2, 0), 0.0f));
    EXPECT_EQ(q.d, 6.0f);
    EXPECT_TRUE(Near3(p.BringToPlane(point3(3, 4, 7)), point3(3, 4, 0)));
}

TEST(Plane, PointListClassification)
{
    plane3 p(point3(0, 0, 1), 0.0f);
    // Points within the tolerance do not vote: one point at 0.002 makes the whole list front even
    // though the others lie on the plane. Points on both sides make it split, and a list with no
    // votes is coplanar.
    struct Case {
        std::vector<point3> pts;
        ePListLoc loc;
    } cases[] = {
        {{point3(0, 0, 0.0009f), point3(1, 0, -0.0009f), point3(0, 1, 0)}, ePListCoplanar},
        {{point3(0, 0, 0.002f), point3(1, 0, 0), point3(0, 1, 0)}, ePListFront},
        {{point3(0, 0, -0.002f), point3(1, 0, 0), point3(0, 1, 0)}, ePListBack},
        {{point3(0, 0, -0.002f), point3(1, 0, 0.002f)}, ePListSplit},
        {{}, ePListCoplanar},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.TestPList(c.pts.data(), int(c.pts.size())), c.loc);
    // A negative count is treated like an empty list, so the null pointer is not read.
    EXPECT_EQ(p.TestPList(nullptr, -1), ePListCoplanar);
}

TEST(Plane, SphereClassificationUsesTheTolerance)
{
    plane3 p(point3(0, 0, 1), 0.0f);
    // The sphere's gap to the plane is 1.0005 - 1 = 0.0005, inside the tolerance, so it still
    // spans. At 1.002 the gap is 0.002 and it is in front.
    EXPECT_EQ(p.TestBSphere(bSphere3(1.0f, point3(0, 0, 1.0005f))), eSphereSpanning);
    EXPECT_EQ(p.TestBSphere(bSphere3(1.0f, point3(0, 0, 1.002f))), eSphereFront);
    EXPECT_EQ(p.TestBSphere(bSphere3(1.0f, point3(0, 0, -1.002f))), eSphereBack);
    EXPECT_EQ(p.TestBSphere(bSphere3(1.0f, point3(0, 0, -0.5f))), eSphereSpanning);
}

TEST(Plane, ClipKeepsTheFrontPartInWalkOrder)
{
    plane3 p(point3(0, 0, 1), 0.0f);
    // The walk from (-1, 0, 1) to (0, 0, -1) keeps its start and adds the crossing at x = -0.5.
    // The next edge adds the crossing at x = 0.5, and the last one keeps (1, 0, 1).
    polygon<point3> tri = MakePoly({point3(0, 0, -1), point3(1, 0, 1), point3(-1, 0, 1)});
    polygon<point3> out;
    ASSERT_TRUE(p.Clip(tri, &out));
    ASSERT_EQ(out.count, 4);
    // The walk starts with the edge from the last point to the first.
    EXPECT_TRUE(Near3(out.points[0], point3(-1, 0, 1)));
    EXPECT_TRUE(Near3(out.points[1], point3(-0.5f, 0, 0)));
    EXPECT_TRUE(Near3(out.points[2], point3(0.5f, 0, 0)));
    EXPECT_TRUE(Near3(out.points[3], point3(1, 0, 1)));

    // Entirely behind: nothing is left.
    polygon<point3> behind = MakePoly({point3(0, 0, -1), point3(1, 0, -1), point3(0, 1, -1)});
    // The output still holds four points from the clip above, so a failed clip has to reset the
    // count as well as return false.
    EXPECT_FALSE(p.Clip(behind, &out));
    EXPECT_EQ(out.count, 0);
}

TEST(Plane, SplitWithAVertexOnThePlane)
{
    plane3 p(point3(0, 0, 1), 0.0f);
    polygon<point3> tri = MakePoly({point3(0, 0, 0), point3(1, 0, 1), point3(-1, 0, 1)});
    polygon<point3> front, back;
    // A vertex on the plane goes to both outputs. Nothing lies behind, so the result is false and
    // back holds one stray point: check the return value before using back as a polygon.
    EXPECT_FALSE(p.Split(tri, &front, &back));
    EXPECT_EQ(front.count, 3);
    EXPECT_EQ(back.count, 1);
    EXPECT_TRUE(Near3(back.points[0], point3(0, 0, 0), 0.0f));
}

TEST(Plane, OutputsGrowWhenGivenTooLittleRoom)
{
    // A 16-gon cut through the middle, into outputs with no room at all and
    // into outputs with room for 2 points: each part needs 10.
    plane3 p(point3(1, 0, 0), 0.0f);
    polygon<point3> ring(16);
    for (int k = 0; k < 16; ++k) {
        // The half step keeps the vertices off the plane x = 0. Eight fall on each side, and the
        // two crossings make 10.
        double a = (k + 0.5) * 2 * M_PI / 16;
        ring.Append(point3(float(std::cos(a)), float(std::sin(a)), 0));
    }
    polygon<point3> front, back(2), clipped(2);
    ASSERT_TRUE(p.Split(ring, &front, &back));
    EXPECT_EQ(front.count, 10);
    EXPECT_EQ(back.count, 10);
    EXPECT_GE(back.capacity, 10);
    ASSERT_TRUE(p.Clip(ring, &clipped));
    EXPECT_EQ(clipped.count, 10);
    // The input itself may receive the result.
    ASSERT_TRUE(p.Clip(ring, &ring));
    EXPECT_EQ(ring.count, 10);
}

TEST(Plane, SplittingSeededConvexPolygonsKeepsTheArea)
{
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f), angle(0.0f, float(2 * M_PI));
    std::uniform_int_distribution<int> corners(3, 12);
    // Counts the cases that get past the filters below, so that the test cannot pass by skipping
    // nearly everything.
    int splitCount = 0;
    for (int n = 0; n < 300; ++n) {
        // Corners on a circle at sorted random angles, placed anywhere in space.
        int k = corners(rng);
        std::vector<float> angles(k);
        for (float& a : angles)
            a = angle(rng);
        // Sorted angles put the corners in order around the circle, which makes the polygon
        // convex. The placement is rigid, so the area is unchanged by it.
        std::sort(angles.begin(), angles.end());
        matrix4 place = matrix4::AxisAngle(point3(any(rng), any(rng), 1.5f), angle(rng)) *
                        matrix4::Translation(point3(any(rng), any(rng), any(rng)));
        polygon<point3> poly(k);
        for (float a : angles)
            poly.Append(place * point3(2 * std::cos(a), 2 * std::sin(a), 0));
        double area = PolyArea(poly);
        // Corners bunched closely together give slivers, where the tolerance would outweigh the
        // area being compared.
        if (area < 0.05)
            continue;

        // A plane through a point near the polygon, in a random direction.
        point3 normal(any(rng), any(rng), any(rng));
        if (normal.Mag() < 0.1f)
            continue;
        // The point is taken in the polygon's own plane, within the circle of radius 2, so that
        // many of the cuts go through the polygon.
        plane3 cut(normal.Normalized(), place * point3(any(rng), any(rng), 0));
        polygon<point3> front, back, clipped;
        if (cut.TestPoly(poly) != ePListSplit)
            continue;
        ++splitCount;
        cut.Split(poly, &front, &back);
        EXPECT_NEAR(PolyArea(front) + PolyArea(back), area, 1e-4 * (1 + area)) << "case " << n;
        cut.Clip(poly, &clipped);
        EXPECT_NEAR(PolyArea(clipped), PolyArea(front), 1e-5) << "case " << n;
        // Cut points may test as on the plane; they just must not fall on the wrong side.
        for (int q = 0; q < front.count; ++q)
            EXPECT_NE(cut.TestPoint(front.points[q]), ePointBack);
        for (int q = 0; q < back.count; ++q)
            EXPECT_NE(cut.TestPoint(back.points[q]), ePointFront);
    }
    EXPECT_GT(splitCount, 100); // the generator really exercised the split
}

TEST(Plane, SegmentSplitFollowsTheStartSide)
{
    plane3 p(point3(0, 1, 0), -1.0f); // y = 1
    lineSeg3 s(point3(0, 3, 0), point3(0, -1, 0)), front, back;
    EXPECT_TRUE(p.Split(s, &front, &back));
    EXPECT_TRUE(Near3(front.p0, point3(0, 3, 0)));
    EXPECT_TRUE(Near3(front.p1, point3(0, 1, 0)));
    EXPECT_TRUE(Near3(back.p0, point3(0, 1, 0)));
    EXPECT_TRUE(Near3(back.p1, point3(0, -1, 0)));
    // Starting behind, front is (h, p1) and back is (p0, h).
    lineSeg3 r(point3(0, -1, 0), point3(0, 3, 0));
    // r is both input and front output. Its p0 becomes the crossing point, so back.p0 is right
    // only if the old p0 was read before that write.
    p.Split(r, &r, &back);
    EXPECT_TRUE(Near3(r.p0, point3(0, 1, 0)));
    EXPECT_TRUE(Near3(r.p1, point3(0, 3, 0)));
    EXPECT_TRUE(Near3(back.p0, point3(0, -1, 0)));
}

TEST(PolygonValue, CopiesOwnTheirPoints)
{
    polygon<point3> a = MakePoly({point3(1, 0, 0), point3(0, 1, 0), point3(0, 0, 1)});
    a.Reserve(10);
    polygon<point3> b(a);
    // A copy takes over the reserved capacity of 10, not just the count of 3, and has storage of
    // its own.
    EXPECT_EQ(b.capacity, 10);
    EXPECT_EQ(b.count, 3);
    EXPECT_NE(b.points, a.points);
    b.points[0] = point3(9, 9, 9);
    EXPECT_TRUE(Near3(a.points[0], point3(1, 0, 0), 0.0f));
    polygon<point3> empty, copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.points, nullptr);
    // b owned storage until now; assigning an empty polygon leaves it with a null pointer, not an
    // old buffer with count 0.
    b = empty;
    EXPECT_EQ(b.points, nullptr);
    // Appending one of its own points to a full polygon, which must grow.
    polygon<point3> full = MakePoly({point3(1, 0, 0), point3(0, 1, 0), point3(0, 0, 1)});
    // With count equal to capacity the append has to move to new storage, while its argument
    // refers into the old one. The value must therefore be taken before the old storage is
    // released.
    ASSERT_EQ(full.count, full.capacity);
    full.Append(full.points[0]);
    EXPECT_TRUE(Near3(full.points[3], point3(1, 0, 0), 0.0f));
}
