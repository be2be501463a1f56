// The drawing of the active Background: sky and ground colour bands on a
// sphere round the camera and the six face images on a box round it, behind
// everything else.
#include <GL/gl.h>

#include <cmath>

#include "studio/document/node_matrices.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/scene/rgb_image.h"
#include "studio/scene/texture_images.h"
#include "studio/view/draw_gl.h"
#include "studio/view/node_drawing.h"
#include "studio/view/vrml_view.h"

namespace {

constexpr double kBackgroundPi = 3.14159265359;

double Channel(unsigned long c, int shift) { return static_cast<double>((c >> shift) & 0xFF); }

// A band's colour at fraction f, per 8-bit channel, rounded.
void BandColour(unsigned long c0, unsigned long c1, double f, double* out) {
  for (int k = 0; k < 3; ++k) {
    double a = Channel(c0, 8 * k), b = Channel(c1, 8 * k);
    out[k] = std::trunc((b - a) * f + a + 0.5) / 255.0;
  }
}

void WalkBands(CVrmlView* view, CObList& list, double radius, bool ground) {
  const double origin[3] = {0, 0, 0};
  CBackGData* previous = nullptr;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    auto* entry = static_cast<CBackGData*>(list.GetNext(pos));
    if (!entry) continue;
    if (!previous) {
      previous = entry;
      continue;
    }
    // An entry whose angle does not grow is passed over.
    if (!(entry->m_dAngle > previous->m_dAngle)) continue;
    if (ground)
      DrawColorBand(view, origin, radius, kBackgroundPi - entry->m_dAngle, kBackgroundPi - previous->m_dAngle,
                    entry->m_nColor, previous->m_nColor);
    else
      DrawColorBand(view, origin, radius, previous->m_dAngle, entry->m_dAngle, previous->m_nColor, entry->m_nColor);
    previous = entry;
  }
}

// The image of a face from the image cache, read on first use; null when the
// face has no URL or its file gives no image. The record stays the cache's:
// it is looked up on every frame, so a released cache leaves nothing behind.
RGBImageRec* FaceImage(CVrmlView* view, const CString& url) {
  if (url.IsEmpty()) return nullptr;
  RGBImageRec* image = nullptr;
  LoadTextureImage(CVrmlDoc::ResolveUrl(view->GetDocument(), url), image, FALSE, FALSE);
  return image && image->m_nWidth >= 1 ? image : nullptr;
}

}  // namespace

void DrawFaceGrid(int n, int fixedAxis, double fixedValue, int alongAxis, double alongStart, double alongStep,
                  int acrossAxis, double acrossStart, double acrossStep) {
  if (n < 1) return;
  ZorvDrawGL& gl = DrawGL();
  const double h = 1.0 / n;
  double p[3];
  p[fixedAxis] = fixedValue;
  for (int r = 0; r < n; ++r) {
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int c = 0; c <= n; ++c) {
      p[alongAxis] = alongStart + c * alongStep;
      p[acrossAxis] = acrossStart + r * acrossStep;
      gl.TexCoord2d(c * h, 1 - r * h);
      gl.Vertex3dv(p);
      p[acrossAxis] = acrossStart + (r + 1) * acrossStep;
      gl.TexCoord2d(c * h, 1 - (r + 1) * h);
      gl.Vertex3dv(p);
    }
    gl.End();
  }
}

void DrawColorBand(CVrmlView* view, const double* centre, double radius, double a0, double a1, unsigned long c0,
                   unsigned long c1) {
  ZorvDrawGL& gl = DrawGL();
  int steps = static_cast<int>(std::floor(5 * (a1 - a0)));
  if (steps < 1) steps = 1;
  const double* cj = view->m_circleCos;
  const double* sj = view->m_circleSin;
  for (int k = 0; k < steps; ++k) {
    double t0 = a0 + k * (a1 - a0) / steps, t1 = a0 + (k + 1) * (a1 - a0) / steps;
    double upper[3], lower[3];
    BandColour(c0, c1, static_cast<double>(k) / steps, upper);
    BandColour(c0, c1, static_cast<double>(k + 1) / steps, lower);
    gl.Begin(GL_TRIANGLE_STRIP);
    for (int j = 0; j <= 16; ++j) {
      gl.Color3dv(upper);
      gl.Vertex3d(centre[0] + radius * std::sin(t0) * cj[j], centre[1] + radius * std::cos(t0),
                  centre[2] + radius * std::sin(t0) * sj[j]);
      gl.Color3dv(lower);
      gl.Vertex3d(centre[0] + radius * std::sin(t1) * cj[j], centre[1] + radius * std::cos(t1),
                  centre[2] + radius * std::sin(t1) * sj[j]);
    }
    gl.End();
  }
  gl.Color3d(1, 1, 1);
}

