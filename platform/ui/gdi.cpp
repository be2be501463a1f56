// The drawing classes over QPainter.
#include "platform/ui/gdi.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <map>

#include "platform/ui/cwnd.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/uiapp.h"

namespace {

// A COLORREF keeps red in its lowest byte, so the channels are taken apart one by one: 0x000000FF
// becomes QColor(255, 0, 0). The result is fully opaque.
QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A RECT's right and bottom lie just outside it, while QRect wants a width and a height: {10, 20,
// 110, 50} becomes 100 by 30 at (10, 20), covering x 10 to 109. The pointer is not tested, so
// callers check it first.
QRect ToQRect(LPCRECT r) { return QRect(r->left, r->top, r->right - r->left, r->bottom - r->top); }

// One picture per window, keyed by the window's address. An entry stays until ZorvDropBackBuffer
// erases it; a leftover one would be found again by a new window made at the same address.
std::map<const CWnd*, QImage>& BackBuffers() {
  static std::map<const CWnd*, QImage> buffers;
  return buffers;
}

}  // namespace

// ------------------------------------------------------------------ CBitmap

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

// The file is decoded before m_pData is replaced, so a failed load leaves the bitmap's earlier
// picture in place. Converting to premultiplied ARGB gives loaded and created bitmaps one pixel
// format, which GetBitmap relies on when it reports 32 bits.
BOOL CBitmap::LoadBitmap(UINT nIDResource) {
  std::string file = AfxFindBitmapFile(nIDResource);
  if (file.empty()) return FALSE;
  QImage image(QString::fromStdString(file));
  if (image.isNull()) return FALSE;
  m_pData = std::make_unique<ZorvBitmapData>();
  m_pData->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return TRUE;
}

BOOL CBitmap::CreateCompatibleBitmap(CDC*, int nWidth, int nHeight) { return CreateBitmap(nWidth, nHeight); }

// A size of zero or less fails and keeps the earlier picture. The fill is needed because a new
// QImage starts with undefined pixels.
BOOL CBitmap::CreateBitmap(int nWidth, int nHeight) {
  if (nWidth <= 0 || nHeight <= 0) return FALSE;
  m_pData = std::make_unique<ZorvBitmapData>();
  m_pData->image = QImage(nWidth, nHeight, QImage::Format_ARGB32_Premultiplied);
  m_pData->image.fill(Qt::black);
  return TRUE;
}

// Returns the size of the structure on success and 0 when there is no picture or no place to put
// the answer. The row size comes from the image: 10 pixels of 4 bytes give 40.
int CBitmap::GetBitmap(BITMAP* pBitMap) const {
  if (!pBitMap || !m_pData) return 0;
  *pBitMap = BITMAP{};
  pBitMap->bmWidth = m_pData->image.width();
  pBitMap->bmHeight = m_pData->image.height();
  pBitMap->bmWidthBytes = static_cast<LONG>(m_pData->image.bytesPerLine());
  pBitMap->bmPlanes = 1;
  pBitMap->bmBitsPixel = 32;
  return static_cast<int>(sizeof(BITMAP));
}

BOOL CBitmap::DeleteObject() {
  if (!m_pData) return FALSE;
  m_pData.reset();
  return TRUE;
}

// The handle is the address of the bitmap's data, which ImageFromHandle casts back. It goes stale
// as soon as the bitmap is loaded, created or deleted again, because each of these frees that
// data.
HBITMAP CBitmap::GetSafeHandle() const { return reinterpret_cast<HBITMAP>(m_pData.get()); }

QImage* CBitmap::GetImage() const { return m_pData ? &m_pData->image : nullptr; }

QImage* CBitmap::ImageFromHandle(HBITMAP hBitmap) {
  if (!hBitmap) return nullptr;
  return &reinterpret_cast<ZorvBitmapData*>(hBitmap)->image;
}

// ------------------------------------------------------------------ CFont

BOOL CFont::CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC*) {
  // The size is in tenths of a point: 120 makes ApplyFont set 12.0 points. The pixel height is
  // zeroed so that only one of the two sizes is in force; CreateFontSimple does the reverse.
  m_pointSizeTenths = nPointSize;
  m_pixelHeight = 0;
  m_face = lpszFaceName;
  m_bMade = true;
  return TRUE;
}

BOOL CFont::CreateFontSimple(int nHeight, int nWeight, BOOL bItalic, LPCTSTR lpszFaceName) {
  // Both signs of the height end up as the same pixel size, so -13 and 13 give 13 pixels. With 0,
  // ApplyFont leaves the painter's size alone.
  m_pixelHeight = nHeight < 0 ? -nHeight : nHeight;
  m_pointSizeTenths = 0;
  m_weight = nWeight;
  m_bItalic = bItalic != FALSE;
  m_face = lpszFaceName;
  m_bMade = true;
  return TRUE;
}

