// The capture half of the 3-D view: the active capture record of a document,
// the read-back of a frame into it, the display settings a capture resets,
// and the thumbnail renderer the world file header and the exporter use.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/gl/gl_api.h"
#include "studio/document/vrml_doc.h"
#include "studio/document/world_header.h"
#include "studio/export/scene_writer.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/numeric.h"
#include "studio/view/image_writers.h"
#include "studio/view/render_capture.h"
#include "studio/view/scene_capture.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

namespace scene_capture {

// One capture runs at a time, on the user-interface thread.
struct Active {
  const CVrmlDoc* document = nullptr;
  CCaptureTarget* target = nullptr;
};
// The record is a function-local static, so it is built on first use and lives until the program
// ends. SetActiveCapture is its writer and GetActiveCapture its reader.
Active& TheActive() {
  static Active active;
  return active;
}

// The accumulated transform of the groups above the node, node's own frame
// to world.
void WorldTransformAbove(CNode__* node, double* out) {
  SetIdentityMatrix(out);
  // The walk starts at the parent, so the node's own matrix is left out. Callers that want a
  // group's own frame multiply m_Matrix on afterwards. A null node, or one without a parent,
  // leaves the identity.
  for (CNode__* p = node ? node->GetParent() : nullptr; p; p = p->GetParent()) {
    if (p->m_nNodeKind != kNodeGroup) continue;
    double next[12];
    // The parent goes on the left because its transform applies after those already gathered below
    // it. The product is built in next and copied back, since out is also an operand.
    MultiplyMatrices(static_cast<CGroup*>(p)->m_Matrix, out, next);
    std::memcpy(out, next, sizeof next);
  }
}

}  // namespace scene_capture

// The target owns these three buffers, so each pointer must be null or the start of a new[] block
// when the target dies. m_pHitCounts is not freed here; the sphere map lends it from a vector. A
// caller that keeps the pixels must null m_pFrameBuffer first, as RenderDocumentThumbnail does.
CCaptureTarget::~CCaptureTarget() {
  delete[] m_pFrameBuffer;
  delete[] m_pAccumulator;
  delete[] m_pBakeBuffer;
}

// Picks one of the two byte buffers and writes it at the image size. A missing buffer or path, or
// a size of zero or less, gives false before any file is touched. Rows are taken as packed, since
// m_nRowLength is not passed on.
bool CCaptureTarget::WriteJpeg(const char* path, bool bakeBuffer) {
  const BYTE* pixels = bakeBuffer ? m_pBakeBuffer : m_pFrameBuffer;
  if (!pixels || !path || m_nImageWidth <= 0 || m_nImageHeight <= 0) return false;
  return WriteJpegFile(path, pixels, m_nImageWidth, m_nImageHeight);
}

// The target is handed out just to the document it was set for, so a different document drawn
// during a capture gets null and is not mistaken for the captured one.
CCaptureTarget* GetActiveCapture(const CVrmlDoc* document) {
  auto& active = scene_capture::TheActive();
  return document && active.document == document ? active.target : nullptr;
}

// A null target ends the capture and clears the document too, whichever document is passed. The
// record does not own the target, which is a local of the capturing function, so it must be
// cleared before that function returns.
void SetActiveCapture(CVrmlDoc* document, CCaptureTarget* target) {
  auto& active = scene_capture::TheActive();
  active.document = target ? document : nullptr;
  active.target = target;
}

