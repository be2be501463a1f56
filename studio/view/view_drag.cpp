// Node drags of the 3-D view: every mouse move of a node gesture runs one
// step that turns the offset since the press into a new translation,
// rotation, scale, centre, primitive size or texture transform, written
// through the scene model's setters; the release runs the commit step. Also
// the mouse rotation of the view itself and the widget axis geometry that
// constrained drags measure with.
#include <cmath>
#include <cstring>

#include "studio/document/document_panels.h"
#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/extrusion.h"
#include "studio/scene/geometry.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/shell/studio_app.h"
#include "studio/view/vrml_view.h"

namespace {

// WidgetAxisAngle differences are brought within this half turn of the previous step's angle, in
// steps of the full turn below.
constexpr double kDragHalfTurn = 3.14159265359;
constexpr double kDragFullTurn = 6.28318530718;
// Rotation-lock bits of a Transform's constraint mask: about x, y, z.
constexpr int kDragRotationLocks[3] = {8, 0x10, 0x20};

// Gives null for a null node and for other node kinds; DragStep does nothing for such a target.
CGroup* DragTargetGroup(CNode__* node) { return node && node->m_nNodeKind == kNodeGroup ? node->AsGroup() : nullptr; }

// The geometry of the shape that a Transform carries, or null.
CNode__* DragCarriedGeometry(CGroup* group) {
  // The kind test must come before the cast, since the linked node may be of another kind.
  CNode__* linked = group ? group->m_pLinkedNode : nullptr;
  if (!linked || linked->m_nNodeKind != kNodeShape) return nullptr;
  return static_cast<CShape*>(linked)->m_pGeometry;
}

// Returns the shape even when it has no geometry, so a caller that depends on geometry has to test
// m_pGeometry itself.
CShape* DragCarriedShape(CGroup* group) {
  CNode__* linked = group ? group->m_pLinkedNode : nullptr;
  return linked && linked->m_nNodeKind == kNodeShape ? static_cast<CShape*>(linked) : nullptr;
}

// The world matrix of the node's parent (identity at the top).
void DragParentWorldMatrix(CNode__* node, double* out) {
  // The identity is written first and stays in place when the node is null or has no parent.
  SetIdentityMatrix(out);
  if (CNode__* parent = node ? node->GetParent() : nullptr) GetNodeWorldMatrix(parent, out, true, nullptr);
}

// The vector carried by the inverse of the matrix (its linear part).
void DragInverseVector(const double* m, const double* v, double* out) {
  double inverse[12];
  InvertMatrix(m, inverse);
  TransformVector(inverse, v, out);
}

// Rounds to the nearest multiple of the spacing, halves away from zero.
double SnapToSpacing(double c, double spacing) {
  // With a spacing of 0.5, 0.75 gives q = 1.5 and becomes 1.0, and -0.75 becomes -1.0. The spacing
  // must not be zero; DragStep checks that before it snaps.
  const double q = c / spacing;
  return (q > 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5)) * spacing;
}

}  // namespace

// ---------------------------------------------------------------- drag amount

double CVrmlView::GetDragAmount(int x, int y, double* fx, double* fy) {
  RECT rc;
  GetViewClientRect(&rc);
  // Offsets are fractions of width plus height, so a gesture has the same effect in a small and a
  // large window. In an 800 by 600 client area, 70 pixels to the right give 0.05. Right and down
  // count as positive, and equal moves right and up cancel in the returned sum.
  double span = (rc.right - rc.left) + (rc.bottom - rc.top);
  if (span <= 0) span = 1;
  const double ax = (x - m_ptPress.x) / span, ay = (y - m_ptPress.y) / span;
  if (fx) *fx = ax;
  if (fy) *fy = ay;
  return ax + ay;
}

// Finds the target's local axis along which the mouse has moved most since the press, by
// projecting the world-space drag onto the three axes. Without a target the world axes serve.
int CVrmlView::PickScaleAxis(int x, int y) {
  CNode__* target = m_pDragTarget;
  double here[3], drag[3], world[12];
  ScreenToWorld(x, y, here, target);
  for (int i = 0; i < 3; ++i) drag[i] = here[i] - m_pressWorld[i];
  if (target)
    GetNodeWorldMatrix(target, world, true, nullptr);
  else
    SetIdentityMatrix(world);
  int best = 0;
  double largest = -1;
  for (int k = 0; k < 3; ++k) {
    // The axes are made unit first, so that an axis stretched by the node's scale does not win
    // because of its length.
    double axis[3] = {world[3 * k], world[3 * k + 1], world[3 * k + 2]};
    NormalizeVector(3, axis);
    const double dot = std::fabs(DotProduct(3, axis, drag));
    // The strict comparison gives ties to the lower axis; with no movement at all the result is
    // axis 0.
    if (dot > largest) {
      largest = dot;
      best = k;
    }
  }
  return best;
}

