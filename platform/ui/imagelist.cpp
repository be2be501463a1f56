// Image lists over QImage cells.
#include "platform/ui/imagelist.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <map>

#include "platform/ui/cwnd.h"
#include "platform/ui/gdi.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/uiapp.h"

namespace {

// Copies the cx by cy area at column x of the strip into its own image; where the strip is shorter
// than the cell, the cell stays transparent. A mask bitmap takes precedence over the mask colour,
// and without either the cell is returned as drawn.
QImage MaskedCell(const QImage& strip, int x, int cx, int cy, bool useMask, COLORREF crMask, const QImage* mask) {
  QImage cell(cx, cy, QImage::Format_ARGB32_Premultiplied);
  cell.fill(Qt::transparent);
  QPainter p(&cell);
  p.drawImage(0, 0, strip, x, 0, cx, cy);
  p.end();
  if (!useMask && !mask) return cell;
  const QRgb key = qRgb(GetRValue(crMask), GetGValue(crMask), GetBValue(crMask));
  for (int j = 0; j < cell.height(); ++j) {
    for (int i = 0; i < cell.width(); ++i) {
      bool clear = false;
      if (mask) {
        const int mx = x + i;
        // The mask is laid out like the strip, so it is read at the strip's column: pixel 5 of the
        // cell starting at 32 tests mask column 37. Pixels outside the mask bitmap are kept.
        clear = mx < mask->width() && j < mask->height() && (mask->pixel(mx, j) & 0xFFFFFF) == 0xFFFFFF;
      } else {
        // Only the colour bits are compared, since the cell's pixels carry alpha and crMask does
        // not.
        clear = (cell.pixel(i, j) & 0xFFFFFF) == (key & 0xFFFFFF);
      }
      if (clear) cell.setPixel(i, j, 0);
    }
  }
  return cell;
}

// The process-wide drag image.
struct DragState {
  QImage image;
  CPoint hotSpot{0, 0};
  CPoint pos{0, 0};
  bool dragging = false;
  bool shown = false;
  QPointer<QWidget> locked;
  QLabel* label = nullptr;
};

// One state for the process, built on first use; the static drag methods need no list because
// everything they use is here.
DragState& Drag() {
  static DragState state;
  return state;
}

// Brings the label in line with the drag state, so callers change the state first and then call
// this. The hot spot is subtracted to keep it under the cursor: position (200,150) with hot spot
// (8,8) puts the label at (192,142).
void PlaceDragLabel() {
  DragState& d = Drag();
  if (!d.shown || d.image.isNull()) {
    if (d.label) d.label->hide();
    return;
  }
  if (!d.label) {
    // Without a parent the label is a top-level window that can cross window borders, and being
    // transparent for input it does not take the mouse events meant for the windows below it.
    d.label = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    d.label->setAttribute(Qt::WA_TranslucentBackground);
  }
  d.label->setPixmap(QPixmap::fromImage(d.image));
  d.label->resize(d.image.size());
  d.label->move(d.pos.x - d.hotSpot.x, d.pos.y - d.hotSpot.y);
  d.label->show();
}

}  // namespace

CImageList::CImageList() = default;
CImageList::~CImageList() = default;

// A valid size replaces any earlier list with its images and overlays; an invalid one leaves that
// list as it was. The initial and grow counts are ignored because the image container grows by
// itself.
BOOL CImageList::Create(int cx, int cy, UINT nFlags, int, int) {
  if (cx <= 0 || cy <= 0) return FALSE;
  m_pData = std::make_unique<ZorvImageListData>();
  m_pData->cx = cx;
  m_pData->cy = cy;
  m_pData->masked = (nFlags & ILC_MASK) != 0;
  m_pData->owner = this;
  return TRUE;
}

// The bitmap's height becomes the cell height. A bitmap narrower than cx yields no cell, so Add
// returns -1 and the new list is dropped again.
BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  CBitmap bitmap;
  if (!bitmap.LoadBitmap(nBitmapID)) return FALSE;
  BITMAP info{};
  bitmap.GetBitmap(&info);
  if (!Create(cx, info.bmHeight, crMask == CLR_NONE ? ILC_COLOR32 : (ILC_COLOR32 | ILC_MASK), 0, nGrow)) return FALSE;
  if (Add(&bitmap, crMask) < 0) {
    m_pData.reset();
    return FALSE;
  }
  return TRUE;
}

