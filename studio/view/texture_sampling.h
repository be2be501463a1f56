// Texture sizes and the point sampling that the image readers share.
#pragma once

#include "platform/mfc/wintypes.h"

#include <vector>

namespace zorv_images {

// The largest side that the GIF and PNG readers deliver.
constexpr int kMaxGifPngSide = 1024;
// The largest power-of-two side of a JPEG texture.
constexpr int kMaxJpegSide = 2048;

// GIF and PNG: a side above 1024 becomes 1024; otherwise the side itself with
// keep-size, else the smallest power of two (at least 2) that holds it.
int GifPngTextureSide(int side, bool keepSize);
// JPEG: the side itself with keep-size, else the smallest power of two from 2
// to 2048 that holds it; 0 when there is none (the read fails).
int JpegTextureSide(int side, bool keepSize);

// Point sampling from a source side s to a texture side t: texture index i
// takes source index trunc(i * s * 0.999 / t). With t == s it is the identity.
std::vector<int> PointSampleIndices(int sourceSide, int textureSide);

// For each source index, its slot among the distinct sampled indices (in
// increasing order), or -1 when no texture index takes it; slotCount gets the
// number of distinct sampled indices. A reader keeps only those source rows
// and columns.
std::vector<int> KeptSlots(const std::vector<int>& samples, int sourceSide, int& slotCount);

// Allocates a pixel buffer with new[]; null when the memory is not there.
BYTE* AllocatePixels(size_t bytes);

}  // namespace zorv_images