// ---------------------------------------------------------------- widget axis geometry

double CVrmlView::WidgetAxisCoordinate(const double* frame, int k, const double* point, const double* direction) {
  // The position along axis k comes from the two planes through the frame's origin whose normals
  // are the other two axes, as both planes contain axis k. For k = 0 these are the planes normal
  // to axes 1 and 2.
  const int a = (k + 1) % 3, b = (k + 2) % 3;
  double inverse[12];
  InvertMatrix(frame, inverse);
  const double* origin = frame + 9;
  double hitA[3], hitB[3], q[3];
  const bool onB = IntersectLineWithPlane(origin, frame + 3 * b, point, direction, hitB);
  const bool onA = IntersectLineWithPlane(origin, frame + 3 * a, point, direction, hitA);
  // A ray that meets neither plane gives 1, which passes the near-zero tests that the scale drag
  // makes on its coordinates.
  if (!onA && !onB) return 1.0;
  double hit[3];
  // With two hits their midpoint is used, with one hit that one; the inverse frame then turns it
  // into frame coordinates.
  for (int i = 0; i < 3; ++i) hit[i] = onA && onB ? (hitA[i] + hitB[i]) * 0.5 : onA ? hitA[i] : hitB[i];
  TransformPoint(inverse, hit, q);
  return q[k];
}

double CVrmlView::WidgetAxisAngle(const double* frame, int k, const double* point, const double* direction,
                                  BYTE* fallback) {
  // For a turn about axis k, a and b follow it in cyclic order, so the angle counts from a towards
  // b. For k = 2 that is from x towards y.
  const int a = (k + 1) % 3, b = (k + 2) % 3;
  double inverse[12];
  InvertMatrix(frame, inverse);
  const double* origin = frame + 9;
  double axis[3] = {frame[3 * k], frame[3 * k + 1], frame[3 * k + 2]};
  NormalizeVector(3, axis);
  double hit[3], q[3];
  // With a unit ray direction, a dot product below 0.15 means that the ray runs less than about
  // 8.6 degrees off the ring's plane, where small mouse moves would shift the hit point a long
  // way.
  if (!*fallback && std::fabs(DotProduct(3, axis, direction)) >= 0.15 &&
      IntersectLineWithPlane(origin, frame + 3 * k, point, direction, hit)) {
    TransformPoint(inverse, hit, q);
    // At the ring's centre no direction is defined, so the angle is taken as 0.
    if (std::fabs(q[a]) < 1e-7 && std::fabs(q[b]) < 1e-7) return 0;
    return std::atan2(q[b], q[a]);
  }
  // Seen edge on, the ring's plane gives no angle: the drag measures across
  // the plane that faces the eye best, for the rest of the gesture.
  *fallback = 1;
  double axisA[3] = {frame[3 * a], frame[3 * a + 1], frame[3 * a + 2]};
  double axisB[3] = {frame[3 * b], frame[3 * b + 1], frame[3 * b + 2]};
  NormalizeVector(3, axisA);
  NormalizeVector(3, axisB);
  // The plane whose normal is closer to the ray direction is the one seen more nearly face on,
  // which gives the steadier hit point.
  const bool normalIsB = std::fabs(DotProduct(3, axisB, direction)) >= std::fabs(DotProduct(3, axisA, direction));
  if (!IntersectLineWithPlane(origin, normalIsB ? frame + 3 * b : frame + 3 * a, point, direction, hit)) return 0;
  TransformPoint(inverse, hit, q);
  const double v = q[normalIsB ? a : b];
  // Within the unit radius the offset is read as the sine of the angle. Beyond it the angle goes
  // on linearly at a quarter turn per unit, which joins without a jump, since both give 1.5708 at
  // 1, and keeps asin within its domain.
  double angle = std::fabs(v) >= 1 ? v * 1.570796326795 : std::asin(v);
  return normalIsB ? -angle : angle;
}

// ---------------------------------------------------------------- press values

