// The record of a texture-coordinate editor window: what it shows (the
// texture image of the face set's Shape) and the visible window of texture
// space. The document makes it; the editor view keeps it.
#pragma once

#include "platform/mfc/cobject.h"
#include "platform/mfc/geometry.h"

class CBitmap;
class CFaces;
class CMeshProcessor;
class CVrmlDoc;
class RGBImageRec;

class CTexCoordEditorData : public CObject {
  DECLARE_DYNAMIC(CTexCoordEditorData)
 public:
  CTexCoordEditorData(CVrmlDoc* document, RGBImageRec* image, CFaces* faces, int editorId, int callerValue);
  ~CTexCoordEditorData() override;
  CTexCoordEditorData(const CTexCoordEditorData&) = delete;
  CTexCoordEditorData& operator=(const CTexCoordEditorData&) = delete;
  // The visible window becomes the home window (the initial view).
  void SaveHomeRange();

  // The mapping between texture space and the window's pixels, by the
  // client size of the last paint (window y grows downwards, v upwards).
  CPoint TexToPixel(const double* point) const;
  CPoint TexToPixel(double u, double v) const;
  void PixelToTex(int x, int y, double* out) const;
  // The range operations of the editor's navigation (studio/view).
  void SaveRange();
  void DragRange(int dx, int dy, int width, int height);
  void PanRange(int axis, double amount);
  void ZoomRange(double factor);
  void FitRange();
  void ZoomToPixelRect(CPoint first, CPoint second);
  void ClickMapPixel(int x, int y);
  // The sizes from the minimum and maximum.
  void UpdateRangeSize();

  CVrmlDoc* m_pDocument = nullptr;
  RGBImageRec* m_pImage = nullptr;  // the texture's, not owned
  CFaces* m_pFaces = nullptr;
  int m_nEditorId = 0;
  CObject* m_pOwned = nullptr;  // null at creation; deleted with the record
  int m_nCallerValue = 0;
  CMeshProcessor* m_pMeshProcessor = nullptr;  // the mesh editor whose coordinates are shown
  // The visible window of texture space: u and v minimum, u and v maximum,
  // u and v size; its home copy and the copy a drag starts from.
  double m_range[6] = {-0.7, -0.7, 1.6, 1.6, 2.3, 2.3};
  double m_homeRange[6] = {0, 0, 0, 0, 0, 0};
  double m_savedRange[6] = {0, 0, 0, 0, 0, 0};
  RECT m_clientRect{0, 0, 0, 0};  // as read at the last paint
  CBitmap* m_pBitmap = nullptr;   // the image as a bitmap, owned
  int m_bAreaTool = 0;            // the texture-area tool is active (else vertex editing)
};
