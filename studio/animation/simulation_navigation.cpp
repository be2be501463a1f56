// Moving through the simulated world: the simulation camera with its 2 s
// transitions, the Walk, Slide, Look and Examine drags, the viewpoint list
// and its menu, Straighten, and the headlight of the bound navigation info.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/menu.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/vrml_view.h"

namespace {

// World units per update for each pixel between the press and the mouse, indexed by m_nSpeed.
constexpr double kSpeedFactors[5] = {0.01, 0.033, 0.1, 0.3, 1.0};
constexpr double kTurnPerPixel = 0.0002;
constexpr double kExaminePerPixel = 0.007;
constexpr UINT kShiftFlag = 0x0004;
constexpr UINT kControlFlag = 0x0008;
constexpr double kNavPi = 3.14159265358979323846;

void SetNavIdentity(double* m) { SetIdentityMatrix(m); }

// A matrix is 12 doubles: three axes of three values each, then the translation in 9 to 11.
void CopyNavMatrix(const double* from, double* to) { std::memcpy(to, from, 12 * sizeof(double)); }

// a := a . b (b in a's local frame).
void AppendLocal(double* a, const double* b) {
  // The product goes through a temporary because a is both an input and the result.
  double out[12];
  MultiplyMatrices(a, b, out);
  CopyNavMatrix(out, a);
}

void AxisRotation(double x, double y, double z, double angle, double* out) {
  const double axis[3] = {x, y, z};
  AxisAngleToMatrix(axis, angle, out);
}

}  // namespace

void CSceneSimulator::GetViewpointMatrix(CNode__* viewpoint, double* out) {
  SetNavIdentity(out);
  if (viewpoint) GetNodeWorldMatrix(viewpoint, out, true, nullptr);
}