void CVrmlView::SaveDragPressValues(CNode__* target) {
  CGroup* group = DragTargetGroup(target);
  // Both resets come before the group test, so that a new gesture does not take over the fallback
  // or the unwound angle of the last one.
  m_bWidgetAngleFallback = 0;
  if (CVrmlDoc* document = GetDocument()) document->m_dWidgetDragAngle = 0;
  if (!group) return;
  // DragStep computes its results from these press values and not from the previous step, so
  // rounding does not add up over a long drag.
  group->GetTransformRecord(m_savedTransform);
  for (int k = 0; k < 12; ++k) m_savedTargetMatrix[k] = group->m_Matrix[k];
  // The frame that constrained drags measure in: the edit frame of the
  // grabbed tool, its axes made unit.
  CVrmlDoc* doc = GetDocument();
  // The tool number follows the interaction mode: 1 for mode 4, 2 for modes 26 and 27, and 0 for
  // the others.
  const int tool = m_nInteractionMode == 4 ? 1 : (m_nInteractionMode == 26 || m_nInteractionMode == 27) ? 2 : 0;
  // The frame belongs to the document's current node, which need not be the dragged group; the
  // target stands in when there is no current node.
  CNode__* edited = doc && doc->m_pCurrentNode ? doc->m_pCurrentNode : target;
  SetIdentityMatrix(m_widgetFrame);
  if (doc) doc->GetEditFrame(m_widgetFrame, edited, tool, false);
  // The origin is set aside and written back, so that the frame keeps its place whatever the
  // orthonormalization does to the last three elements.
  double origin[3];
  CopyVector(3, m_widgetFrame + 9, origin);
  OrthonormalizeMatrix(m_widgetFrame);
  CopyVector(3, origin, m_widgetFrame + 9);
  CNode__* geometry = DragCarriedGeometry(group);
  // The meaning of the slots depends on the geometry: a box stores its three sides, a cylinder or
  // cone its height and then its radius, and a sphere or extrusion one value in slot 0. The size
  // modes of DragStep read them in the same layout.
  m_pressSize[0] = m_pressSize[1] = m_pressSize[2] = 0;
  if (geometry) switch (geometry->m_nNodeKind) {
      case kNodeBox: CopyVector(3, static_cast<CBox*>(geometry)->m_size, m_pressSize); break;
      case kNodeCylinder:
        m_pressSize[0] = static_cast<CCylinder*>(geometry)->m_height;
        m_pressSize[1] = static_cast<CCylinder*>(geometry)->m_radius;
        break;
      case kNodeCone:
        m_pressSize[0] = static_cast<CCone*>(geometry)->m_height;
        m_pressSize[1] = static_cast<CCone*>(geometry)->m_radius;
        break;
      case kNodeSphere: m_pressSize[0] = static_cast<CSphere*>(geometry)->m_radius; break;
      case kNodeExtrusion: m_pressSize[0] = static_cast<CExtrusion*>(geometry)->m_depth; break;
      default: break;
    }
  if (CShape* shape = DragCarriedShape(group)) {
    if (CTextureTransform* texture = shape->GetShapeTextureTransform()) {
      // The slots are scale in 0 and 1, rotation in 2, centre in 3 and 4, and translation in 5 and
      // 6. The texture modes of DragStep index them by these numbers.
      m_pressTexture[0] = texture->m_Scale[0];
      m_pressTexture[1] = texture->m_Scale[1];
      m_pressTexture[2] = texture->m_dRotation;
      m_pressTexture[3] = texture->m_Center[0];
      m_pressTexture[4] = texture->m_Center[1];
      m_pressTexture[5] = texture->m_Translation[0];
      m_pressTexture[6] = texture->m_Translation[1];
    }
  }
}

// ---------------------------------------------------------------- the drag step

