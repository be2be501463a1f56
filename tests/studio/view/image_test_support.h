// Fixture builders of the image reader and writer tests: a temporary folder,
// GIF files assembled byte by byte (so that each test shows the structure it
// is about), and PNG and JPEG files written straight through libpng and
// libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace image_test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder below the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  std::string Path(const std::string& name) const { return m_path + "/" + name; }
  // The names of the files in the folder.
  std::vector<std::string> Files() const;

 private:
  std::string m_path;
};

void WriteFile(const std::string& path, const Bytes& data);
Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);

struct GifFixture {
  int width = 1, height = 1;
  Bytes palette;             // red, green, blue triples; its size picks the table size
  bool localTable = false;   // put the palette in the image descriptor instead
  bool interlaced = false;
  bool transparent = false;  // a graphic control extension with this index
  int transparentIndex = 0;
  bool version87 = false;
  std::uint8_t aspect = 0;
  int minCodeSize = 0;  // 0: from the palette size (at least 2)
  // Literal codes only; a clear code after every clearEvery codes (0: never,
  // so a long picture fills the decoder's table and goes on without a clear).
  int clearEvery = 0;
  std::vector<int> pixels;  // top row first
  Bytes extraBeforeImage;   // raw blocks put between the header and the image
  Bytes afterImage;         // raw bytes after the image (for example a second one)
};

// The file, ending with the trailer unless afterImage says otherwise.
Bytes BuildGif(const GifFixture& fixture);
// Only the image descriptor, its table and data (for a second frame).
Bytes BuildGifImageBlock(const GifFixture& fixture);

// PNG through libpng: rows are given top first as packed samples of the bit
// depth (16-bit samples big-endian).
struct PngFixture {
  int width = 1, height = 1;
  int colorType = 2;  // PNG_COLOR_TYPE_RGB
  int bitDepth = 8;
  bool interlaced = false;
  Bytes palette;  // triples, for colour type 3
  Bytes trnsAlpha;  // alpha per palette entry, for colour type 3
  int trnsGrey = -1;  // a transparent grey level, for colour type 0
  std::vector<Bytes> rows;
};
void WritePngFixture(const std::string& path, const PngFixture& fixture);

// JPEG through libjpeg at quality 95; pixels top row first, 1 or 3 components.
void WriteJpegFixture(const std::string& path, int width, int height, int components, const Bytes& pixels);

}  // namespace image_test
