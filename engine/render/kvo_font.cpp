/*
 * Wraps one system font and turns its characters into outline glyphs with triangles, widths and a
 * bitmap atlas. The constructor selects the font into a private device context and reads its
 * metrics, and the later measuring and outline calls depend on that selection. GetGlyph parses the
 * native outline into CKvoPolygon contours, which CKvoTextGlyph triangulates on first request.
 * GetBitmapTexture draws the printable characters once, then keeps the pixels, the coordinate
 * table and the surface. The metrics stay zero when no font could be made, so divisions by the
 * font height are guarded.
 */
#include "engine/render/kvo_font.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"
#include "engine/render/kvo_tesselator.h"
#include "engine/render/kvo_texture_cache.h"
#include "engine/render/kvo_texture_data.h"

namespace {

// One seventh, so that sample 7 reaches t = 1 and a spline piece ends on its own end point. It has
// to change together with kSplineSamples.
constexpr float kSplineStep = 0.14285715f;
constexpr int kSplineSamples = 7;
// Tolerance in font heights, since glyph points are already divided by the height when they are
// compared.
constexpr float kSamePoint = 1e-6f;

// Compares x and y separately and ignores z, which is 0 for outline points.
bool SamePoint(const point3& a, const point3& b)
{
    return std::fabs(a.x - b.x) < kSamePoint && std::fabs(a.y - b.y) < kSamePoint;
}

// The fraction counts 65536ths and is added upwards even for negative numbers: value 3 with fract
// 32768 gives 3.5, value -1 with fract 32768 gives -0.5.
float FixedToFloat(const FIXED& f)
{
    return static_cast<float>(f.value) + static_cast<float>(f.fract) / 65536.0f;
}

// GetGlyphOutlineA needs a transform even when nothing is to be transformed; the zero-initialised
// off-diagonal terms complete the identity.
MAT2 IdentityMatrix()
{
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    return m;
}

// Does not return, so a caller has to release its buffer and glyph before calling it. A long font
// name is cut to fit the text buffer.
[[noreturn]] void OutlineError(unsigned short code, const char* name)
{
    char text[160];
    std::snprintf(text, sizeof text, "Cannot read the outline of character %u of font %s", code, name);
    throw CKvoError(text);
}


} // namespace

// ---------------------------------------------------------------------------
// CKvoPolygon

void CKvoPolygon::AddPoints(const PointList& points)
{
    m_runs.push_back(points);
}

// Walks the control points with a as the current on-curve point and b as the off-curve one. With
// controls P0 to P3 the first piece is P0, P1, mid(P1, P2) and the second is that midpoint, P2,
// P3, which gives 14 points. Fewer than two controls add an empty run, so readers of the runs must
// allow for one.
void CKvoPolygon::AddSpline(const PointList& controls)
{
    PointList run;
    const int n = static_cast<int>(controls.size()) - 1;
    if (n >= 1) {
        point3 a = controls[0];
        int i = 1;
        while (i <= n) {
            const point3 b = controls[static_cast<std::size_t>(i)];
            point3 c;
            // The last piece ends on the last control itself, not on a midpoint. Stepping i by 2
            // then ends the loop; with just two controls b and c are the same point and the piece
            // is a straight line.
            if (i + 1 >= n) {
                c = controls[static_cast<std::size_t>(n)];
                i += 2;
            } else {
                const point3& next = controls[static_cast<std::size_t>(i + 1)];
                c = point3((b.x + next.x) * 0.5f, (b.y + next.y) * 0.5f, 0.0f);
                i += 1;
            }
            // Starts at 1 because the start point is either the end of the preceding piece or left
            // out on purpose; GetGlyph relies on this when it joins runs.
            for (int j = 1; j <= kSplineSamples; ++j) {
                const float t = static_cast<float>(j) * kSplineStep;
                const float u = 1.0f - t;
                run.push_back(point3(u * u * a.x + 2 * t * u * b.x + t * t * c.x,
                                     u * u * a.y + 2 * t * u * b.y + t * t * c.y, 0.0f));
            }
            a = c;
        }
    }
    m_runs.push_back(run);
}