void CVrmlView::DragStep(int x, int y, bool begin, bool commit, bool copy) {
  CVrmlDoc* doc = GetDocument();
  CGroup* target = DragTargetGroup(m_pDragTarget);
  // One step has three stages: the interaction mode picks the values to compute from the press
  // values, the shared part below writes the transform and reports the change, and a commit may
  // then turn the move into a copy. A target that is not a group ends the step before anything is
  // pushed or saved.
  if (!doc || !target) return;
  if (begin) SaveDragPressValues(target);
  // The pushed context has to be given back on each way out, which is why the texture modes
  // release it themselves before they return.
  CViewData* context = PushDrawContext(target->GetParent(), 1);

  double fx = 0, fy = 0;
  const double d = GetDragAmount(x, y, &fx, &fy);
  const int part = doc->m_nGrabbedWidgetPart, widgetAxis = doc->m_nGrabbedWidgetAxis;
  // A commit step keeps the constraint of the last move, so letting go of the letter key just
  // before the mouse button does not change the result. A grabbed widget part takes precedence
  // over the X, Y and Z keys.
  if (!commit) {
    if (part >= 0) {
      m_bConstrainX = widgetAxis == 0;
      m_bConstrainY = widgetAxis == 1;
      m_bConstrainZ = widgetAxis == 2;
    } else {
      m_bConstrainX = IsLetterKeyDown('X');
      m_bConstrainY = IsLetterKeyDown('Y');
      m_bConstrainZ = IsLetterKeyDown('Z');
    }
  }
  // If several keys are down, X goes before Y and Y before Z; -1 stands for a free drag.
  const int constraint = m_bConstrainX ? 0 : m_bConstrainY ? 1 : m_bConstrainZ ? 2 : -1;
  const bool shift = (m_nMouseKeyFlags & MK_SHIFT) != 0;
  const bool ctrl = (m_nMouseKeyFlags & MK_CONTROL) != 0;
  const bool sheetOpen = doc->m_pPanels && doc->m_pPanels->HasPropertySheet();
  // Without a property sheet to clear it, scaling stays uniform.
  const bool uniformLocked = !sheetOpen;

  RECT rc;
  GetViewClientRect(&rc);
  double span = (rc.right - rc.left) + (rc.bottom - rc.top);
  if (span <= 0) span = 1;

  double parentWorld[12];
  DragParentWorldMatrix(target, parentWorld);
  // The saved record holds translation, centre and scale with three numbers apiece, followed by
  // the rotation as axis and angle, 13 numbers in all.
  const double* pressTranslation = m_savedTransform;
  const double* pressCenter = m_savedTransform + 3;
  const double* pressScale = m_savedTransform + 6;
  const double* pressRotation = m_savedTransform + 9;
  double pressRotationMatrix[12];
  RotationToMatrix(pressRotation, pressRotationMatrix);

  double newTranslation[3], newCenter[3], newScale[3], newRotation[4];
  // A pointer stays null for a component that this gesture does not compute. If all four stay
  // null, the transform is not written.
  const double* setTranslation = nullptr;
  const double* setCenter = nullptr;
  const double* setScale = nullptr;
  const double* setRotation = nullptr;
  double rotationMatrix[12];
  bool rotated = false;
  const int mode = m_nInteractionMode;

  // Makes the two rays that constrained drags compare, one through the press pixel and one through
  // the current pixel.
  auto rays = [&](double* p0, double* d0, double* p1, double* d1) {
    PixelToRay(m_ptPress.x, m_ptPress.y, p0, d0, target);
    PixelToRay(x, y, p1, d1, target);
  };
  // The turn multiplies from the left, so it acts after the press rotation, and its axis has to be
  // given in the parent's space.
  auto turn = [&](const double* axis, double angle) {
    double r[12];
    AxisAngleToMatrix(axis, angle, r);
    MultiplyMatrices(r, pressRotationMatrix, rotationMatrix);
    rotated = true;
  };

  switch (mode) {
    case 4: {
      m_nRotateSubMode = 0;
      double viewParent[12];
      // Leads from the parent's space to view space. Scale and translation are removed because
      // only directions are carried through it here.
      MultiplyMatrices(m_viewMatrix, parentWorld, viewParent);
      OrthonormalizeMatrix(viewParent);
      viewParent[9] = viewParent[10] = viewParent[11] = 0;
      const int locks = target->m_nConstraintMask & (8 | 0x10 | 0x20);
      // Ctrl turns about the viewing direction: a drag amount of 0.1 gives 0.5 radians.
      if (ctrl) {
        m_nRotateSubMode = 1;
        const double viewZ[3] = {0, 0, 1};
        double axis[3];
        DragInverseVector(viewParent, viewZ, axis);
        turn(axis, 5 * d);
      } else if (constraint < 0) {
        // At 12 radians per span, 100 pixels in an 800 by 600 client area turn the node by about
        // 0.86 radians.
        double ax = (x - m_ptPress.x) * 12 / span, ay = (y - m_ptPress.y) * 12 / span;
        if (shift) {
          // Shift keeps the larger of the two components, so the node turns about one screen axis
          // alone.
          if (std::fabs(ay) < std::fabs(ax)) {
            ay = 0;
            m_nRotateSubMode = 3;
          } else {
            ax = 0;
            m_nRotateSubMode = 2;
          }
        }
        const double angle = std::sqrt(ax * ax + ay * ay);
        // The components are swapped on purpose: a horizontal move turns about the view's vertical
        // axis, and a vertical move about its horizontal one.
        const double viewAxis[3] = {ay, ax, 0};
        // freeAxis ends up as the last axis without a lock, so it is unambiguous only with two
        // locks, the one case that uses it.
        int lockCount = 0, freeAxis = 2;
        for (int k = 0; k < 3; ++k) {
          if (locks & kDragRotationLocks[k])
            ++lockCount;
          else
            freeAxis = k;
        }
        if (lockCount == 0) {
          double axis[3];
          DragInverseVector(viewParent, viewAxis, axis);
          if (angle > 1e-12) turn(axis, angle);
        } else if (lockCount == 1) {
          // With one lock, the axis is first expressed in the node's own axes as they stood at the
          // press. There the locked component is dropped, and the rest is carried back to the
          // parent's space. If nothing is left, the drag lies wholly along the locked axis and no
          // turn is made.
          double own[12], local[3], axis[3];
          MultiplyMatrices(viewParent, pressRotationMatrix, own);
          OrthonormalizeMatrix(own);
          DragInverseVector(own, viewAxis, local);
          for (int k = 0; k < 3; ++k)
            if (locks & kDragRotationLocks[k]) local[k] = 0;
          TransformVector(pressRotationMatrix, local, axis);
          if (angle > 1e-12 && VectorLength(3, axis) > 1e-12) turn(axis, angle);
        } else if (lockCount == 2) {
          // With two locks, the press rotation is reduced to its angle about the free axis: 0.5
          // about (0, 0, -1) with z free reads as -0.5. The drag is added to it, and the result
          // replaces the rotation instead of being multiplied onto it.
          double u[3] = {0, 0, 1}, a = 0;
          MatrixToAxisAngle(u, a, pressRotationMatrix);
          const double axis[3] = {freeAxis == 0 ? 1.0 : 0.0, freeAxis == 1 ? 1.0 : 0.0, freeAxis == 2 ? 1.0 : 0.0};
          AxisAngleToMatrix(axis, WrapAngle(a * u[freeAxis] + 9 * d), rotationMatrix);
          rotated = true;
        }
      } else {
        double p0[3], d0[3], p1[3], d1[3];
        rays(p0, d0, p1, d1);
        const double a0 = WidgetAxisAngle(m_widgetFrame, constraint, p0, d0, &m_bWidgetAngleFallback);
        const double a1 = WidgetAxisAngle(m_widgetFrame, constraint, p1, d1, &m_bWidgetAngleFallback);
        // The raw difference jumps by a full turn where atan2 wraps. The loops choose the
        // equivalent angle nearest to the last step: after 3.0, a raw -3.1 becomes about 3.18, so
        // a drag can go on past half a turn and through several turns.
        double delta = a1 - a0;
        const double previous = doc->m_dWidgetDragAngle;
        while (delta - previous > kDragHalfTurn) delta -= kDragFullTurn;
        while (delta - previous < -kDragHalfTurn) delta += kDragFullTurn;
        doc->m_dWidgetDragAngle = delta;
        doc->m_dWidgetStartAngle = a0;
        // The widget frame is in world space while turn expects an axis in the parent's space, so
        // the frame is carried there and its axes are made unit again.
        double inverseParent[12], frame[12];
        InvertMatrix(parentWorld, inverseParent);
        MultiplyMatrices(inverseParent, m_widgetFrame, frame);
        OrthonormalizeMatrix(frame);
        turn(frame + 3 * constraint, delta);
      }
      break;
    }
    case 26:
    case 27: {
      // Starting from the press scale leaves the axes that are not dragged at their old values.
      CopyVector(3, pressScale, newScale);
      if (part == 2 && constraint >= 0) {
        double p0[3], d0[3], p1[3], d1[3];
        rays(p0, d0, p1, d1);
        const double t0 = WidgetAxisCoordinate(m_widgetFrame, constraint, p0, d0);
        const double t1 = WidgetAxisCoordinate(m_widgetFrame, constraint, p1, d1);
        // A press close to the widget's origin would give a huge ratio, and a current point at the
        // origin would flatten the node, so such a step sets no scale. Otherwise a press at 0.5
        // and a current coordinate of 0.75 give 1.5, which turns a press scale of 2 into 3.
        if (std::fabs(t0) > 0.001 && std::fabs(t1) > 1e-7) {
          const double ratio = std::fabs(t1) / std::fabs(t0);
          doc->m_dWidgetScaleRatio = ratio;
          if (!shift && !uniformLocked) {
            // A negative m_nScaleAxis asks for the search; later steps reuse the axis found, so
            // the scaling does not jump to another one in the middle of the drag.
            if (m_nScaleAxis < 0) {
              // The local axis that the widget axis maps to, found once.
              double world[12], inverse[12], local[3];
              GetNodeWorldMatrix(target, world, true, nullptr);
              InvertMatrix(world, inverse);
              TransformVector(inverse, m_widgetFrame + 3 * constraint, local);
              m_nScaleAxis = 0;
              for (int k = 1; k < 3; ++k)
                if (std::fabs(local[k]) > std::fabs(local[m_nScaleAxis])) m_nScaleAxis = k;
            }
            newScale[m_nScaleAxis] = std::fabs(ratio * pressScale[m_nScaleAxis]);
          } else {
            for (int k = 0; k < 3; ++k) newScale[k] = std::fabs(ratio * pressScale[k]);
          }
          setScale = newScale;
        }
      } else {
        // Away from the axis handles the drag amount sets the factor: with a sensitivity of 5, an
        // amount of 0.1 gives 1.5. The absolute value keeps a long drag to the left or up from
        // mirroring the node.
        const double factor = std::fabs(d * m_dRotateSensitivity + 1);
        if (!shift && !uniformLocked) {
          // Without a constraint the axis is chosen again at each step. As newScale starts from
          // the press values, an axis chosen earlier returns to its old scale.
          const int k = constraint >= 0 ? constraint : PickScaleAxis(x, y);
          newScale[k] = std::fabs(factor * pressScale[k]);
        } else {
          for (int k = 0; k < 3; ++k) newScale[k] = std::fabs(factor * pressScale[k]);
        }
        setScale = newScale;
      }
      break;
    }
    case 33:
    case 34:
    case 35:
    case 36:
    case 37: {
      CNode__* geometry = DragCarriedGeometry(target);
      if (!geometry) break;
      const double f = d * m_dRotateSensitivity + 1;
      // Sphere and extrusion have one size to change, so no axis is looked for in modes 35 and 37.
      const int k = constraint >= 0 ? constraint : (mode == 33 || mode == 34 || mode == 36) ? PickScaleAxis(x, y) : 0;
      if (mode == 33 && geometry->m_nNodeKind == kNodeBox) {
        double size[3];
        CopyVector(3, m_pressSize, size);
        size[k] = f * m_pressSize[k];
        static_cast<CBox*>(geometry)->SetSize(size[0], size[1], size[2]);
      } else if ((mode == 34 && geometry->m_nNodeKind == kNodeCylinder) ||
                 (mode == 36 && geometry->m_nNodeKind == kNodeCone)) {
        double height = m_pressSize[0], radius = m_pressSize[1];
        // Axis 1 is the height direction of cylinder and cone; a drag along axis 0 or 2 changes
        // the radius and leaves the height at its press value.
        if (k == 1)
          height *= f;
        else
          radius *= f;
        if (geometry->m_nNodeKind == kNodeCylinder)
          static_cast<CCylinder*>(geometry)->SetHeightRadius(height, radius);
        else
          static_cast<CCone*>(geometry)->SetHeightRadius(height, radius);
      } else if (mode == 35 && geometry->m_nNodeKind == kNodeSphere) {
        static_cast<CSphere*>(geometry)->SetRadius(m_pressSize[0] * f);
      } else if (mode == 37 && geometry->m_nNodeKind == kNodeExtrusion) {
        static_cast<CExtrusion*>(geometry)->SetDepth(m_pressSize[0] * f);
      }
      break;
    }
    case 28:
    case 29:
    case 30:
    case 31: {
      CShape* shape = DragCarriedShape(target);
      CTextureTransform* texture = shape && shape->m_pGeometry ? shape->GetShapeTextureTransform() : nullptr;
      if (texture) {
        // Width and height of the texture scale apart from one another: a horizontal fraction of
        // 0.05 multiplies the first scale by 1.05 and leaves the second to the vertical fraction.
        double scale[2] = {(fx + 1) * m_pressTexture[0], (fy + 1) * m_pressTexture[1]};
        double rotation = 6 * d + m_pressTexture[2];
        // Modes 30 and 31 share the offset of 6 units per span; they differ in the press values
        // they start from, the centre for 30 and the translation for 31.
        double moved[2] = {6 * fx + (mode == 30 ? m_pressTexture[3] : m_pressTexture[5]),
                           6 * fy + (mode == 30 ? m_pressTexture[4] : m_pressTexture[6])};
        // One field is handed over per mode, and the other three arguments are null.
        texture->SetFields(mode == 28 ? scale : nullptr, mode == 29 ? &rotation : nullptr,
                           mode == 30 ? moved : nullptr, mode == 31 ? moved : nullptr);
        if (sheetOpen) doc->m_pPanels->SheetLoadFromNode();
        doc->RedrawAllViews(0);
      }
      // The node's own transform is untouched here, so the shared write and the copy step below
      // are skipped, and the context has to be released at this point.
      RestoreAndDeleteViewData(context);
      return;
    }
    case 3:
    case 60: {
      double offset[3] = {0, 0, 0};
      if (constraint < 0) {
        // A zero scale would make the division fail, so one pixel then counts as one unit.
        const double ppu = m_dPixelsPerUnit != 0 ? m_dPixelsPerUnit : 1;
        const double dx = x - m_ptPress.x, dy = y - m_ptPress.y;
        // Screen y grows downwards and view y upwards, hence the minus sign: at 50 pixels per
        // unit, 100 pixels right and 20 down give (2, -0.4, 0).
        double view[3] = {dx / ppu, -dy / ppu, 0};
        // With Shift the vertical move goes into depth instead: dragging down moves along positive
        // view z, towards the viewer.
        if (shift) view[0] = 0, view[1] = 0, view[2] = dy / ppu;
        double viewParent[12];
        // Unlike in the rotation case, the parent's scale stays in this matrix, so that the node
        // follows the mouse: under a parent scaled by 2 the local offset is halved.
        MultiplyMatrices(m_viewMatrix, parentWorld, viewParent);
        DragInverseVector(viewParent, view, offset);
      } else {
        double p0[3], d0[3], p1[3], d1[3];
        rays(p0, d0, p1, d1);
        // Taking the difference of two coordinates cancels the distance between the grabbed point
        // and the widget's origin, so the node does not jump at the press.
        const double t = WidgetAxisCoordinate(m_widgetFrame, constraint, p1, d1) -
                         WidgetAxisCoordinate(m_widgetFrame, constraint, p0, d0);
        // Along the parent's axis (the translate widget's orientation).
        double axis[3] = {0, 0, 0};
        axis[constraint] = 1;
        for (int i = 0; i < 3; ++i) offset[i] = axis[i] * t;
      }
      double* out = mode == 60 ? newCenter : newTranslation;
      const double* press = mode == 60 ? pressCenter : pressTranslation;
      for (int i = 0; i < 3; ++i) out[i] = press[i] + offset[i];
      // The resulting position is snapped in world space, not the offset, so the node lands on the
      // grid even if it started off it. Under a parent shifted by 0.3 along x and with a spacing
      // of 0.5, a local x of 1.0 is 1.3 in the world, snaps to 1.5 and comes back as 1.2.
      if (m_grid.m_bSnapToGrid && m_grid.m_dSpacing > 0) {
        double world[3], inverse[12];
        TransformPoint(parentWorld, out, world);
        for (double& c : world) c = SnapToSpacing(c, m_grid.m_dSpacing);
        InvertMatrix(parentWorld, inverse);
        TransformPoint(inverse, world, out);
      }
      if (mode == 60)
        setCenter = newCenter;
      else
        setTranslation = newTranslation;
      break;
    }
    default: break;
  }

  if (rotated) {
    // The first three numbers receive the axis and the fourth the angle, the order that the
    // transform record uses as well.
    MatrixToAxisAngle(newRotation, newRotation[3], rotationMatrix);
    setRotation = newRotation;
    // Near an axis-aligned orientation of the edit frame the turn snaps
    // onto it (the document leaves locked nodes and Alt alone).
    doc->SnapRotationToQuarterTurns(newRotation, target);
  }
  if (setTranslation || setCenter || setScale || setRotation) {
    double oldMatrix[12];
    // The old matrix has to be copied before the setter changes it, since both the change notice
    // and the spine fusion compare old and new.
    std::memcpy(oldMatrix, target->m_Matrix, sizeof oldMatrix);
    target->SetNodeTransform(setTranslation, setRotation, setCenter, setScale, 0, 0);
    NotifyTransformChanged(target, target->m_Matrix, oldMatrix, 0, 0, doc);
    if (GetSpineFusionMode(doc) != 0) {
      if (CNode__* sweep = doc->GetSpineEditSweep()) {
        double delta[12], inverse[12];
        // The new matrix times the inverse of the old one is the change that this step made, which
        // is what the sweep receives instead of an absolute placement.
        InvertMatrix(oldMatrix, inverse);
        MultiplyMatrices(target->m_Matrix, inverse, delta);
        doc->FuseSpineTransforms(sweep, delta, GetSpineFusionMode(doc));
      }
    }
  }
  // The context is given back before the commit work, which may duplicate nodes and change the
  // current node.
  RestoreAndDeleteViewData(context);

  if (commit) doc->MarkViewsForFullRedraw(false);
  CNode__* parent = target->GetParent();
  // A copy is made only at the release of a translation drag with a parent to hold it, and not
  // while a spine sweep or a mesh is being edited.
  if (commit && copy && mode == 3 && !doc->GetSpineEditSweep() &&
      !(doc->m_pPanels && doc->m_pPanels->SheetMeshEditNode()) && parent) {
    // The dragged node goes back; a copy of it takes the new place.
    double moved[3];
    // The new place must be read before the press record is restored, as the restore overwrites
    // it.
    CopyVector(3, target->m_Translation, moved);
    double oldMatrix[12];
    std::memcpy(oldMatrix, target->m_Matrix, sizeof oldMatrix);
    target->SetTransformFromRecord(m_savedTransform, 0, 0);
    NotifyTransformChanged(target, target->m_Matrix, oldMatrix, 0, 0, doc);
    if (sheetOpen) doc->m_pPanels->SheetLoadFromNode();
    if (CNode__* duplicate = doc->DuplicateNode(target, parent, true)) {
      CGroup* carrier = DragTargetGroup(duplicate);
      // The duplicate may not be a movable group itself; then the Transform found for it takes the
      // new translation.
      if (!carrier) carrier = duplicate->FindTransform();
      if (carrier) {
        // The drag target passes to the copy, so whatever follows in this gesture acts on the copy
        // and not on the original.
        m_pDragTarget = carrier;
        carrier->SetNodeTransform(moved, nullptr, nullptr, nullptr, 0, 0);
      }
      doc->SetCurrentNode(duplicate->ResolveLinkedNode());
    }
  }
  doc->RedrawAllViews(0);
  // The property sheet is reloaded last, so that it shows the values after the snap, the size
  // limits of the setters and a possible change of the current node.
  if (sheetOpen) doc->m_pPanels->SheetLoadFromNode();
}

