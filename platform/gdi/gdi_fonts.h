// Stands in for the GDI font and text-output calls (wingdi.h): memory device
// contexts, fonts matched by face name or family through fontconfig, text
// metrics, character widths, native glyph outlines and antialiased text
// drawn into 32-bit DIB sections, all over FreeType. Resolution is 96 pixels
// per inch; character codes 128 to 255 are taken in code page 1252.
#pragma once

#include <string>

#include "platform/mfc/wintypes.h"

using HGDIOBJ = void*;

#define LOGPIXELSX 88
#define LOGPIXELSY 90

#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_TT_ONLY_PRECIS 7
#define ANSI_CHARSET 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define FW_NORMAL 400
#define FW_BOLD 700

// tmPitchAndFamily bits (TMPF_FIXED_PITCH set means a variable pitch).
#define TMPF_FIXED_PITCH 0x01
#define TMPF_VECTOR 0x02
#define TMPF_TRUETYPE 0x04

#define GGO_METRICS 0
#define GGO_NATIVE 2
#define GDI_ERROR 0xFFFFFFFFu
#define TT_POLYGON_TYPE 24
#define TT_PRIM_LINE 1
#define TT_PRIM_QSPLINE 2

#define MM_TEXT 1
#define TA_LEFT 0
#define TA_TOP 0
#define ETO_OPAQUE 0x0002
#define BI_RGB 0
#define DIB_RGB_COLORS 0

struct TEXTMETRICA {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

struct ABC {
  int abcA;
  UINT abcB;
  int abcC;
};

// 16.16 fixed point: value is the integer part, fract the fraction.
struct FIXED {
  WORD fract;
  SHORT value;
};
struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};
struct POINTFX {
  FIXED x;
  FIXED y;
};
struct GLYPHMETRICS {
  UINT gmBlackBoxX;
  UINT gmBlackBoxY;
  POINT gmptGlyphOrigin;
  SHORT gmCellIncX;
  SHORT gmCellIncY;
};
// A native outline is a run of polygon headers, each followed by its curve
// records up to cb bytes from the header's start.
struct TTPOLYGONHEADER {
  DWORD cb;
  DWORD dwType;
  POINTFX pfxStart;
};
struct TTPOLYCURVE {
  WORD wType;
  WORD cpfx;
  POINTFX apfx[1];
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight; // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

// a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a font or a bitmap and answers the object of that kind the context
// held before (a stock object at first); null for anything else.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a font or a bitmap; stock objects and null are refused.
BOOL DeleteObject(HGDIOBJ object);
int GetDeviceCaps(HDC dc, int index);
// Fills up to size bytes of the record of a font (LOGFONTA); answers the
// bytes written, 0 for anything else.
int GetObjectA(HGDIOBJ object, int size, void* out);

// Null when no face can be found or opened.
HFONT CreateFontIndirectA(const LOGFONTA* logFont);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
// The family name of the selected font's face; answers its length.
int GetTextFaceA(HDC dc, int size, char* name);
// GGO_NATIVE: the outline's size in bytes (0 without outline, such as the
// space), or GDI_ERROR; with a buffer of at least that size it is filled.
// GGO_METRICS fills only the metrics. Cubic outlines come as quadratic ones.
DWORD GetGlyphOutlineA(HDC dc, UINT code, UINT format, GLYPHMETRICS* metrics, DWORD size, LPVOID buffer,
                       const MAT2* matrix);
BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths);
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size);

// 32-bit DIB sections only; *bits receives the pixels (0x00RRGGBB words).
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int SetMapMode(HDC dc, int mode);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
UINT SetTextAlign(HDC dc, UINT align);
// Draws the characters antialiased into the selected DIB section, the cell's
// top-left corner at (x, y); ETO_OPAQUE fills each cell with the background
// colour first.
BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const int* dx);

// Stands in for MultiByteToWideChar (CP_UTF8) followed by WideCharToMultiByte
// (1252): UTF-8 text as code page 1252 bytes, '?' for characters the code
// page lacks. Bytes that are no UTF-8 sequence are taken as they are.
std::string ZorvUtf8ToCodePage1252(const char* text);
// The Unicode character of a code page 1252 byte.
unsigned int ZorvCodePage1252ToUnicode(unsigned char code);
