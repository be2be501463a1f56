// Decoding and encoding a 2048 x 2048 picture in each image format. The
// picture looks like a rendering: smooth shading, edges and a little noise.
// libpng's and libjpeg's own decoding of the same files (into a plain buffer,
// without the readers' texture work) are measured beside the readers.
#include "studio/view/image_readers.h"
#include "studio/view/image_writers.h"

#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 2048;

// Blue, green, red pixels, bottom row first.
const std::vector<BYTE>& Picture() {
  // Built on the first call and kept for the rest of the process, so all callers share one buffer
  // and pointers into it stay valid.
  static const std::vector<BYTE> px = [] {
    std::vector<BYTE> p(size_t(kSide) * kSide * 3);
    // The noise comes from a generator with a fixed start value, so the picture, and with it the
    // work of the encoders, is the same on each run.
    unsigned noise = 1;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // The disc has its centre at (1024, 900) and a radius of 600 pixels; its rim gives the
        // picture a hard edge.
        double dx = x - 1024.0, dy = y - 900.0;
        bool inside = dx * dx + dy * dy < 600.0 * 600.0;
        // Inside the disc the shade is 1 at the centre, falls to 0 about 565 pixels out (180 times
        // pi) and then begins to rise again. Outside it grows evenly from 0 in the first row to
        // almost 1 in the last.
        double shade = inside ? 0.5 + 0.5 * std::cos(std::sqrt(dx * dx + dy * dy) / 180.0) : y / double(kSide);
        // Unsigned arithmetic wraps on overflow by definition, which this step relies on.
        noise = noise * 1103515245u + 12345u;
        // Three bits give 0 to 7, so n runs from -3 to 4. All three channels of a pixel get the
        // same n.
        int n = int((noise >> 16) & 7) - 3;
        BYTE* q = &p[(size_t(y) * kSide + size_t(x)) * 3];
        q[0] = BYTE(std::clamp(int(inside ? 60 + 150 * shade : 200 - 80 * shade) + n, 0, 255));
        q[1] = BYTE(std::clamp(int(inside ? 90 + 120 * shade : 170 - 60 * shade) + n, 0, 255));
        // Red is the channel that needs the clamp: where shade is near 0 inside the disc, a
        // negative n would otherwise wrap to a value near 255.
        q[2] = BYTE(std::clamp(int(inside ? 200 * shade : 120) + n, 0, 255));
      }
    return p;
  }();
  return px;
}

// The same picture as red, green, blue rows in file order, for the PNG writer.
const std::vector<BYTE>& PictureRgb() {
  static const std::vector<BYTE> rgb = [] {
    const std::vector<BYTE>& bgr = Picture();
    std::vector<BYTE> p(bgr.size());
    for (int y = 0; y < kSide; ++y) {
      // Row y is taken from row kSide - 1 - y: the first output row comes from source row 2047,
      // the last from row 0.
      const BYTE* s = &bgr[size_t(kSide - 1 - y) * kSide * 3];
      BYTE* d = &p[size_t(y) * kSide * 3];
      for (int x = 0; x < kSide; ++x) {
        d[x * 3] = s[x * 3 + 2];
        d[x * 3 + 1] = s[x * 3 + 1];
        d[x * 3 + 2] = s[x * 3];
      }
    }
    return p;
  }();
  return rgb;
}

