/*
 * Finds the monospace font through fontconfig, renders its characters with FreeType into one
 * square alpha picture, and draws strings as textured quads from it. The first Draw rasterises,
 * and the first successful one also loads the picture into an OpenGL texture and frees the memory
 * copy. Later calls reuse the texture and the stored glyph measures. Draw sets its own matrices
 * and blending and leaves most of that state changed, ending with a call that tells the device so.
 */
#include "devices/zorvdx8/gl_text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "devices/zorvdx8/gl_device.h"

namespace {

constexpr int kPixelSize = 13;

// The file of the system's monospace font, or empty.
std::string MonospaceFontFile()
{
    std::string path;
    if (!FcInit())
        return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
    if (!pattern)
        return path;
    // Both substitutions have to run before FcFontMatch: they fill the pattern with the configured
    // aliases and the defaults that the match relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        // The string belongs to the match, so it is copied into path before the match is
        // destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return path;
}

} // namespace

cGLTextRenderer::~cGLTextRenderer() = default;

// Places the glyphs left to right in rows, with one empty pixel between them, and records where
// each went. The result is false when no font file is found or opened, or when the atlas is too
// small for all the characters.
bool cGLTextRenderer::Rasterise()
{
    std::string file = MonospaceFontFile();
    if (file.empty())
        return false;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        return false;
    FT_Face face = nullptr;
    bool ok = false;
    if (!FT_New_Face(library, file.c_str(), 0, &face) && !FT_Set_Pixel_Sizes(face, 0, kPixelSize)) {
        // FreeType gives these measures in 1/64 pixel, so the shift by 6 turns 832 into 13 pixels.
        m_ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        m_lineHeight = static_cast<int>(face->size->metrics.height >> 6);
        m_pixels.assign(static_cast<std::size_t>(m_atlasSize) * m_atlasSize, 0);
        int penX = 1, penY = 1, rowHeight = 0;
        ok = true;
        for (int c = 32; c < 127 && ok; ++c) {
            // A character that can't be loaded keeps its zero-filled glyph: it draws an empty quad
            // and does not move the pen.
            if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER))
                continue;
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
            // The row is full, so the next one starts below the tallest glyph of this row. With a
            // side of 256, a glyph 8 wide still fits at penX 247 (247 + 8 + 1 = 256) but not at
            // 248.
            if (penX + w + 1 > m_atlasSize) {
                penX = 1;
                penY += rowHeight + 1;
                rowHeight = 0;
            }
            if (penY + h + 1 > m_atlasSize) {
                ok = false;
                break;
            }
            for (int r = 0; r < h; ++r)
                for (int col = 0; col < w; ++col)
                    m_pixels[static_cast<std::size_t>(penY + r) * m_atlasSize + penX + col] =
                        bitmap.buffer[r * bitmap.pitch + col];
            // The 95 glyphs cover codes 32 to 126, so 'A' (65) is at index 33.
            sGlyph& g = m_glyphs[c - 32];
            g.width = w;
            g.height = h;
            g.left = face->glyph->bitmap_left;
            g.top = face->glyph->bitmap_top;
            g.advance = static_cast<int>(face->glyph->advance.x >> 6);
            // Texture coordinates are fractions of the atlas side: penX 64 of 256 gives 0.25.
            g.u0 = static_cast<float>(penX) / m_atlasSize;
            g.v0 = static_cast<float>(penY) / m_atlasSize;
            g.u1 = static_cast<float>(penX + w) / m_atlasSize;
            g.v1 = static_cast<float>(penY + h) / m_atlasSize;
            penX += w + 1;
            if (h > rowHeight)
                rowHeight = h;
        }
    }
    // The face is still null if the font could not be opened. It has to go before the library that
    // owns it.
    if (face)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return ok;
}

void cGLTextRenderer::Draw(cGLDevice& device, int x, int y, std::uint32_t color, const char* text)
{
    // One attempt only: a missing font is not searched for again at every frame.
    if (!m_tried) {
        m_tried = true;
        m_ready = Rasterise();
    }
    if (!m_ready)
        return;
    device.ClearStagesForOverlay();
    const ZorvGLApi& gl = device.GL();
    if (!m_texture) {
        gl.GenTextures(1, &m_texture);
        gl.BindTexture(GL_TEXTURE_2D, m_texture);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, m_atlasSize, m_atlasSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                      m_pixels.data());
        std::vector<unsigned char>().swap(m_pixels);
    }
    int w = device.Width(), h = device.Height();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Top and bottom are swapped against OpenGL's usual order, so one unit is one pixel and y
    // grows downwards from the top-left corner.
    gl.Ortho(0, w, h, 0, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_FOG);
    gl.Disable(GL_CULL_FACE);
    gl.Disable(GL_COLOR_MATERIAL);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    // An alpha texture leaves the colour alone and supplies only alpha, so the glyph's coverage
    // blends the text colour over the frame.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The top byte of the colour is ignored: text is opaque wherever its coverage is full.
    gl.Color4ub(static_cast<GLubyte>(color >> 16), static_cast<GLubyte>(color >> 8), static_cast<GLubyte>(color),
                255);
    gl.Begin(GL_QUADS);
    int penX = x, baseline = y + m_ascent;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            penX = x;
            baseline += m_lineHeight;
            continue;
        }
        if (c < 32 || c > 126)
            c = '?';
        const sGlyph& g = m_glyphs[c - 32];
        // With y 10 and an ascent of 12 the baseline is at 22; a glyph whose top is 9 above it
        // starts at 13.
        float x0 = static_cast<float>(penX + g.left), y0 = static_cast<float>(baseline - g.top);
        float x1 = x0 + g.width, y1 = y0 + g.height;
        gl.TexCoord2f(g.u0, g.v0);
        gl.Vertex2f(x0, y0);
        gl.TexCoord2f(g.u0, g.v1);
        gl.Vertex2f(x0, y1);
        gl.TexCoord2f(g.u1, g.v1);
        gl.Vertex2f(x1, y1);
        gl.TexCoord2f(g.u1, g.v0);
        gl.Vertex2f(x1, y0);
        penX += g.advance;
    }
    gl.End();
    gl.Disable(GL_TEXTURE_2D);
    gl.Enable(GL_CULL_FACE);
    // The matrices, blending, depth test, fog and lighting are not put back here, so the device
    // must learn that they have changed.
    device.InvalidateAppliedState();
}
