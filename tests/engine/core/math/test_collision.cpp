// Sphere-triangle, capsule-triangle and capsule-box tests.
#include <cmath>

#include "math_test_util.h"

namespace {

// A rigid placement, to check that answers do not depend on where the
// triangle lies in space.
const matrix4 kPlace = matrix4::AxisAngle(point3(0.3f, -1.0f, 0.6f), 1.1f) * matrix4::Translation(point3(4, -2, 7));

struct Tri {
    point3 p0, p1, p2;
};

// The plane z = 0 over a large area.
const Tri kFloor = {point3(-100, -100, 0), point3(100, -100, 0), point3(0, 100, 0)};

} // namespace

TEST(SphereTriangle, DistanceFromThePlaneAndFromTheEdges)
{
    Tri t = {point3(0, 0, 0), point3(10, 0, 0), point3(0, 10, 0)};
    struct Case {
        const char* what;
        point3 center;
        float radius;
        bool hit;
        bool clearCut; // far enough from the boundary to survive rounding
    } cases[] = {
        {"over the middle", point3(1, 1, 0.5f), 1.0f, true, true},
        {"exactly one radius above", point3(1, 1, 1.0f), 1.0f, false, false},
        {"just inside one radius", point3(1, 1, 0.999f), 1.0f, true, true},
        {"below the plane", point3(1, 1, -0.5f), 1.0f, true, true},
        {"beyond the hypotenuse", point3(7, 7, 0.5f), 1.0f, false, true},
        {"beyond the left edge", point3(-1, 5, 0.5f), 1.0f, false, true},
        {"touching the left edge", point3(-0.5f, 5, 0.5f), 1.0f, true, true},
        {"far away", point3(50, 50, 0), 1.0f, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SphereIntersectsTriangle(c.center, c.radius, t.p0, t.p1, t.p2), c.hit) << c.what;
        // The same picture placed elsewhere in space gives the same answer.
        if (c.clearCut) {
            EXPECT_EQ(SphereIntersectsTriangle(kPlace * c.center, c.radius, kPlace * t.p0, kPlace * t.p1,
                                               kPlace * t.p2),
                      c.hit)
                << c.what << " (placed)";
        }
    }
    // A triangle without area is never hit.
    EXPECT_FALSE(SphereIntersectsTriangle(point3(0, 0, 0), 5.0f, point3(0, 0, 0), point3(1, 0, 0), point3(2, 0, 0)));
}

TEST(CapsuleTriangle, ContactFractionAlongTheNormal)
{
    const point3 ext(0.25f, 0.25f, 0.25f);
    struct Case {
        const char* what;
        point3 start, end;
        bool hit;
        float fraction;
    } cases[] = {
        {"through the plane: 0.25 - 0.25 / 2", point3(0, 0, 0.5f), point3(0, 0, -1.5f), true, 0.125f},
        {"stopping within reach", point3(0, 0, 1), point3(0, 0, 0.1f), true, 0.75f / 0.9f},
        {"stopping out of reach", point3(0, 0, 5), point3(0, 0, 1), false, 0},
        {"moving away", point3(0, 0, 0.1f), point3(0, 0, 2), false, 0},
        {"parallel while touching", point3(0, 0, 0.1f), point3(1, 0, 0.1f), false, 0},
        {"through the plane outside the triangle", point3(300, 0, 1), point3(300, 0, -1), false, 0},
    };
    for (const Case& c : cases) {
        float f = -1;
        EXPECT_EQ(CapsuleIntersectsTriangle(c.start, c.end, ext, kFloor.p0, kFloor.p1, kFloor.p2, &f), c.hit)
            << c.what;
        if (c.hit) {
            EXPECT_NEAR(f, c.fraction, 1e-5f) << c.what;
        } else {
            EXPECT_EQ(f, -1.0f) << c.what << ": no fraction without a hit";
        }
    }
    EXPECT_FALSE(CapsuleIntersectsTriangle(point3(0, 0, 1), point3(0, 0, -1), ext, point3(0, 0, 0), point3(1, 1, 1),
                                           point3(2, 2, 2)));
}

