// The texture-coordinate editor window (view kind 3): the texture image in
// the plane of texture coordinates, repeated once per unit square, with the
// mesh's texture triangles over it; the mapping between window pixels and
// texture coordinates, the range operations behind pan and zoom, the
// double-buffered GDI paint, and the mouse editing handed to the mesh
// editor.
#include <algorithm>
#include <cmath>

#include "platform/ui/gdi.h"
#include "studio/document/tex_coord_editor_data.h"
#include "studio/document/vrml_doc.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/tex_coord_editor.h"
#include "studio/view/vrml_view.h"

// One table for the whole program. Its entries may be unset, so the code here tests an entry
// before calling through it.
TexCoordMeshCalls& GetTexCoordMeshCalls() {
  static TexCoordMeshCalls calls;
  return calls;
}

// ---------------------------------------------------------------- the record's mapping and range

void CTexCoordEditorData::UpdateRangeSize() {
  // m_range holds the lowest u and v in 0 and 1, the highest in 2 and 3, and the sizes in 4 and 5.
  // Whoever changes the limits must call this, unless both limits of an axis move by the same
  // amount.
  m_range[4] = m_range[2] - m_range[0];
  m_range[5] = m_range[3] - m_range[1];
}

// v grows upwards and pixel rows downwards, so y is taken from the height. With the range 0..1 and
// a 200 x 200 window, (0.25, 0.25) gives pixel (50, 150). The range sizes must not be zero, since
// they are divisors.
CPoint CTexCoordEditorData::TexToPixel(double u, double v) const {
  const double width = m_clientRect.right, height = m_clientRect.bottom;
  const int x = static_cast<int>((u - m_range[0]) * width / m_range[4] + 0.5);
  const int y = static_cast<int>(height) - static_cast<int>((v - m_range[1]) * height / m_range[5] + 0.5);
  return CPoint(x, y);
}

CPoint CTexCoordEditorData::TexToPixel(const double* point) const { return TexToPixel(point[0], point[1]); }

// The inverse of TexToPixel: in the same window pixel (50, 150) gives (0.25, 0.25) again. A client
// area without width or height gives the range's lower limit instead of a division by zero.
void CTexCoordEditorData::PixelToTex(int x, int y, double* out) const {
  const double width = m_clientRect.right, height = m_clientRect.bottom;
  out[0] = width != 0 ? x * m_range[4] / width + m_range[0] : m_range[0];
  out[1] = height != 0 ? (height - y) * m_range[5] / height + m_range[1] : m_range[1];
}

// Takes the snapshot that DragRange works from, so it has to run at the start of a drag.
void CTexCoordEditorData::SaveRange() {
  for (int i = 0; i < 6; ++i) m_savedRange[i] = m_range[i];
}

// dx and dy are the whole way from the start of the drag, not the last step: they are applied to
// the saved range, so repeated calls do not add up.
void CTexCoordEditorData::DragRange(int dx, int dy, int width, int height) {
  if (width == 0 || height == 0) return;
  // The image follows the mouse: a drag to the right shows smaller u, a drag
  // downwards larger v.
  const double du = dx * (m_savedRange[0] - m_savedRange[2]) / width;
  // With a saved range of 0..1 and a height of 200, a drag of 50 pixels downwards gives dv = 0.25
  // and the v range 0.25..1.25.
  const double dv = dy * (m_savedRange[3] - m_savedRange[1]) / height;
  m_range[0] = m_savedRange[0] + du;
  m_range[2] = m_savedRange[2] + du;
  m_range[1] = m_savedRange[1] + dv;
  m_range[3] = m_savedRange[3] + dv;
  UpdateRangeSize();
}

// The amount is a fraction of the visible size: 0.1 on a u range of 0..2 moves it by 0.2 to
// 0.2..2.2. Both limits move alike, so the stored sizes stay right.
void CTexCoordEditorData::PanRange(int axis, double amount) {
  if (axis != 0 && axis != 1) return;
  const double step = amount * m_range[4 + axis];
  m_range[axis] += step;
  m_range[2 + axis] += step;
}

// Scales about the centre: a factor of 0.5 turns 0..1 into 0.25..0.75. The factor must be
// positive; zero would collapse the range that TexToPixel divides by.
void CTexCoordEditorData::ZoomRange(double factor) {
  for (int axis = 0; axis < 2; ++axis) {
    const double centre = (m_range[axis] + m_range[2 + axis]) / 2;
    const double half = m_range[4 + axis] * factor / 2;
    m_range[axis] = centre - half;
    m_range[2 + axis] = centre + half;
  }
  UpdateRangeSize();
}