namespace {

// The sphere map's accumulation of one tile: every rendered pixel goes to
// the sphere-map pixel of its direction (bilinear in the tile's corner
// coordinates), its colour added and its hit counted.
bool AccumulateSphereMapTile(CCaptureTarget* target) {
  const int n = target->m_nImageWidth, w = target->m_nViewportWidth, h = target->m_nViewportHeight;
  if (n <= 0 || w <= 0 || h <= 0 || !target->m_pAccumulator || !target->m_pHitCounts) return false;
  const ZorvGLApi& gl = ViewGL();
  // Finish makes sure the tile is fully drawn before its pixels are read.
  gl.Finish();
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // One row is read at a time, so the buffer stays at w x 3 floats however tall the tile is.
  std::vector<float> row(static_cast<std::size_t>(w) * 3);
  const double* t = target->m_tileTexCoords;
  for (int y = 0; y < h; ++y) {
    // Sampling is at pixel centres: with h = 2 the rows lie at v = 0.25 and 0.75, so no sample
    // falls on the border shared with the next tile.
    const double v = (y + 0.5) / h;
    gl.ReadPixels(0, y, w, 1, GL_RGB, GL_FLOAT, row.data());
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w;
      double st[2];
      for (int c = 0; c < 2; ++c) {
        // The corner pairs are ordered bottom left, bottom right, top left, top right, as
        // GenerateSphereMapImage fills them. Here a runs along the bottom edge and b along the
        // top, and v then blends the two.
        const double a = (1 - u) * t[c] + u * t[2 + c], b = (1 - u) * t[4 + c] + u * t[6 + c];
        st[c] = (1 - v) * a + v * b;
      }
      // The position is rounded to the nearest pixel and limited to the image. With n = 256, 0.5
      // gives 128, while 1.0 gives 256 and is pulled back to 255; without the limit the index
      // would leave the accumulator.
      const int px = std::clamp(static_cast<int>(n * st[0] + 0.5), 0, n - 1);
      const int py = std::clamp(static_cast<int>(n * st[1] + 0.5), 0, n - 1);
      const std::size_t index = static_cast<std::size_t>(px) + static_cast<std::size_t>(n) * py;
      for (int c = 0; c < 3; ++c) target->m_pAccumulator[3 * index + c] += row[3 * x + c];
      // The count rises with the colour sum, because the final image divides one by the other.
      // Several tiles may hit the same pixel.
      ++target->m_pHitCounts[index];
    }
  }
  return true;
}

// The bake's splat: the rendered triangle (the frame just read, used as a
// texture) is drawn into its place in texture space over what the earlier
// triangles left (the colour accumulator, drawn as the background), and the
// result is read back into the accumulator.
bool SplatBakedTriangle(CCaptureTarget* target) {
  const int w = target->m_nImageWidth, h = target->m_nImageHeight;
  if (!target->m_pAccumulator || !target->m_pFrameBuffer || w <= 0 || h <= 0) return false;
  const ZorvGLApi& gl = ViewGL();
  gl.Viewport(0, 0, w, h);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_LIGHTING);
  gl.DepthMask(GL_FALSE);
  // These three states are remembered because they may be on or off at this point. Depth test,
  // lighting and depth writing are switched on at the end without a look at their earlier state.
  const bool culling = gl.IsEnabled(GL_CULL_FACE), fog = gl.IsEnabled(GL_FOG), blend = gl.IsEnabled(GL_BLEND);
  gl.Disable(GL_CULL_FACE);
  gl.Disable(GL_FOG);
  gl.Disable(GL_BLEND);
  gl.Disable(GL_TEXTURE_GEN_S);
  gl.Disable(GL_TEXTURE_GEN_T);
  // With identity matrices, vertices are given directly in the -1..1 range of the viewport and
  // texture coordinates pass through unchanged. GL_MODELVIEW comes last, so it is the current
  // matrix mode afterwards.
  for (GLenum mode : {GLenum(GL_PROJECTION), GLenum(GL_TEXTURE), GLenum(GL_MODELVIEW)}) {
    gl.MatrixMode(mode);
    gl.LoadIdentity();
  }
  gl.ClearColor(0, 0, 0, 0);
  gl.ClearDepth(1.0);
  gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Texturing must be off here, because OpenGL also textures the fragments that DrawPixels makes.
  gl.Disable(GL_TEXTURE_2D);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // With identity matrices, (-1, -1) is the lower left corner of the viewport, so the accumulator
  // lands on the same pixels it was read from.
  gl.RasterPos2i(-1, -1);
  gl.DrawPixels(w, h, GL_RGB, GL_FLOAT, target->m_pAccumulator);
  GLuint texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps the linear filter from wrapping round to the opposite edge of the frame at the
  // triangle's border.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  gl.TexImage2D(GL_TEXTURE_2D, 0, 3, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, target->m_pFrameBuffer);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Enable(GL_TEXTURE_2D);
  gl.Color4f(1, 1, 1, 1);
  gl.Begin(GL_TRIANGLES);
  gl.Normal3f(0, 0, 1);
  for (int k = 0; k < 3; ++k) {
    const float* corner = target->m_triangleCorners + 3 * k;
    const float* uv = target->m_triangleTexCoords + 2 * k;
    // The triangle's corners in the rendered frame lie in -1..1 and become texture coordinates in
    // 0..1: a corner at (-1, 1) samples (0, 1). The line below does the reverse for the place in
    // texture space, so a uv of (0.5, 1) is drawn at (0, 1).
    gl.TexCoord2f((corner[0] + 1) / 2, (corner[1] + 1) / 2);
    gl.Vertex3f(2 * uv[0] - 1, 2 * uv[1] - 1, 0);
  }
  gl.End();
  gl.Disable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.DeleteTextures(1, &texture);
  gl.Finish();
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  // The read-back replaces the whole accumulator, so the next triangle is drawn over the sum of
  // all splats so far. Floats are read in the same layout DrawPixels takes.
  gl.ReadPixels(0, 0, w, h, GL_RGB, GL_FLOAT, target->m_pAccumulator);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_LIGHTING);
  gl.DepthMask(GL_TRUE);
  if (culling) gl.Enable(GL_CULL_FACE);
  if (fog) gl.Enable(GL_FOG);
  if (blend) gl.Enable(GL_BLEND);
  gl.Color4f(1, 1, 1, 1);
  return true;
}

}  // namespace

