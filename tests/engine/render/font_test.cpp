// Fonts and glyphs on the system's fonts: the font cache, the records the
// system fonts are made from, outlines as contours and triangles, spline
// sampling, outline failures and the bitmap atlas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/render/kvo_font.h"
#include "engine/render/kvo_texture_data.h"
#include "tests/engine/nodes/world_fixture.h"

namespace font_test {

using PointList = CKvoPolygon::PointList;

// A font whose outlines come from a table instead of the system.
class CScriptedFont : public CKvoFont {
public:
    CScriptedFont() : CKvoFont("SANS", 1, 0, 72) {}
    std::vector<unsigned char> outline;
    bool fail = false;

protected:
    DWORD GetOutline(unsigned short, DWORD size, void* buffer) override
    {
        if (fail)
            return GDI_ERROR;
        if (buffer && size >= outline.size())
            std::memcpy(buffer, outline.data(), outline.size());
        return static_cast<DWORD>(outline.size());
    }
};

POINTFX Fx(int x, int y)
{
    POINTFX p{};
    p.x.value = static_cast<SHORT>(x);
    p.y.value = static_cast<SHORT>(y);
    return p;
}

// A native outline of one contour from records (type, points).
std::vector<unsigned char> Contour(POINTFX start, const std::vector<std::pair<WORD, std::vector<POINTFX>>>& records)
{
    std::vector<unsigned char> out(sizeof(TTPOLYGONHEADER));
    for (const auto& [type, points] : records) {
        const WORD head[2] = {type, static_cast<WORD>(points.size())};
        const auto* h = reinterpret_cast<const unsigned char*>(head);
        out.insert(out.end(), h, h + sizeof head);
        for (const POINTFX& p : points) {
            const auto* b = reinterpret_cast<const unsigned char*>(&p);
            out.insert(out.end(), b, b + sizeof p);
        }
    }
    TTPOLYGONHEADER header{static_cast<DWORD>(out.size()), TT_POLYGON_TYPE, start};
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

double TriangleArea(const point3& a, const point3& b, const point3& c)
{
    return 0.5 * ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

double ContourArea(const CKvoPolygon& polygon)
{
    PointList all;
    for (const PointList& run : polygon.GetRuns())
        all.insert(all.end(), run.begin(), run.end());
    double area = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const point3& a = all[i];
        const point3& b = all[(i + 1) % all.size()];
        area += 0.5 * (a.x * b.y - b.x * a.y);
    }
    return area;
}

TEST(Font, TheCacheAndTheRecordsOfTheSystemFonts)
{
    CTestApplication app;
    CKvoFont* a = CKvoFont::FindFont("SERIF", 0, 0, 0, &app);
    CKvoFont* b = CKvoFont::FindFont("SERIF", 0, 0, 0, &app);
    EXPECT_EQ(a, b);
    ASSERT_EQ(app.GetFontCache()->size(), 1u);
    EXPECT_EQ(a->GetPointSize(), 72);
    EXPECT_NE(CKvoFont::FindFont("serif", 0, 0, 0, &app), a); // names match exactly
    EXPECT_EQ(app.GetFontCache()->size(), 2u);

    const std::string longName(40, 'Q');
    const struct {
        const char* name;
        int family, style, points;
        LONG height, weight;
        BYTE italic, precision, pitchAndFamily;
        std::string face;
    } cases[] = {
        {"SERIF", 0, 0, 0, -96, 400, 0, OUT_TT_ONLY_PRECIS, 18, ""},
        {"SANS", 1, 1, 72, -96, 700, 0, OUT_TT_ONLY_PRECIS, 34, ""},
        {"TYPEWRITER", 2, 2, 12, -16, 400, 1, OUT_TT_PRECIS, 49, ""},
        {"Arial", 3, 3, 10, -13, 700, 1, OUT_TT_PRECIS, 0, "Arial"},
        {longName.c_str(), 3, 0, 72, -96, 400, 0, OUT_TT_ONLY_PRECIS, 0, std::string(31, 'Q')},
    };
    for (const auto& c : cases) {
        CKvoFont font(c.name, c.family, c.style, c.points);
        LOGFONTA lf{};
        ASSERT_TRUE(font.GetLogFont(&lf)) << c.name;
        EXPECT_EQ(lf.lfHeight, c.height) << c.name;
        EXPECT_EQ(lf.lfWeight, c.weight) << c.name;
        EXPECT_EQ(lf.lfItalic, c.italic) << c.name;
        EXPECT_EQ(lf.lfOutPrecision, c.precision) << c.name;
        EXPECT_EQ(lf.lfPitchAndFamily, c.pitchAndFamily) << c.name;
        EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY) << c.name;
        EXPECT_EQ(std::string(lf.lfFaceName), c.face) << c.name;
        EXPECT_GT(font.GetHeight(), 0.0f) << c.name;
    }

    CKvoFont* d = CKvoFont::CreateDefaultFont();
    EXPECT_STREQ(d->GetName(), "Arial");
    EXPECT_EQ(d->GetFamilyCode(), 3);
    EXPECT_EQ(d->GetStyleFlags(), 0);
    EXPECT_EQ(d->GetPointSize(), 72);
    EXPECT_EQ(d->GetRefCount(), 1);
    EXPECT_EQ(app.GetFontCache()->size(), 2u);
    d->UnRef();
}

// "O" is two contours whose triangles cover the ring and not the hole,
// all facing +z; the space has no glyph; é has its own.
TEST(Font, GlyphOutlinesAndTheirTriangles)
{
    CKvoFont font("SANS", 1, 0, 72);
    EXPECT_EQ(font.GetGlyph(' '), nullptr);
    CKvoTextGlyph* o = font.GetGlyph('O');
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(font.GetGlyph('O'), o);
    const auto polygons = o->GetPolygons();
    ASSERT_EQ(polygons.size(), 2u);
    const PointList points = o->GetPoints();
    const auto indices = o->GetIndices();
    ASSERT_GE(indices.size(), 6u);
    ASSERT_EQ(indices.size() % 3, 0u);
    double covered = 0;
    point3 lo(1e9f, 1e9f, 0), hi(-1e9f, -1e9f, 0);
    for (const point3& p : points) {
        lo = point3(std::min(lo.x, p.x), std::min(lo.y, p.y), 0);
        hi = point3(std::max(hi.x, p.x), std::max(hi.y, p.y), 0);
    }
    const point3 centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0);
    for (std::size_t t = 0; t < indices.size(); t += 3) {
        const point3 &a = points[indices[t]], &b = points[indices[t + 1]], &c = points[indices[t + 2]];
        const double area = TriangleArea(a, b, c);
        EXPECT_GE(area, -1e-9) << "triangle " << t / 3 << " faces -z";
        covered += area;
        const bool inside = TriangleArea(a, b, centre) > 0 && TriangleArea(b, c, centre) > 0 &&
                            TriangleArea(c, a, centre) > 0;
        EXPECT_FALSE(inside) << "the hole is covered";
    }
    const double ring = std::fabs(std::fabs(ContourArea(polygons[0])) - std::fabs(ContourArea(polygons[1])));
    EXPECT_NEAR(covered, ring, ring * 0.01);
    // No contour repeats a point, nor its first point at its end.
    for (const CKvoPolygon& polygon : polygons) {
        PointList all;
        for (const PointList& run : polygon.GetRuns())
            all.insert(all.end(), run.begin(), run.end());
        for (std::size_t i = 0; i < all.size(); ++i) {
            const point3& a = all[i];
            const point3& b = all[(i + 1) % all.size()];
            EXPECT_FALSE(std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f) << "point " << i;
        }
    }
    CKvoTextGlyph* eAcute = font.GetGlyph(233);
    ASSERT_NE(eAcute, nullptr);
    EXPECT_NE(eAcute, font.GetGlyph('e'));
    EXPECT_EQ(eAcute->GetPolygons().size(), font.GetGlyph('e')->GetPolygons().size() + 1);
    EXPECT_GT(font.GetCharWidth('W'), font.GetCharWidth('i'));
    EXPECT_NEAR(font.GetTextExtent("iW"), font.GetCharWidth('i') + font.GetCharWidth('W'), 1e-5);
}