// Keeps the camera equal to m_ViewpointMatrix times m_UserOffset. A viewpoint takes precedence
// over an offset; with neither, the call just advances a running transition or drag. A time of 0
// means the current simulation time.
void CSceneSimulator::UpdateCamera(int timeMs, CNode__* viewpoint, const double* offset, bool immediate) {
  const int t = timeMs == 0 ? m_nCurrentTime : timeMs;
  // 1. A new viewpoint.
  if (viewpoint && m_pCurrentViewpoint) {
    auto* next = static_cast<CViewPoint*>(viewpoint);
    auto* current = static_cast<CViewPoint*>(m_pCurrentViewpoint);
    int jump;
    if (!immediate) {
      // The offset of the viewpoint being left is stored under its node, so an immediate return to
      // it can restore the user's navigation.
      m_StoredOffsets[m_pCurrentViewpoint].assign(m_UserOffset, m_UserOffset + 12);
      jump = next->m_bJump;
    } else {
      // An immediate change goes by the jump flag of the viewpoint being left, any other change by
      // that of the one being entered.
      jump = current->m_bJump;
    }
    double target[12];
    GetViewpointMatrix(viewpoint, target);
    if (!jump) {
      // The camera stays where it is.
      double inverse[12], product[12];
      // The new offset is inverse(target) times the old camera, so target times offset gives the
      // old camera again. With the camera at x 3 and the target at x 10, both unrotated, the
      // offset becomes x -7.
      InvertMatrix(target, inverse);
      MultiplyMatrices3(inverse, m_ViewpointMatrix, m_UserOffset, product);
      CopyNavMatrix(product, m_UserOffset);
      CopyNavMatrix(target, m_ViewpointMatrix);
      m_nTransition = 0;
    } else if (!immediate) {
      m_nTransition = 1;
      m_nTransitionStart = t;
      CopyNavMatrix(m_Camera, m_TransitionFrom);
      CopyNavMatrix(target, m_TransitionTo);
      // The blend starts from the whole camera, user offset included. The offset must then become
      // identity, or it would be applied twice and the picture would leap.
      CopyNavMatrix(m_Camera, m_ViewpointMatrix);
      SetNavIdentity(m_UserOffset);
    } else {
      auto stored = m_StoredOffsets.find(viewpoint);
      if (stored != m_StoredOffsets.end() && stored->second.size() == 12)
        CopyNavMatrix(stored->second.data(), m_UserOffset);
      else
        SetNavIdentity(m_UserOffset);
      CopyNavMatrix(target, m_ViewpointMatrix);
      m_nTransition = 0;
    }
    m_pCurrentViewpoint = viewpoint;
  } else if (viewpoint) {
    // The first viewpoint has nothing to move from, so it is taken at once.
    GetViewpointMatrix(viewpoint, m_ViewpointMatrix);
    SetNavIdentity(m_UserOffset);
    m_pCurrentViewpoint = viewpoint;
  } else if (offset) {
    // 2. A move of the user offset.
    m_nTransition = 2;
    // The viewpoint matrix stays fixed here; just the user offset is blended, which transition 2
    // selects below.
    m_nTransitionStart = t;
    CopyNavMatrix(m_UserOffset, m_TransitionFrom);
    CopyNavMatrix(offset, m_TransitionTo);
  }

  // 3. A transition runs for 2 s.
  if (m_nTransition) {
    // The factor turns milliseconds into a share of 2000 ms: 500 ms gives 0.25. A time before the
    // start counts as the start.
    double k = (t - m_nTransitionStart) * 0.0005;
    if (k < 0) k = 0;
    double* target = m_nTransition == 1 ? m_ViewpointMatrix : m_UserOffset;
    if (k > 1) {
      CopyNavMatrix(m_TransitionTo, target);
      m_nTransition = 0;
    } else {
      for (int i = 0; i < 12; ++i) target[i] = k * m_TransitionTo[i] + (1 - k) * m_TransitionFrom[i];
      // Blending two rotations element by element does not give a rotation, so the axes are made
      // perpendicular and of unit length again.
      OrthonormalizeMatrix(target);
    }
  }

  // 4. Navigation drags.
  if (!m_pActiveDrag && m_bNavigating && m_nTransition != 2) {
    const int dx = m_NavigationMouse[0] - m_NavigationPress[0];
    const int dy = m_NavigationMouse[1] - m_NavigationPress[1];
    const double s = kSpeedFactors[std::clamp(m_nSpeed, 0, 4)];
    // A zoom factor near zero counts as 1, which keeps the divisions below finite.
    const double zoom = std::fabs(m_dZoomFactor) > 1e-9 ? m_dZoomFactor : 1.0;
    int mode = m_nDragMode;
    // Control wins over Alt and Shift. The keys override the mode for this update alone;
    // m_nDragMode is kept.
    if (m_nNavigationKeys & kControlFlag)
      mode = 2;
    else if (m_bNavigationAlt || (m_nNavigationKeys & kShiftFlag))
      mode = 1;
    double motion[12];
    SetNavIdentity(motion);
    // Walk, Slide and Look add their motion at each update, so a mouse held away from the press
    // point keeps the camera moving. Examine sets the offset from the total drag instead and
    // clears this flag.
    bool rate = true;
    switch (mode) {
      case 0: {  // Walk
        AxisRotation(0, 1, 0, dx * kTurnPerPixel, motion);
        // With dy 20, speed 2 and zoom 1, each update moves the camera by -2 along its own z axis.
        motion[11] = -dy * s / zoom;
        break;
      }
      case 1:  // Slide
        motion[9] = -dx * s / zoom;
        motion[10] = dy * s / zoom;
        break;
      case 2: {  // Look
        double rx[12], ry[12];
        AxisRotation(1, 0, 0, dy * kTurnPerPixel, rx);
        AxisRotation(0, 1, 0, dx * kTurnPerPixel, ry);
        MultiplyMatrices(rx, ry, motion);
        break;
      }
      default: {  // Examine: the remembered camera turned about the pivot
        rate = false;
        // The drag gives both the axis and, by its length, the angle: 100 pixels sideways turn 0.7
        // radians about y. Without a drag there is no axis to normalise, so the turn stays
        // identity.
        const double v[3] = {dy * kExaminePerPixel, dx * kExaminePerPixel, 0};
        const double angle = std::sqrt(v[0] * v[0] + v[1] * v[1]);
        double turn[12], shift[12], back[12], about[12], rotated[12];
        SetNavIdentity(turn);
        if (angle > 1e-12) AxisAngleToMatrix(v, angle, turn);
        SetNavIdentity(shift);
        SetNavIdentity(back);
        for (int i = 0; i < 3; ++i) {
          shift[9 + i] = m_ExaminePivot[i];
          back[9 + i] = -m_ExaminePivot[i];
        }
        // Read from the right: the pivot goes to the origin, the turn is made, and the pivot goes
        // back. The product is applied in the local frame of the remembered camera, so the pivot
        // must be in that frame too.
        MultiplyMatrices3(shift, turn, back, about);
        MultiplyMatrices(m_ExamineCamera, about, rotated);
        double inverse[12];
        InvertMatrix(m_ViewpointMatrix, inverse);
        MultiplyMatrices(inverse, rotated, m_UserOffset);
        break;
      }
    }
    if (rate) AppendLocal(m_UserOffset, motion);
    // The cursor shows the direction of the drag.
    double a = std::atan2(static_cast<double>(dy), -static_cast<double>(dx == 0 ? 1 : dx)) + kNavPi / 16;
    if (a < 0) a += 2 * kNavPi;
    m_nDirectionCursor = std::clamp(static_cast<int>(a * 16 / (2 * kNavPi)), 0, 15);
  }

  // 5. The camera, the viewer position and the view's matrices.
  MultiplyMatrices(m_ViewpointMatrix, m_UserOffset, m_Camera);
  if (m_pDocument)
    for (int i = 0; i < 3; ++i) m_pDocument->m_ViewerPosition[i] = m_Camera[9 + i];
  if (CVrmlView* view = LiveView()) {
    double inverse[12];
    // The view needs the world seen from the camera, which is the inverse of the camera's place in
    // the world.
    InvertMatrix(m_Camera, inverse);
    CopyNavMatrix(inverse, view->m_viewMatrix);
    for (int i = 0; i < 3; ++i) view->m_eye[i] = m_Camera[9 + i];
    CopyNavMatrix(m_Camera, view->m_simCamera);
    view->m_bSimulationCamera = 1;
  }
}

