/*
 * Copies grid records and derives the minor spacing, which code that sets the spacing or divisions
 * directly must refresh through UpdateMinorSpacing, as assignment does.
 */
#include "studio/scene/grid_data.h"

IMPLEMENT_SERIAL(CGridData, CObject, 1)

CGridData& CGridData::operator=(const CGridData& source) {
  if (this == &source) return *this;
  m_nDivisions = source.m_nDivisions;
  m_dSpacing = source.m_dSpacing;
  m_bShowGrid = source.m_bShowGrid;
  m_bSnapToGrid = source.m_bSnapToGrid;
  m_nThirdSetting = source.m_nThirdSetting;
  m_nOptions = source.m_nOptions;
  for (int i = 0; i < 3; ++i) {
    m_OriginColor[i] = source.m_OriginColor[i];
    m_MajorColor[i] = source.m_MajorColor[i];
    m_MinorColor[i] = source.m_MinorColor[i];
  }
  UpdateMinorSpacing();
  return *this;
}

void CGridData::UpdateMinorSpacing() {
  // A spacing of 1.0 with 10 divisions gives 0.1; with 0 divisions it stays 1.0.
  m_dMinorSpacing = m_nDivisions >= 1 ? m_dSpacing / m_nDivisions : m_dSpacing;
}
