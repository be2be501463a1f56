// The drawing of the primitives (Box, Cone, Cylinder, Sphere), the wire
// cylinder and sphere of the markers, and the single lines and points of
// the mesh editor.
#include <GL/gl.h>

#include <cmath>

#include "studio/scene/geometry.h"
#include "studio/view/circle_tables.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

// Normals go to OpenGL unless an override record is in force; then they are
// kept in a scratch normal only.
double g_scratchNormal[3];

// Pairs the OpenGL object with two switches fixed when a drawing starts, so the Draw methods issue
// the same calls for plain, textured and overridden shapes. OpenGL gives a vertex the normal and
// texture coordinate current at that moment, so Normal and Tex must come before their Vertex3d.
struct PrimitiveContext {
  CVrmlView* view;
  ZorvDrawGL& gl;
  bool textured;
  bool normals;
  void Normal(double x, double y, double z) const {
    if (normals) {
      gl.Normal3d(x, y, z);
    } else {
      g_scratchNormal[0] = x;
      g_scratchNormal[1] = y;
      g_scratchNormal[2] = z;
    }
  }
  void Tex(double s, double t) const {
    if (textured) gl.TexCoord2d(s, t);
  }
};

// Starts a primitive: false when nothing is to be drawn; solid tells solid
// from outline drawing and twoSided whether culling was turned off.
bool BeginPrimitive(CNode__* geometry, CVrmlView* view, int flags, int solidField, bool* solid, bool* twoSided) {
  // Stands before any state change, so a caller that gets false returns without calling
  // EndPrimitive.
  if (!view || view->GetHighlightState(geometry->GetParent(), flags) < 0) return false;
  *solid = !(flags & kDrawOutline) && !view->m_bUnlit;
  *twoSided = *solid && !solidField;
  // Reached by a lit, filled primitive whose solid field is 0. Its inner faces can then be seen,
  // so culling goes off and two-sided lighting reverses the normals for them.
  if (*twoSided) {
    DrawGL().Disable(GL_CULL_FACE);
    DrawGL().LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  }
  return true;
}

// Puts back fixed values, not saved ones: culling on, one-sided lighting. The drawing therefore
// relies on that state being in force before BeginPrimitive.
void EndPrimitive(bool twoSided) {
  if (!twoSided) return;
  DrawGL().Enable(GL_CULL_FACE);
  DrawGL().LightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}

// Dereferences view, so it must follow a BeginPrimitive that returned true. CShape::Draw sets
// m_pTexTransform for a textured shape, and that pointer being set is what lets texture
// coordinates through.
PrimitiveContext Context(CVrmlView* view) {
  return PrimitiveContext{view, DrawGL(), view->m_pTexTransform != nullptr, view->m_inherited.m_pAppearance == nullptr};
}

// A closed ring of n points of radius r at height y (z = -r sin when flip).
void Ring(ZorvDrawGL& gl, const double* c, const double* s, int n, double r, double y) {
  gl.Begin(GL_LINE_LOOP);
  for (int i = 0; i < n; ++i) gl.Vertex3d(r * c[i], y, r * s[i]);
  gl.End();
}

}  // namespace

// Brings a count to a multiple of 4 from 4 to 124: 3 gives 4, 30 gives 28, 200 gives 124. The
// sphere code uses three quarters of a table size as an index, which is exact only for such
// multiples. An adjusted count comes back unchanged, so applying this twice does no harm.
int CircleSides(int requested) {
  if (requested < 4) return 4;
  if (requested > 124) return 124;
  return requested - requested % 4;
}

// ---------------------------------------------------------------- box

