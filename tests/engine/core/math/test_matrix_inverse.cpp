// General inverse: affine fast path, LU path, identity plus 1 when singular.
#include <random>

#include "math_test_util.h"

namespace {

// Feeds matrices of known kind to the general inverse and multiplies the result back to the
// identity, in double and in float. Random affine matrices go in as they are, and the projective
// ones are affine matrices with their last column overwritten. A return of 0 means inverted; 1
// means the matrix was treated as singular and the output set to the identity.
matrix4D RandomAffine(std::mt19937& rng)
{
    std::uniform_real_distribution<double> any(-1.0, 1.0), scale(0.2, 5.0), angle(-M_PI, M_PI), move(-50.0, 50.0);
    matrix4D shear = matrix4D::Identity;
    // Elements 1 and 6 lie above the diagonal, so the shear has determinant 1. With scales of at
    // least 0.2 the whole determinant stays at 0.008 or more, well clear of singular.
    shear.m[1] = any(rng);
    shear.m[6] = any(rng);
    return matrix4D::Scale(point3D(scale(rng), scale(rng), scale(rng))) * shear *
           matrix4D::AxisAngle(point3D(any(rng), any(rng), any(rng) + 2.0), angle(rng)) *
           matrix4D::Translation(point3D(move(rng), move(rng), move(rng)));
}

// A perspective-like matrix: the last column is not (0, 0, 0, 1).
matrix4D RandomProjective(std::mt19937& rng)
{
    std::uniform_real_distribution<double> any(-1.0, 1.0);
    matrix4D m = RandomAffine(rng);
    for (int r = 0; r < 4; ++r)
        m.m[4 * r + 3] = any(rng);
    m.m[11] += 2.0; // keeps it well away from singular
    return m;
}

} // namespace

TEST(MatrixInverse, SeededRandomMatricesTimesTheirInverseGiveIdentity)
{
    std::mt19937 rng(20240611);
    for (int n = 0; n < 200; ++n) {
        // Odd cases are projective, so both kinds get 100 runs from one seeded sequence. An extra
        // draw from rng anywhere changes the matrices that follow.
        bool projective = n % 2 == 1;
        matrix4D m = projective ? RandomProjective(rng) : RandomAffine(rng);
        matrix4D inv;
        ASSERT_EQ(InvertMatrix4D(inv.m, m), 0);
        EXPECT_TRUE(NearMatrix((inv * m).m, matrix4D::Identity.m, 1e-9)) << "double, case " << n;
        EXPECT_TRUE(NearMatrix((m * inv).m, matrix4D::Identity.m, 1e-9)) << "double, case " << n;

        matrix4 f(m);
        matrix4 finv;
        ASSERT_EQ(InvertMatrix4(finv.m, f), 0);
        EXPECT_TRUE(NearMatrix((finv * f).m, matrix4::Identity.m, 2e-3)) << "float, case " << n;
    }
}

TEST(MatrixInverse, FastPathGeneralPathAndSingularCases)
{
    matrix4 out;
    // A translation inverts to the opposite translation.
    ASSERT_EQ(InvertMatrix4(out.m, matrix4::Translation(point3(1, 2, 3))), 0);
    EXPECT_TRUE(NearMatrix(out.m, matrix4::Translation(point3(-1, -2, -3)).m, 0.0));

    // Element (0, 3) = 0.002 is not affine; the LU path still inverts it.
    matrix4 p = matrix4::Translation(point3(1, 2, 3));
    p.m[3] = 0.002f;
    ASSERT_EQ(InvertMatrix4(out.m, p), 0);
    EXPECT_TRUE(NearMatrix((out * p).m, matrix4::Identity.m, 1e-6));

    // A zero first pivot: the rows must be exchanged.
    matrix4 swapped(0, 1, 0, 0.5f, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    ASSERT_EQ(InvertMatrix4(out.m, swapped), 0);
    EXPECT_TRUE(NearMatrix((out * swapped).m, matrix4::Identity.m, 1e-6));

    struct Singular {
        const char* what;
        matrix4 m;
    } singular[] = {
        {"zero upper 3x3", matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 1)},
        {"det 1e-51", matrix4::Scale(point3(1e-17f, 1e-17f, 1e-17f))},
        {"projective with a zero row", matrix4(1, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2)},
        {"projective with equal rows", matrix4(1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 2, 0, 0, 1)},
    };
    for (const Singular& s : singular) {
        // Filling the output with 42 first shows that the identity is really written on failure,
        // not left over from an earlier call.
        for (float& e : out.m)
            e = 42.0f;
        EXPECT_EQ(InvertMatrix4(out.m, s.m), 1) << s.what;
        EXPECT_TRUE(NearMatrix(out.m, matrix4::Identity.m, 0.0)) << s.what;
    }
    matrix4D outD;
    // A double can hold both this determinant and the inverse's 1e17, yet the matrix still has to
    // be reported as singular.
    EXPECT_EQ(InvertMatrix4D(outD.m, matrix4D::Scale(point3D(1e-17, 1e-17, 1e-17))), 1);
    EXPECT_TRUE(NearMatrix(outD.m, matrix4D::Identity.m, 0.0));
}

TEST(MatrixInverse, OutputMayBeTheInputsOwnElements)
{
    std::mt19937 rng(7);
    matrix4D m = RandomProjective(rng);
    // The call overwrites m, so the input is kept here for the product. An inverse that wrote
    // elements before it had finished reading the input would fail this check.
    matrix4D original = m;
    ASSERT_EQ(InvertMatrix4D(m.m, m), 0);
    EXPECT_TRUE(NearMatrix((m * original).m, matrix4D::Identity.m, 1e-9));
}
