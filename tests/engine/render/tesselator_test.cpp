// The GLU tessellator wrapper: convex and non-convex contours, holes,
// self-intersection, degenerate input and the planar-convex test.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/render/kvo_tesselator.h"

namespace tesselator_test {

// The using-declaration makes PlanarTest public, so that a test can call it directly without going
// through Tesselate.
class CPlanarTesselator : public CKvoTesselator {
public:
    using CKvoTesselator::PlanarTest;
};

// Lays the points out as the tessellator reads them: three doubles each, with z = 0.
std::vector<double> Flat(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<double> v;
    for (auto [x, y] : points) {
        v.push_back(x);
        v.push_back(y);
        v.push_back(0.0);
    }
    return v;
}

// Takes over the index array: copies it and releases it with KvoFree. The pointer must not be used
// afterwards, and callers check for null first.
std::vector<int> Take(int* indices, int count)
{
    std::vector<int> out(indices, indices + count);
    KvoFree(indices);
    return out;
}

// Twice the signed area of the triangles in the plane z = 0.
double Area(const std::vector<double>& v, const std::vector<int>& idx)
{
    double sum = 0;
    for (std::size_t t = 0; t + 2 < idx.size(); t += 3) {
        const double* a = &v[3 * idx[t]];
        const double* b = &v[3 * idx[t + 1]];
        const double* c = &v[3 * idx[t + 2]];
        const double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        // The absolute value makes the winding of a triangle irrelevant. Overlapping triangles add
        // up, so an area covered twice shows as a sum that is too large.
        sum += cross < 0 ? -cross : cross;
    }
    return sum / 2;
}

TEST(Tesselator, ConvexQuadGivesTwoTrianglesOverItsCorners)
{
    CKvoTesselator t;
    auto v = Flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    // Goes in as the number of points and comes back as the number of indices: 4 corners become 2
    // triangles, 6 indices.
    int count = 4;
    int* result = t.Tesselate(v.data(), count);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(count, 6);
    std::vector<int> idx = Take(result, count);
    for (int i : idx) {
        EXPECT_GE(i, 0);
        EXPECT_LE(i, 3);
    }
    EXPECT_NEAR(Area(v, idx), 1.0, 1e-9);
}

TEST(Tesselator, BowTieNamesOnlyItsInputVertices)
{
    CKvoTesselator t;
    // The edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5,0.5), which is no input point. A null
    // result is accepted too; what counts is that no index points outside the four inputs.
    auto v = Flat({{0, 0}, {1, 1}, {1, 0}, {0, 1}});
    int count = 4;
    int* result = t.Tesselate(v.data(), count);
    std::vector<int> idx = result ? Take(result, count) : std::vector<int>{};
    EXPECT_EQ(idx.size() % 3, 0u);
    for (int i : idx) {
        EXPECT_GE(i, 0);
        EXPECT_LE(i, 3);
    }
}

TEST(Tesselator, SquareWithHoleCoversTheRingOnly)
{
    CKvoTesselator t;
    auto v = Flat({{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 1}, {3, 3}, {1, 3}});
    // Points 0 to 3 form the outer square and 4 to 7 the hole. Both run counter-clockwise, so the
    // hole is not marked by an opposite direction.
    int sizes[2] = {4, 4};
    int count = 8;
    int* result = t.Tesselate(v.data(), count, sizes, 2);
    ASSERT_NE(result, nullptr);
    std::vector<int> idx = Take(result, count);
    EXPECT_NEAR(Area(v, idx), 16.0 - 4.0, 1e-9);
    // No triangle lies inside the hole: no triangle has only hole corners.
    for (std::size_t k = 0; k + 2 < idx.size(); k += 3)
        EXPECT_FALSE(idx[k] >= 4 && idx[k + 1] >= 4 && idx[k + 2] >= 4);
}

TEST(Tesselator, CollinearPointsGiveNothing)
{
    CKvoTesselator t;
    auto v = Flat({{0, 0}, {1, 0}, {2, 0}});
    int count = 3;
    EXPECT_EQ(t.Tesselate(v.data(), count), nullptr);
    // Besides the null result, the count is reset, so a caller that loops over it does nothing.
    EXPECT_EQ(count, 0);
}

TEST(Tesselator, ConcaveContourKeepsItsNotch)
{
    // An L: the notch (1,1)-(2,2) is not covered.
    CKvoTesselator t;
    // The full 2 x 2 square less the 1 x 1 notch gives 3. Filling the convex hull instead would
    // give 3.5.
    auto v = Flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    int count = 6;
    int* result = t.Tesselate(v.data(), count);
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(Area(v, Take(result, count)), 3.0, 1e-9);
}

TEST(Tesselator, PlanarTestTellsConvexFromReflex)
{
    CPlanarTesselator t;
    auto l = Flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    int n = 6;
    // At (1,1) the outline turns right while its other corners turn left, so it is not convex. The
    // pentagon turns left at every corner.
    EXPECT_EQ(t.PlanarTest(l.data(), n), 0);
    auto pentagon = Flat({{0, 0}, {2, 0}, {3, 1.5}, {1, 3}, {-1, 1.5}});
    n = 5;
    EXPECT_EQ(t.PlanarTest(pentagon.data(), n), 1);
    n = 2;
    // Two points have no corner that could be reflex and count as convex.
    EXPECT_EQ(t.PlanarTest(pentagon.data(), n), 1);
}

} // namespace tesselator_test
