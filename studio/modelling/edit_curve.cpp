// Transfers between the cross-section editor's working curve and the cross
// section of the context geometry.
#include "studio/modelling/edit_curve.h"

#include <algorithm>

#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"

CGroup* g_pCrossSectionContext = nullptr;

namespace {

// Follows the context to its linked node. A Shape gives its geometry, which may itself be null,
// and another node answers through AsGeometry. A missing context or link also gives null, so
// callers need a single test.
CNode__* GeometryOfCarrier(CGroup* context) {
  if (!context) return nullptr;
  CNode__* node = context->GetLinkedNode();
  if (!node) return nullptr;
  if (node->m_nNodeKind == kNodeShape) return static_cast<CShape*>(node)->m_pGeometry;
  return node->AsGeometry();
}

}  // namespace

CNode__* GetCrossSectionContextGeometry() { return GeometryOfCarrier(g_pCrossSectionContext); }

int CCurvePointArray::SetPoint(int index, double x, double y) {
  if (index < 0) return 0;
  // Capacity starts at 32, so the doubling ends: index 100 takes it to 64 and then 128. The
  // reserves below then make room in both arrays for that many points.
  if (index >= m_nCapacity) {
    while (index >= m_nCapacity) m_nCapacity *= 2;
    m_x.reserve(static_cast<std::size_t>(m_nCapacity));
    m_y.reserve(static_cast<std::size_t>(m_nCapacity));
  }
  // Both arrays grow to the same length, which GetCount relies on since it reads m_x alone.
  // Setting index 5 on a 3-point curve leaves points 3 and 4 at (0, 0).
  if (index >= GetCount()) {
    m_x.resize(static_cast<std::size_t>(index) + 1, 0.0);
    m_y.resize(static_cast<std::size_t>(index) + 1, 0.0);
  }
  m_x[static_cast<std::size_t>(index)] = x;
  m_y[static_cast<std::size_t>(index)] = y;
  return index + 1;
}

void CCurvePointArray::Reverse() {
  std::reverse(m_x.begin(), m_x.end());
  std::reverse(m_y.begin(), m_y.end());
}

void C2DData::GetCurvePoints(CCurvePointArray& curve) const {
  curve.RemoveAll();
  for (int i = 0; i < m_pointCount && m_points; ++i) curve.AddPoint(GetX(i), GetY(i));
}

void CRevolution::GetProfileCurve(CCurvePointArray& curve) {
  if (C2DData* profile = GetProfile()) profile->GetCurvePoints(curve);
}

void CExtrusion::GetSectionCurve(CCurvePointArray& curve) {
  if (C2DData* section = GetCrossSection()) section->GetCurvePoints(curve);
}

void CSculpture::GetCurrentSectionCurve(CCurvePointArray& curve) {
  // Leaves the curve as it was when no vertebra is current; LoadEditCurveFromGeometry has emptied
  // it beforehand.
  if (!GetCurrentVertebra()) return;
  if (C2DData* section = GetVertebraCrossSection(-1)) section->GetCurvePoints(curve);
}

void LoadEditCurveFromGeometry(CCurvePointArray& curve) {
  CNode__* geometry = GeometryOfCarrier(curve.m_pOwner ? curve.m_pOwner : g_pCrossSectionContext);
  // Emptied before the tests below, so missing geometry or an unhandled kind yields an empty curve
  // instead of the previous points.
  curve.RemoveAll();
  if (!geometry) return;
  switch (geometry->m_nNodeKind) {
    case kNodeRevolution: static_cast<CRevolution*>(geometry)->GetProfileCurve(curve); break;
    case kNodeExtrusion:
    case kNodeSweep: static_cast<CExtrusion*>(geometry)->GetSectionCurve(curve); break;
    case kNodeSculpture: static_cast<CSculpture*>(geometry)->GetCurrentSectionCurve(curve); break;
    default: break;
  }
}

int ApplyEditCurveToGeometry(const CCurvePointArray& curve, CGroup* vertebra) {
  CNode__* geometry = GetCrossSectionContextGeometry();
  if (!geometry || curve.GetCount() == 0) return 0;
  C2DPointsRecord record;
  // The record borrows the curve's own storage, so its pointers hold just while the curve's arrays
  // are not resized.
  record.xs = curve.m_x.data();
  record.ys = curve.m_y.data();
  record.count = curve.GetCount();
  if (auto* revolution = dynamic_cast<CRevolution*>(geometry)) return revolution->SetProfile(&record);
  if (auto* extrusion = dynamic_cast<CExtrusion*>(geometry)) return extrusion->SetCrossSection(&record, vertebra, false);
  return 0;
}