void CTexCoordEditorData::FitRange() {
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  if (!m_pMeshProcessor || !calls.texCoordExtent) return;
  // The extent goes into a local array first, so a failed query leaves the range as it was. Its
  // order is that of m_range: both minima, then both maxima.
  double extent[4];
  if (!calls.texCoordExtent(m_pMeshProcessor, extent)) return;
  for (int i = 0; i < 4; ++i) m_range[i] = extent[i];
  UpdateRangeSize();
}

void CTexCoordEditorData::ZoomToPixelRect(CPoint first, CPoint second) {
  // Both corners are converted before m_range changes, because PixelToTex reads it.
  double a[2], b[2];
  PixelToTex(first.x, first.y, a);
  PixelToTex(second.x, second.y, b);
  // A click without a real drag would give a range of zero size, so it is ignored. The corners may
  // come in any order, as min and max sort them.
  if (std::fabs(a[0] - b[0]) <= 1e-7 || std::fabs(a[1] - b[1]) <= 1e-7) return;
  m_range[0] = std::min(a[0], b[0]);
  m_range[1] = std::min(a[1], b[1]);
  m_range[2] = std::max(a[0], b[0]);
  m_range[3] = std::max(a[1], b[1]);
  UpdateRangeSize();
}

void CTexCoordEditorData::ClickMapPixel(int x, int y) {
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  if (!m_pMeshProcessor || !calls.mappingCode || !calls.setMappingPixel) return;
  // The click counts only while the mapping code is -3, the same state in which
  // ShowTexEditorStatus asks for a pixel.
  if (calls.mappingCode(m_pMeshProcessor) != -3) return;
  double point[2];
  PixelToTex(x, y, point);
  calls.setMappingPixel(m_pMeshProcessor, point[0], point[1]);
}

// ---------------------------------------------------------------- the view's side

namespace {

// A texture coordinate moved by whole units into 0 .. 1; the units added
// come back through shift.
double WrapIntoUnit(double value, double* shift) {
  // -0.25 gets 1 unit added and becomes 0.75; 2.25 gets -2 and becomes 0.25. Whole numbers differ
  // by sign: 1 becomes 0, but -1 gets 2 units and becomes 1.
  double units = 0;
  if (value < 0)
    units = std::floor(std::fabs(value) + 1);
  else if (value >= 1)
    units = -std::floor(value);
  if (shift) *shift = units;
  return value + units;
}

}  // namespace

CTexCoordEditorData* CVrmlView::TexCoordEditor() const {
  return m_nViewKind == kViewKindTexCoordEditor ? dynamic_cast<CTexCoordEditorData*>(m_pTexCoordEditor) : nullptr;
}

// Rebuilds the record's bitmap from the image and then fits the range to the mesh. An image
// without pixels returns early and leaves the former bitmap and range in place.
void CVrmlView::BuildTexCoordBitmap() {
  CTexCoordEditorData* record = TexCoordEditor();
  RGBImageRec* image = record ? record->m_pImage : nullptr;
  if (!image) return;
  image->ReloadPixels(FALSE);
  if (!image->m_pData || image->m_nWidth < 1 || image->m_nHeight < 1) return;
  delete record->m_pBitmap;
  record->m_pBitmap = nullptr;
  const int width = image->m_nWidth, height = image->m_nHeight;
  // Images over 300 pixels on a side are thinned by taking each n-th pixel, which leaves 100 to
  // 133. A width of 512 gives step 5 and 102 columns; x = 510 would be column 102, so the loop
  // stops there.
  const int xStep = width > 300 ? width / 100 : 1;
  const int yStep = height > 300 ? height / 100 : 1;
  const int bw = width / xStep, bh = height / yStep;
  auto* bitmap = new CBitmap();
  CDC windowDC;
  if (!bitmap->CreateCompatibleBitmap(&windowDC, bw, bh)) {
    delete bitmap;
    record->FitRange();
    return;
  }
  record->m_pBitmap = bitmap;
  CDC memory;
  memory.CreateCompatibleDC(&windowDC);
  CBitmap* old = memory.SelectObject(bitmap);
  const int components = image->m_nComponents;
  for (int row = 0; row < height; row += yStep) {
    const int by = bh - row / yStep - 1;
    if (by < 0) break;
    for (int x = 0; x < width; x += xStep) {
      const int bx = x / xStep;
      if (bx >= bw) break;
      // Rows are read as tightly packed, without padding. With fewer than three components the
      // first serves as grey; a fourth is ignored.
      const BYTE* p = image->m_pData + (static_cast<std::size_t>(row) * width + x) * components;
      const COLORREF colour = components < 3 ? RGB(p[0], p[0], p[0]) : RGB(p[0], p[1], p[2]);
      memory.SetPixelV(bx, by, colour);
    }
  }
  memory.SelectObject(old);
  record->FitRange();
}

