/*
 * Builds a list of positioned groups from a polyline in three passes. The first derives a y axis
 * along the spine and, where neighbouring segments bend, a z axis across them. The second fills
 * the gaps from nearby points and stops z from switching sides. The last turns the axes into a
 * rotation, adds the optional orientation and scale, and appends a group for the point. The list
 * is touched in that last pass alone, so a false return leaves it as it was.
 */
#include "studio/modelling/extrusion_vertebrae.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

namespace {

// Serves as the closing distance and as the shortest usable axis. A cross product shrinks with
// both segments: two segments of 0.0001 give at most 1e-8, so such a point gets no z axis of its
// own.
constexpr double kTolerance = 1e-7;

void Subtract(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

double Length(const double* a) { return std::sqrt(Dot(a, a)); }

}  // namespace

bool BuildExtrusionVertebrae(int count, CObList& vertebrae, const double* spine, const double* orientations,
                             const double* scales) {
  if (count < 2 || !spine) return false;
  auto point = [&](int i) { return spine + 3 * static_cast<size_t>(i); };
  double closing[3];
  Subtract(point(count - 1), point(0), closing);
  const bool closed = Length(closing) <= kTolerance;

  std::vector<double> ys(3 * static_cast<size_t>(count)), zs(3 * static_cast<size_t>(count));
  std::vector<char> yDefined(count, 0), zDefined(count, 0);
  bool anyZ = false;
  for (int i = 0; i < count; ++i) {
    double y[3], z[3];
    bool hasZ = false;
    const bool end = i == 0 || i == count - 1;
    // For the spine (0,0,0), (1,0,0), (1,1,0) the middle point gets y = (1,1,0) and z = (0,1,0) x
    // (-1,0,0) = (0,0,1), before normalizing.
    if (!end) {
      Subtract(point(i + 1), point(i - 1), y);
      double forward[3], backward[3];
      Subtract(point(i + 1), point(i), forward);
      Subtract(point(i - 1), point(i), backward);
      CrossProduct(forward, backward, z);
      hasZ = true;
    } else if (closed) {
      // The last point repeats the first, so the neighbour before the seam is count - 2. Both ends
      // compute the same axes, and the surface meets without a twist.
      Subtract(point(1), point(count - 2), y);
      double first[3], last[3];
      Subtract(point(1), point(0), first);
      Subtract(point(count - 2), point(0), last);
      CrossProduct(first, last, z);
      hasZ = true;
    } else if (i == 0) {
      Subtract(point(1), point(0), y);
    } else {
      Subtract(point(count - 1), point(count - 2), y);
    }
    const double yLength = Length(y);
    if (yLength > kTolerance && std::isfinite(yLength)) {
      for (int k = 0; k < 3; ++k) ys[3 * i + k] = y[k] / yLength;
      yDefined[i] = 1;
    }
    const double zLength = hasZ ? Length(z) : 0.0;
    // Collinear neighbours give a zero cross product; the point stays undefined and takes its z
    // from the fill below.
    if (hasZ && zLength > kTolerance && std::isfinite(zLength)) {
      for (int k = 0; k < 3; ++k) zs[3 * i + k] = z[k] / zLength;
      zDefined[i] = 1;
      anyZ = true;
    }
  }

  // Undefined axes take the last defined one (the first defined one before
  // any is); z axes keep one side.
  auto fill = [&](std::vector<double>& axes, std::vector<char>& defined, const double* fallback, bool flip) {
    int first = -1;
    for (int i = 0; i < count && first < 0; ++i)
      if (defined[i]) first = i;
    double last[3] = {fallback[0], fallback[1], fallback[2]};
    if (first >= 0) std::memcpy(last, &axes[3 * first], sizeof last);
    for (int i = 0; i < count; ++i) {
      double* axis = &axes[3 * static_cast<size_t>(i)];
      if (!defined[i]) {
        std::memcpy(axis, last, sizeof last);
        continue;
      }
      // Where the spine bends the other way the cross product changes sign. After (0,0,1), a raw
      // (0,0,-1) has dot -1 and is turned back, which avoids a half turn between neighbouring
      // sections.
      if (flip && Dot(axis, last) < 0)
        for (int k = 0; k < 3; ++k) axis[k] = -axis[k];
      std::memcpy(last, axis, sizeof last);
    }
  };
  const double defaultY[3] = {0, 1, 0}, defaultZ[3] = {0, 0, 1};
  const bool lastYDefined = yDefined[count - 1] != 0;
  fill(ys, yDefined, defaultY, false);
  fill(zs, zDefined, defaultZ, true);
  if (!anyZ && !lastYDefined) return false;

  for (int i = 0; i < count; ++i) {
    const double* y = &ys[3 * static_cast<size_t>(i)];
    double rotation[4];
    if (!anyZ) {
      double axis[3];
      CrossProduct(defaultY, y, axis);
      double length = Length(axis);
      // With no bend anywhere, the rotation carries (0,1,0) onto y. The cross product's length is
      // the sine, and asin stops at a quarter turn, so a downward y takes the supplement below: y
      // = (0.6,-0.8,0) gives 0.6435, then 2.498.
      double angle = std::asin(length > 1 ? 1.0 : length);
      // A spine parallel to the y axis has no cross product to normalize, so z stands in as the
      // axis: angle 0 for upward, a half turn for downward.
      if (length < kTolerance) {
        axis[0] = 0;
        axis[1] = 0;
        axis[2] = 1;
      } else {
        for (double& a : axis) a /= length;
      }
      if (y[1] < 0) angle = 3.14159265359 - angle;
      rotation[0] = axis[0];
      rotation[1] = axis[1];
      rotation[2] = axis[2];
      rotation[3] = angle;
    } else {
      const double* z = &zs[3 * static_cast<size_t>(i)];
      double x[3], z2[3];
      CrossProduct(y, z, x);
      NormalizeVector(3, x);
      // A z borrowed from another point need not be perpendicular to this y. Rebuilding it from x
      // and y makes the three axes a proper rotation, with y kept exactly along the spine.
      CrossProduct(x, y, z2);
      NormalizeVector(3, z2);
      double m[12] = {x[0], x[1], x[2], y[0], y[1], y[2], z2[0], z2[1], z2[2], 0, 0, 0};
      double axis[3];
      double angle = 0;
      MatrixToAxisAngle(axis, angle, m);
      rotation[0] = axis[0];
      rotation[1] = axis[1];
      rotation[2] = axis[2];
      rotation[3] = angle;
    }
    if (orientations) {
      double composed[4];
      MultiplyRotations(rotation, orientations + 4 * static_cast<size_t>(i), composed);
      std::memcpy(rotation, composed, sizeof rotation);
    }
    auto* vertebra = new CGroup();
    vertebra->m_nSubtype = kGroupVertebra;
    const double* p = point(i);
    double center[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    if (scales) {
      scale[0] = scales[2 * static_cast<size_t>(i)];
      scale[2] = scales[2 * static_cast<size_t>(i) + 1];
    }
    std::memcpy(vertebra->m_Translation, p, sizeof vertebra->m_Translation);
    std::memcpy(vertebra->m_Rotation, rotation, sizeof vertebra->m_Rotation);
    std::memcpy(vertebra->m_Center, center, sizeof vertebra->m_Center);
    std::memcpy(vertebra->m_Scale, scale, sizeof vertebra->m_Scale);
    vertebra->RebuildMatrix();
    vertebrae.AddTail(vertebra);
  }
  return true;
}
