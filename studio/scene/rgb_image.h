// The studio's image in memory: a texture's, thumbnail's or movie frame's
// pixels with their sizes, the file they came from and the OpenGL texture
// made from them.
#pragma once

#include "platform/mfc/cobject.h"
#include "platform/mfc/cstring.h"

class CBitmap;
class CMovieTextureRenderer;

class RGBImageRec : public CObject {
  DECLARE_SERIAL(RGBImageRec)

 public:
  RGBImageRec() = default;
  // Frees the pixels.
  ~RGBImageRec() override;

  // Address of pixel (x, y): m_pData + (y * m_nWidth + x) * m_nComponents.
  // With clamp, x and y are first limited to the image; without it an outside
  // coordinate gives null. Null when there are no pixels.
  BYTE* GetPixel(int x, int y, BOOL clamp) const;
  // Bilinear sample of the cell (x, y) with the fractions fx and fy: for each
  // of the first min(components, channels) components,
  // (p(x,y)(1-fx) + p(x+1,y)fx)fy + (p(x,y+1)(1-fx) + p(x+1,y+1)fx)(1-fy) + 0.5,
  // truncated and limited to 0..255; neighbours are read with clamping. Row y
  // is weighted by fy: the caller passes one minus the vertical fraction.
  void SampleBilinear(double fx, double fy, int x, int y, BYTE* out, int channels) const;
  // Without pixels: reloads the path (same keep-size, the record's movie flag)
  // and takes over the new pixels and movie grabber when width, height and
  // components are unchanged.
  void ReloadPixels(BOOL keepSize);
  // Without pixels and with a path: loads the path and takes over pixels,
  // sizes, components and movie grabber when the load gave a non-empty image.
  void EnsurePixels(BOOL keepSize);
  // A new preview bitmap of the pixels for the image dialogs, upright (drawn
  // by the window layer, studio/view): a side above the maximum size is
  // sampled every side / 200 pixels; otherwise a side below the minimum size
  // is repeated 100 / side times. Null without pixels; the caller owns it.
  CBitmap* CreatePreviewBitmap(BOOL swapRedBlue, int minimumSize, int maximumSize) const;

  int m_nWidth = 0;          // pixels per row of the buffer
  int m_nHeight = 0;         // rows of the buffer
  int m_nSourceWidth = 0;    // the picture's own size before any resizing
  int m_nSourceHeight = 0;
  // width x height x components bytes, bottom row first, red, green, blue (,
  // alpha), no row padding; allocated with new[] and owned.
  BYTE* m_pData = nullptr;
  CString m_path;            // the file the pixels were loaded from (the cache key)
  int m_nComponents = 3;     // 3 RGB, 4 RGBA (1 and 2 grey)
  int m_nDrawState = 0;      // the view's mark: set when the pixels changed, read by the upload
  int m_nTextureName = 0;    // the OpenGL texture made from the pixels; 0 when none
  int m_bThumbnail = 0;      // 1 for a world file's embedded thumbnail (stored blue first)
  int m_bMovie = 0;          // 1 when the record holds the current frame of a movie
  int m_bInUse = 0;          // set by the scene walk that marks the images a scene shows; not stored
  CMovieTextureRenderer* m_pMovie = nullptr;  // the movie renderer filling the pixels, owned
};
