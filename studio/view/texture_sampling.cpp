// Texture sizes and point sampling of the image readers.
#include "studio/view/texture_sampling.h"

#include <new>

namespace zorv_images {

int GifPngTextureSide(int side, bool keepSize) {
  // The cap applies even with keepSize and bounds the loop below: side is at most 1024 there, so
  // doubling from 2 ends at 1024 at the latest.
  if (side > kMaxGifPngSide) return kMaxGifPngSide;
  if (keepSize) return side;
  int t = 2;
  while (t < side) t *= 2;
  return t;
}

int JpegTextureSide(int side, bool keepSize) {
  if (keepSize) return side;
  for (int t = 2; t <= kMaxJpegSide; t *= 2)
    if (side <= t) return t;
  return 0;
}

std::vector<int> PointSampleIndices(int sourceSide, int textureSide) {
  std::vector<int> indices(size_t(textureSide > 0 ? textureSide : 0));
  if (textureSide == sourceSide) {
    for (int i = 0; i < textureSide; ++i) indices[size_t(i)] = i;
    return indices;
  }
  // The factor 0.999 keeps the products below sourceSide: 100 to 64 gives f of about 1.561, so
  // index 63 takes source 98.
  double f = sourceSide * 0.999 / textureSide;
  for (int i = 0; i < textureSide; ++i) {
    int s = int(i * f);
    indices[size_t(i)] = s < sourceSide ? s : sourceSide - 1;
  }
  return indices;
}

std::vector<int> KeptSlots(const std::vector<int>& samples, int sourceSide, int& slotCount) {
  std::vector<int> keptSlots(size_t(sourceSide), -1);
  // Marks the sampled indices with 0, which the next pass turns into running numbers: samples 0,
  // 2, 2, 3 of side 5 give 0, -1, 1, 2, -1 and a slotCount of 3.
  for (int s : samples) keptSlots[size_t(s)] = 0;
  slotCount = 0;
  for (int& slot : keptSlots)
    if (slot == 0) slot = slotCount++;
  return keptSlots;
}

BYTE* AllocatePixels(size_t bytes) { return new (std::nothrow) BYTE[bytes ? bytes : 1]; }

}  // namespace zorv_images
