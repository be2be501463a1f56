// The document's scene-image commands: the thumbnail, the Environment Map
// Generator with its cube and sphere maps, and Bake Lights Onto Texture.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "platform/mfc/msgbox.h"
#include "platform/ui/commdlg.h"
#include "studio/document/node_matrices.h"
#include "studio/document/scene_walker.h"
#include "studio/document/tool_mode.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/appearance.h"
#include "studio/scene/face_render_data.h"
#include "studio/scene/group.h"
#include "studio/scene/leaf_nodes.h"
#include "studio/scene/mesh_geometry.h"
#include "studio/scene/numeric.h"
#include "studio/view/capture_dialogs.h"
#include "studio/view/scene_capture.h"
#include "studio/view/vrml_view.h"

namespace {

// Runs the document's commands that turn the scene into image files. The environment map command
// asks for its values, then for a path, and passes both to the cube or sphere renderer. Baking
// collects face sets from the current node and draws each triangle through a capture record in an
// existing 3-D view, so that the frames add up in one float accumulator. The accumulator is
// written as a JPEG, and the shape's texture and coordinates are then changed to address that
// picture. The view's settings are saved before the first triangle and restored after the last.
constexpr const char* kJpegFilter = "JPEG Image Files (*.jpg)|*.jpg||";

// The Environment Map Generator's values, kept while the studio runs.
struct EnvironmentMapValues {
  // 0 selects the sphere map; other values select the cube map.
  int mapType = 1;
  int size = 256;
  int divisions = 16;
};
// The static is built on the first call and shared by all documents; callers write through the
// reference.
EnvironmentMapValues& RememberedEnvironmentMapValues() {
  static EnvironmentMapValues values;
  return values;
}

// The save dialog of a generated image: the proposed name in the document
// folder; empty on cancel.
CString AskImagePath(CVrmlDoc* document, const CString& proposed) {
  // OFN_NOCHANGEDIR keeps the dialog from moving the process's current directory, on which
  // relative paths depend.
  CFileDialog dialog(FALSE, "jpg", document->GetDocumentFolder() + "/" + proposed,
                     OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, kJpegFilter);
  if (dialog.DoModal() != IDOK) return CString();
  return dialog.GetPathName();
}

// A wait cursor for the scope.
class WaitCursorScope {
 public:
  // Ending the wait in the destructor covers each early return; a copy would end it twice, so
  // copying is deleted.
  explicit WaitCursorScope(CCmdTarget* target) : m_target(target) { m_target->BeginWaitCursor(); }
  ~WaitCursorScope() { m_target->EndWaitCursor(); }
  WaitCursorScope(const WaitCursorScope&) = delete;
  WaitCursorScope& operator=(const WaitCursorScope&) = delete;

 private:
  CCmdTarget* m_target;
};

// The face set of a Shape, or null.
CFaces* FaceSetOf(CNode__* shape) {
  // The node kind is tested before each static_cast, which does no check of its own.
  if (!shape || shape->m_nNodeKind != kNodeShape) return nullptr;
  CNode__* geometry = static_cast<CShape*>(shape)->m_pGeometry;
  return geometry && geometry->m_nNodeKind == kNodeFaces ? static_cast<CFaces*>(geometry) : nullptr;
}

// A texture coordinate through the 2-D texture matrix, when there is one.
void ThroughTextureTransform(const CTextureTransform* transform, double s, double t, double* out) {
  if (!transform) {
    out[0] = s;
    out[1] = t;
    return;
  }
  // The matrix is held column by column with the shift last: {2, 0, 0, 2, 0.5, 0} takes (0.25,
  // 0.5) to (1, 1).
  const double* m = transform->m_Matrix;
  out[0] = m[0] * s + m[2] * t + m[4];
  out[1] = m[1] * s + m[3] * t + m[5];
}

// (value - minimum) / (maximum - minimum); 0 when the range is empty, so
// that a face set whose coordinates agree in one component gets no NaN.
double NormalisedIn(double value, double minimum, double maximum) {
  const double range = maximum - minimum;
  return range > 0 ? (value - minimum) / range : 0.0;
}

// The last ordinary 3-D view of the document whose client area is larger
// than width x height in both directions (the baker never resizes a view).
CVrmlView* FindBakeView(CVrmlDoc* document, int width, int height) {
  CVrmlView* found = nullptr;
  for (CVrmlView* view : ViewsOfDocument(document))
    if (view->m_nViewKind == kViewKind3D && view->m_nClientWidth > width && view->m_nClientHeight > height)
      found = view;
  return found;
}

// Bytes (red, green, blue as stored) of the float accumulator.
void AccumulatorToBytes(const float* accumulator, BYTE* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels * 3; ++i) {
    // Rounds to the nearest byte: 0.5 becomes 128. The clamp comes before the cast because sums of
    // light can pass 1.0, and converting a double outside the byte's range is undefined.
    const double v = std::floor(accumulator[i] * 255.0 + 0.5);
    out[i] = static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
  }
}

}  // namespace

