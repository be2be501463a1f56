// The Text node with FontStyle, ExtrudedFontStyle and ScreenFontStyle: the
// fonts it chooses, line layout, extrusion, back faces, bitmap quads, the
// style's setters and warnings, and rebuilds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/behaviour/kvo_layout.h"
#include "engine/core/kvo_string_array.h"
#include "engine/nodes/kvo_appearance.h"
#include "engine/nodes/kvo_text.h"
#include "engine/render/kvo_font.h"
#include "engine/render/kvo_text_mesh.h"
#include "geometry_test_util.h"

namespace text_test {

// Uses up the caller's reference to the style: once SetFontStyle has run, the Text holds its own.
// A test that edits the style later must call Ref() on it first, as RestylesAndRebuilds does.
CKvoText* MakeText(std::initializer_list<const char*> strings, CKvoNode* style = nullptr)
{
    auto* t = new CKvoText;
    CKvoArray<CKvoString*>* s = KvoMakeStringArray(strings);
    t->SetString(s);
    s->UnRef();
    if (style) {
        t->SetFontStyle(style);
        style->UnRef();
    }
    return t;
}

// An empty justify list or a null family leaves the setter uncalled, so the class's own default
// stays in force. That matters because the defaults differ: the minor justification is FIRST for
// FontStyle and BEGIN for ExtrudedFontStyle.
template <class Style>
Style* MakeStyle(float size = 1.0f, std::initializer_list<const char*> justify = {}, const char* family = nullptr)
{
    auto* s = new Style;
    s->SetSize(size);
    if (justify.size()) {
        CKvoArray<CKvoString*>* j = KvoMakeStringArray(justify);
        s->SetJustify(j);
        j->UnRef();
    }
    if (family) {
        CKvoArray<CKvoString*>* f = KvoMakeStringArray({family});
        s->SetFamily(f);
        f->UnRef();
    }
    return s;
}

// Joins the vertices of all primitives into one list, empty when there is no mesh. They are
// copies, so a result taken before a rebuild can still be compared afterwards.
std::vector<sKvoVertex> Vertices(CKvoGeometry* g)
{
    std::vector<sKvoVertex> out;
    if (!g->GetMesh())
        return out;
    for (CKvoPrimitive* p : Primitives(g))
        out.insert(out.end(), p->GetVertices()->begin(), p->GetVertices()->end());
    return out;
}

// Starts inside out, so the first vertex sets both ends of each range. With no vertices it stays
// that way and Width() is about -2e9, not 0.
struct sBox {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    float Width() const { return x1 - x0; }
};

// The box of the vertices whose x lies in [from, to).
sBox BoxOf(const std::vector<sKvoVertex>& v, float from = -1e9f, float to = 1e9f)
{
    // The range is half open, so a text cut at some x puts a vertex lying on the cut into the
    // right part only.
    sBox b;
    for (const sKvoVertex& p : v)
        if (p.position.x >= from && p.position.x < to) {
            b.x0 = std::min(b.x0, p.position.x);
            b.x1 = std::max(b.x1, p.position.x);
            b.y0 = std::min(b.y0, p.position.y);
            b.y1 = std::max(b.y1, p.position.y);
        }
    return b;
}

// T occurs in no parameter and cannot be deduced, so callers write SetFloats<float>. The values go
// to the Text's length field.
template <class T>
void SetFloats(CKvoText* t, std::initializer_list<float> values)
{
    SetArray(t, &CKvoText::SetLength, values);
}

// Where the first baseline lies: the bottom of "H" (which sits on it).
TEST(Text, TheFirstBaselineFollowsTheStyleAndItsMinorJustification)
{
    // A line's baseline lies at the bottom of its size-high slot. BEGIN hangs the slot from y 0,
    // so size 1 gives -1; END stands it on 0; MIDDLE centres it, so size 2 spans -1 to 1 and the
    // baseline is -1. FIRST puts the baseline itself on 0. Each style is a function, so a fresh
    // node is built when its case runs.
    const struct {
        const char* what;
        CKvoNode* (*style)();
        float baseline;
    } cases[] = {
        {"no style", [] { return static_cast<CKvoNode*>(nullptr); }, -1.0f},
        {"FontStyle, justify BEGIN: minor FIRST", [] { return static_cast<CKvoNode*>(MakeStyle<CKvoFontStyle>()); }, 0.0f},
        {"ExtrudedFontStyle, justify BEGIN: minor BEGIN",
         [] { return static_cast<CKvoNode*>(MakeStyle<CKvoExtrudedFontStyle>()); }, -1.0f},
        {"FontStyle size 2 END END", [] { return static_cast<CKvoNode*>(MakeStyle<CKvoFontStyle>(2, {"END", "END"})); },
         0.0f},
        {"FontStyle size 2 MIDDLE MIDDLE",
         [] { return static_cast<CKvoNode*>(MakeStyle<CKvoFontStyle>(2, {"MIDDLE", "MIDDLE"})); }, -1.0f},
        {"FontStyle size -2: size 1", [] { return static_cast<CKvoNode*>(MakeStyle<CKvoFontStyle>(-2)); }, 0.0f},
    };
    for (const auto& c : cases) {
        CGeometryWorld w;
        CKvoText* t = w.Take(MakeText({"H"}, c.style()));
        const sBox b = BoxOf(Vertices(t));
        EXPECT_NEAR(b.y0, c.baseline, 0.01f) << c.what;
        // Catches a mirrored letter: a negative size used as it stands would turn the H upside
        // down below its baseline.
        EXPECT_GT(b.y1, b.y0 + 0.3f) << c.what;
    }
}

// Lines lie spacing x size apart; MIDDLE centres each line on x = 0; a
// space advances without geometry.
TEST(Text, LinesJustificationAndSpaces)
{
    CGeometryWorld w;
    auto* style = MakeStyle<CKvoFontStyle>(1, {"MIDDLE", "BEGIN"});
    style->SetSpacing(2);
    CKvoText* two = w.Take(MakeText({"H", "HHH"}, style));
    std::vector<sKvoVertex> v = Vertices(two);
    std::vector<sKvoVertex> top, bottom;
    // The baselines are -1 and -1 - 2 * 1 = -3, so y = -1.5 lies between the two lines.
    for (const sKvoVertex& p : v)
        (p.position.y > -1.5f ? top : bottom).push_back(p);
    const sBox a = BoxOf(top), b = BoxOf(bottom);
    EXPECT_NEAR(a.y0, -1.0f, 0.01f);
    EXPECT_NEAR(b.y0, -3.0f, 0.01f);
    EXPECT_NEAR(a.x0, -a.x1, 0.02f);
    EXPECT_NEAR(b.x0, -b.x1, 0.02f);
    EXPECT_GT(b.Width(), 2.5f * a.Width());

    CKvoText* joined = w.Take(MakeText({"HH"}));
    CKvoText* spaced = w.Take(MakeText({"H H"}));
    const std::vector<sKvoVertex> vj = Vertices(joined), vs = Vertices(spaced);
    // The same number of vertices shows that the space adds no geometry. Both texts start at the
    // same x, so the right edge moves by just the width of the space.
    EXPECT_EQ(vj.size(), vs.size());
    const float space = spaced->GetFont()->GetCharWidth(' ');
    EXPECT_GT(space, 0.1f);
    EXPECT_NEAR(BoxOf(vs).x1 - BoxOf(vj).x1, space, 1e-3f);
}

// length and maxExtent: a length of 0 keeps the line and counts 0 toward
// the widest; maxExtent compresses every line by one factor, glyphs and
// spacing together; a longer length spreads the letters, not their width.
TEST(Text, LengthAndMaxExtent)
{
    CGeometryWorld w;
    CKvoText* natural = w.Take(MakeText({"HHHH", "HH"}));
    // These are advance widths as the font reports them, while BoxOf measures the drawn outline.
    // Limits and lengths are set from the first kind, results are compared with the second.
    const float w0 = natural->GetFont()->GetTextExtent("HHHH"), w1 = natural->GetFont()->GetTextExtent("HH");
    const float glyph = BoxOf(Vertices(w.Take(MakeText({"H"})))).Width();

    auto lineBox = [](CKvoText* t, int line) {
        std::vector<sKvoVertex> v;
        for (const sKvoVertex& p : Vertices(t))
            if ((line == 0) == (p.position.y > -1.5f))
                v.push_back(p);
        return BoxOf(v);
    };
    const sBox n0 = lineBox(natural, 0), n1 = lineBox(natural, 1);

    CKvoText* zero = MakeText({"HHHH", "HH"});
    SetFloats<float>(zero, {0});
    // The limit is just above the width of "HH". If "HHHH" counted with its natural width, the
    // text would be squeezed to about half; counted as 0, it leaves "HH" as the widest line, which
    // fits, so nothing shrinks.
    zero->SetMaxExtent(w1 * 1.01f);
    w.Take(zero);
    EXPECT_NEAR(lineBox(zero, 0).Width(), n0.Width(), 1e-4f);

    CKvoText* squeezed = MakeText({"HHHH", "HH"});
    // The widest line is w0, so the common factor is (w0 / 2) / w0 = 0.5. The short line is halved
    // too, although it is only about half as wide to begin with.
    squeezed->SetMaxExtent(w0 / 2);
    w.Take(squeezed);
    EXPECT_NEAR(lineBox(squeezed, 0).Width(), n0.Width() / 2, 0.01f);
    EXPECT_NEAR(lineBox(squeezed, 1).Width(), n1.Width() / 2, 0.01f);

    CKvoText* stretched = MakeText({"HH"});
    SetFloats<float>(stretched, {2 * w1});
    w.Take(stretched);
    const std::vector<sKvoVertex> vs = Vertices(stretched);
    // The middle of the drawn width falls into the gap between the two letters, so each half holds
    // one H. Both must keep the width of a single H, while the whole line grows.
    const float mid = BoxOf(vs).x0 + BoxOf(vs).Width() / 2;
    EXPECT_NEAR(BoxOf(vs, -1e9f, mid).Width(), glyph, 1e-3f);
    EXPECT_NEAR(BoxOf(vs, mid, 1e9f).Width(), glyph, 1e-3f);
    EXPECT_GT(BoxOf(vs).Width(), 1.5f * n1.Width());

    // Neither a negative maxExtent nor a negative length mirrors the text.
    CKvoText* negative = MakeText({"HH"});
    negative->SetMaxExtent(-1);
    SetFloats<float>(negative, {-3});
    w.Take(negative);
    // Both negative values must act as if they were not set, which leaves the natural width.
    EXPECT_NEAR(BoxOf(Vertices(negative)).Width(), n1.Width(), 1e-4f);
}

// Position-keyed edges of all triangles, for closed-surface checks.
std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> Edges(CKvoGeometry* g)
{
    // Corners are matched by position, rounded to 1e-4, because faces and walls keep separate
    // vertices with different normals at the same place. Matching by index would show every rim as
    // open.
    auto key = [](const point3& p) {
        return std::tuple<long, long, long>(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
    };
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
    for (CKvoPrimitive* p : Primitives(g))
        for (int i = 0; i < p->NumTriangles(); ++i) {
            tri t;
            p->GetTriangle(i, &t);
            for (int k = 0; k < 3; ++k) {
                auto a = key(t.v[k]), b = key(t.v[(k + 1) % 3]);
                // An edge shorter than the rounding step shrinks to one key and is no edge any
                // more.
                if (a == b)
                    continue;
                // Two neighbouring triangles run along their common edge in opposite directions.
                // Sorting the ends gives both the same key, so the count is the number of
                // triangles that share the edge.
                ++edges[a < b ? std::pair(a, b) : std::pair(b, a)];
            }
        }
    return edges;
}

// Sorts every triangle by the z of its corners: all on 0.05 is the front, all on -0.05 the back,
// anything else a wall. The slab is 0.1 thick and centred on z 0. Both letters have a hole, so
// inner outlines are covered as well as outer ones.
TEST(Text, ExtrudedSlabsAreClosedAndFaceOutwards)
{
    CGeometryWorld w;
    auto* style = MakeStyle<CKvoExtrudedFontStyle>(1, {}, "SANS");
    CKvoText* t = MakeText({"Oe"}, style);
    t->SetSolid(true);
    w.Take(t);
    int front = 0, back = 0, wall = 0;
    for (CKvoPrimitive* p : Primitives(t)) {
        // A solid text shows only its outside, so no second set of faces is made for the reverse
        // side.
        EXPECT_EQ(p->GetBackFaces(), nullptr);
        for (int i = 0; i < p->NumTriangles(); ++i) {
            tri tr;
            p->GetTriangle(i, &tr);
            const point3 e1 = tr.v[1] - tr.v[0], e2 = tr.v[2] - tr.v[0];
            // The cross product of two edges, not normalised, since only its sign is of interest.
            // A triangle without area gives 0, which is why the checks below allow equality.
            const point3 n(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
            const float zs[3] = {tr.v[0].z, tr.v[1].z, tr.v[2].z};
            if (zs[0] == 0.05f && zs[1] == 0.05f && zs[2] == 0.05f) {
                ++front;
                EXPECT_GE(n.z, 0.0f);
            } else if (zs[0] == -0.05f && zs[1] == -0.05f && zs[2] == -0.05f) {
                ++back;
                EXPECT_LE(n.z, 0.0f);
            } else {
                ++wall;
                // A wall faces away from the glyph's middle line of the
                // slab: its normal is in the plane.
                EXPECT_NEAR(n.z, 0.0f, 1e-6f);
            }
        }
    }
    EXPECT_GT(front, 10);
    // Front and back fill the same outlines, so they need equally many triangles.
    EXPECT_EQ(front, back);
    EXPECT_GT(wall, front);
    // On a closed surface each edge belongs to exactly two triangles. A count of 1 is a hole, a
    // higher one means overlapping faces.
    for (const auto& [edge, count] : Edges(t))
        EXPECT_EQ(count, 2) << "an open edge";
    // The outside of "O" is left of the letter's centre: its wall normals
    // there point to -x.
    const sBox box = BoxOf(Vertices(t));
    for (const sKvoVertex& v : Vertices(t)) {
        // A normal with z 0 marks a wall vertex, and the strip of 0.01 at the far left of the text
        // belongs to the outer outline of the "O". A normal pointing to +x there would mean that
        // the outline was walked the wrong way round.
        if (v.position.z == 0.05f && v.normal.z == 0.0f && v.position.x < box.x0 + 0.01f) {
            EXPECT_LT(v.normal.x, -0.9f);
        }
    }

    // A depth too small to matter is treated like 0: one face at z 0 looking to +z, without a back
    // or walls, which would otherwise coincide with it.
    for (float depth : {0.0f, 1e-7f}) {
        auto* flat = MakeStyle<CKvoExtrudedFontStyle>();
        flat->SetDepth(depth);
        CKvoText* f = w.Take(MakeText({"O"}, flat));
        for (const sKvoVertex& v : Vertices(f)) {
            EXPECT_EQ(v.position.z, 0.0f);
            EXPECT_EQ(v.normal.z, 1.0f);
        }
    }
}

// A long extruded line needs more vertices than 16-bit indices reach: it
// is split into several lists, each indexing its own vertices only.
TEST(Text, LongTextSplitsAtTheIndexRange)
{
    CGeometryWorld w;
    const std::string line(400, '@');
    auto* s = KvoMakeStringArray({line.c_str()});
    auto* t = new CKvoText;
    t->SetString(s);
    s->UnRef();
    t->SetFontStyle(MakeStyle<CKvoExtrudedFontStyle>());
    // The style was passed without a name, so its creation reference is dropped through the
    // pointer that the Text now holds.
    t->GetFontStyleNode()->UnRef();
    w.Take(t);
    const auto lists = Primitives(t);
    ASSERT_GT(lists.size(), 1u);
    int triangles = 0;
    for (CKvoPrimitive* p : lists) {
        const std::size_t n = p->GetVertices()->size();
        // A 16-bit index reaches 0 to 65535, so 65536 vertices are the most that one list can use.
        EXPECT_LE(n, 65536u);
        // Indices count from the start of their own list. One that still counted from the start of
        // the whole text would point past the end here.
        for (std::uint16_t i : *p->GetIndices())
            ASSERT_LT(i, n);
        triangles += p->NumTriangles();
    }
    // The Text reports the sum over all its lists, not the count of the first.
    EXPECT_EQ(t->GetTriangleCount(), triangles);
}

// A square corner takes two pairs of wall vertices, a gentle curve one.
TEST(Text, WallCornersSharpAndSmooth)
{
    // Compares the number of outline points of a glyph with the number of its wall vertices, told
    // apart by a normal with z 0. A pair is one front and one back vertex, so a smooth point costs
    // 2 vertices and a sharp one 4.
    CGeometryWorld w;
    auto count = [&](const char* s) {
        CKvoText* t = w.Take(MakeText({s}, MakeStyle<CKvoExtrudedFontStyle>(1, {}, "SANS")));
        // The cast keeps codes above 127 from turning negative where char is signed.
        CKvoTextGlyph* g = t->GetFont()->GetGlyph(static_cast<unsigned char>(s[0]));
        int points = 0;
        for (const CKvoPolygon& p : g->GetPolygons())
            points += p.GetPointCount();
        int walls = 0;
        for (const sKvoVertex& v : Vertices(t))
            walls += v.normal.z == 0.0f;
        return std::pair(points, walls);
    };
    const auto [ip, iw] = count("I"); // a rectangle
    EXPECT_EQ(ip, 4);
    // Four right-angled corners with two pairs each: 4 * 2 * 2 = 16.
    EXPECT_EQ(iw, 4 * 4);
    const auto [op, ow] = count("O");
    // All points smooth would give 2 * op, all sharp 4 * op. Staying below 3 * op means that fewer
    // than half of the points are sharp.
    EXPECT_LT(ow, 3 * op);
    EXPECT_GE(ow, 2 * op);
}

TEST(Text, BackFacesForNonSolidPolygonTextOnly)
{
    CGeometryWorld w;
    CKvoText* open = w.Take(MakeText({"A"}));
    EXPECT_FALSE(open->GetSolid());
    ASSERT_FALSE(Primitives(open).empty());
    // Flat letters can be seen from behind, so a text that is not solid needs a second set of
    // faces.
    EXPECT_NE(Primitives(open)[0]->GetBackFaces(), nullptr);

    auto* screen = new CKvoScreenFontStyle;
    screen->SetPointSize(12);
    CKvoText* bitmap = w.Take(MakeText({"AB"}, screen));
    auto* mesh = dynamic_cast<CKvoTextMesh*>(bitmap->GetMesh());
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh->GetTextureSurface(), nullptr);
    EXPECT_TRUE(mesh->HasAlpha());
    ASSERT_EQ(Primitives(bitmap).size(), 1u);
    // Bitmap text gets no back faces although solid is off here too.
    EXPECT_EQ(Primitives(bitmap)[0]->GetBackFaces(), nullptr);
    // One quad for each character: 2 * 4 vertices and 2 * 2 triangles.
    EXPECT_EQ(Vertices(bitmap).size(), 8u);
    EXPECT_EQ(bitmap->GetTriangleCount(), 4);
    // Pixels: a 12-point character is about 16 pixels high.
    const sBox b = BoxOf(Vertices(bitmap));
    EXPECT_GT(b.y1 - b.y0, 10.0f);
    EXPECT_LT(b.y1 - b.y0, 30.0f);
    // Control characters draw nothing.
    CKvoText* control = w.Take(MakeText({"A\x01\x81"}, [] {
        auto* s = new CKvoScreenFontStyle;
        s->SetPointSize(12);
        return s;
    }()));
    EXPECT_EQ(Vertices(control).size(), 4u);
}

TEST(Text, TheFontFollowsTheStyle)
{
    // The family is 0 for SERIF, 1 for SANS, 2 for TYPEWRITER and 3 for any other name, which is
    // kept as given. In flags, 1 is bold and 2 italic. Style names count only in capitals, so
    // "bold" gives 0, and an empty family list falls back to SERIF. Point sizes are cut to whole
    // numbers (20.7 becomes 20) and capped at 100000, because converting a float beyond the range
    // of int is undefined.
    const struct {
        const char* what;
        CKvoNode* (*style)();
        const char* name;
        int family, flags, points;
    } cases[] = {
        {"no style", [] { return static_cast<CKvoNode*>(nullptr); }, "Arial", 3, 0, 72},
        {"SANS BOLD",
         [] {
             auto* s = MakeStyle<CKvoFontStyle>(1, {}, "SANS");
             auto* bold = new CKvoString("BOLD");
             s->SetStyle(bold);
             bold->UnRef();
             return static_cast<CKvoNode*>(s);
         },
         "SANS", 1, 1, 72},
        {"bold in lower case",
         [] {
             auto* s = MakeStyle<CKvoExtrudedFontStyle>(1, {}, "Arial");
             auto* bold = new CKvoString("bold");
             s->SetStyle(bold);
             bold->UnRef();
             return static_cast<CKvoNode*>(s);
         },
         "Arial", 3, 0, 72},
        {"empty family list",
         [] {
             auto* s = new CKvoFontStyle;
             auto* none = new CKvoArray<CKvoString*>;
             s->SetFamily(none);
             none->UnRef();
             return static_cast<CKvoNode*>(s);
         },
         "SERIF", 0, 0, 72},
        {"ScreenFontStyle 20.7 points TYPEWRITER",
         [] {
             auto* s = new CKvoScreenFontStyle;
             s->SetPointSize(20.7f);
             auto* f = KvoMakeStringArray({"TYPEWRITER"});
             s->SetFamily(f);
             f->UnRef();
             return static_cast<CKvoNode*>(s);
         },
         "TYPEWRITER", 2, 0, 20},
        {"ScreenFontStyle of more points than an int holds",
         [] {
             auto* s = new CKvoScreenFontStyle;
             s->SetPointSize(1e12f);
             return static_cast<CKvoNode*>(s);
         },
         "SERIF", 0, 0, 100000},
    };
    for (const auto& c : cases) {
        CGeometryWorld w;
        CKvoText* t = w.Take(MakeText({"x"}, c.style()));
        CKvoFont* f = t->GetFont();
        ASSERT_NE(f, nullptr) << c.what;
        EXPECT_STREQ(f->GetName(), c.name) << c.what;
        EXPECT_EQ(f->GetFamilyCode(), c.family) << c.what;
        EXPECT_EQ(f->GetStyleFlags(), c.flags) << c.what;
        EXPECT_EQ(f->GetPointSize(), c.points) << c.what;
        LOGFONTA lf{};
        ASSERT_TRUE(f->GetLogFont(&lf)) << c.what;
        // 700 and 400 are the Windows weights FW_BOLD and FW_NORMAL.
        EXPECT_EQ(lf.lfWeight, (c.flags & 1) ? 700 : 400) << c.what;
        // The default font is the node's alone; a cached one is shared
        // with the application's cache.
        const bool cached = t->GetFontStyleNode() != nullptr;
        EXPECT_EQ(f->GetRefCount(), cached ? 2 : 1) << c.what;
        EXPECT_EQ(w.app.GetFontCache()->size(), cached ? 1u : 0u) << c.what;
    }
}

TEST(Text, JustifyCodesAndNameTables)
{
    // Index 0 is the major and index 1 the minor justification, with 0 for BEGIN, 1 for MIDDLE, 2
    // for END and 3 for FIRST. The two classes differ only where the minor one is missing: 3 for
    // FontStyle, 0 for ExtrudedFontStyle. A name that is present but unknown, or in lower case,
    // counts as BEGIN in both places and does not bring back the default.
    const struct {
        std::initializer_list<const char*> justify;
        int plain[2], extruded[2];
    } cases[] = {
        {{}, {0, 3}, {0, 0}},
        {{"MIDDLE"}, {1, 3}, {1, 0}},
        {{"END", "END"}, {2, 2}, {2, 2}},
        {{"FIRST", "MIDDLE"}, {3, 1}, {3, 1}},
        {{"middle", "BOGUS"}, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto* a = MakeStyle<CKvoFontStyle>(1, c.justify);
        auto* b = MakeStyle<CKvoExtrudedFontStyle>(1, c.justify);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(a->GetJustify(i), c.plain[i]);
            EXPECT_EQ(b->GetJustify(i), c.extruded[i]);
        }
        a->UnRef();
        b->UnRef();
    }
    EXPECT_EQ(FamilyCodeFromName(""), 0);
    EXPECT_EQ(FamilyCodeFromName("SANS"), 1);
    EXPECT_EQ(FamilyCodeFromName("TYPEWRITER"), 2);
    // Names are compared with case, so "sans" is taken for the name of some other font and not for
    // the SANS family.
    EXPECT_EQ(FamilyCodeFromName("sans"), 3);
    // The flags add up: 1 for bold plus 2 for italic.
    EXPECT_EQ(StyleFlagsFromName("BOLDITALIC"), 3);
    EXPECT_EQ(StyleFlagsFromName("ITALIC"), 2);
    EXPECT_EQ(StyleFlagsFromName("Bold"), 0);
}

TEST(Text, SizeWarnings)
{
    CGeometryWorld w;
    CKvoText* bad = w.Take(MakeText({"H"}, MakeStyle<CKvoFontStyle>(-2)));
    CKvoText* good = w.Take(MakeText({"H"}, MakeStyle<CKvoFontStyle>(1)));
    auto* screen = new CKvoScreenFontStyle;
    screen->SetPointSize(0);
    w.Take(MakeText({"H"}, screen));
    w.Take(MakeText({"H"}, MakeStyle<CKvoExtrudedFontStyle>(-1)));
    // Comparing the whole list also shows who stays silent: the valid size 1 and the
    // ScreenFontStyle with 0 points add nothing.
    EXPECT_EQ(w.app.warnings, (std::vector<std::string>{"Invalid size in FontStyle; using default",
                                                         "Invalid size in FontStyleExt; using default"}));
    // The fallback is size 1 and not merely something drawable: the text with size -2 must match
    // the one with size 1 vertex for vertex.
    const std::vector<sKvoVertex> a = Vertices(bad), b = Vertices(good);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].position, b[i].position);
}

