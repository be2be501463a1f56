// The primitives drawn off screen (OSMesa through the device library, 400 x
// 400 pixels, default viewpoint 10 units away with a field of view of pi/4,
// headlight, black background): silhouettes against the ray-cast shapes and
// the colours the material gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shape_shot.h"

namespace {

struct Frame {
    std::vector<unsigned char> rgba;
    int w = 0, h = 0;

    const unsigned char* At(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * w + x) * 4]; }
    bool Covered(int x, int y) const
    {
        const unsigned char* p = At(x, y);
        return p[0] > 8 || p[1] > 8 || p[2] > 8;
    }
    int Count() const
    {
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                n += Covered(x, y);
        return n;
    }
    // Columns and rows spanned by covered pixels.
    void Extent(int* x0, int* x1, int* y0, int* y1) const
    {
        *x0 = w, *x1 = -1, *y0 = h, *y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Covered(x, y)) {
                    *x0 = std::min(*x0, x), *x1 = std::max(*x1, x);
                    *y0 = std::min(*y0, y), *y1 = std::max(*y1, y);
                }
    }
    int Width() const
    {
        int x0, x1, y0, y1;
        Extent(&x0, &x1, &y0, &y1);
        return x1 - x0 + 1;
    }
    int Height() const
    {
        int x0, x1, y0, y1;
        Extent(&x0, &x1, &y0, &y1);
        return y1 - y0 + 1;
    }
    // Covered pixels of one row.
    int RowWidth(int y) const
    {
        int n = 0;
        for (int x = 0; x < w; ++x)
            n += Covered(x, y);
        return n;
    }
    void Centroid(double* cx, double* cy) const
    {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Covered(x, y))
                    sx += x, sy += y, ++n;
        *cx = n ? sx / n : 0;
        *cy = n ? sy / n : 0;
    }
};

Frame Shoot(const sShapeShot& shot)
{
    Frame f;
    std::string error;
    EXPECT_TRUE(RenderShapeShot(shot, &f.rgba, &f.w, &f.h, &error)) << error;
    return f;
}

sShapeShot Shot(const char* shape)
{
    sShapeShot s;
    s.shape = shape;
    return s;
}

// Pixels of the screen per unit at a distance: 200 / (d tan(pi/8)).
double PixelsPerUnit(double distance)
{
    return 200.0 / (distance * std::tan(M_PI / 8));
}

TEST(ShapeShot, SilhouettesMatchTheRayCastShapes)
{
    Frame sphere = Shoot(Shot("sphere"));
    ASSERT_EQ(sphere.w, 400);
    ASSERT_EQ(sphere.h, 400);
    // A sphere of radius 1 seen from 10: tan of its angular radius is
    // 1 / sqrt(99), about 48.5 pixels.
    const double discRadius = 200.0 / std::sqrt(99.0) / std::tan(M_PI / 8);
    EXPECT_NEAR(std::sqrt(sphere.Count() / M_PI), discRadius, 1.5);
    EXPECT_NEAR(sphere.Width(), 2 * discRadius, 3);
    EXPECT_NEAR(sphere.Height(), 2 * discRadius, 3);

    // The Box's front face stands 9 away: a square of about 107 pixels.
    Frame box = Shoot(Shot("box"));
    EXPECT_NEAR(box.Width(), 2 * PixelsPerUnit(9), 2);
    EXPECT_NEAR(box.Height(), 2 * PixelsPerUnit(9), 2);
    EXPECT_NEAR(box.Count(), std::pow(2 * PixelsPerUnit(9), 2), 600);

    // The Cylinder: as wide as its middle 10 away, as tall as the front of
    // its caps 9 away.
    Frame cylinder = Shoot(Shot("cylinder"));
    EXPECT_NEAR(cylinder.Width(), 2 * PixelsPerUnit(std::sqrt(99.0)) * std::cos(M_PI / 27), 3);
    EXPECT_NEAR(cylinder.Height(), 2 * PixelsPerUnit(9), 2);

    // The Cone narrows upwards.
    Frame cone = Shoot(Shot("cone"));
    int x0, x1, y0, y1;
    cone.Extent(&x0, &x1, &y0, &y1);
    const int quarter = (y1 - y0) / 4;
    EXPECT_LT(cone.RowWidth(y0 + quarter), cone.RowWidth(y0 + 2 * quarter));
    EXPECT_LT(cone.RowWidth(y0 + 2 * quarter), cone.RowWidth(y1 - quarter));
    EXPECT_LT(cone.RowWidth(y0 + 2), 12);

    // A Box turned pi/4 about y: its side edges at x = +-sqrt(2) stand 10
    // away, about 137 pixels apart.
    sShapeShot turned = Shot("box");
    turned.rotation = sKvoRotation(0, 1, 0, static_cast<float>(M_PI / 4));
    EXPECT_NEAR(Shoot(turned).Width(), 2 * std::sqrt(2.0) * PixelsPerUnit(10), 2);
}

