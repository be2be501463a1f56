// Stands in for MFC's CPoint, CSize and CRect, which extend the Win32 POINT,
// SIZE and RECT records (32-bit coordinates). A rectangle's right and bottom
// edges lie outside it, as in Windows.
#pragma once

#include <algorithm>

#include "platform/mfc/wintypes.h"

// Declared ahead because CSize's operators return points and rectangles, which in turn are built
// from sizes. Operators that need the complete types are only declared in the classes, and their
// bodies stand at the end, after CRect.
class CPoint;
class CRect;

// Adds no data to SIZE, so an object can be handed to code that takes a plain SIZE.
class CSize : public SIZE {
 public:
  CSize() : SIZE{0, 0} {}
  CSize(int initCX, int initCY) : SIZE{initCX, initCY} {}
  CSize(SIZE initSize) : SIZE(initSize) {}
  CSize(POINT initPt) : SIZE{initPt.x, initPt.y} {}
  // LOWORD and HIWORD give unsigned halves; the cast to SHORT restores the sign before widening.
  // 0xFFFE0003 gives cx = 3 and cy = -2, where without the cast cy would be 65534.
  explicit CSize(DWORD dwSize) : SIZE{static_cast<SHORT>(LOWORD(dwSize)), static_cast<SHORT>(HIWORD(dwSize))} {}

  bool operator==(SIZE size) const { return cx == size.cx && cy == size.cy; }
  bool operator!=(SIZE size) const { return !(*this == size); }
  void operator+=(SIZE size) { cx += size.cx; cy += size.cy; }
  void operator-=(SIZE size) { cx -= size.cx; cy -= size.cy; }
  void SetSize(int CX, int CY) { cx = CX; cy = CY; }

