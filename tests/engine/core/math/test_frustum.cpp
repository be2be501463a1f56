// Bounding boxes and the view frustum.
#include <cfloat>

#include "math_test_util.h"

namespace {

// Checks how the box stores and rebuilds its corners, then how the frustum sorts boxes and points
// against its six planes. Boxes are built here from a centre and full edge lengths, and their
// corners are what the frustum looks at. A frustum holds one volume at a time: the default one, or
// whatever the last SetOrthographic or SetPerspective call gave it. Expected values are worked out
// by hand from the set-up arguments.
CKvoBoundingBox CenteredBox(const point3& center, const point3& size)
{
    CKvoBoundingBox b;
    b.SetCenterSize(center, size);
    return b;
}

} // namespace

TEST(BoundingBox, EmptyCornersAndMinMax)
{
    CKvoBoundingBox empty;
    for (const point3& p : empty.m_points)
        EXPECT_TRUE(p.x == FLT_MAX && p.y == FLT_MAX && p.z == FLT_MAX);

    CKvoBoundingBox b = CenteredBox(point3(1, 2, 3), point3(2, 4, 6));
    // Stored are one corner and its three neighbours, as positions and not as edge vectors. Centre
    // (1, 2, 3) less half of (2, 4, 6) gives the first corner (0, 0, 0).
    EXPECT_TRUE(Near3(b.m_points[0], point3(0, 0, 0), 0.0f));
    EXPECT_TRUE(Near3(b.m_points[1], point3(2, 0, 0), 0.0f));
    EXPECT_TRUE(Near3(b.m_points[2], point3(0, 4, 0), 0.0f));
    EXPECT_TRUE(Near3(b.m_points[3], point3(0, 0, 6), 0.0f));
    point3 corners[8];
    b.GetCorners(corners);
    EXPECT_TRUE(Near3(corners[7], point3(2, 4, 6), 0.0f));

    // A turned box: the extent comes from all eight corners.
    CKvoBoundingBox turned;
    // Edges (1, 1, 0) and (-1, 1, 0) add up to a corner at (0, 2, 0) that is not stored, so the
    // stored points alone would give a maximum y of 1 instead of 2.
    turned.m_points[0] = point3(0, 0, 0);
    turned.m_points[1] = point3(1, 1, 0);
    turned.m_points[2] = point3(-1, 1, 0);
    turned.m_points[3] = point3(0, 0, 1);
    point3 mn, mx;
    turned.GetMinMax(mn, mx);
    EXPECT_TRUE(Near3(mn, point3(-1, 0, 0), 0.0f));
    EXPECT_TRUE(Near3(mx, point3(1, 2, 1), 0.0f));

    CKvoBoundingBox fromMinMax;
    fromMinMax.SetMinMax(point3(-1, -2, -3), point3(4, 5, 6));
    fromMinMax.GetMinMax(mn, mx);
    EXPECT_TRUE(Near3(mn, point3(-1, -2, -3), 0.0f));
    EXPECT_TRUE(Near3(mx, point3(4, 5, 6), 0.0f));
}

TEST(Frustum, DefaultVolumeCullsBoxes)
{
    CKvoFrustum f;
    // ClassifyBox gives 0 for a box wholly inside, 1 for a box that encloses the volume and 2 for
    // the rest. Rows with outside = true also expect 2, so 2 alone does not prove an overlap;
    // IsBoxOutside has to tell those apart.
    struct Case {
        const char* what;
        point3 center, size;
        bool outside;
        int cls;
    } cases[] = {
        {"unit box at the origin", point3(0, 0, 0), point3(1, 1, 1), false, 2},
        {"unit box at z = -2000, beyond far", point3(0, 0, -2000), point3(1, 1, 1), true, 2},
        {"box well inside", point3(0, 0, -10), point3(1, 1, 1), false, 0},
        {"box behind the eye", point3(0, 0, 5), point3(1, 1, 1), true, 2},
        {"box beside the view", point3(30, 0, -10), point3(1, 1, 1), true, 2},
        {"box holding the whole volume", point3(0, 0, -500), point3(5000, 5000, 5000), false, 1},
    };
    for (const Case& c : cases) {
        CKvoBoundingBox b = CenteredBox(c.center, c.size);
        EXPECT_EQ(f.IsBoxOutside(b), c.outside) << c.what;
        EXPECT_EQ(f.ClassifyBox(b), c.cls) << c.what;
    }
    EXPECT_EQ(f.ClassifyPoint(point3(0, 0, -10)), 0);
    EXPECT_NE(f.ClassifyPoint(point3(0, 0, 0.5f)), 0); // before the near plane
    EXPECT_NE(f.ClassifyPoint(point3(0, 12, -10)), 0); // above
}