// The first viewpoint that matches the index, the node or the name is taken. When none does, the
// default viewpoint is used and the current index becomes -1.
void CSceneSimulator::GoToViewpoint(int index, CNode__* node, bool immediate, const char* name) {
  int i = 0;
  CNode__* found = nullptr;
  for (POSITION pos = m_Viewpoints.GetHeadPosition(); pos; ++i) {
    auto* vp = static_cast<CNode__*>(m_Viewpoints.GetNext(pos));
    if ((index >= 0 && i == index) || (node && vp == node) || (name && vp->m_strDefName == name)) {
      found = vp;
      break;
    }
  }
  if (!found) {
    found = m_pDefaultViewpoint;
    i = -1;
  }
  UpdateCamera(0, found, nullptr, immediate);
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
  m_nCurrentViewpoint = i;
}

void CSceneSimulator::GoToViewpointByName(const char* name) { GoToViewpoint(-1, nullptr, false, name ? name : ""); }

void CSceneSimulator::NextViewpoint(int delta) {
  const int count = static_cast<int>(m_Viewpoints.GetCount());
  int index = m_nCurrentViewpoint + delta;
  // The list wraps round: of 4 viewpoints, next from 3 gives 0 and previous from 0 gives 3.
  if (index < 0) index = count - 1;
  if (index >= count) index = 0;
  if (delta == 0 && index >= 0) {
    // Back to the viewpoint itself: the user's navigation is dropped.
    POSITION at = m_Viewpoints.FindIndex(index);
    // The stored offset goes too, or a later immediate return would bring the dropped navigation
    // back.
    if (at) m_StoredOffsets.erase(static_cast<CNode__*>(m_Viewpoints.GetAt(at)));
    if (at && m_Viewpoints.GetAt(at) == m_pCurrentViewpoint) {
      double identity[12];
      SetNavIdentity(identity);
      // The viewpoint is already current, so its offset glides to identity over the 2 s
      // transition.
      UpdateCamera(0, nullptr, identity, false);
      if (m_pDocument) m_pDocument->RedrawAllViews(0);
      return;
    }
  }
  GoToViewpoint(index, nullptr, false, nullptr);
}