// Draws off screen and copies the finished picture in one go, so the window does not show the
// steps in between.
void CVrmlView::PaintTexCoordEditor(CDC* dc, int flags) {
  if (!dc) return;
  RECT client;
  GetViewClientRect(&client);
  const int width = client.right, height = client.bottom;
  if (width < 1 || height < 1) return;
  // The back bitmap is kept between paints until the window's size changes.
  if (!m_pTexBackBitmap || m_nTexBackWidth != width || m_nTexBackHeight != height) {
    delete m_pTexBackBitmap;
    m_pTexBackBitmap = new CBitmap();
    if (!m_pTexBackBitmap->CreateCompatibleBitmap(dc, width, height)) {
      // Clearing the pointer makes the next paint try again instead of using a bitmap that was not
      // created.
      delete m_pTexBackBitmap;
      m_pTexBackBitmap = nullptr;
      return;
    }
    m_nTexBackWidth = width;
    m_nTexBackHeight = height;
  }
  CDC memory;
  memory.CreateCompatibleDC(dc);
  CBitmap* old = memory.SelectObject(m_pTexBackBitmap);
  DrawTexCoordContent(&memory, flags);
  // GDI allows a bitmap in only one memory DC at a time, so it has to leave this one before the
  // second can select it.
  memory.SelectObject(old);
  memory.DeleteDC();
  CDC source;
  source.CreateCompatibleDC(dc);
  CBitmap* previous = source.SelectObject(m_pTexBackBitmap);
  dc->BitBlt(0, 0, width, height, &source, 0, 0, SRCCOPY);
  source.SelectObject(previous);
}

void CVrmlView::DrawTexCoordContent(CDC* dc, int flags) {
  CTexCoordEditorData* record = TexCoordEditor();
  if (!record || !dc) return;
  // Refreshed before anything is mapped, since TexToPixel, PixelToTex and DragTexCoords all
  // calculate with this rectangle.
  GetViewClientRect(&record->m_clientRect);
  // What no cell covers (an image without pixels) stays white behind the
  // mesh's lines.
  dc->FillSolidRect(0, 0, record->m_clientRect.right, record->m_clientRect.bottom, RGB(255, 255, 255));
  BITMAP size{};
  if (record->m_pBitmap && record->m_pBitmap->GetBitmap(&size) && size.bmWidth >= 1 && size.bmHeight >= 1) {
    const double bw = size.bmWidth, bh = size.bmHeight;
    CDC source;
    source.CreateCompatibleDC(dc);
    CBitmap* old = source.SelectObject(record->m_pBitmap);
    const double* r = record->m_range;
    // Bands end at the next whole unit above their start, at most at the
    // range's end.
    auto bandEnd = [](double start, double limit) { return std::min(std::floor(start + 1.0000001), limit); };
    // A range of 0.5..2.3 splits into the bands 0.5..1, 1..2 and 2..2.3, and each lies within one
    // copy of the image. The small excess in bandEnd makes a start just below a whole number count
    // as that number, which avoids a sliver.
    for (double va = r[1]; va < r[3] - 1e-7;) {
      const double vb = bandEnd(va, r[3]);
      for (double ua = r[0]; ua < r[2] - 1e-7;) {
        const double ub = bandEnd(ua, r[2]);
        if (ub - ua >= 1e-6 && vb - va >= 1e-6) {
          const CPoint topLeft = record->TexToPixel(ua, vb);
          const CPoint bottomRight = record->TexToPixel(ub, va);
          // The ends are drawn in by 1e-7 before wrapping. Otherwise the end of band 1..2 would
          // wrap to 0 and give no width; so it becomes 0.9999999, and with bw = 100 the source
          // runs from 0 for 100 pixels.
          const double u0 = WrapIntoUnit(ua + 1e-7, nullptr), u1 = WrapIntoUnit(ub - 1e-7, nullptr);
          const double v0 = WrapIntoUnit(va + 1e-7, nullptr), v1 = WrapIntoUnit(vb - 1e-7, nullptr);
          const int sx = static_cast<int>(u0 * bw + 0.5), sw = static_cast<int>((u1 - u0) * bw + 0.5);
          const int sy = static_cast<int>((1 - v1) * bh + 0.5), sh = static_cast<int>((v1 - v0) * bh + 0.5);
          dc->StretchBlt(topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y, &source, sx, sy,
                         sw, sh, SRCCOPY);
        }
        ua = ub;
      }
      va = vb;
    }
    source.SelectObject(old);
  }
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  // Comes after the cells so the mesh lies on top, and runs even when there is no bitmap.
  if (record->m_pMeshProcessor && calls.drawOverlay) calls.drawOverlay(record->m_pMeshProcessor, dc, flags);
}

