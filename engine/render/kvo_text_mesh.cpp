/*
 * Builds the triangle lists that draw a text node, either from glyph outlines as flat or extruded
 * geometry or as textured quads from a font's bitmap atlas. Rebuild empties the mesh, picks one of
 * these paths by the style node's class, then buffers and sorts the lists. Both paths measure all
 * lines first, derive one compression for the block and then place the characters line by line. A
 * glyph asks ListFor for room before it adds vertices; m_counter counts the vertices added to the
 * current list and is the base for new indices, so it must advance with them.
 */
#include "engine/render/kvo_text_mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/behaviour/kvo_layout.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_text.h"
#include "engine/render/kvo_font.h"
#include "engine/render/kvo_texture_data.h"

namespace {

// Indices are 16-bit, so one list can address vertices 0 to 65535.
constexpr std::size_t kIndexRange = 0x10000;

// What the layout takes from the style node.
struct sLayout {
    float size = 1.0f;
    float spacing = 1.0f;
    int major = eKvoJustifyBegin;
    int minor = eKvoJustifyBegin;
};

// A missing array, index or entry counts as begin justification.
int ScreenJustify(CKvoScreenFontStyle* style, int i)
{
    CKvoArray<CKvoString*>* justify = nullptr;
    style->GetJustify(&justify);
    if (!justify || i < 0 || static_cast<std::size_t>(i) >= justify->size() || !(*justify)[static_cast<std::size_t>(i)])
        return eKvoJustifyBegin;
    return JustifyCodeFromName((*justify)[static_cast<std::size_t>(i)]->GetBuf());
}

// A style that matches none of the three classes keeps the defaults of sLayout.
sLayout LayoutOf(CKvoNode* style)
{
    sLayout l;
    if (KvoIsNodeOf(style, CKvoFontStyle::GetClassData())) {
        auto* s = static_cast<CKvoFontStyle*>(style);
        l = sLayout{s->GetSize(), s->GetSpacing(), s->GetJustify(0), s->GetJustify(1)};
    } else if (KvoIsNodeOf(style, CKvoExtrudedFontStyle::GetClassData())) {
        auto* s = static_cast<CKvoExtrudedFontStyle*>(style);
        l = sLayout{s->GetSize(), s->GetSpacing(), s->GetJustify(0), s->GetJustify(1)};
    } else if (KvoIsNodeOf(style, CKvoScreenFontStyle::GetClassData())) {
        auto* s = static_cast<CKvoScreenFontStyle*>(style);
        s->GetPointSize(&l.size);
        s->GetSpacing(&l.spacing);
        l.major = ScreenJustify(s, 0);
        l.minor = ScreenJustify(s, 1);
    }
    // Also NaN: no layout from a size or spacing that is not above 0.
    if (!(l.size > 0.0f))
        l.size = 1.0f;
    if (!(l.spacing > 0.0f))
        l.spacing = 1.0f;
    return l;
}

// The flag tells a missing entry from a length of 0, as both return 0.
float LengthAt(CKvoText* text, std::size_t i, bool* given)
{
    CKvoArray<float>* lengths = text->Lengths();
    *given = lengths && i < lengths->size();
    return *given ? (*lengths)[i] : 0.0f;
}

// Line stretch: the length's factor (1 for a length of 0, a negative one or
// an empty line) times the block's compression.
float LineFactor(float length, bool given, float natural, float compress)
{
    float m = 1.0f;
    if (given && length > 0.0f && natural > 0.0f)
        m = length / natural;
    return m * compress;
}

// A vector of length 0 becomes the x axis instead of a division by 0.
point3 Normalised(const point3& v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0f ? point3(v.x / len, v.y / len, v.z / len) : point3(1, 0, 0);
}

} // namespace

CKvoTextMesh::CKvoTextMesh(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* fontStyle)
{
    Rebuild(device, text, font, fontStyle);
}

CKvoTextMesh::~CKvoTextMesh()
{
    ClearPrimitives();
}

