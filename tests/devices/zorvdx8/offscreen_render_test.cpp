// Pictures drawn off screen by the device library, compared with what the
// engine's conventions say they must show: projection, depth range, face
// winding, lights on any logical index, materials, fog, vertex colours and
// stale vertex data.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>

#include "offscreen_fixture.h"

namespace {

// The expected picture of one flat-coloured triangle seen by the camera:
// for each pixel 1 inside, 0 outside, -1 within a pixel of an edge (either
// answer is right there).
std::vector<int> Coverage(const matrix4D& projection, int w, int h, const point3 (&v)[3])
{
    // Each corner is divided by its depth and mapped from -1..1 to pixels, with y flipped because
    // row 0 is the top. A corner at x = 0 lands on w / 2, which is 40 for a width of 80. Only the
    // two scale terms of the matrix are used, so this holds for a projection centred on the view
    // axis and corners with z above 0.
    double sx[3], sy[3];
    for (int i = 0; i < 3; ++i) {
        sx[i] = (projection.m[0] * v[i].x / v[i].z + 1) / 2 * w;
        sy[i] = (1 - projection.m[5] * v[i].y / v[i].z) / 2 * h;
    }
    std::vector<int> out(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Coverage is judged at the pixel's centre, hence the added half.
            double px = x + 0.5, py = y + 0.5;
            // The area is twice the signed area of the projected triangle. Only its sign matters:
            // it tells the winding, so that distances can be made positive inside for either order
            // of the corners.
            double least = 1e9, area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sy[1] - sy[0]) * (sx[2] - sx[0]);
            for (int e = 0; e < 3; ++e) {
                int a = e, b = (e + 1) % 3;
                double ex = sx[b] - sx[a], ey = sy[b] - sy[a];
                // The cross product of the edge and the vector to the pixel, divided by the edge
                // length, is the signed distance to the edge in pixels. Two corners that project
                // to the same place would give 0 / 0.
                double d = ((px - sx[a]) * ey - (py - sy[a]) * ex) / std::sqrt(ex * ex + ey * ey);
                // The smallest of the three distances decides: a pixel is inside only when it is
                // on the inner side of every edge.
                least = std::fmin(least, area < 0 ? d : -d);
            }
            // For example, a least distance of 2.5 gives 1, one of -3 gives 0, and 0.4 or -0.4
            // gives -1.
            out[static_cast<std::size_t>(y) * w + x] = least > 1 ? 1 : (least < -1 ? 0 : -1);
        }
    return out;
}

// Whether the system has a font for the text line.
bool HasMonospaceFont()
{
    if (!FcInit())
        return false;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
    // Both substitutions must come before the match, because FcFontMatch expects a pattern already
    // completed by the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // The match is the closest font, not necessarily a monospace one, so a true result means that
    // some font file is available.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcChar8* file = nullptr;
    // The file string belongs to the match pattern, so it is only tested here and not used after
    // the pattern is destroyed.
    bool found = match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

class OffscreenRender : public OffscreenFixture {};

TEST_F(OffscreenRender, ALitTriangleMatchesTheReferencePicture)
{
    // The corners run counter-clockwise as seen by the camera; in the other order the triangle
    // would be culled and nothing would be compared.
    const point3 corners[3] = {point3(-1, -1, 5), point3(1.5f, -0.5f, 5), point3(0, 1.2f, 5)};
    CKvoPrimitive* t = Triangle(corners[0], corners[1], corners[2]);
    Frame([&] { DrawLit(t); });
    ASSERT_EQ(frameWidth, W);
    ASSERT_EQ(frameHeight, H);
    // The headlight shines along the view onto a surface that faces it:
    // the diffuse colour exactly.
    const sPixel lit{204, 102, 51};
    std::vector<int> expected = Coverage(camera->GetProjection(), W, H, corners);
    int inside = 0, wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int e = expected[static_cast<std::size_t>(y) * W + x];
            // Edge pixels are left out, since rasterisation rules may decide them either way.
            if (e < 0)
                continue;
            sPixel p = At(x, y);
            // The material's 0.8, 0.4 and 0.2 times 255 give the lit 204, 102 and 51; everything
            // outside must keep the black of the clear.
            sPixel want = e ? lit : sPixel{0, 0, 0};
            inside += e;
            if (std::abs(p.r - want.r) > 2 || std::abs(p.g - want.g) > 2 || std::abs(p.b - want.b) > 2)
                ++wrong;
        }
    // Without this lower bound, an empty reference and an empty picture would agree and the test
    // would pass with nothing drawn.
    EXPECT_GT(inside, 300);
    EXPECT_EQ(wrong, 0);
}