// Takes the frame just drawn into the target in one of three ways: summed into the sphere map,
// stored as bytes, or stored as bytes and then splatted for a bake. Returns false when a needed
// buffer is missing or a size is not positive.
bool ReadFrameIntoCapture(CCaptureTarget* target) {
  // Mode 4 is tested first because it sums floats and never needs the byte buffer that the next
  // line insists on.
  if (target && target->m_nAccumulationMode == 4) return AccumulateSphereMapTile(target);
  if (!target || !target->m_pFrameBuffer) return false;
  const int w = target->m_nImageWidth, h = target->m_nImageHeight;
  if (w <= 0 || h <= 0) return false;
  const ZorvGLApi& gl = ViewGL();
  gl.Finish();
  // The whole frame in one read, then each component as the integer part
  // of c x 255 + 0.5 limited to 0..255, stored blue, green, red.
  std::vector<float> frame(static_cast<std::size_t>(w) * h * 3);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, w, h, GL_RGB, GL_FLOAT, frame.data());
  // A row length above zero lets the image sit inside a wider buffer: with w = 64 and a row length
  // of 256, row 1 starts at byte 768 instead of 192. Zero or less means packed rows.
  const int rowLength = target->m_nRowLength > 0 ? target->m_nRowLength : w;
  // Each face of a cube map goes to its place in the buffer.
  BYTE* base = target->m_pFrameBuffer;
  for (int y = 0; y < h; ++y) {
    const float* row = frame.data() + static_cast<std::size_t>(y) * w * 3;
    BYTE* out = base + static_cast<std::size_t>(y) * rowLength * 3;
    ConvertFloatRowToBytes(row, w, out, false);
  }
  // The splat uses the bytes just stored as its texture, so it must follow the conversion loop.
  if (target->m_bBake) return SplatBakedTriangle(target);
  return true;
}