int CKvoPolygon::GetPointCount() const
{
    int n = 0;
    for (const PointList& run : m_runs)
        n += static_cast<int>(run.size());
    return n;
}

// ---------------------------------------------------------------------------
// CKvoTextGlyph

CKvoTextGlyph::~CKvoTextGlyph() = default;

void CKvoTextGlyph::AddPolygon(const CKvoPolygon& polygon)
{
    m_polygons.push_back(polygon);
}

// Returns a copy, so later changes to the glyph do not reach a list already handed out.
CKvoTextGlyph::PointList CKvoTextGlyph::GetPoints()
{
    if (!m_generated)
        GeneratePolygons();
    return m_points;
}

CKvoTextGlyph::IndexList CKvoTextGlyph::GetIndices()
{
    if (!m_generated)
        GeneratePolygons();
    return m_indices;
}

// Widens the points to the x, y, z doubles that the tessellator takes. The contour sizes split the
// points in order, so they should add up to count on entry; count is then reused for the number of
// indices.
int* CKvoTextGlyph::Tesselate(point3* points, int& count, int* contourSizes, int contourCount)
{
    if (!points || count <= 0) {
        count = 0;
        return nullptr;
    }
    std::vector<double, CKvoAllocator<double>> coords(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        coords[static_cast<std::size_t>(i) * 3] = points[i].x;
        coords[static_cast<std::size_t>(i) * 3 + 1] = points[i].y;
        coords[static_cast<std::size_t>(i) * 3 + 2] = 0.0;
    }
    CKvoTesselator tesselator;
    return tesselator.Tesselate(coords.data(), count, contourSizes, contourCount);
}

// Flattens the polygons into one point list with one size per contour, then builds the index list
// over it. Polygons have to be added before the first GetPoints or GetIndices, since those do not
// run this again once it has been done.
void CKvoTextGlyph::GeneratePolygons()
{
    // Set before the work, so a glyph that yields no triangles is not tessellated again at each
    // request.
    m_generated = true;
    m_points.clear();
    m_indices.clear();
    std::vector<int, CKvoAllocator<int>> sizes;
    for (const CKvoPolygon& polygon : m_polygons) {
        for (const PointList& run : polygon.GetRuns())
            m_points.insert(m_points.end(), run.begin(), run.end());
        // Counts the whole polygon, not its runs: the runs of one polygon form a single closed
        // contour.
        sizes.push_back(polygon.GetPointCount());
    }
    // Indices are 16-bit: a glyph of more points than that is drawn without
    // its faces.
    if (m_points.size() <= 2 || m_points.size() > 0xFFFF)
        return;
    int count = static_cast<int>(m_points.size());
    int* indices = Tesselate(m_points.data(), count, sizes.data(), static_cast<int>(sizes.size()));
    if (!indices)
        return;
    // Reading backwards flips the winding of each triple: 0, 1, 2 comes out as 2, 1, 0.
    for (int i = count - 1; i >= 0; --i)
        m_indices.push_back(static_cast<std::uint16_t>(indices[i]));
    KvoFree(indices);
    m_indices.resize(m_indices.size() / 3 * 3);
    // The reversal turns the tessellator's triangles of clockwise (TrueType)
    // outlines to +z; a triangle that still faces -z (an outline of the
    // opposite direction) is turned too.
    for (std::size_t t = 0; t + 2 < m_indices.size(); t += 3) {
        const point3& a = m_points[m_indices[t]];
        const point3& b = m_points[m_indices[t + 1]];
        const point3& c = m_points[m_indices[t + 2]];
        // This is the z of the cross product of two edges. For a (0,0), b (0,1), c (1,0) it is -1,
        // so b and c swap and the triangle then gives +1.
        if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < 0.0f)
            std::swap(m_indices[t + 1], m_indices[t + 2]);
    }
}

// ---------------------------------------------------------------------------
// CKvoFont

