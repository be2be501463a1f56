// The Windows bitmap reader (1, 4, 8 and 24 bits, texture sizes, enlargement,
// refused headers) and the 24-bit writer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "studio/view/image_readers.h"
#include "studio/view/image_writers.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Bitmap files store the low byte first, and pushing single bytes gives that order on any host.
// Bits above the lowest 16 are dropped.
void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}
// The low half goes first, so 54 becomes the bytes 54, 0, 0, 0. A negative height arrives here
// already converted to its two's complement pattern.
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Each byte is widened to unsigned before the shift, so that a top byte of 128 or more does not
// run into the sign bit of an int. The index is not checked; callers make sure of the size first.
std::uint32_t Get32(const Bytes& b, size_t at) {
  return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
         (std::uint32_t(b[at + 3]) << 24);
}
std::uint32_t Get16(const Bytes& b, size_t at) { return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8); }

// A bitmap file: headers, palette (blue, green, red, 0 entries) and the rows
// as given (bottom row first, padding included by the caller).
struct BmpFixture {
  std::int32_t width = 1, height = 1;
  int bits = 24;
  std::uint32_t compression = 0;
  Bytes palette;
  Bytes pixels;
  // A negative value means that the offset is worked out from the palette; any other value is
  // written to the header as it is.
  std::int64_t offsetOverride = -1;
};

// The file header takes 14 bytes and the information header 40, so the palette starts at 54; a
// palette of two entries puts the pixels at 62. The fields are not checked against the data, which
// lets the tests build files that contradict themselves.
Bytes BuildBmp(const BmpFixture& f) {
  Bytes b;
  const std::uint32_t offset = f.offsetOverride >= 0 ? std::uint32_t(f.offsetOverride) : 54 + std::uint32_t(f.palette.size());
  b.push_back('B');
  b.push_back('M');
  // The size field follows the offset, overridden or not. With an override it no longer matches
  // the real length of the file.
  Put32(b, offset + std::uint32_t(f.pixels.size()));
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, std::uint32_t(f.width));
  Put32(b, std::uint32_t(f.height));
  Put16(b, 1);
  Put16(b, std::uint32_t(f.bits));
  Put32(b, f.compression);
  Put32(b, std::uint32_t(f.pixels.size()));
  Put32(b, 2835);
  Put32(b, 2835);
  // A colour count of 0 stands for the full palette of the bit depth.
  Put32(b, 0);
  Put32(b, 0);
  b.insert(b.end(), f.palette.begin(), f.palette.end());
  b.insert(b.end(), f.pixels.begin(), f.pixels.end());
  return b;
}

class Bmp : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zorv-bmp-XXXXXX";
    // mkdtemp writes the chosen name over the X letters, so the pattern has to be a writable array
    // and not a pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + m_dir + "'";
    (void)std::system(command.c_str());
  }
  // The name is the same on every call, so each call replaces the picture before it; read one
  // before writing the next.
  std::string Write(const Bytes& bytes) {
    const std::string path = m_dir + "/image.bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  Bytes ReadBack(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    // An int, because a char could not tell the byte 0xFF from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) out.push_back(std::uint8_t(c));
    std::fclose(f);
    return out;
  }
  // Reads the file; the buffer is returned in a vector (empty on failure).
  Bytes Read(const std::string& path, BOOL keep, int& tw, int& th, int& iw, int& ih) {
    // Preset to an impossible size, so that values left from an earlier read cannot pass for new
    // ones.
    tw = th = iw = ih = -1;
    BYTE* p = ReadBmpTexture(path.c_str(), tw, th, iw, ih, keep);
    if (!p) return {};
    // The buffer holds three bytes a pixel with no padding between rows. It belongs to the caller,
    // so it is copied and then released with delete[].
    Bytes out(p, p + size_t(tw) * size_t(th) * 3);
    delete[] p;
    return out;
  }
  std::string m_dir;
};

// Every pixel of a 24-bit picture has the colour (x, y, 7) in red, green, blue.
Bytes Gradient24(int width, int height) {
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, and (15 + 3) / 4 * 4
  // makes 16.
  const size_t stride = (size_t(width) * 3 + 3) / 4 * 4;
  Bytes pixels(stride * size_t(height), 0xEE);  // padding bytes are 0xEE
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[stride * size_t(y) + size_t(x) * 3];
      p[0] = 7;                   // blue
      p[1] = std::uint8_t(y);     // green
      // The value wraps at 256, so column 299 holds 43. Expected values must be reduced in the
      // same way.
      p[2] = std::uint8_t(x);     // red
    }
  return pixels;
}