TEST(Text, SetFontStyleRefusesOtherNodesAndForgetsOnNull)
{
    CGeometryWorld w;
    CKvoText* t = w.Take(MakeText({"H"}, MakeStyle<CKvoFontStyle>(2, {}, "SANS")));
    CKvoFont* font = t->GetFont();
    std::vector<CKvoNode*> sent;
    // The event passes the address of a node pointer, hence the extra dereference in the callback.
    // A null node is thus recorded as an entry of its own and can be told from no event.
    CKvoCallback* cb = t->AddCallback(
        &CKvoText::m_callbackfontStyle_changed,
        [](CKvoObject*, CKvoClassMember*, void* value, void* user) {
            static_cast<std::vector<CKvoNode*>*>(user)->push_back(*static_cast<CKvoNode**>(value));
        },
        &sent);
    t->SetFontStyle(nullptr);
    EXPECT_EQ(t->GetFontStyleNode(), nullptr);
    EXPECT_EQ(t->GetChildCount(), 0);
    EXPECT_TRUE(sent.empty());
    w.Frame();
    // The defaults lay the text out; the font made for the old style stays.
    EXPECT_EQ(t->GetFont(), font);

    auto* style = MakeStyle<CKvoFontStyle>();
    // Called directly and not through MakeText, so the test keeps its reference to the style and
    // releases it at the end.
    t->SetFontStyle(style);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], style);
    auto* material = new CKvoMaterial;
    // A node that is no font style ends like null, with the old style gone, but this way an event
    // with a null value is sent.
    t->SetFontStyle(material);
    EXPECT_EQ(t->GetFontStyleNode(), nullptr);
    EXPECT_EQ(t->GetChildCount(), 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], nullptr);
    // The refused node must not keep the Text as a parent, or it would hold a link to something it
    // was never part of.
    EXPECT_TRUE(material->GetParents()->empty());
    // The vector was declared after the world and is destroyed first. The callback has to go
    // before that, or an event sent while the world is taken down would write into a dead vector.
    t->RemoveCallback(&CKvoText::m_callbackfontStyle_changed, cb);
    material->UnRef();
    style->UnRef();
}

