// Stands in for MFC's drawing classes (CDC, CPaintDC, CClientDC, CBitmap,
// CBrush, CPen, CFont) over Qt's painter: solid fills, rectangles, lines
// (also NOT-XOR lines), text, and bitmaps copied from a memory DC, which also
// serves as a back buffer.
#pragma once

#include <memory>

#include "platform/mfc/cstring.h"
#include "platform/mfc/wintypes.h"

class CWnd;
class QPainter;
class QImage;
struct ZorvBitmapData;

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

// Raster operations and modes.
#define SRCCOPY 0x00CC0020
#define R2_COPYPEN 13
#define R2_NOTXORPEN 10
#define R2_XORPEN 7
#define TRANSPARENT 1
#define OPAQUE 2
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
// Hatch styles of CreateHatchBrush.
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
// Text alignment of TextOut.
#define TA_LEFT 0
#define TA_TOP 0
#define TA_RIGHT 2
#define TA_CENTER 6
#define TA_BOTTOM 8
// DrawText formats.
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_NOPREFIX 0x0800
#define DT_CALCRECT 0x0400
// Font weights.
#define FW_NORMAL 400
#define FW_BOLD 700

class CGdiObject {
 public:
  virtual ~CGdiObject() = default;
};

class CBitmap : public CGdiObject {
 public:
  CBitmap();
  ~CBitmap() override;
  // Loads bitmap resource nIDResource (the file that the resource folder names).
  BOOL LoadBitmap(UINT nIDResource);
  BOOL CreateCompatibleBitmap(class CDC* pDC, int nWidth, int nHeight);
  BOOL CreateBitmap(int nWidth, int nHeight);
  int GetBitmap(BITMAP* pBitMap) const;
  BOOL DeleteObject();
  HBITMAP GetSafeHandle() const;
  operator HBITMAP() const { return GetSafeHandle(); }
  // The image (window-layer internal).
  QImage* GetImage() const;
  static QImage* ImageFromHandle(HBITMAP hBitmap);

 private:
  std::unique_ptr<ZorvBitmapData> m_pData;
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF crColor) { CreateSolidBrush(crColor); }
  BOOL CreateSolidBrush(COLORREF crColor) { m_color = crColor; m_bNull = false; m_nHatch = -1; return TRUE; }
  // Lines of the colour in the hatch style over a transparent ground.
  BOOL CreateHatchBrush(int nIndex, COLORREF crColor) {
    m_color = crColor; m_bNull = false; m_nHatch = nIndex; return TRUE;
  }
  COLORREF m_color = 0;
  int m_nHatch = -1;  // -1 solid
  bool m_bNull = true;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int nPenStyle, int nWidth, COLORREF crColor) { CreatePen(nPenStyle, nWidth, crColor); }
  BOOL CreatePen(int nPenStyle, int nWidth, COLORREF crColor) {
    m_style = nPenStyle; m_width = nWidth; m_color = crColor; m_bMade = true; return TRUE;
  }
  int m_style = PS_SOLID;
  int m_width = 1;
  COLORREF m_color = 0;
  bool m_bMade = false;
};

class CFont : public CGdiObject {
 public:
  // nPointSize is in tenths of a point, as the framework takes it.
  BOOL CreatePointFont(int nPointSize, LPCTSTR lpszFaceName, CDC* pDC = nullptr);
  // The height in pixels (negative: character height), weight FW_NORMAL/FW_BOLD.
  BOOL CreateFontSimple(int nHeight, int nWeight, BOOL bItalic, LPCTSTR lpszFaceName);
  int m_pointSizeTenths = 0;
  int m_pixelHeight = 0;
  int m_weight = FW_NORMAL;
  bool m_bItalic = false;
  CString m_face;
  bool m_bMade = false;
};

class CDC {
 public:
  CDC();
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // The handle that DRAWITEMSTRUCT carries, and back.
  HDC GetSafeHdc() const { return reinterpret_cast<HDC>(const_cast<CDC*>(this)); }
  static CDC* FromHandle(HDC hDC) { return reinterpret_cast<CDC*>(hDC); }

  // A memory DC: drawing goes into the bitmap selected into it.
  BOOL CreateCompatibleDC(CDC* pDC);
  BOOL DeleteDC();

  CBitmap* SelectObject(CBitmap* pBitmap);
  CBrush* SelectObject(CBrush* pBrush);
  CPen* SelectObject(CPen* pPen);
  CFont* SelectObject(CFont* pFont);
  // Selects the font of a window (its dialog font).
  void SelectWindowFont(CWnd* pWnd);

  BOOL BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, DWORD dwRop);
  void FillSolidRect(LPCRECT lpRect, COLORREF clr);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
  void FillRect(LPCRECT lpRect, CBrush* pBrush);
  BOOL Rectangle(int x1, int y1, int x2, int y2);
  BOOL Rectangle(LPCRECT lpRect);
  BOOL Ellipse(int x1, int y1, int x2, int y2);
  POINT MoveTo(int x, int y);
  BOOL LineTo(int x, int y);
  int SetROP2(int nDrawMode);
  int SetBkMode(int nBkMode);
  COLORREF SetTextColor(COLORREF crColor);
  COLORREF SetBkColor(COLORREF crColor);
  BOOL TextOut(int x, int y, const CString& str);
  // The reference point of TextOut (TA_ flags); returns the previous one.
  UINT SetTextAlign(UINT nFlags);
  int DrawText(const CString& str, LPRECT lpRect, UINT nFormat);
  SIZE GetTextExtent(const CString& str) const;
  COLORREF SetPixel(int x, int y, COLORREF crColor);
  // SetPixel without reading back (many pixels at once).
  BOOL SetPixelV(int x, int y, COLORREF crColor);
  BOOL StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc, int nSrcWidth,
                  int nSrcHeight, DWORD dwRop);
  COLORREF GetPixel(int x, int y) const;

  // The painter (window-layer internal); null when the DC draws nowhere.
  QPainter* GetPainter() const { return m_pPainter; }

 protected:
  void BeginOn(class QPaintDevice* pDevice);
  void End();
  void ApplyPen();
  void ApplyFont();

  QPainter* m_pPainter = nullptr;
  bool m_bOwnsPainter = false;
  CBitmap* m_pBitmap = nullptr;
  CBrush* m_pBrush = nullptr;
  CPen* m_pPen = nullptr;
  CFont* m_pFont = nullptr;
  CBrush m_defaultBrush{RGB(255, 255, 255)};
  CPen m_defaultPen{PS_SOLID, 1, RGB(0, 0, 0)};
  int m_rop2 = R2_COPYPEN;
  int m_bkMode = OPAQUE;
  UINT m_textAlign = TA_LEFT | TA_TOP;
  COLORREF m_textColor = RGB(0, 0, 0);
  COLORREF m_bkColor = RGB(255, 255, 255);
  POINT m_pos{0, 0};
};

// Draws on a window during its OnPaint.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;
};

// Draws into a window outside OnPaint: the drawing goes into the window's
// back buffer, which it shows at its next paint.
class CClientDC : public CDC {
 public:
  explicit CClientDC(CWnd* pWnd);
  ~CClientDC() override;

 private:
  CWnd* m_pWnd;
};

// Stands in for GetSysColor: the desktop's colour of a display element as
// the toolkit's palette gives it (COLOR_BTNFACE: the face of buttons and
// bars; COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNTEXT); the classic colours
// while no application exists.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_BTNTEXT 18
COLORREF GetSysColor(int nIndex);