TEST_F(Bmp, TwentyFourBitsToPowerOfTwoTextureUnlessKept) {
  BmpFixture f;
  f.width = 300;
  f.height = 200;
  f.pixels = Gradient24(300, 200);
  const std::string path = Write(BuildBmp(f));
  int tw, th, iw, ih;
  Bytes texture = Read(path, FALSE, tw, th, iw, ih);
  ASSERT_FALSE(texture.empty());
  // Without keep, each side grows to the next power of two, 300 to 512 and 200 to 256, while the
  // image size still reports the original.
  EXPECT_EQ(tw, 512);
  EXPECT_EQ(th, 256);
  EXPECT_EQ(iw, 300);
  EXPECT_EQ(ih, 200);
  // The first pixel stays, red first; the rows keep the file's order.
  EXPECT_EQ(texture[0], 0);
  EXPECT_EQ(texture[1], 0);
  EXPECT_EQ(texture[2], 7);
  // The end of each row and the last rows repeat the last colour and row.
  const size_t last = (size_t(255) * 512 + 511) * 3;
  EXPECT_EQ(texture[last], 299 & 0xFF);
  EXPECT_EQ(texture[last + 1], 199);
  // Every source column and row appears, in order (no colour is lost).
  int columns = 1;
  // Red changes exactly where a new source column begins. The cast makes the wrap from 255 to 0
  // count as a step of one, and 299 changes plus the first column make 300.
  for (int x = 1; x < 512; ++x)
    if (texture[size_t(x) * 3] != texture[size_t(x - 1) * 3]) {
      EXPECT_EQ(texture[size_t(x) * 3], std::uint8_t(texture[size_t(x - 1) * 3] + 1)) << x;
      ++columns;
    }
  EXPECT_EQ(columns, 300);
  int rows = 1;
  // Green in the first column holds the source row. With 200 rows it never wraps, so counting the
  // changes is enough.
  for (int y = 1; y < 256; ++y)
    if (texture[size_t(y) * 512 * 3 + 1] != texture[size_t(y - 1) * 512 * 3 + 1]) ++rows;
  EXPECT_EQ(rows, 200);

  Bytes kept = Read(path, TRUE, tw, th, iw, ih);
  ASSERT_EQ(kept.size(), size_t(300) * 200 * 3);
  EXPECT_EQ(tw, 300);
  EXPECT_EQ(th, 200);
  const size_t p = (size_t(150) * 300 + 299) * 3;  // row 150, last column: padding skipped
  EXPECT_EQ(kept[p], 299 & 0xFF);
  EXPECT_EQ(kept[p + 1], 150);
  EXPECT_EQ(kept[p + 2], 7);
}

TEST_F(Bmp, PaletteImagesTakeTheirBitOrder) {
  // The leftmost pixel sits in the highest bits. At 1 bit, 0xA5 gives 1 0 1 0 0 1 0 1 and the last
  // two pixels come from the top of 0x80; at 4 bits, 0x12 gives 1 and then 2.
  struct Case {
    int bits;
    int width;
    Bytes row;  // one padded row
    std::vector<int> indices;
  } cases[] = {
      {1, 10, {0xA5, 0x80, 0, 0}, {1, 0, 1, 0, 0, 1, 0, 1, 1, 0}},
      {4, 5, {0x12, 0x3F, 0xE0, 0}, {1, 2, 3, 15, 14}},
      {8, 3, {9, 255, 0, 0}, {9, 255, 0}},
  };
  for (const Case& c : cases) {
    BmpFixture f;
    f.bits = c.bits;
    f.width = c.width;
    f.height = 2;
    const int entries = 1 << c.bits;
    // The three channels differ for nearly every index, so a swapped order shows up. At index 255
    // green wraps to 0, hence the cast in the comparison below.
    for (int i = 0; i < entries; ++i) {
      f.palette.push_back(std::uint8_t(i));        // blue
      f.palette.push_back(std::uint8_t(i + 1));    // green
      f.palette.push_back(std::uint8_t(255 - i));  // red
      f.palette.push_back(0);
    }
    f.pixels = c.row;
    // Both rows are equal, so checking the first one is enough whichever way up the rows come out.
    f.pixels.insert(f.pixels.end(), c.row.begin(), c.row.end());
    int tw, th, iw, ih;
    Bytes out = Read(Write(BuildBmp(f)), TRUE, tw, th, iw, ih);
    ASSERT_EQ(out.size(), size_t(c.width) * 2 * 3) << c.bits;
    for (int x = 0; x < c.width; ++x) {
      const int i = c.indices[size_t(x)];
      EXPECT_EQ(out[size_t(x) * 3], 255 - i) << c.bits << " " << x;
      EXPECT_EQ(out[size_t(x) * 3 + 1], std::uint8_t(i + 1)) << c.bits << " " << x;
      EXPECT_EQ(out[size_t(x) * 3 + 2], i) << c.bits << " " << x;
    }
  }
}