void CSceneSimulator::Straighten() {
  const double up[3] = {0, 1, 0};
  // The camera's z axis is levelled by two cross products, and the position is kept. A z axis of
  // (0, 0.6, 0.8) gives side (1, 0, 0) and then (0, 0, 1).
  double view[3] = {m_Camera[6], m_Camera[7], m_Camera[8]};
  double side[3];
  CrossProduct(up, view, side);
  if (VectorLength(3, side) < 1e-9) return;  // looking straight up or down: no horizon to align to
  NormalizeVector(3, side);
  CrossProduct(side, up, view);
  NormalizeVector(3, view);
  double straight[12];
  for (int i = 0; i < 3; ++i) {
    straight[i] = side[i];
    straight[3 + i] = up[i];
    straight[6 + i] = view[i];
    straight[9 + i] = m_Camera[9 + i];
  }
  double inverse[12], offset[12];
  // UpdateCamera takes an offset from the viewpoint, so the viewpoint matrix is divided out of the
  // levelled camera.
  InvertMatrix(m_ViewpointMatrix, inverse);
  MultiplyMatrices(inverse, straight, offset);
  UpdateCamera(0, nullptr, offset, false);
  if (m_pDocument) m_pDocument->RedrawAllViews(0);
}

void CSceneSimulator::SetDragMode(int mode) {
  // A mode out of range is ignored and the old one kept.
  if (mode >= 0 && mode <= 3) m_nDragMode = mode;
}

void CSceneSimulator::SetSpeed(int speed) {
  if (speed >= 0 && speed <= 4) m_nSpeed = speed;
}

void CSceneSimulator::FillViewpointMenu(CMenu* menu) {
  if (!menu || m_Viewpoints.IsEmpty()) return;
  CMenu* first = menu->GetSubMenu(0);
  CMenu* target = first ? first->GetSubMenu(0) : nullptr;
  if (!target) return;
  UINT id = 35000;
  for (POSITION pos = m_Viewpoints.GetHeadPosition(); pos; ++id) {
    auto* vp = static_cast<CViewPoint*>(m_Viewpoints.GetNext(pos));
    const CString text = vp->GetDescription();
    // The submenu's existing first item is overwritten by the first viewpoint; the others are
    // appended. Each id is 35000 plus the position in the list.
    if (id == 35000)
      target->ModifyMenu(0, MF_BYPOSITION | MF_STRING, id, text.GetString());
    else
      target->AppendMenu(MF_STRING, id, text.GetString());
  }
}

void CSceneSimulator::BeginNavigationDrag(int x, int y, UINT keyFlags, bool alt) {
  m_bNavigating = 1;
  // Examine turns the camera of the press (its pivot was taken there).
  std::memcpy(m_ExamineCamera, m_Camera, sizeof m_ExamineCamera);
  // Press and mouse start equal, so the drag has no length and causes no motion until the mouse
  // moves.
  m_NavigationPress[0] = m_NavigationMouse[0] = x;
  m_NavigationPress[1] = m_NavigationMouse[1] = y;
  m_nNavigationKeys = keyFlags;
  m_bNavigationAlt = alt ? 1 : 0;
}

void CSceneSimulator::MoveNavigationDrag(int x, int y, UINT keyFlags, bool alt) {
  if (!m_bNavigating) return;
  m_NavigationMouse[0] = x;
  m_NavigationMouse[1] = y;
  m_nNavigationKeys = keyFlags;
  m_bNavigationAlt = alt ? 1 : 0;
}

void CSceneSimulator::EndNavigationDrag() { m_bNavigating = 0; }

// A state the user has toggled takes precedence over the node's own field.
int CSceneSimulator::GetHeadlightState(CNode__* navigationInfo) {
  if (!navigationInfo) return 0;
  auto found = m_HeadlightStates.find(navigationInfo);
  if (found != m_HeadlightStates.end()) return found->second;
  return static_cast<CNavInfo*>(navigationInfo)->m_bHeadlight;
}

void CSceneSimulator::ToggleHeadlight() {
  CVrmlView* view = LiveView();
  CNode__* info = GetBoundNavigationInfo();
  if (!view || !info) return;
  // The toggle is kept in the map by node, so the scene's navigation info is not changed by the
  // simulation.
  m_HeadlightStates[info] = GetHeadlightState(info) ? 0 : 1;
  view->InvalidateLights();
  view->Invalidate();
}