BYTE* CVrmlDoc::RenderThumbnail(int width, int height) { return RenderDocumentThumbnail(this, width, height); }

int CVrmlDoc::GenerateEnvironmentMap(CNode__* node, CString* names, bool* cubic) {
  if (!node) return 0;
  EnvironmentMapValues& remembered = RememberedEnvironmentMapValues();
  CEnvMapDlg dialog;
  dialog.m_nMapType = remembered.mapType;
  dialog.m_nSize = remembered.size;
  dialog.m_nDivisions = remembered.divisions;
  if (dialog.DoModal() != IDOK) return 0;
  // Clamped before they are remembered, so the next dialog opens with the values really used. They
  // stay remembered even when the save dialog is then cancelled.
  ClampEnvironmentMapValues(&dialog.m_nSize, &dialog.m_nDivisions);
  remembered.mapType = dialog.m_nMapType;
  remembered.size = dialog.m_nSize;
  remembered.divisions = dialog.m_nDivisions;
  if (dialog.m_nMapType == 0) return GenerateSphereMap(node, dialog.m_nSize, dialog.m_nDivisions, names);
  // Set before rendering and never cleared here, so the caller initialises it and still checks the
  // return value.
  if (cubic) *cubic = true;
  return GenerateCubeMap(node, dialog.m_nSize, names);
}

int CVrmlDoc::GenerateCubeMap(CNode__* node, int size, CString* names) {
  if (!node) return 0;
  const CString path = AskImagePath(this, node->m_strDefName + "_cubemap.jpg");
  if (path.IsEmpty()) return 0;
  // Starts after the save dialog has closed, so the wait cursor covers just the rendering.
  WaitCursorScope wait(this);
  return GenerateCubeMapImages(this, node, size, path, names);
}

int CVrmlDoc::GenerateSphereMap(CNode__* node, int size, int divisions, CString* names) {
  if (!node) return 0;
  const CString path = AskImagePath(this, node->m_strDefName + "_spheremap.jpg");
  if (path.IsEmpty()) return 0;
  WaitCursorScope wait(this);
  return GenerateSphereMapImage(this, node, size, divisions, path, names);
}

void CVrmlDoc::OnBakeLights() {
  StopLiveModes();
  // Held in a local because the selection is cleared below; the last line of the method selects
  // the same node again.
  CNode__* node = m_pCurrentNode;
  if (!node || (node->m_nNodeKind != kNodeShape && node->m_nNodeKind != kNodeGroup)) return;
  CBakeLightsDlg dialog;
  dialog.m_nWidth = 256;
  dialog.m_nHeight = 256;
  dialog.m_dIntensity = 0.5;
  if (dialog.DoModal() != IDOK) return;
  int width = dialog.m_nWidth, height = dialog.m_nHeight;
  double intensity = dialog.m_dIntensity;
  ClampBakeValues(&width, &height, &intensity);
  // No selection marks in the pictures.
  SetCurrentNode(nullptr);
  const CString folder = GetDocumentFolder();
  if (node->m_nNodeKind == kNodeGroup) {
    // Each file name below comes from a shape's name, so two shapes of the same name would write
    // to one file.
    MakeDefNamesUnique(node);
    CObList shapes;
    // The walker fills the list with the group's shapes; the list holds bare pointers and owns
    // none of them.
    CSceneWalker walker(this, SceneWalkOp::CollectFaceSets, 0);
    walker.m_list = &shapes;
    walker.Walk(node);
    for (POSITION pos = shapes.GetHeadPosition(); pos;) {
      CNode__* shape = static_cast<CNode__*>(shapes.GetNext(pos));
      // Shapes of a group are written straight into the document folder, without a save dialog for
      // each.
      BakeShapeLights(shape, width, height, intensity, folder + "/" + shape->m_strDefName + "_Bake.jpg");
    }
  } else {
    const CString path = AskImagePath(this, node->m_strDefName + "_Bake.jpg");
    if (!path.IsEmpty()) BakeShapeLights(node, width, height, intensity, path);
  }
  SetCurrentNode(node);
}