TEST_F(Bmp, RefusedFiles) {
  struct Case {
    const char* what;
    BmpFixture f;
    BOOL keep;
  };
  // The starting point is a 24-bit picture of 4 by 2, the size and depth that the round trip below
  // reads back, so a refusal comes from what the case changes.
  auto with = [](auto change) {
    BmpFixture f;
    f.width = 4;
    f.height = 2;
    f.pixels = Gradient24(4, 2);
    change(f);
    return f;
  };
  // The two wide cases carry a complete padded row, 8001 * 3 + 1 = 24004 and 2049 * 3 + 1 = 6148
  // bytes, so only the width is at fault. The 300 rows would need 3600 bytes where 24 are present,
  // and a row of one 1-bit pixel still takes 4 bytes.
  const Case cases[] = {
      {"wider than 8000", with([](BmpFixture& f) { f.width = 8001; f.height = 1; f.pixels.assign(8001 * 3 + 1, 0); }), TRUE},
      {"no height", with([](BmpFixture& f) { f.height = 0; }), TRUE},
      {"top-down height", with([](BmpFixture& f) { f.height = -2; }), TRUE},
      {"side above 2048 as a texture", with([](BmpFixture& f) { f.width = 2049; f.height = 1; f.pixels.assign(2049 * 3 + 1, 0); }), FALSE},
      {"rows beyond the data", with([](BmpFixture& f) { f.height = 300; }), FALSE},
      {"pixel offset beyond the file", with([](BmpFixture& f) { f.offsetOverride = 5000; }), TRUE},
      {"pixel offset inside the header", with([](BmpFixture& f) { f.offsetOverride = 20; }), TRUE},
      {"compressed", with([](BmpFixture& f) { f.compression = 1; }), TRUE},
      {"16 bits", with([](BmpFixture& f) { f.bits = 16; }), TRUE},
      {"palette cut short", with([](BmpFixture& f) { f.bits = 8; f.pixels.resize(8); }), TRUE},
      {"one byte of pixels", with([](BmpFixture& f) { f.width = 1; f.height = 1; f.bits = 1; f.palette.assign(8, 0); f.pixels.assign(1, 0); }), TRUE},
  };
  for (const Case& c : cases) {
    int tw, th, iw, ih;
    EXPECT_TRUE(Read(Write(BuildBmp(c.f)), c.keep, tw, th, iw, ih).empty()) << c.what;
  }
  int tw, th, iw, ih;
  EXPECT_TRUE(Read(m_dir + "/absent.bmp", TRUE, tw, th, iw, ih).empty());
  // Five bytes end inside the file header, before the pixel offset.
  EXPECT_TRUE(Read(Write(Bytes{'B', 'M', 1, 2, 3}), TRUE, tw, th, iw, ih).empty());
}

TEST_F(Bmp, WriterHeadersAndRoundTrip) {
  const std::string path = m_dir + "/out.bmp";
  // The older file is longer than the new one. The size check below fails if the writer leaves any
  // of its bytes behind.
  Bytes old(1000, 1);
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(old.data(), 1, old.size(), f);
  std::fclose(f);
  Bytes pixels(4 * 2 * 3);
  // The values run from 0 to 230 without wrapping, so every byte differs and a misplaced one is
  // noticed.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 10);
  ASSERT_TRUE(WriteBmp24(path.c_str(), pixels.data(), 4, 2));
  Bytes file = ReadBack(path);
  // This must stop the test on failure, because the header reads that follow index the bytes
  // without a check. A row of 4 * 3 = 12 bytes needs no padding, which leaves 24 bytes of pixels.
  ASSERT_EQ(file.size(), 54u + 24u);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(Get32(file, 2), 78u);
  EXPECT_EQ(Get32(file, 6), 0u);
  EXPECT_EQ(Get32(file, 10), 54u);
  EXPECT_EQ(Get32(file, 14), 40u);
  EXPECT_EQ(Get32(file, 18), 4u);
  EXPECT_EQ(Get32(file, 22), 2u);
  EXPECT_EQ(Get16(file, 26), 1u);
  EXPECT_EQ(Get16(file, 28), 24u);
  EXPECT_EQ(Get32(file, 30), 0u);
  EXPECT_EQ(Get32(file, 34), 24u);
  EXPECT_EQ(Get32(file, 38), 3780u);
  EXPECT_EQ(Get32(file, 42), 3780u);
  EXPECT_EQ(Get32(file, 46), 0u);
  EXPECT_EQ(Get32(file, 50), 0u);
  // The writer stores the bytes in the order given, so its input has to be blue first already.
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), pixels);

  // Read back, the file's blue-first pixels come out red first.
  int tw, th, iw, ih;
  Bytes back = Read(path, TRUE, tw, th, iw, ih);
  ASSERT_EQ(back.size(), pixels.size());
  // The outer bytes of each pixel change places: 0, 10, 20 comes back as 20, 10, 0.
  for (size_t i = 0; i < pixels.size(); i += 3) {
    EXPECT_EQ(back[i], pixels[i + 2]);
    EXPECT_EQ(back[i + 2], pixels[i]);
  }
  // The folders do not exist, so the file cannot be created, and the writer has to report that.
  EXPECT_FALSE(WriteBmp24((m_dir + "/no/such/folder.bmp").c_str(), pixels.data(), 4, 2));
}

}  // namespace
