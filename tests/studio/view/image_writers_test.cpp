// Tests of the JPEG, PNG, GIF and animated GIF writers.
#include "studio/view/image_readers.h"
#include "studio/view/image_writers.h"
#include "studio/scene/numeric.h"

#include "image_test_support.h"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace image_test;

// A blue, green, red picture (bottom row first) of the 27 level colours, so
// that a GIF holds it exactly.
Bytes LevelPicture(int w, int h) {
  static const BYTE levels[3] = {0, 127, 255};
  Bytes px(size_t(w) * size_t(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = (x * 5 + y * 11 + (x / 3) * (y / 7)) % 27;
      BYTE* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
      p[2] = levels[v / 9];
      p[1] = levels[(v / 3) % 3];
      p[0] = levels[v % 3];
    }
  return px;
}

struct Rgba {
  int r, g, b, a;
};

// Pixel (x, y) of a texture read back, y counted from the bottom.
Rgba TexturePixel(const BYTE* t, int tw, int comps, int x, int y) {
  const BYTE* p = t + (size_t(y) * size_t(tw) + size_t(x)) * size_t(comps);
  return {p[0], comps > 1 ? p[1] : p[0], comps > 2 ? p[2] : p[0], comps == 4 ? p[3] : 255};
}

// The same pixel of a picture read back by Qt, which counts rows from the top.
QImage QtRead(const std::string& path, int frame = 0) {
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  (void)app;
  QImageReader reader(QString::fromStdString(path));
  QImage img;
  for (int i = 0; i <= frame; ++i) img = reader.read();
  return img.convertToFormat(QImage::Format_ARGB32);
}

TEST(GifWriter, RoundTripsThroughOurReaderAndAnIndependentDecoder) {
  TempFolder dir;
  // Large enough for the code table to fill and clear several times.
  const int w = 300, h = 257;
  Bytes px = LevelPicture(w, h);
  const Bytes original = px;
  ASSERT_TRUE(WriteGifFile(dir.Path("p.gif").c_str(), px.data(), w, h, FALSE));
  EXPECT_EQ(px, original);

  int tw, th, iw, ih, comps;
  std::unique_ptr<BYTE[]> t(ReadGifTexture(dir.Path("p.gif").c_str(), tw, th, iw, ih, comps, TRUE));
  ASSERT_TRUE(t);
  ASSERT_EQ(tw, w);
  ASSERT_EQ(comps, 3);
  QImage q = QtRead(dir.Path("p.gif"));
  ASSERT_EQ(q.width(), w);
  ASSERT_EQ(q.height(), h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const BYTE* s = &px[(size_t(y) * w + size_t(x)) * 3];
      Rgba ours = TexturePixel(t.get(), tw, comps, x, y);
      ASSERT_EQ(ours.r, s[2]) << x << "," << y;
      ASSERT_EQ(ours.g, s[1]) << x << "," << y;
      ASSERT_EQ(ours.b, s[0]) << x << "," << y;
      QRgb theirs = q.pixel(x, h - 1 - y);
      ASSERT_EQ(qRed(theirs), s[2]) << x << "," << y;
      ASSERT_EQ(qBlue(theirs), s[0]) << x << "," << y;
    }
}

TEST(GifWriter, FileLayoutOfAOneImageFile) {
  TempFolder dir;
  const BYTE white[3] = {255, 255, 255};
  ASSERT_TRUE(WriteGifFile(dir.Path("one.gif").c_str(), white, 1, 1, FALSE));
  Bytes f = ReadFile(dir.Path("one.gif"));
  ASSERT_EQ(f.size(), 13u + 768 + 19 + 8 + 10 + 1 + 5 + 1 + 1);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "GIF89a");
  EXPECT_EQ(f[10], 0xF7);
  EXPECT_EQ(f[13 + 26 * 3], 255);  // entry 26 is white
  const size_t ext = 13 + 768;
  EXPECT_EQ(std::string(f.begin() + long(ext) + 3, f.begin() + long(ext) + 14), "NETSCAPE2.0");
  EXPECT_EQ(f[ext + 16] | (f[ext + 17] << 8), 0xFFFF);  // loop for ever
  const size_t gce = ext + 19;
  EXPECT_EQ(f[gce + 3], 0x00);
  EXPECT_EQ(f[gce + 4] | (f[gce + 5] << 8), 100);  // one second
  const size_t data = gce + 8 + 10;
  EXPECT_EQ(f[data], 8);  // minimum code size
  // Clear (256), the pixel (26) and the end code (257), in 9-bit codes.
  unsigned bits = 256u | (26u << 9) | (257u << 18);
  const BYTE expected[] = {4, BYTE(bits), BYTE(bits >> 8), BYTE(bits >> 16), BYTE(bits >> 24), 0, 0x3B};
  EXPECT_EQ(Bytes(f.begin() + long(data) + 1, f.end()), Bytes(std::begin(expected), std::end(expected)));
}

