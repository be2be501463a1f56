// The 24-bit Windows bitmap writer.
#include <cstdint>
#include <cstdio>

#include "studio/view/image_file_output.h"
#include "studio/view/image_writers.h"

namespace {

// Bitmap fields are little-endian: 0x1234 goes out as 34, then 12.
void Put16(CImageFileOutput& out, std::uint32_t v) {
  out.Put(int(v & 0xFF));
  out.Put(int((v >> 8) & 0xFF));
}

void Put32(CImageFileOutput& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

// An older file at the path is removed even when the image is then refused. The buffer must hold
// width * height * 3 bytes.
bool WriteBmp24(const char* path, const BYTE* buffer, int width, int height) {
  if (!path) return false;
  std::remove(path);
  if (!buffer || width < 1 || height < 1) return false;
  // Computed in 64 bits so that the size check below sees the true product, not a wrapped one.
  const std::uint64_t imageBytes = std::uint64_t(width) * std::uint64_t(height) * 3;
  if (imageBytes + 54 > 0xFFFFFFFFull) return false;
  CImageFileOutput out;
  if (!out.Open(path)) return false;
  // File header.
  out.Put('B');
  out.Put('M');
  Put32(out, std::uint32_t(imageBytes + 54));
  Put16(out, 0);
  Put16(out, 0);
  // The pixels start behind the 14-byte file header and the 40-byte information header.
  Put32(out, 54);
  // Information header.
  Put32(out, 40);
  Put32(out, std::uint32_t(width));
  Put32(out, std::uint32_t(height));
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);
  Put32(out, std::uint32_t(imageBytes));
  Put32(out, 3780);
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  out.Write(buffer, size_t(imageBytes));
  return out.Commit();
}