// m_triangleLists owns the lists. m_primitives is merely emptied, so a primitive that is not in
// m_triangleLists is not deleted here.
void CKvoTextMesh::ClearPrimitives()
{
    for (CKvoPrimitive* p : m_triangleLists)
        delete p;
    m_triangleLists.clear();
    m_primitives.clear();
    m_triangles = nullptr;
    m_counter = 0;
}

CKvoGraphics::Texture* CKvoTextMesh::GetTextureSurface()
{
    return m_textureSurface;
}

// Only the bitmap path sets a surface, so stroked text reports no alpha.
bool CKvoTextMesh::HasAlpha()
{
    return m_textureSurface != nullptr;
}

// Returns a list where n more vertices stay within 16-bit reach, opening a new one and restarting
// m_counter if needed. With 65500 vertices present, n = 36 still fits and n = 37 opens another
// list. Callers pass a glyph's whole vertex count at once, so that no glyph is split between
// lists.
CKvoPrimitive* CKvoTextMesh::ListFor(CKvoDevice* device, std::size_t n)
{
    if (m_triangles && static_cast<std::size_t>(m_counter) + n <= kIndexRange)
        return m_triangles;
    // An empty list is used even for a larger n, since a new one would hold no more.
    if (m_triangles && m_counter == 0)
        return m_triangles;
    m_triangles = new CKvoIndexedTriangleList(device);
    m_triangleLists.push_back(m_triangles);
    AddPrimitive(m_triangles);
    m_counter = 0;
    return m_triangles;
}

// Converts each line to one byte per character, so that a byte can serve as a glyph code. A null
// string stays as an empty line, which keeps line numbers in step with the text's lengths.
CKvoTextMesh::StringList CKvoTextMesh::GetStrings(CKvoText* text)
{
    StringList out;
    CKvoArray<CKvoString*>* strings = text ? text->Strings() : nullptr;
    if (!strings)
        return out;
    for (CKvoString* s : *strings)
        out.push_back(ZorvUtf8ToCodePage1252(s ? s->GetBuf() : ""));
    return out;
}

// Looks up one glyph per byte and takes a reference for each occurrence, which DeleteTextGlyphs
// gives back. A glyph that fails to load leaves a null in its row, so positions still match the
// string's bytes; just the first failure is warned about.
CKvoTextMesh::GlyphTable CKvoTextMesh::CreateTextGlyphs(CKvoText* text, CKvoFont* font)
{
    GlyphTable table;
    bool warned = false;
    for (const std::string& line : GetStrings(text)) {
        GlyphRow row;
        for (char ch : line) {
            CKvoTextGlyph* glyph = nullptr;
            try {
                glyph = font ? font->GetGlyph(static_cast<unsigned char>(ch)) : nullptr;
            } catch (const CKvoError& e) {
                CKvoWorld* world = text->GetWorld();
                if (!warned && world && world->GetApp())
                    world->GetApp()->Warn(e.GetText());
                warned = true;
            }
            if (glyph)
                glyph->Ref();
            row.push_back(glyph);
        }
        table.push_back(std::move(row));
    }
    return table;
}

void CKvoTextMesh::DeleteTextGlyphs(GlyphTable& table)
{
    for (GlyphRow& row : table)
        for (CKvoTextGlyph* glyph : row)
            if (glyph)
                glyph->UnRef();
    table.clear();
}

void CKvoTextMesh::Rebuild(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* fontStyle)
{
    ClearPrimitives();
    // Even a mesh that gets no text has one list, an empty one.
    ListFor(device, 0);
    m_textureSurface = nullptr;
    m_atlasTable = nullptr;
    if (!text)
        return;
    // No style node counts as a plain font style, while a node of another class yields no
    // geometry.
    if (!fontStyle || KvoIsNodeOf(fontStyle, CKvoFontStyle::GetClassData()) ||
        KvoIsNodeOf(fontStyle, CKvoExtrudedFontStyle::GetClassData()))
        RebuildStrokedText(device, text, font, fontStyle);
    else if (KvoIsNodeOf(fontStyle, CKvoScreenFontStyle::GetClassData()))
        RebuildBitmapText(device, text, font, fontStyle);
    CKvoWorld* world = text->GetWorld();
    cApplication* app = world ? world->GetApp() : nullptr;
    // Buffering waits until the chosen path has added its last vertex. Without an application
    // there is no device to buffer to, and the lists stay unsorted.
    if (app)
        for (CKvoPrimitive* p : m_triangleLists) {
            p->BufferVertices(app->GetDevice());
            p->Sort();
        }
}

