// The PNG writer over libpng: 8-bit grey, grey and alpha, RGB or RGBA, with
// the significant-bits chunk and an uncompressed text chunk "Title". A library
// error (such as a failed write) jumps back here and the writer reports
// failure.
#include "studio/view/image_writers.h"
#include "studio/view/image_file_output.h"

#include <png.h>

#include <csetjmp>
#include <new>

namespace {

struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
};

void PngWriteError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWriteWarning(png_structp, png_const_charp) {}

// The write proper; no object with a destructor may live in this frame.
bool WritePng(PngWriteState* s, FILE* file, const BYTE* buffer, int width, int height, int comps) {
  s->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, s, PngWriteError, PngWriteWarning);
  if (!s->png) return false;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return false;
  if (setjmp(png_jmpbuf(s->png))) return false;
  png_init_io(s->png, file);
  static const int kColorTypes[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                     PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(s->png, s->info, png_uint_32(width), png_uint_32(height), 8, kColorTypes[comps],
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_8 sig{};
  if (comps <= 2) sig.gray = 8;
  else sig.red = sig.green = sig.blue = 8;
  if (comps == 2 || comps == 4) sig.alpha = 8;
  png_set_sBIT(s->png, s->info, &sig);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<png_charp>("Title");
  text.text = const_cast<png_charp>("Pexori");
  png_set_text(s->png, s->info, &text, 1);
  png_write_info(s->png, s->info);
  const size_t rowBytes = size_t(width) * size_t(comps);
  for (int y = 0; y < height; ++y) png_write_row(s->png, const_cast<png_bytep>(buffer + size_t(y) * rowBytes));
  png_write_end(s->png, s->info);
  return true;
}

}  // namespace

bool WritePngFile(const char* path, const BYTE* buffer, int width, int height, size_t totalBytes) {
  if (!path || !buffer || width < 1 || height < 1) return false;
  const size_t pixels = size_t(width) * size_t(height);
  if (totalBytes % pixels != 0) return false;
  const size_t comps = totalBytes / pixels;
  if (comps < 1 || comps > 4) return false;
  CImageFileOutput output;
  if (!output.Open(path)) return false;
  PngWriteState state;
  bool ok = WritePng(&state, output.File(), buffer, width, height, int(comps));
  if (state.png) png_destroy_write_struct(&state.png, state.info ? &state.info : nullptr);
  return ok && output.Commit();
}
