// Points, colours, spheres and vertex records.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "math_test_util.h"

// Pins down the small value types: colours packed into 32 bits, point arithmetic, spheres, vertex
// records and shared constants. Colours are packed as alpha, red, green, blue from the top byte
// down, channels are scaled by 255 and truncated, and the vertex records carry their diffuse
// colour in that same packed form. The expected numbers therefore depend on truncation, and
// rounding instead would change several of them.
TEST(ColorPacking, PackedValuesOfTheEdgeTable)
{
    // A color3 packs with alpha 0xFF. The safe form clamps first, which also turns NaN into 0.
    // Without it, green 2.0 becomes 510 = 0x1FE, and its top bit lands in the red byte.
    struct Case {
        color3 c;
        bool safe;
        std::uint32_t expect;
    } cases[] = {
        {color3(1.0f, 0.5f, 0.0f), false, 0xFFFF7F00u},  // 127.5 truncates to 127
        {color3(2.0f, -1.0f, 0.5f), true, 0xFFFF007Fu},  // clamped first
        {color3(0.999f, 0.0f, 0.0f), false, 0xFFFE0000u}, // 254.7 truncates to 254
        {color3(std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f), true, 0xFF00FFFFu},
    };
    for (const Case& t : cases)
        EXPECT_EQ(t.safe ? t.c.MakeDWordSafe() : t.c.MakeDWord(), t.expect) << std::hex << t.expect;

    // Without clamping an out-of-range channel spills into its neighbour.
    EXPECT_EQ(color3(0.0f, 2.0f, 0.0f).MakeDWord(), 0xFF01FE00u);
}

TEST(ColorPacking, EveryByteSurvivesTheFloatRoundTrip)
{
    for (std::uint32_t v = 0; v < 256; ++v) {
        // The byte runs through alpha and green, its complement through red, and v * 7 reaches
        // each of the 256 values in blue because 7 is odd. Truncation makes this delicate: a
        // product just under 200 would come back as 199.
        std::uint32_t argb = (v << 24) | ((255 - v) << 16) | (v << 8) | ((v * 7) & 0xFF);
        EXPECT_EQ(color4(argb).MakeDWord(), argb) << "byte " << v;
    }
    color4 c(0xFF8000FFu);
    EXPECT_NEAR(c.r, 0.50196f, 1e-5f);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_NEAR(c.b, 1.0f, 1e-6f);
    EXPECT_NEAR(c.a, 1.0f, 1e-6f);
}

TEST(ColorPacking, SatClampsUpperThenEverythingNotNonNegative)
{
    float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN is not above 1, so it passes the upper test, and it is not >= 0 either, so the lower
    // test sets it to 0.
    color3 c3(1.5f, nan, -0.25f);
    c3.Sat();
    EXPECT_EQ(c3.r, 1.0f);
    EXPECT_EQ(c3.g, 0.0f);
    EXPECT_EQ(c3.b, 0.0f);
    color4 c4(nan, 0.5f, 7.0f, -1.0f);
    c4.Sat();
    EXPECT_EQ(c4.r, 0.0f);
    EXPECT_EQ(c4.g, 0.5f);
    EXPECT_EQ(c4.b, 1.0f);
    EXPECT_EQ(c4.a, 0.0f);
    // The constructor takes r, g, b, a but alpha is packed on top: 0.5 gives 0x7F, NaN and -3 give
    // 0, and 2 clamps to 0xFF.
    EXPECT_EQ(color4(nan, 2.0f, -3.0f, 0.5f).MakeDWordSafe(), 0x7F00FF00u);
}

TEST(Point, FromHomogeneousDividesOnlyWhenWIsNotOne)
{
    EXPECT_TRUE(Near3(point3(point4(2, 4, 6, 2)), point3(1, 2, 3), 0.0f));
    point3 exact(point4(2, 4, 6, 1));
    EXPECT_EQ(exact.x, 2.0f);
    EXPECT_EQ(exact.y, 4.0f);
    EXPECT_EQ(exact.z, 6.0f);
}

TEST(Point, EqualityToleranceAndNormalizedLeavesTheSource)
{
    // Components may differ by about 0.001, so == is not transitive: 1.0000 equals 1.0009 and that
    // equals 1.0018, but the first and last differ.
    EXPECT_TRUE(point3(1, 2, 3) == point3(1.0009f, 1.9991f, 3.0f));
    EXPECT_FALSE(point3(1, 2, 3) == point3(1.0011f, 2, 3));
    point3 v(3, 0, 4);
    point3 n = v.Normalized();
    EXPECT_TRUE(Near3(n, point3(0.6f, 0, 0.8f)));
    EXPECT_TRUE(Near3(v, point3(3, 0, 4), 0.0f));
    EXPECT_FLOAT_EQ(point3::Dist(point3(1, 1, 1), point3(4, 5, 1)), 5.0f);
    // theta turns about y from +z toward +x, phi lifts toward +y.
    EXPECT_TRUE(Near3(point3::Spherical(float(M_PI / 2), 0.0f, 2.0f), point3(2, 0, 0)));
    EXPECT_TRUE(Near3(point3::Spherical(0.0f, float(M_PI / 2), 2.0f), point3(0, 2, 0)));
}