void CKvoTextMesh::RebuildStrokedText(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* style)
{
    if (!text->GetWorld() || !font)
        return;
    GlyphTable glyphs = CreateTextGlyphs(text, font);
    // A plain font style keeps all three true, but its depth of 0 leaves just the front face.
    m_back = m_side = m_front = true;
    float depth = 0.0f;
    if (KvoIsNodeOf(style, CKvoExtrudedFontStyle::GetClassData())) {
        auto* s = static_cast<CKvoExtrudedFontStyle*>(style);
        depth = s->GetDepth();
        m_back = s->GetBack();
        m_side = s->GetSide();
        m_front = s->GetFront();
    }
    const bool extrude = depth > 1e-6f;
    const sLayout layout = LayoutOf(style);
    const float size = layout.size, spacing = layout.spacing;
    const StringList strings = GetStrings(text);
    const std::size_t n = strings.size();

    std::vector<float, CKvoAllocator<float>> w(n);
    float widest = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = font->GetTextExtent(strings[i].c_str());
        bool given = false;
        const float length = LengthAt(text, i, &given);
        // Extents are for size 1, whereas a given length is in the text's units and must be
        // divided by size to compare.
        widest = std::max(widest, given ? length / size : w[i]);
    }
    float compress = 1.0f;
    // Size 2, a widest line of 3 and a maxExtent of 4 give a limit of 2 and a compression of 2/3,
    // shared by all lines.
    const float limit = text->GetMaxExtent() / size;
    // A maxExtent not above 0 sets no limit: a negative one would mirror.
    if (limit > 0.0f && widest > limit)
        compress = limit / widest;

    // The test keeps an unsigned n of 0 from wrapping at n - 1. Three lines at size 2 and spacing
    // 1.5 make a block of 8; middle justification starts at 4 and puts the lines at y 2, -1 and
    // -4.
    const float block = size * (spacing * static_cast<float>(n > 0 ? n - 1 : 0) + 1.0f);
    float y0 = 0.0f;
    switch (layout.minor) {
    case eKvoJustifyMiddle: y0 = block / 2; break;
    case eKvoJustifyEnd: y0 = block; break;
    // Cancels the subtraction of size below, so that the first line lies at y 0.
    case eKvoJustifyFirst: y0 = size; break;
    default: break;
    }
    float y = y0 - size;
    for (std::size_t j = 0; j < n; ++j, y -= spacing * size) {
        bool given = false;
        const float length = LengthAt(text, j, &given);
        const float m = LineFactor(length, given, w[j] * size, compress);
        const float xscale = m < 1.0f ? m : 1.0f;
        const float advance = m > 1.0f ? m : 1.0f;
        float t = 0.0f;
        // t is in units of size 1 without xscale, since GenGlyphPolys multiplies both in when it
        // places a point.
        if (layout.major == eKvoJustifyMiddle)
            t = -advance * w[j] / 2;
        else if (layout.major == eKvoJustifyEnd)
            t = -advance * w[j];
        const std::string& line = strings[j];
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (CKvoTextGlyph* glyph = k < glyphs[j].size() ? glyphs[j][k] : nullptr)
                GenGlyphPolys(device, glyph, size, xscale, t, y, extrude, depth);
            // A missing glyph still advances t, so it leaves a gap and the line keeps its measured
            // width.
            t += font->GetCharWidth(static_cast<unsigned char>(line[k])) * advance;
        }
    }
    // Comes after the last glyph, so that no triangle is added later without its back.
    if (!text->GetSolid())
        for (CKvoPrimitive* p : m_triangleLists)
            p->GenerateBackfaces(device);
    DeleteTextGlyphs(glyphs);
}