void CBox::Draw(CVrmlView* view, int flags) {
  bool solid = false, twoSided = false;
  if (!BeginPrimitive(this, view, flags, m_solid, &solid, &twoSided)) return;
  const PrimitiveContext p = Context(view);
  ZorvDrawGL& gl = p.gl;
  const double hx = m_size[0] / 2, hy = m_size[1] / 2, hz = m_size[2] / 2;
  if (solid) {
    struct Corner { double x, y, z, s, t; };
    struct Face { double n[3]; Corner c[4]; };
    // Corners run counter-clockwise seen from outside, the front side under OpenGL's default
    // setting; another order would let culling remove the face. The texture coordinates keep the
    // picture unmirrored from outside: on the back face s is 0 at +hx, because +x lies to the left
    // there.
    const Face faces[6] = {
        {{0, 1, 0}, {{hx, hy, hz, 1, 0}, {hx, hy, -hz, 1, 1}, {-hx, hy, -hz, 0, 1}, {-hx, hy, hz, 0, 0}}},
        {{0, -1, 0}, {{hx, -hy, hz, 1, 1}, {-hx, -hy, hz, 0, 1}, {-hx, -hy, -hz, 0, 0}, {hx, -hy, -hz, 1, 0}}},
        {{1, 0, 0}, {{hx, hy, hz, 0, 1}, {hx, -hy, hz, 0, 0}, {hx, -hy, -hz, 1, 0}, {hx, hy, -hz, 1, 1}}},
        {{-1, 0, 0}, {{-hx, hy, hz, 1, 1}, {-hx, hy, -hz, 0, 1}, {-hx, -hy, -hz, 0, 0}, {-hx, -hy, hz, 1, 0}}},
        {{0, 0, 1}, {{hx, hy, hz, 1, 1}, {-hx, hy, hz, 0, 1}, {-hx, -hy, hz, 0, 0}, {hx, -hy, hz, 1, 0}}},
        {{0, 0, -1}, {{hx, hy, -hz, 0, 1}, {hx, -hy, -hz, 0, 0}, {-hx, -hy, -hz, 1, 0}, {-hx, hy, -hz, 1, 1}}},
    };
    gl.Begin(GL_QUADS);
    for (const Face& f : faces) {
      p.Normal(f.n[0], f.n[1], f.n[2]);
      for (const Corner& c : f.c) {
        p.Tex(c.s, c.t);
        gl.Vertex3d(c.x, c.y, c.z);
      }
    }
    gl.End();
  } else {
    // The two loops give eight edges and the lines below the four along z, so none of the twelve
    // is drawn twice.
    for (double z : {-hz, hz}) {
      gl.Begin(GL_LINE_LOOP);
      gl.Vertex3d(hx, hy, z);
      gl.Vertex3d(hx, -hy, z);
      gl.Vertex3d(-hx, -hy, z);
      gl.Vertex3d(-hx, hy, z);
      gl.End();
    }
    gl.Begin(GL_LINES);
    const double corners[4][2] = {{hx, hy}, {hx, -hy}, {-hx, -hy}, {-hx, hy}};
    for (const auto& c : corners) {
      gl.Vertex3d(c[0], c[1], -hz);
      gl.Vertex3d(c[0], c[1], hz);
    }
    gl.End();
  }
  EndPrimitive(twoSided);
}

// ---------------------------------------------------------------- cylinder

void DrawWireCylinder(double r, double height, int sides, bool side, bool top, bool bottom) {
  const int n = CircleSides(sides);
  const double* c = CircleTables::Cos(n);
  const double* s = CircleTables::Sin(n);
  ZorvDrawGL& gl = DrawGL();
  const double h = height / 2;
  // A cap is drawn as spokes without a rim, since both rims come with the side below. With only
  // top set, the result is n spokes and no circle.
  if (top || bottom) {
    gl.Begin(GL_LINES);
    for (int k = 0; k < 2; ++k) {
      if ((k == 0 && !top) || (k == 1 && !bottom)) continue;
      double y = k == 0 ? h : -h;
      for (int i = 0; i < n; ++i) {
        gl.Vertex3d(0, y, 0);
        gl.Vertex3d(r * c[i], y, -r * s[i]);
      }
    }
    gl.End();
  }
  if (side) {
    gl.Begin(GL_LINES);
    for (int i = 0; i < n; ++i) {
      gl.Vertex3d(r * c[i], -h, r * s[i]);
      gl.Vertex3d(r * c[i], h, r * s[i]);
    }
    gl.End();
    Ring(gl, c, s, n, r, h);
    Ring(gl, c, s, n, r, -h);
  }
}

