// The JPEG writer over libjpeg: quality 85, baseline. The caller's blue,
// green, red rows are converted one row at a time into a row of its own, so
// the caller's buffer is left as it was. A library error (such as a failed
// write) jumps back here and the writer reports failure.
#include "studio/view/image_writers.h"
#include "studio/view/image_file_output.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <new>

namespace {

struct JpegWriteState {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  std::jmp_buf jump;
  bool created = false;
  BYTE* row = nullptr;
};

void JpegWriterErrorExit(j_common_ptr cinfo) {
  auto* s = reinterpret_cast<JpegWriteState*>(cinfo->client_data);
  std::longjmp(s->jump, 1);
}

// The compression proper; no object with a destructor may live in this frame.
bool Compress(JpegWriteState* s, FILE* file, const BYTE* buffer, int width, int height) {
  s->cinfo.err = jpeg_std_error(&s->err);
  s->err.error_exit = JpegWriterErrorExit;
  s->cinfo.client_data = s;
  if (setjmp(s->jump)) return false;
  jpeg_create_compress(&s->cinfo);
  s->created = true;
  jpeg_stdio_dest(&s->cinfo, file);
  s->cinfo.image_width = JDIMENSION(width);
  s->cinfo.image_height = JDIMENSION(height);
  s->cinfo.input_components = 3;
  s->cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s->cinfo);
  jpeg_set_quality(&s->cinfo, 85, TRUE);
  jpeg_start_compress(&s->cinfo, TRUE);
  const size_t rowBytes = size_t(width) * 3;
  while (s->cinfo.next_scanline < s->cinfo.image_height) {
    // The bottom buffer row is written last.
    const BYTE* src = buffer + size_t(height - 1 - int(s->cinfo.next_scanline)) * rowBytes;
    for (size_t i = 0; i < rowBytes; i += 3) {
      s->row[i] = src[i + 2];
      s->row[i + 1] = src[i + 1];
      s->row[i + 2] = src[i];
    }
    JSAMPROW rows[1] = {s->row};
    jpeg_write_scanlines(&s->cinfo, rows, 1);
  }
  jpeg_finish_compress(&s->cinfo);
  return true;
}

}  // namespace

bool WriteJpegFile(const char* path, const BYTE* buffer, int width, int height) {
  if (!path || !buffer || width < 1 || height < 1 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return false;
  CImageFileOutput output;
  if (!output.Open(path)) {
    std::fprintf(stderr, "can't open %s\n", path);
    return false;
  }
  auto* state = new JpegWriteState;
  std::memset(&state->cinfo, 0, sizeof state->cinfo);
  state->row = new (std::nothrow) BYTE[size_t(width) * 3];
  bool ok = state->row && Compress(state, output.File(), buffer, width, height);
  if (state->created) jpeg_destroy_compress(&state->cinfo);
  delete[] state->row;
  delete state;
  return ok && output.Commit();
}