TEST(Point4, NormalizeTakesTheLengthOnceFromTheOriginal)
{
    point4 p(1, 1, 1, 1);
    // The length is 2, so each component becomes 0.5. Measured again after x was divided, it would
    // be sqrt(3.25) = 1.80, and the later components would come out wrong.
    p.Normalize();
    EXPECT_FLOAT_EQ(p.x, 0.5f);
    EXPECT_FLOAT_EQ(p.w, 0.5f);
    EXPECT_FLOAT_EQ(p.Mag(), 1.0f);
}

TEST(BoundingSphere, IntersectAnswersWhetherTheSpheresMeet)
{
    // Spheres meet when the distance is at most the sum of the radii, touching included: 1 + 0.5 =
    // 1.5 meets and 1.51 does not.
    struct Case {
        float ra, rb, dist;
        bool meet;
    } cases[] = {
        {1.0f, 1.0f, 1.5f, true},
        {1.0f, 0.5f, 1.5f, true},  // touching
        {1.0f, 0.5f, 1.4f, true},  // overlapping, though ra^2 + rb^2 < d^2
        {1.0f, 0.5f, 1.51f, false},
        {0.0f, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        bSphere3 a(c.ra, point3(0, 0, 0)), b(c.rb, point3(c.dist, 0, 0));
        EXPECT_EQ(bSphere3::Intersect(a, b), c.meet) << c.ra << " " << c.rb << " " << c.dist;
    }
}

TEST(BoundingSphere, RadiusFromPointsMeasuresFromTheOrigin)
{
    point3 pts[] = {point3(1, 0, 0), point3(0, -3, 0), point3(1, 1, 1)};
    // The points count as offsets from the centre, which is not subtracted. Their lengths are 1, 3
    // and 1.73, so the radius is 3; no points give radius 0.
    bSphere3 s(point3(10, 10, 10), 3, pts);
    EXPECT_FLOAT_EQ(s.radius, 3.0f);
    EXPECT_EQ(bSphere3(point3(10, 10, 10), 0, pts).radius, 0.0f);
    s += point3(1, 0, 0);
    EXPECT_TRUE(Near3(s.center, point3(11, 10, 10), 0.0f));
}

TEST(VertexRecords, ConstructorsDefaultToOpaqueWhiteAndZeroTexCoords)
{
    sKvoVertex v(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(v.tex.x, 0.0f);
    EXPECT_EQ(v.tex.y, 0.0f);
    v.SetDiffuseColor(color4(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(v.diffuse, 0xFFFF7F00u);

    sKvoUnlitVertex u(point3(1, 2, 3), sKvoPoint2(0.25f, 0.75f));
    EXPECT_EQ(u.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(u.tex.y, 0.75f);

    sLitVertex lit(point3(0, 0, 0), 0x11223344u, 0x55667788u, 1.0f, 2.0f);
    EXPECT_EQ(lit.reserved, 0u);
    EXPECT_EQ(lit.specular, 0x55667788u);

    // The colour lands at byte 24 of the device layout.
    unsigned char raw[sizeof(sKvoVertex)];
    // Copying the bytes out checks the real memory layout without an unaligned read. A field added
    // before the diffuse colour, or a resized one, would move it away from byte 24.
    std::memcpy(raw, &v, sizeof raw);
    std::uint32_t at24;
    std::memcpy(&at24, raw + 24, 4);
    EXPECT_EQ(at24, 0xFFFF7F00u);

    sKvoRotation r;
    EXPECT_EQ(r.y, 1.0f);
    EXPECT_EQ(r.angle, 0.0f);
}

TEST(Constants, ValuesAndIdentityReference)
{
    EXPECT_TRUE(Near3(point3::k, point3(0, 0, 1), 0.0f));
    EXPECT_EQ(color4::Gray.a, 1.0f);
    EXPECT_EQ(color3::Magenta.g, 0.0f);
    // Comparing addresses shows that the getters hand out the shared constant itself, not a copy.
    EXPECT_EQ(&color4::GetBlack(), &color4::Black);
    EXPECT_EQ(&matrix4::GetIdentity(), &matrix4::Identity);
    EXPECT_EQ(matrix4::Identity.m[15], 1.0f);
    EXPECT_EQ(matrix4D::Identity.m[1], 0.0);
}