// back, side and front of an ExtrudedFontStyle rebuild its Text; the
// FontStyle's own edits wait for the Text's next change; new strings
// rebuild.
TEST(Text, RestylesAndRebuilds)
{
    CGeometryWorld w;
    auto* extruded = MakeStyle<CKvoExtrudedFontStyle>();
    // MakeText releases the reference it is given, so the test needs one of its own to edit the
    // style afterwards.
    extruded->Ref();
    CKvoText* t = w.Take(MakeText({"H"}, extruded));
    w.Frame();
    const std::size_t full = Vertices(t).size();
    extruded->SetFront(false);
    w.Frame();
    const std::size_t noFront = Vertices(t).size();
    EXPECT_LT(noFront, full);
    extruded->SetSide(false);
    w.Frame();
    EXPECT_LT(Vertices(t).size(), noFront);
    // Once rebuilt, the text stays as it is.
    CKvoPrimitive* built = Primitives(t).at(0);
    w.Frame();
    // The same primitive after another frame means that the change marks were cleared by the
    // rebuild. Otherwise the mesh would be built anew in each frame.
    EXPECT_EQ(Primitives(t).at(0), built);
    // Two Texts that share the style both rebuild.
    CKvoText* second = MakeText({"H"});
    second->SetFontStyle(extruded);
    w.Take(second);
    w.Frame();
    const std::size_t a = Vertices(t).size(), b = Vertices(second).size();
    // Front and side are already off, so this takes away the last faces, and both texts must
    // shrink. One that missed the change would keep its old count.
    extruded->SetBack(false);
    w.Frame();
    EXPECT_LT(Vertices(t).size(), a);
    EXPECT_LT(Vertices(second).size(), b);
    extruded->UnRef();

    auto* plain = MakeStyle<CKvoFontStyle>();
    plain->Ref();
    CKvoText* u = w.Take(MakeText({"H"}, plain));
    w.Frame();
    const float height = BoxOf(Vertices(u)).y1;
    plain->SetSize(3);
    w.Frame();
    // The frame after SetSize(3) must leave the letters as they were: a FontStyle does not pass
    // its own edits on to the Text.
    EXPECT_EQ(BoxOf(Vertices(u)).y1, height);
    auto* s = KvoMakeStringArray({"HH"});
    u->SetString(s);
    s->UnRef();
    w.Frame();
    // The minor justification is FIRST, so the baseline stays on y 0 and the top of the H grows in
    // proportion to the size, from 1 to 3. The new string triggers the rebuild that finally picks
    // up the size.
    EXPECT_NEAR(BoxOf(Vertices(u)).y1, 3 * height, 1e-3f);
    plain->UnRef();
}