TEST_F(OffscreenRender, CounterClockwiseIsTheFrontAndTheBackIsCulled)
{
    CKvoPrimitive* front = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    // These are the same three corners with the last two swapped, so only the winding differs from
    // the front triangle.
    CKvoPrimitive* back = Triangle(point3(-1, -1, 5), point3(0, 1, 5), point3(1, -1, 5));
    Frame([&] { DrawLit(front); });
    EXPECT_GT(At(W / 2, H / 2).r, 150);
    Frame([&] { DrawLit(back); });
    EXPECT_EQ(CountNonBlack(), 0);
}

TEST_F(OffscreenRender, DepthRunsFromTheNearToTheFarPlane)
{
    // Closer than the near plane (0.5): clipped away.
    CKvoPrimitive* tooNear = Triangle(point3(-1, -1, 0.3f), point3(1, -1, 0.3f), point3(0, 1, 0.3f));
    Frame([&] { DrawLit(tooNear); });
    EXPECT_EQ(CountNonBlack(), 0);
    // Beyond the far plane: clipped too.
    camera->SetFarDistance(50);
    // At depth 60 the corners are at 20 / 60, a third of the depth, so the triangle would cover
    // the centre of the view if the far plane did not cut it.
    CKvoPrimitive* tooFar = Triangle(point3(-20, -20, 60), point3(20, -20, 60), point3(0, 20, 60));
    Frame([&] { DrawLit(tooFar); });
    EXPECT_EQ(CountNonBlack(), 0);

    // The nearer of two triangles wins in either drawing order.
    CKvoPrimitive* nearer = Triangle(point3(-1, -1, 4), point3(1, -1, 4), point3(0, 1, 4));
    // Corners at 2 / 6 of the depth reach further out than the nearer triangle's 1 / 4, so both
    // cover the centre pixel and depth has to decide there.
    CKvoPrimitive* farther = Triangle(point3(-2, -2, 6), point3(2, -2, 6), point3(0, 2, 6));
    for (bool nearFirst : {true, false}) {
        SCOPED_TRACE(nearFirst ? "near first" : "far first");
        Frame([&] {
            for (int i = 0; i < 2; ++i) {
                // With nearFirst true, pass 0 draws the near triangle and pass 1 the far one; with
                // false the order is reversed.
                bool drawNear = (i == 0) == nearFirst;
                // Both draws share one material object. It is recoloured before each DrawLit,
                // which sets it on the device again and renders at once.
                SetMaterial(drawNear ? color4(1, 0, 0, 1) : color4(0, 1, 0, 1));
                DrawLit(drawNear ? nearer : farther);
            }
        });
        sPixel centre = At(W / 2, H / 2);
        // Red belongs to the nearer triangle in both orders; any green would mean that the farther
        // one had overwritten it.
        EXPECT_GT(centre.r, 200);
        EXPECT_EQ(centre.g, 0);
    }
}