BOOL CImageList::DeleteImageList() {
  if (!m_pData) return FALSE;
  m_pData.reset();
  return TRUE;
}

// The handle is the address of the list's data, so it is valid only until DeleteImageList, another
// successful Create or destruction of the list; FromHandle dereferences it.
HIMAGELIST CImageList::GetSafeHandle() const { return reinterpret_cast<HIMAGELIST>(m_pData.get()); }

CImageList* CImageList::FromHandle(HIMAGELIST hImageList) {
  if (!hImageList) return nullptr;
  return reinterpret_cast<ZorvImageListData*>(hImageList)->owner;
}

int CImageList::GetImageCount() const { return m_pData ? static_cast<int>(m_pData->images.size()) : 0; }

BOOL CImageList::GetImageSize(int& cx, int& cy) const {
  cx = cy = 0;
  if (!m_pData) return FALSE;
  cx = m_pData->cx;
  cy = m_pData->cy;
  return TRUE;
}

// Cuts whole cells only: a strip 50 wide with cx 16 gives cells at 0, 16 and 32, and the last two
// columns are dropped. CLR_NONE and CLR_DEFAULT both mean no mask colour.
int CImageList::Add(CBitmap* pbmImage, COLORREF crMask) {
  if (!m_pData || !pbmImage || !pbmImage->GetImage()) return -1;
  m_pData->owner = this;
  const QImage& strip = *pbmImage->GetImage();
  const int first = GetImageCount();
  const bool useMask = crMask != CLR_NONE && crMask != CLR_DEFAULT;
  for (int x = 0; x + m_pData->cx <= strip.width(); x += m_pData->cx)
    m_pData->images.push_back(MaskedCell(strip, x, m_pData->cx, m_pData->cy, useMask, crMask, nullptr));
  return GetImageCount() > first ? first : -1;
}

// The mask bitmap counts only if the list was created with ILC_MASK; otherwise it is ignored and
// the cells are added unmasked.
int CImageList::Add(CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!m_pData || !pbmImage || !pbmImage->GetImage()) return -1;
  m_pData->owner = this;
  const QImage& strip = *pbmImage->GetImage();
  const QImage* mask = (pbmMask && m_pData->masked) ? pbmMask->GetImage() : nullptr;
  const int first = GetImageCount();
  for (int x = 0; x + m_pData->cx <= strip.width(); x += m_pData->cx)
    m_pData->images.push_back(MaskedCell(strip, x, m_pData->cx, m_pData->cy, false, 0, mask));
  return GetImageCount() > first ? first : -1;
}

// Takes just the leftmost cell of the bitmap and keeps the image's index.
BOOL CImageList::Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask) {
  if (!m_pData || nImage < 0 || nImage >= GetImageCount() || !pbmImage || !pbmImage->GetImage()) return FALSE;
  const QImage* mask = (pbmMask && m_pData->masked) ? pbmMask->GetImage() : nullptr;
  m_pData->images[static_cast<size_t>(nImage)] =
      MaskedCell(*pbmImage->GetImage(), 0, m_pData->cx, m_pData->cy, false, 0, mask);
  return TRUE;
}

