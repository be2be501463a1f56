// Tests of the GIF, PNG and JPEG texture readers.
#include "studio/view/image_readers.h"
#include "studio/view/image_writers.h"

#include "image_test_support.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <memory>

namespace {

using namespace image_test;

// Builds small GIF, PNG and JPEG files in a fresh temporary folder, decodes them with the texture
// readers and compares the result with the pixels that went in. The wrappers ReadGif, ReadPng and
// ReadJpeg gather a reader's out-parameters and returned buffer into one Texture, which owns the
// buffer and tests false when the reader returned null. Expected values come from the fixture, not
// from stored images, and texture row 0 is matched with the bottom row of the picture. Other tests
// damage or cut the files and expect a null result.
struct Texture {
  std::unique_ptr<BYTE[]> pixels;
  int tw = 0, th = 0, iw = 0, ih = 0, comps = 0;
  explicit operator bool() const { return pixels != nullptr; }
  // Rows are packed with no padding and are tw pixels long, not iw, because the buffer has the
  // texture's size. With tw = 4 and comps = 3, At(1, 2) is byte (2 * 4 + 1) * 3 = 27. The casts to
  // size_t come before the multiplications, so large textures don't overflow an int.
  const BYTE* At(int x, int y) const { return pixels.get() + (size_t(y) * size_t(tw) + size_t(x)) * size_t(comps); }
};

// The reader fills the size fields through references while the returned array goes to the
// unique_ptr, which frees it with delete[]. The keep flag asks for the picture's own size instead
// of a power of two.
Texture ReadGif(const std::string& path, bool keep = false) {
  Texture t;
  t.pixels.reset(ReadGifTexture(path.c_str(), t.tw, t.th, t.iw, t.ih, t.comps, keep));
  return t;
}

Texture ReadPng(const std::string& path, bool keep = false) {
  Texture t;
  t.pixels.reset(ReadPngTexture(path.c_str(), t.tw, t.th, t.iw, t.ih, t.comps, keep));
  return t;
}

Texture ReadJpeg(const std::string& path, bool keep = false) {
  Texture t;
  // ReadJpegTexture has no component parameter, so the count is set here; without it At() would
  // multiply by 0 and give the first byte for every pixel.
  t.comps = 3;
  t.pixels.reset(ReadJpegTexture(path.c_str(), t.tw, t.th, t.iw, t.ih, keep));
  return t;
}

// A four-colour palette: black, red, green, blue.
const Bytes kPalette4 = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

// A picture whose index at (x, y) is a function of both, so that any row or
// column mix-up shows.
std::vector<int> Pattern(int w, int h, int colours) {
  // The modulus keeps each index in 0 to colours - 1. For Pattern(10, 4, 2), pixel (1, 1) is (7 +
  // 3 + 1) % 2 = 1.
  std::vector<int> p(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[size_t(y) * size_t(w) + size_t(x)] = (x * 7 + y * 3 + (x * y) % 5) % colours;
  return p;
}

// Checks that texture pixel (x, y) (bottom row 0) holds the palette colour of
// picture pixel (x, h - 1 - y).
void ExpectGifMatches(const Texture& t, const GifFixture& fixture) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. The size checks must
  // come first because the loops index the fixture with texture coordinates, so the texture has to
  // be read with keep set and must not have been scaled down.
  ASSERT_TRUE(t);
  ASSERT_EQ(t.tw, fixture.width);
  ASSERT_EQ(t.th, fixture.height);
  for (int y = 0; y < t.th; ++y)
    for (int x = 0; x < t.tw; ++x) {
      // Fixture pixels start at the top row while texture rows start at the bottom. In a picture 4
      // rows high, texture row 0 is compared with fixture row 3.
      int index = fixture.pixels[size_t(fixture.height - 1 - y) * size_t(fixture.width) + size_t(x)];
      const BYTE* p = t.At(x, y);
      ASSERT_EQ(p[0], fixture.palette[size_t(index) * 3]) << x << "," << y;
      ASSERT_EQ(p[1], fixture.palette[size_t(index) * 3 + 1]) << x << "," << y;
      ASSERT_EQ(p[2], fixture.palette[size_t(index) * 3 + 2]) << x << "," << y;
    }
}

Bytes RandomPalette256() {
  Bytes pal(768);
  // The fixed seed gives the same palette on every run, so a failure can be repeated. Unsigned
  // arithmetic wraps by definition, and the bytes come from bits 16 to 23 because the low bits of
  // such a generator repeat after short periods.
  unsigned v = 12345;
  for (auto& b : pal) {
    v = v * 1103515245 + 12345;
    b = std::uint8_t(v >> 16);
  }
  return pal;
}

TEST(GifReader, DecodesPixelsInFileOrderBottomRowFirst) {
  TempFolder dir;
  // Two colours at a width that is no multiple of eight.
  GifFixture two;
  // Ten pixels per row with two colours catch a decoder that pads or packs rows to whole bytes.
  two.width = 10;
  two.height = 4;
  two.palette = {10, 20, 30, 200, 210, 220};
  two.pixels = Pattern(10, 4, 2);
  WriteFile(dir.Path("two.gif"), BuildGif(two));
  Texture t = ReadGif(dir.Path("two.gif"), true);
  EXPECT_EQ(t.comps, 3);
  ExpectGifMatches(t, two);

  // 256 colours with a local table and clear codes along the way.
  GifFixture big;
  big.width = 37;
  big.height = 23;
  big.palette = RandomPalette256();
  big.localTable = true;
  // A clear after every 100 pixels puts clear codes in the middle of rows, since 100 is no
  // multiple of 37. The decoder must reset its table without losing its place in the row.
  big.clearEvery = 100;
  big.pixels = Pattern(37, 23, 256);
  WriteFile(dir.Path("big.gif"), BuildGif(big));
  ExpectGifMatches(ReadGif(dir.Path("big.gif"), true), big);
}

TEST(GifReader, DecodesInterlacedImages) {
  TempFolder dir;
  GifFixture fixture;
  fixture.width = 5;
  fixture.height = 13;  // every interlace pass has rows, the last ones short
  fixture.palette = kPalette4;
  fixture.interlaced = true;
  // The fixture holds rows in picture order and BuildGif reorders them, so the comparison needs no
  // knowledge of interlacing. For 13 rows the file order is 0, 8, then 4, 12, then 2, 6, 10, then
  // the odd rows.
  fixture.pixels = Pattern(5, 13, 4);
  WriteFile(dir.Path("i.gif"), BuildGif(fixture));
  ExpectGifMatches(ReadGif(dir.Path("i.gif"), true), fixture);
}

TEST(GifReader, KeepsDecodingWhenTheTableFillsBeforeADeferredClear) {
  TempFolder dir;
  GifFixture fixture;
  fixture.width = 100;
  fixture.height = 60;  // 6000 codes: the table is full after 3838 of them
  fixture.palette = RandomPalette256();
  // Zero means no clear code after the opening one. With 256 colours the entries 258 to 4095 are
  // free, 3838 in all; once they are used, codes must go on being read at 12 bits with no new
  // entries added.
  fixture.clearEvery = 0;
  fixture.pixels = Pattern(100, 60, 256);
  WriteFile(dir.Path("full.gif"), BuildGif(fixture));
  ExpectGifMatches(ReadGif(dir.Path("full.gif"), true), fixture);
}

TEST(GifReader, TransparentIndexBecomesClearBlack) {
  TempFolder dir;
  GifFixture fixture;
  fixture.width = 4;
  fixture.height = 2;
  fixture.palette = RandomPalette256();
  fixture.transparent = true;
  fixture.transparentIndex = 5;
  // The transparent index stands at the start, the end and the middle of rows, next to opaque
  // pixels, so a shift by one pixel would show.
  fixture.pixels = {5, 1, 2, 5, 3, 5, 4, 6};
  WriteFile(dir.Path("t.gif"), BuildGif(fixture));
  Texture t = ReadGif(dir.Path("t.gif"), true);
  ASSERT_TRUE(t);
  ASSERT_EQ(t.comps, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      int index = fixture.pixels[size_t(1 - y) * 4 + size_t(x)];
      const BYTE* p = t.At(x, y);
      if (index == 5) {
        // Colour as well as alpha must be 0; the bytes are joined with OR so that one comparison
        // covers all four.
        EXPECT_EQ(p[0] | p[1] | p[2] | p[3], 0) << x << "," << y;
      } else {
        EXPECT_EQ(p[0], fixture.palette[size_t(index) * 3]);
        EXPECT_EQ(p[3], 255);
      }
    }
}

TEST(GifReader, IndicesPastTheColourTableAreBlack) {
  TempFolder dir;
  GifFixture fixture;
  fixture.width = 3;
  fixture.height = 1;
  fixture.palette = kPalette4;  // four entries, code size 3 allows indices up to 7
  // Code size 3 makes the roots 0 to 7 valid codes, so 7 and 6 pass the LZW stage and only the
  // colour lookup finds them beyond the four-entry table.
  fixture.minCodeSize = 3;
  fixture.pixels = {1, 7, 6};
  WriteFile(dir.Path("p.gif"), BuildGif(fixture));
  Texture t = ReadGif(dir.Path("p.gif"), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.At(0, 0)[0], 255);
  for (int x = 1; x < 3; ++x) EXPECT_EQ(t.At(x, 0)[0] | t.At(x, 0)[1] | t.At(x, 0)[2], 0);
}

TEST(GifReader, AnimatedFileYieldsItsFirstFrame) {
  TempFolder dir;
  GifFixture first;
  first.width = 3;
  first.height = 2;
  first.palette = kPalette4;
  first.pixels = {1, 1, 1, 2, 2, 2};
  // The copy is taken before afterImage is set, so the second block has the same size and palette
  // and differs only in its pixels.
  GifFixture second = first;
  second.pixels = {3, 3, 3, 3, 3, 3};
  // Only the image block is appended, without a second header, and BuildGif puts it between the
  // first image and the trailer.
  first.afterImage = BuildGifImageBlock(second);
  WriteFile(dir.Path("a.gif"), BuildGif(first));
  ExpectGifMatches(ReadGif(dir.Path("a.gif"), true), first);
}

TEST(GifReader, RefusesMalformedFiles) {
  TempFolder dir;
  GifFixture good;
  good.width = 2;
  good.height = 2;
  good.palette = kPalette4;
  good.pixels = {0, 1, 2, 3};
  struct Case {
    const char* name;
    Bytes data;
  };
  std::vector<Case> cases;
  Bytes sig = BuildGif(good);
  // Index 3 is the first version digit, so the file starts with GIF99a.
  sig[3] = '9';
  cases.push_back({"signature", sig});
  GifFixture aspect87 = good;
  aspect87.version87 = true;
  aspect87.aspect = 49;
  cases.push_back({"GIF87a with an aspect ratio", BuildGif(aspect87)});
  GifFixture trailerFirst = good;
  // These bytes land between the colour table and the image block, where the reader looks for the
  // next block. The image that follows is intact, so only the inserted byte can cause the refusal.
  trailerFirst.extraBeforeImage = {0x3B};
  cases.push_back({"trailer before the image", BuildGif(trailerFirst)});
  GifFixture unknown = good;
  unknown.extraBeforeImage = {0x99};
  cases.push_back({"unknown block", BuildGif(unknown)});
  GifFixture zero = good;
  zero.width = 0;
  zero.pixels.clear();
  cases.push_back({"zero width", BuildGif(zero)});
  GifFixture badCode = good;
  badCode.minCodeSize = 12;
  cases.push_back({"code size above 8", BuildGif(badCode)});
  cases.push_back({"empty file", Bytes{}});
  // The same file name is reused; WriteFile truncates it, so nothing of the previous case remains.
  for (const Case& c : cases) {
    WriteFile(dir.Path("bad.gif"), c.data);
    EXPECT_FALSE(ReadGif(dir.Path("bad.gif"))) << c.name;
  }
  // The same aspect byte that is refused under GIF87a must be accepted here, which shows that the
  // version decides and not the value.
  GifFixture aspect89 = good;
  aspect89.aspect = 49;
  WriteFile(dir.Path("ok.gif"), BuildGif(aspect89));
  EXPECT_TRUE(ReadGif(dir.Path("ok.gif"))) << "GIF89a may carry an aspect ratio";
  EXPECT_FALSE(ReadGif(dir.Path("missing.gif")));
}

// Every cut of a file before the end of its image data fails cleanly; a cut
// after it (the trailer missing) still reads.
TEST(GifReader, TruncatedFilesFailCleanly) {
  TempFolder dir;
  GifFixture fixture;
  fixture.width = 6;
  fixture.height = 5;
  fixture.palette = kPalette4;
  fixture.transparent = true;
  fixture.transparentIndex = 2;
  fixture.pixels = Pattern(6, 5, 4);
  Bytes full = BuildGif(fixture);
  // The longest cut in the loop has size() - 2 bytes and lacks the trailer and the zero byte that
  // ends the data blocks. So even a file with all its pixel codes is refused if that end marker is
  // absent.
  for (size_t n = 0; n + 1 < full.size(); ++n) {
    WriteFile(dir.Path("cut.gif"), Bytes(full.begin(), full.begin() + long(n)));
    EXPECT_FALSE(ReadGif(dir.Path("cut.gif"))) << "cut at " << n << " of " << full.size();
  }
  WriteFile(dir.Path("cut.gif"), Bytes(full.begin(), full.end() - 1));
  EXPECT_TRUE(ReadGif(dir.Path("cut.gif")));
}

// The texture sizes of the GIF and PNG readers, and their point sampling.
TEST(GifPngReaders, TextureSizesFollowThePowerOfTwoRules) {
  TempFolder dir;
  // Without keep, a side is raised to a power of two between 2 and 1024: 300 becomes 512 and 1025
  // becomes 1024. With keep, a side stays as it is up to 1024 and is cut to 1024 above that.
  struct Case {
    int w, h;
    bool keep;
    int tw, th;
  };
  const Case cases[] = {
      {1, 1, false, 2, 2},         {300, 200, false, 512, 256}, {300, 200, true, 300, 200},
      {1025, 3, false, 1024, 4},   {1025, 3, true, 1024, 3},    {1024, 1024, false, 1024, 1024},
      {5, 2000, true, 5, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << (c.keep ? " keep" : ""));
    GifFixture gif;
    gif.width = c.w;
    gif.height = c.h;
    gif.palette = RandomPalette256();
    // At most 250 codes between clears keep the encoder at 9 bits, since with 256 colours the
    // width first grows after 255 codes.
    gif.clearEvery = 250;
    gif.pixels = Pattern(c.w, c.h, 256);
    WriteFile(dir.Path("s.gif"), BuildGif(gif));
    Texture g = ReadGif(dir.Path("s.gif"), c.keep);
    ASSERT_TRUE(g);
    EXPECT_EQ(g.tw, c.tw);
    EXPECT_EQ(g.th, c.th);
    // The picture's own size is reported unchanged, even where the texture is larger or smaller.
    EXPECT_EQ(g.iw, c.w);
    EXPECT_EQ(g.ih, c.h);

    PngFixture png;
    png.width = c.w;
    png.height = c.h;
    png.colorType = PNG_COLOR_TYPE_RGB;
    // The PNG gets the same colours as the GIF, so one expected index serves both textures below.
    for (int y = 0; y < c.h; ++y) {
      Bytes row;
      for (int x = 0; x < c.w; ++x) {
        int index = gif.pixels[size_t(y) * size_t(c.w) + size_t(x)];
        row.insert(row.end(), gif.palette.begin() + index * 3, gif.palette.begin() + index * 3 + 3);
      }
      png.rows.push_back(row);
    }
    WritePngFixture(dir.Path("s.png"), png);
    Texture p = ReadPng(dir.Path("s.png"), c.keep);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.tw, c.tw);
    EXPECT_EQ(p.th, c.th);
    EXPECT_EQ(p.comps, 3);

    // Both sample the same source pixel: trunc(i * s * 0.999 / t), with
    // bitmap rows counted from the bottom.
    for (int y = 0; y < c.th; ++y)
      for (int x = 0; x < c.tw; ++x) {
        // Equal sizes need their own branch: for 1024 to 1024 the factor 0.999 would turn x = 1
        // into column 0. For 300 to 512, x = 511 gives int(511 * 0.58535) = 299, the last column,
        // so the factor keeps the index in range.
        int sx = c.tw == c.w ? x : int(x * (c.w * 0.999 / c.tw));
        int sy = c.th == c.h ? y : int(y * (c.h * 0.999 / c.th));
        // sy counts from the bottom and the fixture from the top, hence the flip.
        int index = gif.pixels[size_t(c.h - 1 - sy) * size_t(c.w) + size_t(sx)];
        ASSERT_EQ(g.At(x, y)[0], gif.palette[size_t(index) * 3]) << x << "," << y;
        ASSERT_EQ(p.At(x, y)[1], gif.palette[size_t(index) * 3 + 1]) << x << "," << y;
      }
  }
}

