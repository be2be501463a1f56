// The studio's own GIF87a/GIF89a decoder and the GIF texture reader.
//
// The whole file is read into memory and every structure it declares (screen
// descriptor, colour tables, extensions, image descriptor, data sub-blocks) is
// checked against its end, so a truncated or malformed file fails cleanly.
// Interlaced images are put back into row order. The LZW decoder follows the
// GIF variable-length code; once its table holds 4096 entries it keeps
// decoding with the full table until the encoder sends a clear code (a
// "deferred clear"). Only the rows and columns that the texture samples are
// stored, so a huge declared picture needs no more memory than its texture.
#include "studio/view/image_readers.h"
#include "studio/view/texture_sampling.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

using namespace zorv_images;

constexpr int kMaxCodes = 4096;

struct GifImage {
  int width = 0, height = 0;
  bool interlaced = false;
  bool transparent = false;
  int transparentIndex = 0;
  BYTE colorTable[256 * 3] = {};  // red, green, blue; entries beyond the file's table stay 0
  int minCodeSize = 0;
  std::vector<BYTE> data;  // the LZW data with the sub-block lengths removed
};

bool ReadWholeFile(const char* path, std::vector<BYTE>& out) {
  if (!path) return false;
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  bool ok = true;
  try {
    BYTE buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    ok = !std::ferror(f);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  std::fclose(f);
  return ok;
}

// Parses the file up to the first image and gathers that image's data.
bool ParseGif(const std::vector<BYTE>& file, GifImage& img) {
  const size_t size = file.size();
  const BYTE* d = file.data();
  if (size < 13 || std::memcmp(d, "GIF8", 4) != 0) return false;
  BYTE packed = d[10];
  if (d[12] != 0 && d[4] != '9') return false;  // GIF87a has no aspect ratio
  size_t pos = 13;
  if (packed & 0x80) {
    size_t entries = size_t(1) << ((packed & 7) + 1);
    if (pos + entries * 3 > size) return false;
    std::memcpy(img.colorTable, d + pos, entries * 3);
    pos += entries * 3;
  }
  for (;;) {
    if (pos >= size) return false;
    BYTE kind = d[pos++];
    if (kind == 0x21) {  // extension
      if (pos >= size) return false;
      BYTE label = d[pos++];
      bool first = true;
      for (;;) {
        if (pos >= size) return false;
        size_t len = d[pos++];
        if (len == 0) break;
        if (pos + len > size) return false;
        if (label == 0xF9 && first && len >= 4) {  // graphic control extension
          img.transparent = (d[pos] & 1) != 0;
          img.transparentIndex = d[pos + 3];
        }
        first = false;
        pos += len;
      }
    } else if (kind == 0x2C) {  // image descriptor
      if (pos + 9 > size) return false;
      img.width = d[pos + 4] | (d[pos + 5] << 8);
      img.height = d[pos + 6] | (d[pos + 7] << 8);
      BYTE ipacked = d[pos + 8];
      pos += 9;
      img.interlaced = (ipacked & 0x40) != 0;
      if (ipacked & 0x80) {  // a local colour table replaces the global one
        size_t entries = size_t(1) << ((ipacked & 7) + 1);
        if (pos + entries * 3 > size) return false;
        std::memset(img.colorTable, 0, sizeof img.colorTable);
        std::memcpy(img.colorTable, d + pos, entries * 3);
        pos += entries * 3;
      }
      if (img.width < 1 || img.height < 1) return false;
      if (pos >= size) return false;
      img.minCodeSize = d[pos++];
      if (img.minCodeSize < 1 || img.minCodeSize > 8) return false;
      for (;;) {
        if (pos >= size) return false;
        size_t len = d[pos++];
        if (len == 0) break;
        if (pos + len > size) return false;
        img.data.insert(img.data.end(), d + pos, d + pos + len);
        pos += len;
      }
      return true;  // only the first image is read
    } else {
      return false;  // a trailer before the first image, or an unknown block
    }
  }
}

// Gives the picture row (top row 0) of the k-th row in the file's row order.
class RowOrder {
 public:
  RowOrder(int height, bool interlaced) {
    m_rows.reserve(size_t(height));
    if (!interlaced) {
      for (int y = 0; y < height; ++y) m_rows.push_back(y);
      return;
    }
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < height; y += step[pass]) m_rows.push_back(y);
  }
  int operator[](int k) const { return m_rows[size_t(k)]; }

 private:
  std::vector<int> m_rows;
};

