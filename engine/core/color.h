// RGB and RGBA colours with float channels (nominal range 0 to 1) and their
// packed 32-bit ARGB form for the device library: alpha in bits 24-31, red in
// 16-23, green in 8-15, blue in 0-7.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/core/kvo_export.h"

namespace kvo_color_detail {

// A channel times 255, truncated toward zero. Values past the range of a
// 32-bit integer (and not-a-number) are pinned instead of being converted
// with undefined behaviour; in-range values keep their spill into the
// neighbouring bits of the packed word.
inline std::uint32_t Scale255(float c)
{
    float v = c * 255.0f;
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 0x7FFFFFFFu;
    if (v <= -2147483648.0f)
        return 0x80000000u;
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}

// Above 1 becomes 1; below 0, or not a number, becomes 0.
inline float Clamp01(float c)
{
    if (c > 1.0f)
        c = 1.0f;
    if (!(c >= 0.0f))
        c = 0.0f;
    return c;
}

} // namespace kvo_color_detail

struct KVO_API color3 {
    float r, g, b;

    color3() = default;
    constexpr color3(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

    color3& operator+=(const color3& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        return *this;
    }
    color3& operator-=(const color3& c)
    {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        return *this;
    }

    // Opaque packed colour; no clamping, so out-of-range channels spill into
    // the neighbouring bits.
    std::uint32_t MakeDWord() const
    {
        using kvo_color_detail::Scale255;
        return 0xFF000000u | (Scale255(r) << 16) | (Scale255(g) << 8) | Scale255(b);
    }
    // Packs a copy clamped to 0..1.
    std::uint32_t MakeDWordSafe() const
    {
        using kvo_color_detail::Clamp01;
        return color3(Clamp01(r), Clamp01(g), Clamp01(b)).MakeDWord();
    }
    // Clamps in place: first the upper bound, then everything not >= 0.
    void Sat()
    {
        if (r > 1.0f)
            r = 1.0f;
        if (g > 1.0f)
            g = 1.0f;
        if (b > 1.0f)
            b = 1.0f;
        if (!(r >= 0.0f))
            r = 0.0f;
        if (!(g >= 0.0f))
            g = 0.0f;
        if (!(b >= 0.0f))
            b = 0.0f;
    }

    static const color3 Black;
    static const color3 Gray;
    static const color3 White;
    static const color3 Red;
    static const color3 Green;
    static const color3 Blue;
    static const color3 Magenta;
    static const color3 Cyan;
    static const color3 Yellow;
};

struct KVO_API color4 {
    float r, g, b, a;

    color4() = default;
    constexpr color4(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr color4(const color3& c, float alpha) : r(c.r), g(c.g), b(c.b), a(alpha) {}
    // Each byte of the packed value times the float nearest 1/255; the
    // constant lies slightly above 1/255, so every byte survives a round trip
    // through MakeDWord.
    explicit color4(std::uint32_t argb)
    {
        const float k = 0.0039215689f;
        b = static_cast<float>(argb & 0xFF) * k;
        g = static_cast<float>((argb >> 8) & 0xFF) * k;
        r = static_cast<float>((argb >> 16) & 0xFF) * k;
        a = static_cast<float>((argb >> 24) & 0xFF) * k;
    }

    void Assign(float r_, float g_, float b_, float a_)
    {
        r = r_;
        g = g_;
        b = b_;
        a = a_;
    }

    std::uint32_t MakeDWord() const
    {
        using kvo_color_detail::Scale255;
        return (Scale255(a) << 24) | (Scale255(r) << 16) | (Scale255(g) << 8) | Scale255(b);
    }
    std::uint32_t MakeDWordSafe() const
    {
        using kvo_color_detail::Clamp01;
        return color4(Clamp01(r), Clamp01(g), Clamp01(b), Clamp01(a)).MakeDWord();
    }
    void Sat()
    {
        float* ch[4] = {&r, &g, &b, &a};
        for (float* c : ch)
            if (*c > 1.0f)
                *c = 1.0f;
        for (float* c : ch)
            if (!(*c >= 0.0f))
                *c = 0.0f;
    }

    color4& operator+=(const color4& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    color4& operator-=(const color4& c)
    {
        r -= c.r;
        g -= c.g;
        b -= c.b;
        a -= c.a;
        return *this;
    }
    color4& operator*=(const color4& c)
    {
        r *= c.r;
        g *= c.g;
        b *= c.b;
        a *= c.a;
        return *this;
    }
    // A true division per channel.
    color4& operator/=(const color4& c)
    {
        r /= c.r;
        g /= c.g;
        b /= c.b;
        a /= c.a;
        return *this;
    }
    color4& operator*=(float f)
    {
        r *= f;
        g *= f;
        b *= f;
        a *= f;
        return *this;
    }
    color4& operator/=(float f)
    {
        float inv = 1.0f / f;
        r *= inv;
        g *= inv;
        b *= inv;
        a *= inv;
        return *this;
    }

    static const color4& GetBlack() { return Black; }

    static const color4 Black;
    static const color4 Gray;
    static const color4 White;
    static const color4 Red;
    static const color4 Green;
    static const color4 Blue;
    static const color4 Magenta;
    static const color4 Cyan;
    static const color4 Yellow;
};

static_assert(sizeof(color3) == 12 && sizeof(color4) == 16);