BOOL CImageList::Remove(int nImage) {
  if (!m_pData) return FALSE;
  if (nImage == -1) {
    m_pData->images.clear();
    return TRUE;
  }
  if (nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // Later images move down by one, so indexes that callers hold for them change.
  m_pData->images.erase(m_pData->images.begin() + nImage);
  return TRUE;
}

// The range 1 to 15 fits the four style bits that Draw reads, with 0 left for no overlay. Setting
// a number again replaces its image.
BOOL CImageList::SetOverlayImage(int nImage, int nOverlay) {
  if (!m_pData || nOverlay < 1 || nOverlay > 15 || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  m_pData->overlays[nOverlay] = nImage;
  return TRUE;
}

int CImageList::GetOverlayImage(int nOverlay) const {
  if (!m_pData) return -1;
  auto it = m_pData->overlays.find(nOverlay);
  return it == m_pData->overlays.end() ? -1 : it->second;
}

COLORREF CImageList::SetBkColor(COLORREF cr) {
  if (!m_pData) return CLR_NONE;
  COLORREF old = m_pData->bkColor;
  m_pData->bkColor = cr;
  return old;
}

COLORREF CImageList::GetBkColor() const { return m_pData ? m_pData->bkColor : CLR_NONE; }

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) {
  if (!m_pData || !pDC || !pDC->GetPainter() || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  // INDEXTOOVERLAYMASK(3) is 0x300, which the shift and mask turn back into 3.
  QImage image = m_pData->Compose(nImage, static_cast<int>((nStyle >> 8) & 0x0F));
  QPainter* painter = pDC->GetPainter();
  if (m_pData->bkColor != CLR_NONE && !(nStyle & ILD_TRANSPARENT))
    painter->fillRect(pt.x, pt.y, image.width(), image.height(),
                      QColor(GetRValue(m_pData->bkColor), GetGValue(m_pData->bkColor), GetBValue(m_pData->bkColor)));
  painter->drawImage(pt.x, pt.y, image);
  return TRUE;
}

QImage ZorvImageListData::Compose(int nImage, int nOverlay) const {
  if (nImage < 0 || nImage >= static_cast<int>(images.size())) return QImage();
  // A QImage copy shares its pixels until one side is painted on, so drawing the overlay leaves
  // the stored image unchanged.
  QImage out = images[static_cast<size_t>(nImage)];
  auto it = overlays.find(nOverlay);
  if (nOverlay > 0 && it != overlays.end() && it->second < static_cast<int>(images.size())) {
    QPainter p(&out);
    p.drawImage(0, 0, images[static_cast<size_t>(it->second)]);
  }
  return out;
}

// ------------------------------------------------------------------ drag image

BOOL CImageList::BeginDrag(int nImage, CPoint ptHotSpot) {
  // The drag keeps its own copy of the image, so the list may change or go away meanwhile. Nothing
  // is visible until DragEnter or DragShowNolock(TRUE).
  if (!m_pData || nImage < 0 || nImage >= GetImageCount()) return FALSE;
  DragState& d = Drag();
  d.image = m_pData->Compose(nImage, 0);
  d.hotSpot = ptHotSpot;
  d.dragging = true;
  d.shown = false;
  return TRUE;
}

BOOL CImageList::DragEnter(CWnd* pWndLock, CPoint point) {
  DragState& d = Drag();
  if (!d.dragging) return FALSE;
  d.locked = pWndLock ? pWndLock->GetQWidget() : nullptr;
  // The point is relative to the locked window's top-left corner.
  QPoint global(point.x, point.y);
  // With the window's corner at (300,200) on screen, point (10,20) becomes (310,220). Without a
  // window the point is taken as screen coordinates, also in DragMove.
  if (d.locked) global = d.locked->mapToGlobal(global);
  d.pos = CPoint(global.x(), global.y());
  d.shown = true;
  PlaceDragLabel();
  return TRUE;
}

BOOL CImageList::DragMove(CPoint pt) {
  DragState& d = Drag();
  if (!d.dragging) return FALSE;
  QPoint global(pt.x, pt.y);
  if (d.locked) global = d.locked->mapToGlobal(global);
  // The position is updated even while the image is hidden, so it reappears at the latest point.
  d.pos = CPoint(global.x(), global.y());
  PlaceDragLabel();
  return TRUE;
}

// Only hides the image; the drag and its locked window remain until EndDrag.
BOOL CImageList::DragLeave(CWnd*) {
  DragState& d = Drag();
  if (!d.dragging) return FALSE;
  d.shown = false;
  PlaceDragLabel();
  return TRUE;
}

BOOL CImageList::DragShowNolock(BOOL bShow) {
  DragState& d = Drag();
  if (!d.dragging) return FALSE;
  d.shown = bShow != FALSE;
  PlaceDragLabel();
  return TRUE;
}

// Can be called without a drag in progress. The last position is kept, so GetDragPosition still
// returns it afterwards.
void CImageList::EndDrag() {
  DragState& d = Drag();
  d.dragging = false;
  d.shown = false;
  d.image = QImage();
  d.locked = nullptr;
  if (d.label) {
    delete d.label;
    d.label = nullptr;
  }
}

bool CImageList::IsDragging() { return Drag().dragging; }
CPoint CImageList::GetDragPosition() { return Drag().pos; }