// Receives the decoded pixels in file order and keeps the sampled ones.
class IndexSink {
 public:
  IndexSink(const GifImage& img, const std::vector<int>& rowSlotOfPictureRow, const std::vector<int>& colSlots,
            int keptCols, BYTE* kept)
      : m_width(img.width),
        m_total(size_t(img.width) * size_t(img.height)),
        m_order(img.height, img.interlaced),
        m_rowSlots(rowSlotOfPictureRow),
        m_colSlots(colSlots),
        m_keptCols(keptCols),
        m_kept(kept) {
    StartRow();
  }
  bool Full() const { return m_count >= m_total; }
  void Put(int index) {
    if (m_count >= m_total) return;
    if (m_rowBase) {
      int slot = m_colSlots[size_t(m_x)];
      if (slot >= 0) m_rowBase[slot] = BYTE(index);
    }
    ++m_count;
    if (++m_x == m_width) {
      m_x = 0;
      ++m_fileRow;
      if (m_count < m_total) StartRow();
    }
  }

 private:
  void StartRow() {
    int slot = m_rowSlots[size_t(m_order[m_fileRow])];
    m_rowBase = slot >= 0 ? m_kept + size_t(slot) * size_t(m_keptCols) : nullptr;
  }

  int m_width;
  size_t m_total;
  size_t m_count = 0;
  int m_x = 0, m_fileRow = 0;
  RowOrder m_order;
  const std::vector<int>& m_rowSlots;
  const std::vector<int>& m_colSlots;
  int m_keptCols;
  BYTE* m_kept;
  BYTE* m_rowBase = nullptr;
};

// Reads one code of the given width, least significant bit first; false at the
// end of the data.
class CodeReader {
 public:
  explicit CodeReader(const std::vector<BYTE>& data) : m_data(data), m_bits(data.size() * 8) {}
  bool Read(int width, int& code) {
    if (m_pos + size_t(width) > m_bits) return false;
    size_t byte = m_pos / 8;
    unsigned v = m_data[byte];
    if (byte + 1 < m_data.size()) v |= unsigned(m_data[byte + 1]) << 8;
    if (byte + 2 < m_data.size()) v |= unsigned(m_data[byte + 2]) << 16;
    code = int((v >> (m_pos % 8)) & ((1u << width) - 1));
    m_pos += size_t(width);
    return true;
  }

 private:
  const std::vector<BYTE>& m_data;
  size_t m_bits;
  size_t m_pos = 0;
};

// Decodes the LZW stream into the sink. Decoding ends at the end code, when
// every pixel has arrived, at the end of the data, or at a code that cannot
// occur in a sound stream; the pixels decoded so far count, the others keep
// index 0.
void DecodeLzw(const GifImage& img, IndexSink& sink) {
  const int m = img.minCodeSize;
  const int clearCode = 1 << m, endCode = clearCode + 1;
  int next = clearCode + 2, width = m + 1;
  std::vector<std::uint16_t> prefix(kMaxCodes);
  std::vector<BYTE> suffix(kMaxCodes), stack(kMaxCodes + 1);
  for (int i = 0; i < clearCode; ++i) suffix[size_t(i)] = BYTE(i);
  CodeReader reader(img.data);
  int prev = -1;
  BYTE prevFirst = 0;  // first pixel of the previous string
  int code;
  while (!sink.Full() && reader.Read(width, code)) {
    if (code == clearCode) {
      next = clearCode + 2;
      width = m + 1;
      prev = -1;
      continue;
    }
    if (code == endCode) break;
    if (prev < 0) {
      if (code > endCode) break;  // a string before any was defined
      sink.Put(code);
      prev = code;
      prevFirst = BYTE(code);
      continue;
    }
    int sp = 0;
    int c = code;
    if (code >= next) {
      if (code > next || next >= kMaxCodes) break;
      // Not yet in the table: the previous string plus its first pixel.
      stack[size_t(sp++)] = prevFirst;
      c = prev;
    }
    while (c > endCode) {
      stack[size_t(sp++)] = suffix[size_t(c)];
      c = prefix[size_t(c)];
    }
    stack[size_t(sp++)] = BYTE(c);
    BYTE first = BYTE(c);
    while (sp > 0) sink.Put(stack[size_t(--sp)]);
    if (next < kMaxCodes) {
      prefix[size_t(next)] = std::uint16_t(prev);
      suffix[size_t(next)] = first;
      ++next;
      if (next == (1 << width) && width < 12) ++width;
    }
    prev = code;
    prevFirst = first;
  }
}

}  // namespace