// UTF-8 strings reach the font in its code page: "é" draws the glyph of
// code 233, and one glyph, not two.
TEST(Text, Utf8StringsUseTheCodePageOfTheFont)
{
    CGeometryWorld w;
    CKvoText* t = w.Take(MakeText({"\xC3\xA9"}, MakeStyle<CKvoFontStyle>()));
    CKvoTextGlyph* g = t->GetFont()->GetGlyph(233);
    ASSERT_NE(g, nullptr);
    std::size_t front = 0;
    for (const sKvoVertex& v : Vertices(t))
        front += v.normal.z > 0;
    // The front face has one vertex for each point of the glyph. Reading the two bytes C3 A9 as
    // two characters would add the points of a second glyph.
    EXPECT_EQ(front, g->GetPoints().size());
    const auto strings = CKvoTextMesh::GetStrings(t);
    ASSERT_EQ(strings.size(), 1u);
    // The bytes C3 A9 encode U+00E9, which is the single byte E9, or 233, in the code page.
    EXPECT_EQ(strings[0], "\xE9");
}

// A font whose outlines fail for one character: one warning, the other
// characters are drawn.
class CFailingFont : public CKvoFont {
public:
    // Family, style and size are those that a default FontStyle of size 1 asks for, so the cache
    // lookup finds this font instead of making a new one.
    CFailingFont() : CKvoFont("SERIF", 0, 0, 72) {}

protected:
    DWORD GetOutline(unsigned short code, DWORD size, void* buffer) override
    {
        // GDI_ERROR is what Windows itself returns for an outline it cannot deliver. Other
        // characters take the normal path, so their glyphs are real.
        return code == 'B' ? GDI_ERROR : CKvoFont::GetOutline(code, size, buffer);
    }
};