void CBackG::DrawBackground(CVrmlView* view) {
  if (!view || view->m_nViewKind != kViewKind3D || view->m_nPickMode || (m_nFlags & kNodeFlagHidden)) return;
  ZorvDrawGL& gl = DrawGL();
  double frame[12];
  GetNodeWorldMatrix(this, frame, true, nullptr);
  for (int c = 0; c < 3; ++c) {
    double* column = frame + 3 * c;
    double l = std::sqrt(column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
    if (l > 1e-12)
      for (int k = 0; k < 3; ++k) column[k] /= l;
  }
  for (int k = 0; k < 3; ++k) frame[9 + k] = view->m_perspCamera[9 + k];
  gl.PushMatrix();
  MultGLMatrix(frame, true);
  gl.DepthMask(GL_FALSE);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  if (view->m_bFogOn) gl.Disable(GL_FOG);
  const double radius = (view->m_dNear + view->m_dFar) / 2;
  WalkBands(view, m_SkyColors, radius, false);
  WalkBands(view, m_GroundColors, radius, true);
  if (view->m_bShowTextures) {
    RGBImageRec* images[6] = {};
    bool any = false;
    for (int face = 0; face < 6; ++face) any |= (images[face] = FaceImage(view, m_strFaceUrls[face])) != nullptr;
    if (any) {
      SetTextureMaterial(view, nullptr, nullptr, 0);
      gl.Enable(GL_TEXTURE_2D);
      gl.Color3d(1, 1, 1);
      gl.MatrixMode(GL_TEXTURE);
      gl.LoadIdentity();
      gl.MatrixMode(GL_MODELVIEW);
      const double d = view->m_dFar / 2, step = 0.2 * d;
      // Per face: normal, then the fixed axis and value, the axis along the
      // image (s from 0 to 1) and the axis across it (t from 1 to 0).
      struct Face { double normal[3]; int fixed; double value; int along; double alongStart, alongStep; int across;
                    double acrossStart, acrossStep; };
      const Face faces[6] = {
          {{0, 0, 1}, 2, -d, 0, -d, step, 1, d, -step},   // front
          {{0, 0, -1}, 2, d, 0, d, -step, 1, d, -step},   // back
          {{-1, 0, 0}, 0, d, 2, -d, step, 1, d, -step},   // right
          {{1, 0, 0}, 0, -d, 2, d, -step, 1, d, -step},   // left
          {{0, -1, 0}, 1, d, 0, -d, step, 2, d, -step},   // top
          {{0, 1, 0}, 1, -d, 0, -d, step, 2, -d, step},   // bottom
      };
      for (int face = 0; face < 6; ++face) {
        if (!images[face]) continue;
        const Face& f = faces[face];
        BindTextureImage(images[face], view);
        gl.Normal3d(f.normal[0], f.normal[1], f.normal[2]);
        DrawFaceGrid(10, f.fixed, f.value, f.along, f.alongStart, f.alongStep, f.across, f.acrossStart, f.acrossStep);
      }
      gl.Disable(GL_TEXTURE_2D);
    }
  }
  gl.DepthMask(GL_TRUE);
  gl.Enable(GL_DEPTH_TEST);
  view->SetLightingState();
  if (view->m_bFogOn) gl.Enable(GL_FOG);
  gl.PopMatrix();
}

void CVrmlView::DrawActiveBackground() {
  CVrmlDoc* doc = GetDocument();
  if (m_bOwnBackground || m_nPickMode || !doc || !doc->m_pCurrentBackground) return;
  if (doc->m_pCurrentBackground->m_nNodeKind != kNodeBackground) return;
  static_cast<CBackG*>(doc->m_pCurrentBackground)->DrawBackground(this);
}
