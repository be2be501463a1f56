// The Windows bitmap reader: 1, 4 and 8 bits per pixel through a palette and
// 24-bit pixels, uncompressed, turned into RGB texture rows (bottom row first,
// as the file stores them).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "studio/view/image_readers.h"
#include "studio/view/texture_sampling.h"

namespace {

constexpr int kMaxBmpSide = 8000;
constexpr std::uint32_t kMinPixelBytes = 2;
constexpr std::uint32_t kMaxPixelBytes = 1000000;

std::uint32_t Get16(const BYTE* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t Get32(const BYTE* p) { return Get16(p) | (Get16(p + 2) << 16); }

// The smallest power of two from 2 that holds the side; 0 above 2048.
int BmpTextureSide(int side) {
  int t = 2;
  while (t < side && t < 2048) t *= 2;
  return t >= side ? t : 0;
}

// Writes the source row into the texture row, repeating pixels spread evenly
// and filling the end with the row's last colour.
void WidenRow(const BYTE* source, int width, BYTE* target, int textureWidth) {
  const double step = double(textureWidth - width) / double(width);
  const int extra = textureWidth - width;
  double accumulator = 0;
  int added = 0, x = 0;
  for (int i = 0; i < width && x < textureWidth; ++i) {
    std::memcpy(target + size_t(x) * 3, source + size_t(i) * 3, 3);
    ++x;
    accumulator += step;
    if (accumulator > 1 && added < extra && x < textureWidth) {
      std::memcpy(target + size_t(x) * 3, source + size_t(i) * 3, 3);
      ++x;
      ++added;
      accumulator -= 1;
    }
  }
  for (; x < textureWidth; ++x) std::memcpy(target + size_t(x) * 3, source + size_t(width - 1) * 3, 3);
}

}  // namespace

BYTE* ReadBmpTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                     BOOL keepSize) {
  if (!path) return nullptr;
  FILE* file = std::fopen(path, "rb");
  if (!file) return nullptr;
  std::vector<BYTE> data;
  {
    BYTE chunk[65536];
    size_t n;
    // More than the headers, the largest palette and the largest pixel data
    // is never needed.
    const size_t limit = 54 + 1024 + kMaxPixelBytes + 65536;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && data.size() < limit) data.insert(data.end(), chunk, chunk + n);
  }
  std::fclose(file);
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return nullptr;
  const BYTE* header = data.data();
  const std::uint32_t pixelOffset = Get32(header + 10);
  const std::int32_t width = std::int32_t(Get32(header + 18));
  const std::int32_t height = std::int32_t(Get32(header + 22));
  const int bits = int(Get16(header + 28));
  const std::uint32_t compression = Get32(header + 30);
  if (width < 1 || width > kMaxBmpSide || height < 1 || height > kMaxBmpSide) return nullptr;
  if (compression != 0) return nullptr;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return nullptr;

  int tw = width, th = height;
  if (!keepSize) {
    tw = BmpTextureSide(width);
    th = BmpTextureSide(height);
    if (!tw || !th) return nullptr;
  }

  // The palette follows the information header.
  BYTE palette[256][3] = {};
  if (bits <= 8) {
    const size_t entries = size_t(1) << bits;
    if (data.size() < 54 + entries * 4) return nullptr;
    for (size_t i = 0; i < entries; ++i) {
      const BYTE* e = header + 54 + i * 4;  // blue, green, red, reserved
      palette[i][0] = e[2];
      palette[i][1] = e[1];
      palette[i][2] = e[0];
    }
  }

  // The pixel data run from the pixel offset to the end of the file and must
  // hold every row (the header's own file size is not trusted).
  if (pixelOffset < 54 || pixelOffset >= data.size()) return nullptr;
  const size_t pixelBytes = data.size() - pixelOffset;
  if (pixelBytes < kMinPixelBytes || pixelBytes > kMaxPixelBytes) return nullptr;
  const size_t stride = ((size_t(width) * size_t(bits) + 31) / 32) * 4;
  const size_t rowBytes = (size_t(width) * size_t(bits) + 7) / 8;
  if (stride * size_t(height - 1) + rowBytes > pixelBytes) return nullptr;
  const BYTE* pixels = header + pixelOffset;

  BYTE* out = zorv_images::AllocatePixels(size_t(tw) * size_t(th) * 3);
  if (!out) return nullptr;
  std::vector<BYTE> row(size_t(width) * 3);
  const double rowStep = double(th - height) / double(height);
  const int extraRows = th - height;
  double accumulator = 0;
  int addedRows = 0, y = 0;
  const size_t outStride = size_t(tw) * 3;
  for (int sy = 0; sy < height && y < th; ++sy) {
    const BYTE* in = pixels + stride * size_t(sy);
    for (int x = 0; x < width; ++x) {
      BYTE* p = row.data() + size_t(x) * 3;
      int index = 0;
      switch (bits) {
        case 24:
          p[0] = in[x * 3 + 2];
          p[1] = in[x * 3 + 1];
          p[2] = in[x * 3];
          continue;
        case 8: index = in[x]; break;
        case 4: index = (x & 1) ? (in[x / 2] & 0x0F) : (in[x / 2] >> 4); break;
        default: index = (in[x / 8] >> (7 - (x & 7))) & 1; break;
      }
      std::memcpy(p, palette[index], 3);
    }
    WidenRow(row.data(), width, out + outStride * size_t(y), tw);
    ++y;
    accumulator += rowStep;
    if (accumulator > 1 && addedRows < extraRows && y < th) {
      std::memcpy(out + outStride * size_t(y), out + outStride * size_t(y - 1), outStride);
      ++y;
      ++addedRows;
      accumulator -= 1;
    }
  }
  for (; y < th; ++y) std::memcpy(out + outStride * size_t(y), out + outStride * size_t(y - 1), outStride);

  textureWidth = tw;
  textureHeight = th;
  imageWidth = width;
  imageHeight = height;
  return out;
}