// ------------------------------------------------------------------ CDC

CDC::CDC() = default;

CDC::~CDC() { End(); }

// Any earlier painter is closed first. A new painter starts with Qt's own pen, so the selected one
// is applied again; brush and text colours need no such step, as the drawing methods look them up
// on each call.
void CDC::BeginOn(QPaintDevice* pDevice) {
  End();
  if (!pDevice) return;
  m_pPainter = new QPainter(pDevice);
  m_bOwnsPainter = true;
  ApplyPen();
}

// A painter that the DC did not create is just forgotten, not ended. Clearing the pointer makes a
// second call harmless, which matters because derived destructors call this before CDC's
// destructor does.
void CDC::End() {
  if (m_pPainter && m_bOwnsPainter) {
    m_pPainter->end();
    delete m_pPainter;
  }
  m_pPainter = nullptr;
  m_bOwnsPainter = false;
}

// No painter exists until a bitmap is selected; up to then drawing calls do nothing or report
// failure.
BOOL CDC::CreateCompatibleDC(CDC*) {
  End();
  return TRUE;
}

BOOL CDC::DeleteDC() {
  End();
  m_pBitmap = nullptr;
  return TRUE;
}

// Selecting a bitmap is what opens a memory DC for drawing: the painter on the old image is closed
// and one is opened on the new image. Null, or a bitmap without a picture, leaves the DC without a
// painter. The DC does not own the bitmap, which has to outlive its selection.
CBitmap* CDC::SelectObject(CBitmap* pBitmap) {
  CBitmap* old = m_pBitmap;
  End();
  m_pBitmap = pBitmap;
  if (pBitmap && pBitmap->GetImage()) BeginOn(pBitmap->GetImage());
  return old;
}

CBrush* CDC::SelectObject(CBrush* pBrush) {
  // The first call hands back the default brush instead of null, so the usual pattern of selecting
  // the old object again at the end restores the starting state. Pens work the same way.
  CBrush* old = m_pBrush ? m_pBrush : &m_defaultBrush;
  m_pBrush = pBrush;
  return old;
}

CPen* CDC::SelectObject(CPen* pPen) {
  CPen* old = m_pPen ? m_pPen : &m_defaultPen;
  m_pPen = pPen;
  ApplyPen();
  return old;
}

CFont* CDC::SelectObject(CFont* pFont) {
  CFont* old = m_pFont;
  m_pFont = pFont;
  ApplyFont();
  return old;
}

void CDC::SelectWindowFont(CWnd* pWnd) {
  if (m_pPainter && pWnd && pWnd->GetQWidget()) m_pPainter->setFont(pWnd->GetQWidget()->font());
}

// Carries the selected pen over to the painter. It does nothing without a painter, and BeginOn
// calls it again once there is one.
void CDC::ApplyPen() {
  if (!m_pPainter) return;
  CPen* pen = m_pPen ? m_pPen : &m_defaultPen;
  if (pen->m_style == PS_NULL) {
    m_pPainter->setPen(Qt::NoPen);
  } else {
    QPen qpen(ToQColor(pen->m_color));
    qpen.setWidth(pen->m_width < 1 ? 1 : pen->m_width);
    if (pen->m_style == PS_DASH) qpen.setStyle(Qt::DashLine);
    if (pen->m_style == PS_DOT) qpen.setStyle(Qt::DotLine);
    if (pen->m_style == PS_DASHDOT) qpen.setStyle(Qt::DashDotLine);
    if (pen->m_style == PS_DASHDOTDOT) qpen.setStyle(Qt::DashDotDotLine);
    m_pPainter->setPen(qpen);
  }
}

// Starts from the painter's current font, so an empty face name or a zero size keeps what is
// already set. Weights from FW_BOLD up become bold and lighter ones normal.
void CDC::ApplyFont() {
  if (!m_pPainter || !m_pFont || !m_pFont->m_bMade) return;
  QFont font = m_pPainter->font();
  if (!m_pFont->m_face.IsEmpty()) font.setFamily(ToQ(m_pFont->m_face));
  if (m_pFont->m_pointSizeTenths > 0) font.setPointSizeF(m_pFont->m_pointSizeTenths / 10.0);
  if (m_pFont->m_pixelHeight > 0) font.setPixelSize(m_pFont->m_pixelHeight);
  font.setBold(m_pFont->m_weight >= FW_BOLD);
  font.setItalic(m_pFont->m_bItalic);
  m_pPainter->setFont(font);
}