void CKvoTextMesh::GenGlyphPolys(CKvoDevice* device, CKvoTextGlyph* glyph, float size, float xscale, float t,
                                 float y, bool extrude, float depth)
{
    const CKvoTextGlyph::PointList points = glyph->GetPoints();
    const CKvoTextGlyph::IndexList indices = glyph->GetIndices();
    // Flat text lies in z = 0 whatever depth too small to extrude it has.
    const float zf = extrude ? depth / 2 : 0.0f, zb = -zf;
    // The scale acts on t + p.x, so a squeezed line shrinks toward x 0, the point it is justified
    // to.
    auto place = [&](const point3& p) { return point3(xscale * size * (t + p.x), y + size * p.y, 0.0f); };

    // The side walls' contours as placed points, each running with the
    // glyph's inside on its left, as the wall normals take them.
    std::vector<CKvoPolygon::PointList, CKvoAllocator<CKvoPolygon::PointList>> contours;
    std::size_t wallVertices = 0;
    if (extrude && m_side) {
        double largest = 0.0;
        bool clockwise = false;
        for (const CKvoPolygon& polygon : glyph->GetPolygons()) {
            CKvoPolygon::PointList c;
            for (const CKvoPolygon::PointList& run : polygon.GetRuns())
                for (const point3& p : run)
                    c.push_back(place(p));
            if (c.size() < 2)
                continue;
            // The sum is twice the signed area, negative for a clockwise contour: the unit square
            // (0,0), (0,1), (1,1), (1,0) gives -2.
            double area = 0.0;
            for (std::size_t i = 0; i < c.size(); ++i) {
                const point3& a = c[i];
                const point3& b = c[(i + 1) % c.size()];
                area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
            }
            // The direction of the largest contour, an outer one, decides for all. Holes run
            // opposite to it, so turning every contour together keeps the inside on the same side
            // of each.
            if (std::fabs(area) > largest) {
                largest = std::fabs(area);
                clockwise = area < 0.0;
            }
            // Four is the most a wall point can need: two vertices for each of two normals at a
            // sharp corner.
            wallVertices += c.size() * 4;
            contours.push_back(std::move(c));
        }
        // TrueType outlines run clockwise around their inside: turned, so
        // that the walls face out. A mirrored line (xscale < 0) never comes
        // here: its factor is positive.
        if (clockwise)
            for (auto& c : contours)
                std::reverse(c.begin(), c.end());
    }
    const std::size_t faceVertices = points.size() * ((m_front ? 1 : 0) + (extrude && m_back ? 1 : 0));
    // Faces and walls are requested together, because the indices below all refer to this one
    // list.
    CKvoPrimitive* list = ListFor(device, faceVertices + wallVertices);

    if (m_front) {
        const int base = m_counter;
        for (const point3& p : points) {
            point3 q = place(p);
            q.z = zf;
            list->AddVertex(sKvoVertex(q, point3(0, 0, 1), sKvoPoint2(0, 0), 0xFFFFFFFFu));
        }
        for (std::uint16_t i : indices)
            list->AddIndex(static_cast<std::uint16_t>(i + base));
        m_counter += static_cast<int>(points.size());
    }
    if (extrude && m_back) {
        const int base = m_counter;
        for (const point3& p : points) {
            point3 q = place(p);
            q.z = zb;
            list->AddVertex(sKvoVertex(q, point3(0, 0, -1), sKvoPoint2(0, 0), 0xFFFFFFFFu));
        }
        for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
            // The first two corners are swapped to reverse the winding, as the back face is seen
            // from the other side: 0 1 2 becomes 1 0 2.
            list->AddIndex(static_cast<std::uint16_t>(indices[k + 1] + base));
            list->AddIndex(static_cast<std::uint16_t>(indices[k] + base));
            list->AddIndex(static_cast<std::uint16_t>(indices[k + 2] + base));
        }
        m_counter += static_cast<int>(points.size());
    }
    for (const CKvoPolygon::PointList& c : contours) {
        // Adds the front vertex and then the back one, an order the joins rely on. It leaves
        // m_counter alone; the loop advances it once the point is joined.
        auto pair = [&](const point3& p, const point3& normal) {
            list->AddVertex(sKvoVertex(point3(p.x, p.y, zf), normal, sKvoPoint2(0, 0), 0xFFFFFFFFu));
            list->AddVertex(sKvoVertex(point3(p.x, p.y, zb), normal, sKvoPoint2(0, 0), 0xFFFFFFFFu));
        };
        auto join = [&](int a, int b, int cc) {
            list->AddIndex(static_cast<std::uint16_t>(a));
            list->AddIndex(static_cast<std::uint16_t>(b));
            list->AddIndex(static_cast<std::uint16_t>(cc));
        };
        point3 prev = c.back();
        int first = m_counter;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const point3& p = c[i];
            const point3& next = c[(i + 1) % c.size()];
            point3 e1(prev.x - p.x, prev.y - p.y, 0), e2(next.x - p.x, next.y - p.y, 0);
            const float l1 = e1.x * e1.x + e1.y * e1.y, l2 = e2.x * e2.x + e2.y * e2.y;
            if (l1 + l2 < 1e-10f) {
                e1 = e2 = point3(1, 0, 0);
            }
            // n1 belongs to the edge arriving at p and n2 to the one leaving it. Both point to the
            // right of travel, away from the inside: an edge along +x gives (0, -1).
            point3 n1 = Normalised(point3(-e1.y, e1.x, 0));
            point3 n2 = Normalised(point3(e2.y, -e2.x, 0));
            // An edge of no length has no normal of its own: the other's.
            if (l1 < 1e-20f && l2 >= 1e-20f)
                n1 = n2;
            else if (l2 < 1e-20f && l1 >= 1e-20f)
                n2 = n1;
            // Normals up to 60 degrees apart share one averaged pair, which shades as a curve. A
            // right angle has a product of 0 and gets a separate pair for each edge.
            const bool smooth = n1.x * n2.x + n1.y * n2.y >= 0.5f;
            const int at = m_counter;
            if (smooth) {
                pair(p, Normalised(point3(n1.x + n2.x, n1.y + n2.y, 0)));
            } else {
                pair(p, n1);
                pair(p, n2);
            }
            if (i == 0) {
                first = at;
            } else {
                // at - 2 and at - 1 are the previous point's last pair. At a corner that pair
                // carries the normal of its leaving edge, and at carries that of the arriving
                // edge, so the wall between them is lit flat.
                join(at - 2, at - 1, at);
                join(at, at - 1, at + 1);
            }
            m_counter += smooth ? 2 : 4;
            prev = p;
        }
        // Closes the ring from the last point's last pair to the first point's first pair.
        const int v = m_counter;
        join(v - 2, v - 1, first + 1);
        join(v - 2, first + 1, first);
    }
}

