// The capture record of the texture-generation commands and the read-back
// of a rendered frame into it: plain read-back into 8-bit RGB or BGR rows,
// accumulation of the viewport into the texels it covers, and (through the
// view) re-projection of one triangle into texture space. Rows are in
// OpenGL order: row 0 is the bottom row.
#pragma once

#include <cstdint>

#include "platform/mfc/cobject.h"
#include "platform/mfc/wintypes.h"

class CRenderCapture : public CObject {
 public:
  CRenderCapture() = default;
  CRenderCapture(const CRenderCapture&) = delete;
  CRenderCapture& operator=(const CRenderCapture&) = delete;

  std::int32_t m_nMode = 0;           // 4 accumulate into the texture, else plain read-back
  BYTE* m_pImage = nullptr;           // texture width x height x 3; in mode 4 each texel's first two bytes count hits
  BYTE* m_pSecondImage = nullptr;     // the same size; the read-back may go here
  std::int32_t m_nTextureWidth = 0;
  std::int32_t m_nRowStride = -1;     // pixels from row to row; negative: the texture width
  std::int32_t m_nTextureHeight = 0;
  std::int32_t m_nViewportWidth = 0;
  std::int32_t m_nViewportHeight = 0;
  // (s, t) of the viewport's corners: bottom left, bottom right, top left,
  // top right.
  double m_cornerTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  float* m_pAccumulation = nullptr;   // texture width x height x 3 running sums
  float m_trianglePositions[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // normalised device coordinates
  float m_triangleTexCoords[6] = {0, 0, 0, 0, 0, 0};
};

// One row of float RGB triples as bytes: each component c becomes
// c x 255 + 0.5 truncated and limited to 0..255, stored red, green, blue
// (rgb) or blue, green, red.
void ConvertFloatRowToBytes(const float* row, int width, BYTE* out, bool rgb);

// Reads the current read buffer of the current context row by row, bottom
// row first, into the destination; stride in pixels (negative: the width).
// 1, or 0 (destination untouched) when the row buffer cannot be had.
int ReadFrameBufferRGB(int width, int height, BYTE* destination, int stride, BOOL rgbOrder);
// Mode 4: AccumulateFrameToTexture; otherwise the back buffer read into the
// image (or the second image) with the record's sizes and stride.
int CaptureFrameToImage(CRenderCapture* capture, BOOL secondImage, BOOL rgbOrder);
// Adds each viewport pixel into the texel its interpolated texture
// coordinate falls on and counts it there; 0 for an empty viewport.
int AccumulateFrameToTexture(CRenderCapture* capture);
