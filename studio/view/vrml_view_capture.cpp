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
#include "studio/view/scene_capture.h"
#include "studio/view/view_gl_context.h"
#include "studio/view/vrml_view.h"

namespace scene_capture {

// One capture runs at a time, on the user-interface thread.
struct Active {
  const CVrmlDoc* document = nullptr;
  CCaptureTarget* target = nullptr;
};
Active& TheActive() {
  static Active active;
  return active;
}

// The accumulated transform of the groups above the node, node's own frame
// to world.
void WorldTransformAbove(CNode__* node, double* out) {
  SetIdentityMatrix(out);
  for (CNode__* p = node ? node->GetParent() : nullptr; p; p = p->GetParent()) {
    if (p->m_nNodeKind != kNodeGroup) continue;
    double next[12];
    MultiplyMatrices(static_cast<CGroup*>(p)->m_Matrix, out, next);
    std::memcpy(out, next, sizeof next);
  }
}

}  // namespace scene_capture

CCaptureTarget::~CCaptureTarget() {
  delete[] m_pFrameBuffer;
  delete[] m_pAccumulator;
  delete[] m_pBakeBuffer;
}

bool CCaptureTarget::WriteJpeg(const char* path, bool bakeBuffer) {
  const BYTE* pixels = bakeBuffer ? m_pBakeBuffer : m_pFrameBuffer;
  if (!pixels || !path || m_nImageWidth <= 0 || m_nImageHeight <= 0) return false;
  return WriteJpegFile(path, pixels, m_nImageWidth, m_nImageHeight);
}

CCaptureTarget* GetActiveCapture(const CVrmlDoc* document) {
  auto& active = scene_capture::TheActive();
  return document && active.document == document ? active.target : nullptr;
}

void SetActiveCapture(CVrmlDoc* document, CCaptureTarget* target) {
  auto& active = scene_capture::TheActive();
  active.document = target ? document : nullptr;
  active.target = target;
}

bool ReadFrameIntoCapture(CCaptureTarget* target) {
  if (!target || !target->m_pFrameBuffer) return false;
  const int w = target->m_nImageWidth, h = target->m_nImageHeight;
  if (w <= 0 || h <= 0) return false;
  const ZorvGLApi& gl = ViewGL();
  gl.Finish();
  std::vector<float> row(static_cast<std::size_t>(w) * 3);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  const int rowLength = target->m_nRowLength > 0 ? target->m_nRowLength : w;
  // Each face of a cube map goes to its place in the buffer.
  BYTE* base = target->m_pFrameBuffer;
  for (int y = 0; y < h; ++y) {
    gl.ReadPixels(0, y, w, 1, GL_RGB, GL_FLOAT, row.data());
    BYTE* out = base + static_cast<std::size_t>(y) * rowLength * 3;
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const double v = std::floor(row[3 * x + c] * 255.0 + 0.5);
        out[3 * x + (2 - c)] = static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
      }
  }
  return true;
}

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

void ApplyCaptureCamera(CVrmlView* view, const double* camera) {
  if (!view || !camera) return;
  // The view's rotation is the transpose of the camera's; its eye the
  // camera's place.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) view->m_viewMatrix[r * 3 + c] = camera[c * 3 + r];
  view->m_viewMatrix[9] = view->m_viewMatrix[10] = view->m_viewMatrix[11] = 0;
  for (int a = 0; a < 3; ++a) view->m_eye[a] = camera[9 + a];
}

CVrmlView* FindCaptureView(CVrmlDoc* document, int width, int height) {
  if (!document) return nullptr;
  for (CVrmlView* view : ViewsOfDocument(document))
    if (view->m_nViewKind == kViewKind3D && view->m_nClientWidth >= width && view->m_nClientHeight >= height)
      return view;
  return nullptr;
}

BYTE* RenderDocumentThumbnail(CVrmlDoc* document, int width, int height) {
  if (!document || width <= 0 || height <= 0) return nullptr;
  CVrmlView* view = FindCaptureView(document, width, height);
  if (!view) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  BYTE* pixels = new (std::nothrow) BYTE[bytes];
  if (!pixels) return nullptr;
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
    if (document->m_bBoundsDirty) document->UpdateSceneBounds(0, 0);
    const double* c = root->m_BBoxCenter;
    const double* s = root->m_BBoxSize;
    capture.m_camera[9] = c[0];
    capture.m_camera[10] = c[1];
    capture.m_camera[11] = c[2] + s[2] / 2 + s[0] + s[1];
  } else {
    capture.m_camera[11] = 10;
  }

  CapturedViewSettings saved;
  SetActiveCapture(document, &capture);
  SaveViewForCapture(view, &saved);
  ApplyCaptureCamera(view, capture.m_camera);
  view->InvalidateLights();
  view->DrawScene(nullptr, 0);
  RestoreViewAfterCapture(view, saved);
  view->InvalidateLights();
  SetActiveCapture(document, nullptr);
  // The buffer goes to the caller.
  capture.m_pFrameBuffer = nullptr;
  return pixels;
}

void InstallThumbnailRenderer() {
  SetWorldThumbnailRenderer([](CDocument* document, int width, int height, std::vector<BYTE>& rgb) {
    auto* doc = dynamic_cast<CVrmlDoc*>(document);
    BYTE* pixels = RenderDocumentThumbnail(doc, width, height);
    if (!pixels) return false;
    rgb.assign(pixels, pixels + static_cast<std::size_t>(width) * height * 3);
    delete[] pixels;
    return true;
  });
}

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
  switch (face) {
    case 1: AxisAngleToMatrix(kAxisY, kHalfTurn, out); break;
    case 2: AxisAngleToMatrix(kAxisY, -kHalfTurn / 2, out); break;
    case 3: AxisAngleToMatrix(kAxisY, kHalfTurn / 2, out); break;
    case 4: AxisAngleToMatrix(kAxisX, kHalfTurn / 2, out); break;
    case 5: AxisAngleToMatrix(kAxisX, -kHalfTurn / 2, out); break;
    default: SetIdentityMatrix(out); break;
  }
}

int GenerateCubeMapImages(CVrmlDoc* document, CNode__* node, int size, const CString& chosenPath, CString* names) {
  if (!document || !node || size <= 0 || chosenPath.GetLength() < 4) return 0;
  CVrmlView* view = FindCaptureView(document, size, size);
  if (!view) return 0;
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
  for (int i = 0; i < 9; ++i) position[i] = (i % 4 == 0) ? 1.0 : 0.0;
  // The node would hide its own surroundings.
  const bool wasHidden = (node->m_nFlags & kNodeFlagHidden) != 0;
  node->SetHidden(1);
  CapturedViewSettings saved;
  SetActiveCapture(document, &capture);
  SaveViewForCapture(view, &saved);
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
    document->MakeRelativePath(name);
    if (names) names[face] = name;
  }
  capture.m_pFrameBuffer = buffer;
  RestoreViewAfterCapture(view, saved);
  view->InvalidateLights();
  SetActiveCapture(document, nullptr);
  node->SetHidden(wasHidden ? 1 : 0);
  return 1;
}