TEST(ShapeShot, TranslationsMoveTheShapeRightAndUp)
{
    double cx, cy;
    Shoot(Shot("sphere")).Centroid(&cx, &cy);
    EXPECT_NEAR(cx, 199.5, 1.0);
    EXPECT_NEAR(cy, 199.5, 1.0);
    sShapeShot moved = Shot("sphere");
    moved.translation = point3(2, 1, 0);
    double mx, my;
    Shoot(moved).Centroid(&mx, &my);
    // Rows run from the top: up is a smaller row.
    EXPECT_NEAR(mx - cx, 2 * PixelsPerUnit(10), 6);
    EXPECT_NEAR(cy - my, 1 * PixelsPerUnit(10), 4);
}

TEST(ShapeShot, TheLitColourIsTheDiffuseColourTimesOneFactor)
{
    sShapeShot s = Shot("box");
    s.diffuse = color3(1.0f, 0.5f, 0.25f);
    Frame box = Shoot(s);
    // The front face faces the headlight: one colour all over, in the
    // diffuse colour's proportions.
    const unsigned char* c = box.At(200, 200);
    ASSERT_GT(c[0], 100);
    EXPECT_NEAR(c[1] / double(c[0]), 0.5, 0.03);
    EXPECT_NEAR(c[2] / double(c[0]), 0.25, 0.03);
    for (int y = 160; y <= 240; y += 10)
        for (int x = 160; x <= 240; x += 10)
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(box.At(x, y)[k], c[k], 2) << x << "," << y;

    s.shape = "sphere";
    Frame sphere = Shoot(s);
    const int centre = sphere.At(200, 200)[0];
    EXPECT_GT(centre, sphere.At(200 + 30, 200)[0]);
    EXPECT_GT(sphere.At(200 + 30, 200)[0], sphere.At(200 + 45, 200)[0]);
    EXPECT_GT(centre, sphere.At(200, 200 - 40)[0]);
}

TEST(ShapeShot, AnEmissiveOnlyMaterialGivesItsColourEverywhere)
{
    for (const char* shape : {"box", "sphere", "cone", "cylinder"}) {
        sShapeShot s = Shot(shape);
        s.diffuse = color3(0, 0, 0);
        s.emissive = color3(0.2f, 0.6f, 1.0f);
        Frame f = Shoot(s);
        int covered = 0, off = 0;
        for (int y = 0; y < f.h; ++y)
            for (int x = 0; x < f.w; ++x) {
                if (!f.Covered(x, y))
                    continue;
                ++covered;
                const unsigned char* p = f.At(x, y);
                // Edge pixels may be blended by antialiasing; none here.
                off += std::abs(p[0] - 51) > 2 || std::abs(p[1] - 153) > 2 || std::abs(p[2] - 255) > 2;
            }
        EXPECT_GT(covered, 5000) << shape;
        EXPECT_EQ(off, 0) << shape;
    }
}

TEST(ShapeShot, HalfTransparencyHalvesTheSphereOverBlack)
{
    sShapeShot s = Shot("sphere");
    const int opaque = Shoot(s).At(200, 200)[0];
    s.transparency = 0.5f;
    const int half = Shoot(s).At(200, 200)[0];
    EXPECT_NEAR(half, opaque / 2.0, 3);
}

TEST(ShapeShot, TheCommandLineIsChecked)
{
    sShapeShot shot;
    std::string path, error;
    std::vector<std::string> good = {"zorv_shape_shot", "--shape", "cone", "--diffuse", "1,0,0.5",
                                     "--rotation", "0,1,0,1.5", "--size", "64x32", "--shot", "out.png"};
    std::vector<char*> argv;
    for (std::string& a : good)
        argv.push_back(a.data());
    ASSERT_TRUE(ParseShapeShotArguments(static_cast<int>(argv.size()), argv.data(), &shot, &path, &error)) << error;
    EXPECT_EQ(shot.shape, "cone");
    EXPECT_EQ(shot.width, 64);
    EXPECT_EQ(shot.height, 32);
    EXPECT_FLOAT_EQ(shot.rotation.angle, 1.5f);
    EXPECT_EQ(path, "out.png");

    const std::vector<std::vector<std::string>> bad = {
        {"zorv_shape_shot", "--shape", "box"},                                // no picture
        {"zorv_shape_shot", "--shape", "box", "--shot"},                      // missing value
        {"zorv_shape_shot", "--shape", "box", "--diffuse", "1,0", "--shot", "a.png"},
        {"zorv_shape_shot", "--shape", "box", "--size", "0x10", "--shot", "a.png"},
        {"zorv_shape_shot", "--shape", "box", "--colour", "1,1,1", "--shot", "a.png"}};
    for (auto args : bad) {
        std::vector<char*> v;
        for (std::string& a : args)
            v.push_back(a.data());
        sShapeShot s;
        std::string p, e;
        EXPECT_FALSE(ParseShapeShotArguments(static_cast<int>(v.size()), v.data(), &s, &p, &e));
        EXPECT_FALSE(e.empty());
    }

    std::vector<unsigned char> rgba;
    int w, h;
    sShapeShot unknown;
    unknown.shape = "torus";
    EXPECT_FALSE(RenderShapeShot(unknown, &rgba, &w, &h, &error));
}

} // namespace
