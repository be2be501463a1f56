// The sensors of a running simulation: touch sensors and Anchors under the
// mouse, plane, cylinder and sphere drags with their limits, keyboard
// sensors, and the proximity and visibility tests of the viewer.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/ui/cwnd.h"
#include "platform/ui/winmsg.h"
#include "studio/animation/scene_simulator.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/sensors_animation.h"
#include "studio/view/vrml_view.h"

namespace {

// These values are compared with m_nSensorType. The three drag kinds must stay next to each other,
// because IsDragSensor tests the range from kPlane to kSphere.
enum { kTouch = 0, kVisibility = 1, kProximity = 2, kKeyboard = 3, kPlane = 4, kCylinder = 5, kSphere = 6 };

bool IsDragSensor(const CSensor* sensor) {
  return sensor && sensor->m_nSensorType >= kPlane && sensor->m_nSensorType <= kSphere;
}

// Gives null for a null node or one of another kind, so the result of FindSensorForNode, which may
// be an Anchor, can be passed in directly.
CSensor* AsSensorNode(CNode__* node) {
  return node && node->m_nNodeKind == kNodeSensor ? static_cast<CSensor*>(node) : nullptr;
}

bool IsAnchorGroup(CNode__* node) {
  return node && node->m_nNodeKind == kNodeGroup && node->AsGroup()->m_nSubtype == kGroupAnchor;
}

// A matrix here is 12 doubles, with the position in elements 9 to 11. The source comes first, the
// reverse of memcpy.
void CopySensorMatrix(const double* from, double* to) { std::memcpy(to, from, 12 * sizeof(double)); }

double ClampToRange(double value, double low, double high) { return value < low ? low : (value > high ? high : value); }

// The high bit of GetKeyState tells that the key is down; the low bit is the toggle state and is
// masked out.
bool KeyIsDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// The pick function can be replaced through the returned reference. The default one finds nothing
// when there is no live view.
std::function<CNode__*(CSceneSimulator*, int, int)>& CSceneSimulator::PickHook() {
  static std::function<CNode__*(CSceneSimulator*, int, int)> pick = [](CSceneSimulator* sim, int x, int y) {
    CVrmlView* view = sim->LiveView();
    return view ? view->PickNode(nullptr, x, y, nullptr, 0) : nullptr;
  };
  return pick;
}

// The recording's frame size goes before the view's, so that pixel rays fit the recorded picture.
// The fallback of 400 by 300 keeps both results above zero, which matters because callers divide
// by them.
void CSceneSimulator::GetViewSize(int* width, int* height) {
  int w = 400, h = 300;
  if (m_nFrameWidth > 0 && m_nFrameHeight > 0) {
    w = m_nFrameWidth;
    h = m_nFrameHeight;
  } else if (CVrmlView* view = LiveView(); view && view->m_nClientWidth > 0 && view->m_nClientHeight > 0) {
    w = view->m_nClientWidth;
    h = view->m_nClientHeight;
  }
  *width = w;
  *height = h;
}

void CSceneSimulator::GetPixelRay(int x, int y, double* origin, double* direction) {
  int w, h;
  GetViewSize(&w, &h);
  // 45 degrees in radians, used while no viewpoint is current.
  double fov = 0.785398;
  if (m_pCurrentViewpoint && m_pCurrentViewpoint->m_nNodeKind == kNodeViewPoint)
    fov = static_cast<CViewPoint*>(m_pCurrentViewpoint)->m_dFieldOfView;
  double horizontal = fov, vertical = fov;
  FieldOfViewAngles(static_cast<double>(w) / h, fov, 0, &horizontal, &vertical);
  // Maps the pixel's centre to the range -1 to 1, with y turned upwards, and scales it by the half
  // angles. In a width of 400, x = 0 gives -0.9975 and x = 399 gives 0.9975. The camera looks
  // along its negative z axis.
  const double local[3] = {(2.0 * (x + 0.5) / w - 1) * std::tan(horizontal / 2),
                           (1 - 2.0 * (y + 0.5) / h) * std::tan(vertical / 2), -1};
  TransformVector(m_Camera, local, direction);
  NormalizeVector(3, direction);
  for (int i = 0; i < 3; ++i) origin[i] = m_Camera[9 + i];
}

// Creates 12 zeros on first use. The drag kinds use them differently: a plane adds the first three
// as a shift, a cylinder adds element 3 as an angle, and a sphere takes the whole as a matrix.
double* CSceneSimulator::SensorOffset(CSensor* sensor) {
  std::vector<double>& offset = m_SensorOffsets[sensor];
  if (offset.size() != 12) offset.assign(12, 0.0);
  return offset.data();
}

// ---------------------------------------------------------------- finding sensors

CNode__* CSceneSimulator::FindSensorForNode(CNode__* node, bool forClick) {
  if (!node) return nullptr;
  // The search starts from the group that carries the node and checks the children of each
  // ancestor, nearest first. A sensor therefore serves its siblings and whatever lies below them.
  CNode__* carrier = node->m_nNodeKind == kNodeGroup ? node : FindKeyTransformGroup(node);
  if (!carrier) carrier = node;
  int depth = 0;
  // The depth limit ends the walk even if the parent links form a loop.
  for (CNode__* group = carrier->GetParent(); group && depth < 10000; group = group->GetParent(), ++depth) {
    CGroup* g = group->m_nNodeKind == kNodeGroup ? group->AsGroup() : nullptr;
    if (!g) continue;
    for (POSITION pos = g->m_Children.GetHeadPosition(); pos;) {
      auto* child = static_cast<CNode__*>(g->m_Children.GetNext(pos));
      CGroup* transform = child && child->IsTransformGroup() ? child->AsGroup() : nullptr;
      if (!transform || !transform->m_pLinkedNode) continue;
      CNode__* linked = transform->m_pLinkedNode;
      if (CSensor* sensor = AsSensorNode(linked)) {
        const int type = sensor->m_nSensorType;
        // A disabled sensor, or one of a kind the mouse does not drive, is passed over and the
        // search goes on.
        if (sensor->m_bEnabled && (type == kTouch || IsDragSensor(sensor))) return sensor;
      } else if (forClick && IsAnchorGroup(linked)) {
        return linked;
      }
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------- clicks and drags

int CSceneSimulator::OnSensorClick(CNode__* node, int timeMs, CNode__* pressed) {
  CNode__* s = FindSensorForNode(node, true);
  // A click needs the release to find the same sensor or Anchor as the press, so letting go
  // elsewhere cancels it.
  if (!s || s != pressed) return 0;
  if (CSensor* sensor = AsSensorNode(s)) return FireSensorEvent(sensor, timeMs, 0, m_pDocument, 1, nullptr);
  CGroup* anchor = s->AsGroup();
  // Other URLs are the shell's to open; the studio has no shell opener yet.
  if (anchor && !anchor->m_strUrl.IsEmpty() && anchor->m_strUrl[0] == '#')
    GoToViewpointByName(anchor->m_strUrl.Mid(1).GetString());
  return 0;
}

void CSceneSimulator::OnMouseDown(int x, int y, CVrmlView* view) {
  m_PressPoint[0] = x;
  m_PressPoint[1] = y;
  m_MouseAt[0] = x;
  m_MouseAt[1] = y;
  // A press in another view only updates the stored mouse points.
  if (view && view != LiveView()) return;
  const bool examine = m_nDragMode == 3;
  if (!examine && !(m_nSensorFlags & 0x21)) return;
  CNode__* picked = PickHook()(this, x, y);
  if (examine) {
    // The pivot: the picked node's origin (or the world's) in the camera's
    // space.
    double world[12];
    // The identity puts the pivot at the world's origin when nothing was picked.
    SetIdentityMatrix(world);
    if (picked) GetNodeWorldMatrix(picked, world, true, nullptr);
    double inverse[12];
    InvertMatrix(m_Camera, inverse);
    TransformPoint(inverse, world + 9, m_ExaminePivot);
    CopySensorMatrix(m_Camera, m_ExamineCamera);
  }
  if (!(m_nSensorFlags & 0x21) || !picked) return;
  // Kept for OnMouseUp even if it is an Anchor or a touch sensor; only the drag sensors go on from
  // here.
  m_pPressedNode = FindSensorForNode(picked, true);
  CSensor* sensor = AsSensorNode(m_pPressedNode);
  if (!IsDragSensor(sensor)) return;
  m_pActiveDrag = sensor;
  // The sensor's matrix and its inverse are taken once, at the press. The whole drag is then
  // measured in this fixed space, even if the sensor's output moves its own group.
  SetIdentityMatrix(m_DragMatrix);
  GetNodeWorldMatrix(sensor, m_DragMatrix, true, nullptr);
  InvertMatrix(m_DragMatrix, m_DragInverse);
  bool ok = true;
  switch (sensor->m_nSensorType) {
    case kPlane:
      ok = DragPlane(x, y, m_DragStart);
      break;
    case kCylinder:
      // Must be set before DragCylinder runs, which reads it to choose its method. With a disk
      // angle of 0.3, a ray 0.1 radians off the axis selects the disk and one at 0.8 the cylinder.
      m_bDiskMode = GetAxisViewAngle(x, y) < sensor->m_dDiskAngle ? 1 : 0;
      ok = DragCylinder(x, y, &m_dDragStartAngle);
      break;
    default: {
      double* offset = SensorOffset(sensor);
      // A new offset is all zeros and would wipe out the product in UpdateDragOutput, so it
      // becomes the identity first. The first three elements of a rotation have length 1 and pass
      // this test untouched.
      if (VectorLength(3, offset) < 0.1) SetIdentityMatrix(offset);
      double rotation[12];
      DragSphere(x, y, rotation);
      break;
    }
  }
  // Without a valid start point there is no drag, but the pressed node stays set, so the release
  // can still count as a click.
  if (!ok) m_pActiveDrag = nullptr;
}

void CSceneSimulator::OnMouseUp(int x, int y, CVrmlView*) {
  m_MouseAt[0] = x;
  m_MouseAt[1] = y;
  if (m_pPressedNode) {
    if (CNode__* hit = PickHook()(this, x, y))
      if (OnSensorClick(hit, m_nCurrentTime, m_pPressedNode) && m_pDocument) m_pDocument->RedrawAllViews(0);
  }
  // Saves the last output so that the sensor's next drag goes on from there. This must come before
  // m_pActiveDrag is cleared.
  if (m_pActiveDrag && m_pActiveDrag->m_bAutoOffset) CopySensorMatrix(m_LastDragOutput, SensorOffset(m_pActiveDrag));
  m_pPressedNode = nullptr;
  m_pActiveDrag = nullptr;
}

// Only stores the position; UpdateDragOutput works from the latest point, so several moves between
// two updates give one event.
void CSceneSimulator::OnMouseMove(int x, int y, CVrmlView*) {
  m_MouseAt[0] = x;
  m_MouseAt[1] = y;
}

// Meets the pixel's ray with the plane z = 0 of the sensor's space. From (0, 0, 8) along (0.6, 0,
// -0.8), t is 10 and the hit is (6, 0, 0).
bool CSceneSimulator::DragPlane(int x, int y, double* hit) {
  double origin[3], direction[3], o[3], d[3];
  GetPixelRay(x, y, origin, direction);
  TransformPoint(m_DragInverse, origin, o);
  TransformVector(m_DragInverse, direction, d);
  // A ray almost parallel to the plane has no usable hit, and hit is left unwritten.
  if (std::fabs(d[2]) <= 1e-7) return false;
  const double t = -o[2] / d[2];
  for (int i = 0; i < 3; ++i) hit[i] = o[i] + t * d[i];
  return true;
}

double CSceneSimulator::GetAxisViewAngle(int x, int y) {
  double origin[3], direction[3], d[3];
  GetPixelRay(x, y, origin, direction);
  TransformVector(m_DragInverse, direction, d);
  NormalizeVector(3, d);
  // The absolute value makes both directions along the y axis equal, so the angle lies between 0
  // and a right angle. The clamp keeps a rounding error above 1 away from acos, which would return
  // no number.
  return std::acos(ClampToRange(std::fabs(d[1]), 0.0, 1.0));
}

bool CSceneSimulator::DragCylinder(int x, int y, double* angle) {
  // Disk mode takes the angle of the hit on the plane y = 0 around the y axis: 0 on the positive x
  // axis, a quarter turn on the negative z axis.
  if (m_bDiskMode) {
    double origin[3], direction[3], o[3], d[3];
    GetPixelRay(x, y, origin, direction);
    TransformPoint(m_DragInverse, origin, o);
    TransformVector(m_DragInverse, direction, d);
    if (std::fabs(d[1]) <= 1e-7) return false;
    const double t = -o[1] / d[1];
    *angle = std::atan2(-(o[2] + t * d[2]), o[0] + t * d[0]);
    return true;
  }
  int w, h;
  GetViewSize(&w, &h);
  double product[12], m[12];
  // Otherwise the angle follows the mouse's distance from the press point, weighted by how the
  // sensor's axis lies to the camera. With m10 = 0 and m11 = 1, 80 pixels to the right in a width
  // of 400 give 5 * 0.2 = 1 radian. At the press itself the angle is 0.
  MultiplyMatrices(m_DragInverse, m_Camera, product);
  InvertMatrix(product, m);
  const double m10 = m[1], m11 = m[4];
  *angle = 5.0 * (m10 * (y - m_PressPoint[1]) / h + m11 * (x - m_PressPoint[0]) / w);
  return true;
}

void CSceneSimulator::DragSphere(int x, int y, double* rotation) {
  int w, h;
  GetViewSize(&w, &h);
  // The axis in camera space is at right angles to the mouse's path: a sideways move turns around
  // the camera's y axis, an upward or downward one around its x axis.
  double v[3] = {static_cast<double>(y - m_PressPoint[1]) / h, static_cast<double>(x - m_PressPoint[0]) / w, 0};
  const double length = VectorLength(3, v);
  SetIdentityMatrix(rotation);
  // With no movement there is no axis to normalise, so the rotation stays the identity.
  if (length < 1e-12) return;
  NormalizeVector(3, v);
  double product[12], axis[3];
  MultiplyMatrices(m_DragInverse, m_Camera, product);
  TransformVector(product, v, axis);
  // Moving 80 pixels in a width of 400 gives a length of 0.2 and a turn of 1 radian.
  AxisAngleToMatrix(axis, 5.0 * length, rotation);
}

int CSceneSimulator::UpdateDragOutput(int timeMs) {
  CSensor* sensor = m_pActiveDrag;
  if (!sensor) return 0;
  const int x = m_MouseAt[0], y = m_MouseAt[1];
  double* offset = SensorOffset(sensor);
  double output[12] = {};
  double data[4];
  int value;
  switch (sensor->m_nSensorType) {
    case kPlane: {
      double hit[3];
      // When the ray misses, no event is fired and the last output stays valid for OnMouseUp.
      if (!DragPlane(x, y, hit)) return 0;
      // A hit at 3 with the start at 1 and an offset of 2 gives 4; limits of 0 to 3 then bring it
      // to 3. A maximum below the minimum switches the limit off.
      for (int i = 0; i < 3; ++i) output[i] = hit[i] - m_DragStart[i] + offset[i];
      if (sensor->m_bFirstLimit && sensor->m_dFirstMax - sensor->m_dFirstMin > -1e-7)
        output[0] = ClampToRange(output[0], sensor->m_dFirstMin, sensor->m_dFirstMax);
      if (sensor->m_bSecondLimit && sensor->m_dSecondMax - sensor->m_dSecondMin > -1e-7)
        output[1] = ClampToRange(output[1], sensor->m_dSecondMin, sensor->m_dSecondMax);
      std::memcpy(data, output, 3 * sizeof(double));
      value = 3;
      break;
    }
    case kCylinder: {
      double angle;
      if (!DragCylinder(x, y, &angle)) return 0;
      angle = angle - m_dDragStartAngle + offset[3];
      if (sensor->m_bFirstLimit && sensor->m_dFirstMax - sensor->m_dFirstMin > -1e-7)
        angle = ClampToRange(angle, sensor->m_dFirstMin, sensor->m_dFirstMax);
      output[1] = 1;
      // The output is an axis of 0, 1, 0 followed by the angle. Once saved as the offset, its
      // element 3 is the angle that the next drag adds.
      output[3] = angle;
      std::memcpy(data, output, 4 * sizeof(double));
      value = 4;
      break;
    }
    default: {
      double rotation[12];
      DragSphere(x, y, rotation);
      // Joins the rotation saved from earlier drags with the one since the press. The matrix is
      // kept as the output, while the event receives it as axis and angle.
      MultiplyMatrices(offset, rotation, output);
      double axis[3], angle = 0;
      MatrixToAxisAngle(axis, angle, output);
      data[0] = axis[0];
      data[1] = axis[1];
      data[2] = axis[2];
      data[3] = angle;
      value = 4;
      break;
    }
  }
  CopySensorMatrix(output, m_LastDragOutput);
  // Here value is the number of doubles in data: 3 for a shift, 4 for axis and angle.
  return FireSensorEvent(sensor, timeMs, 0, m_pDocument, value, data);
}

// ---------------------------------------------------------------- mouse over

int CSceneSimulator::UpdateMouseOver(int timeMs, int x, int y) {
  CSensor* s = AsSensorNode(FindSensorForNode(PickHook()(this, x, y), false));
  // Events are fired only when the sensor changes, not on each call over the same one.
  if (s == m_pSensorUnderMouse) return 0;
  int r = 0;
  // The sensor being left gets its events before the new one. The event numbers depend on the
  // kind: the first is 4 for a drag sensor and 3 for the others, with 0 on leaving and 1 on
  // entering.
  if (CSensor* previous = m_pSensorUnderMouse) {
    if (IsDragSensor(previous)) {
      r += FireSensorEvent(previous, timeMs, 4, m_pDocument, 0, nullptr);
      r += FireSensorEvent(previous, timeMs, 3, m_pDocument, 0, nullptr);
    } else {
      r += FireSensorEvent(previous, timeMs, 3, m_pDocument, 0, nullptr);
      r += FireSensorEvent(previous, timeMs, 2, m_pDocument, 0, nullptr);
    }
  }
  m_pSensorUnderMouse = s;
  if (!s) return r;
  if (IsDragSensor(s)) {
    r += FireSensorEvent(s, timeMs, 4, m_pDocument, 1, nullptr);
    r += FireSensorEvent(s, timeMs, 2, m_pDocument, 1, nullptr);
  } else {
    r += FireSensorEvent(s, timeMs, 3, m_pDocument, 1, nullptr);
    r += FireSensorEvent(s, timeMs, 1, m_pDocument, 1, nullptr);
  }
  return r;
}

// ---------------------------------------------------------------- the viewer

int CSceneSimulator::TestViewerSensor(CSensor* sensor, int timeMs) {
  if (!sensor || (sensor->m_nSensorType != kVisibility && sensor->m_nSensorType != kProximity)) return 0;
  CGroup* carrier = FindKeyTransformGroup(sensor);
  if (!carrier) return 0;
  double world[12], inverse[12], local[3];
  SetIdentityMatrix(world);
  GetNodeWorldMatrix(carrier, world, true, nullptr);
  InvertMatrix(world, inverse);
  int r = 0;
  bool inside;
  if (sensor->m_nSensorType == kProximity) {
    const double* viewer = m_Camera + 9;
    // The viewer is brought into the carrier's space, where the region is a box around the origin.
    // With a size of 10, a distance of 5 along an axis is still inside and 5.1 is not.
    TransformPoint(inverse, viewer, local);
    inside = true;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(local[i]) > sensor->m_Size[i] / 2) inside = false;
    if (inside) {
      // Position and orientation are sent in world space on each test while the viewer is inside,
      // whereas the enter and leave events below are fired only on a change.
      double position[3] = {viewer[0], viewer[1], viewer[2]};
      r |= FireSensorEvent(sensor, timeMs, 2, m_pDocument, 3, position);
      double orientation[4];
      MatrixToAxisAngle(orientation, orientation[3], m_Camera);
      r |= FireSensorEvent(sensor, timeMs, 3, m_pDocument, 4, orientation);
    }
  } else {
    // The region is visible when its centre lies inside the camera's field
    // of view, widened by the region's half size.
    double cameraInverse[12], centre[3];
    InvertMatrix(m_Camera, cameraInverse);
    TransformPoint(cameraInverse, world + 9, centre);
    int w, h;
    GetViewSize(&w, &h);
    double fov = 0.785398, horizontal, vertical;
    if (m_pCurrentViewpoint && m_pCurrentViewpoint->m_nNodeKind == kNodeViewPoint)
      fov = static_cast<CViewPoint*>(m_pCurrentViewpoint)->m_dFieldOfView;
    FieldOfViewAngles(static_cast<double>(w) / h, fov, 0, &horizontal, &vertical);
    // Half the box's diagonal: a size of 2, 2, 1 has length 3 and so radius 1.5.
    const double radius = VectorLength(3, sensor->m_Size) / 2;
    const double depth = -centre[2];
    // A region partly behind the camera can still count. At depth 10, with a horizontal angle of
    // 90 degrees and radius 1.5, the centre may lie up to 11.5 to either side. Without a live view
    // nothing is visible.
    inside = LiveView() != nullptr && depth + radius > 0 &&
             std::fabs(centre[0]) <= depth * std::tan(horizontal / 2) + radius &&
             std::fabs(centre[1]) <= depth * std::tan(vertical / 2) + radius;
  }
  // m_bActive remembers the last result, so event 0 marks entering and event 1 leaving, once each.
  if (inside && !sensor->m_bActive) {
    sensor->m_bActive = 1;
    r |= FireSensorEvent(sensor, timeMs, 0, m_pDocument, 1, nullptr);
  } else if (!inside && sensor->m_bActive) {
    sensor->m_bActive = 0;
    r |= FireSensorEvent(sensor, timeMs, 1, m_pDocument, 1, nullptr);
  }
  return r;
}

// ---------------------------------------------------------------- keys

int CSceneSimulator::OnKey(bool keyUp, int keyCode, UINT keyFlags, CVrmlView* view) {
  if (!keyUp && (keyFlags & 0x4000)) return 0;  // auto-repeat
  int handled = 0;
  if (keyCode >= 0 && keyCode < 128) {
    // A release whose press was not seen is preceded by a press, so the sensors get both events in
    // order. Key codes outside 0 to 127 are not tracked and go straight to the sensors.
    if (keyUp && !m_KeyDown[keyCode]) handled += FireKeySensors(false, keyCode, keyFlags, view);
    m_KeyDown[keyCode] = keyUp ? 0 : 1;
  }
  return handled + FireKeySensors(keyUp, keyCode, keyFlags, view);
}

int CSceneSimulator::FireKeySensors(bool keyUp, int keyCode, UINT, CVrmlView*) {
  const bool shift = KeyIsDown(VK_SHIFT), control = KeyIsDown(VK_CONTROL), alt = KeyIsDown(VK_MENU);
  int count = 0;
  for (POSITION pos = m_KeyboardSensors.GetHeadPosition(); pos;) {
    auto* sensor = static_cast<CSensor*>(m_KeyboardSensors.GetNext(pos));
    if (!sensor->m_bEnabled) continue;
    const int key = sensor->GetVirtualKey();
    // A negative key matches any key.
    if (key >= 0 && key != keyCode) continue;
    const int bits = sensor->m_nModifierKeys;
    // The modifiers must match exactly: bits 4 + 8 need Shift and Control down and Alt up.
    if (((bits & 4) != 0) != shift || ((bits & 8) != 0) != control || ((bits & 16) != 0) != alt) continue;
    const int r = FireSensorEvent(sensor, m_nCurrentTime, keyUp ? 1 : 0, m_pDocument, 1, nullptr);
    // A redraw is requested only if the event had a result, but the sensor is counted as handled
    // either way.
    if (r) m_bKeyRedrawRequest = 1;
    ++count;
  }
  return count;
}
