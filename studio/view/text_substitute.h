// The bitmap-text drawing of a Text node: its GDI font, glyph atlas and quads.
#pragma once

#include <cstdint>

#include "platform/mfc/wintypes.h"

class CFaces;
class CText;
class CVrmlDoc;
class CVrmlView;

// The font's pixel size for a point size, and the atlas width it takes.
int BitmapTextPixelSize(double pointSize);
int GlyphAtlasWidth(int pixelSize);
// The text's font at its pixel size (its family and style, else "Arial", else
// "Arial" 14); the caller deletes it. Null when none can be made.
HFONT CreateTextGdiFont(CText* text, CVrmlDoc* document);
// Renders the glyphs 32..127 into the text's atlas and fills its glyph table,
// unless both exist for the same point size, family and style; returns the
// font (the caller deletes it) or null.
HFONT BuildGlyphAtlas(CText* text, CVrmlDoc* document);
// One quad of w x h at (x, y) with the glyph's texture corners, written at
// the four write positions; corners counts the points written.
void EmitGlyphQuad(const float* metrics, double w, double h, double x, double y, double*& points,
                   std::int32_t*& coordIndex, double*& texCoords, std::int32_t*& texIndex, int& corners);
// Lays the text's lines out as glyph quads in atlas pixels; false without
// atlas, lines or characters.
bool FillBitmapTextQuads(CText* text, CFaces* faces, HFONT font);
// Replaces the text's drawing substitute (bitmap text only).
bool BuildBitmapTextSubstitute(CText* text, CVrmlView* view);
// The extruded letters of the 3-D text generator in the Text's place.
bool BuildExtrudedTextSubstitute(CText* text, CVrmlView* view);
void RebuildTextSubstitute(CText* text, CVrmlView* view);