TEST(PngReader, ExpandsReducesAndKeepsComponentCounts) {
  TempFolder dir;
  // 16-bit RGB: samples v * 257 come back as v.
  PngFixture deep;
  deep.width = 2;
  deep.height = 1;
  deep.bitDepth = 16;
  deep.colorType = PNG_COLOR_TYPE_RGB;
  // Two pixels of three big-endian samples each. Both bytes of a sample are equal, so 0x8080 must
  // give 0x80 whether the reduction drops the low byte or rounds.
  deep.rows = {{0x00, 0x00, 0x80, 0x80, 0xFF, 0xFF, 0x12, 0x12, 0x34, 0x34, 0x56, 0x56}};
  WritePngFixture(dir.Path("deep.png"), deep);
  Texture t = ReadPng(dir.Path("deep.png"), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.comps, 3);
  EXPECT_EQ(t.At(0, 0)[0], 0x00);
  EXPECT_EQ(t.At(0, 0)[1], 0x80);
  EXPECT_EQ(t.At(0, 0)[2], 0xFF);
  EXPECT_EQ(t.At(1, 0)[2], 0x56);

  // Grey stays one component.
  PngFixture grey;
  grey.width = 3;
  grey.height = 1;
  grey.colorType = PNG_COLOR_TYPE_GRAY;
  grey.rows = {{7, 8, 9}};
  WritePngFixture(dir.Path("grey.png"), grey);
  t = ReadPng(dir.Path("grey.png"), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.comps, 1);
  EXPECT_EQ(t.At(2, 0)[0], 9);

  // 2-bit grey with a transparent level: expanded to 8-bit grey and alpha.
  PngFixture low;
  low.width = 4;
  low.height = 1;
  low.colorType = PNG_COLOR_TYPE_GRAY;
  low.bitDepth = 2;
  low.trnsGrey = 1;
  // The leftmost pixel sits in the highest bits: 0x1B is 00 01 10 11. Expansion to 8 bits
  // multiplies a level by 85, so level 2 becomes 170 and level 3 becomes 255.
  low.rows = {{0x1B}};  // levels 0, 1, 2, 3
  WritePngFixture(dir.Path("low.png"), low);
  t = ReadPng(dir.Path("low.png"), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.comps, 2);
  EXPECT_EQ(t.At(0, 0)[0], 0);
  EXPECT_EQ(t.At(1, 0)[1], 0);  // the transparent level
  EXPECT_EQ(t.At(2, 0)[0], 170);
  EXPECT_EQ(t.At(3, 0)[1], 255);

  // A palette with transparency becomes RGBA.
  PngFixture pal;
  pal.width = 2;
  pal.height = 1;
  pal.colorType = PNG_COLOR_TYPE_PALETTE;
  pal.palette = {1, 2, 3, 4, 5, 6};
  pal.trnsAlpha = {0, 200};
  // The first pixel uses entry 1, colour (4, 5, 6) with alpha 200, and the second uses entry 0
  // with alpha 0. The reversed order shows that alpha follows the index and not the position.
  pal.rows = {{1, 0}};
  WritePngFixture(dir.Path("pal.png"), pal);
  t = ReadPng(dir.Path("pal.png"), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.comps, 4);
  EXPECT_EQ(t.At(0, 0)[0], 4);
  EXPECT_EQ(t.At(0, 0)[3], 200);
  EXPECT_EQ(t.At(1, 0)[3], 0);
}

