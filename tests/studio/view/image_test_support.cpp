// Fixture builders of the image tests.
#include "image_test_support.h"

#include <dirent.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <stdexcept>

namespace image_test {

// Writes the image files that the reader tests decode. The GIF is put together byte by byte, with
// a simple LZW encoder whose code width must stay in step with the decoder, so that tests can
// insert odd blocks, sizes and flags; PNG and JPEG files go through libpng and libjpeg. BuildGif
// places header, optional global table and extra bytes around the block from BuildGifImageBlock,
// which orders the rows and calls the encoder. A TempFolder creates a directory for the files and
// removes it when it goes out of scope.
TempFolder::TempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorv-image-test-XXXXXX";
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer with a closing
  // zero, not the string's constant data.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  m_path = buf.data();
}

TempFolder::~TempFolder() {
  // The files must go first because rmdir removes only an empty directory. Subdirectories aren't
  // descended into.
  for (const std::string& f : Files()) ::unlink(Path(f).c_str());
  ::rmdir(m_path.c_str());
}

std::vector<std::string> TempFolder::Files() const {
  std::vector<std::string> names;
  // A folder that can't be opened gives an empty list, which lets the destructor run without
  // throwing.
  if (DIR* d = opendir(m_path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

void WriteFile(const std::string& path, const Bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  // Empty data skips the write, yet the file exists with length 0 because fopen has created or
  // truncated it.
  if (!data.empty()) std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

Bytes ReadFile(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  // A missing file and an empty one both come back as empty bytes.
  if (!f) return out;
  std::uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  std::fclose(f);
  return out;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

namespace {

// GIF words are stored low byte first: 300 becomes 0x2C, 0x01. Bits above the sixteenth are
// dropped.
void PutWord(Bytes& out, int v) {
  out.push_back(std::uint8_t(v & 0xFF));
  out.push_back(std::uint8_t((v >> 8) & 0xFF));
}

// Table size bits for a palette of n entries (2^(bits+1) >= n).
int TableBits(size_t n) {
  // GIF stores the table size as this exponent: 2 entries give 0, 4 give 1, 5 give 2 and 256 give
  // 7. More than 256 would not fit the three bits the field has.
  int bits = 0;
  while ((size_t(2) << bits) < n) ++bits;
  return bits;
}

void PutTable(Bytes& out, const Bytes& palette) {
  size_t entries = size_t(2) << TableBits(palette.size() / 3);
  // The table is padded with black up to the announced size, or the decoder would read image bytes
  // as colours. The palette length must be a multiple of 3 so that the copy fits.
  Bytes table(entries * 3, 0);
  std::copy(palette.begin(), palette.end(), table.begin());
  out.insert(out.end(), table.begin(), table.end());
}

// Literal-only LZW: every pixel is sent as its own root code. The code width
// follows the decoder's table, which grows by one entry per code after the
// first one following a clear.
Bytes EncodeLiterals(const std::vector<int>& codes, int m, int clearEvery) {
  const int clearCode = 1 << m, endCode = clearCode + 1;
  Bytes bytes;
  unsigned acc = 0;
  int bits = 0;
  int width = m + 1, next = clearCode + 2;
  bool afterClear = true;
  auto put = [&](int code) {
    // Codes are packed from the lowest bit up. Fewer than 8 bits remain between calls, so a code
    // of 12 bits needs no more than 19 bits of the accumulator.
    acc |= unsigned(code) << bits;
    bits += width;
    while (bits >= 8) {
      bytes.push_back(std::uint8_t(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  auto clear = [&] {
    // The clear code goes out at the old width, because the decoder resets its own width only
    // after reading it.
    put(clearCode);
    width = m + 1;
    next = clearCode + 2;
    afterClear = true;
  };
  clear();
  int sinceClear = 0;
  for (int c : codes) {
    if (clearEvery > 0 && sinceClear == clearEvery) {
      clear();
      sinceClear = 0;
    }
    put(c);
    ++sinceClear;
    // The first code after a clear adds no table entry, as it has no predecessor. With m = 2, next
    // starts at 6, the third code brings it to 8, and the width goes from 3 to 4 bits. At 4096
    // both stop growing.
    if (afterClear) {
      afterClear = false;
    } else if (next < 4096) {
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
  }
  put(endCode);
  if (bits > 0) bytes.push_back(std::uint8_t(acc & 0xFF));
  Bytes blocks;
  // Data is cut into blocks of at most 255 bytes, each led by its length; 600 bytes become 255,
  // 255 and 90. The zero length pushed afterwards marks the end.
  for (size_t i = 0; i < bytes.size(); i += 255) {
    size_t n = std::min<size_t>(255, bytes.size() - i);
    blocks.push_back(std::uint8_t(n));
    blocks.insert(blocks.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
  }
  blocks.push_back(0);
  return blocks;
}

}  // namespace

Bytes BuildGifImageBlock(const GifFixture& fixture) {
  Bytes out;
  if (fixture.transparent) {
    // A graphic control extension with four data bytes: the transparency flag, a zero delay of two
    // bytes and the index. It has to stand before the image it applies to.
    const std::uint8_t gce[8] = {0x21, 0xF9, 4, 1, 0, 0, std::uint8_t(fixture.transparentIndex), 0};
    out.insert(out.end(), gce, gce + 8);
  }
  out.push_back(0x2C);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, fixture.width);
  PutWord(out, fixture.height);
  std::uint8_t packed = fixture.interlaced ? 0x40 : 0;
  if (fixture.localTable) packed |= std::uint8_t(0x80 | TableBits(fixture.palette.size() / 3));
  out.push_back(packed);
  if (fixture.localTable) PutTable(out, fixture.palette);
  int m = fixture.minCodeSize;
  if (m == 0) {
    // Four colours give 2 and 256 give 8. Two colours would give 1, but GIF requires at least 2.
    m = TableBits(fixture.palette.size() / 3) + 1;
    if (m < 2) m = 2;
  }
  out.push_back(std::uint8_t(m));
  // Rows in file order.
  std::vector<int> codes;
  std::vector<int> order;
  if (fixture.interlaced) {
    // The four passes take every 8th row from 0, every 8th from 4, every 4th from 2 and every 2nd
    // from 1, so each row is listed once.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int p = 0; p < 4; ++p)
      for (int y = start[p]; y < fixture.height; y += step[p]) order.push_back(y);
  } else {
    for (int y = 0; y < fixture.height; ++y) order.push_back(y);
  }
  for (int y : order)
    for (int x = 0; x < fixture.width; ++x) codes.push_back(fixture.pixels[size_t(y) * size_t(fixture.width) + size_t(x)]);
  Bytes data = EncodeLiterals(codes, m, fixture.clearEvery);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes BuildGif(const GifFixture& fixture) {
  Bytes out;
  const char* sig = fixture.version87 ? "GIF87a" : "GIF89a";
  out.insert(out.end(), sig, sig + 6);
  PutWord(out, fixture.width);
  PutWord(out, fixture.height);
  // A local table replaces the global one, so a reader that ignores local tables finds no colours.
  bool global = !fixture.localTable && !fixture.palette.empty();
  out.push_back(std::uint8_t(global ? (0x80 | 0x70 | TableBits(fixture.palette.size() / 3)) : 0x70));
  out.push_back(0);
  out.push_back(fixture.aspect);
  if (global) PutTable(out, fixture.palette);
  out.insert(out.end(), fixture.extraBeforeImage.begin(), fixture.extraBeforeImage.end());
  Bytes image = BuildGifImageBlock(fixture);
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), fixture.afterImage.begin(), fixture.afterImage.end());
  out.push_back(0x3B);
  return out;
}

void WritePngFixture(const std::string& path, const PngFixture& fixture) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, where the file is closed and the error becomes
  // an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("libpng failed");
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(fixture.width), png_uint_32(fixture.height), fixture.bitDepth, fixture.colorType,
               fixture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (size_t i = 0; i + 2 < fixture.palette.size(); i += 3)
    pal.push_back(png_color{fixture.palette[i], fixture.palette[i + 1], fixture.palette[i + 2]});
  // Palette and transparency must be set before png_write_info, which writes their chunks ahead of
  // the image data.
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (!fixture.trnsAlpha.empty())
    png_set_tRNS(png, info, const_cast<png_bytep>(fixture.trnsAlpha.data()), int(fixture.trnsAlpha.size()), nullptr);
  if (fixture.trnsGrey >= 0) {
    png_color_16 grey{};
    grey.gray = png_uint_16(fixture.trnsGrey);
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // The pointers borrow the fixture's rows. There must be one per picture row, each long enough
  // for the width, since libpng checks neither.
  for (const Bytes& r : fixture.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

void WriteJpegFixture(const std::string& path, int width, int height, int components, const Bytes& pixels) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, f);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // The defaults depend on in_color_space, so it is set before this call, and the quality after
  // it, because the defaults would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // next_scanline moves on with each written row, so it serves as loop counter and as row index
    // into the packed pixels.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(cinfo.next_scanline) * size_t(width * components));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::fclose(f);
}

}  // namespace image_test