// The raster operation is ignored: pixels are blended by their alpha, so transparent parts of the
// source leave the target as it was.
BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD) {
  if (!m_pPainter || !pSrcDC || !pSrcDC->m_pBitmap || !pSrcDC->m_pBitmap->GetImage()) return FALSE;
  // The source painter must not be active on the image while it is read.
  QImage* image = pSrcDC->m_pBitmap->GetImage();
  QPainter* srcPainter = pSrcDC->m_pPainter;
  if (srcPainter && srcPainter->isActive()) srcPainter->end();
  m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  m_pPainter->drawImage(QRect(x, y, nWidth, nHeight), *image, QRect(xSrc, ySrc, nWidth, nHeight));
  // The source DC still holds this painter, and its later drawing would have no effect if the
  // painter stayed ended.
  if (srcPainter) srcPainter->begin(image);
  return TRUE;
}

void CDC::FillSolidRect(LPCRECT lpRect, COLORREF clr) {
  if (m_pPainter && lpRect) m_pPainter->fillRect(ToQRect(lpRect), ToQColor(clr));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF clr) {
  if (m_pPainter) m_pPainter->fillRect(QRect(x, y, cx, cy), ToQColor(clr));
}

void CDC::FillRect(LPCRECT lpRect, CBrush* pBrush) {
  if (!pBrush || pBrush->m_bNull) return;
  if (pBrush->m_nHatch < 0) {
    FillSolidRect(lpRect, pBrush->m_color);
    return;
  }
  if (!m_pPainter || !lpRect) return;
  static const Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                          Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
  // The hatch number indexes the table directly; numbers above 5 fall back to entry 2, which keeps
  // the index in range.
  const int index = pBrush->m_nHatch <= 5 ? pBrush->m_nHatch : 2;
  m_pPainter->fillRect(ToQRect(lpRect), QBrush(ToQColor(pBrush->m_color), styles[index]));
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2) {
  if (!m_pPainter) return FALSE;
  CBrush* brush = m_pBrush ? m_pBrush : &m_defaultBrush;
  if (!brush->m_bNull) m_pPainter->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), ToQColor(brush->m_color));
  m_pPainter->setBrush(Qt::NoBrush);
  // Qt's outline with a one-pixel pen reaches one pixel beyond the given size, hence the -1. For
  // (0, 0, 10, 10) the fill covers pixels 0 to 9 and the 9 by 9 outline also ends on pixel 9. The
  // painter's brush is cleared above so that this call draws the border alone.
  m_pPainter->drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  return TRUE;
}

BOOL CDC::Rectangle(LPCRECT lpRect) { return lpRect && Rectangle(lpRect->left, lpRect->top, lpRect->right, lpRect->bottom); }

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2) {
  if (!m_pPainter) return FALSE;
  CBrush* brush = m_pBrush ? m_pBrush : &m_defaultBrush;
  m_pPainter->setBrush(brush->m_bNull ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush->m_color)));
  m_pPainter->drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  m_pPainter->setBrush(Qt::NoBrush);
  return TRUE;
}

POINT CDC::MoveTo(int x, int y) {
  POINT old = m_pos;
  m_pos = {x, y};
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  if (!m_pPainter) return FALSE;
  // In NOTXOR mode the pen colour is inverted first, because NOT (pen XOR target) equals (NOT pen)
  // XOR target. A black pen becomes 255: white 255 turns into 0, and the second pass turns 0 back
  // into 255.
  if (m_rop2 == R2_NOTXORPEN || m_rop2 == R2_XORPEN) {
    // Drawing the same line twice restores what was there (rubber bands).
    m_pPainter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen = m_pPainter->pen();
    QPen xorPen = pen;
    xorPen.setColor(m_rop2 == R2_NOTXORPEN ? QColor(255 - pen.color().red(), 255 - pen.color().green(),
                                                    255 - pen.color().blue())
                                           : pen.color());
    m_pPainter->setPen(xorPen);
    m_pPainter->drawLine(m_pos.x, m_pos.y, x, y);
    m_pPainter->setPen(pen);
    m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    m_pPainter->drawLine(m_pos.x, m_pos.y, x, y);
  }
  m_pos = {x, y};
  return TRUE;
}

// Just stores the mode, which LineTo reads on each call. The background, text colour and alignment
// setters below work alike, so they can be called before there is a painter.
int CDC::SetROP2(int nDrawMode) {
  int old = m_rop2;
  m_rop2 = nDrawMode;
  return old;
}