TEST(PngReader, InterlacedMatchesPlain) {
  TempFolder dir;
  PngFixture fixture;
  fixture.width = 1100;  // wider than a texture: only sampled rows are kept across passes
  fixture.height = 19;
  fixture.colorType = PNG_COLOR_TYPE_GRAY;
  for (int y = 0; y < fixture.height; ++y) {
    Bytes row;
    for (int x = 0; x < fixture.width; ++x) row.push_back(std::uint8_t(x * 13 + y * 29));
    fixture.rows.push_back(row);
  }
  WritePngFixture(dir.Path("plain.png"), fixture);
  // Only this flag changes between the two files, so a difference in the textures must come from
  // the handling of passes.
  fixture.interlaced = true;
  WritePngFixture(dir.Path("adam7.png"), fixture);
  Texture a = ReadPng(dir.Path("plain.png")), b = ReadPng(dir.Path("adam7.png"));
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  ASSERT_EQ(a.tw, 1024);
  ASSERT_EQ(b.th, 32);
  // Grey has one component, so tw * th bytes are the whole texture.
  EXPECT_EQ(std::memcmp(a.pixels.get(), b.pixels.get(), size_t(a.tw) * size_t(a.th)), 0);
}

TEST(PngReader, CorruptOrTruncatedFilesFail) {
  TempFolder dir;
  PngFixture fixture;
  fixture.width = 40;
  fixture.height = 30;
  fixture.colorType = PNG_COLOR_TYPE_RGB;
  for (int y = 0; y < 30; ++y) {
    Bytes row;
    for (int x = 0; x < 120; ++x) row.push_back(std::uint8_t(x * y));
    fixture.rows.push_back(row);
  }
  WritePngFixture(dir.Path("good.png"), fixture);
  Bytes full = ReadFile(dir.Path("good.png"));
  // The undamaged file must read first; otherwise the failures below would prove nothing.
  ASSERT_TRUE(ReadPng(dir.Path("good.png")));
  // The cuts leave nothing, the 8-byte signature alone, part of the header chunk, half the file,
  // and all but 13 bytes. The closing IEND chunk takes 12 bytes, so the last cut also removes one
  // byte of the chunk before it.
  for (size_t n : {size_t(0), size_t(8), size_t(30), full.size() / 2, full.size() - 13}) {
    WriteFile(dir.Path("cut.png"), Bytes(full.begin(), full.begin() + long(n)));
    EXPECT_FALSE(ReadPng(dir.Path("cut.png"))) << "cut at " << n;
  }
  Bytes flipped = full;
  flipped[full.size() / 2] ^= 0x55;  // breaks the data checksum
  WriteFile(dir.Path("bad.png"), flipped);
  EXPECT_FALSE(ReadPng(dir.Path("bad.png")));
  EXPECT_FALSE(ReadPng(dir.Path("missing.png")));
}

