// The PNG texture reader over libpng.
//
// A library error jumps back here (setjmp), where the library structures are
// destroyed, the file closed and null returned. Everything that must be freed
// then lives in one state record whose address the library holds, so its
// fields are current when the jump arrives.
#include "studio/view/image_readers.h"
#include "studio/view/texture_sampling.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using namespace zorv_images;

// Rows of an interlaced image have to stay in memory across the passes; only
// the sampled rows are kept, but their total is bounded all the same.
constexpr size_t kMaxKeptBytes = size_t(256) << 20;

struct PngReadState {
  FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  BYTE* kept = nullptr;     // the sampled pixels of the sampled rows, bottom row first
  BYTE* rows = nullptr;     // whole sampled rows of an interlaced image
  BYTE* scratch = nullptr;  // one row, for the rows that are not sampled
  BYTE* out = nullptr;
  png_bytep* rowPointers = nullptr;
};

void ReleaseState(PngReadState* s) {
  if (s->png) png_destroy_read_struct(&s->png, s->info ? &s->info : nullptr, nullptr);
  if (s->file) std::fclose(s->file);
  delete[] s->kept;
  delete[] s->rows;
  delete[] s->scratch;
  delete[] s->out;
  delete[] s->rowPointers;
  s->file = nullptr;
  s->kept = s->rows = s->scratch = s->out = nullptr;
  s->rowPointers = nullptr;
}

void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarning(png_structp, png_const_charp) {}

// The read proper; returns the texture or null. No object with a destructor
// may live in this frame, because a library error leaves it by longjmp.
BYTE* ReadPng(PngReadState* s, const char* path, int& tw, int& th, int& iw, int& ih, int& comps, bool keepSize,
              std::vector<int>* samples) {
  s->file = std::fopen(path, "rb");
  if (!s->file) return nullptr;
  s->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, s, PngError, PngWarning);
  if (!s->png) return nullptr;
  s->info = png_create_info_struct(s->png);
  if (!s->info) return nullptr;
  if (setjmp(png_jmpbuf(s->png))) return nullptr;
  // Only the header, palette, transparency and image data are used. Every
  // other chunk (texts, colour profiles ...) is skipped unread: libpng would
  // allocate the length such a chunk declares, up to 2 GiB, before finding
  // that the file ends.
  png_set_keep_unknown_chunks(s->png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

  png_init_io(s->png, s->file);
  png_set_sig_bytes(s->png, 0);
  png_read_info(s->png, s->info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(s->png, s->info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width < 1 || height < 1 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return nullptr;

  if (colorType == PNG_COLOR_TYPE_PALETTE || (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
      png_get_valid(s->png, s->info, PNG_INFO_tRNS))
    png_set_expand(s->png);
  if (bitDepth == 16) png_set_scale_16(s->png);
  int passes = png_set_interlace_handling(s->png);
  png_read_update_info(s->png, s->info);
  size_t rowBytes = png_get_rowbytes(s->png, s->info);
  if (rowBytes == 0 || rowBytes % width != 0) return nullptr;
  comps = int(rowBytes / width);
  if (comps < 1 || comps > 4) return nullptr;

  iw = int(width);
  ih = int(height);
  tw = GifPngTextureSide(iw, keepSize);
  th = GifPngTextureSide(ih, keepSize);
  std::vector<int>& colSamples = samples[0];
  std::vector<int>& rowSamples = samples[1];
  std::vector<int>& rowSlots = samples[2];  // by bitmap row (bottom first)
  colSamples = PointSampleIndices(iw, tw);
  rowSamples = PointSampleIndices(ih, th);
  int keptRows = 0;
  rowSlots = KeptSlots(rowSamples, ih, keptRows);
  if (passes > 1 && size_t(keptRows) * rowBytes > kMaxKeptBytes) return nullptr;

  // The sampled rows are kept with their sampled columns only.
  const size_t texRowBytes = size_t(tw) * size_t(comps);
  auto compact = [&](const BYTE* src, BYTE* dst) {
    if (tw == iw) {
      std::memcpy(dst, src, texRowBytes);
      return;
    }
    for (int x = 0; x < tw; ++x)
      std::memcpy(dst + size_t(x) * size_t(comps), src + size_t(colSamples[size_t(x)]) * size_t(comps),
                  size_t(comps));
  };
  s->kept = AllocatePixels(size_t(keptRows) * texRowBytes);
  if (!s->kept) return nullptr;
  if (passes == 1) {
    s->scratch = AllocatePixels(rowBytes);
    if (!s->scratch) return nullptr;
    // File row i is bitmap row height - 1 - i.
    for (png_uint_32 i = 0; i < height; ++i) {
      png_read_row(s->png, s->scratch, nullptr);
      int slot = rowSlots[size_t(height - 1 - i)];
      if (slot >= 0) compact(s->scratch, s->kept + size_t(slot) * texRowBytes);
    }
  } else {
    // Interlaced: the passes fill the rows step by step, so the sampled rows
    // stay whole until the last pass; the others share one scratch row.
    if (size_t(keptRows) * rowBytes > kMaxKeptBytes) return nullptr;
    s->rows = AllocatePixels(size_t(keptRows) * rowBytes);
    s->scratch = AllocatePixels(rowBytes);
    s->rowPointers = new (std::nothrow) png_bytep[height];
    if (!s->rows || !s->scratch || !s->rowPointers) return nullptr;
    std::memset(s->rows, 0, size_t(keptRows) * rowBytes);
    for (png_uint_32 i = 0; i < height; ++i) {
      int slot = rowSlots[size_t(height - 1 - i)];
      s->rowPointers[i] = slot >= 0 ? s->rows + size_t(slot) * rowBytes : s->scratch;
    }
    png_read_image(s->png, s->rowPointers);
    for (int slot = 0; slot < keptRows; ++slot)
      compact(s->rows + size_t(slot) * rowBytes, s->kept + size_t(slot) * texRowBytes);
  }
  png_read_end(s->png, nullptr);

  BYTE* out = AllocatePixels(size_t(th) * texRowBytes);
  if (!out) return nullptr;
  s->out = out;
  for (int y = 0; y < th; ++y)
    std::memcpy(out + size_t(y) * texRowBytes, s->kept + size_t(rowSlots[size_t(rowSamples[size_t(y)])]) * texRowBytes,
                texRowBytes);
  return out;
}

}  // namespace

BYTE* ReadPngTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                     int& components, BOOL keepSize) {
  if (!path) return nullptr;
  PngReadState state;
  std::vector<int> samples[3];
  int tw = 0, th = 0, iw = 0, ih = 0, comps = 0;
  BYTE* out = ReadPng(&state, path, tw, th, iw, ih, comps, keepSize != 0, samples);
  if (!out) {
    ReleaseState(&state);
    return nullptr;
  }
  state.out = nullptr;  // the caller owns it now
  ReleaseState(&state);
  textureWidth = tw;
  textureHeight = th;
  imageWidth = iw;
  imageHeight = ih;
  components = comps;
  return out;
}
