/*
 * Gives a view set-up its starting cameras and its copying, and lets a window layout drop its
 * views or take on another layout's arrangement.
 */
#include "studio/document/view_data.h"

#include <cstring>

IMPLEMENT_SERIAL(CViewData, CObject, 1)
IMPLEMENT_SERIAL(CLayoutData, CObject, 1)

namespace {
// The array must hold twelve doubles, since the whole table is copied: three unit rows of three,
// then three zeros.
void SetIdentity(double* m) {
  static const double kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  std::memcpy(m, kIdentity, sizeof kIdentity);
}
}  // namespace

CViewData::CViewData() {
  // The camera matrices have no initialisers in the class, so they would hold indeterminate values
  // without these calls.
  SetIdentity(m_CameraMatrix);
  for (auto& camera : m_StandardCameras) SetIdentity(camera);
}

// The copy constructor runs through here too, so a field added to the class but not copied here is
// lost in both ways of copying.
CViewData& CViewData::operator=(const CViewData& s) {
  if (this == &s) return *this;
  std::memcpy(m_CameraMatrix, s.m_CameraMatrix, sizeof m_CameraMatrix);
  m_dViewScale = s.m_dViewScale;
  std::memcpy(m_ViewVector, s.m_ViewVector, sizeof m_ViewVector);
  m_bPerspective = s.m_bPerspective;
  m_dFieldOfView = s.m_dFieldOfView;
  std::memcpy(m_ViewTarget, s.m_ViewTarget, sizeof m_ViewTarget);
  m_dViewDistance = s.m_dViewDistance;
  std::memcpy(m_ViewColor, s.m_ViewColor, sizeof m_ViewColor);
  std::memcpy(m_Settings, s.m_Settings, sizeof m_Settings);
  std::memcpy(m_StandardCameras, s.m_StandardCameras, sizeof m_StandardCameras);
  m_Grid = s.m_Grid;
  m_bWireframe = s.m_bWireframe;
  m_Background = s.m_Background;
  return *this;
}

void CLayoutData::ClearViews() {
  while (!m_Views.IsEmpty()) delete m_Views.RemoveTail();
}

void CLayoutData::CopySettingsFrom(const CLayoutData& s) {
  m_nKind = s.m_nKind;
  m_dSplitX = s.m_dSplitX;
  m_dSplitY = s.m_dSplitY;
  m_bGuiWindowsShown = s.m_bGuiWindowsShown;
  m_nSecondFlag = s.m_nSecondFlag;
}