TEST_F(OffscreenRender, LightsOnAnyIndexUseTheHardwareLights)
{
    // With the headlight off, only the lights set by the test can brighten the triangle.
    camera->SetHeadlightOn(false);
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    Frame([&] { DrawLit(t); });
    EXPECT_EQ(At(W / 2, H / 2).r, 0) << "no light: the material has no ambient or emissive part";

    CKvoGraphics::Light* light = graphics->CreateLight(eKvoLightDirectional);
    const point3 along(0, 0, 1);
    const color4 white(1, 1, 1, 1);
    // The light travels along +z, straight against the normal (0, 0, -1), so the diffuse term is
    // at its full value.
    light->SetDirection(&along);
    light->SetDiffuse(&white);
    // A light the world numbered far beyond the bound is refused and takes
    // no hardware light from the others.
    for (int index : {0, 9, 40}) {
        SCOPED_TRACE(index);
        Frame([&] {
            // As a 32-bit int this value wraps to -294967296, so a negative index is tried here,
            // and one just above the bound below.
            device->SetLight(static_cast<int>(4000000000u), light);
            device->EnableLight(static_cast<int>(4000000000u), true);
            device->SetLight(CKvoDevice::kMaxLightIndex + 1, light);
            device->EnableLight(CKvoDevice::kMaxLightIndex + 1, true);
            device->SetLight(index, light);
            device->EnableLight(index, true);
            DrawLit(t);
        });
        // 204 is the share of exactly one white light. If a refused light also shone, 0.8 * 2
        // would clamp to 255.
        EXPECT_NEAR(At(W / 2, H / 2).r, 204, 2);
    }

    // Eight dim lights on sparse indices add up; a ninth is dropped.
    const color4 dim(0.125f, 0.125f, 0.125f, 1);
    light->SetDiffuse(&dim);
    const int indices[] = {0, 9, 40, 41, 77, 300, 5, 1000, 12};
    // Eight lights of 0.125 add up to 1 and give 204. A ninth would give 204 * 1.125, about 230,
    // well outside the tolerance. Frame clears the lights first, so the passes do not add to each
    // other.
    for (int count : {8, 9}) {
        SCOPED_TRACE(count);
        Frame([&] {
            for (int i = 0; i < count; ++i) {
                device->SetLight(indices[i], light);
                device->EnableLight(indices[i], true);
            }
            DrawLit(t);
        });
        EXPECT_NEAR(At(W / 2, H / 2).r, 204, 3);
    }
    delete light;
}

TEST_F(OffscreenRender, PointLightsAreAttenuated)
{
    camera->SetHeadlightOn(false);
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    CKvoGraphics::Light* light = graphics->CreateLight(eKvoLightPoint);
    const point3 at(0, 0, 3);
    const color4 white(1, 1, 1, 1);
    light->SetPosition(&at);
    light->SetDiffuse(&white);
    // Lighting is computed at the corners; the ratios between attenuations
    // hold at every pixel.
    auto centreWith = [&](float c, float l, float q) {
        // Each call changes the one light and draws a whole new frame, so results differ only by
        // the attenuation.
        light->SetAttenuation(c, l, q);
        Frame([&] {
            device->SetLight(3, light);
            device->EnableLight(3, true);
            DrawLit(t);
        });
        return At(W / 2, H / 2).r;
    };
    int full = centreWith(1, 0, 0);
    EXPECT_GT(full, 100);
    // The factor is 1 / (c + l * d + q * d * d), so a constant of 2 halves the light at every
    // distance.
    EXPECT_NEAR(centreWith(2, 0, 0), full / 2.0, 2);
    // Linear 0.5 at the corners' distances of 2.2 to 2.4: about 0.85.
    EXPECT_NEAR(centreWith(0, 0.5f, 0) / double(full), 0.85, 0.05);
    // With all three terms zero the divisor would be zero, so this case needs a rule of its own.
    EXPECT_EQ(centreWith(0, 0, 0), full) << "no attenuation at all counts as 1";
    delete light;
}

TEST_F(OffscreenRender, WithoutAMaterialVertexColoursShowAndStaleDataIsReloaded)
{
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    Frame([&] {
        device->SetRenderFlags(0);
        t->Render(device);
    });
    // This first frame draws the triangle before its colour changes, so the second frame can show
    // only blue if the device's copy was renewed.
    sPixel p = At(W / 2, H / 2);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 255);
    // The new colour reaches the device buffer through its update.
    t->SetDiffuseColor(0xFF0000FFu);
    Frame([&] {
        device->SetRenderFlags(0);
        t->Render(device);
    });
    // The colour is packed as alpha, red, green, blue, so 0xFF0000FF is opaque blue.
    p = At(W / 2, H / 2);
    EXPECT_EQ(p.r, 0);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(p.b, 255);
}

