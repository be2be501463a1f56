// Stands in for MFC's CImageList (the common controls' image lists): a row of
// equally sized images, each with its transparent parts, used by tree, list
// and tab controls; overlay images drawn over another image; and the one drag
// image of the process that follows the mouse during a drag.
#pragma once

#include <memory>

#include "platform/mfc/geometry.h"
#include "platform/mfc/wintypes.h"

class CBitmap;
class CDC;
class CWnd;
struct ZorvImageListData;

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

// Creation flags.
#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020
// Drawing styles.
#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_FOCUS 0x00000004
#define ILD_SELECTED 0x00000004
#define ILD_BLEND50 0x00000004
// An overlay number (1 to 15) in the state bits of a draw style or item state.
#define INDEXTOOVERLAYMASK(i) ((i) << 8)
#define CLR_NONE 0xFFFFFFFFU
#define CLR_DEFAULT 0xFF000000U

class CImageList {
 public:
  CImageList();
  virtual ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  // An empty list of images of cx by cy pixels; ILC_MASK gives them
  // transparent parts.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // A list from bitmap resource nBitmapID cut into cells cx pixels wide;
  // pixels of the mask colour are transparent (CLR_NONE: none).
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const;
  operator HIMAGELIST() const { return GetSafeHandle(); }
  static CImageList* FromHandle(HIMAGELIST hImageList);

  int GetImageCount() const;
  BOOL GetImageSize(int& cx, int& cy) const;
  // Adds the images of a bitmap (a strip of cells, left to right); the index
  // of the first one, -1 on failure. With a mask colour, pixels of that colour
  // become transparent; with a mask bitmap, its white pixels do.
  int Add(CBitmap* pbmImage, COLORREF crMask);
  int Add(CBitmap* pbmImage, CBitmap* pbmMask);
  BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
  BOOL Remove(int nImage);  // -1 removes all
  // Makes image nImage overlay number nOverlay (1 to 15).
  BOOL SetOverlayImage(int nImage, int nOverlay);
  int GetOverlayImage(int nOverlay) const;
  COLORREF SetBkColor(COLORREF cr);
  COLORREF GetBkColor() const;
  // Draws an image at pt; an overlay given with INDEXTOOVERLAYMASK in the
  // style is drawn over it.
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);

  // The drag image: one per process, shown over a window while dragging.
  BOOL BeginDrag(int nImage, CPoint ptHotSpot);
  static BOOL DragEnter(CWnd* pWndLock, CPoint point);
  static BOOL DragMove(CPoint pt);
  static BOOL DragLeave(CWnd* pWndLock);
  static BOOL DragShowNolock(BOOL bShow);
  static void EndDrag();
  // Whether a drag image is being dragged and where (screen coordinates).
  static bool IsDragging();
  static CPoint GetDragPosition();

  // --- window-layer internals ---
  ZorvImageListData* GetData() const { return m_pData.get(); }

 private:
  std::unique_ptr<ZorvImageListData> m_pData;
};