TEST(Text, AnOutlineFailureIsReportedAndTheRestDrawn)
{
    CGeometryWorld w;
    // Must be in the cache before the Text is built, since that is when the font is looked up. The
    // cache keeps the creation reference, so the test does not release the font.
    w.app.GetFontCache()->push_back(new CFailingFont);
    CKvoText* t = w.Take(MakeText({"ABBA"}, MakeStyle<CKvoFontStyle>()));
    // "ABBA" asks for B twice but warns once, so the failure has to be remembered for each
    // character. 66 is the code of 'B'.
    ASSERT_EQ(w.app.warnings.size(), 1u);
    EXPECT_EQ(w.app.warnings[0], "Cannot read the outline of character 66 of font SERIF");
    CKvoTextGlyph* a = t->GetFont()->GetGlyph('A');
    std::size_t front = 0;
    for (const sKvoVertex& v : Vertices(t))
        front += v.normal.z > 0;
    // Both letters A are drawn in full and B adds no vertex.
    EXPECT_EQ(front, 2 * a->GetPoints().size());
}

} // namespace text_test

namespace text_test {

// The node's box (what culling and the world's extent use) is that of its
// letters, after realize and after a rebuild.
TEST(Text, TheBoxIsTheLetters)
{
    CGeometryWorld w;
    CKvoText* t = w.Take(MakeText({"AB"}, MakeStyle<CKvoFontStyle>(0.3f, {"MIDDLE", "MIDDLE"})));
    // Round 0 checks the box made at realize, round 1 the one after the new string. The change at
    // the end of round 1 is not looked at any more.
    for (int round = 0; round < 2; ++round) {
        CKvoBoundingBox box;
        t->GetBoundingBox(&box);
        point3 lo, hi;
        box.GetMinMax(lo, hi);
        const sBox v = BoxOf(Vertices(t));
        EXPECT_NEAR(lo.x, v.x0, 1e-4f) << round;
        EXPECT_NEAR(hi.x, v.x1, 1e-4f) << round;
        EXPECT_NEAR(lo.y, v.y0, 1e-4f) << round;
        EXPECT_NEAR(hi.y, v.y1, 1e-4f) << round;
        // Going from two letters to four widens the text, so a box kept from the first round would
        // fail in the second.
        auto* s = KvoMakeStringArray({"ABCD"});
        t->SetString(s);
        s->UnRef();
        w.Frame();
    }
}

} // namespace text_test