TEST_F(OffscreenRender, VertexColoursReplaceTheDiffuseColourOfALitShape)
{
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    t->SetDiffuseColor(0xFF00FF00u);
    Frame([&] {
        device->SetMaterial(material);
        // DrawLit uses 8 alone and shows the material; adding 5 lets the vertex colour take the
        // diffuse part. Green is then 255 instead of the material's 102, and red 0 instead of 204.
        device->SetRenderFlags(8 | 5);
        t->Render(device);
    });
    sPixel p = At(W / 2, H / 2);
    EXPECT_EQ(p.r, 0);
    EXPECT_NEAR(p.g, 255, 2);
}

TEST_F(OffscreenRender, LinesShowTheirVertexColours)
{
    auto line = std::make_unique<CKvoUnlitPrimitive>(device, eKvoPolyLine, false);
    // At y = 0 the line would fall exactly between rows 29 and 30; the small offset puts it just
    // above that boundary.
    const sKvoUnlitVertex v[2] = {sKvoUnlitVertex(point3(-4, 0.01f, 5), sKvoPoint2(0, 0), 0xFF00FF00u),
                                  sKvoUnlitVertex(point3(4, 0.01f, 5), sKvoPoint2(0, 0), 0xFF00FF00u)};
    line->AddUnlitVertices(2, v);
    Frame([&] {
        device->SetRenderFlags(2);
        line->Render(device);
    });
    int green = 0;
    // Green pixels are counted in rows 28 to 32 of every column, which leaves room for the exact
    // row the line is drawn on. The bound allows two missing pixels for the ends.
    for (int x = 0; x < W; ++x)
        for (int y = H / 2 - 2; y <= H / 2 + 2; ++y)
            green += At(x, y).g > 200 && At(x, y).r == 0;
    EXPECT_GE(green, W - 2);
}

TEST_F(OffscreenRender, LinearFogBlendsTowardsItsColour)
{
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    CKvoGraphics::Fog* fog = graphics->CreateFog();
    fog->SetColor(1, 1, 1);
    fog->SetMode(0);
    fog->SetStart(0);
    fog->SetEnd(10);
    Frame([&] {
        device->SetFog(fog);
        device->EnableFog(true);
        DrawLit(t);
    });
    sPixel p = At(W / 2, H / 2);
    // At depth 5 in a range of 0 to 10 the fog factor is (10 - 5) / 10 = 0.5, so each channel is
    // halfway to white: 229 for red and 153 for blue.
    EXPECT_NEAR(p.r, (204 + 255) / 2, 3);
    EXPECT_NEAR(p.b, (51 + 255) / 2, 3);
    // Mode 3 is no fog.
    fog->SetMode(3);
    Frame([&] {
        device->SetFog(fog);
        device->EnableFog(true);
        DrawLit(t);
    });
    EXPECT_NEAR(At(W / 2, H / 2).r, 204, 2);
    delete fog;
}

TEST_F(OffscreenRender, OrthographicCameraWidensToTheWindowShape)
{
    camera->SetOrthographic(true);
    camera->SetOrthoParams(-1, 1, -1, 1, -1, 1);
    // A quad from x = 0 to the widened right edge 4/3, over the full height.
    const float r = 4.0f / 3.0f;
    // The two triangles share the diagonal from (0, -1) to (r, 1) and are both counter-clockwise,
    // so neither is culled. At z = 0 they lie within the depth range of -1 to 1.
    CKvoPrimitive* a = Triangle(point3(0, -1, 0), point3(r, -1, 0), point3(r, 1, 0));
    CKvoPrimitive* b = Triangle(point3(0, -1, 0), point3(r, 1, 0), point3(0, 1, 0));
    Frame([&] {
        device->SetRenderFlags(0);
        a->Render(device);
        b->Render(device);
    });
    // One unit is 30 pixels, so x = 0 falls on column 40 and 4/3 on column 80. Column 38 must stay
    // black, while 41 and 79 are covered in rows near the top, the middle and the bottom.
    for (int y : {2, H / 2, H - 3}) {
        EXPECT_EQ(At(W / 2 - 2, y).r, 0) << y;
        EXPECT_EQ(At(W / 2 + 1, y).r, 255) << y;
        EXPECT_EQ(At(W - 1, y).r, 255) << y;
    }
}

