// World-file records of saved views, window layouts and the view-dependent
// background.
#include "studio/document/view_data.h"
#include "studio/document/world_archive.h"
#include "studio/scene/view_dep_background.h"

void CViewDepBackground::Serialize(CArchive& ar) {
  Xfer(ar, m_strFile);
  Xfer(ar, m_nFitMode);
  Xfer(ar, m_bMovie);
  Xfer(ar, m_dMovieTime);
  Xfer(ar, m_nOption);
  Xfer(ar, m_bShow);
}

void CViewData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  Xfer(ar, m_dViewScale);
  XferDoubles(ar, m_ViewVector, 3);
  XferDoubles(ar, m_CameraMatrix, 12);
  // Records before version 17 end with the camera.
  if (version < 17) return;
  Xfer(ar, Setting(3));
  Xfer(ar, Setting(4));
  for (int n = 7; n <= 11; ++n) Xfer(ar, Setting(n));
  // Older files stored the distance in a unit 6.666666666666667 times
  // larger; a save in an older layout writes that unit too, so that it reads
  // back with the same distance.
  constexpr double kOldDistanceUnit = 6.666666666666667;
  double distance = ar.IsStoring() && version < 77 ? m_dViewDistance / kOldDistanceUnit : m_dViewDistance;
  Xfer(ar, distance);
  if (ar.IsLoading()) m_dViewDistance = version < 77 ? distance * kOldDistanceUnit : distance;
  if (version > 27) Xfer(ar, Setting(6));
  if (version > 58) {
    Xfer(ar, m_bPerspective);
    Xfer(ar, m_dFieldOfView);
    Xfer(ar, Setting(2));
    Xfer(ar, Setting(1));
    XferDoubles(ar, m_ViewTarget, 3);
  }
  if (version > 60) {
    Xfer(ar, Setting(12));
    XferDoubles(ar, m_ViewColor, 3);
  }
  if (version > 73) Xfer(ar, m_bWireframe);
  if (version > 95) Xfer(ar, Setting(5));
  if (version > 105) {
    Xfer(ar, Setting(13));
    Xfer(ar, Setting(15));
  }
  if (version > 116) m_Background.Serialize(ar);
  if (version > 123) Xfer(ar, Setting(14));
  m_Grid.Serialize(ar);
  if (ar.IsLoading()) Setting(2) = 0;
}

void CLayoutData::Serialize(CArchive& ar) {
  const std::int32_t version = RecordVersion(ar);
  if (version > 71) {
    Xfer(ar, m_nKind);
    Xfer(ar, m_dSplitX);
    Xfer(ar, m_dSplitY);
    Xfer(ar, m_bGuiWindowsShown);
    Xfer(ar, m_nSecondFlag);
    if (ar.IsLoading()) ClearViews();
    SerializeOwnedList(ar, m_Views, RUNTIME_CLASS(CViewData));
    return;
  }
  // The old layout: placeholders and one view record, discarded on reading.
  std::int32_t kind = 0;
  double values[4] = {0, 0, 0, 0};
  CViewData view;
  Xfer(ar, kind);
  XferDoubles(ar, values, 4);
  view.Serialize(ar);
}
