// libFuzzer target of one image reader (ZORV_FUZZ_FORMAT: 1 GIF, 2 PNG,
// 3 JPEG): the input is written to a file and read without and with
// keep-size; any result is fine, a crash, a leak or a hang is not.
//
// The keep-size read follows only when the first read gave a texture of at
// most 512 x 512: a few bytes can declare a picture of millions of pixels,
// whose decoding is correct but too slow for a fuzzing run, and the larger
// textures run the same code.
#include "studio/view/image_readers.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/zorv-fuzz-image-" + std::to_string(getpid());
  }();
  return path;
}

// The number of texture pixels read, 0 on failure.
size_t Read(const char* path, BOOL keep) {
  int tw = 0, th = 0, iw = 0, ih = 0, comps = 0;
  BYTE* p = nullptr;
#if ZORV_FUZZ_FORMAT == 1
  p = ReadGifTexture(path, tw, th, iw, ih, comps, keep);
#elif ZORV_FUZZ_FORMAT == 2
  p = ReadPngTexture(path, tw, th, iw, ih, comps, keep);
#else
  p = ReadJpegTexture(path, tw, th, iw, ih, keep);
  comps = 3;
#endif
  if (!p) return 0;
  // Touch both ends of the buffer, so that a size that does not match it shows.
  const size_t pixels = size_t(tw) * size_t(th);
  volatile BYTE sum = BYTE(p[0] + p[pixels * size_t(comps) - 1]);
  (void)sum;
  delete[] p;
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  size_t pixels = Read(path.c_str(), FALSE);
  if (pixels > 0 && pixels <= 512 * 512) Read(path.c_str(), TRUE);
  std::remove(path.c_str());
  return 0;
}
