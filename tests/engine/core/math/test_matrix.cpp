// Matrix conventions: row vectors, a x b applies a first, right-handed
// rotations, look-at frames and the rigid inverse.
#include <cmath>

#include "math_test_util.h"

namespace {
const float kHalfPi = float(M_PI / 2);
}

TEST(Matrix, RotationsAreRightHandedOnRowVectors)
{
    struct Case {
        matrix4 m;
        point3 in, out;
    } cases[] = {
        {matrix4::XRot(kHalfPi), point3(0, 1, 0), point3(0, 0, 1)},
        {matrix4::YRot(kHalfPi), point3(0, 0, 1), point3(1, 0, 0)},
        {matrix4::ZRot(kHalfPi), point3(1, 0, 0), point3(0, 1, 0)},
        {matrix4::AxisAngle(point3(0, 0, 2), kHalfPi), point3(1, 0, 0), point3(0, 1, 0)},
        {matrix4::AxisAngle(point3(1, 1, 1), float(2 * M_PI / 3)), point3(1, 0, 0), point3(0, 1, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near3(c.m * c.in, c.out));
    // The axis is normalised: a long z axis gives exactly the Z rotation.
    EXPECT_TRUE(NearMatrix(matrix4::AxisAngle(point3(0, 0, 2), kHalfPi).m, matrix4::ZRot(kHalfPi).m, 1e-6));
    // The double form agrees.
    EXPECT_TRUE(NearMatrix(matrix4D::AxisAngle(point3D(0, 0, 2), M_PI / 2).m, matrix4D::ZRot(M_PI / 2).m, 1e-12));
}

TEST(Matrix, ProductAppliesTheLeftFactorFirst)
{
    matrix4 t = matrix4::Translation(point3(0, 1, 0));
    matrix4 r = matrix4::XRot(kHalfPi);
    point3 origin(0, 0, 0);
    // Translate to (0, 1, 0), then rotate about x to (0, 0, 1).
    EXPECT_TRUE(Near3((t * r) * origin, point3(0, 0, 1)));
    // Rotate first (origin stays), then translate.
    EXPECT_TRUE(Near3((r * t) * origin, point3(0, 1, 0)));
    matrix4 out;
    matrix4::MatMult(t, r, out);
    EXPECT_TRUE(NearMatrix(out.m, (t * r).m, 0.0));
    matrix4D d = matrix4D::Translation(point3D(0, 1, 0)) * matrix4D::XRot(M_PI / 2);
    point3D pd = d * point3D(0, 0, 0);
    EXPECT_NEAR(pd.z, 1.0, 1e-12);
}

TEST(Matrix, CameraLookAtInvertsObjectLookAt)
{
    point3 loc(3, -2, 5), target(-1, 4, 0), up(0.2f, 1, 0.1f);
    matrix4 cam = matrix4::CameraLookAt(loc, target, up);
    matrix4 obj = matrix4::ObjectLookAt(loc, target, up);
    EXPECT_TRUE(NearMatrix((cam * obj).m, matrix4::Identity.m, 1e-5));
    // The object's z axis points at the target; a point ahead of the camera
    // has positive z in camera space.
    EXPECT_TRUE(Near3(obj.GetAxis(2), (target - loc).Normalized()));
    EXPECT_GT((cam * target).z, 0.0f);
    EXPECT_NEAR((cam * target).x, 0.0f, 1e-5f);
    // The frame is orthonormal and up was made perpendicular to the view.
    EXPECT_NEAR(Dot(obj.GetAxis(1), obj.GetAxis(2)), 0.0f, 1e-6f);
    EXPECT_TRUE(Near3(Cross(obj.GetAxis(0), obj.GetAxis(1)), obj.GetAxis(2)));

    matrix4D camD = matrix4D::CameraLookAt(point3D(loc), point3D(target), point3D(up));
    matrix4D objD = matrix4D::ObjectLookAt(point3D(loc), point3D(target), point3D(up));
    EXPECT_TRUE(NearMatrix((camD * objD).m, matrix4D::Identity.m, 1e-12));
}

TEST(Matrix, RigidInverseUndoesRotationAndTranslationOnly)
{
    matrix4 m = matrix4::AxisAngle(point3(1, 2, 3), 0.7f) * matrix4::Translation(point3(4, -5, 6));
    EXPECT_TRUE(NearMatrix((m * matrix4::Inverse(m)).m, matrix4::Identity.m, 1e-5));
    matrix4 self = m;
    self.ToInverse(self);
    EXPECT_TRUE(NearMatrix(self.m, matrix4::Inverse(m).m, 0.0));
    // With a scale the rigid inverse is not the true inverse.
    matrix4 s = matrix4::Scale(point3(2, 2, 2)) * matrix4::Translation(point3(1, 0, 0));
    EXPECT_FALSE(NearMatrix((s * matrix4::Inverse(s)).m, matrix4::Identity.m, 1e-3));
}

TEST(Matrix, RotateTurnsRowsZeroToTwoAndKeepsTheTranslation)
{
    matrix4 m = matrix4::AxisAngle(point3(0, 1, 1), 0.3f) * matrix4::Scale(point3(1, 2, 3));
    m.Place(point3(7, 8, 9));
    matrix4 same = m;
    same.Rotate(0, 0, 0);
    EXPECT_TRUE(NearMatrix(same.m, m.m, 1e-7));

    matrix4 turned = m;
    turned.Rotate(0.4f, -0.2f, 1.1f);
    matrix4 expect = m * matrix4::XRot(0.4f) * matrix4::YRot(-0.2f) * matrix4::ZRot(1.1f);
    for (int n = 0; n < 12; ++n)
        EXPECT_NEAR(turned.m[n], expect.m[n], 1e-5f) << n;
    EXPECT_TRUE(Near3(turned.GetAxis(3), point3(7, 8, 9), 0.0f));
    EXPECT_TRUE(Near3(turned.GetLoc(), point3(7, 8, 9), 0.0f));

    m.Translate(point3(1, 1, 1));
    EXPECT_TRUE(Near3(m.GetLoc(), point3(8, 9, 10), 0.0f));
}
