// Quaternions with slerp on the shorter arc, and RGB / HSV both ways.
#include <random>

#include "math_test_util.h"

namespace {

::testing::AssertionResult NearQ(const sKvoQuaternion& a, double x, double y, double z, double w, double tol = 1e-6)
{
    // The components are compared with their signs, so q and -q differ here although they are the
    // same rotation. A NaN component fails too, as its comparison is false.
    if (std::fabs(a.x - x) <= tol && std::fabs(a.y - y) <= tol && std::fabs(a.z - z) <= tol &&
        std::fabs(a.w - w) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ")";
}

} // namespace

TEST(Quaternion, FromAxisAngleAndFromMatrix)
{
    sKvoQuaternion q;
    // An axis of zero length has no direction, so the angle of 1 is ignored and the result is
    // exactly the identity.
    QuaternionFromAxisAngle(q, 0, 0, 0, 1.0f);
    EXPECT_TRUE(NearQ(q, 0, 0, 0, 1, 0.0));
    // The axis is normalised first: z = sin(pi / 2) = 1, not 2, and w = cos(pi / 2) = 0.
    QuaternionFromAxisAngle(q, 0, 0, 2, float(M_PI));
    EXPECT_TRUE(NearQ(q, 0, 0, 1, 0));

    for (double theta : {0.3, 1.2, 2.5, -0.8}) {
        // The sign is fixed here: these half angles stay below pi / 2, so w is positive. For -0.8
        // the result is z = -0.389 and w = 0.921.
        QuaternionFromMatrix(q, matrix4::ZRot(float(theta)));
        EXPECT_TRUE(NearQ(q, 0, 0, std::sin(theta / 2), std::cos(theta / 2))) << theta;
    }
}

TEST(Quaternion, MatrixRoundTripForSeededRotations)
{
    // Covers each of the four largest-component branches of the sign table.
    std::mt19937 rng(99);
    // Near 0 the axis fades out, and at pi both axis directions give the same rotation. Staying
    // between 0.05 and 3.1 keeps axis and angle unique for the comparison below.
    std::uniform_real_distribution<float> any(-1.0f, 1.0f), angle(0.05f, 3.1f);
    for (int n = 0; n < 100; ++n) {
        point3 axis(any(rng), any(rng), any(rng));
        if (axis.Mag() < 0.1f)
            continue;
        float a = angle(rng);
        sKvoQuaternion fromAxis, fromMatrix;
        QuaternionFromAxisAngle(fromAxis, axis.x, axis.y, axis.z, a);
        QuaternionFromMatrix(fromMatrix, matrix4::AxisAngle(axis, a));
        // Same rotation: equal up to sign.
        double d = fromAxis.x * fromMatrix.x + fromAxis.y * fromMatrix.y + fromAxis.z * fromMatrix.z +
                   fromAxis.w * fromMatrix.w;
        // Unit quaternions of the same rotation have a dot product of 1 or -1, hence the absolute
        // value.
        EXPECT_NEAR(std::fabs(d), 1.0, 1e-5) << n;

        sKvoRotation r = QuaternionToRotation(fromAxis);
        EXPECT_NEAR(r.angle, a, 1e-4f);
        EXPECT_TRUE(Near3(point3(r.x, r.y, r.z), axis.Normalized(), 1e-4f));
    }
}

TEST(Quaternion, ToRotationOfANearIdentityGivesYAxisZeroAngle)
{
    // The true angle is about 0.002 radians, small enough to be treated as no rotation, and the y
    // axis is the fixed answer for that.
    sKvoQuaternion q{0.0005, -0.0009, 0.0, 1.0};
    sKvoRotation r = QuaternionToRotation(q);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 1.0f);
    EXPECT_EQ(r.angle, 0.0f);
    // A w just past 1 from an unnormalised blend gives angle 0, not NaN.
    sKvoQuaternion over{0.01, 0.0, 0.0, 1.0000001};
    EXPECT_EQ(QuaternionToRotation(over).angle, 0.0f);
}

