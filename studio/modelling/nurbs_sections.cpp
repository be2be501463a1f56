// The NURBS record of the extrusion family: a control net made of the
// cross-section carried along the spine, with clamped uniform knots.
#include <algorithm>
#include <vector>

#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"
#include "studio/scene/nurbs_text.h"

// Builds the NURBS surface of an extruded section and caches it on the node. UpdateNurbsData owns
// the record and decides when to rebuild it. BuildNurbsData gathers one matrix and section per
// row, sizes the record, fills its points, then has SetUniformKnots lay out the knots of both
// directions. Sizing must come first, because it provides the point array being filled.
void CKnotData::SetUniformKnots(int count, int order) {
  if (count < 0) count = 0;
  if (order < 0) order = 0;
  SetSize(count, order);
  if (!m_knots) return;
  const int interior = count - 2 * order;
  // With count 8 and order 3, interior is 2 and step 1/3, giving 0 0 0 1/3 2/3 1 1 1.
  const double step = interior > 0 ? static_cast<float>(1.0 / (interior + 1)) : 0.0;
  double value = 0.0;
  for (int i = 0; i < count; ++i) {
    if (i < order) {
      m_knots[i] = 0.0f;
    } else if (i >= count - order) {
      m_knots[i] = 1.0f;
    } else {
      value += step;
      m_knots[i] = static_cast<float>(value);
    }
  }
}

bool CExtrusion::BuildNurbsData(CNurbsData* record, bool withTexCoords) {
  C2DData* section = GetCrossSection();
  if (!record || !section || !section->m_points || section->m_pointCount < 2) return false;
  // The spine rows: an extrusion's top and bottom, or the vertebrae.
  struct Row {
    double matrix[12];
    const C2DData* section;
  };
  std::vector<Row> rows;
  int vTessellation = 1;
  if (m_nNodeKind == kNodeExtrusion) {
    Row top{}, bottom{};
    SetIdentityMatrix(top.matrix);
    top.matrix[10] = m_depth;
    SetIdentityMatrix(bottom.matrix);
    top.section = bottom.section = section;
    // Two rows bring vOrder down to 2, so the v knots become 0 0 1 1 and the sides run straight.
    rows = {top, bottom};
  } else if (auto* sweep = dynamic_cast<CSweep*>(this)) {
    vTessellation = m_vTessellation;
    for (POSITION pos = sweep->m_spine.GetHeadPosition(); pos;) {
      auto* vertebra = dynamic_cast<CGroup*>(static_cast<CObject*>(sweep->m_spine.GetNext(pos)));
      if (!vertebra) continue;
      Row row{};
      std::copy(vertebra->m_Matrix, vertebra->m_Matrix + 12, row.matrix);
      row.section = sweep->GetSectionOf(vertebra);
      rows.push_back(row);
    }
    // The net reads from the last vertebra to the first.
    std::reverse(rows.begin(), rows.end());
  }
  if (rows.size() < 2) return false;
  // The node's own section sets the net's width; a longer vertebra section adds just its first
  // uDimension points.
  const int uDimension = section->m_pointCount, vDimension = static_cast<int>(rows.size());
  // A row whose own section is shorter than the net would be read past its end.
  for (const Row& row : rows)
    if (!row.section || !row.section->m_points || row.section->m_pointCount < uDimension) return false;
  const int order = std::clamp(m_surfaceType + 2, 3, 4);
  // A clamped knot vector needs at least as many points as its order, so a short net gets a lower
  // one.
  const int uOrder = std::min(order, uDimension), vOrder = std::min(order, vDimension);
  record->SetDimensions(uDimension, vDimension, uOrder, vOrder, withTexCoords, false);
  if (!record->m_points) return false;
  record->m_uKnots.SetTessellation(m_uTessellation);
  record->m_vKnots.SetTessellation(vTessellation);
  for (int j = 0; j < vDimension; ++j)
    for (int i = 0; i < uDimension; ++i) {
      const C2DData* s = rows[static_cast<size_t>(j)].section;
      const double local[3] = {s->GetX(i), 0.0, -s->GetY(i)};
      double placed[3];
      TransformPoint(rows[static_cast<size_t>(j)].matrix, local, placed);
      // Points run along u first: with uDimension 5, point i = 1 of row j = 2 starts at float 3 *
      // (2 * 5 + 1) = 33.
      float* p = record->m_points + 3 * (static_cast<size_t>(j) * uDimension + i);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(placed[c]);
    }
  record->m_uKnots.SetUniformKnots(uDimension + uOrder, uOrder);
  record->m_vKnots.SetUniformKnots(vDimension + vOrder, vOrder);
  if (withTexCoords) record->SetDefaultTexCoords();
  return true;
}

bool CExtrusion::UpdateNurbsData(bool force) {
  if (m_nurbs && !m_nurbsStale && !force) return true;
  if (!m_nurbs) m_nurbs = new CNurbsData();
  if (!BuildNurbsData(m_nurbs, true)) {
    // The record may hold an old or partial surface, so it is dropped; the null pointer makes the
    // next call build again, whatever the stale flag says.
    delete m_nurbs;
    m_nurbs = nullptr;
    return false;
  }
  m_nurbsStale = 0;
  return true;
}