int CDC::SetBkMode(int nBkMode) {
  int old = m_bkMode;
  m_bkMode = nBkMode;
  return old;
}

COLORREF CDC::SetTextColor(COLORREF crColor) {
  COLORREF old = m_textColor;
  m_textColor = crColor;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor) {
  COLORREF old = m_bkColor;
  m_bkColor = crColor;
  return old;
}

UINT CDC::SetTextAlign(UINT nFlags) {
  const UINT old = m_textAlign;
  m_textAlign = nFlags;
  return old;
}

BOOL CDC::TextOut(int x, int y, const CString& str) {
  if (!m_pPainter || !QGuiApplication::instance()) return FALSE;
  QFontMetrics metrics(m_pPainter->font());
  QString text = ToQ(str);
  // TA_CENTER contains the TA_RIGHT bit, so it is compared as a whole and tested first. With x =
  // 100 and text 40 wide, centred text starts at 80 and right-aligned text at 60.
  if ((m_textAlign & TA_CENTER) == TA_CENTER)
    x -= metrics.horizontalAdvance(text) / 2;
  else if (m_textAlign & TA_RIGHT)
    x -= metrics.horizontalAdvance(text);
  if (m_textAlign & TA_BOTTOM) y -= metrics.height();
  QRect box(x, y, metrics.horizontalAdvance(text), metrics.height());
  if (m_bkMode == OPAQUE) m_pPainter->fillRect(box, ToQColor(m_bkColor));
  QPen pen = m_pPainter->pen();
  m_pPainter->setPen(ToQColor(m_textColor));
  // Qt places text by its baseline while y is the top of the box, so the ascent is added.
  m_pPainter->drawText(x, y + metrics.ascent(), text);
  m_pPainter->setPen(pen);
  return TRUE;
}