// ---------------------------------------------------------------- view rotation

void CVrmlView::RotateViewByDrag(int x, int y, UINT keyFlags) {
  RECT rc;
  GetViewClientRect(&rc);
  double span = (rc.right - rc.left) + (rc.bottom - rc.top);
  if (span <= 0) span = 1;
  const double ax = (x - m_ptPress.x) * 12 / span, ay = (y - m_ptPress.y) * 12 / span;
  const bool ctrl = (keyFlags & MK_CONTROL) != 0, shift = (keyFlags & MK_SHIFT) != 0;
  // The same 12 radians per span as in the node rotation. With Ctrl the axis becomes the viewing
  // direction and the signed sum of both components the angle, so that opposite drags turn
  // opposite ways.
  double axis[3] = {ay, ax, 0}, angle = std::sqrt(ax * ax + ay * ay);
  if (ctrl) {
    axis[0] = axis[1] = 0;
    axis[2] = 1;
    angle = ax + ay;
  }
  double r[12], product[12];
  // Without movement there is no axis to turn about. The identity brings the view back to its
  // state at the press, so returning the mouse undoes the rotation.
  if (VectorLength(3, axis) < 1e-12) {
    SetIdentityMatrix(r);
  } else {
    AxisAngleToMatrix(axis, angle, r);
  }
  // The product starts from the view matrix kept at the press in m_pressValues, not from the
  // current one, so repeated moves do not add up.
  MultiplyMatrices(r, m_pressValues, product);
  std::memcpy(m_viewMatrix, product, sizeof product);
  if (!shift && !ctrl) {
    UpdateEyeFromView();
  } else {
    // With Shift or Ctrl the last three elements of the press matrix are put back, because the
    // product has turned them too; just the orientation then differs from the press.
    m_viewMatrix[9] = m_pressValues[9];
    m_viewMatrix[10] = m_pressValues[10];
    m_viewMatrix[11] = m_pressValues[11];
    UpdateCameraFrames(false, nullptr);
  }
  RedrawView();
}

