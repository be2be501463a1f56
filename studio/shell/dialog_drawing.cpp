/*
 * Draws the bevels and colour swatches of owner-drawn controls and converts colours between
 * component triples and packed values. DrawColorSwatch fills first and then calls DrawBevel, so
 * the frame lies over the colour.
 */
#include "studio/shell/dialog_drawing.h"

#include <cmath>

#include "platform/ui/gdi.h"

void DrawBevel(CDC* pDC, const RECT& rect, BOOL bSunken) {
  if (!pDC) return;
  CPen black(PS_SOLID, 1, RGB(0, 0, 0));
  CPen dark(PS_SOLID, 1, 0x585858);
  CPen white(PS_SOLID, 1, RGB(255, 255, 255));
  CPen light(PS_SOLID, 1, 0xA5A5A5);
  // Outer and inner pens of the top-left and bottom-right sides.
  CPen* outerTopLeft = bSunken ? &black : &white;
  CPen* innerTopLeft = bSunken ? &dark : &light;
  CPen* outerBottomRight = bSunken ? &white : &black;
  CPen* innerBottomRight = bSunken ? &light : &dark;
  // A RECT's right and bottom edges lie outside it: for 0 to 100 the last pixel drawn is 99.
  const int l = rect.left, t = rect.top, r = rect.right - 1, b = rect.bottom - 1;
  CPen* previous = pDC->SelectObject(outerTopLeft);
  pDC->MoveTo(l, b);
  pDC->LineTo(l, t);
  pDC->LineTo(r, t);
  pDC->SelectObject(innerTopLeft);
  pDC->MoveTo(l + 1, b - 1);
  pDC->LineTo(l + 1, t + 1);
  pDC->LineTo(r - 1, t + 1);
  pDC->SelectObject(outerBottomRight);
  pDC->MoveTo(l, b);
  pDC->LineTo(r, b);
  pDC->LineTo(r, t);
  pDC->SelectObject(innerBottomRight);
  pDC->MoveTo(l + 1, b - 1);
  pDC->LineTo(r - 1, b - 1);
  pDC->LineTo(r - 1, t + 1);
  // The local pens are destroyed on return, so none of them may stay selected.
  pDC->SelectObject(previous);
}

void DrawColorSwatch(const DRAWITEMSTRUCT* pItem, COLORREF colour) {
  if (!pItem) return;
  CDC* dc = CDC::FromHandle(pItem->hDC);
  if (!dc) return;
  CBrush brush(colour);
  dc->FillRect(&pItem->rcItem, &brush);
  DrawBevel(dc, pItem->rcItem, (pItem->itemState & ODS_SELECTED) != 0);
}

COLORREF PackColour(const double rgb[3]) {
  auto byte = [](double v) {
    // Rounding comes before the clamp to a byte: 0.5 gives 127.5 and so 128, while 1.2 gives 306
    // and is held at 255.
    long c = std::lround(v * 255.0);
    return static_cast<BYTE>(c < 0 ? 0 : c > 255 ? 255 : c);
  };
  return RGB(byte(rgb[0]), byte(rgb[1]), byte(rgb[2]));
}

void UnpackColour(COLORREF colour, double rgb[3]) {
  rgb[0] = GetRValue(colour) / 255.0;
  rgb[1] = GetGValue(colour) / 255.0;
  rgb[2] = GetBValue(colour) / 255.0;
}