TEST(Frustum, BoxBeyondACornerButStraddlingEachPlaneCountsAsInside)
{
    CKvoFrustum f;
    f.SetOrthographic(-1, 1, -1, 1, 0, 10);
    // A box turned 45 degrees about z just beyond the corner where the
    // bottom plane (y = -1) meets the right plane (x = 1).
    CKvoBoundingBox diamond;
    // Points of the volume have x - y of at most 2, while the nearest face of this box lies at x -
    // y = 2.1, so the two never touch. Yet x = 0.8 is inside the right plane and y = -0.8 inside
    // the bottom one, so no single plane rejects it.
    diamond.m_points[0] = point3(0.8f, -1.3f, 1);
    diamond.m_points[1] = point3(1.3f, -0.8f, 1);
    diamond.m_points[2] = point3(1.3f, -1.8f, 1);
    diamond.m_points[3] = point3(0.8f, -1.3f, 2);
    EXPECT_FALSE(f.IsBoxOutside(diamond));
    EXPECT_EQ(f.ClassifyBox(diamond), 2);
    // Moved further out it lies wholly behind the right plane.
    for (point3& p : diamond.m_points)
        p += point3(0.6f, 0, 0);
    EXPECT_TRUE(f.IsBoxOutside(diamond));
}

TEST(Frustum, PerspectiveSetUpInWorldSpace)
{
    CKvoFrustum f;
    // At (5, 0, 0) looking along +x, half-width tangent 0.5, half-height 1.
    f.SetPerspective(point3(5, 0, 0), point3(1, 0, 0), point3(0, 1, 0), 0.5f, 1.0f, 1.0f, 100.0f);
    // At x = 15 the distance is 10, so the volume reaches 10 up and down in y and 5 to either side
    // in z. Near and far lie at x = 5 + 1 = 6 and 5 + 100 = 105.
    struct Case {
        point3 p;
        bool inside;
    } cases[] = {
        {point3(15, 0, 0), true},    {point3(15, 9, 0), true},   {point3(15, 11, 0), false},
        {point3(15, -11, 0), false}, {point3(15, 0, 4.9f), true}, {point3(15, 0, -5.1f), false},
        {point3(15, 0, 5.1f), false}, {point3(5.5f, 0, 0), false}, {point3(106, 0, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.ClassifyPoint(c.p) == 0, c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(Frustum, CenterIsInsideTheVolumeForBothSetUps)
{
    CKvoFrustum f;
    EXPECT_TRUE(Near3(f.GetCenter(), point3(0, 0, -499.5f), 1e-2f));
    EXPECT_EQ(f.ClassifyPoint(f.GetCenter()), 0);

    f.SetOrthographic(-1, 3, -2, 2, 1, 11);
    EXPECT_TRUE(Near3(f.GetCenter(), point3(1, 0, 6), 1e-5f));
    EXPECT_EQ(f.ClassifyPoint(f.GetCenter()), 0);

    // The centre is halfway between near and far on the view axis: (2 + 20) / 2 = 11 along -y from
    // y = 2 gives -9.
    f.SetPerspective(point3(1, 2, 3), point3(0, -1, 0), point3(0, 0, 1), 0.7f, 0.4f, 2.0f, 20.0f);
    EXPECT_TRUE(Near3(f.GetCenter(), point3(1, -9, 3), 1e-3f));
}
