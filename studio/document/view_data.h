// The set-up of one 3-D view (camera, projection, display settings, grid,
// view-dependent background) and a window layout: an arrangement of the
// document's view windows with one view set-up per window.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/coblist.h"
#include "studio/scene/grid_data.h"
#include "studio/scene/view_dep_background.h"

class CViewData : public CObject {
  DECLARE_SERIAL(CViewData)
 public:
  CViewData();
  CViewData(const CViewData& source) : CObject() { *this = source; }
  CViewData& operator=(const CViewData& source);
  ~CViewData() override = default;
  void Serialize(CArchive& ar) override;

  // View setting n (1 to 16) is m_Settings[n - 1]; their meanings belong to
  // the view.
  std::int32_t& Setting(int n) { return m_Settings[n - 1]; }
  std::int32_t Setting(int n) const { return m_Settings[n - 1]; }

  double m_CameraMatrix[12];
  double m_dViewScale = 1.0;
  double m_ViewVector[3] = {1, 1, 1};
  std::int32_t m_bPerspective = 0;
  double m_dFieldOfView = 0.785398;
  double m_ViewTarget[3] = {0, 0, 20};
  double m_dViewDistance = 0.8;
  double m_ViewColor[3] = {0.3, 0.3, 0.3};
  std::int32_t m_Settings[16] = {1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 0, 0};
  // Cameras of the view kept while the record lives; not stored.
  double m_StandardCameras[4][12];
  CGridData m_Grid;
  std::int32_t m_bWireframe = 0;
  CViewDepBackground m_Background;
};

class CLayoutData : public CObject {
  DECLARE_SERIAL(CLayoutData)
 public:
  CLayoutData() = default;
  ~CLayoutData() override { ClearViews(); }
  void Serialize(CArchive& ar) override;
  // Removes every view set-up from the tail and deletes it; the kind, splits
  // and flags stay.
  void ClearViews();
  // Copies the five arrangement values (not the views).
  void CopySettingsFrom(const CLayoutData& source);

  // 0 one view; 1 two views one above the other; 2 two views side by side;
  // 3 four views.
  std::int32_t m_nKind = 3;
  double m_dSplitX = 0.5;
  double m_dSplitY = 0.5;
  std::int32_t m_bGuiWindowsShown = 1;
  std::int32_t m_nSecondFlag = 1;
  CObList m_Views{10};  // CViewData, owned
};