void CCylinder::Draw(CVrmlView* view, int flags) {
  bool solid = false, twoSided = false;
  if (!BeginPrimitive(this, view, flags, m_solid, &solid, &twoSided)) return;
  const int n = CircleSides(m_sides);
  if (!solid) {
    DrawWireCylinder(m_radius, m_height, n, m_parts & kGeoPartSide, m_parts & kGeoPartTop, m_parts & kGeoPartBottom);
    // No EndPrimitive is due: twoSided can be true only when solid is, so nothing was switched.
    return;
  }
  const PrimitiveContext p = Context(view);
  ZorvDrawGL& gl = p.gl;
  const double* c = CircleTables::Cos(n);
  const double* s = CircleTables::Sin(n);
  const double r = m_radius, h = m_height / 2;
  if (m_parts & kGeoPartTop) {
    gl.Begin(GL_TRIANGLE_FAN);
    p.Normal(0, 1, 0);
    p.Tex(0.5, 0.5);
    gl.Vertex3d(0, h, 0);
    // Runs to n inclusive to close the fan, so the tables need an entry n that repeats entry 0.
    // The texture coordinates map -1..1 to 0..1: a cosine of -1 gives s = 0, a cosine of 1 gives s
    // = 1.
    for (int i = 0; i <= n; ++i) {
      p.Tex((c[i] + 1) / 2, (s[i] + 1) / 2);
      // The minus sign makes the rim run counter-clockwise seen from above. The bottom cap is seen
      // from below and takes plus.
      gl.Vertex3d(r * c[i], h, -r * s[i]);
    }
    gl.End();
  }
  if (m_parts & kGeoPartBottom) {
    gl.Begin(GL_TRIANGLE_FAN);
    p.Normal(0, -1, 0);
    p.Tex(0.5, 0.5);
    gl.Vertex3d(0, -h, 0);
    for (int i = 0; i <= n; ++i) {
      p.Tex((c[i] + 1) / 2, (s[i] + 1) / 2);
      gl.Vertex3d(r * c[i], -h, r * s[i]);
    }
    gl.End();
  }
  if (m_parts & kGeoPartSide) {
    gl.Begin(GL_TRIANGLE_STRIP);
    double u = 1.0;
    // Sends n + 1 columns for n sides: the last must meet the first in position but needs its own
    // u. With n = 4, u takes 1, 0.75, 0.5, 0.25 and 0; reusing the first column would squeeze the
    // picture backwards into the last side.
    for (int j = 0; j <= n; ++j) {
      int k = CircleTables::AngleIndex(j, n);
      p.Normal(c[k], 0, s[k]);
      p.Tex(u, 0);
      gl.Vertex3d(r * c[k], -h, r * s[k]);
      p.Tex(u, 1);
      gl.Vertex3d(r * c[k], h, r * s[k]);
      u -= 1.0 / n;
    }
    gl.End();
  }
  EndPrimitive(twoSided);
}

// ---------------------------------------------------------------- cone