void CKvoTextMesh::RebuildBitmapText(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* style)
{
    if (!text->GetWorld() || !font)
        return;
    float* table = nullptr;
    CKvoGraphics::Texture* surface = font->GetBitmapTexture(device, &table);
    // On failure the mesh keeps its empty list and has no surface.
    if (!surface || !table)
        return;
    m_textureSurface = surface;
    m_atlasTable = table;
    const sLayout layout = LayoutOf(style);
    const StringList strings = GetStrings(text);
    const std::size_t n = strings.size();
    std::vector<float, CKvoAllocator<float>> w(n);
    float widest = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        w[i] = font->GetTextExtentPixels(strings[i].c_str());
        bool given = false;
        const float length = LengthAt(text, i, &given);
        widest = std::max(widest, given ? length : w[i]);
    }
    const float maxExtent = text->GetMaxExtent();
    // Extents are in pixels here, so lengths and maxExtent are compared with them directly,
    // without a division by size.
    const float compress = maxExtent > 0.0f && widest > maxExtent ? maxExtent / widest : 1.0f;
    const float lineH = font->GetHeight();
    const float block = (static_cast<float>(n > 0 ? n - 1 : 0) * layout.spacing + 1.0f) * lineH;
    constexpr float kNudge = 0.1234f;
    float y0 = kNudge;
    switch (layout.minor) {
    case eKvoJustifyMiddle: y0 = block / 2 + kNudge; break;
    case eKvoJustifyEnd: y0 = block + kNudge; break;
    case eKvoJustifyFirst: y0 = layout.size + kNudge; break;
    default: break;
    }
    // A device that does not say its texture's size made it at the atlas's.
    CKvoTextureData* atlas = font->GetAtlasData();
    const float sw = static_cast<float>(surface->GetWidth() > 0 ? surface->GetWidth() : atlas->GetWidth());
    const float sh = static_cast<float>(surface->GetHeight() > 0 ? surface->GetHeight() : atlas->GetHeight());
    float ty = y0 - lineH;
    for (std::size_t j = 0; j < n; ++j, ty -= layout.spacing * lineH) {
        bool given = false;
        const float length = LengthAt(text, j, &given);
        const float m = LineFactor(length, given, w[j], compress);
        const float xscale = m < 1.0f ? m : 1.0f;
        const float advance = m > 1.0f ? m : 1.0f;
        float x = kNudge;
        if (layout.major == eKvoJustifyMiddle)
            x = -xscale * advance * w[j] / 2 + kNudge;
        else if (layout.major == eKvoJustifyEnd)
            x = kNudge - xscale * advance * w[j];
        for (char ch : strings[j]) {
            // Codes fold to 7 bits, so 0xC1 draws as 0x41.
            const int code = static_cast<unsigned char>(ch) & 0x7F;
            // The atlas holds the printable codes only: the control codes
            // (and their images above 127) draw nothing.
            if (code < CKvoFont::kAtlasFirst)
                continue;
            // Six floats per code: u0, v0, u1, v1, then the offset before the box and the gap
            // after it, both as fractions of the texture's width.
            const float* entry = table + (code - CKvoFont::kAtlasFirst) * 6;
            const float boxW = (entry[2] - entry[0]) * sw, boxH = (entry[1] - entry[3]) * sh;
            const float left = x + xscale * advance * (entry[4] * sw);
            GenBitmapPolys(device, entry, xscale * boxW, boxH, left, ty);
            // With a box of 16 pixels and 1 pixel on either side, x moves by 18 at factor 1. At
            // factor 1.5 it moves by 27 while the box is still drawn 16 wide.
            x = left + xscale * advance * (boxW + entry[5] * sw);
        }
    }
}

