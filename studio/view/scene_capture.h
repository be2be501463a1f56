// Images of the scene made by drawing it in one of the document's 3-D views
// and reading the frame back instead of showing it: the capture record that
// switches a view into capture mode, and the thumbnail renderer.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/wintypes.h"

class CNode__;
class CVrmlDoc;
class CVrmlView;

// One capture in progress. While it is the document's active capture, every
// 3-D view of the document draws with the record's viewport, camera and
// field of view and reads its frame into the frame buffer at the end of the
// draw (3 bytes a pixel, blue, green, red, bottom row first).
class CCaptureTarget : public CObject {
 public:
  CCaptureTarget() = default;
  CCaptureTarget(const CCaptureTarget&) = delete;
  CCaptureTarget& operator=(const CCaptureTarget&) = delete;
  // Frees the frame buffer, the colour accumulator and the bake buffer; an
  // operation that hands one on clears its field first.
  ~CCaptureTarget() override;
  // Writes the frame buffer (or the bake buffer) as a JPEG of image width x
  // image height; false when it could not.
  bool WriteJpeg(const char* path, bool bakeBuffer);

  std::int32_t m_nAccumulationMode = 0;  // 0 ordinary capture, 4 sphere map
  BYTE m_bBake = 0;
  CNode__* m_pBakedShape = nullptr;
  CVrmlDoc* m_pDocument = nullptr;
  BYTE* m_pFrameBuffer = nullptr;
  BYTE* m_pBakeBuffer = nullptr;
  std::int32_t m_nImageWidth = 0;
  std::int32_t m_nRowLength = 0;
  std::int32_t m_nImageHeight = 0;
  std::int32_t m_nViewportWidth = 0;
  std::int32_t m_nViewportHeight = 0;
  std::int32_t m_nFaceIndex = 0;
  double m_dAspect = 1.0;
  double m_dFieldOfView = 0.785398163397448;  // vertical, radians
  double m_tileTexCoords[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  float* m_pAccumulator = nullptr;
  // The sphere map's hits per pixel (32 bits: a pixel can pass 65,535 hits
  // at large sizes and few divisions); not owned.
  std::uint32_t* m_pHitCounts = nullptr;
  float m_triangleCorners[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  float m_triangleTexCoords[6] = {0, 0, 0, 0, 0, 0};
  std::int32_t m_nTriangleIndex = 0;
  // The camera the views take while the capture runs (3x4, camera to world),
  // when set.
  double m_camera[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  bool m_bCameraOverride = false;
  // While baking: world to the baked triangle's frame, scaled into the unit
  // square (3x4); the view takes it as its projection.
  double m_bakeView[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // While baking: the baked face set's triangle corners in its own
  // coordinates, which the face set's drawing keeps the neighbours of.
  float m_bakeCorners[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  CNode__* m_pBakedFaces = nullptr;
};

// The capture the document's views draw into, or null.
CCaptureTarget* GetActiveCapture(const CVrmlDoc* document);
void SetActiveCapture(CVrmlDoc* document, CCaptureTarget* target);

// Reads the frame just drawn into the active capture's frame buffer (called
// by the view at the end of a frame instead of showing it); false without a
// capture or when nothing could be read.
bool ReadFrameIntoCapture(CCaptureTarget* target);

// The display settings a capture resets (grid, ground axis, orthographic
// projection, wireframe, icons, title bar) and restores afterwards.
struct CapturedViewSettings {
  int orthographic, groundAxis, grid, wireframe, utilityIcons, viewpointIcons, titleBar;
  double viewMatrix[12], eye[3];
};
// Points the view along the capture's camera (3x4, camera to world), so
// that its culling and lights follow the picture being taken.
void ApplyCaptureCamera(CVrmlView* view, const double* camera);
void SaveViewForCapture(CVrmlView* view, CapturedViewSettings* saved);
void RestoreViewAfterCapture(CVrmlView* view, const CapturedViewSettings& saved);

// The first 3-D view of the document whose client area holds width x height
// pixels, or null.
CVrmlView* FindCaptureView(CVrmlDoc* document, int width, int height);

// The scene drawn off screen into a new buffer of width x height x 3 bytes
// (blue, green, red, bottom row first) that the caller frees with delete[]:
// from the first Viewpoint with its field of view, else the root's box seen
// from +z with 45 degrees, aspect 1.0 whatever the size. Null without a usable
// view, for a zero size or when the buffer cannot be had.
BYTE* RenderDocumentThumbnail(CVrmlDoc* document, int width, int height);

// The Environment Map Generator's values after OK: the size into 16..1024
// rounded down to a multiple of 4, the divisions into 2..64.
void ClampEnvironmentMapValues(int* size, int* divisions);
// The camera rotation of cube face 0..5 ("front", "back", "right", "left",
// "top", "bottom": looking along -z, +z, +x, -x, +y, -y).
void CubeFaceRotation(int face, double* out);
// Renders the six faces of a cube map seen from the node's world origin
// (world axes, the node hidden meanwhile) into size x size JPEG files named
// after the chosen path with "_<face>" before its extension; names receives
// them, relative to the document folder when inside it. 1 when rendered, 0
// without a usable view, size or buffer.
int GenerateCubeMapImages(CVrmlDoc* document, CNode__* node, int size, const CString& chosenPath, CString* names);

// The unit direction at (s, t) of a cube face whose corner directions are
// c0 (s 0, t 0), c1 (1, 0), c2 (0, 1) and c3 (1, 1).
void InterpolateFaceDirection(const double* c0, const double* c1, const double* c2, const double* c3, double s,
                              double t, double* out);
// Renders a size x size sphere map of everything round the node's world
// origin (in the node's own orientation, the node hidden meanwhile), the six
// cube faces in divisions x divisions tiles, and writes it as a JPEG to the
// path; names[0] receives the path, relative to the document folder when
// inside it. 1 when rendered, 0 without a usable view, size or buffer.
int GenerateSphereMapImage(CVrmlDoc* document, CNode__* node, int size, int divisions, const CString& path,
                           CString* names);

// Lets the world file header store thumbnails rendered by the views.
void InstallThumbnailRenderer();