void CCone::Draw(CVrmlView* view, int flags) {
  bool solid = false, twoSided = false;
  if (!BeginPrimitive(this, view, flags, m_solid, &solid, &twoSided)) return;
  const PrimitiveContext p = Context(view);
  ZorvDrawGL& gl = p.gl;
  const int n = CircleSides(m_sides);
  const double* c = CircleTables::Cos(n);
  const double* s = CircleTables::Sin(n);
  const double r = m_radius, h = m_height / 2;
  if (!solid) {
    gl.Begin(GL_LINES);
    if (m_parts & kGeoPartBottom)
      for (int i = 0; i < n; ++i) {
        gl.Vertex3d(0, -h, 0);
        gl.Vertex3d(r * c[i], -h, -r * s[i]);
      }
    if (m_parts & kGeoPartSide)
      for (int i = 0; i < n; ++i) {
        gl.Vertex3d(0, h, 0);
        gl.Vertex3d(r * c[i], -h, -r * s[i]);
      }
    gl.End();
    // Ring opens its own Begin, which OpenGL forbids inside another, so it has to follow the End
    // above.
    if (m_parts & kGeoPartSide) Ring(gl, c, s, n, r, -h);
    return;
  }
  if (m_parts & kGeoPartBottom) {
    gl.Begin(GL_TRIANGLE_FAN);
    p.Normal(0, -1, 0);
    p.Tex(0.5, 0.5);
    gl.Vertex3d(0, -h, 0);
    for (int i = 0; i <= n; ++i) {
      p.Tex((c[i] + 1) / 2, (s[i] + 1) / 2);
      gl.Vertex3d(r * c[i], -h, r * s[i]);
    }
    gl.End();
  }
  if (m_parts & kGeoPartSide) {
    const double ny = r / std::sqrt(m_height * m_height + r * r);
    gl.Begin(GL_TRIANGLES);
    int a = CircleTables::AngleIndex(0, n);
    // These are the s values at the two rim corners of a side, and the apex takes their mean. With
    // n = 4 the first triangle has 1 and 0.75 on the rim and 0.875 at the apex. Separate
    // triangles, unlike a fan, let the apex have a different s for each side.
    double previous = 1.0, current = 1.0 - 1.0 / n;
    for (int j = 1; j <= n; ++j) {
      int b = CircleTables::AngleIndex(j, n);
      p.Normal(c[a], ny, s[a]);
      p.Tex(previous, 0);
      gl.Vertex3d(r * c[a], -h, r * s[a]);
      p.Tex((current + previous) / 2, 1);
      gl.Vertex3d(0, h, 0);
      p.Normal(c[b], ny, s[b]);
      p.Tex(current, 0);
      gl.Vertex3d(r * c[b], -h, r * s[b]);
      a = b;
      previous = current;
      current -= 1.0 / n;
    }
    gl.End();
  }
  EndPrimitive(twoSided);
}

// ---------------------------------------------------------------- sphere

void DrawWireSphere(int longitudes, int latitudeTableSize) {
  const int a = CircleSides(longitudes);
  const int b = CircleSides(latitudeTableSize);
  const double* ca = CircleTables::Cos(a);
  const double* sa = CircleTables::Sin(a);
  const double* cb = CircleTables::Cos(b);
  const double* sb = CircleTables::Sin(b);
  ZorvDrawGL& gl = DrawGL();
  // Three quarters round the table the sine is -1, the south pole. From there b / 2 steps reach
  // the north pole, wrapping at the table's end: with b = 8 the indices are 6, 7, 0, 1, 2.
  const int south = (3 * b) / 4;
  for (int l = 0; l < b / 2; ++l) {
    int k = (south + l) % b;
    gl.Begin(GL_LINE_LOOP);
    for (int i = 0; i < a; ++i) gl.Vertex3d(cb[k] * ca[i], sb[k], cb[k] * sa[i]);
    gl.End();
  }
  for (int i = 0; i < a; ++i) {
    gl.Begin(GL_LINE_STRIP);
    for (int l = 0; l <= b / 2; ++l) {
      int k = (south + l) % b;
      gl.Vertex3d(cb[k] * ca[i], sb[k], cb[k] * sa[i]);
    }
    gl.End();
  }
}

