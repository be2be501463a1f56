// Thumbnails of images for the file dialogs' strips.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/ui/gdi.h"
#include "studio/scene/rgb_image.h"
#include "studio/shell/main_frame.h"

// Samples the nearest source pixel for each target pixel, without averaging. The caller owns the
// returned array and frees it with delete[]: width * height * 3 bytes, blue first, rows unpadded
// and in the image's order. If the bitmap cannot be created, *bitmap stays null while the pixels
// still come back.
BYTE* CMainFrame::MakeThumbnail(const RGBImageRec* image, int width, int height, CBitmap** bitmap) {
  if (bitmap) *bitmap = nullptr;
  if (!image || !image->m_pData || image->m_nWidth < 1 || image->m_nHeight < 1 || width < 1 || height < 1)
    return nullptr;
  const int components = image->m_nComponents >= 1 ? image->m_nComponents : 3;
  BYTE* pixels = new BYTE[std::size_t(width) * height * 3];
  auto small = std::make_unique<CBitmap>();
  const bool drawn = small->CreateBitmap(width, height);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = drawn ? dc.SelectObject(small.get()) : nullptr;
  for (int y = 0; y < height; ++y) {
    // For 400 rows shrunk to 100, y = 99 reads row 396.
    const int sy = std::min(image->m_nHeight - 1, int(std::int64_t(y) * image->m_nHeight / height));
    for (int x = 0; x < width; ++x) {
      const int sx = std::min(image->m_nWidth - 1, int(std::int64_t(x) * image->m_nWidth / width));
      const BYTE* p = image->m_pData + (std::size_t(sy) * image->m_nWidth + sx) * components;
      // Below three components the first byte serves as grey.
      BYTE r = p[0], g = components >= 3 ? p[1] : p[0], b = components >= 3 ? p[2] : p[0];
      if (image->m_bThumbnail && components >= 3) std::swap(r, b);  // stored blue first
      BYTE* out = pixels + (std::size_t(y) * width + x) * 3;
      out[0] = b;
      out[1] = g;
      out[2] = r;
      // Row 0 of the buffer becomes the bottom line of the bitmap.
      if (drawn) dc.SetPixel(x, height - 1 - y, RGB(r, g, b));
    }
  }
  if (drawn) dc.SelectObject(old);
  if (bitmap && drawn) *bitmap = small.release();
  return pixels;
}
