// Questions about the cross sections of the extrusion family: point counts,
// per-point data, the sections of a sculptured surface's vertebrae, and the
// convexity the exporters write.
#include "studio/scene/cross_section.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/group.h"
#include "studio/scene/numeric.h"

namespace {

C2DData* SectionOfVertebra(CGroup* vertebra) {
  return vertebra ? static_cast<C2DData*>(vertebra->m_pCrossSection) : nullptr;
}

}  // namespace

int CExtrusion::GetSectionPointCount() {
  C2DData* section = GetCrossSection();
  return section ? section->m_pointCount : 0;
}

bool CExtrusion::HasSectionPointData() {
  C2DData* section = GetCrossSection();
  return section && section->m_cornerNormals;
}

int CSculpture::GetSectionPointCount() {
  C2DData* first = m_spine.IsEmpty() ? nullptr : SectionOfVertebra(GetVertebra(0));
  return first ? first->m_pointCount : 0;
}

bool CSculpture::HasSectionPointData() {
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    C2DData* section = SectionOfVertebra(static_cast<CGroup*>(m_spine.GetNext(pos)));
    if (section && section->m_cornerNormals) return true;
  }
  return false;
}

C2DData* CSculpture::GetVertebraSection(int index) {
  if (index >= GetVertebraCount()) return nullptr;
  return SectionOfVertebra(index < 0 ? GetCurrentVertebra() : GetVertebra(index));
}

CGroup* CSculpture::FindVertebraOfSection(const C2DData* section) {
  if (!section) return nullptr;
  for (POSITION pos = m_spine.GetHeadPosition(); pos;) {
    auto* vertebra = static_cast<CGroup*>(m_spine.GetNext(pos));
    if (vertebra && vertebra->m_pCrossSection == section) return vertebra;
  }
  return nullptr;
}

bool C2DData::IsConvex() const {
  const int n = m_points ? m_pointCount : 0;
  // Every chord between two points is held against every edge; a chord
  // that crosses an edge inside both means a dent or a crossing outline.
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      for (int k = 1; k < n; ++k) {
        double params[2];
        if (IntersectSegments2D(&m_points[2 * i], &m_points[2 * j], &m_points[2 * (k - 1)], &m_points[2 * k], params,
                                nullptr, nullptr))
          return false;
      }
  return true;
}
