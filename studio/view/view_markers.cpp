// The view's own marks and measures: the octahedron marker, the axis
// arrows and the ground axis, and the world size of a pixel.
#include <GL/gl.h>

#include <cmath>

#include "studio/scene/numeric.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

// Draws small aids into the 3-D scene through the DrawGL interface and converts between pixels and
// world units. DrawGroundAxis finds a spot in the lower left corner of the view and hands it to
// DrawAxisTriad, which calls DrawAxisArrow for each axis it shows. The arrow takes its size from
// m_dIconScale, m_dArrowHeadRadius and m_dArrowHeadStart, so the triad sets those members before
// the calls and puts resting values back afterwards. Matrices are twelve numbers: three rows for
// the axes, then the origin at index 9.
void CVrmlView::DrawOctahedronMarker(int flags, double r, const double* position) {
  if (m_nViewKind != kViewKind3D) return;
  ZorvDrawGL& gl = DrawGL();
  const float s = static_cast<float>(0.06 * r);
  if (position) {
    gl.PushMatrix();
    gl.Translated(position[0], position[1], position[2]);
  }
  // 1/√3, so that a normal with three components of this size has unit length.
  const double k = 0.57735;
  if (!(flags & kDrawOutline) && !m_bUnlit) {
    SetMaterialColor(0, 0.8, 0.6);
    gl.Begin(GL_TRIANGLES);
    for (int sx = -1; sx <= 1; sx += 2)
      for (int sy = -1; sy <= 1; sy += 2)
        for (int sz = -1; sz <= 1; sz += 2) {
          gl.Normal3d(sx * k, sy * k, sz * k);
          // Counter-clockwise seen from outside the octant.
          if (sx * sy * sz > 0) {
            gl.Vertex3f(sx * s, 0, 0);
            gl.Vertex3f(0, sy * s, 0);
            gl.Vertex3f(0, 0, sz * s);
          } else {
            gl.Vertex3f(sx * s, 0, 0);
            gl.Vertex3f(0, 0, sz * s);
            gl.Vertex3f(0, sy * s, 0);
          }
        }
    gl.End();
  } else {
    // The twelve edges as line strips round the equator and over the poles.
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex3f(s, 0, 0); gl.Vertex3f(0, 0, s); gl.Vertex3f(-s, 0, 0); gl.Vertex3f(0, 0, -s);
    gl.End();
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex3f(0, s, 0); gl.Vertex3f(s, 0, 0); gl.Vertex3f(0, -s, 0); gl.Vertex3f(-s, 0, 0);
    gl.End();
    gl.Begin(GL_LINE_LOOP);
    gl.Vertex3f(0, s, 0); gl.Vertex3f(0, 0, s); gl.Vertex3f(0, -s, 0); gl.Vertex3f(0, 0, -s);
    gl.End();
  }
  if (position) gl.PopMatrix();
}

double CVrmlView::GetPixelSize(const double* point, bool scaled) {
  double size = 1.0;
  if (m_bOrthographic) {
    size = m_dPixelsPerUnit > 0 ? 1.0 / m_dPixelsPerUnit : 1.0;
  } else if (m_viewport[2] > 0) {
    const double* p = point ? point : m_modelMatrix + 9;
    // The view spans 2 · distance · tan(half angle) at that distance. Distance 10, tangent 0.5 and
    // 800 pixels give 0.0125 units per pixel. Without a point the origin of m_modelMatrix is
    // measured.
    size = 2 * VectorDistance(3, m_eye, p) * m_dTanHalfHFov / m_viewport[2];
  }
  return scaled ? size * m_dIconScale : size;
}