// Bakes one shape in three stages: measure the range of its texture coordinates, draw every usable
// triangle into the capture, then rewrite the coordinates to match the image. Returns 0 before
// anything is changed when there is no face set, size, large enough view or memory.
int CVrmlDoc::BakeShapeLights(CNode__* shapeNode, int width, int height, double intensity, const CString& path) {
  CFaces* faces = FaceSetOf(shapeNode);
  if (!faces || width <= 0 || height <= 0) return 0;
  auto* shape = static_cast<CShape*>(shapeNode);
  double world[12];
  GetNodeWorldMatrix(shape, world, true, nullptr);
  WaitCursorScope wait(this);
  CVrmlView* view = FindBakeView(this, width, height);
  if (!view) {
    AfxMessageBox("You must have a Graphics Window that is as large as the target image size", MB_OK);
    return 0;
  }
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  CCaptureTarget capture;
  // The trailing parentheses zero the buffers, so pixels that no triangle reaches stay black. A
  // failed allocation gives null, and the capture's destructor frees whichever buffers were
  // obtained.
  capture.m_pAccumulator = new (std::nothrow) float[pixels * 3]();
  capture.m_pFrameBuffer = new (std::nothrow) BYTE[pixels * 3]();
  capture.m_pBakeBuffer = new (std::nothrow) BYTE[pixels * 3]();
  if (!capture.m_pAccumulator || !capture.m_pFrameBuffer || !capture.m_pBakeBuffer) return 0;

  // The triangles as they are drawn.
  CVertexArrayData& data = faces->m_vertexArrays;
  // The indices, vertices and coordinates read below must belong to the same, current mesh.
  if (faces->m_meshStale || !data.m_vertices) {
    BuildRenderData(faces, &data);
    faces->m_meshStale = 0;
  }
  CTextureTransform* textureTransform = shape->GetShapeTextureTransform();
  // The limits start the wrong way round so that the first vertex replaces both.
  double low[2] = {1e7, 1e7}, high[2] = {-1e7, -1e7};
  // Without texture coordinates every vertex counts as (0, 0), before the texture transform.
  auto texCoordOf = [&](int vertex, double* out) {
    const double s = data.m_texCoords ? data.m_texCoords[2 * vertex] : 0.0;
    const double t = data.m_texCoords ? data.m_texCoords[2 * vertex + 1] : 0.0;
    ThroughTextureTransform(textureTransform, s, t, out);
  };
  // The range has to be complete before the first triangle is drawn: all triangles, and later the
  // stored coordinates, are scaled by the same limits.
  for (int v = 0; v < data.m_vertexCount; ++v) {
    double st[2];
    texCoordOf(v, st);
    for (int c = 0; c < 2; ++c) {
      low[c] = std::min(low[c], st[c]);
      high[c] = std::max(high[c], st[c]);
    }
  }

  CapturedViewSettings saved;
  SaveViewForCapture(view, &saved);
  capture.m_nAccumulationMode = 0;
  capture.m_bBake = 1;
  capture.m_pBakedShape = shape;
  capture.m_pBakedFaces = faces;
  capture.m_pDocument = this;
  capture.m_nImageWidth = capture.m_nRowLength = capture.m_nViewportWidth = width;
  capture.m_nImageHeight = capture.m_nViewportHeight = height;
  capture.m_dAspect = 1.0;
  capture.m_dFieldOfView = 3.14159265358979323846 / 2;

  const int triangles = data.m_indexCount / 3;
  for (int t = 0; t < triangles; ++t) {
    capture.m_nTriangleIndex = t;
    const std::int32_t* tri = data.m_indices + 3 * t;
    // An index outside the vertex array would read past its end, so the triangle is left out.
    if (tri[0] < 0 || tri[1] < 0 || tri[2] < 0 || tri[0] >= data.m_vertexCount || tri[1] >= data.m_vertexCount ||
        tri[2] >= data.m_vertexCount)
      continue;
    double corner[3][3];
    for (int k = 0; k < 3; ++k) {
      const float* p = data.m_vertices + 3 * tri[k];
      const double local[3] = {p[0], p[1], p[2]};
      TransformPoint(world, local, corner[k]);
      // These corners stay in the face set's own coordinates, while corner holds the same points
      // in world space.
      for (int c = 0; c < 3; ++c) capture.m_bakeCorners[3 * k + c] = p[c];
      double st[2];
      texCoordOf(tri[k], st);
      for (int c = 0; c < 2; ++c)
        capture.m_triangleTexCoords[2 * k + c] = static_cast<float>(NormalisedIn(st[c], low[c], high[c]));
    }
    double a[3], b[3], normal[3];
    for (int c = 0; c < 3; ++c) {
      // Both edges start at corner 1. Corners (0,0,0), (1,0,0), (0,1,0) give a = (-1,1,0) and b =
      // (-1,0,0), whose cross product is (0,0,1).
      a[c] = corner[2][c] - corner[1][c];
      b[c] = corner[0][c] - corner[1][c];
    }
    CrossProduct(a, b, normal);
    // The length is twice the triangle's area; a sliver has no usable normal and is skipped before
    // any capture is active.
    if (VectorLength(3, normal) < 1e-7) continue;
    NormalizeVector(3, normal);
    // The triangle's frame: columns V, U, N about the corners' box centre.
    int smallest = 0;
    // The axis with the smallest normal component is far from parallel to the normal, so the cross
    // product cannot vanish. For normal (0,0,1) this is x, which gives u = (0,1,0) and v =
    // (1,0,0).
    for (int c = 1; c < 3; ++c)
      if (std::fabs(normal[c]) < std::fabs(normal[smallest])) smallest = c;
    double axis[3] = {0, 0, 0}, u[3], v[3];
    axis[smallest] = 1;
    CrossProduct(normal, axis, u);
    NormalizeVector(3, u);
    CrossProduct(u, normal, v);
    NormalizeVector(3, v);
    double frame[12];
    double extent = 0;
    for (int c = 0; c < 3; ++c) {
      frame[c] = v[c];
      frame[3 + c] = u[c];
      frame[6 + c] = normal[c];
      const double lo = std::min({corner[0][c], corner[1][c], corner[2][c]});
      const double hi = std::max({corner[0][c], corner[1][c], corner[2][c]});
      // The longest side of the world box scales both directions alike, which keeps the triangle's
      // shape; the lower bound keeps the divisor above zero.
      extent = std::max(extent, std::max(hi - lo, 0.0001));
      frame[9 + c] = (lo + hi) / 2;
    }
    double inverse[12];
    // The frame leads from triangle to world; drawing needs the way back.
    InvertMatrix(frame, inverse);
    for (int i = 0; i < 12; ++i) capture.m_bakeView[i] = inverse[i];
    // Scales the first two rows, shift included, and leaves depth in world units. With extent 4, a
    // point 2 units from the centre along v lands at 0.5.
    for (int c = 0; c < 4; ++c) {
      capture.m_bakeView[3 * c] /= extent;
      capture.m_bakeView[3 * c + 1] /= extent;
    }
    for (int k = 0; k < 3; ++k) {
      double inFrame[3];
      TransformPoint(capture.m_bakeView, corner[k], inFrame);
      for (int c = 0; c < 3; ++c) capture.m_triangleCorners[3 * k + c] = static_cast<float>(inFrame[c]);
    }
    // The headlight follows the triangle's normal.
    ApplyCaptureCamera(view, frame);
    view->InvalidateLights();
    // Active just for this draw, so no other frame is read into the record, and cleared before the
    // record, a local, goes away.
    SetActiveCapture(this, &capture);
    view->m_dHeadlightIntensity = intensity;
    view->m_bHeadlightDirty = 1;
    view->DrawScene(nullptr, 0);
    // The dirty flag is set again so that the normal intensity takes effect in later draws.
    view->m_dHeadlightIntensity = 1.0;
    view->m_bHeadlightDirty = 1;
    SetActiveCapture(this, nullptr);
  }
  // The accumulator after the last splat is the baked image (black where no
  // triangle landed).
  AccumulatorToBytes(capture.m_pAccumulator, capture.m_pBakeBuffer, pixels);
  capture.WriteJpeg(path, true);
  RestoreViewAfterCapture(view, saved);
  view->InvalidateLights();
  MarkViewsForFullRedraw(false);

  // Called before the shape changes; the matching call with the arguments exchanged follows the
  // last change.
  RecordNodeEdit(nullptr, shape);
  // Applies the same transform and range as the baked triangles had, so each corner finds its own
  // pixels: in a range of 0 to 2, 0.5 becomes 0.25.
  for (int i = 0; i < faces->m_texCoordCount; ++i) {
    double st[2];
    ThroughTextureTransform(textureTransform, faces->m_texCoords[2 * i], faces->m_texCoords[2 * i + 1], st);
    faces->m_texCoords[2 * i] = NormalisedIn(st[0], low[0], high[0]);
    faces->m_texCoords[2 * i + 1] = NormalisedIn(st[1], low[1], high[1]);
  }
  CString stored = path;
  MakeRelativePath(stored);
  if (CAppearance* appearance = shape->m_pAppearance)
    if (CImageTexture* texture = appearance->GetCurrentTexture(); texture && texture->m_pImage) {
      texture->SetUrl(stored, nullptr, 0);
      ReleaseTextureImages(texture->m_pImage);
    }
  // The transform is now part of the coordinates; left in place it would be applied a second time.
  if (textureTransform) textureTransform->Reset();
  // The vertex arrays still hold the old texture coordinates and must be rebuilt.
  faces->m_meshStale = 1;
  CNode__::InvalidateOwningShape(faces, 1);
  RecordNodeEdit(shape, nullptr);
  return 1;
}

void CVrmlDoc::OnUpdateBakeLights(CCmdUI* pCmdUI) {
  CNode__* node = m_pCurrentNode;
  bool enable = g_nSimulationState == 0 && !IsEnvelopeEditing() && node &&
                (node->m_nNodeKind == kNodeGroup || node->m_nNodeKind == kNodeFaces || FaceSetOf(node));
  pCmdUI->Enable(enable);
}
