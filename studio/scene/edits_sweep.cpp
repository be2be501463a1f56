// The extrusion family's property setters: depth, caps, options, surface
// type, crease angle, glyph sections, and the revolution's angles, sides,
// options and profile. Each stores its values, re-processes the section(s)
// when the crease angle moved, invalidates the owning Shape and notifies.
#include <cmath>
#include <vector>

#include "studio/scene/edit_tolerance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/numeric.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519944003;

// Integer properties are compared exactly, without a tolerance. The result is 0 or 1, so callers
// can combine several of them with |= into one changed flag.
int ExactSweepChange(std::int32_t& member, int value) {
  int changed = member != value;
  member = value;
  return changed;
}

// Stores a crease angle and reports whether it moved by more than the edit
// tolerance.
int StoreCreaseAngle(double& member, double radians) {
  // The new angle is stored whether or not the move exceeds the tolerance; the result only decides
  // if the section needs processing again.
  int changed = std::fabs(member - radians) > GetEditTolerance();
  member = radians;
  return changed;
}

// One value shared by all glyph sections. The setter accepts any size, so the guard against
// dividing by zero sits in SetCrossSectionFromGlyph.
double g_glyphUnitSize = 72.0;

// Marks the owning Shape and the geometry's derived data for rebuilding.
void InvalidateShape(CNode__* geometry, int changed) { MarkGeometryDerivedDataStale(geometry, changed); }

}  // namespace

double GetGlyphUnitSize() { return g_glyphUnitSize; }
void SetGlyphUnitSize(double size) { g_glyphUnitSize = size; }

// ---- CExtrusion, CSweep, CSculpture ----

int CExtrusion::SetDepth(double depth) {
  // The depth is adjusted before the comparison, so both the test and the stored value use the
  // adjusted number. Unlike the crease angle, a depth within the tolerance is not stored at all.
  AbsWithFloor(1, &depth, 1e-4);
  int changed = std::fabs(m_depth - depth) > GetEditTolerance();
  if (!changed) return 0;
  m_depth = depth;
  InvalidateShape(this, 1);
  SetModified(1);
  return 1;
}

