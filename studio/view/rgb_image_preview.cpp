// The image record's preview bitmap for the image dialogs.
#include <algorithm>
#include <memory>
#include <utility>

#include "platform/ui/gdi.h"
#include "studio/scene/rgb_image.h"

// Builds a small bitmap of the record's pixels by skipping pixels of a large image or repeating a
// small one side by side. Missing pixels, an empty size or a failed bitmap give null; otherwise
// the caller owns the result. Images with fewer than three components come out grey from their
// first byte.
CBitmap* RGBImageRec::CreatePreviewBitmap(BOOL swapRedBlue, int minimumSize, int maximumSize) const {
  if (!m_pData || m_nWidth < 1 || m_nHeight < 1 || m_nComponents < 1) return nullptr;
  int stepX = 1, stepY = 1, repeatX = 1, repeatY = 1;
  if (m_nWidth > maximumSize || m_nHeight > maximumSize) {
    // 1000 pixels over the maximum give step 5 and a width of 200.
    if (m_nWidth > maximumSize) stepX = std::max(1, m_nWidth / 200);
    if (m_nHeight > maximumSize) stepY = std::max(1, m_nHeight / 200);
  } else {
    // A width of 30 under the minimum gives 3 copies, 90 pixels.
    if (m_nWidth < minimumSize) repeatX = 100 / m_nWidth;
    if (m_nHeight < minimumSize) repeatY = 100 / m_nHeight;
  }
  const int bw = m_nWidth * repeatX / stepX, bh = m_nHeight * repeatY / stepY;
  auto bitmap = std::make_unique<CBitmap>();
  if (!bitmap->CreateBitmap(bw, bh)) return nullptr;
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBitmap* old = dc.SelectObject(bitmap.get());
  const int tileW = bw / repeatX, tileH = bh / repeatY;
  for (int y = 0; y < m_nHeight; y += stepY) {
    for (int x = 0; x < m_nWidth; x += stepX) {
      const BYTE* p = m_pData + (std::size_t(y) * m_nWidth + x) * m_nComponents;
      BYTE r = p[0], g = m_nComponents >= 3 ? p[1] : p[0], b = m_nComponents >= 3 ? p[2] : p[0];
      if (swapRedBlue && m_nComponents >= 3) std::swap(r, b);
      const int bx = x / stepX, by = y / stepY;
      // Width 1001 at step 5 has a 201st sample; it is dropped.
      if (bx >= tileW || by >= tileH) continue;
      // Buffer row r is bitmap line height - 1 - r: the picture is upright.
      for (int ty = 0; ty < repeatY; ++ty)
        for (int tx = 0; tx < repeatX; ++tx) dc.SetPixel(tx * tileW + bx, bh - 1 - (ty * tileH + by), RGB(r, g, b));
    }
  }
  dc.SelectObject(old);
  return bitmap.release();
}