TEST(Font, SplinesGiveSevenPointsPerQuadraticPiece)
{
    CKvoPolygon polygon;
    polygon.AddSpline({point3(0, 0, 0), point3(1, 1, 0), point3(2, 0, 0)});
    ASSERT_EQ(polygon.GetRuns().size(), 1u);
    const PointList& run = polygon.GetRuns()[0];
    ASSERT_EQ(run.size(), 7u);
    EXPECT_NEAR(run[6].x, 2.0f, 1e-5);
    EXPECT_NEAR(run[6].y, 0.0f, 1e-5);
    EXPECT_NEAR(run[3].x, 1.143f, 1e-3);
    EXPECT_NEAR(run[3].y, 0.490f, 1e-3);
    // Two off-curve points meet at their midpoint: two pieces.
    polygon.AddSpline({point3(0, 0, 0), point3(1, 1, 0), point3(2, 1, 0), point3(3, 0, 0)});
    const PointList& two = polygon.GetRuns()[1];
    ASSERT_EQ(two.size(), 14u);
    EXPECT_NEAR(two[6].x, 1.5f, 1e-5);
    EXPECT_NEAR(two[6].y, 1.0f, 1e-5);
    EXPECT_NEAR(two[13].x, 3.0f, 1e-5);
    // A record of one point is a straight piece, not a read past its end.
    polygon.AddSpline({point3(0, 0, 0), point3(4, 0, 0)});
    EXPECT_EQ(polygon.GetRuns()[2].size(), 7u);
    EXPECT_NEAR(polygon.GetRuns()[2][6].x, 4.0f, 1e-5);
}

