// The image record's own operations.
#include "studio/scene/rgb_image.h"

#include "studio/scene/movie_texture_renderer.h"
#include "studio/scene/gl_name_queue.h"

IMPLEMENT_SERIAL(RGBImageRec, CObject, 1)

RGBImageRec::~RGBImageRec() {
  // The renderer writes into the pixels: stop it first.
  delete m_pMovie;
  // The record owns this buffer, so code that copies the pointer must not outlive the record.
  delete[] m_pData;
  // The texture made from the pixels goes with them.
  ReleaseTextureName(m_nTextureName);
}

BYTE* RGBImageRec::GetPixel(int x, int y, BOOL clamp) const {
  if (!m_pData || m_nWidth < 1 || m_nHeight < 1) return nullptr;
  if (clamp) {
    x = x < 0 ? 0 : (x >= m_nWidth ? m_nWidth - 1 : x);
    y = y < 0 ? 0 : (y >= m_nHeight ? m_nHeight - 1 : y);
  } else if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) {
    return nullptr;
  }
  // The casts to size_t come before the multiplications, so a large image does not overflow int.
  // With 4 pixels per row and 3 components, pixel (2, 1) starts at byte (1 * 4 + 2) * 3 = 18.
  return m_pData + (size_t(y) * size_t(m_nWidth) + size_t(x)) * size_t(m_nComponents);
}

void RGBImageRec::SampleBilinear(double fx, double fy, int x, int y, BYTE* out, int channels) const {
  const BYTE* p00 = GetPixel(x, y, TRUE);
  // One test covers all four corners, since clamped reads give null only without pixels; out then
  // keeps its old contents.
  if (!p00) return;
  const BYTE* p10 = GetPixel(x + 1, y, TRUE);
  const BYTE* p01 = GetPixel(x, y + 1, TRUE);
  const BYTE* p11 = GetPixel(x + 1, y + 1, TRUE);
  // Channels beyond the image's own components are left as the caller set them.
  const int n = m_nComponents < channels ? m_nComponents : channels;
  for (int c = 0; c < n; ++c) {
    double v = (p00[c] * (1 - fx) + p10[c] * fx) * fy + (p01[c] * (1 - fx) + p11[c] * fx) * (1 - fy) + 0.5;
    int i = int(v);
    out[c] = BYTE(i < 0 ? 0 : (i > 255 ? 255 : i));
  }
}
