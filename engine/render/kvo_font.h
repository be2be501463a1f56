// A font of the text nodes: one system font selected into its own memory
// device context, with its metrics, a cache of the glyph outlines of the
// codes 0 to 255 and, on demand, a bitmap atlas of the printable ASCII
// characters for bitmap text. Fonts are shared through the application's
// font cache (cApplication::GetFontCache), which keeps one reference on each.
// CKvoTextGlyph is one character's outline as contours (CKvoPolygon) and its
// triangles; glyph coordinates are in font heights, the origin on the
// baseline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_refobject.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/render/kvo_graphics.h"
#include "platform/gdi/gdi_fonts.h"

class cApplication;
class CKvoDevice;
class CKvoTextureData;

// One closed outline contour as runs of points; consecutive runs join end
// to start and the last point closes back to the first.
class KVO_API CKvoPolygon {
public:
    using PointList = std::vector<point3, CKvoAllocator<point3>>;
    using RunList = std::vector<PointList, CKvoAllocator<PointList>>;

    // The list as one run.
    void AddPoints(const PointList& points);
    // A run sampled from quadratic control points: P0 is the current point,
    // each further pair meets at its implied on-curve midpoint, and every
    // quadratic piece gives 7 points (its start not included).
    void AddSpline(const PointList& controls);

    const RunList& GetRuns() const { return m_runs; }
    RunList& Runs() { return m_runs; }
    int GetPointCount() const;

private:
    RunList m_runs;
};

class KVO_API CKvoTextGlyph : public CKvoRefObject {
public:
    using PointList = CKvoPolygon::PointList;
    using IndexList = std::vector<std::uint16_t, CKvoAllocator<std::uint16_t>>;
    using PolygonList = std::vector<CKvoPolygon, CKvoAllocator<CKvoPolygon>>;

    CKvoTextGlyph() = default;
    ~CKvoTextGlyph() override;

    // Copies; the points and triangles are made first when there are none.
    PointList GetPoints();
    IndexList GetIndices();
    PolygonList GetPolygons() const { return m_polygons; }
    void AddPolygon(const CKvoPolygon& polygon);
    // The contours' points and their triangles, each turned to face +z.
    void GeneratePolygons();
    // The tessellator's triangle corners over the points (KvoFree), or null;
    // count holds the number of indices on return.
    static int* Tesselate(point3* points, int& count, int* contourSizes, int contourCount);

private:
    PolygonList m_polygons;
    PointList m_points;
    IndexList m_indices;
    bool m_generated = false;
};

class KVO_API CKvoFont : public CKvoRefObject {
public:
    // Family codes of the font styles.
    enum { kSerif = 0, kSans = 1, kTypewriter = 2, kNamedFace = 3 };
    // Style flag bits.
    enum { kBold = 1, kItalic = 2 };
    static constexpr int kAtlasFirst = 32;
    static constexpr int kAtlasCount = 96;

    // A point size <= 0 is taken as 72.
    CKvoFont(const char* name, int familyCode, int styleFlags, int pointSize);
    ~CKvoFont() override;
    CKvoFont(const CKvoFont&) = delete;
    CKvoFont& operator=(const CKvoFont&) = delete;

    // The application's cached font of that name, family, style and size, or
    // a new one (appended to the cache when there is an application). The
    // cache keeps the font's reference: the caller takes its own. Without an
    // application the new font's reference is the caller's.
    static CKvoFont* FindFont(const char* name, int familyCode, int styleFlags, int pointSize, cApplication* app);
    // A new 72-point "Arial" (family code 3, plain) in no cache: the caller
    // owns its one reference.
    static CKvoFont* CreateDefaultFont();

    // The character's glyph (held by the cache for codes 0 to 255; above
    // them a new glyph whose one reference is the caller's), or null for a
    // character without outline, such as the space. Throws CKvoError when
    // the system cannot give the outline.
    CKvoTextGlyph* GetGlyph(unsigned short code);
    // Widths in font heights, and the font height in pixels.
    float GetCharWidth(unsigned short code);
    float GetHeight();
    float GetTextExtent(const char* text);
    float GetTextExtentPixels(const char* text);
    // The atlas of codes 32 to 127 (made once) as a device texture; *table
    // receives its 96 entries of six floats. Null when the font has no
    // system font.
    CKvoGraphics::Texture* GetBitmapTexture(CKvoDevice* device, float** table);

    const char* GetName() const { return m_name ? m_name->GetBuf() : ""; }
    int GetFamilyCode() const { return m_familyCode; }
    int GetStyleFlags() const { return m_styleFlags; }
    int GetPointSize() const { return m_pointSize; }
    HFONT GetFontHandle() const { return m_font; }
    HDC GetDeviceContext() const { return m_dc; }
    const TEXTMETRICA& GetTextMetrics() const { return m_metrics; }
    CKvoTextureData* GetAtlasData() const { return m_atlasData; }
    // The record the system font was made from; false without one.
    bool GetLogFont(LOGFONTA* out) const;
    // The family name of the face the system matched.
    std::string GetFaceName() const;

protected:
    void CreateFontHandle();
    // The native outline of the character (GetGlyphOutlineA): its size, 0
    // without outline, GDI_ERROR when it cannot be had; a buffer of at
    // least that size is filled.
    virtual DWORD GetOutline(unsigned short code, DWORD size, void* buffer);
    // The atlas pixels and table; false without a system font.
    bool BuildAtlas();

private:
    HDC m_dc = nullptr;
    HFONT m_font = nullptr;
    HGDIOBJ m_previousFont = nullptr;
    TEXTMETRICA m_metrics{};
    CKvoTextGlyph* m_glyphs[256] = {};
    CKvoString* m_name = nullptr;
    int m_familyCode = 0;
    int m_styleFlags = 0;
    int m_pointSize = 72;
    CKvoTextureData* m_atlasData = nullptr;
    float* m_atlasTable = nullptr;
    CKvoGraphics::Texture* m_atlasSurface = nullptr;
};
