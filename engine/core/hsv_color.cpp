/*
 * Converts colours between RGB and HSV by splitting the hue circle into six sectors of 60 degrees.
 * The struct overloads only forward to the component versions, which hold the arithmetic.
 */
#include "engine/core/hsv_color.h"

#include <cmath>

void InitHsvColor(sKvoHsvColor& hsv) { hsv.h = hsv.s = hsv.v = 0.0f; }

void RgbToHsv(float r, float g, float b, sKvoHsvColor& hsv)
{
    float mx = r, mn = r;
    if (g > mx)
        mx = g;
    if (g < mn)
        mn = g;
    if (b > mx)
        mx = b;
    if (b < mn)
        mn = b;
    hsv.v = mx;
    hsv.s = (mx != 0.0f) ? (mx - mn) / mx : 0.0f;
    // Greys and black leave here with hue 0, since delta would be 0 in the divisions below.
    if (hsv.s == 0.0f) {
        hsv.h = 0.0f;
        return;
    }
    float delta = mx - mn;
    float rc = (mx - r) / delta, gc = (mx - g) / delta, bc = (mx - b) / delta;
    float h;
    // The largest channel picks the base 0, 2 or 4, in sectors. (1, 0.5, 0) gives 1 - 0.5 = 0.5,
    // so 30 degrees; (1, 0, 0.5) gives -0.5, wrapped to 330.
    if (r == mx)
        h = bc - gc;
    else if (g == mx)
        h = 2.0f + rc - bc;
    else
        h = 4.0f + gc - rc;
    h = std::fmod(h * 60.0f, 360.0f);
    if (h < 0.0f)
        h += 360.0f;
    // A tiny negative hue rounds to 360 when 360 is added; keep [0, 360).
    if (h >= 360.0f)
        h -= 360.0f;
    hsv.h = h;
}

sKvoHsvColor RgbToHsv(const color3& rgb)
{
    sKvoHsvColor hsv;
    RgbToHsv(rgb.r, rgb.g, rgb.b, hsv);
    return hsv;
}

color3 HsvToRgb(float hue, float s, float v)
{
    if (s == 0.0f)
        return color3(v, v, v);
    double h = std::isfinite(hue) ? std::fmod(double(hue), 360.0) : 0.0;
    if (h < 0.0)
        h += 360.0;
    double h6 = h * 0.016666666666666666;
    int sector = static_cast<int>(h6);
    double f = h6 - sector;
    // Adding 360 to a tiny negative hue can round to 360, which is red again, as in sector 0.
    if (sector >= 6)
        sector = 0;
    float p = float(v * (1.0 - s));
    float q = float(v * (1.0 - s * f));
    float t = float(v * (1.0 - s + s * f));
    switch (sector) {
    case 0:
        return color3(v, t, p);
    case 1:
        return color3(q, v, p);
    case 2:
        return color3(p, v, t);
    case 3:
        return color3(p, q, v);
    case 4:
        return color3(t, p, v);
    default:
        return color3(v, p, q);
    }
}

color3 HsvToRgb(const sKvoHsvColor& hsv) { return HsvToRgb(hsv.h, hsv.s, hsv.v); }
