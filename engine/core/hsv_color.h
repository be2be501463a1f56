// RGB and HSV (hexcone model) conversions.
#pragma once

#include "engine/core/color.h"

struct KVO_API sKvoHsvColor {
    float h; // degrees, 0 to below 360
    float s;
    float v;
};

// Sets all three to 0.
KVO_API void InitHsvColor(sKvoHsvColor& hsv);
KVO_API void RgbToHsv(float r, float g, float b, sKvoHsvColor& hsv);
KVO_API sKvoHsvColor RgbToHsv(const color3& rgb);
// Hues outside [0, 360) are taken modulo 360; not-a-number counts as 0.
KVO_API color3 HsvToRgb(const sKvoHsvColor& hsv);
KVO_API color3 HsvToRgb(float hue, float saturation, float value);