// Draws with the pen the caller has selected. The last line back to the first point closes the
// outline.
void CVrmlView::DrawTexTriangle(CDC* dc, const double* a, const double* b, const double* c) {
  CTexCoordEditorData* record = TexCoordEditor();
  if (!record || !dc) return;
  const CPoint pa = record->TexToPixel(a), pb = record->TexToPixel(b), pc = record->TexToPixel(c);
  dc->MoveTo(pa.x, pa.y);
  dc->LineTo(pb.x, pb.y);
  dc->LineTo(pc.x, pc.y);
  dc->LineTo(pa.x, pa.y);
}

void CVrmlView::DrawTexLine(CDC* dc, const double* a, const double* b) {
  CTexCoordEditorData* record = TexCoordEditor();
  if (!record || !dc) return;
  const CPoint pa = record->TexToPixel(a), pb = record->TexToPixel(b);
  dc->MoveTo(pa.x, pa.y);
  dc->LineTo(pb.x, pb.y);
}

void CVrmlView::DragTexCoords(int x, int y, bool begin, bool end) {
  CTexCoordEditorData* record = TexCoordEditor();
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  if (!record || !record->m_pMeshProcessor || !calls.dragTexCoords) return;
  const double width = record->m_clientRect.right, height = record->m_clientRect.bottom;
  if (width == 0 || height == 0) return;
  // The offset is the whole way from the press point in texture units, with y negated because v
  // grows upwards: 50 pixels down in a height of 200 with a v size of 1 gives -0.25.
  const double offset[2] = {(x - m_ptPress.x) * record->m_range[4] / width,
                            -(y - m_ptPress.y) * record->m_range[5] / height};
  calls.dragTexCoords(record->m_pMeshProcessor, offset, begin, end);
}

void CVrmlView::RedrawTexCoordEditor(int hint) {
  CTexCoordEditorData* record = TexCoordEditor();
  // Bit 0x80000 in the hint suppresses the redraw.
  if (!record || !record->m_pMeshProcessor || (hint & 0x80000)) return;
  RedrawView();
}

void CVrmlView::PickTexVertexAt(CPoint point, UINT keyFlags) {
  CTexCoordEditorData* record = TexCoordEditor();
  CVrmlDoc* doc = GetDocument();
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  if (!record || !doc || !record->m_pMeshProcessor || !calls.pickTexVertex) return;
  double point2[2];
  record->PixelToTex(point.x, point.y, point2);
  // The shape is fetched once before the pick, so the updates before and after it name the same
  // node. Without a shape there is no pick either.
  CNode__* shape = calls.editedShape ? calls.editedShape(record->m_pMeshProcessor) : nullptr;
  if (!shape) return;
  doc->UpdateViewsForNode(shape, 0x20012);
  calls.pickTexVertex(record->m_pMeshProcessor, point2, keyFlags);
  doc->UpdateViewsForNode(shape, 0x20012);
}

void CVrmlView::SetTextureAreaFromDrag(CPoint release, UINT keyFlags) {
  CTexCoordEditorData* record = TexCoordEditor();
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  if (!record || !record->m_pMeshProcessor || !calls.setTextureArea) return;
  // The corners are handed over as window pixels, not as texture coordinates as in
  // PickTexVertexAt.
  calls.setTextureArea(record->m_pMeshProcessor, m_ptPress.x, m_ptPress.y, release.x, release.y, keyFlags);
}

void CVrmlView::ShowTexEditorStatus(bool dragging) {
  CVrmlDoc* doc = GetDocument();
  CTexCoordEditorData* record = TexCoordEditor();
  if (!doc || !record) return;
  const TexCoordMeshCalls& calls = GetTexCoordMeshCalls();
  CString text;
  if (record->m_bAreaTool) {
    // Tested before dragging, so the pixel prompt stays up during a drag as well.
    if (record->m_pMeshProcessor && calls.mappingCode && calls.mappingCode(record->m_pMeshProcessor) == -3)
      text = "Click on Pixel to Map Pixel To Vertex";
    else if (dragging)
      text = "Drag to opposite corner to define Texture area ( Sets Local Texture Transform )";
    else
      text = "Click on the bottom left corner to define texture area.  Then drag to opposite corner";
  } else {
    text = dragging ? "Drag to modify Texture Coordinate(s)"
                    : "Click to select Texture Vertex.  Click and Drag to modify Texture Coordinate(s)";
  }
  doc->UpdateStatusBar(text);
}