// Copies the settings and then turns off everything that would show editor aids or alter the
// picture. The matrix and eye are saved but left as they are; ApplyCaptureCamera overwrites them
// afterwards. Saving twice without a restore between would record the cleared values.
void SaveViewForCapture(CVrmlView* view, CapturedViewSettings* saved) {
  if (!view || !saved) return;
  saved->orthographic = view->m_bOrthographic;
  saved->groundAxis = view->m_bShowGroundAxis;
  saved->grid = view->m_grid.m_bShowGrid;
  saved->wireframe = view->m_bWireframe;
  saved->utilityIcons = view->m_bShowUtilityIcons;
  saved->viewpointIcons = view->m_bShowViewpointLightIcons;
  saved->titleBar = view->m_bShowTitleBar;
  std::memcpy(saved->viewMatrix, view->m_viewMatrix, sizeof saved->viewMatrix);
  std::memcpy(saved->eye, view->m_eye, sizeof saved->eye);
  view->m_bOrthographic = 0;
  view->m_bShowGroundAxis = 0;
  view->m_grid.m_bShowGrid = 0;
  view->m_bWireframe = 0;
  view->m_bShowUtilityIcons = 0;
  view->m_bShowViewpointLightIcons = 0;
  view->m_bShowTitleBar = 0;
}

// Puts back what SaveViewForCapture stored. If that call returned early because of a null view,
// saved holds nothing to restore, and the same null view ends this function as well.
void RestoreViewAfterCapture(CVrmlView* view, const CapturedViewSettings& saved) {
  if (!view) return;
  view->m_bOrthographic = saved.orthographic;
  view->m_bShowGroundAxis = saved.groundAxis;
  view->m_grid.m_bShowGrid = saved.grid;
  view->m_bWireframe = saved.wireframe;
  view->m_bShowUtilityIcons = saved.utilityIcons;
  view->m_bShowViewpointLightIcons = saved.viewpointIcons;
  view->m_bShowTitleBar = saved.titleBar;
  std::memcpy(view->m_viewMatrix, saved.viewMatrix, sizeof saved.viewMatrix);
  std::memcpy(view->m_eye, saved.eye, sizeof saved.eye);
}

// The camera holds its x, y and z axes in elements 0..2, 3..5 and 6..8 and its place in 9..11. The
// axes must be unit length and at right angles, as a transpose is the inverse just for a pure
// rotation. Call it after SaveViewForCapture, or the user's own view is lost.
void ApplyCaptureCamera(CVrmlView* view, const double* camera) {
  if (!view || !camera) return;
  // The view's rotation is the transpose of the camera's; its eye the
  // camera's place.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) view->m_viewMatrix[r * 3 + c] = camera[c * 3 + r];
  // The translation stays zero because the position is carried by m_eye.
  view->m_viewMatrix[9] = view->m_viewMatrix[10] = view->m_viewMatrix[11] = 0;
  for (int a = 0; a < 3; ++a) view->m_eye[a] = camera[9 + a];
}

// Returns the first 3-D view of the document whose client area covers the wanted size, or null.
// The frame is read back from the view's own window, and pixels outside that window would be
// undefined.
CVrmlView* FindCaptureView(CVrmlDoc* document, int width, int height) {
  if (!document) return nullptr;
  for (CVrmlView* view : ViewsOfDocument(document))
    if (view->m_nViewKind == kViewKind3D && view->m_nClientWidth >= width && view->m_nClientHeight >= height)
      return view;
  return nullptr;
}