void CSphere::Draw(CVrmlView* view, int flags) {
  bool solid = false, twoSided = false;
  if (!BeginPrimitive(this, view, flags, m_solid, &solid, &twoSided)) return;
  ZorvDrawGL& gl = DrawGL();
  const int m = CircleSides(m_longitudeSides);
  // The latitude tables hold twice the latitude count.
  const int L = CircleSides(2 * (m_latitudeSides < 2 ? 2 : m_latitudeSides)) / 2;
  // L is even and at least 2, so L2 is a size CircleSides leaves unchanged. For example, 5
  // latitude sides give 10, cut to 8, hence L = 4 and L2 = 8.
  const int L2 = 2 * L;
  const double R = m_radius;
  if (!solid) {
    gl.PushMatrix();
    gl.Scaled(R, R, R);
    DrawWireSphere(m, L2);
    gl.PopMatrix();
    return;
  }
  const PrimitiveContext p = Context(view);
  const double* cm = CircleTables::Cos(m);
  const double* sm = CircleTables::Sin(m);
  const double* cl = CircleTables::Cos(L2);
  const double* sl = CircleTables::Sin(L2);
  // The unit direction is the normal as it stands and the position once multiplied by R, so the
  // radius never affects the normal's length.
  auto vertex = [&](double cosLat, double sinLat, int lon) {
    double d[3] = {cosLat * cm[lon], sinLat, cosLat * sm[lon]};
    p.Normal(d[0], d[1], d[2]);
    gl.Vertex3d(R * d[0], R * d[1], R * d[2]);
  };
  // Starts one step above the south pole, because the caps cover the two polar steps and leave L -
  // 2 bands. With L = 4 the bands join rows 7 to 0 and 0 to 1, with t from 0.25 to 0.75. With L =
  // 2 there are no bands and the caps meet at the equator.
  const int first = (3 * L2) / 4 + 1;
  int k = first;
  double t = 1.0 / L;
  for (int band = 0; band < L - 2; ++band) {
    int k1 = (k + 1) % L2;
    int kk = k % L2;
    gl.Begin(GL_TRIANGLE_STRIP);
    double u = 1.0;
    for (int j = 0; j <= m; ++j) {
      int lon = CircleTables::AngleIndex(j, m);
      p.Tex(u, t);
      vertex(cl[kk], sl[kk], lon);
      p.Tex(u, t + 1.0 / L);
      vertex(cl[k1], sl[k1], lon);
      u -= 1.0 / m;
    }
    gl.End();
    k = k1;
    t += 1.0 / L;
  }
  // With L = 2, first is 3 + 1 = 4, equal to the table size, so the modulo brings it to 0.
  const int ring = first % L2;
  // Bottom cap.
  gl.Begin(GL_TRIANGLE_FAN);
  p.Normal(0, -1, 0);
  p.Tex(0.5, 0);
  gl.Vertex3d(0, -R, 0);
  double u = 1.0;
  for (int j = 0; j <= m; ++j) {
    p.Tex(u, 1.0 / L);
    vertex(cl[ring], sl[ring], CircleTables::AngleIndex(j, m));
    u -= 1.0 / m;
  }
  gl.End();
  // Top cap: the mirrored ring, longitudes in reverse order.
  gl.Begin(GL_TRIANGLE_FAN);
  p.Normal(0, 1, 0);
  p.Tex(0.5, 1);
  gl.Vertex3d(0, R, 0);
  // Going round backwards keeps the top triangles counter-clockwise from outside. Here u rises
  // from 0, so longitude step m - j gets j / m, the same u it has in the bands, and the picture
  // joins without a seam.
  u = 0.0;
  for (int j = 0; j <= m; ++j) {
    p.Tex(u, 1.0 - 1.0 / L);
    // Negating the sine mirrors the southern ring to the north; the cosine is the same on both
    // sides.
    vertex(cl[ring], -sl[ring], CircleTables::AngleIndex(m - j, m));
    u += 1.0 / m;
  }
  gl.End();
  EndPrimitive(twoSided);
}

// ---------------------------------------------------------------- lines

void DrawGLLine(const double* a, const double* b) {
  // Each pointer must give three doubles. Colour, width and lighting are those the caller left in
  // force, as in the two functions below.
  ZorvDrawGL& gl = DrawGL();
  gl.Begin(GL_LINES);
  gl.Vertex3dv(a);
  gl.Vertex3dv(b);
  gl.End();
}

void DrawGLTriangleOutline(const double* a, const double* b, const double* c) {
  ZorvDrawGL& gl = DrawGL();
  gl.Begin(GL_LINE_LOOP);
  gl.Vertex3dv(a);
  gl.Vertex3dv(b);
  gl.Vertex3dv(c);
  gl.End();
}

void DrawGLPoint(const double* a) {
  ZorvDrawGL& gl = DrawGL();
  gl.Begin(GL_POINTS);
  gl.Vertex3dv(a);
  gl.End();
}
