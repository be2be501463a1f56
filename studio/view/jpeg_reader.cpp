// The JPEG texture reader over libjpeg.
//
// The standard error handler is installed with its error exit replaced by a
// jump back into the reader (setjmp): on any library error the decompressor is
// destroyed, the file closed and null returned. A file that ends before its
// image data does (the library's "premature end" warning, after which it
// would pad the picture with grey) is treated the same way, so a truncated
// file fails instead of giving a partly grey texture. Other warnings are
// recoverable and are not shown.
#include "studio/view/image_readers.h"
#include "studio/view/texture_sampling.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace {

using namespace zorv_images;

// Even with keep-size the picture must fit in memory: a header may declare up
// to 65500 x 65500 pixels in a few bytes.
constexpr unsigned long long kMaxKeptPixels = 1ull << 26;

struct JpegReadState {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  std::jmp_buf jump;
  FILE* file = nullptr;
  bool created = false;
  BYTE* out = nullptr;
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* s = reinterpret_cast<JpegReadState*>(cinfo->client_data);
  std::longjmp(s->jump, 1);
}

void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level < 0) {
    if (cinfo->err->msg_code == JWRN_JPEG_EOF) JpegErrorExit(cinfo);
    cinfo->err->num_warnings++;
  }
}

void ReleaseState(JpegReadState* s) {
  if (s->created) jpeg_destroy_decompress(&s->cinfo);
  if (s->file) std::fclose(s->file);
  delete[] s->out;
  s->created = false;
  s->file = nullptr;
  s->out = nullptr;
}

// The read proper; no object with a destructor may live in this frame.
BYTE* ReadJpeg(JpegReadState* s, const char* path, int& tw, int& th, int& iw, int& ih, bool keepSize) {
  s->file = std::fopen(path, "rb");
  if (!s->file) return nullptr;
  s->cinfo.err = jpeg_std_error(&s->err);
  s->err.error_exit = JpegErrorExit;
  s->err.emit_message = JpegEmitMessage;
  s->cinfo.client_data = s;
  if (setjmp(s->jump)) return nullptr;
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  jpeg_stdio_src(&s->cinfo, s->file);
  jpeg_read_header(&s->cinfo, TRUE);

  iw = int(s->cinfo.image_width);
  ih = int(s->cinfo.image_height);
  if (iw < 1 || ih < 1) return nullptr;
  tw = JpegTextureSide(iw, keepSize);
  th = JpegTextureSide(ih, keepSize);
  if (tw == 0 || th == 0) return nullptr;
  if ((unsigned long long)tw * (unsigned long long)th > kMaxKeptPixels) return nullptr;

  jpeg_start_decompress(&s->cinfo);
  const int comps = s->cinfo.output_components;
  if ((comps != 3 && comps != 1) || int(s->cinfo.output_width) != iw || int(s->cinfo.output_height) != ih)
    return nullptr;
  JSAMPARRAY line = (*s->cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE,
                                                  JDIMENSION(iw * comps), 1);
  int* sourceColumn = reinterpret_cast<int*>((*s->cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE, sizeof(int) * size_t(tw)));
  const size_t texRowBytes = size_t(tw) * 3;
  s->out = AllocatePixels(texRowBytes * size_t(th));
  if (!s->out) return nullptr;
  BYTE* out = s->out;
  // Rows arrive top first; the k-th row written goes to buffer row th - 1 - k,
  // so the buffer ends up bottom row first.
  auto rowAt = [out, th, texRowBytes](int k) { return out + size_t(th - 1 - k) * texRowBytes; };

  // Stretching by error accumulation, columns and rows independently. The
  // column accumulator restarts on every row, so every row repeats the same
  // source columns.
  const double dx = (tw - iw) * 1.0001 / iw;
  const double dy = (th - ih) * 1.0001 / ih;
  const int extraCols = tw - iw, extraRows = th - ih;
  {
    double colAcc = 0;
    int written = 0, repeated = 0;
    for (int x = 0; x < iw && written < tw; ++x) {
      sourceColumn[written++] = x;
      colAcc += dx;
      if (colAcc > 1.0 && repeated < extraCols && written < tw) {
        sourceColumn[written++] = x;
        ++repeated;
        colAcc -= 1.0;
      }
    }
    for (; written < tw; ++written) sourceColumn[written] = iw - 1;
  }
  const bool direct = comps == 3 && tw == iw;
  double rowAcc = 0;
  int rowsWritten = 0, rowsRepeated = 0;
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    if (rowsWritten >= th) {
      jpeg_read_scanlines(&s->cinfo, line, 1);
      continue;
    }
    BYTE* dst = rowAt(rowsWritten);
    if (direct) {
      JSAMPROW row = dst;
      jpeg_read_scanlines(&s->cinfo, &row, 1);
    } else {
      jpeg_read_scanlines(&s->cinfo, line, 1);
      const BYTE* src = line[0];
      for (int x = 0; x < tw; ++x) {
        const BYTE* p = src + size_t(sourceColumn[x]) * size_t(comps);
        dst[x * 3] = p[0];  // grey is replicated into red, green and blue
        dst[x * 3 + 1] = comps == 3 ? p[1] : p[0];
        dst[x * 3 + 2] = comps == 3 ? p[2] : p[0];
      }
    }
    ++rowsWritten;
    rowAcc += dy;
    if (rowAcc > 1.0 && rowsRepeated < extraRows && rowsWritten < th) {
      std::memcpy(rowAt(rowsWritten), dst, texRowBytes);
      ++rowsWritten;
      ++rowsRepeated;
      rowAcc -= 1.0;
    }
  }
  for (; rowsWritten < th; ++rowsWritten) std::memcpy(rowAt(rowsWritten), rowAt(rowsWritten - 1), texRowBytes);
  jpeg_finish_decompress(&s->cinfo);
  return out;
}

}  // namespace

BYTE* ReadJpegTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                      BOOL keepSize) {
  if (!path) return nullptr;
  auto* state = new JpegReadState;
  std::memset(&state->cinfo, 0, sizeof state->cinfo);
  int tw = 0, th = 0, iw = 0, ih = 0;
  BYTE* out = ReadJpeg(state, path, tw, th, iw, ih, keepSize != 0);
  if (out) state->out = nullptr;  // the caller owns it now
  ReleaseState(state);
  delete state;
  if (!out) return nullptr;
  textureWidth = tw;
  textureHeight = th;
  imageWidth = iw;
  imageHeight = ih;
  return out;
}
