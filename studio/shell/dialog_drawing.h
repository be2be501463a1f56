// Drawing helpers that the studio's dialogs and property pages share: the
// two-pixel bevel frame and the owner-drawn colour swatch.
#pragma once

#include "platform/mfc/wintypes.h"
#include "platform/ui/controls.h"

class CDC;

// A two-pixel frame inside the rectangle: raised has white and 0xA5A5A5 at
// the top and left, black and 0x585858 at the bottom and right; sunken swaps
// the pairs. The right and bottom lines lie one pixel inside the rectangle.
// The device context's pen is restored.
void DrawBevel(CDC* pDC, const RECT& rect, BOOL bSunken);

// An owner-drawn colour button: the item rectangle filled with the colour
// and framed with a bevel, sunken while the item is selected.
void DrawColorSwatch(const DRAWITEMSTRUCT* pItem, COLORREF colour);

// A colour of three components 0 to 1 packed as 0x00BBGGRR (each times 255,
// rounded), and back (each byte divided by 255).
COLORREF PackColour(const double rgb[3]);
void UnpackColour(COLORREF colour, double rgb[3]);
