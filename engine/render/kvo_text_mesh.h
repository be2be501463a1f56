// The mesh of a Text node: its strings laid out in lines, as filled glyph
// outlines (optionally extruded into a slab with walls) in world units under
// a FontStyle or an ExtrudedFontStyle or without a style, or as one quad per
// character from the font's bitmap atlas, in pixels, under a ScreenFontStyle.
// Strings are UTF-8; the font calls take them in code page 1252.
#pragma once

#include <string>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/render/kvo_mesh.h"

class CKvoFont;
class CKvoNode;
class CKvoText;
class CKvoTextGlyph;

class KVO_API CKvoTextMesh : public CKvoMesh {
public:
    using StringList = std::vector<std::string, CKvoAllocator<std::string>>;
    using GlyphRow = std::vector<CKvoTextGlyph*, CKvoAllocator<CKvoTextGlyph*>>;
    using GlyphTable = std::vector<GlyphRow, CKvoAllocator<GlyphRow>>;

    // fontStyle is the implementation node of the Text node's fontStyle, or
    // null.
    CKvoTextMesh(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* fontStyle);
    ~CKvoTextMesh() override;

    CKvoGraphics::Texture* GetTextureSurface() override;
    bool HasAlpha() override;

    void Rebuild(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* fontStyle);
    // One row per string, one entry per character (null without outline),
    // each glyph referenced once more. A character whose outline the system
    // cannot give is reported once through the application's warnings and
    // left without glyph.
    GlyphTable CreateTextGlyphs(CKvoText* text, CKvoFont* font);
    static void DeleteTextGlyphs(GlyphTable& table);

    // The node's strings in the code page of the font calls.
    static StringList GetStrings(CKvoText* text);
    // The triangle lists of the text: one, unless the text needs more
    // vertices than 16-bit indices reach.
    const PrimitiveList& GetTriangleLists() const { return m_triangleLists; }
    const float* GetAtlasTable() const { return m_atlasTable; }

protected:
    void RebuildStrokedText(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* style);
    void RebuildBitmapText(CKvoDevice* device, CKvoText* text, CKvoFont* font, CKvoNode* style);
    void GenGlyphPolys(CKvoDevice* device, CKvoTextGlyph* glyph, float size, float xscale, float t, float y,
                       bool extrude, float depth);
    void GenBitmapPolys(CKvoDevice* device, const float* rect, float w, float h, float x, float y);

private:
    // The list that takes the next n vertices: a new one when the current
    // one would pass the 16-bit index range.
    CKvoPrimitive* ListFor(CKvoDevice* device, std::size_t n);
    void ClearPrimitives();

    CKvoPrimitive* m_triangles = nullptr;
    PrimitiveList m_triangleLists;
    int m_counter = 0;
    CKvoGraphics::Texture* m_textureSurface = nullptr;
    float* m_atlasTable = nullptr;
    bool m_back = true;
    bool m_side = true;
    bool m_front = true;
};