// Adds one quad whose lower left corner is (x, y); v0 goes to the top edge and v1 to the bottom.
void CKvoTextMesh::GenBitmapPolys(CKvoDevice* device, const float* rect, float w, float h, float x, float y)
{
    CKvoPrimitive* list = ListFor(device, 4);
    const float u0 = rect[0], v0 = rect[1], u1 = rect[2], v1 = rect[3];
    const point3 up(0, 0, 1);
    list->AddVertex(sKvoVertex(point3(x, y + h, 0), up, sKvoPoint2(u0, v0), 0xFFFFFFFFu));
    list->AddVertex(sKvoVertex(point3(x, y, 0), up, sKvoPoint2(u0, v1), 0xFFFFFFFFu));
    list->AddVertex(sKvoVertex(point3(x + w, y + h, 0), up, sKvoPoint2(u1, v0), 0xFFFFFFFFu));
    list->AddVertex(sKvoVertex(point3(x + w, y, 0), up, sKvoPoint2(u1, v1), 0xFFFFFFFFu));
    const int c = m_counter;
    // The corners are top left, bottom left, top right and bottom right, so both triangles run
    // counterclockwise for a positive w and h.
    for (int k : {c, c + 1, c + 2, c + 2, c + 1, c + 3})
        list->AddIndex(static_cast<std::uint16_t>(k));
    m_counter += 4;
}
