// libFuzzer target of the Windows bitmap reader: the input is written to a
// file and read without and with keep-size; any result is fine, a crash, a
// leak or a read outside the file's bytes is not.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "studio/view/image_readers.h"

namespace {

const std::string& InputPath() {
  static const std::string path = [] {
    const char* base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/zorv-fuzz-bmp-" + std::to_string(getpid());
  }();
  return path;
}

void Read(const char* path, BOOL keep) {
  int tw = 0, th = 0, iw = 0, ih = 0;
  BYTE* p = ReadBmpTexture(path, tw, th, iw, ih, keep);
  if (!p) return;
  // Touch both ends of the buffer, so that a size that does not match it shows.
  const size_t bytes = size_t(tw) * size_t(th) * 3;
  volatile BYTE sum = BYTE(p[0] + p[bytes - 1]);
  (void)sum;
  delete[] p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  const std::string& path = InputPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  Read(path.c_str(), FALSE);
  Read(path.c_str(), TRUE);
  std::remove(path.c_str());
  return 0;
}