CKvoFont::CKvoFont(const char* name, int familyCode, int styleFlags, int pointSize)
    : m_name(new CKvoString(name ? name : "")), m_familyCode(familyCode), m_styleFlags(styleFlags),
      m_pointSize(pointSize > 0 ? pointSize : 72)
{
    // Must come first: the selection and the metrics below need both handles. If either is missing
    // the metrics keep their zeros.
    CreateFontHandle();
    if (m_dc && m_font) {
        m_previousFont = SelectObject(m_dc, m_font);
        GetTextMetricsA(m_dc, &m_metrics);
    }
}

CKvoFont::~CKvoFont()
{
    // GDI does not delete a font that is still selected into a device context, so the earlier font
    // goes back in and the context is deleted before m_font.
    if (m_dc) {
        if (m_previousFont)
            SelectObject(m_dc, m_previousFont);
        DeleteDC(m_dc);
    }
    if (m_font)
        DeleteObject(m_font);
    KvoFree(m_atlasTable);
    if (m_atlasSurface)
        m_atlasSurface->UnRef();
    if (m_atlasData)
        m_atlasData->UnRef();
    for (CKvoTextGlyph*& glyph : m_glyphs)
        if (glyph) {
            glyph->UnRef();
            glyph = nullptr;
        }
    m_name->UnRef();
}