// Renders one frame from the first viewpoint, or from a camera set in front of the scene's box.
// The result is a packed new[] buffer of width x height x 3 bytes that the caller frees with
// delete[]. Null comes back on bad sizes, when no view is large enough, or when memory runs out.
BYTE* RenderDocumentThumbnail(CVrmlDoc* document, int width, int height) {
  if (!document || width <= 0 || height <= 0) return nullptr;
  CVrmlView* view = FindCaptureView(document, width, height);
  if (!view) return nullptr;
  // The first factor is widened so the product is not computed in int, where large sizes could
  // overflow.
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  BYTE* pixels = new (std::nothrow) BYTE[bytes];
  if (!pixels) return nullptr;
  // Zeroing means the caller gets black, not leftover memory, if no frame is stored.
  std::memset(pixels, 0, bytes);

  CCaptureTarget capture;
  capture.m_pDocument = document;
  capture.m_pFrameBuffer = pixels;
  capture.m_nImageWidth = capture.m_nRowLength = capture.m_nViewportWidth = width;
  capture.m_nImageHeight = capture.m_nViewportHeight = height;
  capture.m_dAspect = 1.0;
  capture.m_dFieldOfView = 3.14159265358979323846 / 4;
  capture.m_bCameraOverride = true;
  SetIdentityMatrix(capture.m_camera);
  CGroup* root = document->m_pRootGroup;
  if (CNode__* viewpoint = document->FindFirstViewpoint()) {
    scene_capture::WorldTransformAbove(viewpoint, capture.m_camera);
    capture.m_dFieldOfView = static_cast<CViewPoint*>(viewpoint)->m_dFieldOfView;
  } else if (root && root->m_nNodeKind == kNodeGroup) {
    // The box is brought up to date first, since the camera distance is worked out from it.
    if (document->m_bBoundsDirty) document->UpdateSceneBounds(0, 0);
    const double* c = root->m_BBoxCenter;
    const double* s = root->m_BBoxSize;
    capture.m_camera[9] = c[0];
    capture.m_camera[10] = c[1];
    // The camera looks along -z, so it stands in front of the box's near face by the width plus
    // the height. For a box centred on 0 with size 2 x 4 x 6 that is 0 + 3 + 2 + 4 = 9.
    capture.m_camera[11] = c[2] + s[2] / 2 + s[0] + s[1];
  } else {
    capture.m_camera[11] = 10;
  }

  CapturedViewSettings saved;
  // The target goes in before DrawScene, which is not handed it as an argument. The order of the
  // calls below matters: save, move the camera, draw, restore, and clear the record while capture
  // still exists.
  SetActiveCapture(document, &capture);
  SaveViewForCapture(view, &saved);
  ApplyCaptureCamera(view, capture.m_camera);
  view->InvalidateLights();
  view->DrawScene(nullptr, 0);
  RestoreViewAfterCapture(view, saved);
  // The lights are invalidated again because the view is back at the user's camera and settings.
  view->InvalidateLights();
  SetActiveCapture(document, nullptr);
  // The buffer goes to the caller.
  capture.m_pFrameBuffer = nullptr;
  return pixels;
}

void InstallThumbnailRenderer() {
  SetWorldThumbnailRenderer([](CDocument* document, int width, int height, std::vector<BYTE>& rgb) {
    // A document of another type becomes null here, and RenderDocumentThumbnail answers null for
    // that, so the callback returns false and leaves rgb untouched.
    auto* doc = dynamic_cast<CVrmlDoc*>(document);
    BYTE* pixels = RenderDocumentThumbnail(doc, width, height);
    if (!pixels) return false;
    rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    delete[] pixels;
    return true;
  });
}

// Limits both values in place, and either pointer may be null. The size ends as a multiple of 4 in
// 16..1024: 1023 becomes 1020 and 17 becomes 16. The divisions end in 2..64.
void ClampEnvironmentMapValues(int* size, int* divisions) {
  if (size) {
    if (*size >= 1024)
      *size = 1024;
    else if (*size <= 16)
      *size = 16;
    *size -= *size % 4;
  }
  if (divisions) *divisions = std::clamp(*divisions, 2, 64);
}

void CubeFaceRotation(int face, double* out) {
  static const double kAxisY[3] = {0, 1, 0}, kAxisX[3] = {1, 0, 0};
  constexpr double kHalfTurn = 3.14159265358979323846;
  // Each rotation turns the default camera, which looks along -z, towards one face. Face 0 and any
  // number outside 1..5 keep it unturned, and face 1 looks along +z.
  switch (face) {
    case 1: AxisAngleToMatrix(kAxisY, kHalfTurn, out); break;
    case 2: AxisAngleToMatrix(kAxisY, -kHalfTurn / 2, out); break;
    case 3: AxisAngleToMatrix(kAxisY, kHalfTurn / 2, out); break;
    case 4: AxisAngleToMatrix(kAxisX, kHalfTurn / 2, out); break;
    case 5: AxisAngleToMatrix(kAxisX, -kHalfTurn / 2, out); break;
    default: SetIdentityMatrix(out); break;
  }
}

