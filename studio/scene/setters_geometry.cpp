// The setters of the geometry nodes. Besides the change notification every
// change marks the Shape that owns the geometry for rebuild.
#include <cmath>

#include "studio/scene/geometry.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/nurbs_text.h"
#include "studio/scene/setter_rules.h"

using namespace setter_rules;

namespace {

// Notifies and marks the owning Shape with the same result.
int Report(CNode__* node, int changed) {
  // The result may be a count, such as 2 from SetSubdivisions. Both calls receive it even when it
  // is 0, so every setter that ends here returns the same value it notified with.
  CNode__::InvalidateOwningShape(node, changed);
  node->SetModified(changed);
  return changed;
}

// Height and radius of a cone or a cylinder: the display needs a rebuild for
// any change above 1e-7, the change report follows the edit tolerance.
template <typename T>
int SetHeightAndRadius(T* node, double height, double radius) {
  double values[2] = {Positive(height), Positive(radius)};
  // Measured before the members are overwritten. The two differences are added, so 0.00003 on the
  // height and 0.00004 on the radius give 0.00007: enough to invalidate the Shape, yet reported as
  // 0 if the edit tolerance is 0.0001.
  double change = std::fabs(node->m_height - values[0]) + std::fabs(node->m_radius - values[1]);
  node->m_height = values[0];
  node->m_radius = values[1];
  CNode__::InvalidateOwningShape(node, change > 1e-7 ? 1 : 0);
  int changed = change > GetEditTolerance() ? 1 : 0;
  node->SetModified(changed);
  return changed;
}

template <typename T>
int SetPartsOf(T* node, int parts) {
  // The explicit template argument fixes the type. StoreExact would otherwise deduce T from both
  // the member and the value, and would not compile if the two types differed.
  return Report(node, StoreExact<std::int32_t>(node->m_parts, parts));
}

template <typename T>
int SetSidesOf(T* node, int sides) {
  // Adjusts the local copy before the store, so that the comparison and the stored member both use
  // the clamped count.
  ClampSegmentCount(sides, 1);
  return Report(node, StoreExact<std::int32_t>(node->m_sides, sides));
}

}  // namespace

// The edges go through the floor together before they are compared: -2 becomes 2 and 0 becomes
// 1e-4. The test sums the three edge changes, so three changes of 0.4 times the tolerance count as
// a change.
int CBox::SetSize(double x, double y, double z) {
  double size[3] = {x, y, z};
  AbsWithFloor(3, size, 1e-4);
  return Report(this, StoreSum(3, m_size, size));
}

// A null array stores nothing, notifies nobody and returns 0.
int CBox::SetSizeFrom(const double* size) { return size ? SetSize(size[0], size[1], size[2]) : 0; }

int CSphere::SetRadius(double radius) {
  radius = Positive(radius);
  double change = std::fabs(m_radius - radius);
  m_radius = radius;
  // The same two thresholds as in SetHeightAndRadius: a radius change between 1e-7 and the edit
  // tolerance invalidates the Shape although the setter returns 0.
  InvalidateOwningShape(this, change > 1e-7 ? 1 : 0);
  int changed = change > GetEditTolerance() ? 1 : 0;
  SetModified(changed);
  return changed;
}

int CSphere::SetSubdivisions(int latitudeSides, int longitudeSides) {
  ClampSegmentCount(latitudeSides, 1);
  ClampSegmentCount(longitudeSides, 2);
  int count = StoreExact<std::int32_t>(m_latitudeSides, latitudeSides);
  // Added rather than joined with ||, which would skip the second store once the first had
  // reported a change. The result is the number of members that differed, 0 to 2.
  count += StoreExact<std::int32_t>(m_longitudeSides, longitudeSides);
  return Report(this, count);
}

int CCone::SetHeightRadius(double height, double radius) { return SetHeightAndRadius(this, height, radius); }
int CCone::SetHeightRadiusFrom(const double* values) { return values ? SetHeightRadius(values[0], values[1]) : 0; }
int CCone::SetParts(int parts) { return SetPartsOf(this, parts); }
int CCone::SetSides(int sides) { return SetSidesOf(this, sides); }
int CCylinder::SetHeightRadius(double height, double radius) { return SetHeightAndRadius(this, height, radius); }
int CCylinder::SetHeightRadiusFrom(const double* values) {
  return values ? SetHeightRadius(values[0], values[1]) : 0;
}
int CCylinder::SetParts(int parts) { return SetPartsOf(this, parts); }
int CCylinder::SetSides(int sides) { return SetSidesOf(this, sides); }

int CFaces::SetSubdivision(int level, double weight) {
  // Levels outside 0 to 4 are moved to the nearest end, so 7 is stored as 4.
  if (level < 0) level = 0;
  if (level > 4) level = 4;
  ClampSigned(weight);
  int count = StoreExact<std::int32_t>(m_subdivisionLevel, level);
  // SumDiffers only reads, unlike the Store functions, so it has to run before the assignment
  // below.
  count += SumDiffers(1, &m_subdivisionWeight, &weight, GetEditTolerance());
  m_subdivisionWeight = weight;
  return Report(this, count);
}

