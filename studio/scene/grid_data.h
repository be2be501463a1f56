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

class CVrmlView;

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
  // The "Grid Settings" dialog on this record for the view (a cross-section
  // editor's dialog offers fewer controls), "Apply to all Views" offered
  // and preset only when asked. On OK the record takes the values (divisions limited to 1..10,
  // the spacing's absolute value, option bits not shown kept) and, when
  // "Apply to all Views" is checked for an ordinary 3-D view, every other
  // 3-D view of its document gets a copy. True on OK. (Defined with the
  // dialog, in the shell.)
  bool EditWithDialog(CVrmlView* view, bool applyToAll);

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