TEST(Quaternion, SlerpTakesTheShorterArc)
{
    sKvoQuaternion a, b, neg, out;
    QuaternionFromAxisAngle(a, 0, 1, 0, 0.4f);
    // Negating the four components keeps the rotation but makes the dot product with a equal to
    // -1. Slerp has to flip the target's sign first, which leaves nothing to blend and returns a
    // itself.
    neg = {-a.x, -a.y, -a.z, -a.w};
    SlerpQuaternion(0.5f, a, neg, out);
    EXPECT_TRUE(NearQ(out, a.x, a.y, a.z, a.w, 1e-12));

    // Halfway between 0.2 and 1.8 radians about y is 1.0.
    QuaternionFromAxisAngle(a, 0, 1, 0, 0.2f);
    QuaternionFromAxisAngle(b, 0, 1, 0, 1.8f);
    SlerpQuaternion(0.5f, a, b, out);
    EXPECT_NEAR(QuaternionToRotation(out).angle, 1.0f, 1e-5f);
    // Given as -b, the same target is reached the short way too.
    neg = {-b.x, -b.y, -b.z, -b.w};
    // A quarter of the way from 0.2 to 1.8 is 0.2 + 0.25 * 1.6 = 0.6.
    SlerpQuaternion(0.25f, a, neg, out);
    EXPECT_NEAR(QuaternionToRotation(out).angle, 0.6f, 1e-5f);
    // a and b have a positive dot product, cos(0.8), so b is not flipped and the end point matches
    // it sign and all.
    SlerpQuaternion(1.0f, a, b, out);
    EXPECT_TRUE(NearQ(out, b.x, b.y, b.z, b.w, 1e-7));
}

TEST(Hsv, ConversionTable)
{
    // Hue is in degrees, saturation and value run from 0 to 1. For (0.5, 1, 0) green is largest:
    // 60 * (2 + (0 - 0.5) / 1) = 90. For (1, 0, 1) red gives -60, which wraps to 300. Greys have
    // no hue and black no saturation either; both are set to 0.
    struct Case {
        float r, g, b, h, s, v;
    } cases[] = {
        {1, 0, 0, 0, 1, 1},       {0, 0, 1, 240, 1, 1},     {1, 0, 1, 300, 1, 1},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f}, {0, 0, 0, 0, 0, 0}, {0.5f, 1, 0, 90, 1, 1},
        {0, 1, 1, 180, 1, 1},     {1, 0.5f, 0, 30, 1, 1},
    };
    for (const Case& c : cases) {
        sKvoHsvColor hsv;
        RgbToHsv(c.r, c.g, c.b, hsv);
        EXPECT_NEAR(hsv.h, c.h, 1e-4f) << c.r << " " << c.g << " " << c.b;
        EXPECT_NEAR(hsv.s, c.s, 1e-6f);
        EXPECT_NEAR(hsv.v, c.v, 1e-6f);
        color3 back = HsvToRgb(hsv);
        EXPECT_NEAR(back.r, c.r, 1e-5f);
        EXPECT_NEAR(back.g, c.g, 1e-5f);
        EXPECT_NEAR(back.b, c.b, 1e-5f);
    }
    sKvoHsvColor init{1, 2, 3};
    InitHsvColor(init);
    EXPECT_EQ(init.h + init.s + init.v, 0.0f);
}

TEST(Hsv, SeededRoundTripAndOutOfRangeHues)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int n = 0; n < 500; ++n) {
        color3 c(unit(rng), unit(rng), unit(rng));
        sKvoHsvColor hsv = RgbToHsv(c);
        ASSERT_GE(hsv.h, 0.0f);
        // The range is half open: a hue of 360 has to come out as 0.
        ASSERT_LT(hsv.h, 360.0f);
        color3 back = HsvToRgb(hsv);
        EXPECT_NEAR(back.r, c.r, 1e-5f);
        EXPECT_NEAR(back.g, c.g, 1e-5f);
        EXPECT_NEAR(back.b, c.b, 1e-5f);
    }
    // Hues outside [0, 360) wrap around instead of leaving the sectors.
    for (float hue : {450.0f, -270.0f, 360.0f}) {
        color3 wrapped = HsvToRgb(hue, 1.0f, 1.0f);
        // fmod keeps the sign of its first argument, so one call is not enough: -270 stays -270,
        // plus 360 is 90. The second call brings 360 back to 0.
        color3 inRange = HsvToRgb(std::fmod(std::fmod(hue, 360.0f) + 360.0f, 360.0f), 1.0f, 1.0f);
        EXPECT_TRUE(Near3(point3(wrapped.r, wrapped.g, wrapped.b), point3(inRange.r, inRange.g, inRange.b)))
            << hue;
    }
    // A NaN hue cannot be wrapped, but it must still give a definite colour with full red and no
    // blue, as hue 0 does.
    color3 nanHue = HsvToRgb(std::nanf(""), 1.0f, 1.0f);
    EXPECT_EQ(nanHue.r, 1.0f);
    EXPECT_EQ(nanHue.b, 0.0f);
}
