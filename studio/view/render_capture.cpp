// Read-back of rendered frames for the texture-generation commands: into
// byte images, into a texture's running sums, and the re-projection of one
// triangle of a rendering into texture space.
#include "studio/view/render_capture.h"

#include <GL/gl.h>

#include <new>

#include "platform/gl/gl_api.h"
#include "studio/document/view_data.h"
#include "studio/scene/numeric.h"
#include "studio/view/node_drawing.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

void ConvertFloatRowToBytes(const float* row, int width, BYTE* out, bool rgb) {
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < 3; ++c) {
      // The limits are tested before the cast, because a float outside the byte's range has no
      // defined conversion. For example 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which is
      // limited to 255.
      const float v = row[3 * x + c] * 255.0f + 0.5f;
      out[3 * x + (rgb ? c : 2 - c)] = v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<BYTE>(v);
    }
}

int ReadFrameBufferRGB(int width, int height, BYTE* destination, int stride, BOOL rgbOrder) {
  // Nothing to read counts as success; 0 is kept for a failed allocation.
  if (!destination || width < 1 || height < 1) return 1;
  float* row = new (std::nothrow) float[static_cast<std::size_t>(width) * 3];
  if (!row) return 0;
  const ZorvGLApi& gl = ViewGL();
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  BYTE* out = destination;
  for (int y = 0; y < height; ++y) {
    gl.ReadPixels(0, y, width, 1, GL_RGB, GL_FLOAT, row);
    ConvertFloatRowToBytes(row, width, out, rgbOrder != 0);
    out += static_cast<std::size_t>(width) * 3;
    // The pointer has already passed the row's own pixels, so only the padding is added: width 100
    // and stride 128 skip 28 pixels, or 84 bytes. A negative stride leaves the rows packed.
    if (stride >= 0) out += static_cast<std::ptrdiff_t>(stride - width) * 3;
  }
  delete[] row;
  return 1;
}

namespace {

// The colour buffer the frame was drawn into: the back buffer of a
// double-buffered window, else the one buffer there is.
void SelectBackBufferForReading() {
  // A single-buffered context keeps its read buffer, since selecting GL_BACK there is an OpenGL
  // error.
  const ZorvGLApi& gl = ViewGL();
  GLboolean doubleBuffered = GL_FALSE;
  gl.GetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
  if (doubleBuffered) gl.ReadBuffer(GL_BACK);
}

}  // namespace

int CaptureFrameToImage(CRenderCapture* capture, BOOL secondImage, BOOL rgbOrder) {
  if (!capture) return 0;
  // Mode 4 uses neither flag: the sums are kept in red, green, blue order and the hit counts go to
  // m_pImage.
  if (capture->m_nMode == 4) return AccumulateFrameToTexture(capture);
  SelectBackBufferForReading();
  return ReadFrameBufferRGB(capture->m_nTextureWidth, capture->m_nTextureHeight,
                            secondImage ? capture->m_pSecondImage : capture->m_pImage, capture->m_nRowStride,
                            rgbOrder);
}

int AccumulateFrameToTexture(CRenderCapture* capture) {
  if (!capture) return 0;
  const int W = capture->m_nViewportWidth, H = capture->m_nViewportHeight;
  const int w = capture->m_nTextureWidth, h = capture->m_nTextureHeight;
  if (W < 1 || H < 1) return 0;
  // A missing or empty target is no failure: nothing is read and 1 is returned.
  if (w < 1 || h < 1 || !capture->m_pImage || !capture->m_pAccumulation) return 1;
  float* row = new (std::nothrow) float[static_cast<std::size_t>(W) * 3];
  if (!row) return 0;
  const ZorvGLApi& gl = ViewGL();
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int y = 0; y < H; ++y) {
    gl.ReadPixels(0, y, W, 1, GL_RGB, GL_FLOAT, row);
    for (int x = 0; x < W; ++x) {
      double st[2];
      // Pixel centres are interpolated, not pixel corners: in a viewport 4 wide, x = 0 lies at
      // 0.125 and x = 3 at 0.875 of the way across.
      BilinearInterpolate2D((x + 0.5) / W, (y + 0.5) / H, capture->m_cornerTexCoords, st);
      // The nearest texel; outside 0..1 the border's.
      const double cs = w * st[0] + 0.5, rt = h * st[1] + 0.5;
      const int column = cs <= 0 ? 0 : cs >= w ? w - 1 : static_cast<int>(cs);
      const int texelRow = rt <= 0 ? 0 : rt >= h ? h - 1 : static_cast<int>(rt);
      const std::size_t texel = static_cast<std::size_t>(column) + static_cast<std::size_t>(w) * texelRow;
      float* sum = capture->m_pAccumulation + texel * 3;
      // Sums and counts are added to what the record already holds, so successive frames build up;
      // both buffers must be cleared before the first one.
      for (int c = 0; c < 3; ++c) sum[c] += row[3 * x + c];
      BYTE* count = capture->m_pImage + texel * 3;
      // The count is 16 bits, low byte first, and the texel's third byte is left alone. After 255
      // hits the bytes are 255, 0; the next hit makes them 0, 1. Past 65535 it wraps to 0.
      const unsigned hits = (count[0] | (count[1] << 8)) + 1u;
      count[0] = static_cast<BYTE>(hits & 0xFF);
      count[1] = static_cast<BYTE>((hits >> 8) & 0xFF);
    }
  }
  delete[] row;
  return 1;
}

