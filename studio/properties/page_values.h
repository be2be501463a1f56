// How pages give numbers back to their node: a page shows a number rounded
// for display and keeps the rounded value, so a number that still equals the
// rounded form of the node's value was not edited and the node keeps its own
// value (showing a node and leaving it never changes it).
#pragma once

#include <cmath>

#include "studio/scene/numeric.h"

namespace page_values {

constexpr double kDegreesPerRadian = 57.29577951308;
constexpr double kRadiansPerDegree = 0.017453292519944003;

// The page's number, or the node's own value when the page shows it unedited.
inline double Kept(double page, double node) {
  double shown = node;
  RoundForDisplay(shown);
  const double scale = std::fabs(shown) > 1 ? std::fabs(shown) : 1;
  return std::fabs(page - shown) <= 1e-12 * scale ? node : page;
}

// An angle the page shows in degrees (loaded as the given degrees): the
// node's radians while unedited.
inline double KeptAngle(double pageDegrees, double loadedDegrees, double nodeRadians) {
  return Kept(pageDegrees, loadedDegrees) == loadedDegrees ? nodeRadians : pageDegrees * kRadiansPerDegree;
}

}  // namespace page_values