TEST(JpegReader, SizesStretchingAndGrey) {
  TempFolder dir;
  // Grey: equal components.
  Bytes grey(16 * 16, 90);
  WriteJpegFixture(dir.Path("grey.jpg"), 16, 16, 1, grey);
  Texture t = ReadJpeg(dir.Path("grey.jpg"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t.tw, 16);
  EXPECT_EQ(t.At(3, 3)[0], t.At(3, 3)[1]);
  EXPECT_EQ(t.At(3, 3)[1], t.At(3, 3)[2]);
  EXPECT_NEAR(t.At(3, 3)[0], 90, 2);

  // 1 x 1 becomes 2 x 2 by repeating.
  WriteJpegFixture(dir.Path("one.jpg"), 1, 1, 3, Bytes{200, 100, 50});
  t = ReadJpeg(dir.Path("one.jpg"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t.tw, 2);
  EXPECT_EQ(t.th, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::memcmp(t.At(i % 2, i / 2), t.At(0, 0), 3), 0);

  // Side above 2048: only with keep-size.
  Bytes tall(size_t(1500) * 3000 * 3, 128);
  WriteJpegFixture(dir.Path("tall.jpg"), 1500, 3000, 3, tall);
  EXPECT_FALSE(ReadJpeg(dir.Path("tall.jpg")));
  t = ReadJpeg(dir.Path("tall.jpg"), true);
  ASSERT_TRUE(t);
  EXPECT_EQ(t.tw, 1500);
  EXPECT_EQ(t.th, 3000);

  // 48 x 80 stretched to 64 x 128 (bands of 16, whole colour blocks): the
  // texture is full, and the last column and row of the source reach its
  // edges.
  Bytes bands(size_t(48) * 80 * 3);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 48; ++x) {
      BYTE* p = &bands[(size_t(y) * 48 + size_t(x)) * 3];
      // Red grows by column band (0, 120, 240) and green by row band (0, 60, 120, 180, 240), so
      // each channel tells one axis and no value exceeds a byte.
      p[0] = BYTE(x / 16 * 120);
      p[1] = BYTE(y / 16 * 60);
      p[2] = 0;
    }
  WriteJpegFixture(dir.Path("bands.jpg"), 48, 80, 3, bands);
  t = ReadJpeg(dir.Path("bands.jpg"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t.tw, 64);
  EXPECT_EQ(t.th, 128);
  // Column 63 is the last of the texture and must show the last source band, 2 * 120 = 240. The
  // tolerance of 8 allows for lossy compression.
  EXPECT_NEAR(t.At(63, 0)[0], 240, 8);
  EXPECT_NEAR(t.At(0, 0)[1], 240, 8);  // bottom row first: the last band at row 0
  EXPECT_NEAR(t.At(0, 127)[1], 0, 8);
  EXPECT_NEAR(t.At(0, 127)[0], 0, 8);
}

TEST(JpegReader, CorruptOrTruncatedFilesFail) {
  TempFolder dir;
  Bytes px(size_t(64) * 64 * 3);
  for (size_t i = 0; i < px.size(); ++i) px[i] = BYTE(i * 7);
  WriteJpegFixture(dir.Path("good.jpg"), 64, 64, 3, px);
  Bytes full = ReadFile(dir.Path("good.jpg"));
  ASSERT_TRUE(ReadJpeg(dir.Path("good.jpg")));
  // Two bytes are just the start marker, and the last cut takes the end marker and some scan data.
  // libjpeg's stock file source meets an early end with a warning and an inserted end marker, so a
  // null result means the reader treats that as a failure.
  for (size_t n : {size_t(0), size_t(2), size_t(100), full.size() / 2, full.size() - 10}) {
    WriteFile(dir.Path("cut.jpg"), Bytes(full.begin(), full.begin() + long(n)));
    EXPECT_FALSE(ReadJpeg(dir.Path("cut.jpg"))) << "cut at " << n;
  }
  EXPECT_FALSE(ReadJpeg(dir.Path("missing.jpg")));
}

// All three readers put the bottom row of the picture first.
TEST(ImageReaders, BottomRowFirst) {
  TempFolder dir;
  GifFixture gif;
  gif.width = 2;
  gif.height = 2;
  gif.palette = kPalette4;
  gif.pixels = {1, 1, 3, 3};  // red on top, blue below
  WriteFile(dir.Path("o.gif"), BuildGif(gif));
  Texture g = ReadGif(dir.Path("o.gif"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g.At(0, 0)[2], 255);
  EXPECT_EQ(g.At(0, 1)[0], 255);

  PngFixture png;
  png.width = 2;
  png.height = 2;
  png.rows = {{255, 0, 0, 255, 0, 0}, {0, 0, 255, 0, 0, 255}};
  WritePngFixture(dir.Path("o.png"), png);
  Texture p = ReadPng(dir.Path("o.png"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p.At(0, 0)[2], 255);
  EXPECT_EQ(p.At(0, 1)[0], 255);

  // The upper 8 rows are red and the lower 8 blue. The checks use texture rows 2 and 13, which are
  // picture rows 13 and 2, well away from the colour edge where compression blurs.
  Bytes jpx(size_t(16) * 16 * 3, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) jpx[(size_t(y) * 16 + size_t(x)) * 3 + (y < 8 ? 0 : 2)] = 255;
  WriteJpegFixture(dir.Path("o.jpg"), 16, 16, 3, jpx);
  Texture j = ReadJpeg(dir.Path("o.jpg"));
  ASSERT_TRUE(j);
  EXPECT_GT(j.At(4, 2)[2], 200);
  EXPECT_GT(j.At(4, 13)[0], 200);
}

}  // namespace