// ---------------------------------------------------------------- the view's side

int CVrmlView::ProjectTriangleToTexture(CRenderCapture* capture, BOOL convertToBytes) {
  // Draws the triangle with its two coordinate sets exchanged: texture coordinates place the
  // vertices, and screen positions look up the rendering in m_pImage. Both m_pImage and
  // m_pAccumulation are passed to OpenGL with the viewport's size, so each must hold W x H x 3
  // values.
  if (!capture) return 0;
  AcquireDC();
  MakeCurrent();
  const ZorvGLApi& gl = ViewGL();
  const int W = capture->m_nViewportWidth, H = capture->m_nViewportHeight;
  gl.DrawBuffer(GL_BACK);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.DepthMask(GL_FALSE);
  gl.Viewport(0, 0, W, H);
  // With identity matrices the vertices below are already clip coordinates, and (-1, -1) is the
  // viewport's bottom left corner, where the raster position has to be for the picture to fill it.
  for (GLenum matrix : {GL_PROJECTION, GL_MODELVIEW, GL_TEXTURE}) {
    gl.MatrixMode(matrix);
    gl.LoadIdentity();
  }
  gl.MatrixMode(GL_MODELVIEW);
  // The texture so far, so that earlier triangles stay.
  gl.ClearColor(0, 0, 0, 1);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (capture->m_pAccumulation) {
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.RasterPos2i(-1, -1);
    gl.DrawPixels(W, H, GL_RGB, GL_FLOAT, capture->m_pAccumulation);
  }
  // The rendering as the triangle's texture.
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_nMinFilter);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, m_nMagFilter);
  if (capture->m_pImage) {
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.TexImage2D(GL_TEXTURE_2D, 0, 3, W, H, 0, GL_RGB, GL_UNSIGNED_BYTE, capture->m_pImage);
  }
  gl.Enable(GL_TEXTURE_2D);
  gl.Begin(GL_TRIANGLES);
  gl.Normal3f(0, 0, 1);
  for (int i = 0; i < 3; ++i) {
    const float* p = capture->m_trianglePositions + 3 * i;
    const float* t = capture->m_triangleTexCoords + 2 * i;
    // Maps -1..1 to 0..1 for the lookup, and the next line maps 0..1 to -1..1 for the place:
    // position (0, 0) samples (0.5, 0.5), and texture coordinate (0.25, 1) lands at (-0.5, 1).
    gl.TexCoord2f((p[0] + 1) * 0.5f, (p[1] + 1) * 0.5f);
    gl.Vertex3f(2 * t[0] - 1, 2 * t[1] - 1, 0);
  }
  gl.End();
  gl.Finish();
  if (capture->m_pAccumulation) {
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // The composed picture replaces the accumulation, so the next call starts from it and adds its
    // own triangle.
    gl.ReadPixels(0, 0, W, H, GL_RGB, GL_FLOAT, capture->m_pAccumulation);
  }
  // Has to run while the context is still held. Outside mode 4 the bytes go to the second image,
  // which leaves the rendering in m_pImage intact for further triangles.
  if (convertToBytes) CaptureFrameToImage(capture, TRUE, TRUE);
  // The viewport and the identity matrices stay as set above, so later drawing has to load its
  // own.
  gl.Disable(GL_TEXTURE_2D);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_LIGHTING);
  gl.DepthMask(GL_TRUE);
  ResetDrawColor();
  ReleaseGLDC();
  return 1;
}

void CVrmlView::SaveViewForCapture(CViewData* data) {
  // Saving comes before the changes below, so that the record receives the view's own settings and
  // not the forced ones. Without a record the settings are forced all the same.
  if (data) SaveViewData(data);
  m_bOwnBackground = 0;
  m_bShowGroundAxis = 0;
  m_bAlwaysShowIcons = 0;
  m_bShowUtilityIcons = 0;
  m_bShowViewpointLightIcons = 0;
  m_grid.m_bShowGrid = 0;
  m_bWireframe = 0;
  m_bOrthographic = 1;
  m_bShowProtoInstances = 1;
  m_nProtoBodyMode = 2;
  m_bShowExternProtos = 0;
}

void CVrmlView::RestoreViewAfterCapture(CViewData* data) {
  // Needs the record that SaveViewForCapture filled; with null the capture settings stay in force.
  if (data) LoadViewData(data, false, false);
}