// Renders six square 90 degree views around the node and writes one JPEG for each. names, if
// given, must have room for six entries. Returns 0 if nothing could be started and 1 once all
// faces were drawn, whether or not the files could be written.
int GenerateCubeMapImages(CVrmlDoc* document, CNode__* node, int size, const CString& chosenPath, CString* names) {
  if (!document || !node || size <= 0 || chosenPath.GetLength() < 4) return 0;
  CVrmlView* view = FindCaptureView(document, size, size);
  if (!view) return 0;
  // The faces share one buffer, each a block of faceBytes: at size 256 a face takes 196608 bytes,
  // so face 2 starts at 393216.
  const std::size_t faceBytes = static_cast<std::size_t>(size) * size * 3;
  BYTE* buffer = new (std::nothrow) BYTE[faceBytes * 6];
  if (!buffer) return 0;
  CCaptureTarget capture;
  capture.m_pDocument = document;
  capture.m_pFrameBuffer = buffer;
  capture.m_nImageWidth = capture.m_nRowLength = capture.m_nViewportWidth = size;
  capture.m_nImageHeight = capture.m_nViewportHeight = size;
  capture.m_dAspect = 1.0;
  capture.m_dFieldOfView = 3.14159265358979323846 / 2;
  capture.m_bCameraOverride = true;
  // The camera stands at the node's world origin with the world's axes,
  // whatever the rotation above it.
  double position[12];
  scene_capture::WorldTransformAbove(node, position);
  if (node->m_nNodeKind == kNodeGroup) {
    double own[12];
    MultiplyMatrices(position, static_cast<CGroup*>(node)->m_Matrix, own);
    std::memcpy(position, own, sizeof own);
  }
  // Indexes 0, 4 and 8 are the diagonal, so the rotation and scale become the identity while the
  // translation in 9..11 stays.
  for (int i = 0; i < 9; ++i) position[i] = (i % 4 == 0) ? 1.0 : 0.0;
  // The node would hide its own surroundings.
  const bool wasHidden = (node->m_nFlags & kNodeFlagHidden) != 0;
  node->SetHidden(1);
  CapturedViewSettings saved;
  SetActiveCapture(document, &capture);
  SaveViewForCapture(view, &saved);
  // The last four characters are taken as the extension, which is why shorter paths are refused
  // above. "room.jpg" gives "room_", the face's name and ".jpg".
  const CString stem = chosenPath.Left(chosenPath.GetLength() - 4);
  const CString extension = chosenPath.Right(4);
  for (int face = 0; face < 6; ++face) {
    double rotation[12];
    CubeFaceRotation(face, rotation);
    MultiplyMatrices(position, rotation, capture.m_camera);
    capture.m_nFaceIndex = face;
    capture.m_pFrameBuffer = buffer + faceBytes * face;
    ApplyCaptureCamera(view, capture.m_camera);
    view->InvalidateLights();
    view->DrawScene(nullptr, 0);
    CString name = stem + "_" + CubeMapFaceName(face) + extension;
    // A file that cannot be written is reported by the writer; the other
    // faces still go on.
    WriteJpegFile(name, capture.m_pFrameBuffer, size, size);
    // The name is made relative after the file is written, because the writer is given the path as
    // chosen.
    document->MakeRelativePath(name);
    if (names) names[face] = name;
  }
  // The pointer was moved on from face to face, and the destructor must delete the start of the
  // block.
  capture.m_pFrameBuffer = buffer;
  RestoreViewAfterCapture(view, saved);
  view->InvalidateLights();
  SetActiveCapture(document, nullptr);
  node->SetHidden(wasHidden ? 1 : 0);
  return 1;
}

