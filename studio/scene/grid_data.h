// The construction grid of a 3-D view or of a cross-section editor: line
// spacing and divisions, shown planes, snapping and the three line colours.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"

// Option bits of the grid.
constexpr std::uint32_t kGridShowNumbers = 2;
constexpr std::uint32_t kGridPlaneYZ = 4;
constexpr std::uint32_t kGridPlaneXZ = 8;
constexpr std::uint32_t kGridPlaneXY = 16;
constexpr std::uint32_t kGridDrawLines = 32;
constexpr std::uint32_t kGridBackPlaneOfView = 64;

class CGridData : public CObject {
  DECLARE_SERIAL(CGridData)
 public:
  CGridData() = default;
  CGridData(const CGridData& source) : CObject() { *this = source; }
  // Copies every stored member and recomputes the minor spacing.
  CGridData& operator=(const CGridData& source);
  void Serialize(CArchive& ar) override;

  // minor spacing = spacing / divisions (the spacing itself while the
  // divisions are below 1, so that no division by zero reaches the views).
  void UpdateMinorSpacing();

  std::int32_t m_nDivisions = 10;
  double m_dSpacing = 1.0;
  double m_dMinorSpacing = 0.1;  // never stored
  std::int32_t m_bShowGrid = 0;
  std::int32_t m_bSnapToGrid = 0;
  std::int32_t m_nThirdSetting = 0;
  std::uint32_t m_nOptions = kGridDrawLines | kGridBackPlaneOfView;
  double m_OriginColor[3] = {1.0, 1.0, 1.0};
  double m_MajorColor[3] = {0.6, 0.6, 0.6};
  double m_MinorColor[3] = {0.1, 0.5, 0.1};
};
