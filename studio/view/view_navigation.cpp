// The view's camera mapping between world points and pixels, the fits, the
// zoom, pan, rotate and standard-view commands, the viewpoint binding, the
// saved views and the placement of the view's frame.
#include <cmath>
#include <cstring>

#include <QMdiArea>
#include <QWidget>

#include "studio/document/node_matrices.h"
#include "studio/document/view_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/view_gl_context.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/view/vrml_view.h"

namespace {

// The view point (x, y, z) in view coordinates back into the world.
void ViewToWorld(const double* view, const double* p, double* out) {
  // Matrices here are 3x4 and stored by column: elements 0 to 8 hold the three rotated axes and 9
  // to 11 the translation. The inverse is computed afresh on each call, so the result follows the
  // view matrix as it is now.
  double inverse[12];
  InvertMatrix(view, inverse);
  TransformPoint(inverse, p, out);
}

// Rotation about the y axis, then about the x axis (3x4, no translation).
void YawPitch(double yaw, double pitch, double* out) {
  // The pitch sits on the right of the product, so it acts first and the yaw then swings the
  // pitched ray about the vertical axis.
  double ry[12], rx[12];
  MakeAxisRotation(1, yaw, 0, ry);
  MakeAxisRotation(0, pitch, 0, rx);
  MultiplyMatrices(ry, rx, out);
}

// True as soon as one axis is thinner than 1e-7, so a flat box counts as well as a point. A box
// still holding its inverted start values (1e90 to -1e90) has negative extents and is thin too,
// which lets ZoomToFit use this as its test for nothing found.
bool IsThin(const double* boxMin, const double* boxMax) {
  for (int i = 0; i < 3; ++i)
    if (boxMax[i] - boxMin[i] < 1e-7) return true;
  return false;
}

// Each table is a rotation by columns, so every third element from index 2 (2, 5, 8) gives the
// world direction from the scene to the eye. For the left view that is (-1, 0, 0): the eye is on
// the negative x side. For the top view it is (0, 1, 0). RotateView copies all nine numbers into
// the view matrix.
const double kFrontView[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kLeftView[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
const double kBackView[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
const double kBottomView[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
const double kRightView[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
const double kTopView[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
const double kIsoView[9] = {0.80140690082653,  -0.22817079479505, 0.55288793413332,
                            -0.22817079479505, 0.73784632087377,  0.63523294559999,
                            -0.55288793413332, -0.63523294559999, 0.5392532217003};

}  // namespace

// ---------------------------------------------------------------- mapping

void CVrmlView::WorldToScreen(CPoint* out, const double* p) {
  if (!m_bOrthographic) {
    double c[3];
    // Perspective divides by the camera depth. A point at depth 10 with c[0] = 10 * m_dTanHalfHFov
    // lands on the right edge, and c[0] = 0 lands on the middle column.
    TransformPoint(m_worldToCamera, p, c);
    int halfW = m_viewport[2] / 2, halfH = m_viewport[3] / 2;
    // The absolute value gives a point behind the eye a pixel as if it were in front, so callers
    // cannot tell the two apart from the result. The floor of 1e-12 avoids dividing by zero for a
    // point in the eye's own plane.
    double z = std::fabs(c[2]);
    if (z < 1e-12) z = 1e-12;
    double x = halfW + c[0] * halfW / (z * m_dTanHalfHFov);
    double y = halfH - c[1] * halfH / (z * m_dTanHalfVFov);
    out->x = static_cast<LONG>(std::trunc(x + 0.5));
    out->y = static_cast<LONG>(std::trunc(y + 0.5));
    return;
  }
  const double* m = m_viewMatrix;
  double s = m_dPixelsPerUnit;
  // In the orthographic view, view coordinate (0, 0) is the top left pixel and y grows upwards,
  // hence the minus for the pixel row. FitOrthoView chooses the translation to match this, so the
  // two must change together.
  double vx = m[0] * p[0] + m[3] * p[1] + m[6] * p[2] + m[9];
  double vy = m[1] * p[0] + m[4] * p[1] + m[7] * p[2] + m[10];
  out->x = static_cast<LONG>(std::trunc(vx * s + 0.5));
  out->y = static_cast<LONG>(std::trunc(0.5 - vy * s));
}

CPoint CVrmlView::WorldToScreenPoint(double x, double y, double z) {
  double p[3] = {x, y, z};
  CPoint out;
  WorldToScreen(&out, p);
  return out;
}

// Switches the view to the layer that encloses the node and returns the state to put back, or null
// without a node or layer. The caller has to pass the result to RestoreAndDeleteViewData once its
// mapping is finished, as ScreenToWorld and PixelToRay do.
CViewData* CVrmlView::ApplyLayerContext(CNode__* node) {
  CGroup* layer = node ? node->FindEnclosingLayer() : nullptr;
  return layer ? layer->DrawLayer(this, 1) : nullptr;
}

void CVrmlView::ScreenToWorld(int x, int y, double* out, CNode__* node) {
  ScreenToWorld(static_cast<double>(x), static_cast<double>(y), out, node);
}

// A pixel alone fixes only a line, so the result is the point where that line meets a chosen
// plane: view z = 0 in the orthographic view, z = 0 of the working view frame in perspective. The
// layer's state must be applied before any view member is read.
void CVrmlView::ScreenToWorld(double x, double y, double* out, CNode__* node) {
  CViewData* saved = ApplyLayerContext(node);
  if (m_bOrthographic) {
    double s = m_dPixelsPerUnit;
    double v[3] = {x / s, -y / s, 0};
    ViewToWorld(m_viewMatrix, v, out);
  } else {
    // d is the eye's distance from the working plane, so w and h are the size of the part of that
    // plane that fills the viewport. In a viewport 800 wide, pixel 600 lies (0.75 - 0.5) * w to
    // the right of the eye. A zero distance, angle or viewport yields the world origin.
    double d = std::fabs(m_eyeInView[2]);
    double w = 2 * d * m_dTanHalfHFov, h = 2 * d * m_dTanHalfVFov;
    double W = m_viewport[2], H = m_viewport[3];
    if (w > 1e-7 && h > 1e-7 && W > 0 && H > 0) {
      double v[3] = {(x / W - 0.5) * w + m_eyeInView[0], (0.5 - y / H) * h + m_eyeInView[1], 0};
      TransformPoint(m_workViewToWorld, v, out);
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  }
  RestoreAndDeleteViewData(saved);
}

void CVrmlView::PixelToWorldOrtho(int x, int y, double* out) {
  PixelToWorldOrtho(static_cast<double>(x), static_cast<double>(y), out);
}

// Uses the orthographic mapping whatever the current mode is. The point is placed 95000 pixels'
// worth of depth towards the viewer from the plane ScreenToWorld uses; at 10 pixels per unit that
// is view z = 9500.
void CVrmlView::PixelToWorldOrtho(double x, double y, double* out) {
  double s = m_dPixelsPerUnit;
  const float nearFraction = 0.95f;
  double v[3] = {x / s, -y / s, nearFraction * 100000 / s};
  ViewToWorld(m_viewMatrix, v, out);
}

// Gives a world ray of unit length direction pointing away from the viewer. The orthographic
// origin differs for each pixel and lies on view z = 0, while in perspective all rays start at the
// eye.
void CVrmlView::PixelToRay(int x, int y, double* origin, double* direction, CNode__* node) {
  CViewData* saved = ApplyLayerContext(node);
  if (m_bOrthographic) {
    double s = m_dPixelsPerUnit;
    double v[3] = {x / s, -y / s, 0};
    ViewToWorld(m_viewMatrix, v, origin);
    // Elements 2, 5 and 8 are the view's z axis in world terms. It points at the viewer, so its
    // negative is the direction of sight shared by all pixels.
    direction[0] = -m_viewMatrix[2];
    direction[1] = -m_viewMatrix[5];
    direction[2] = -m_viewMatrix[8];
  } else {
    double W = m_viewport[2] > 0 ? m_viewport[2] : 1, H = m_viewport[3] > 0 ? m_viewport[3] : 1;
    // The offsets run from -1 at one edge to 1 at the other before the tangent scales them. Pixel
    // 600 of 800 gives 0.5, hence a yaw of -atan(0.5 * m_dTanHalfHFov); the minus is there because
    // a positive turn about y swings the line of sight to the left.
    double yaw = -std::atan(2 * (x / W - 0.5) * m_dTanHalfHFov);
    double pitch = std::atan(2 * (0.5 - y / H) * m_dTanHalfVFov);
    double inverseView[12], turn[12], product[12];
    InverseViewRotation(m_viewMatrix, nullptr, inverseView);
    YawPitch(yaw, pitch, turn);
    MultiplyMatrices(inverseView, turn, product);
    CopyVector(3, m_eye, origin);
    direction[0] = -product[6];
    direction[1] = -product[7];
    direction[2] = -product[8];
  }
  NormalizeVector(3, direction);
  RestoreAndDeleteViewData(saved);
}

void CVrmlView::GetPixelRayOrientation(int x, int y, double* out) {
  double W = m_viewport[2] > 0 ? m_viewport[2] : 1, H = m_viewport[3] > 0 ? m_viewport[3] : 1;
  // The offset is scaled by the sine of the half angle, so asin below gets an argument within -1
  // to 1 for pixels inside the viewport, and a pixel on the edge turns by exactly half the field
  // of view.
  double a = std::sin(m_dHFov / 2) * 2 * (x / W - 0.5);
  double b = std::sin(m_dVFov / 2) * 2 * (0.5 - y / H);
  if (std::fabs(a) > 1e-7 && std::fabs(b) > 1e-7) {
    double turn[12];
    YawPitch(-std::asin(a), std::asin(b), turn);
    MultiplyMatrices(m_simCamera, turn, out);
  } else {
    std::memcpy(out, m_simCamera, sizeof m_simCamera);
  }
}

// ---------------------------------------------------------------- fits

int CVrmlView::FitOrthoView(int mode, CPoint* p1, CPoint* p2) {
  // Mode 1 scales and centres on the extent box, mode 2 on the pixel rectangle p1 to p2, and mode
  // 3 centres on the box at the present scale. Mode 0 keeps pivot and scale and only recomputes
  // the translation, which RotateView and Pan rely on. The client rectangle is refreshed even when
  // the view is in perspective and nothing else happens.
  GetViewClientRect(&m_rcClient);
  double width = m_rcClient.right, height = m_rcClient.bottom;
  if (!m_bOrthographic) return 1;
  const double* m = m_viewMatrix;
  if (mode == 2 && p1 && p2) {
    // Puts p1 at the top left and p2 at the bottom right. The caller's own points are changed, and
    // p1 is set to zero at the end.
    if (p2->x < p1->x) std::swap(p1->x, p2->x);
    if (p2->y < p1->y) std::swap(p1->y, p2->y);
    double a[3], b[3];
    // Both corners are mapped through the old scale and translation, so this has to happen before
    // either is replaced further down.
    ScreenToWorld(static_cast<int>(p1->x), static_cast<int>(p1->y), a);
    ScreenToWorld(static_cast<int>(p2->x), static_cast<int>(p2->y), b);
    LerpVectors(3, 0.5, a, b, m_pivot);
  }
  double lo[3], hi[3], centre[3];
  for (int i = 0; i < 3; ++i) {
    lo[i] = std::fmin(m_extentMin[i], m_extentMax[i]);
    hi[i] = std::fmax(m_extentMin[i], m_extentMax[i]);
    centre[i] = (lo[i] + hi[i]) / 2;
  }
  // The box projected on the first two rows of the view rotation.
  auto project = [&](int row, double& pmin, double& pmax, const double* l, const double* h) {
    // Each axis adds its smaller product to the minimum and its larger one to the maximum, which
    // gives the extent of the projected box without visiting its eight corners. With coefficients
    // (-0.6, 0.8, 0) and a box from 0 to 10, the range is -6 to 8. The translation is left out
    // because only the differences are used.
    pmin = pmax = 0;
    for (int k = 0; k < 3; ++k) {
      double e = m[k * 3 + row];
      pmin += std::fmin(e * l[k], e * h[k]);
      pmax += std::fmax(e * l[k], e * h[k]);
    }
  };
  double xmin, xmax, ymin, ymax;
  project(0, xmin, xmax, lo, hi);
  project(1, ymin, ymax, lo, hi);
  // A pivot x below -10000 is treated as not set and replaced by the centre of the box, even in
  // mode 0.
  if (mode == 1 || mode == 3 || m_pivot[0] < -10000) CopyVector(3, centre, m_pivot);
  double s = m_dPixelsPerUnit;
  if (mode == 1) {
    double xs = xmax - xmin, ys = ymax - ymin;
    // A projected extent of zero gives that direction no limit; a box that
    // is a point keeps the scale.
    if (xs > 1e-12 && ys > 1e-12)
      s = 0.98 * std::fmin(width / xs, height / ys);
    else if (xs > 1e-12)
      s = 0.98 * width / xs;
    else if (ys > 1e-12)
      s = 0.98 * height / ys;
  } else if (mode == 2 && p1 && p2) {
    double a[3], b[3], l[3], h[3];
    ScreenToWorld(static_cast<int>(p1->x), static_cast<int>(p1->y), a);
    ScreenToWorld(static_cast<int>(p2->x), static_cast<int>(p2->y), b);
    for (int i = 0; i < 3; ++i) {
      l[i] = std::fmin(a[i], b[i]);
      h[i] = std::fmax(a[i], b[i]);
    }
    double rxmin, rxmax, rymin, rymax;
    project(0, rxmin, rxmax, l, h);
    project(1, rymin, rymax, l, h);
    double xs = rxmax - rxmin, ys = rymax - rymin;
    // The tighter direction decides. In a front view of 800 x 600 pixels at scale 10, a rectangle
    // of 200 x 150 pixels spans 20 x 15 units, so the scale becomes min(800 / 20, 600 / 15) = 40.
    // A rectangle without width or height keeps the old scale.
    if (xs > 1e-7 && ys > 1e-7) s = std::fmin(width / xs, height / ys);
  }
  // A client area of zero size would give scale 0. Since the mappings divide by the scale, only a
  // positive, finite value is accepted.
  if (s > 0 && std::isfinite(s)) m_dPixelsPerUnit = s;
  s = m_dPixelsPerUnit;
  double r[3];
  TransformVector(m_viewMatrix, m_pivot, r);
  // Solves the orthographic mapping for the translation that puts the pivot at pixel (width / 2,
  // height / 2). It must use the scale just chosen; the view's z translation is left alone.
  m_viewMatrix[9] = width / 2 / s - r[0];
  m_viewMatrix[10] = -height / 2 / s - r[1];
  if (mode == 2 && p1) p1->x = p1->y = 0;
  if (m_nViewKind == kViewKind3D && m_hRC && m_nDCUse > 0) {
    MakeCurrent();
    SetupProjection(false);
  }
  return 1;
}

void CVrmlView::FitPerspective(const double* boxMin, const double* boxMax) {
  // With the translations cleared, both working matrices only rotate, so the box is measured along
  // the view's axes from the world origin and the eye comes back through the matching inverse.
  for (int i = 9; i < 12; ++i) m_workViewToWorld[i] = m_worldToWorkView[i] = 0;
  double lo[3], hi[3], c[3], e[3];
  TransformBoundingBox(m_worldToWorkView, boxMin, boxMax, lo, hi);
  for (int i = 0; i < 3; ++i) {
    c[i] = (lo[i] + hi[i]) / 2;
    e[i] = hi[i] - lo[i];
  }
  // Each value is the distance at which half the extent just fills half the angle; the larger one
  // shows both directions. Half the depth is added so that the nearest face fits as well. For a
  // cube of side 2 and angles of 90 degrees, the eye ends 1.02 * (1 + 1) = 2.04 from the centre.
  double dx = (e[0] / 2) / std::tan(m_dHFov / 2);
  double dy = (e[1] / 2) / std::tan(m_dVFov / 2);
  double eyeView[3] = {c[0], c[1], c[2] + 1.02 * (e[2] / 2 + std::fmax(dx, dy))};
  TransformPoint(m_workViewToWorld, eyeView, m_eye);
}

void CVrmlView::ZoomToFit(CNode__* node) {
  CVrmlDoc* doc = GetDocument();
  // While a texture coordinate editor record is active it has its own range to fit, so the camera
  // is not touched.
  if (CTexCoordEditorData* record = TexCoordEditor()) {
    record->FitRange();
    RedrawView();
    return;
  }
  if (m_nViewKind != kViewKind3D) return;
  CGroup* root = doc ? doc->m_pRootGroup : nullptr;
  if (!node) node = root ? root->m_pLinkedNode : nullptr;
  if (!node) return;
  // The projection gives the field-of-view angles for this size.
  if (!m_bOrthographic) {
    // FitPerspective divides by the tangents of these angles and uses the working frames, so both
    // are brought up to date first. A client height of zero is taken as 1 to keep the aspect ratio
    // finite.
    RECT rc;
    GetViewClientRect(&rc);
    double aspect = static_cast<double>(rc.right) / (rc.bottom == 0 ? 1 : rc.bottom);
    FieldOfViewAngles(aspect, m_dFieldOfView, m_nFovMode, &m_dHFov, &m_dVFov);
    UpdateCameraFrames(false, nullptr);
  }
  double boxMin[3] = {1e90, 1e90, 1e90}, boxMax[3] = {-1e90, -1e90, -1e90};
  // Stays on for the box queries below and is switched off again after both branches. A return
  // added in between would leave it on for later bounding box calls.
  SetExcludeMarkerBounds(true);
  if (node == root || !root) {
    node->GetBoundingBox(boxMin, boxMax, this, 1);
  } else {
    double local[3] = {1e90, 1e90, 1e90}, localMax[3] = {-1e90, -1e90, -1e90};
    node->GetBoundingBox(local, localMax, this, 1);
    bool empty = false;
    // Empty means the maximum is below the minimum, as when the query found no geometry; a flat
    // box passes. The inverted 1e90 limits must not go through the transform, which would make a
    // meaningless box of them.
    for (int i = 0; i < 3; ++i)
      if (localMax[i] + 1e-7 <= local[i]) empty = true;
    if (!empty) {
      double world[12];
      // The node's box is expressed in its parent's space, so the parent's world matrix carries it
      // into the world.
      GetNodeWorldMatrix(node->GetParent(), world, true, nullptr);
      TransformBoundingBox(world, local, localMax, boxMin, boxMax);
    }
    // A node with no geometry, or whose world box is flat along an axis, falls back to the box of
    // the whole scene. If that is thin too, the cube from -1 to 1 below takes its place.
    if (empty || IsThin(boxMin, boxMax)) {
      for (int i = 0; i < 3; ++i) {
        boxMin[i] = 1e90;
        boxMax[i] = -1e90;
      }
      root->GetBoundingBox(boxMin, boxMax, this, 1);
    }
  }
  SetExcludeMarkerBounds(false);
  if (IsThin(boxMin, boxMax))
    for (int i = 0; i < 3; ++i) {
      boxMin[i] = -1;
      boxMax[i] = 1;
    }
  if (m_bOrthographic) {
    CopyVector(3, boxMin, m_extentMin);
    CopyVector(3, boxMax, m_extentMax);
    FitOrthoView(1, nullptr, nullptr);
  } else {
    FitPerspective(boxMin, boxMax);
  }
  RedrawView();
}

void CVrmlView::ZoomRectPerspective(CPoint p1, CPoint p2) {
  // A rectangle of 4 pixels or less in either direction is ignored, so a click with a slight slip
  // does not throw the camera close to the scene.
  if (std::labs(static_cast<long>(p1.x - p2.x)) <= 4 || std::labs(static_cast<long>(p1.y - p2.y)) <= 4) return;
  if (m_dHFov <= 1e-7 || m_dVFov <= 1e-7) return;
  double a[3], b[3], va[3], vb[3];
  ScreenToWorld(static_cast<int>(p1.x), static_cast<int>(p1.y), a);
  ScreenToWorld(static_cast<int>(p2.x), static_cast<int>(p2.y), b);
  TransformPoint(m_worldToWorkView, a, va);
  TransformPoint(m_worldToWorkView, b, vb);
  double c[2] = {(va[0] + vb[0]) / 2, (va[1] + vb[1]) / 2};
  double e[2] = {std::fabs(va[0] - vb[0]), std::fabs(va[1] - vb[1])};
  double W = m_viewport[2] > 0 ? m_viewport[2] : 1, H = m_viewport[3] > 0 ? m_viewport[3] : 1;
  // The side that fills the larger share of the viewport sets the distance. For a 4 x 1 rectangle
  // in 800 x 600, 1 / 600 is less than 4 / 800, so the width decides: 2 / tan(m_dHFov / 2) from
  // the working plane. The corners may come in any order, since only absolute differences are
  // used.
  double distance = e[1] / H < e[0] / W ? (e[0] / 2) / std::tan(m_dHFov / 2) : (e[1] / 2) / std::tan(m_dVFov / 2);
  double v[3] = {c[0], c[1], distance};
  TransformPoint(m_workViewToWorld, v, m_eye);
  RedrawView();
}

// The view z axis points at the viewer, so a dolly direction of -1 moves the eye forward. The
// perspective step is a tenth of the scene size plus the eye distance, so it shrinks as the eye
// gets closer, while the orthographic scale simply doubles.
void CVrmlView::OnZoomIn() {
  if (CTexCoordEditorData* record = TexCoordEditor())
    record->ZoomRange(0.5);
  else if (m_bOrthographic)
    m_dPixelsPerUnit *= 2;
  else
    DollyCamera(-1, 0.1, 2);
  RedrawView();
}

void CVrmlView::OnZoomOut() {
  if (CTexCoordEditorData* record = TexCoordEditor())
    record->ZoomRange(2.0);
  else if (m_bOrthographic)
    m_dPixelsPerUnit /= 2;
  else
    DollyCamera(1, 0.1, 2);
  RedrawView();
}

// A positive direction zooms in, zero or less zooms out. A negative amount stands for the default
// of 0.01, and the orthographic branch ignores the amount. Nothing is redrawn here; the callers do
// that.
void CVrmlView::ZoomStep(int direction, double amount) {
  if (!m_bOrthographic) {
    if (amount < 0) amount = 0.01;
    DollyCamera(-direction, amount, 2);
  } else {
    m_dPixelsPerUnit *= direction < 1 ? 0.9 : 1.1;
  }
}

void CVrmlView::DollyCamera(int direction, double fraction, int row) {
  CVrmlDoc* doc = GetDocument();
  double size = doc && doc->m_pRootGroup ? VectorLength(3, doc->m_pRootGroup->m_BBoxSize) : 0.0;
  // Including the scene size keeps the step above zero when the eye reaches the working plane.
  // With size 20, eye distance 30 and fraction 0.1 the eye moves 5 units.
  double step = (size + std::fabs(m_eyeInView[2])) * fraction;
  if (direction < 0) step = -step;
  // A row of the view rotation is that view axis in world coordinates: row 2 moves along the line
  // of sight, rows 0 and 1 would move sideways and vertically.
  double axis[3] = {m_viewMatrix[row], m_viewMatrix[3 + row], m_viewMatrix[6 + row]};
  NormalizeVector(3, axis);
  AddScaledVector(3, step, m_eye, axis, m_eye);
  UpdateCameraFrames(false, nullptr);
}

BOOL CVrmlView::OnMouseWheel(UINT nFlags, short zDelta, CPoint) {
  if (CTexCoordEditorData* record = TexCoordEditor()) {
    // Shift scrolls v, Ctrl u; otherwise the wheel zooms.
    if (nFlags & MK_SHIFT)
      record->PanRange(1, zDelta > 0 ? 0.1 : -0.1);
    else if (nFlags & MK_CONTROL)
      record->PanRange(0, zDelta > 0 ? 0.1 : -0.1);
    else
      record->ZoomRange(zDelta > 0 ? 0.9 : 1.1);
    RedrawView();
    return TRUE;
  }
  // Shift steps the manipulation widget's transparency, Ctrl its size.
  if (nFlags & (MK_SHIFT | MK_CONTROL)) {
    // The two factors are reciprocals, so one step up and one step down cancel out.
    if (zDelta != 0) ScaleWidget(zDelta > 0 ? 1.1 : 0.9090909090909091, (nFlags & MK_SHIFT) != 0);
    return TRUE;
  }
  // Turning the wheel forward zooms out in the 3D view, whereas in the texture coordinate editor
  // it narrows the range.
  if (zDelta > 0)
    ZoomStep(-1, -1.0);
  else if (zDelta < 0)
    ZoomStep(1, -1.0);
  else
    return TRUE;
  RedrawView();
  return TRUE;
}

// Directions 0 to 3 step the view and -2 zooms by dragging in perspective; the other negative
// values drag the view. Negative directions need a point and the press state. In the orthographic
// view -2 pans like any other drag.
void CVrmlView::Pan(int direction, CPoint* point, bool keyboard) {
  if (direction >= 0 && direction <= 3)
    if (CTexCoordEditorData* record = TexCoordEditor()) {
      // Left 0, right 1, up 2, down 3.
      record->PanRange(direction < 2 ? 0 : 1, direction == 0 || direction == 3 ? -0.2 : 0.2);
      RedrawView();
      return;
    }
  // f places the pixel that becomes the new centre, so a value nearer 0.5 is a smaller step. For a
  // step left in an orthographic view 800 wide, the keyboard gives pixel 360, a shift of 40, and
  // otherwise pixel 200, a shift of 200.
  double f = keyboard ? (m_bOrthographic ? 0.45 : 0.48) : (m_bOrthographic ? 0.25 : 0.4);
  RECT rc;
  GetViewClientRect(&rc);
  int W = rc.right, H = rc.bottom;
  double x, y;
  if (point) {
    x = point->x;
    y = point->y;
  } else if (direction == 0) {
    x = W * f;
    y = H / 2;
  } else if (direction == 1) {
    x = (1 - f) * W;
    y = H / 2;
  } else if (direction == 2) {
    x = W / 2;
    y = H * f;
  } else {
    x = W / 2;
    y = (1 - f) * H;
  }
  if (m_bOrthographic) {
    if (direction < 0) {
      // The new centre moves against the drag so that the scene follows the cursor: pressed at
      // 100, now at 140, in a client 800 wide gives 360. The press matrix is put back first
      // because FitOrthoView changes the translation on every move; without that, the whole drag
      // would be added again each time.
      x = m_nClientWidth / 2 - x + m_ptPress.x;
      y = m_nClientHeight / 2 - y + m_ptPress.y;
      std::memcpy(m_viewMatrix, m_pressViewMatrix, sizeof m_viewMatrix);
    }
    ScreenToWorld(x, y, m_pivot);
    FitOrthoView(0, nullptr, nullptr);
  } else if (direction == -2) {
    // Right and down count as positive and zoom out, left and up zoom in. The press point then
    // moves to the cursor, so each event measures only the newest movement.
    double d = (x - m_ptPress.x) + (y - m_ptPress.y);
    if (d != 0) {
      ZoomStep(d < 1 ? 1 : -1, 0.01);
      m_ptPress.x = static_cast<LONG>(x);
      m_ptPress.y = static_cast<LONG>(y);
    }
  } else if (direction < 0) {
    PanEyeByDrag(static_cast<int>(x), static_cast<int>(y));
  } else {
    PanEyeToPoint(static_cast<int>(x), static_cast<int>(y));
  }
  RedrawView();
}

// Slides the eye parallel to the view plane until it faces the given pixel of the working plane.
// Its z is kept, so the distance and the apparent size of that plane do not change.
void CVrmlView::PanEyeToPoint(int x, int y) {
  double W = m_viewport[2] > 0 ? m_viewport[2] : 1, H = m_viewport[3] > 0 ? m_viewport[3] : 1;
  double d = std::fabs(m_eyeInView[2]);
  double v[3] = {2 * d * std::tan(m_dHFov / 2) * (x / W - 0.5) + m_eyeInView[0],
                 2 * d * std::tan(m_dVFov / 2) * (0.5 - y / H) + m_eyeInView[1], m_eyeInView[2]};
  TransformPoint(m_workViewToWorld, v, m_eye);
  UpdateCameraFrames(false, nullptr);
}

void CVrmlView::PanEyeByDrag(int x, int y) {
  double W = m_viewport[2] > 0 ? m_viewport[2] : 1, H = m_viewport[3] > 0 ? m_viewport[3] : 1;
  // The offset covers the whole drag since the press and is therefore added to the saved position,
  // not to the current eye. Its sign is reversed to keep the scene under the cursor: 80 pixels to
  // the right in 800 gives ox = -0.1.
  double d = std::fabs(m_panCentreSave[2]);
  double ox = (m_ptPress.x / W - 0.5) - (x / W - 0.5);
  double oy = (0.5 - m_ptPress.y / H) - (0.5 - y / H);
  double v[3] = {2 * d * std::tan(m_dHFov / 2) * ox + m_panCentreSave[0],
                 2 * d * std::tan(m_dVFov / 2) * oy + m_panCentreSave[1], m_panCentreSave[2]};
  TransformPoint(m_workViewToWorld, v, m_eye);
  UpdateCameraFrames(false, nullptr);
}

// ---------------------------------------------------------------- rotation and standard views

void CVrmlView::RotateView(bool aboutWorkingGroup, int axis, double angleDegrees, const double* rotation) {
  RECT rc;
  GetViewClientRect(&rc);
  // The world point at the client centre is taken before the turn, while the old view matrix still
  // maps pixels.
  ScreenToWorld(rc.right / 2, rc.bottom / 2, m_pressWorld);
  UpdateCameraFrames(false, nullptr);
  double angle = angleDegrees * 0.017453292519944003;
  // A given rotation replaces the current one, and axis and angle are then ignored. Otherwise the
  // turn is multiplied on the left, which makes it a turn about the screen's axes and not the
  // world's.
  if (rotation) {
    std::memcpy(m_viewMatrix, rotation, 9 * sizeof(double));
    m_viewMatrix[9] = m_viewMatrix[10] = m_viewMatrix[11] = 0;
  } else {
    double r[12], product[12];
    MakeAxisRotation(axis, angle, 0, r);
    MultiplyMatrices(r, m_viewMatrix, product);
    std::memcpy(m_viewMatrix, product, sizeof product);
  }
  // Repeated products add rounding errors that would slowly bring scale and skew into the view.
  OrthonormalizeMatrix(m_viewMatrix);
  CVrmlDoc* doc = GetDocument();
  if (aboutWorkingGroup && doc && doc->m_pWorkingGroup) {
    double world[12], inverse[12], product[12];
    GetNodeWorldMatrix(doc->m_pWorkingGroup, world, true, nullptr);
    // Only the group's orientation should count here; its scale would otherwise end up in the view
    // matrix and distort the mapping.
    OrthonormalizeMatrix(world);
    InvertMatrix(world, inverse);
    MultiplyMatrices(m_viewMatrix, inverse, product);
    std::memcpy(m_viewMatrix, product, sizeof product);
  }
  // The turn leaves the pivot at another pixel, so mode 0 recomputes the translation to bring it
  // back to the centre.
  if (m_bOrthographic) FitOrthoView(0, nullptr, nullptr);
  UpdateEyeFromView();
  RedrawView();
}

void CVrmlView::UpdateEyeFromView() {
  // The eye keeps its place relative to the working origin in view axes.
  double frame[12];
  // Applies the unchanged view offset through the new rotation, so the eye swings around the
  // working origin at the same distance. The frames are refreshed last because they need the new
  // eye.
  InverseViewRotation(m_viewMatrix, m_workOrigin, frame);
  TransformPoint(frame, m_eyeInView, m_eye);
  UpdateCameraFrames(false, nullptr);
}

void CVrmlView::SetStandardView(const double* rotation) {
  // The viewpoint is released before the view turns, so the binding does not outlast the camera it
  // described. Releasing leaves the projection mode as it is.
  BindViewpoint(nullptr);
  RotateView(false, 0, 0, rotation);
}

void CVrmlView::SetFrontView() { SetStandardView(kFrontView); }
void CVrmlView::SetLeftView() { SetStandardView(kLeftView); }
void CVrmlView::SetBackView() { SetStandardView(kBackView); }
void CVrmlView::SetBottomView() { SetStandardView(kBottomView); }
void CVrmlView::SetRightView() { SetStandardView(kRightView); }
void CVrmlView::SetTopView() { SetStandardView(kTopView); }
void CVrmlView::SetIsoView() { SetStandardView(kIsoView); }

void CVrmlView::OnZoomAll() { ZoomToFit(nullptr); }

void CVrmlView::OnZoomSelected() {
  CVrmlDoc* doc = GetDocument();
  // With no current node this passes null and so fits the same content as OnZoomAll.
  ZoomToFit(doc ? doc->m_pCurrentNode : nullptr);
}

// ---------------------------------------------------------------- viewpoints

void CVrmlView::BindViewpoint(CNode__* viewpoint) {
  // Null unbinds and leaves the camera where it is; a node is remembered even when
  // ApplyViewpointCamera ignores it for being of another kind.
  m_pBoundViewpoint = viewpoint;
  if (viewpoint) ApplyViewpointCamera(viewpoint);
  UpdateCaption(true);
  RedrawView();
}

void CVrmlView::ApplyViewpointCamera(CNode__* node) {
  // The kind test must come before the static_cast, which checks nothing itself.
  if (!node || node->m_nNodeKind != kNodeViewPoint) return;
  auto* viewpoint = static_cast<CViewPoint*>(node);
  double world[12];
  GetNodeWorldMatrix(viewpoint, world, true, nullptr);
  // The node's world matrix places a camera in the world; the view matrix goes the other way,
  // hence the inverse. Elements 9 to 11 of the world matrix are the camera's position and become
  // both eye and pivot.
  InvertMatrix(world, m_viewMatrix);
  CopyVector(3, world + 9, m_pivot);
  CopyVector(3, world + 9, m_eye);
  m_bOrthographic = 0;
  m_dFieldOfView = viewpoint->m_dFieldOfView;
  m_nFovMode = 0;
}

void CVrmlView::SetViewpointFromView(CNode__* node) {
  if (!node) return;
  CGroup* owner = node->GetOwnerGroup();
  CGroup* transform = node->FindTransform();
  if (!transform) return;
  double camera[12], ownerWorld[12], inverse[12], local[12];
  // The reverse of ApplyViewpointCamera: the current eye and view rotation form a camera matrix in
  // world space, which is written to the node's transform. The field of view is not transferred.
  InverseViewRotation(m_viewMatrix, m_eye, camera);
  // The transform's new value has to be relative to the space around it. When the transform is
  // itself the owner, its world matrix would contain the very placement being replaced, so its
  // parent's is used.
  if (owner && owner != transform)
    GetNodeWorldMatrix(owner, ownerWorld, true, nullptr);
  else
    GetNodeWorldMatrix(transform->GetParent(), ownerWorld, true, nullptr);
  InvertMatrix(ownerWorld, inverse);
  MultiplyMatrices(inverse, camera, local);
  // The transform setter takes the three basis vectors, then the
  // translation: the matrix's own column order.
  transform->SetTransformFromMatrix(local, false, 0);
  RedrawView();
}

// ---------------------------------------------------------------- saved views

// The view's display settings in the record's numbered settings.
namespace {
// Pairs a setting number with an int member of the view. Saving and loading both walk the same
// table, so one new row covers both directions; changing a number would make records already
// filled load into the wrong member.
struct SettingSlot {
  int number;
  int CVrmlView::*member;
};
const SettingSlot kSettingSlots[] = {
    {1, &CVrmlView::m_nViewKind},           {2, &CVrmlView::m_bSimulationCamera},
    {3, &CVrmlView::m_bShowReferences},     {4, &CVrmlView::m_bShowUtilityIcons},
    {5, &CVrmlView::m_bShowViewpointLightIcons}, {7, &CVrmlView::m_bShowTextures},
    {8, &CVrmlView::m_bAlwaysShowIcons},    {9, &CVrmlView::m_bHeadlight},
    {10, &CVrmlView::m_nShowIfSelected},    {11, &CVrmlView::m_bShowProtoInstances},
    {12, &CVrmlView::m_bShowGroundAxis},    {13, &CVrmlView::m_bOwnBackground},
    {14, &CVrmlView::m_nProtoBodyMode},     {15, &CVrmlView::m_bShowExternProtos},
    {16, &CVrmlView::m_nFovMode},
};
}  // namespace

// Several record fields hold something other than their names say: m_ViewVector the pivot,
// m_ViewTarget the eye and m_dViewDistance the icon scale. LoadViewData reads them back the same
// way, so the pairing must change in both.
void CVrmlView::SaveViewData(CViewData* record) {
  if (!record) return;
  std::memcpy(record->m_CameraMatrix, m_viewMatrix, sizeof m_viewMatrix);
  record->m_dViewScale = m_dPixelsPerUnit;
  CopyVector(3, m_pivot, record->m_ViewVector);
  CopyVector(3, m_eye, record->m_ViewTarget);
  record->m_dViewDistance = m_dIconScale;
  CopyVector(3, m_backgroundColour, record->m_ViewColor);
  for (const SettingSlot& slot : kSettingSlots) record->Setting(slot.number) = this->*slot.member;
  record->m_bWireframe = m_bWireframe;
  record->m_Grid = m_grid;
  record->m_Background = m_viewDepBackground;
  // The record's perspective word holds the orthographic flag as it is.
  record->m_bPerspective = m_bOrthographic;
  record->m_dFieldOfView = m_dFieldOfView;
  // The index is the only link to the matrix: 0 working view, 1 camera to world, 2 world to
  // camera, 3 model. LoadViewData uses the same order.
  std::memcpy(record->m_StandardCameras[0], m_worldToWorkView, sizeof m_worldToWorkView);
  std::memcpy(record->m_StandardCameras[1], m_cameraToWorld, sizeof m_cameraToWorld);
  std::memcpy(record->m_StandardCameras[2], m_worldToCamera, sizeof m_worldToCamera);
  std::memcpy(record->m_StandardCameras[3], m_modelMatrix, sizeof m_modelMatrix);
}

void CVrmlView::LoadViewData(CViewData* record, bool noRedraw, bool keepBackground) {
  if (!record) return;
  std::memcpy(m_viewMatrix, record->m_CameraMatrix, sizeof m_viewMatrix);
  m_dPixelsPerUnit = record->m_dViewScale;
  CopyVector(3, record->m_ViewVector, m_pivot);
  CopyVector(3, record->m_ViewTarget, m_eye);
  m_dIconScale = record->m_dViewDistance;
  CopyVector(3, record->m_ViewColor, m_backgroundColour);
  for (const SettingSlot& slot : kSettingSlots) this->*slot.member = record->Setting(slot.number);
  m_bWireframe = record->m_bWireframe;
  m_grid = record->m_Grid;
  // keepBackground spares only this background; the plain background colour above is replaced in
  // either case.
  if (!keepBackground) m_viewDepBackground = record->m_Background;
  m_bOrthographic = record->m_bPerspective;
  m_dFieldOfView = record->m_dFieldOfView;
  std::memcpy(m_worldToWorkView, record->m_StandardCameras[0], sizeof m_worldToWorkView);
  std::memcpy(m_cameraToWorld, record->m_StandardCameras[1], sizeof m_cameraToWorld);
  std::memcpy(m_worldToCamera, record->m_StandardCameras[2], sizeof m_worldToCamera);
  std::memcpy(m_modelMatrix, record->m_StandardCameras[3], sizeof m_modelMatrix);
  InvalidateLights();
  if (!noRedraw) RedrawView();
}

void CVrmlView::SaveViewSlot(int i) {
  CVrmlDoc* doc = GetDocument();
  // There are five slots, 0 to 4, kept inside the document; other numbers are ignored.
  if (!doc || i < 0 || i > 4) return;
  SaveViewData(&doc->m_SavedViews[i]);
}

void CVrmlView::RecallViewSlot(int i) {
  CVrmlDoc* doc = GetDocument();
  if (!doc || i < 0 || i > 4) return;
  LoadViewData(&doc->m_SavedViews[i], false, false);
}

// ---------------------------------------------------------------- frame placement

namespace {
// The size of the area that holds the child frames (500 x 500 without one).
QSize ChildAreaSize() {
  if (auto* main = dynamic_cast<CMDIFrameWnd*>(AfxGetMainFrame()))
    if (QMdiArea* area = main->GetMDIArea()) return area->viewport()->size();
  return QSize(500, 500);
}
}  // namespace

void CVrmlView::GetFramePlacement(double* f) {
  CFrameWnd* frame = GetParentFrame();
  // Without a widget or frame the four values stay as they were, so the caller should set them
  // beforehand.
  if (!GetQWidget() || !frame || !frame->GetQWidget()) return;
  QSize area = ChildAreaSize();
  double w = area.width() > 0 ? area.width() : 1, h = area.height() > 0 ? area.height() : 1;
  QRect r = frame->GetQWidget()->geometry();
  // Stores left, top, right and bottom as fractions of the area, so the placement survives a
  // change of its size. A frame at (100, 80) of 400 x 400 in 1000 x 800 gives 0.1, 0.1, 0.5, 0.6.
  // The far edges are computed as position plus size because QRect::right() is one pixel less.
  f[0] = r.left() / w;
  f[1] = r.top() / h;
  f[2] = (r.left() + r.width()) / w;
  f[3] = (r.top() + r.height()) / h;
}

BOOL CVrmlView::PlaceFrame(const double* f, const RECT* margins, int inset) {
  CFrameWnd* frame = GetParentFrame();
  if (!GetQWidget() || !frame || !frame->GetQWidget()) return FALSE;
  QSize area = ChildAreaSize();
  int W = area.width(), H = area.height(), left = 0, top = 0;
  if (margins) {
    W -= margins->left + margins->right;
    H -= margins->top + margins->bottom;
    left = margins->left;
    top = margins->top;
  }
  // Both edges are rounded first and the size is their difference, so frames that share a fraction
  // also share an edge. In a width of 1001, the halves become 500 and 501 pixels with no gap. The
  // inset is then taken from all four sides.
  int x0 = static_cast<int>(W * f[0]) + left, y0 = static_cast<int>(H * f[1]) + top;
  int x1 = static_cast<int>(W * f[2]) + left, y1 = static_cast<int>(H * f[3]) + top;
  frame->MoveWindow(x0 + inset, y0 + inset, x1 - x0 - 2 * inset, y1 - y0 - 2 * inset);
  return TRUE;
}

void CVrmlView::RedrawView() {
  // The bounds are marked even when the view has no widget yet. Invalidate only requests a
  // repaint, without erasing, so several calls in one command do not each draw the scene.
  if (CVrmlDoc* doc = GetDocument()) doc->m_bBoundsDirty = 1;
  if (GetQWidget()) Invalidate(FALSE);
}