TEST(GifWriter, PaletteOfASingleColourPicture) {
  Bytes px(size_t(20) * 10 * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = 30;  // blue
    px[i + 1] = 20;
    px[i + 2] = 10;
  }
  BYTE palette[768];
  GifImageParams params;
  params.width = 20;
  params.height = 10;
  params.palette = palette;
  params.pixels = px.data();
  SeedPseudoRandom(0.5);
  BuildGifPalette(params);
  EXPECT_EQ(palette[0] | palette[1] | palette[2], 0);
  EXPECT_EQ(palette[26 * 3], 255);
  EXPECT_EQ(palette[13 * 3 + 1], 127);  // (127, 127, 127) in the middle of the levels
  for (int i = 27; i < 256; ++i) {
    ASSERT_EQ(palette[i * 3], 10) << i;
    ASSERT_EQ(palette[i * 3 + 1], 20) << i;
    ASSERT_EQ(palette[i * 3 + 2], 30) << i;
  }
  BYTE indices[20];
  MapRowToGifPalette(palette, px.data(), indices, 20, 256);
  for (BYTE i : indices) EXPECT_EQ(i, 27);  // the lowest of the equal entries
}

// The mapper's search gives the nearest entry by the sum of absolute
// differences, the lowest index among equals, as trying every entry does.
TEST(GifWriter, MapperFindsTheNearestEntryWithTheLowestIndex) {
  unsigned v = 99;
  auto next = [&v] {
    v = v * 1103515245u + 12345u;
    return int((v >> 16) & 0xFF);
  };
  BYTE palette[768];
  for (int i = 0; i < 256; ++i) {
    // Few distinct reds and repeated entries, so that ties are common.
    palette[i * 3] = BYTE(next() & 0xF0);
    palette[i * 3 + 1] = BYTE(next() & 0xE0);
    palette[i * 3 + 2] = BYTE(next() & 0xE0);
  }
  std::memcpy(palette + 200 * 3, palette + 17 * 3, 3);
  const int w = 3000;
  Bytes row(size_t(w) * 3);
  for (BYTE& b : row) b = BYTE(next());
  row[0] = row[1] = row[2] = 0;  // pure black
  for (bool transparentBlack : {false, true}) {
    std::vector<BYTE> got(w);
    MapRowToGifPalette(palette, row.data(), got.data(), w, 256, transparentBlack);
    for (int x = 0; x < w; ++x) {
      const BYTE* p = &row[size_t(x) * 3];  // blue, green, red
      if (transparentBlack && (p[0] | p[1] | p[2]) == 0) {
        ASSERT_EQ(got[size_t(x)], 0);
        continue;
      }
      int best = -1, bestD = 1 << 30;
      for (int i = transparentBlack ? 1 : 0; i < 256; ++i) {
        int d = std::abs(p[2] - palette[i * 3]) + std::abs(p[1] - palette[i * 3 + 1]) + std::abs(p[0] - palette[i * 3 + 2]);
        if (d < bestD) {
          bestD = d;
          best = i;
        }
      }
      ASSERT_EQ(got[size_t(x)], best) << "pixel " << x << (transparentBlack ? " with transparency" : "");
    }
  }
}