BYTE* ReadGifTexture(const char* path, int& textureWidth, int& textureHeight, int& imageWidth, int& imageHeight,
                     int& components, BOOL keepSize) {
  std::vector<BYTE> file;
  if (!ReadWholeFile(path, file)) return nullptr;
  GifImage img;
  if (!ParseGif(file, img)) return nullptr;
  file.clear();
  file.shrink_to_fit();

  const int tw = GifPngTextureSide(img.width, keepSize);
  const int th = GifPngTextureSide(img.height, keepSize);
  // Texture row y (bottom row 0) samples bitmap row trunc(y * fy), counted from
  // the bottom as well.
  std::vector<int> colSamples = PointSampleIndices(img.width, tw);
  std::vector<int> rowSamples = PointSampleIndices(img.height, th);
  int keptCols = 0, keptRows = 0;
  std::vector<int> colSlots = KeptSlots(colSamples, img.width, keptCols);
  std::vector<int> bottomRowSlots = KeptSlots(rowSamples, img.height, keptRows);
  std::vector<int> pictureRowSlots(size_t(img.height));
  for (int y = 0; y < img.height; ++y) pictureRowSlots[size_t(y)] = bottomRowSlots[size_t(img.height - 1 - y)];

  std::vector<BYTE> kept;
  try {
    kept.assign(size_t(keptCols) * size_t(keptRows), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  IndexSink sink(img, pictureRowSlots, colSlots, keptCols, kept.data());
  DecodeLzw(img, sink);

  const int comps = img.transparent ? 4 : 3;
  BYTE* out = AllocatePixels(size_t(tw) * size_t(th) * size_t(comps));
  if (!out) return nullptr;
  // The colour of every index, alpha included.
  BYTE colours[256][4];
  for (int i = 0; i < 256; ++i) {
    colours[i][0] = img.colorTable[i * 3];
    colours[i][1] = img.colorTable[i * 3 + 1];
    colours[i][2] = img.colorTable[i * 3 + 2];
    colours[i][3] = 255;
  }
  if (img.transparent) std::memset(colours[img.transparentIndex], 0, 4);
  std::vector<int> keptColumn(static_cast<size_t>(tw));
  for (int x = 0; x < tw; ++x) keptColumn[size_t(x)] = colSlots[size_t(colSamples[size_t(x)])];
  const int* column = keptColumn.data();
  const size_t outRowBytes = size_t(tw) * size_t(comps);
  int previousSlot = -1;
  for (int y = 0; y < th; ++y) {
    BYTE* dst = out + size_t(y) * outRowBytes;
    const int slot = bottomRowSlots[size_t(rowSamples[size_t(y)])];
    if (slot == previousSlot) {  // an enlarged picture repeats rows
      std::memcpy(dst, dst - outRowBytes, outRowBytes);
      continue;
    }
    previousSlot = slot;
    const BYTE* row = kept.data() + size_t(slot) * size_t(keptCols);
    for (int x = 0; x < tw; ++x, dst += comps) std::memcpy(dst, colours[row[column[x]]], size_t(comps));
  }
  textureWidth = tw;
  textureHeight = th;
  imageWidth = img.width;
  imageHeight = img.height;
  components = comps;
  return out;
}