// Makes the memory device context and asks the system for the nearest match to a LOGFONT record.
// The three generic families are requested by family and pitch with an empty face name; other
// codes are requested by name.
void CKvoFont::CreateFontHandle()
{
    m_dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf;
    std::memset(&lf, 0, sizeof lf);
    // Size 72, which is also the default size, insists on TrueType faces, whose outlines
    // GetOutline can read; other sizes merely prefer them.
    lf.lfOutPrecision = m_pointSize == 72 ? OUT_TT_ONLY_PRECIS : OUT_TT_PRECIS;
    // A negative height asks for a character height rather than a cell height. At 96 pixels per
    // inch, 72 points give -96 and 12 points give -16.
    lf.lfHeight = -MulDiv(m_pointSize, GetDeviceCaps(m_dc, LOGPIXELSY), 72);
    lf.lfCharSet = ANSI_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    switch (m_familyCode) {
    case kSerif:
        lf.lfPitchAndFamily = FF_ROMAN | VARIABLE_PITCH;
        break;
    case kSans:
        lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
        break;
    case kTypewriter:
        lf.lfPitchAndFamily = FF_MODERN | FIXED_PITCH;
        break;
    default:
        // Copies at most LF_FACESIZE - 1 characters; the memset above leaves the terminator in
        // place for longer names.
        std::strncpy(lf.lfFaceName, GetName(), LF_FACESIZE - 1);
        lf.lfPitchAndFamily = 0;
        break;
    }
    lf.lfWeight = (m_styleFlags & kBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (m_styleFlags & kItalic) ? 1 : 0;
    m_font = CreateFontIndirectA(&lf);
}

// Searches the cache linearly for an exact match. The name takes part even for the generic
// families, and its comparison is case-sensitive, so two spellings give two fonts.
CKvoFont* CKvoFont::FindFont(const char* name, int familyCode, int styleFlags, int pointSize, cApplication* app)
{
    // Normalised as in the constructor; otherwise a request for size 0 would never match the
    // 72-point font it had cached before.
    if (pointSize <= 0)
        pointSize = 72;
    if (!name)
        name = "";
    if (app) {
        for (CKvoFont* font : *app->GetFontCache())
            if (font && font->m_familyCode == familyCode && font->m_styleFlags == styleFlags &&
                font->m_pointSize == pointSize && std::strcmp(font->GetName(), name) == 0)
                return font;
    }
    auto* font = new CKvoFont(name, familyCode, styleFlags, pointSize);
    if (app)
        app->GetFontCache()->push_back(font);
    return font;
}

CKvoFont* CKvoFont::CreateDefaultFont()
{
    return new CKvoFont("Arial", kNamedFace, 0, 72);
}

// With size 0 and a null buffer the system returns the number of bytes needed; GetGlyph calls it
// first that way and then again to fill the buffer.
DWORD CKvoFont::GetOutline(unsigned short code, DWORD size, void* buffer)
{
    GLYPHMETRICS metrics;
    const MAT2 identity = IdentityMatrix();
    return GetGlyphOutlineA(m_dc, code, GGO_NATIVE, &metrics, size, buffer, &identity);
}

bool CKvoFont::GetLogFont(LOGFONTA* out) const
{
    // GetObjectA returns the number of bytes stored, so a partly filled record counts as failure.
    return m_font && out && GetObjectA(m_font, sizeof *out, out) == static_cast<int>(sizeof *out);
}

std::string CKvoFont::GetFaceName() const
{
    char name[256] = {};
    if (!m_font || GetTextFaceA(m_dc, sizeof name, name) <= 0)
        return std::string();
    return name;
}

// Asks for the outline size, reads the outline, then walks its contours: a header with the start
// point, followed by line and curve records. Lengths are checked before they are used, and a
// mismatch discards the glyph and throws. Codes from 256 up bypass the cache and are built anew on
// each call.
CKvoTextGlyph* CKvoFont::GetGlyph(unsigned short code)
{
    if (code < 256 && m_glyphs[code])
        return m_glyphs[code];
    // Without a system font there are no outlines at all (the font said so
    // when it was made): every character is without glyph.
    if (!m_font)
        return nullptr;
    const DWORD size = GetOutline(code, 0, nullptr);
    if (size == GDI_ERROR)
        OutlineError(code, GetName());
    // An empty outline is not remembered, so a space asks the system again each time.
    if (size == 0)
        return nullptr;
    auto* buffer = static_cast<std::uint8_t*>(KvoAllocate(size));
    if (GetOutline(code, size, buffer) != size) {
        KvoFree(buffer);
        OutlineError(code, GetName());
    }
    const float height = m_metrics.tmHeight > 0 ? static_cast<float>(m_metrics.tmHeight) : 1.0f;
    // Dividing by the cell height puts coordinates in font heights: a point 48 pixels up in a
    // 96-pixel cell gets y = 0.5.
    auto place = [height](const POINTFX& p) { return point3(FixedToFloat(p.x) / height, FixedToFloat(p.y) / height, 0); };
    auto* glyph = new CKvoTextGlyph;
    bool bad = false;
    DWORD at = 0;
    while (at < size && !bad) {
        TTPOLYGONHEADER header;
        if (size - at < sizeof header) {
            bad = true;
            break;
        }
        std::memcpy(&header, buffer + at, sizeof header);
        // The lower bound also guarantees progress: a contour length of 0 would keep the outer
        // loop at the same place forever.
        if (header.cb < sizeof header || header.cb > size - at) {
            bad = true;
            break;
        }
        CKvoPolygon polygon;
        const point3 first = place(header.pfxStart);
        point3 current = first;
        DWORD in = sizeof header;
        while (in < header.cb) {
            WORD head[2];
            if (header.cb - in < sizeof head) {
                bad = true;
                break;
            }
            // The record head is its type followed by its point count. It is copied out, not cast
            // in place, so the buffer's alignment does not matter.
            std::memcpy(head, buffer + at + in, sizeof head);
            // A record of 3 points takes 4 + 3 * 8 = 28 bytes.
            const DWORD bytes = sizeof head + static_cast<DWORD>(head[1]) * sizeof(POINTFX);
            if (head[1] == 0 || bytes > header.cb - in) {
                bad = true;
                break;
            }
            CKvoPolygon::PointList points;
            // Records leave out their starting point, so the current point is put in front: it
            // opens a line and serves as P0 of a spline.
            points.push_back(current);
            for (WORD k = 0; k < head[1]; ++k) {
                POINTFX p;
                std::memcpy(&p, buffer + at + in + sizeof head + k * sizeof p, sizeof p);
                points.push_back(place(p));
            }
            current = points.back();
            if (head[0] == TT_PRIM_LINE) {
                // A line after a curve starts where the curve ended: that
                // point is in the contour already.
                if (!polygon.GetRuns().empty() && !polygon.GetRuns().back().empty() &&
                    SamePoint(polygon.GetRuns().back().back(), points.front()))
                    points.erase(points.begin());
                polygon.AddPoints(points);
            } else {
                polygon.AddSpline(points);
            }
            in += bytes;
        }
        // The contour closes by itself: a last point repeating its first
        // would give a wall of no width and a doubled tessellator vertex.
        // (A contour that starts with a curve has its start point only
        // where its last record ends.)
        point3 firstKept = first;
        // Takes the first point actually stored, which differs from the header's start point when
        // the contour opens with a curve.
        for (const CKvoPolygon::PointList& run : polygon.GetRuns())
            if (!run.empty()) {
                firstKept = run.front();
                break;
            }
        // Trims from the end, dropping emptied runs as it goes. A square stored as (0,0), (1,0),
        // (1,1), (0,1), (0,0) loses its last point and keeps four. The count test leaves at least
        // one point.
        for (auto& runs = polygon.Runs(); !runs.empty();) {
            if (runs.back().empty()) {
                runs.pop_back();
                continue;
            }
            if (polygon.GetPointCount() > 1 && SamePoint(runs.back().back(), firstKept)) {
                runs.back().pop_back();
                continue;
            }
            break;
        }
        // Fewer than three points enclose no area, so such a contour is dropped without an error.
        if (polygon.GetPointCount() >= 3)
            glyph->AddPolygon(polygon);
        at += header.cb;
    }
    // Freed before the check below, because OutlineError leaves by exception.
    KvoFree(buffer);
    if (bad) {
        glyph->UnRef();
        OutlineError(code, GetName());
    }
    // Stored once the whole outline has parsed, so a failed character leaves its slot empty and is
    // tried again next time.
    if (code < 256)
        m_glyphs[code] = glyph;
    return glyph;
}

// The advance is the sum of left bearing, ink width and right bearing, where the bearings may be
// negative. Bearings of 1 and 1 around 10 pixels of ink in a 24-pixel font give 0.5. Failure gives
// 0.
float CKvoFont::GetCharWidth(unsigned short code)
{
    ABC abc{0, 0, 0};
    if (!m_font || code > 255 || !GetCharABCWidthsA(m_dc, code, code, &abc) || m_metrics.tmHeight <= 0)
        return 0.0f;
    return static_cast<float>(abc.abcA + static_cast<int>(abc.abcB) + abc.abcC) / static_cast<float>(m_metrics.tmHeight);
}

float CKvoFont::GetHeight()
{
    return static_cast<float>(m_metrics.tmHeight);
}

float CKvoFont::GetTextExtentPixels(const char* text)
{
    SIZE size{0, 0};
    if (!m_font || !text || !GetTextExtentPoint32A(m_dc, text, static_cast<int>(std::strlen(text)), &size))
        return 0.0f;
    return static_cast<float>(size.cx);
}

float CKvoFont::GetTextExtent(const char* text)
{
    return m_metrics.tmHeight > 0 ? GetTextExtentPixels(text) / static_cast<float>(m_metrics.tmHeight) : 0.0f;
}

// Lays out the characters, draws them white on black into a top-down bitmap, and copies that into
// texture data with a table of coordinates. Measuring comes first because the bitmap height
// depends on the layout.
bool CKvoFont::BuildAtlas()
{
    if (!m_font)
        return false;
    const int w = m_pointSize <= 20 ? 256 : 512;
    const int fontHeight = m_metrics.tmHeight;
    ABC abc[kAtlasCount];
    if (!GetCharABCWidthsA(m_dc, kAtlasFirst, kAtlasFirst + kAtlasCount - 1, abc))
        return false;
    // One layout for both passes: where each character's cell starts.
    struct Place {
        int x, y;
    } places[kAtlasCount];
    // x is the pen position, not the left edge of the ink. The point size serves as a margin on
    // both sides, leaving room for overhanging strokes.
    int x = m_pointSize, y = 0;
    for (int i = 0; i < kAtlasCount; ++i) {
        const int a = abc[i].abcA, b = static_cast<int>(abc[i].abcB), c = abc[i].abcC;
        // A negative left bearing draws left of the pen, so the pen moves right to keep the ink
        // off the preceding cell.
        if (a < 0)
            x -= a;
        // With size 12, width 256 and a 9-pixel advance, a character wraps once x passes 235.
        if (w < a + b + c + x + m_pointSize) {
            y += fontHeight + 1;
            x = m_pointSize;
        }
        places[i] = Place{x, y};
        x += a + b + c + 1;
        // Cancels a negative right bearing, so the next cell starts beyond the ink and not beneath
        // the overhang.
        if (c < 0)
            x -= c;
    }
    int h = 2048;
    // Picks the smallest power of two above the used height: rows down to 84 give 128, and exactly
    // 128 gives 256. Beyond 1023 the height stays 2048.
    for (int k = 1; k <= 10; ++k)
        if ((1 << k) > y + fontHeight) {
            h = 1 << k;
            break;
        }

    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run top down, matching the y values of the layout.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dib || !bits) {
        DeleteDC(dc);
        return false;
    }
    HGDIOBJ oldBitmap = SelectObject(dc, dib);
    HGDIOBJ oldFont = SelectObject(dc, m_font);
    SetMapMode(dc, MM_TEXT);
    SetTextColor(dc, 0xFFFFFF);
    SetBkColor(dc, 0);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
    m_atlasTable = static_cast<float*>(KvoAllocate(sizeof(float) * kAtlasCount * 6));
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    for (int i = 0; i < kAtlasCount; ++i) {
        const char ch = static_cast<char>(kAtlasFirst + i);
        const int a = abc[i].abcA, b = static_cast<int>(abc[i].abcB), c = abc[i].abcC;
        ExtTextOutA(dc, places[i].x, places[i].y, ETO_OPAQUE, nullptr, &ch, 1, nullptr);
        float* e = m_atlasTable + i * 6;
        e[0] = static_cast<float>(places[i].x + a) / fw;
        // v is flipped because the copy below stores the bottom row first. For y = 17 and a
        // 16-pixel font in a 128-high atlas, v runs from about 0.867 at the top to 0.742 at the
        // bottom.
        e[1] = 1.0f - static_cast<float>(places[i].y) / fh;
        e[2] = static_cast<float>(places[i].x + a + b) / fw;
        e[3] = 1.0f - static_cast<float>(places[i].y + fontHeight) / fh;
        // The bearings are stored in atlas widths, the same unit as u, so a caller can rebuild the
        // advance from the entry.
        e[4] = static_cast<float>(a) / fw;
        e[5] = static_cast<float>(c) / fw;
    }
    m_atlasData = new CKvoTextureData(w, h, true, true, false);
    unsigned char* out = m_atlasData->GetPixelData();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int row = h - 1; row >= 0; --row)
        for (int col = 0; col < w; ++col) {
            // White on black makes any colour channel the coverage. A pixel of 128 is stored as
            // 255, 128: full wherever there is ink, then the antialiased value.
            const unsigned red = (pixels[static_cast<std::size_t>(row) * w + col] >> 16) & 0xFF;
            *out++ = red ? 255 : 0;
            *out++ = static_cast<unsigned char>(red);
        }
    // The bitmap must be deselected before it can be deleted, and its pixels vanish with it, hence
    // the copy above. The font stays alive because m_dc still uses it.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(dib);
    DeleteDC(dc);
    return true;
}

// Builds the atlas on first use and the surface after it. *table is set even if no surface could
// be made. Both results belong to the font: the caller gets no reference and must not free the
// table.
CKvoGraphics::Texture* CKvoFont::GetBitmapTexture(CKvoDevice* device, float** table)
{
    if (!m_font)
        return nullptr;
    // Pixels and table are useful only as a pair, so a leftover half is released before both are
    // built again.
    if (!m_atlasData || !m_atlasTable) {
        KvoFree(m_atlasTable);
        m_atlasTable = nullptr;
        if (m_atlasData) {
            m_atlasData->UnRef();
            m_atlasData = nullptr;
        }
        if (!BuildAtlas())
            return nullptr;
    }
    if (!m_atlasSurface) {
        m_atlasSurface = FindOrCreateCachedTexture(m_atlasData, device, 0, 0, 0);
        // The font's own reference, given back in the destructor.
        if (m_atlasSurface)
            m_atlasSurface->Ref();
    }
    if (table)
        *table = m_atlasTable;
    return m_atlasSurface;
}