// A contour whose records end on its start point closes by itself, and a
// line after a curve does not repeat the curve's end.
TEST(Font, OutlinesKeepNoRepeatedPoints)
{
    CScriptedFont font;
    const float h = font.GetHeight();
    ASSERT_GT(h, 0.0f);
    font.outline = Contour(Fx(0, 0), {{TT_PRIM_LINE, {Fx(0, 40), Fx(40, 40), Fx(40, 0), Fx(0, 0)}}});
    CKvoTextGlyph* square = font.GetGlyph('A');
    ASSERT_NE(square, nullptr);
    ASSERT_EQ(square->GetPolygons().size(), 1u);
    EXPECT_EQ(square->GetPolygons()[0].GetPointCount(), 4);
    EXPECT_EQ(square->GetIndices().size(), 6u);
    EXPECT_NEAR(square->GetPoints()[2].x, 40 / h, 1e-5);

    font.outline = Contour(Fx(0, 0), {{TT_PRIM_QSPLINE, {Fx(20, 40), Fx(40, 0)}}, {TT_PRIM_LINE, {Fx(0, 0)}}});
    CKvoTextGlyph* arch = font.GetGlyph('B');
    ASSERT_NE(arch, nullptr);
    // 7 curve points (the last is (40, 0)), then the line's end (0, 0),
    // the contour's start, which the curve's run leaves out; the line's own
    // start repeats the curve's end and goes.
    EXPECT_EQ(arch->GetPolygons()[0].GetPointCount(), 8);
}

// An outline the system cannot give, or a malformed one, is an error (not
// a character without glyph) and is not cached.
TEST(Font, OutlineFailuresAreErrors)
{
    CScriptedFont font;
    font.fail = true;
    EXPECT_THROW(font.GetGlyph('A'), CKvoError);
    font.fail = false;
    std::vector<unsigned char> bad = Contour(Fx(0, 0), {{TT_PRIM_LINE, {Fx(0, 40), Fx(40, 40)}}});
    TTPOLYGONHEADER header;
    std::memcpy(&header, bad.data(), sizeof header);
    header.cb += 100; // past the end of the outline
    std::memcpy(bad.data(), &header, sizeof header);
    font.outline = bad;
    EXPECT_THROW(font.GetGlyph('A'), CKvoError);
    font.outline = Contour(Fx(0, 0), {{TT_PRIM_LINE, {Fx(0, 40), Fx(40, 40)}}});
    EXPECT_NE(font.GetGlyph('A'), nullptr);
}

TEST(Font, TheBitmapAtlas)
{
    CRecordingWorld w;
    for (const auto& [points, width] : {std::pair{12, 256}, std::pair{24, 512}}) {
        CKvoFont font("SANS", 1, 0, points);
        float* table = nullptr;
        CKvoGraphics::Texture* surface = font.GetBitmapTexture(w.device, &table);
        ASSERT_NE(surface, nullptr);
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(font.GetBitmapTexture(w.device, nullptr), surface);
        CKvoTextureData* data = font.GetAtlasData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetWidth(), width);
        const int h = data->GetHeight();
        EXPECT_GT(h, 1);
        EXPECT_EQ(h & (h - 1), 0) << h;
        EXPECT_TRUE(data->HasAlpha());
        EXPECT_TRUE(data->IsGrayScale());
        for (int i = 0; i < CKvoFont::kAtlasCount; ++i) {
            const float* e = table + i * 6;
            EXPECT_GE(e[0], 0.0f);
            EXPECT_LE(e[2], 1.0f);
            EXPECT_LE(e[0], e[2]);
            EXPECT_GT(e[1], e[3]) << "top above bottom, code " << i + 32;
            EXPECT_GE(e[3], 0.0f);
        }
        // Ink of "H" inside its box: luminance 255 wherever there is alpha.
        const float* hb = table + ('H' - 32) * 6;
        const unsigned char* px = data->GetPixelData();
        int ink = 0, grey = 0;
        for (int y = static_cast<int>(hb[3] * h); y < static_cast<int>(hb[1] * h); ++y)
            for (int x = static_cast<int>(hb[0] * width); x < static_cast<int>(hb[2] * width); ++x) {
                const unsigned char* p = px + (static_cast<std::size_t>(y) * width + x) * 2;
                if (p[1]) {
                    ++ink;
                    grey += p[0] != 255;
                }
            }
        EXPECT_GT(ink, points * 2);
        EXPECT_EQ(grey, 0);
    }
}

} // namespace font_test