// Blends four corner directions, c0 to c1 along s at t = 0 and c2 to c3 at t = 1, into one unit
// vector. The edge points are normalised before the second blend. For the corners of the -z face,
// s = t = 0.5 gives (0, 0, -1). Neighbouring tiles get the same direction at a shared corner, so
// they leave no gap.
void InterpolateFaceDirection(const double* c0, const double* c1, const double* c2, const double* c3, double s,
                              double t, double* out) {
  double a[3], b[3];
  for (int i = 0; i < 3; ++i) {
    a[i] = (1 - s) * c0[i] + s * c1[i];
    b[i] = (1 - s) * c2[i] + s * c3[i];
  }
  NormalizeVector(3, a);
  NormalizeVector(3, b);
  for (int i = 0; i < 3; ++i) out[i] = (1 - t) * a[i] + t * b[i];
  NormalizeVector(3, out);
}

int GenerateSphereMapImage(CVrmlDoc* document, CNode__* node, int size, int divisions, const CString& path,
                           CString* names) {
  if (!document || !node || size <= 0 || divisions <= 0) return 0;
  // The tiles along one edge of a face add up to twice the image size, for several samples per
  // pixel: size 256 with 8 divisions gives tiles of 64. More divisions than twice the size would
  // give 0 and are refused.
  const int tile = 2 * size / divisions;
  if (tile <= 0) return 0;
  CVrmlView* view = FindCaptureView(document, tile, tile);
  if (!view) return 0;
  const std::size_t pixels = static_cast<std::size_t>(size) * size;
  CCaptureTarget capture;
  capture.m_pFrameBuffer = new (std::nothrow) BYTE[pixels * 3]();
  capture.m_pAccumulator = new (std::nothrow) float[pixels * 3]();
  std::vector<std::uint32_t> hits;
  // The vector reports lack of memory by throwing, while the two buffers above come back null. On
  // either path the destructor of capture frees what was obtained.
  try {
    hits.assign(pixels, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!capture.m_pFrameBuffer || !capture.m_pAccumulator) return 0;
  capture.m_pHitCounts = hits.data();
  capture.m_nAccumulationMode = 4;
  capture.m_pDocument = document;
  capture.m_nImageWidth = capture.m_nImageHeight = capture.m_nRowLength = size;
  capture.m_nViewportWidth = capture.m_nViewportHeight = tile;
  capture.m_bCameraOverride = true;

  // The node's orientation and place, orthonormalised.
  double world[12];
  scene_capture::WorldTransformAbove(node, world);
  if (node->m_nNodeKind == kNodeGroup) {
    double own[12];
    MultiplyMatrices(world, static_cast<CGroup*>(node)->m_Matrix, own);
    std::memcpy(world, own, sizeof own);
  }
  // Scale in the groups above would bend the directions, so just the rotation is kept, along with
  // the place used for the camera below.
  OrthonormalizeMatrix(world);
  const bool wasHidden = (node->m_nFlags & kNodeFlagHidden) != 0;
  node->SetHidden(1);
  CapturedViewSettings saved;
  SetActiveCapture(document, &capture);
  SaveViewForCapture(view, &saved);
  static const double kCorners[4][3] = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
  for (int face = 0; face < 6; ++face) {
    capture.m_nFaceIndex = face;
    double rotation[12], corners[4][3];
    CubeFaceRotation(face, rotation);
    for (int k = 0; k < 4; ++k) {
      TransformVector(rotation, kCorners[k], corners[k]);
      NormalizeVector(3, corners[k]);
    }
    for (int i = 0; i < divisions; ++i) {
      for (int j = 0; j < divisions; ++j) {
        double p[4][3];
        const double s0 = static_cast<double>(j) / divisions, s1 = static_cast<double>(j + 1) / divisions;
        const double t0 = static_cast<double>(i) / divisions, t1 = static_cast<double>(i + 1) / divisions;
        InterpolateFaceDirection(corners[0], corners[1], corners[2], corners[3], s0, t0, p[0]);
        InterpolateFaceDirection(corners[0], corners[1], corners[2], corners[3], s1, t0, p[1]);
        InterpolateFaceDirection(corners[0], corners[1], corners[2], corners[3], s0, t1, p[2]);
        InterpolateFaceDirection(corners[0], corners[1], corners[2], corners[3], s1, t1, p[3]);
        // The tile's sphere-map corners, in the node's own frame; a tile
        // touching the direction +z has none and is skipped.
        bool usable = true;
        for (int k = 0; k < 4 && usable; ++k) usable = SphereMapTexCoord(p[k], capture.m_tileTexCoords + 2 * k);
        if (!usable) continue;
        double d[4][3];
        for (int k = 0; k < 4; ++k) {
          TransformVector(world, p[k], d[k]);
          NormalizeVector(3, d[k]);
        }
        double* camera = capture.m_camera;
        double* cx = camera;
        double* cy = camera + 3;
        double* cz = camera + 6;
        for (int c = 0; c < 3; ++c) {
          // Z is the negated sum of the corner directions, because the camera looks along -z and
          // must face the tile's middle.
          cz[c] = -(d[0][c] + d[1][c] + d[2][c] + d[3][c]);
          cx[c] = d[1][c] - d[0][c];
        }
        NormalizeVector(3, cz);
        NormalizeVector(3, cx);
        CrossProduct(cz, cx, cy);
        NormalizeVector(3, cy);
        // The first x came from the tile's lower edge and need not be at right angles to z, so it
        // is computed again from y and z.
        CrossProduct(cy, cz, cx);
        NormalizeVector(3, cx);
        for (int c = 0; c < 3; ++c) camera[9 + c] = world[9 + c];
        double top[3], bottom[3], right[3], left[3];
        for (int c = 0; c < 3; ++c) {
          top[c] = d[2][c] + d[3][c];
          bottom[c] = d[0][c] + d[1][c];
          right[c] = d[1][c] + d[3][c];
          left[c] = d[0][c] + d[2][c];
        }
        NormalizeVector(3, top);
        NormalizeVector(3, bottom);
        NormalizeVector(3, right);
        NormalizeVector(3, left);
        // The angle is taken between the middles of opposite edges. With one division it is 90
        // degrees each way, giving an aspect of 1. The limits keep both sines above zero, so the
        // division below is defined.
        const double vertical = std::clamp(AngleBetweenUnitVectors(top, bottom), 1e-7, 2.0);
        const double horizontal = std::clamp(AngleBetweenUnitVectors(right, left), 1e-7, 2.0);
        capture.m_dFieldOfView = vertical;
        capture.m_dAspect = std::sin(horizontal) / std::sin(vertical);
        ApplyCaptureCamera(view, capture.m_camera);
        view->InvalidateLights();
        view->DrawScene(nullptr, 0);
      }
    }
  }
  RestoreViewAfterCapture(view, saved);
  view->InvalidateLights();
  SetActiveCapture(document, nullptr);
  node->SetHidden(wasHidden ? 1 : 0);

  // Each hit pixel is the mean of what landed on it (256 / count, clamped),
  // blue, green, red; the rest stays black.
  for (std::size_t index = 0; index < pixels; ++index) {
    const std::uint32_t count = hits[index];
    if (count == 0) continue;
    for (int c = 0; c < 3; ++c) {
      // Four hits summing to 2.0 give 256 / 4 x 2.0 = 128. A single full white hit gives 256,
      // which the clamp brings to 255.
      const double value = std::floor(256.0 / count * capture.m_pAccumulator[3 * index + c]);
      capture.m_pFrameBuffer[3 * index + (2 - c)] = static_cast<BYTE>(std::clamp(value, 0.0, 255.0));
    }
  }
  capture.m_pHitCounts = nullptr;
  WriteJpegFile(path, capture.m_pFrameBuffer, size, size);
  CString name = path;
  document->MakeRelativePath(name);
  if (names) names[0] = name;
  return 1;
}