// The arrow is modelled along local +z and the matrix turns it to its axis. The axis number (0 to
// 2) picks red, green or blue and is also the number of rings behind the head; picking draws in
// white.
void CVrmlView::DrawAxisArrow(const double* matrix, int flags, int axis) {
  ZorvDrawGL& gl = DrawGL();
  const double L = m_dIconScale;
  const double headRadius = m_dArrowHeadRadius * L, headStart = m_dArrowHeadStart * L;
  const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const bool picking = (flags & kDrawOutline) != 0;
  const double* c = picking ? colours[0] : colours[axis];
  if (picking)
    SetMaterialColor(1, 1, 1);
  else
    SetMaterialColor(c[0], c[1], c[2]);
  gl.Color3d(picking ? 1 : c[0], picking ? 1 : c[1], picking ? 1 : c[2]);
  gl.PushMatrix();
  if (matrix) MultGLMatrix(matrix, false);
  gl.Begin(GL_LINES);
  gl.Vertex3d(0, 0, 0);
  gl.Vertex3d(0, 0, 0.98 * L);
  gl.End();
  const double step = 3.14159265358979323846 / 3;
  if (!(flags & kDrawGroupIcon)) {
    // With L = 1, head radius 0.1 and head start 0.8, the first ring has radius 0.115 at z 0.75
    // and the second 0.13225 at z 0.70.
    double radius = 1.15 * headRadius, z = headStart - 0.05 * L;
    for (int ring = 0; ring < axis; ++ring) {
      gl.Begin(GL_LINE_LOOP);
      for (int i = 0; i < 6; ++i) gl.Vertex3d(radius * std::cos(i * step), radius * std::sin(i * step), z);
      gl.End();
      radius *= 1.15;
      z -= 0.05 * L;
    }
  }
  if (!picking && !m_bUnlit) {
    gl.Begin(GL_TRIANGLES);
    for (int i = 0; i < 6; ++i) {
      double a0 = i * step, a1 = (i + 1) * step, am = (i + 0.5) * step;
      // The z part follows the slope of the cone: 0.1 / (1 - 0.8) = 0.5. The tiny term avoids
      // division by zero when the head starts at the tip.
      gl.Normal3d(std::cos(am), std::sin(am), headRadius / (L - headStart + 1e-12));
      gl.Vertex3d(headRadius * std::cos(a0), headRadius * std::sin(a0), headStart);
      gl.Vertex3d(headRadius * std::cos(a1), headRadius * std::sin(a1), headStart);
      gl.Vertex3d(0, 0, L);
      gl.Normal3d(0, 0, -1);
      gl.Vertex3d(0, 0, headStart);
      // The base faces -z, so its rim corners run in the opposite order to those of the side.
      gl.Vertex3d(headRadius * std::cos(a1), headRadius * std::sin(a1), headStart);
      gl.Vertex3d(headRadius * std::cos(a0), headRadius * std::sin(a0), headStart);
    }
    gl.End();
  } else {
    gl.Begin(GL_LINES);
    for (int i = 0; i < 6; ++i) {
      gl.Vertex3d(0, 0, L);
      gl.Vertex3d(headRadius * std::cos(i * step), headRadius * std::sin(i * step), headStart);
    }
    gl.End();
    gl.Begin(GL_LINE_LOOP);
    for (int i = 0; i < 6; ++i) gl.Vertex3d(headRadius * std::cos(i * step), headRadius * std::sin(i * step), headStart);
    gl.End();
  }
  gl.PopMatrix();
}

void CVrmlView::DrawAxisTriad(const double* matrix, int flags, double length) {
  const double savedScale = m_dIconScale;
  if (length > 0) {
    m_dIconScale = length;
    if (flags & kDrawGroupIcon) {
      m_dArrowHeadRadius = 0.25;
      m_dArrowHeadStart = 0.6;
    } else {
      m_dArrowHeadRadius = 0.1;
      m_dArrowHeadStart = 0.8;
    }
  }
  double m[12];
  if (matrix)
    for (int i = 0; i < 12; ++i) m[i] = matrix[i];
  else
    SetIdentityMatrix(m);
  // z as given; x and y with the axes permuted so that each lies along z.
  DrawAxisArrow(m, flags, 2);
  // The rows are rotated cyclically, which keeps the system right-handed, so the arrow's triangles
  // keep their winding.
  double mx[12] = {m[3], m[4], m[5], m[6], m[7], m[8], m[0], m[1], m[2], m[9], m[10], m[11]};
  DrawAxisArrow(mx, flags, 0);
  if (m_nViewKind != kViewKindCrossSection) {
    double my[12] = {m[6], m[7], m[8], m[0], m[1], m[2], m[3], m[4], m[5], m[9], m[10], m[11]};
    DrawAxisArrow(my, flags, 1);
  }
  m_dIconScale = savedScale;
  // These are fixed resting values, not the ones found on entry; only the icon scale is saved and
  // restored.
  m_dArrowHeadRadius = 0.1;
  m_dArrowHeadStart = 0.8;
}

void CVrmlView::DrawGroundAxis() {
  if (m_nViewKind != kViewKind3D) return;
  double m[12];
  SetIdentityMatrix(m);
  double length = 1;
  if (!m_bOrthographic) {
    double d = 0.5 * m_dFar;
    double th = std::tan(m_dHFov / 2) * d, tv = std::tan(m_dVFov / 2) * d;
    double mm = 0.2 * std::fmin(th, tv);
    // Half extents of 4 and 3 give mm = 0.6 and the point (-3.4, -2.4, -d), one arrow length in
    // from the left and bottom edges.
    double local[3] = {mm - th, mm - tv, -d};
    TransformPoint(m_cameraToWorld, local, m + 9);
    length = mm;
  } else {
    // An 800 by 600 view gives k = 80. The two points lie 80·√2 = 113 pixels apart, and 0.7 of
    // that makes an arrow of about 79 pixels.
    int k = static_cast<int>(0.1 * std::fmax(m_nClientWidth, m_nClientHeight));
    double a[3], b[3];
    ScreenToWorld(k, m_nClientHeight - k, a);
    ScreenToWorld(0, m_nClientHeight, b);
    for (int i = 0; i < 3; ++i) m[9 + i] = a[i];
    length = 0.7 * VectorDistance(3, a, b);
  }
  DrawAxisTriad(m, kDrawGroupIcon, length);
  SetLightingState();
}