std::string Folder() {
  static const std::string dir = [] {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a pointer to a literal. The static makes one folder serve the whole process.
    char pattern[] = "/tmp/zorv-bench-images-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
  return dir;
}

// Encodes the sample only when it is not there yet. The folder is new for each process, so the
// file comes from the writers of this build, and a change to a writer also changes what the
// decoding benchmarks read.
std::string SampleFile(const char* ext) {
  std::string path = Folder() + "/picture." + ext;
  if (access(path.c_str(), F_OK) != 0) {
    std::string e = ext;
    // The JPEG and GIF writers get the bottom-up blue, green, red buffer; the PNG writer gets the
    // top-down red, green, blue one and its size in bytes.
    if (e == "jpg") WriteJpegFile(path.c_str(), Picture().data(), kSide, kSide);
    else if (e == "png") WritePngFile(path.c_str(), PictureRgb().data(), kSide, kSide, PictureRgb().size());
    else WriteGifFile(path.c_str(), Picture().data(), kSide, kSide, FALSE);
  }
  return path;
}

// Called after the timing loop, so the file access is not measured. The size is rounded down to
// whole KiB, and a file that cannot be opened shows as 0.
void SetFileLabel(benchmark::State& state, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  long size = 0;
  if (f) {
    std::fseek(f, 0, SEEK_END);
    size = std::ftell(f);
    std::fclose(f);
  }
  state.SetLabel(std::to_string(size / 1024) + " KiB file");
}

// Read is any callable that takes a path and returns an array from new[], which passes to this
// function and is freed in each iteration. That release is part of the measured time.
template <typename Read>
void Decode(benchmark::State& state, const char* ext, Read read) {
  std::string path = SampleFile(ext);
  for (auto _ : state) {
    BYTE* p = read(path.c_str());
    if (!p) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(p);
    delete[] p;
  }
  SetFileLabel(state, path);
}

void BM_ReadJpegTexture(benchmark::State& state) {
  Decode(state, "jpg", [](const char* path) {
    int tw, th, iw, ih;
    return ReadJpegTexture(path, tw, th, iw, ih, FALSE);
  });
}

void BM_ReadPngTexture(benchmark::State& state) {
  Decode(state, "png", [](const char* path) {
    int tw, th, iw, ih, c;
    return ReadPngTexture(path, tw, th, iw, ih, c, FALSE);  // 1024 x 1024 texture
  });
}

void BM_ReadGifTexture(benchmark::State& state) {
  Decode(state, "gif", [](const char* path) {
    int tw, th, iw, ih, c;
    return ReadGifTexture(path, tw, th, iw, ih, c, FALSE);  // 1024 x 1024 texture
  });
}

// libjpeg alone: the whole picture into one buffer.
void BM_LibjpegDecode(benchmark::State& state) {
  std::string path = SampleFile("jpg");
  std::vector<BYTE> out(size_t(kSide) * kSide * 3);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_decompress, which may already report
    // errors through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // jpeg_read_scanlines advances output_scanline, which both ends the loop and places the next
    // row. The output sizes are valid only after jpeg_start_decompress.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + size_t(cinfo.output_scanline) * cinfo.output_width * 3;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    benchmark::DoNotOptimize(out.data());
  }
  SetFileLabel(state, path);
}

// libpng alone: the whole picture into one buffer.
void BM_LibpngDecode(benchmark::State& state) {
  std::string path = SampleFile("png");
  std::vector<BYTE> out(size_t(kSide) * kSide * 3);
  std::vector<png_bytep> rows(kSide);
  // png_read_image wants a pointer for each row. They all point into out, which must not be
  // resized afterwards. The spacing of 3 bytes a pixel fits only an 8-bit RGB file of this size,
  // since no conversions are requested.
  for (int y = 0; y < kSide; ++y) rows[size_t(y)] = out.data() + size_t(y) * kSide * 3;
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_read_info(png, info);
    png_read_image(png, rows.data());
    // Reads the chunks after the image data up to the end of the file's PNG stream.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    benchmark::DoNotOptimize(out.data());
  }
  SetFileLabel(state, path);
}

// Each iteration writes to the same path, so the label gives the size of one picture and not a
// sum.
void BM_WriteJpegFile(benchmark::State& state) {
  std::string path = Folder() + "/out.jpg";
  for (auto _ : state)
    if (!WriteJpegFile(path.c_str(), Picture().data(), kSide, kSide)) state.SkipWithError("write failed");
  SetFileLabel(state, path);
}

void BM_WritePngFile(benchmark::State& state) {
  std::string path = Folder() + "/out.png";
  for (auto _ : state)
    if (!WritePngFile(path.c_str(), PictureRgb().data(), kSide, kSide, PictureRgb().size()))
      state.SkipWithError("write failed");
  SetFileLabel(state, path);
}

void BM_WriteGifFile(benchmark::State& state) {
  std::string path = Folder() + "/out.gif";
  for (auto _ : state)
    if (!WriteGifFile(path.c_str(), Picture().data(), kSide, kSide, FALSE)) state.SkipWithError("write failed");
  SetFileLabel(state, path);
}

// One more frame of an animated GIF (the palette is built with the first).
void BM_AddAnimatedGifFrame(benchmark::State& state) {
  std::string path = Folder() + "/anim.gif";
  GifEncoder* gif = OpenAnimatedGif(kSide, kSide, 0.1, path.c_str(), FALSE);
  // Adding the first frame before the loop keeps its extra work out of the figures. The file stays
  // open and takes one more frame per iteration until CloseAnimatedGif.
  AddAnimatedGifFrame(gif, Picture().data());
  for (auto _ : state) AddAnimatedGifFrame(gif, Picture().data());
  CloseAnimatedGif(gif);
}

}  // namespace

BENCHMARK(BM_ReadJpegTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPngTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGifTexture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteJpegFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePngFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteGifFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAnimatedGifFrame)->Unit(benchmark::kMillisecond);