// With transparency exactly the pure black pixels vanish; near-black stays.
TEST(GifWriter, TransparencyTakesOnlyPureBlack) {
  TempFolder dir;
  const BYTE px[4 * 3] = {0, 0, 0, 2, 1, 1, 0, 0, 40, 200, 100, 50};  // blue, green, red
  ASSERT_TRUE(WriteGifFile(dir.Path("t.gif").c_str(), px, 4, 1, TRUE));
  int tw, th, iw, ih, comps;
  std::unique_ptr<BYTE[]> t(ReadGifTexture(dir.Path("t.gif").c_str(), tw, th, iw, ih, comps, TRUE));
  ASSERT_TRUE(t);
  ASSERT_EQ(comps, 4);
  EXPECT_EQ(TexturePixel(t.get(), tw, 4, 0, 0).a, 0);
  Rgba nearBlack = TexturePixel(t.get(), tw, 4, 1, 0);
  EXPECT_EQ(nearBlack.a, 255);
  EXPECT_LE(nearBlack.r + nearBlack.g + nearBlack.b, 12);
  EXPECT_EQ(TexturePixel(t.get(), tw, 4, 2, 0).a, 255);
  EXPECT_EQ(TexturePixel(t.get(), tw, 4, 3, 0).a, 255);
  Bytes f = ReadFile(dir.Path("t.gif"));
  EXPECT_EQ(f[13 + 768 + 19 + 3], 0x09);  // disposal 2 and the transparent flag
}

TEST(GifWriter, AnimatedFramesShareTheFirstPalette) {
  TempFolder dir;
  const int w = 40, h = 30;
  Bytes a = LevelPicture(w, h), b(size_t(w) * h * 3, 255);
  GifEncoder* gif = OpenAnimatedGif(w, h, 0.25, dir.Path("anim.gif").c_str(), FALSE);
  ASSERT_NE(gif, nullptr);
  EXPECT_TRUE(AddAnimatedGifFrame(gif, a.data()));
  EXPECT_TRUE(AddAnimatedGifFrame(gif, b.data()));
  EXPECT_TRUE(CloseAnimatedGif(gif));
  QtRead(dir.Path("anim.gif"));  // makes sure the application object exists
  QImageReader frames(QString::fromStdString(dir.Path("anim.gif")));
  EXPECT_EQ(frames.imageCount(), 2);
  QImage second = QtRead(dir.Path("anim.gif"), 1);
  EXPECT_EQ(qRed(second.pixel(5, 5)), 255);
  Bytes f = ReadFile(dir.Path("anim.gif"));
  EXPECT_EQ(f[13 + 768 + 19 + 4], 25);  // a quarter of a second

  // Closed without frames: only the trailer.
  gif = OpenAnimatedGif(w, h, 1.0, dir.Path("empty.gif").c_str(), FALSE);
  ASSERT_NE(gif, nullptr);
  EXPECT_TRUE(CloseAnimatedGif(gif));
  EXPECT_EQ(ReadFile(dir.Path("empty.gif")), Bytes{0x3B});
}

TEST(JpegWriter, LeavesTheBufferAloneAndWritesBottomRowLast) {
  TempFolder dir;
  const int w = 32, h = 32;
  Bytes px(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      BYTE* p = &px[(size_t(y) * w + size_t(x)) * 3];
      p[0] = y < 16 ? 255 : 0;  // blue in the bottom half (the first rows)
      p[1] = 0;
      p[2] = y < 16 ? 0 : 255;  // red on top
    }
  const Bytes original = px;
  ASSERT_TRUE(WriteJpegFile(dir.Path("p.jpg").c_str(), px.data(), w, h));
  EXPECT_EQ(px, original);
  int tw, th, iw, ih;
  std::unique_ptr<BYTE[]> t(ReadJpegTexture(dir.Path("p.jpg").c_str(), tw, th, iw, ih, TRUE));
  ASSERT_TRUE(t);
  Rgba bottom = TexturePixel(t.get(), tw, 3, 8, 4), top = TexturePixel(t.get(), tw, 3, 8, 28);
  EXPECT_GT(bottom.b, 200);
  EXPECT_LT(bottom.r, 60);
  EXPECT_GT(top.r, 200);
  EXPECT_LT(top.b, 60);
}

