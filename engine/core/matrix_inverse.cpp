/*
 * Inverts 4x4 matrices in double precision and converts to the caller's type only when writing the
 * result. Invert first copies the input into a local array, which is why the output may overlay
 * it. A last column within 0.001 of (0, 0, 0, 1) selects the adjugate path; anything else goes
 * through LU elimination, which works destructively on that copy. A matrix found singular on
 * either path leaves the identity in the output and answers 1.
 */
#include "engine/core/matrix_inverse.h"

#include <cmath>

namespace {

// Determinants of the upper 3x3 below this count as zero.
constexpr double kSingularDet = 1e-50;

template <class Real>
void WriteIdentity(Real* out)
{
    // The diagonal of a flat 4x4 array sits at 0, 5, 10 and 15, the multiples of 5.
    for (int n = 0; n < 16; ++n)
        out[n] = (n % 5 == 0) ? Real(1) : Real(0);
}

// Rotation, scale, shear and translation: invert the upper 3x3 by its
// adjugate and carry the translation back through it.
template <class Real>
int InvertAffine(const double a[4][4], Real* out)
{
    // The first-row minors serve both the determinant and the adjugate's first column; c01 is kept
    // unsigned, so its minus sign is applied at each use.
    double c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    double c01 = a[1][0] * a[2][2] - a[1][2] * a[2][0];
    double c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    double det = a[0][0] * c00 - a[0][1] * c01 + a[0][2] * c02;
    // The limit is absolute, so size matters: a uniform scale of 1e-17 has determinant 1e-51 and
    // counts as singular.
    if (std::fabs(det) < kSingularDet) {
        WriteIdentity(out);
        return 1;
    }
    double inv[3][3];
    inv[0][0] = c00;
    inv[0][1] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
    inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    inv[1][0] = -c01;
    inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    inv[1][2] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
    inv[2][0] = c02;
    inv[2][1] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
    inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    double f = 1.0 / det;
    double r[16];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r[4 * i + j] = inv[i][j] * f;
        // The last column is written exactly, so any deviation the affine test tolerated in the
        // input is dropped here.
        r[4 * i + 3] = 0.0;
    }
    // A point taken through the input and then the output comes back.
    for (int j = 0; j < 3; ++j)
        r[12 + j] = -(a[3][0] * r[j] + a[3][1] * r[4 + j] + a[3][2] * r[8 + j]);
    r[15] = 1.0;
    for (int n = 0; n < 16; ++n)
        out[n] = Real(r[n]);
    return 0;
}

// Projective matrices: LU decomposition by Gaussian elimination with scaled
// partial pivoting, then one forward and one back substitution per unit
// vector.
template <class Real>
int InvertGeneral(double a[4][4], Real* out)
{
    // Reciprocal of each row's largest magnitude, so that pivots compete relative to their row and
    // not by raw size.
    double scale[4];
    int perm[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        double big = 0.0;
        for (int j = 0; j < 4; ++j)
            big = std::fmax(big, std::fabs(a[i][j]));
        if (big == 0.0) {
            WriteIdentity(out);
            return 1;
        }
        scale[i] = 1.0 / big;
    }
    for (int k = 0; k < 4; ++k) {
        int p = k;
        double best = std::fabs(a[k][k]) * scale[k];
        for (int i = k + 1; i < 4; ++i) {
            double v = std::fabs(a[i][k]) * scale[i];
            if (v > best) {
                best = v;
                p = i;
            }
        }
        // Unlike the affine path this test is exact: only a pivot of zero is refused.
        if (a[p][k] == 0.0) {
            WriteIdentity(out);
            return 1;
        }
        // Whole rows are swapped, including the multipliers already stored left of column k, and
        // scale and perm must follow. perm[i] then names the input row now standing in row i.
        if (p != k) {
            for (int j = 0; j < 4; ++j) {
                double t = a[k][j];
                a[k][j] = a[p][j];
                a[p][j] = t;
            }
            double ts = scale[k];
            scale[k] = scale[p];
            scale[p] = ts;
            int tp = perm[k];
            perm[k] = perm[p];
            perm[p] = tp;
        }
        for (int i = k + 1; i < 4; ++i) {
            double f = a[i][k] / a[k][k];
            // The multiplier takes the place of the eliminated entry. The lower factor's diagonal
            // of ones is implied, hence no division in the forward pass.
            a[i][k] = f;
            for (int j = k + 1; j < 4; ++j)
                a[i][j] -= f * a[k][j];
        }
    }
    double r[16];
    for (int col = 0; col < 4; ++col) {
        double x[4];
        for (int i = 0; i < 4; ++i) {
            // The unit vector is permuted like the rows: with perm[0] = 2, column 2 starts with
            // x[0] = 1.
            double s = (perm[i] == col) ? 1.0 : 0.0;
            for (int j = 0; j < i; ++j)
                s -= a[i][j] * x[j];
            x[i] = s;
        }
        // Runs upwards because x[i] needs the final values of the entries below it.
        for (int i = 3; i >= 0; --i) {
            double s = x[i];
            for (int j = i + 1; j < 4; ++j)
                s -= a[i][j] * x[j];
            x[i] = s / a[i][i];
        }
        for (int i = 0; i < 4; ++i)
            r[4 * i + col] = x[i];
    }
    for (int n = 0; n < 16; ++n)
        out[n] = Real(r[n]);
    return 0;
}

template <class Real, class Src>
int Invert(Real* out, const Src* m)
{
    double a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            a[i][j] = m[4 * i + j];
    bool affine = std::fabs(a[3][3] - 1.0) <= 0.001 && std::fabs(a[0][3]) <= 0.001 && std::fabs(a[1][3]) <= 0.001 &&
                  std::fabs(a[2][3]) <= 0.001;
    return affine ? InvertAffine(a, out) : InvertGeneral(a, out);
}

} // namespace

int InvertMatrix4(float* out, const matrix4& m) { return Invert(out, m.m); }

int InvertMatrix4D(double* out, const matrix4D& m) { return Invert(out, m.m); }