TEST_F(OffscreenRender, IndicesPastTheVerticesDrawNothing)
{
    auto p = std::make_unique<CKvoPrimitive>(device, eKvoTriangleList, true);
    p->AddVertex(sKvoVertex(point3(-1, -1, 5), point3(0, 0, -1)));
    p->AddVertex(sKvoVertex(point3(1, -1, 5), point3(0, 0, -1)));
    p->AddVertex(sKvoVertex(point3(0, 1, 5), point3(0, 0, -1)));
    // There are only three vertices, so 4000 points far past the end of the vertex data.
    const std::uint16_t bad[3] = {0, 1, 4000};
    p->AddIndices(3, bad);
    Frame([&] {
        device->SetRenderFlags(0);
        p->Render(device);
    });
    EXPECT_EQ(CountNonBlack(), 0);
    // Valid indices draw.
    const std::uint16_t good[3] = {0, 1, 2};
    p->GetIndices()->assign(good, good + 3);
    // The list was changed directly through GetIndices, so the primitive is updated before it is
    // drawn again.
    p->UpdatePrimitive();
    Frame([&] {
        device->SetRenderFlags(0);
        p->Render(device);
    });
    // The same vertices now show, so the black frame before came from the bad index.
    EXPECT_GT(CountNonBlack(), 100);
}

TEST_F(OffscreenRender, TextAndResetLeaveTheStateForTheNextDraw)
{
    CKvoPrimitive* t = Triangle(point3(-1, -1, 5), point3(1, -1, 5), point3(0, 1, 5));
    Frame([&] {
        DrawLit(t);
        // The text comes between two draws of the same triangle, so the second one runs on
        // whatever state the text left.
        device->DrawText(0, 0, 0xFFFFFFFFu, "Frame rate: 60 FPS.");
        DrawLit(t);
    });
    // Row 35 lies inside the triangle and well below rows 0 to 13, where the text is counted.
    EXPECT_NEAR(At(W / 2, H / 2 + 5).r, 204, 2);
    EXPECT_NEAR(At(W / 2, H / 2 + 5).g, 102, 2);
    // Without a font only the text count is skipped; the colour checks around it still run.
    if (HasMonospaceFont()) {
        int white = 0;
        // White needs both red and blue above 200, which the lit triangle with its blue of 51
        // cannot reach.
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < W; ++x)
                white += At(x, y).r > 200 && At(x, y).b > 200;
        EXPECT_GT(white, 20) << "the text line";
    }
    device->Reset();
    Frame([&] { DrawLit(t); });
    EXPECT_NEAR(At(W / 2, H / 2 + 5).r, 204, 2);
    EXPECT_EQ(At(2, H - 2).r, 0);
}

TEST_F(OffscreenRender, ASizeOf32PixelsKeepsTheViewport)
{
    ASSERT_NE(device->GetViewport(), nullptr);
    // An empty draw function still runs the whole frame, and it is the frame that takes up a new
    // size.
    Frame(nullptr);
    EXPECT_EQ(device->GetViewport()->Width(), W);
    device->HandleSize(32, 20);
    Frame(nullptr);
    EXPECT_EQ(frameWidth, 32);
    // The shown frame follows the small size, but the viewport keeps its earlier width of 80; the
    // larger size below changes both.
    EXPECT_EQ(device->GetViewport()->Width(), W);
    device->HandleSize(120, 90);
    Frame(nullptr);
    EXPECT_EQ(frameWidth, 120);
    EXPECT_EQ(device->GetViewport()->Width(), 120);
    EXPECT_EQ(device->GetViewport()->Height(), 90);
}

} // namespace