TEST(CapsuleTriangle, SlidingAlongThePlane)
{
    const point3 ext(0.25f, 0.25f, 0.25f);
    float f = -1;
    // Starting over the triangle: contact at once.
    EXPECT_TRUE(CapsuleIntersectsTriangle(point3(0, 0, 0.2f), point3(1, 0, 0.1f), ext, kFloor.p0, kFloor.p1,
                                          kFloor.p2, &f));
    EXPECT_EQ(f, 0.0f);

    // Sliding toward a small triangle whose near edge is at x = 2: the path
    // reaches it halfway, where the circle in the plane has radius
    // sqrt(0.25^2 - 0.15^2) = 0.2, so contact comes 0.2 / 4 earlier.
    Tri small = {point3(2, -1, 0), point3(3, -1, 0), point3(2, 1, 0)};
    f = -1;
    ASSERT_TRUE(CapsuleIntersectsTriangle(point3(0, 0, 0.2f), point3(4, 0, 0.1f), ext, small.p0, small.p1, small.p2,
                                          &f));
    EXPECT_NEAR(f, 0.45f, 1e-4f);
    // Without a fraction the box overlap alone answers.
    EXPECT_TRUE(CapsuleIntersectsTriangle(point3(0, 0, 0.2f), point3(4, 0, 0.1f), ext, small.p0, small.p1, small.p2));
    // Stopping short of it.
    EXPECT_FALSE(CapsuleIntersectsTriangle(point3(0, 0, 0.2f), point3(1, 0, 0.1f), ext, small.p0, small.p1,
                                           small.p2, &f));

    // Sinking straight down beside an edge at distance 0.18: the circle grows
    // from 0.15 to 0.229 and reaches the edge when the height is
    // sqrt(0.25^2 - 0.18^2).
    Tri beside = {point3(0.18f, -1, 0), point3(1, -1, 0), point3(0.18f, 1, 0)};
    f = -1;
    ASSERT_TRUE(CapsuleIntersectsTriangle(point3(0, 0, 0.2f), point3(0, 0, 0.1f), ext, beside.p0, beside.p1,
                                          beside.p2, &f));
    EXPECT_NEAR(f, (0.2f - std::sqrt(0.0625f - 0.0324f)) / 0.1f, 1e-4f);
}

TEST(CapsuleTriangle, ReachIsTheRadiusWhateverTheWallsDirection)
{
    // A wall in the plane x = y: its normal (1, -1, 0) / sqrt 2 has
    // components that cancel when summed, yet a sphere of radius 0.5 reaches
    // 0.5 along it.
    Tri wall = {point3(-10, -10, -10), point3(10, 10, -10), point3(0, 0, 10)};
    point3 n = point3(1, -1, 0).Normalized();
    const point3 ext(0.5f, 0.5f, 0.5f);
    float f = -1;
    ASSERT_TRUE(CapsuleIntersectsTriangle(1.0f * n, 0.3f * n, ext, wall.p0, wall.p1, wall.p2, &f));
    EXPECT_NEAR(f, 0.5f / 0.7f, 1e-4f);
    EXPECT_FALSE(CapsuleIntersectsTriangle(2.0f * n, 0.6f * n, ext, wall.p0, wall.p1, wall.p2, &f));
    // Through the wall: contact one radius before the centre crosses.
    ASSERT_TRUE(CapsuleIntersectsTriangle(1.0f * n, -1.0f * n, ext, wall.p0, wall.p1, wall.p2, &f));
    EXPECT_NEAR(f, 0.25f, 1e-4f);
}

TEST(CapsuleTriangle, ObliqueCrossingSqueezesAlongTheMovement)
{
    // The capsule crosses z = 0 at the origin along (1, 1, -1). Near the
    // crossing it covers an ellipse stretched along (1, 1); a triangle 1.1
    // to the side (along (1, -1)) is out of reach of a radius 0.5, one 0.7
    // ahead is within reach (0.7 x sin 35.3 degrees = 0.40). Every corner
    // order must agree.
    const float r = 0.5f;
    point3 dir = point3(1, 1, -1).Normalized();
    point3 side = point3(1, -1, 0).Normalized(), ahead = point3(1, 1, 0).Normalized();
    struct Case {
        const char* what;
        point3 toward, along;
        float dist;
        bool hit;
    } cases[] = {
        {"to the side", side, ahead, 1.1f, false},
        {"ahead", ahead, side, 0.7f, true},
    };
    for (const Case& c : cases) {
        point3 tri[3] = {c.dist * c.toward + 5.0f * c.along, c.dist * c.toward - 5.0f * c.along,
                         (c.dist + 5.0f) * c.toward};
        const int orders[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
        for (const auto& o : orders)
            EXPECT_EQ(CapsuleIntersectsTriangle(-1.0f * dir, dir, point3(r, r, r), tri[o[0]], tri[o[1]], tri[o[2]]),
                      c.hit)
                << c.what << " order " << o[0] << o[1] << o[2];
    }
}

TEST(CapsuleBox, StrictOverlapOnEveryAxis)
{
    point3 lo(0, 0, 0), hi(1, 1, 1);
    struct Case {
        point3 s, e;
        bool overlap;
    } cases[] = {
        {point3(-2, 0.5f, 0.5f), point3(-1, 0.5f, 0.5f), false},   // grown range touches the face x = 0
        {point3(-2, 0.5f, 0.5f), point3(-0.9f, 0.5f, 0.5f), true},
        {point3(0.5f, 0.5f, 2), point3(0.5f, 0.5f, 3), false},     // touches z = 1
        {point3(0.5f, 3, 0.5f), point3(0.5f, -3, 0.5f), true},      // passes through
        {point3(3, 3, 3), point3(4, 4, 4), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CapsuleOverlapsBox(c.s, c.e, 1.0f, lo, hi), c.overlap) << c.s.x << " " << c.e.x;
}
