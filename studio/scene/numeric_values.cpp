// The studio's pseudo-random generator, colour packing and display rounding.
#include "studio/scene/numeric.h"

#include <cmath>

namespace {
// The generator's two state words; they start here until the application
// seeds the generator.
double g_randomA = 333.33;
double g_randomB = 222.323;
}  // namespace

// Returns the fraction of g_randomA * 1000 / g_randomB after stepping both words. The second loop
// keeps the divisor at 12.65356 or more, so it can't reach zero. From the starting values the
// words become 418.5645 and 215.33835, the quotient is about 1943.753 and the result about 0.753.
double PseudoRandom() {
  g_randomA += 85.2345;
  while (g_randomA > 7453.3245) g_randomA -= 5834.564;
  g_randomB -= 6.98465;
  while (g_randomB < 12.65356) g_randomB += 814.35346;
  double r = g_randomA * 1000 / g_randomB;
  return r - std::trunc(r);
}

double SeedPseudoRandom(double seed) {
  g_randomA = seed * 742.5321;
  g_randomB = seed * 43.235;
  return PseudoRandom();
}

void ColorRefToRgb(COLORREF c, double& r, double& g, double& b) {
  r = (c & 0xFF) / 255.0;
  g = ((c >> 8) & 0xFF) / 255.0;
  b = ((c >> 16) & 0xFF) / 255.0;
}

void ColorRefToRgbArray(COLORREF c, double* rgb) { ColorRefToRgb(c, rgb[0], rgb[1], rgb[2]); }

namespace {
// Rounds to the nearest step and limits the result to one byte, so a component can't spill into
// its neighbour: 0.5 gives 128.
DWORD PackComponent(double x) {
  double v = std::trunc(x * 255 + 0.5);
  if (!(v > 0)) return 0;  // also NaN
  if (v > 255) return 255;
  return DWORD(v);
}
}  // namespace

COLORREF RgbToColorRef(double r, double g, double b) {
  return PackComponent(r) | (PackComponent(g) << 8) | (PackComponent(b) << 16);
}

COLORREF RgbArrayToColorRef(const double* rgb) { return RgbToColorRef(rgb[0], rgb[1], rgb[2]); }

// Snaps to a whole number within 0.001, otherwise keeps about six digits: 1234.5678 has e = -2 and
// becomes 1234.57.
void RoundForDisplay(double& x) {
  double ax = std::fabs(x);
  if (x == 0 || !std::isfinite(x)) return;
  double fl = std::floor(x);
  if (ax > 0.5 && std::fabs(x - fl) < 0.001) {
    x = fl;
    return;
  }
  // The floor of 2.9995 is 2, so the nearest whole number above needs its own test.
  if (ax > 0.5 && std::fabs(x - (fl + 1)) < 0.001) {
    x = fl + 1;
    return;
  }
  double e = std::trunc(std::log10(ax)) - 5;
  double p = std::pow(10.0, e);
  x = std::floor(x / p + 0.5) * p;
}