  CSize operator+(SIZE size) const { return CSize(cx + size.cx, cy + size.cy); }
  CSize operator-(SIZE size) const { return CSize(cx - size.cx, cy - size.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
  inline CPoint operator+(POINT point) const;
  inline CPoint operator-(POINT point) const;
  inline CRect operator+(const RECT* lpRect) const;
  inline CRect operator-(const RECT* lpRect) const;
};

// Must stay exactly an x and y pair: CRect's TopLeft and BottomRight view two neighbouring RECT
// fields as a CPoint, so a new data member or virtual method here would break them.
class CPoint : public POINT {
 public:
  CPoint() : POINT{0, 0} {}
  CPoint(int initX, int initY) : POINT{initX, initY} {}
  CPoint(POINT initPt) : POINT(initPt) {}
  CPoint(SIZE initSize) : POINT{initSize.cx, initSize.cy} {}
  // The low word is x and the high word y, both signed.
  explicit CPoint(LPARAM dwPoint)
      : POINT{static_cast<SHORT>(LOWORD(dwPoint)), static_cast<SHORT>(HIWORD(dwPoint))} {}

  void Offset(int xOffset, int yOffset) { x += xOffset; y += yOffset; }
  void Offset(POINT point) { Offset(point.x, point.y); }
  void Offset(SIZE size) { Offset(size.cx, size.cy); }
  void SetPoint(int X, int Y) { x = X; y = Y; }

  bool operator==(POINT point) const { return x == point.x && y == point.y; }
  bool operator!=(POINT point) const { return !(*this == point); }
  void operator+=(SIZE size) { x += size.cx; y += size.cy; }
  void operator-=(SIZE size) { x -= size.cx; y -= size.cy; }
  void operator+=(POINT point) { x += point.x; y += point.y; }
  void operator-=(POINT point) { x -= point.x; y -= point.y; }

  CPoint operator+(SIZE size) const { return CPoint(x + size.cx, y + size.cy); }
  CPoint operator-(SIZE size) const { return CPoint(x - size.cx, y - size.cy); }
  CPoint operator-() const { return CPoint(-x, -y); }
  // Adding two points gives a point, while subtracting them gives a CSize, so the type of a result
  // depends on the operator.
  CPoint operator+(POINT point) const { return CPoint(x + point.x, y + point.y); }
  // The difference of two points is a size.
  CSize operator-(POINT point) const { return CSize(x - point.x, y - point.y); }
  inline CRect operator+(const RECT* lpRect) const;
  inline CRect operator-(const RECT* lpRect) const;
};

// The edges may be in either order, as no constructor or setter sorts them; NormalizeRect does so
// on request. In the operators a point or size moves the rectangle, a rectangle pointer moves each
// edge outward or inward by its own amount, and & and | take the intersection and the union.
class CRect : public RECT {
 public:
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  CRect(const RECT& srcRect) : RECT(srcRect) {}
  // The pointer is dereferenced at once, so it must not be null.
  CRect(const RECT* lpSrcRect) : RECT(*lpSrcRect) {}
  // The far corner is the origin plus the size, with no 1 taken off: point (10, 20) and size 30 by
  // 40 give the edges 10, 20, 40, 60.
  CRect(POINT point, SIZE size) : RECT{point.x, point.y, point.x + size.cx, point.y + size.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  // Negative when the edges are swapped.
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // Returns a view of left and top, not a copy, so writing to it moves that corner and changes the
  // size. It relies on RECT storing left, top, right, bottom in that order.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  // Integer division drops the fraction toward zero: edges 0 and 5 give 2, and edges -5 and 0 give
  // -2.
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
  void SwapLeftRight() { std::swap(left, right); }

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  // Empty: no area (width or height not positive). Null: all four are 0.
  BOOL IsRectEmpty() const { return left >= right || top >= bottom; }
  // A rectangle 5, 5, 5, 5 is empty but not null.
  BOOL IsRectNull() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
  // With edges 0 and 10, 0 is inside and 10 is not, so rectangles that share an edge never both
  // claim a point. A rectangle with swapped edges contains no point.
  BOOL PtInRect(POINT point) const {
    return point.x >= left && point.x < right && point.y >= top && point.y < bottom;
  }

  void SetRect(int x1, int y1, int x2, int y2) { left = x1; top = y1; right = x2; bottom = y2; }
  void SetRect(POINT topLeft, POINT bottomRight) { SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y); }
  void SetRectEmpty() { SetRect(0, 0, 0, 0); }
  void CopyRect(LPCRECT lpSrcRect) { *static_cast<RECT*>(this) = *lpSrcRect; }
  // Compares edges, not areas: two empty rectangles at different places are unequal.
  BOOL EqualRect(LPCRECT lpRect) const {
    return left == lpRect->left && top == lpRect->top && right == lpRect->right && bottom == lpRect->bottom;
  }

  // Both sides move, so the width grows by twice x: edges 10 and 20 with x = 3 become 7 and 23,
  // and the width goes from 10 to 16.
  void InflateRect(int x, int y) { left -= x; top -= y; right += x; bottom += y; }
  void InflateRect(SIZE size) { InflateRect(size.cx, size.cy); }
  // The four fields are read as margins, one for each side, not as a place.
  void InflateRect(LPCRECT lpRect) {
    left -= lpRect->left; top -= lpRect->top; right += lpRect->right; bottom += lpRect->bottom;
  }
  void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
  // Nothing stops the edges from crossing: 10 and 20 deflated by 6 become 16 and 14, which
  // IsRectEmpty reports as empty.
  void DeflateRect(int x, int y) { InflateRect(-x, -y); }
  void DeflateRect(SIZE size) { InflateRect(-size.cx, -size.cy); }
  void DeflateRect(LPCRECT lpRect) {
    left += lpRect->left; top += lpRect->top; right -= lpRect->right; bottom -= lpRect->bottom;
  }
  void DeflateRect(int l, int t, int r, int b) { left += l; top += t; right -= r; bottom -= b; }

  void OffsetRect(int x, int y) { left += x; top += y; right += x; bottom += y; }
  void OffsetRect(SIZE size) { OffsetRect(size.cx, size.cy); }
  void OffsetRect(POINT point) { OffsetRect(point.x, point.y); }
  // The bottom must be set first, since Height() still needs the old top. With top 10, bottom 30
  // and y = 50, bottom becomes 20 + 50 = 70 and then top becomes 50.
  void MoveToY(int y) { bottom = Height() + y; top = y; }
  void MoveToX(int x) { right = Width() + x; left = x; }
  void MoveToXY(int x, int y) { MoveToX(x); MoveToY(y); }
  void MoveToXY(POINT point) { MoveToXY(point.x, point.y); }
  // Needed before IsRectEmpty, PtInRect or the set operations when the corners may come in any
  // order, because those treat swapped edges as an empty rectangle.
  void NormalizeRect() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }

  // The overlap of the two; an empty result sets all four to 0 and gives false.
  BOOL IntersectRect(LPCRECT lpRect1, LPCRECT lpRect2) {
    // The result is built in a local because either argument may be this object, as in operator&=.
    // Edges 0 to 10 and 5 to 20 give 5 to 10; edges 0 to 10 and 15 to 20 give 15 to 10, which
    // counts as empty.
    CRect r(std::max(lpRect1->left, lpRect2->left), std::max(lpRect1->top, lpRect2->top),
            std::min(lpRect1->right, lpRect2->right), std::min(lpRect1->bottom, lpRect2->bottom));
    if (r.IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    *this = r;
    return TRUE;
  }
  // The smallest rectangle holding both; empty rectangles are left out.
  BOOL UnionRect(LPCRECT lpRect1, LPCRECT lpRect2) {
    // Copies, because operator|= passes this object as the first argument and the result is
    // written over it.
    const CRect a(lpRect1), b(lpRect2);
    if (a.IsRectEmpty() && b.IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    // An empty rectangle still has edges that would stretch the result: all zeros joined with 50,
    // 50, 60, 60 would otherwise reach back to the origin.
    if (a.IsRectEmpty()) {
      *this = b;
    } else if (b.IsRectEmpty()) {
      *this = a;
    } else {
      SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom));
    }
    return TRUE;
  }
  // The first less the second, when that is a rectangle; else the first.
  BOOL SubtractRect(LPCRECT lpRectSrc1, LPCRECT lpRectSrc2) {
    // Works on a copy of the first rectangle and trims that, so the arguments may be this object.
    CRect a(lpRectSrc1), b(lpRectSrc2), overlap;
    if (a.IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    if (!overlap.IntersectRect(&a, &b)) {
      *this = a;
      return TRUE;
    }
    // The overlap spans the full height, so cutting it off one side leaves a rectangle. 0, 0, 10,
    // 10 less 6, -5, 20, 15 overlaps in 6, 0, 10, 10 and leaves 0, 0, 6, 10. An overlap touching
    // neither side would leave two pieces, so the first rectangle stays whole.
    if (overlap.top == a.top && overlap.bottom == a.bottom) {
      if (overlap.left == a.left)
        a.left = overlap.right;
      else if (overlap.right == a.right)
        a.right = overlap.left;
    } else if (overlap.left == a.left && overlap.right == a.right) {
      if (overlap.top == a.top)
        a.top = overlap.bottom;
      else if (overlap.bottom == a.bottom)
        a.bottom = overlap.top;
    }
    // Reached with an empty rectangle when the second covers the first: left was then moved onto
    // the right edge.
    if (a.IsRectEmpty()) {
      SetRectEmpty();
      return FALSE;
    }
    *this = a;
    return TRUE;
  }

  // Assigns through the RECT base; without the cast the assignment would call this same operator
  // again without end.
  CRect& operator=(const RECT& srcRect) {
    *static_cast<RECT*>(this) = srcRect;
    return *this;
  }
  bool operator==(const RECT& rect) const { return EqualRect(&rect); }
  bool operator!=(const RECT& rect) const { return !EqualRect(&rect); }
  void operator+=(POINT point) { OffsetRect(point); }
  void operator+=(SIZE size) { OffsetRect(size); }
  // Unlike the point and size forms, this one does not move the rectangle but pushes its edges
  // outward.
  void operator+=(LPCRECT lpRect) { InflateRect(lpRect); }
  void operator-=(POINT point) { OffsetRect(-point.x, -point.y); }
  void operator-=(SIZE size) { OffsetRect(-size.cx, -size.cy); }
  void operator-=(LPCRECT lpRect) { DeflateRect(lpRect); }
  void operator&=(const RECT& rect) { IntersectRect(this, &rect); }
  void operator|=(const RECT& rect) { UnionRect(this, &rect); }

  CRect operator+(POINT point) const { CRect r(*this); r.OffsetRect(point); return r; }
  CRect operator-(POINT point) const { CRect r(*this); r.OffsetRect(-point.x, -point.y); return r; }
  CRect operator+(SIZE size) const { CRect r(*this); r.OffsetRect(size); return r; }
  CRect operator-(SIZE size) const { CRect r(*this); r.OffsetRect(-size.cx, -size.cy); return r; }
  CRect operator+(LPCRECT lpRect) const { CRect r(*this); r.InflateRect(lpRect); return r; }
  CRect operator-(LPCRECT lpRect) const { CRect r(*this); r.DeflateRect(lpRect); return r; }
  CRect operator&(const RECT& rect2) const { CRect r; r.IntersectRect(this, &rect2); return r; }
  CRect operator|(const RECT& rect2) const { CRect r; r.UnionRect(this, &rect2); return r; }
};

inline CPoint CSize::operator+(POINT point) const { return CPoint(cx + point.x, cy + point.y); }
inline CPoint CSize::operator-(POINT point) const { return CPoint(cx - point.x, cy - point.y); }
inline CRect CSize::operator+(const RECT* lpRect) const { return CRect(lpRect) + *this; }
// The rectangle is moved back by the size although the size is the left operand: size (2, 3) minus
// 10, 10, 20, 20 gives 8, 7, 18, 17.
inline CRect CSize::operator-(const RECT* lpRect) const { return CRect(lpRect) - *this; }
inline CRect CPoint::operator+(const RECT* lpRect) const { return CRect(lpRect) + *this; }
inline CRect CPoint::operator-(const RECT* lpRect) const { return CRect(lpRect) - *this; }