TEST(PngWriter, RowsInMemoryOrderWithTitleAndComponents) {
  TempFolder dir;
  // Two rows: the first buffer row becomes the top row of the file.
  for (int comps = 1; comps <= 4; ++comps) {
    SCOPED_TRACE(comps);
    Bytes px(size_t(3) * 2 * comps);
    for (size_t i = 0; i < px.size(); ++i) px[i] = BYTE(10 + i);
    std::string path = dir.Path("p" + std::to_string(comps) + ".png");
    ASSERT_TRUE(WritePngFile(path.c_str(), px.data(), 3, 2, px.size()));
    int tw, th, iw, ih, c;
    std::unique_ptr<BYTE[]> t(ReadPngTexture(path.c_str(), tw, th, iw, ih, c, TRUE));
    ASSERT_TRUE(t);
    EXPECT_EQ(c, comps);
    // The reader puts the file's top row last.
    EXPECT_EQ(std::memcmp(t.get() + 3 * comps, px.data(), size_t(3 * comps)), 0);
    EXPECT_EQ(std::memcmp(t.get(), px.data() + 3 * comps, size_t(3 * comps)), 0);
  }
  FILE* f = std::fopen(dir.Path("p3.png").c_str(), "rb");
  ASSERT_TRUE(f);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_read_info(png, info);
  png_textp text = nullptr;
  int n = png_get_text(png, info, &text, nullptr);
  ASSERT_EQ(n, 1);
  EXPECT_STREQ(text[0].key, "Title");
  EXPECT_STREQ(text[0].text, "Pexori");
  png_color_8p sig = nullptr;
  ASSERT_TRUE(png_get_sBIT(png, info, &sig));
  EXPECT_EQ(sig->red, 8);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);

  const BYTE one[5] = {};
  EXPECT_FALSE(WritePngFile(dir.Path("odd.png").c_str(), one, 1, 1, 5));  // not a component count
}

// Writers report failure and leave no file, partial or temporary, behind.
TEST(ImageWriters, FailuresAreReportedAndLeaveNoPartialFile) {
  TempFolder dir;
  const int w = 256, h = 256;
  Bytes px = LevelPicture(w, h);
  for (BYTE& b : px) b ^= BYTE(&b - px.data());  // noise: large files

  // A folder that does not exist.
  const std::string nowhere = dir.Path("no/such/folder/x");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(WriteJpegFile((nowhere + ".jpg").c_str(), px.data(), w, h));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + nowhere + ".jpg\n");
  EXPECT_FALSE(WritePngFile((nowhere + ".png").c_str(), px.data(), w, h, px.size()));
  EXPECT_FALSE(WriteGifFile((nowhere + ".gif").c_str(), px.data(), w, h, FALSE));
  EXPECT_EQ(OpenAnimatedGif(w, h, 1, (nowhere + ".gif").c_str(), FALSE), nullptr);

  // A full disk, simulated by a file size limit; an older file stays as it was.
  WriteFile(dir.Path("old.jpg"), Bytes{1, 2, 3});
  WriteFile(dir.Path("old.png"), Bytes{1, 2, 3});
  WriteFile(dir.Path("old.gif"), Bytes{1, 2, 3});
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool jpeg = WriteJpegFile(dir.Path("old.jpg").c_str(), px.data(), w, h);
  bool png = WritePngFile(dir.Path("old.png").c_str(), px.data(), w, h, px.size());
  bool gif = WriteGifFile(dir.Path("old.gif").c_str(), px.data(), w, h, FALSE);
  GifEncoder* anim = OpenAnimatedGif(w, h, 1, dir.Path("anim.gif").c_str(), FALSE);
  bool frame = anim && AddAnimatedGifFrame(anim, px.data());
  bool closed = anim && CloseAnimatedGif(anim);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(jpeg);
  EXPECT_FALSE(png);
  EXPECT_FALSE(gif);
  EXPECT_FALSE(frame);
  EXPECT_FALSE(closed);
  for (const char* name : {"old.jpg", "old.png", "old.gif"}) EXPECT_EQ(ReadFile(dir.Path(name)), (Bytes{1, 2, 3}));
  std::vector<std::string> files = dir.Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"old.gif", "old.jpg", "old.png"}));
}

}  // namespace
