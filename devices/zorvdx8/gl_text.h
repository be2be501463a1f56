// Text lines on top of the frame (the frame-rate line): the printable ASCII
// characters of the system's monospace font, rasterised once into an alpha
// texture, drawn as screen-aligned quads.
#pragma once

#include <cstdint>
#include <vector>

class cGLDevice;

class cGLTextRenderer {
public:
    cGLTextRenderer() = default;
    ~cGLTextRenderer();
    cGLTextRenderer(const cGLTextRenderer&) = delete;
    cGLTextRenderer& operator=(const cGLTextRenderer&) = delete;

    // Draws the text with its top-left corner at pixel (x, y) of the
    // device's window, on the device's context thread. Without a usable
    // font nothing is drawn.
    void Draw(cGLDevice& device, int x, int y, std::uint32_t color, const char* text);

private:
    struct sGlyph {
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        int width = 0, height = 0, left = 0, top = 0, advance = 0;
    };
    // Rasterises the characters into m_pixels; false without a font.
    bool Rasterise();

    bool m_tried = false;
    bool m_ready = false;
    unsigned int m_texture = 0;
    int m_atlasSize = 256;
    int m_ascent = 0;
    int m_lineHeight = 0;
    std::vector<unsigned char> m_pixels;
    sGlyph m_glyphs[95];
};
