// World-file record of the construction grid.
#include "studio/document/world_archive.h"
#include "studio/scene/grid_data.h"

void CGridData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  const bool storing = ar.IsStoring();
  Xfer(ar, m_nDivisions);
  Xfer(ar, m_dSpacing);
  Xfer(ar, m_bShowGrid);
  Xfer(ar, m_bSnapToGrid);
  if (storing || version > 13) Xfer(ar, m_nThirdSetting);
  if (storing ? version > 59 : version >= 60) {
    Xfer(ar, m_nOptions);
  } else if (!storing) {
    // Files without options show the numbers and the three planes.
    m_nOptions = kGridShowNumbers | kGridPlaneYZ | kGridPlaneXZ | kGridPlaneXY;
  }
  if (version > 74) {
    XferDoubles(ar, m_OriginColor, 3);
    XferDoubles(ar, m_MajorColor, 3);
    XferDoubles(ar, m_MinorColor, 3);
  }
  UpdateMinorSpacing();
}