int CExtrusion::SetCaps(int beginCap, int endCap, int middle) {
  int changed = ExactSweepChange(m_beginCap, beginCap);
  // The |= form evaluates every call; a short-circuiting || would leave the later members unset
  // once one had changed.
  changed |= ExactSweepChange(m_endCap, endCap);
  changed |= ExactSweepChange(m_middle, middle);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

// Returns a count rather than a flag: one for the caps, one for crease angle or flags, one for the
// v tessellation. A sweep with a new cap, a new crease angle and a new v tessellation returns 3.
int CExtrusion::SetOptions(double creaseAngle, int solid, int ccw, int beginCap, int endCap, int middle,
                           int uTessellation, int vTessellation) {
  int creaseChanged = StoreCreaseAngle(m_creaseAngle, creaseAngle);
  int flagsChanged = ExactSweepChange(m_solid, solid);
  flagsChanged |= ExactSweepChange(m_ccw, ccw);
  flagsChanged |= ExactSweepChange(m_uTessellation, uTessellation);
  int vChanged = ExactSweepChange(m_vTessellation, vTessellation);
  // SetCaps already invalidates and notifies for the caps, and its 0 or 1 starts the count.
  int count = SetCaps(beginCap, endCap, middle);
  if (creaseChanged || flagsChanged) ++count;
  // The v tessellation is stored for every kind but counts as a change only for a sweep or
  // sculpture.
  if (vChanged && (m_nNodeKind == kNodeSweep || m_nNodeKind == kNodeSculpture)) ++count;
  if (creaseChanged) ReprocessCrossSection();
  InvalidateShape(this, count);
  SetModified(count);
  return count;
}

// Types outside 0 to 2 move to the nearer end, so 5 is stored as 2 and -1 as 0.
int CExtrusion::SetSurfaceType(int type) {
  if (type < 0) type = 0;
  if (type > 2) type = 2;
  int changed = ExactSweepChange(m_surfaceType, type);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

// 30 degrees becomes about 0.5236 radians, which is the default of m_creaseAngle.
int CExtrusion::SetCreaseAngleDegrees(double degrees) {
  int changed = StoreCreaseAngle(m_creaseAngle, degrees * kDegreesToRadians);
  if (changed) ReprocessCrossSection();
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

int CExtrusion::SetCrossSectionFromGlyph(const double* xs, const double* ys, int count) {
  // Missing arrays are accepted only with a count of 0, which passes on an empty record. The test
  // comes before any member is touched.
  if (count < 0 || (count > 0 && (!xs || !ys))) return 0;
  double unit = GetGlyphUnitSize();
  // A unit near zero would blow up the division, so the coordinates are then taken as they are.
  // With the usual 72, an outline value of 144 becomes 2.
  if (std::fabs(unit) < 1e-7) unit = 1.0;
  std::vector<double> x(count), y(count);
  for (int i = 0; i < count; ++i) {
    x[i] = xs[i] / unit;
    y[i] = ys[i] / unit;
  }
  m_forceMesh = 1;
  C2DPointsRecord record{x.data(), y.data(), count};
  // The record borrows the local vectors and is valid only during this call. The qualified name
  // bypasses the sculpture's override, so the extrusion's own section is set.
  return CExtrusion::SetCrossSection(&record);
}

int CExtrusion::SetCrossSectionFromGlyphInner(const double* xs, const double* ys, int count) {
  return SetCrossSectionFromGlyph(xs, ys, count);
}

// ---- CRevolution ----

int CRevolution::SetCaps(int beginCap, int endCap, int middle) {
  int changed = ExactSweepChange(m_beginCap, beginCap);
  changed |= ExactSweepChange(m_endCap, endCap);
  changed |= ExactSweepChange(m_middle, middle);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

int CRevolution::SetAngles(double startAngle, double sweepAngle) {
  AbsWithFloor(1, &sweepAngle, 1e-4);
  // Adding absolute differences keeps opposite moves from cancelling: a start moved by 0.1 and a
  // sweep by -0.1 give 0.2, not 0.
  double change = std::fabs(m_startAngle - startAngle) + std::fabs(m_sweepAngle - sweepAngle);
  m_startAngle = startAngle;
  m_sweepAngle = sweepAngle;
  int changed = change > GetEditTolerance();
  // The display follows every visible change, also one below the edit tolerance.
  InvalidateShape(this, change > 1e-7);
  SetModified(changed);
  return changed;
}

int CRevolution::SetSides(int sides) {
  ClampSegmentCount(sides, 1);
  int changed = ExactSweepChange(m_sides, sides);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

// The parameter order differs from the extrusion's SetOptions: middle and solid trade places. All
// of them are int, so the compiler will not catch a mix-up.
int CRevolution::SetOptions(double creaseAngle, int middle, int ccw, int beginCap, int endCap, int solid) {
  int creaseChanged = StoreCreaseAngle(m_creaseAngle, creaseAngle);
  int changed = creaseChanged;
  changed |= ExactSweepChange(m_middle, middle);
  changed |= ExactSweepChange(m_ccw, ccw);
  changed |= ExactSweepChange(m_beginCap, beginCap);
  changed |= ExactSweepChange(m_endCap, endCap);
  changed |= ExactSweepChange(m_solid, solid);
  // Null keeps the stored points. This must follow StoreCreaseAngle, because SetProfile hands the
  // member's value on to the profile.
  if (creaseChanged) SetProfile(nullptr);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

int CRevolution::SetCreaseAngleDegrees(double degrees) {
  int changed = StoreCreaseAngle(m_creaseAngle, degrees * kDegreesToRadians);
  if (changed) SetProfile(nullptr);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}

int CRevolution::SetProfile(const C2DPointsRecord* record) {
  if (!m_profile) return 0;
  // The profile holds its own copy of the crease angle, refreshed here before its points are
  // processed.
  m_profile->m_creaseAngle = m_creaseAngle;
  int changed = m_profile->SetCrossSection(record);
  InvalidateShape(this, changed);
  SetModified(changed);
  return changed;
}