// ---------------------------------------------------------------- widget size and panes

void CVrmlView::ScaleWidget(double factor, bool transparency) {
  CVrmlDoc* doc = GetDocument();
  CStudioApp* app = CStudioApp::Get();
  if (!doc || !app) return;
  if (transparency) {
    // The factor applies to the stored setting, with 0.4 as the default, so repeated calls build
    // on one another only as far as the document stores the new value.
    doc->SetWidgetTransparency(factor * app->GetSettingDouble("Config", "WidgetTransparency", 0.4), false);
  } else {
    // A step up shows a hidden widget; the document keeps the size within
    // its limits.
    const double size = app->GetSettingDouble("Config", "WidgetSize", 1.0);
    // A hidden widget is not resized: a factor of 1 or more shows it at its stored size, and a
    // smaller one leaves it hidden.
    if (!app->GetSettingInt("Config", "WidgetVisible", 0)) {
      if (factor >= 1) app->SetSettingInt("Config", "WidgetVisible", 1);
      doc->SetWidgetSize(size);
    } else {
      doc->SetWidgetSize(size * factor);
    }
  }
  doc->RedrawAllViews(0);
}

void CVrmlView::OnUpdateWidgetPane(CCmdUI* pCmdUI) {
  CStudioApp* app = CStudioApp::Get();
  if (!pCmdUI || !app) return;
  // Visibility defaults to off, and the orientation below defaults to 1, the parent. An
  // orientation outside 0 to 3 leaves the pane's text as it was.
  if (!app->GetSettingInt("Config", "WidgetVisible", 0)) {
    pCmdUI->SetText("Widget is Off  [F6]");
    return;
  }
  switch (app->GetSettingInt("Config", "WidgetOrientation", 1)) {
    case 0: pCmdUI->SetText("Widget: Ground [Ctrl F6]"); break;
    case 1: pCmdUI->SetText("Widget: Parent [Ctrl F6]"); break;
    case 2: pCmdUI->SetText("Widget: Selected [Ctrl F6]"); break;
    case 3: pCmdUI->SetText("Widget: Work Group"); break;
    default: break;
  }
}

void CVrmlView::OnUpdateAxisPane(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  // The three panes have consecutive command ids from 61191, which map to the x, y and z
  // coordinate; other ids are ignored.
  const int k = static_cast<int>(pCmdUI->m_nID) - 61191;
  if (k < 0 || k > 2) return;
  // The fixed field of seven characters with three decimals keeps the text from shifting while the
  // cursor moves: 1.5 shows as two blanks and 1.500.
  CString text;
  if (k == 0)
    text.Format("X=%7.3f", m_cursorWorld[0]);
  else if (k == 1)
    text.Format("Y=%7.3f", m_cursorWorld[1]);
  else
    text.Format("Z=%7.3f", m_cursorWorld[2]);
  pCmdUI->SetText(text);
}