int CFaces::SetSolid(int solid) { return Report(this, StoreExact<std::int32_t>(m_solid, solid)); }
int CFaces::SetCcw(int ccw) { return Report(this, StoreExact<std::int32_t>(m_ccw, ccw)); }

int CFaces::SetFaceOptions(double creaseAngle, int solid, int ccw) {
  int changed = SumDiffers(1, &m_creaseAngle, &creaseAngle, GetEditTolerance());
  m_creaseAngle = creaseAngle;
  // The |= operator lets each store run whatever the earlier tests found, and the three members
  // share a single report.
  changed |= StoreExact<std::int32_t>(m_solid, solid);
  changed |= StoreExact<std::int32_t>(m_ccw, ccw);
  return Report(this, changed);
}

int CNurbsSurface::SetSolid(int solid) { return Report(this, StoreExact<std::int32_t>(m_solid, solid)); }
int CNurbsSurface::SetCcw(int ccw) { return Report(this, StoreExact<std::int32_t>(m_ccw, ccw)); }

int CText::SetStrings(const CStringList& strings) {
  int changed = strings.GetCount() != m_strings.GetCount() ? 1 : 0;
  // Walks both lists in step and stops at the first difference. Order matters: "a", "b" against
  // "b", "a" is a change.
  for (POSITION a = strings.GetHeadPosition(), b = m_strings.GetHeadPosition(); !changed && a && b;)
    if (strings.GetNext(a) != m_strings.GetNext(b)) changed = 1;
  // The list is rebuilt only on a difference. This also keeps a call with the node's own list from
  // emptying its source, because a list never differs from itself.
  if (changed) {
    m_strings.RemoveAll();
    for (POSITION pos = strings.GetHeadPosition(); pos;) m_strings.AddTail(strings.GetNext(pos));
  }
  return Report(this, changed);
}

int CText::SetJustify(int major, int minor) {
  int changed = StoreExact<std::int32_t>(m_justifyMajor, major);
  changed |= StoreExact<std::int32_t>(m_justifyMinor, minor);
  return Report(this, changed);
}

// ---- NURBS records (no nodes: no notification) ----

int CKnotData::SetSize(int knotCount, int order) {
  if (knotCount < 0) knotCount = 0;
  // Storage only grows; a smaller count keeps the block and its capacity. The new block is zeroed,
  // receives the old knots and is allocated before the old one is freed, so a failed allocation
  // leaves the record as it was.
  if (knotCount > m_capacity) {
    auto* knots = new float[knotCount]();
    for (int i = 0; i < m_knotCount && i < knotCount; ++i) knots[i] = m_knots[i];
    delete[] m_knots;
    m_knots = knots;
    m_capacity = knotCount;
  }
  int changed = (knotCount != m_knotCount || order != m_order) ? 1 : 0;
  m_knotCount = knotCount;
  m_order = order;
  return changed;
}

int CKnotData::SetTessellation(int value) {
  // Limits the value to -3000 through 3000, so 5000 is stored as 3000.
  if (value > 3000) value = 3000;
  if (value < -3000) value = -3000;
  return StoreExact<std::int32_t>(m_tessellation, value);
}

int CNurbsData::SetDimensions(int uDimension, int vDimension, int uOrder, int vOrder, bool withTexCoords,
                              bool withWeights) {
  if (uDimension < 0) uDimension = 0;
  if (vDimension < 0) vDimension = 0;
  int changed = (uDimension != m_uDimension || vDimension != m_vDimension) ? 1 : 0;
  // Each direction needs as many knots as points plus the order: 4 points of order 4 give 8 knots.
  // The result counts up to three changes: the dimensions and the two knot records.
  changed += m_uKnots.SetSize(uDimension + uOrder, uOrder);
  changed += m_vKnots.SetSize(vDimension + vOrder, vOrder);
  m_uDimension = uDimension;
  m_vDimension = vDimension;
  const int points = uDimension * vDimension;
  // Growing discards the old points, texture coordinates and weights, so the caller has to fill
  // them again. A 4 by 3 grid has 12 points and takes 36, 24 and 12 floats.
  if (points > m_pointCapacity) {
    delete[] m_points;
    delete[] m_texCoords;
    delete[] m_weights;
    m_points = new float[3 * static_cast<size_t>(points)]();
    m_texCoords = withTexCoords ? new float[2 * static_cast<size_t>(points)]() : nullptr;
    m_weights = withWeights ? new float[points]() : nullptr;
    m_pointCapacity = points;
  } else {
    // An optional array requested later is sized by the capacity, not by the current point count,
    // so a later grid that still fits the capacity can use it. Passing false here frees nothing.
    if (withTexCoords && !m_texCoords && m_pointCapacity > 0)
      m_texCoords = new float[2 * static_cast<size_t>(m_pointCapacity)]();
    if (withWeights && !m_weights && m_pointCapacity > 0) m_weights = new float[m_pointCapacity]();
  }
  return changed;
}