int CDC::DrawText(const CString& str, LPRECT lpRect, UINT nFormat) {
  if (!m_pPainter || !lpRect) return 0;
  int flags = 0;
  flags |= (nFormat & DT_CENTER) ? Qt::AlignHCenter : (nFormat & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  // Vertical centring and bottom alignment count only together with DT_SINGLELINE; other text
  // starts at the top.
  if (nFormat & DT_SINGLELINE)
    flags |= (nFormat & DT_VCENTER) ? Qt::AlignVCenter : (nFormat & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  else
    flags |= Qt::AlignTop;
  if (nFormat & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (!(nFormat & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
  QString text = ToQ(str);
  QRect rect = ToQRect(lpRect);
  QRect bounds = m_pPainter->boundingRect(rect, flags, text);
  // Measures without drawing: the rectangle keeps its left and top and takes the text's size, so
  // left 10 and a width of 60 give right 70.
  if (nFormat & DT_CALCRECT) {
    lpRect->right = lpRect->left + bounds.width();
    lpRect->bottom = lpRect->top + bounds.height();
    return bounds.height();
  }
  if (m_bkMode == OPAQUE) m_pPainter->fillRect(bounds, ToQColor(m_bkColor));
  QPen pen = m_pPainter->pen();
  m_pPainter->setPen(ToQColor(m_textColor));
  m_pPainter->drawText(rect, flags, text);
  m_pPainter->setPen(pen);
  return bounds.height();
}

SIZE CDC::GetTextExtent(const CString& str) const {
  // Fonts need the window system's application object.
  if (!QGuiApplication::instance()) return SIZE{0, 0};
  QFontMetrics metrics(m_pPainter ? m_pPainter->font() : QFont());
  return SIZE{metrics.horizontalAdvance(ToQ(str)), metrics.height()};
}

BOOL CDC::SetPixelV(int x, int y, COLORREF crColor) {
  if (!m_pPainter) return FALSE;
  QPen pen = m_pPainter->pen();
  m_pPainter->setPen(ToQColor(crColor));
  m_pPainter->drawPoint(x, y);
  m_pPainter->setPen(pen);
  return TRUE;
}

// Like BitBlt, but the two rectangles may differ in size and the picture is scaled: a 16 by 16
// source drawn into 32 by 32 is doubled.
BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                     int nSrcHeight, DWORD) {
  if (!m_pPainter || !pSrcDC || !pSrcDC->m_pBitmap || !pSrcDC->m_pBitmap->GetImage()) return FALSE;
  QImage* image = pSrcDC->m_pBitmap->GetImage();
  QPainter* srcPainter = pSrcDC->m_pPainter;
  if (srcPainter && srcPainter->isActive()) srcPainter->end();
  m_pPainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  m_pPainter->drawImage(QRect(x, y, nWidth, nHeight), *image, QRect(xSrc, ySrc, nSrcWidth, nSrcHeight));
  if (srcPainter) srcPainter->begin(image);
  return TRUE;
}

// With a bitmap selected the pixel is written straight into the image, with the painter closed
// meanwhile. Points outside the image are skipped, and the colour is returned either way.
COLORREF CDC::SetPixel(int x, int y, COLORREF crColor) {
  if (m_pBitmap && m_pBitmap->GetImage()) {
    QImage* image = m_pBitmap->GetImage();
    if (x >= 0 && y >= 0 && x < image->width() && y < image->height()) {
      if (m_pPainter) m_pPainter->end();
      image->setPixelColor(x, y, ToQColor(crColor));
      if (m_pPainter) m_pPainter->begin(image);
    }
  } else if (m_pPainter) {
    QPen pen = m_pPainter->pen();
    m_pPainter->setPen(ToQColor(crColor));
    m_pPainter->drawPoint(x, y);
    m_pPainter->setPen(pen);
  }
  return crColor;
}

// Reads from the selected bitmap; without one, or outside its bounds, the answer is 0xFFFFFFFF,
// which no RGB value can equal.
COLORREF CDC::GetPixel(int x, int y) const {
  if (!m_pBitmap || !m_pBitmap->GetImage()) return 0xFFFFFFFF;
  QImage* image = m_pBitmap->GetImage();
  if (x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFFFFFFFF;
  if (m_pPainter && m_pPainter->isActive()) m_pPainter->end();
  QColor c = image->pixelColor(x, y);
  if (m_pPainter) m_pPainter->begin(image);
  return RGB(c.red(), c.green(), c.blue());
}

// ------------------------------------------------------------------ window DCs

CPaintDC::CPaintDC(CWnd* pWnd) {
  QWidget* widget = pWnd ? pWnd->GetQWidget() : nullptr;
  if (!widget) return;
  BeginOn(widget);
  SelectWindowFont(pWnd);
  // What CClientDC drew since the last paint shows first.
  if (QImage* buffer = ZorvBackBufferOf(pWnd, false)) m_pPainter->drawImage(0, 0, *buffer);
}

CPaintDC::~CPaintDC() { End(); }

// Qt lets a widget be painted only during its paint event, so drawing at other times goes into the
// window's back buffer. Without a window or widget the DC has no painter.
CClientDC::CClientDC(CWnd* pWnd) : m_pWnd(pWnd) {
  if (QImage* buffer = ZorvBackBufferOf(pWnd, true)) {
    BeginOn(buffer);
    // A painter on an image does not take up the widget's font by itself.
    SelectWindowFont(pWnd);
  }
}

CClientDC::~CClientDC() {
  // The painter is closed before the repaint is requested, so that the buffer is complete when
  // CPaintDC copies it to the widget.
  End();
  if (m_pWnd) m_pWnd->Invalidate(FALSE);
}

void ZorvDropBackBuffer(CWnd* pWnd) { BackBuffers().erase(pWnd); }

// Returns the window's buffer at the widget's present size, or null when there is none and bCreate
// is false. It starts out transparent, so painting it over the widget shows just what was drawn.
QImage* ZorvBackBufferOf(CWnd* pWnd, bool bCreate) {
  if (!pWnd || !pWnd->GetQWidget()) return nullptr;
  auto& buffers = BackBuffers();
  QSize size = pWnd->GetQWidget()->size();
  auto it = buffers.find(pWnd);
  if (it == buffers.end()) {
    if (!bCreate) return nullptr;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    it = buffers.emplace(pWnd, image).first;
  } else if (it->second.size() != size) {
    QImage grown(size, QImage::Format_ARGB32_Premultiplied);
    grown.fill(Qt::transparent);
    QPainter p(&grown);
    p.drawImage(0, 0, it->second);
    p.end();
    it->second = grown;
  }
  return &it->second;
}

COLORREF GetSysColor(int nIndex) {
  QPalette::ColorRole role = QPalette::Window;
  COLORREF classic = RGB(192, 192, 192);
  switch (nIndex) {
    case COLOR_WINDOW: role = QPalette::Base; classic = RGB(255, 255, 255); break;
    case COLOR_WINDOWTEXT: role = QPalette::WindowText; classic = RGB(0, 0, 0); break;
    case COLOR_BTNTEXT: role = QPalette::ButtonText; classic = RGB(0, 0, 0); break;
    default: break;
  }
  // The palette needs a QApplication; without one the fixed classic colours are returned. Indexes
  // not listed above get the window background, or the grey 192 in that case.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return classic;
  const QColor c = QApplication::palette().color(QPalette::Active, role);
  return RGB(c.red(), c.green(), c.blue());
}
