// The studio's own GIF writer: a 256-colour palette built from the picture, a
// nearest-colour mapper and a GIF89a LZW encoder, for one-image and animated
// files.
//
// With transparency, palette index 0 (black) is the transparent colour; the
// mapper keeps that index for the pure black pixels (0, 0, 0) alone and maps
// every other pixel among the remaining entries, so near-black pixels stay
// visible, as in the PNG snapshots.
#include "studio/view/image_writers.h"
#include "studio/view/image_file_output.h"
#include "studio/scene/numeric.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Turns bottom-up blue-green-red pixel buffers into GIF data. BuildGifPalette samples the picture
// for its colours, EncodeFrame maps the rows to palette indices, and EncodePixel compresses these
// into codes that OutputCode packs into bits and FlushPacket writes as blocks. WriteGifFile runs
// the whole path in one call; an animation needs OpenAnimatedGif, then AddAnimatedGifFrame for
// each picture, then CloseAnimatedGif. A GifEncoder carries the compression state from pixel to
// pixel, and its GifImageParams hold the palette, which later frames share with the first.
constexpr int kHashSize = 5003;
constexpr int kGifMaxCodes = 4096;
constexpr int kMaxGifSide = 0xFFFF;

// The nearest palette entry of a colour: the smallest sum of absolute
// component differences, the lowest index among equals. The entries are kept
// in order of red (equal reds in index order); a search from the colour's red
// outwards stops once the red difference alone exceeds the best distance, and
// so finds the same entry as trying every one.
class GifNearestColour {
 public:
  // Keeps the palette pointer without copying, so the palette must outlive this object and stay
  // unchanged: the sorted order and the red values are taken from it once.
  GifNearestColour(const BYTE* palette, int colorCount, bool transparentBlack)
      : m_palette(palette), m_first(transparentBlack ? 1 : 0), m_transparentBlack(transparentBlack) {
    if (colorCount > 256) colorCount = 256;
    for (int i = m_first; i < colorCount; ++i) m_order[m_count++] = i;
    std::stable_sort(m_order, m_order + m_count, [palette](int a, int b) { return palette[a * 3] < palette[b * 3]; });
    for (int k = 0; k < m_count; ++k) m_reds[k] = palette[m_order[k] * 3];
  }

  int Find(int r, int g, int b) const {
    if (m_transparentBlack && r == 0 && g == 0 && b == 0) return 0;  // only pure black is transparent
    int best = m_first, bestDistance = 9999999;
    auto consider = [&](int k) {
      const BYTE* e = m_palette + m_order[k] * 3;
      int d = std::abs(r - e[0]) + std::abs(g - e[1]) + std::abs(b - e[2]);
      if (d < bestDistance || (d == bestDistance && m_order[k] < best)) {
        bestDistance = d;
        best = m_order[k];
      }
    };
    const int start = int(std::lower_bound(m_reds, m_reds + m_count, r) - m_reds);
    // The test is <= and not <, since an entry whose red alone equals the best distance can still
    // tie with a lower index. For red 100 and a best distance of 12, reds outside 88 to 112 are
    // not tried.
    for (int k = start; k < m_count && m_reds[k] - r <= bestDistance; ++k) consider(k);
    for (int k = start - 1; k >= 0 && r - m_reds[k] <= bestDistance; --k) consider(k);
    return best;
  }

  // Maps a row of blue, green, red pixels. The optional cache (kCacheSlots
  // entries, kept by the caller across rows) remembers colours already mapped.
  static constexpr size_t kCacheSlots = size_t(1) << 16;
  struct CacheSlot {
    std::uint32_t colour = 0;  // the colour with bit 24 set; 0 for an empty slot
    BYTE index = 0;
  };
  // A cache belongs to one palette and one transparentBlack setting; with another it would return
  // stale indices.
  void MapRow(const BYTE* sourceRow, BYTE* indexRow, int width, CacheSlot* cache) const {
    // Zero cannot equal a tagged colour, so even a first black pixel, 0x1000000, goes through the
    // lookup.
    std::uint32_t last = 0;
    int lastIndex = 0;
    for (int x = 0; x < width; ++x) {
      const int b = sourceRow[x * 3], g = sourceRow[x * 3 + 1], r = sourceRow[x * 3 + 2];
      const std::uint32_t colour = 0x1000000u | std::uint32_t(r << 16 | g << 8 | b);
      if (colour == last) {  // runs of one colour are common
        indexRow[x] = BYTE(lastIndex);
        continue;
      }
      int index;
      if (cache) {
        // The product wraps at 32 bits and its top 16 pick one of the 65536 slots. Colours that
        // share a slot overwrite each other, which costs a new search but gives no wrong index,
        // because the whole colour is compared.
        CacheSlot& slot = cache[(colour * 2654435761u) >> 16];
        if (slot.colour != colour) {
          slot.colour = colour;
          slot.index = BYTE(Find(r, g, b));
        }
        index = slot.index;
      } else {
        index = Find(r, g, b);
      }
      indexRow[x] = BYTE(index);
      last = colour;
      lastIndex = index;
    }
  }

 private:
  const BYTE* m_palette;
  int m_first;
  bool m_transparentBlack;
  int m_order[256] = {};
  int m_reds[256] = {};
  int m_count = 0;
};

void PutWord(CImageFileOutput* out, int v) {
  out->Put(v & 0xFF);
  out->Put((v >> 8) & 0xFF);
}

// packet[0] counts the data bytes behind it and is itself written as the block's length byte. An
// empty packet is skipped, because a zero length would end the image data.
void FlushPacket(GifEncoder* e) {
  if (e->packet[0] == 0) return;
  e->output->Write(e->packet, size_t(e->packet[0]) + 1);
  e->packet[0] = 0;
}

void PacketByte(GifEncoder* e, BYTE b) {
  e->packet[++e->packet[0]] = b;
  if (e->packet[0] == 255) FlushPacket(e);
}

// Codes are packed from the low bit up. At most 7 bits remain from the last call, so a 12-bit code
// fills no more than 19 bits of the accumulator.
void OutputCode(GifEncoder* e, int code) {
  e->accumulator |= DWORD(code) << e->accumulatedBits;
  e->accumulatedBits += e->codeWidth;
  while (e->accumulatedBits >= 8) {
    PacketByte(e, BYTE(e->accumulator & 0xFF));
    e->accumulator >>= 8;
    e->accumulatedBits -= 8;
  }
  // The width grows after the code is out, in step with the table a decoder builds. With 9 bits
  // the limit is 511, so once nextCode is 512 the following codes get 10 bits. At 12 bits the
  // limit is 4096, which nextCode does not exceed.
  if (e->nextCode > e->largestCode) {
    ++e->codeWidth;
    e->largestCode = e->codeWidth >= 12 ? kGifMaxCodes : (1 << e->codeWidth) - 1;
  }
}

void ClearHash(GifEncoder* e) {
  for (int i = 0; i < kHashSize; ++i) e->hashKeys[i] = -1;
}

// Pixels take the codes 0 to 255, so clear is 256, end is 257 and strings start at 258, which
// matches the minimum code size of 8 in the frame header.
void StartFrameData(GifEncoder* e) {
  e->codeWidth = e->initialCodeWidth;
  e->largestCode = (1 << e->codeWidth) - 1;
  e->clearCode = 256;
  e->endCode = 257;
  e->nextCode = 258;
  e->accumulator = 0;
  e->accumulatedBits = 0;
  e->packet[0] = 0;
  ClearHash(e);
  e->firstPixel = true;
  OutputCode(e, e->clearCode);
}

// prefix is the code of the string matched so far. While the table holds prefix plus c, nothing is
// written and the string grows; otherwise prefix goes out, the longer string gets a code and c
// starts the next one.
void EncodePixel(GifEncoder* e, int c) {
  if (e->firstPixel) {
    e->prefix = c;
    e->firstPixel = false;
    return;
  }
  // The sum is at most 255 * 16 + 4095 = 8175, so one subtraction brings it below 5003.
  int h = c * 16 + e->prefix;
  if (h >= kHashSize) h -= kHashSize;
  const std::int32_t key = e->prefix * 256 + c;
  if (e->hashKeys[h] == key) {
    e->prefix = e->hashCodes[h];
    return;
  }
  if (e->hashKeys[h] != -1) {
    // Each probe steps back by the same distance, wrapping round. 5003 is prime, so the steps
    // reach every slot, and at most 3838 are filled (codes 258 to 4095), so a free one is found.
    const int displacement = h == 0 ? 1 : kHashSize - h;
    do {
      h -= displacement;
      if (h < 0) h += kHashSize;
      if (e->hashKeys[h] == key) {
        e->prefix = e->hashCodes[h];
        return;
      }
    } while (e->hashKeys[h] != -1);
  }
  OutputCode(e, e->prefix);
  if (e->nextCode < kGifMaxCodes) {
    e->hashCodes[h] = std::uint16_t(e->nextCode++);
    e->hashKeys[h] = key;
  } else {
    // All codes are used up, so the table starts again. The clear code must still go out in the
    // old width, which the decoder expects; only then is the width reset.
    ClearHash(e);
    e->nextCode = 258;
    OutputCode(e, e->clearCode);
    e->codeWidth = e->initialCodeWidth;
    e->largestCode = (1 << e->codeWidth) - 1;
  }
  e->prefix = c;
}

void FinishFrameData(GifEncoder* e) {
  if (!e->firstPixel) OutputCode(e, e->prefix);
  OutputCode(e, e->endCode);
  if (e->accumulatedBits > 0) PacketByte(e, BYTE(e->accumulator & 0xFF));
  e->accumulator = 0;
  e->accumulatedBits = 0;
  FlushPacket(e);
}

void WriteFileHeader(GifEncoder* e) {
  CImageFileOutput* out = e->output;
  out->Write("GIF89a", 6);
  PutWord(out, e->width);
  PutWord(out, e->height);
  out->Put(0xF7);  // global table of 2^8 entries, colour resolution 7
  out->Put(0);     // background index
  out->Put(0);     // aspect
  out->Write(e->params->palette, 768);
  // Loop for ever.
  out->Put(0x21);
  out->Put(0xFF);
  out->Put(0x0B);
  out->Write("NETSCAPE2.0", 11);
  out->Put(0x03);
  out->Put(0x01);
  PutWord(out, 0xFFFF);
  out->Put(0x00);
}

void WriteFrameHeader(GifEncoder* e) {
  CImageFileOutput* out = e->output;
  const GifImageParams* p = e->params;
  out->Put(0x21);
  out->Put(0xF9);
  out->Put(0x04);
  out->Put(p->transparent ? 0x09 : 0x00);  // disposal 2 and the transparent flag
  // The fraction is cut off and the result limited to a word: 0.125 s gives 12, more than 655.35 s
  // gives 65535, and zero or less gives 0.
  double hundredths = p->delaySeconds * 100;
  int delay = hundredths > 0xFFFF ? 0xFFFF : (hundredths > 0 ? int(hundredths) : 0);
  PutWord(out, delay);
  out->Put(0);  // transparent index
  out->Put(0);
  out->Put(0x2C);
  PutWord(out, 0);
  PutWord(out, 0);
  PutWord(out, e->width);
  PutWord(out, e->height);
  out->Put(0x00);  // no local table, not interlaced
  out->Put(8);     // LZW minimum code size
}

// Maps and encodes the frame's rows, the picture's top row (the last buffer
// row) first, then the block terminator.
bool EncodeFrame(GifEncoder* e) {
  const GifImageParams* p = e->params;
  BYTE* indices = new (std::nothrow) BYTE[size_t(e->width)];
  auto* cache = new (std::nothrow) GifNearestColour::CacheSlot[GifNearestColour::kCacheSlots];
  if (!indices || !cache) {
    delete[] indices;
    delete[] cache;
    return false;
  }
  const GifNearestColour nearest(p->palette, p->colorCount, p->transparent != 0);
  StartFrameData(e);
  const size_t rowBytes = size_t(e->width) * 3;
  for (int y = e->height - 1; y >= 0; --y) {
    nearest.MapRow(p->pixels + size_t(y) * rowBytes, indices, e->width, cache);
    for (int x = 0; x < e->width; ++x) EncodePixel(e, indices[x]);
  }
  FinishFrameData(e);
  e->output->Put(0);
  delete[] indices;
  delete[] cache;
  return true;
}

// The encoder stores out and params without owning them: FreeEncoder releases the hash tables and
// the encoder, and the callers free the other two.
GifEncoder* CreateEncoder(CImageFileOutput* out, GifImageParams* params) {
  auto* e = new (std::nothrow) GifEncoder;
  if (!e) return nullptr;
  e->output = out;
  e->width = params->width;
  e->height = params->height;
  e->params = params;
  e->hashCodes = new (std::nothrow) std::uint16_t[kHashSize];
  e->hashKeys = new (std::nothrow) std::int32_t[kHashSize];
  if (!e->hashCodes || !e->hashKeys) {
    delete[] e->hashCodes;
    delete[] e->hashKeys;
    delete e;
    return nullptr;
  }
  return e;
}

void FreeEncoder(GifEncoder* e) {
  if (!e) return;
  delete[] e->hashCodes;
  delete[] e->hashKeys;
  delete e;
}

GifImageParams* CreateParams(int width, int height, double delay, BOOL transparent) {
  auto* p = new (std::nothrow) GifImageParams;
  if (!p) return nullptr;
  p->palette = new (std::nothrow) BYTE[768];
  if (!p->palette) {
    delete p;
    return nullptr;
  }
  p->width = width;
  p->height = height;
  p->colorCount = 256;
  p->delaySeconds = delay;
  p->transparent = transparent;
  return p;
}

void FreeParams(GifImageParams* p) {
  if (!p) return;
  delete[] p->palette;
  delete p;
}

bool ValidSize(int width, int height) { return width >= 1 && height >= 1 && width <= kMaxGifSide && height <= kMaxGifSide; }

}  // namespace

// Fills params.palette, which must hold 768 bytes. The first 27 entries are the mixes of three
// levels, so every colour has a rough match and index 0 is black, as transparency needs; the other
// 229 come from randomly picked pixels. Without pixels they stay black.
void BuildGifPalette(GifImageParams& params) {
  BYTE* pal = params.palette;
  std::memset(pal, 0, 768);
  static const BYTE kLevels[3] = {0, 127, 255};
  int count = 0;
  for (BYTE r : kLevels)
    for (BYTE g : kLevels)
      for (BYTE b : kLevels) {
        pal[count * 3] = r;
        pal[count * 3 + 1] = g;
        pal[count * 3 + 2] = b;
        ++count;
      }
  const double pixels = double(params.width) * double(params.height);
  if (!params.pixels || pixels < 1) return;
  int threshold = 100, attempts = 0, countAtCheck = count;
  while (count < 256) {
    // A pick is added only if it is at least threshold away from all entries. In a wholly black
    // picture nothing is added until the threshold has fallen through 50, 25, 12, 6, 3 and 1 to 0;
    // then no colour counts as close, so the loop ends even there.
    if (++attempts % 1000 == 0) {
      if (count - countAtCheck < 20) threshold /= 2;
      countAtCheck = count;
    }
    double pick = PseudoRandom() * params.width * params.height;
    long long index = (long long)pick;
    if (index < 0) index = 0;
    if (double(index) >= pixels) index = (long long)pixels - 1;
    const BYTE* px = params.pixels + size_t(index) * 3;  // blue, green, red
    const int r = px[2], g = px[1], b = px[0];
    bool close = false;
    for (int i = 0; i < count && !close; ++i)
      close = std::abs(r - pal[i * 3]) + std::abs(g - pal[i * 3 + 1]) + std::abs(b - pal[i * 3 + 2]) < threshold;
    if (!close) {
      pal[count * 3] = BYTE(r);
      pal[count * 3 + 1] = BYTE(g);
      pal[count * 3 + 2] = BYTE(b);
      ++count;
    }
  }
}

void MapRowToGifPalette(const BYTE* palette, const BYTE* sourceRow, BYTE* indexRow, int width, int colorCount,
                        bool transparentBlack) {
  GifNearestColour nearest(palette, colorCount, transparentBlack);
  nearest.MapRow(sourceRow, indexRow, width, nullptr);
}

bool WriteGifFile(const char* path, const BYTE* buffer, int width, int height, BOOL transparent) {
  if (!path || !buffer || !ValidSize(width, height)) return false;
  CImageFileOutput output;
  if (!output.Open(path)) return false;
  GifImageParams* params = CreateParams(width, height, 1.0, transparent);
  GifEncoder* e = params ? CreateEncoder(&output, params) : nullptr;
  bool ok = e != nullptr;
  if (ok) {
    params->pixels = buffer;
    // The pixels must be set first, as the palette is sampled from them, and the header then
    // writes the finished palette.
    BuildGifPalette(*params);
    WriteFileHeader(e);
    WriteFrameHeader(e);
    ok = EncodeFrame(e);
    output.Put(0x3B);
  }
  FreeEncoder(e);
  FreeParams(params);
  return ok && output.Commit();
}

// On success the returned encoder holds the output and the params, and CloseAnimatedGif frees them
// all. On failure everything made here is freed and null comes back.
GifEncoder* OpenAnimatedGif(int width, int height, double frameDelaySeconds, const char* path, BOOL transparent) {
  if (!path || !ValidSize(width, height)) return nullptr;
  auto* output = new CImageFileOutput;
  if (!output->Open(path)) {
    delete output;
    return nullptr;
  }
  GifImageParams* params = CreateParams(width, height, frameDelaySeconds, transparent);
  GifEncoder* e = params ? CreateEncoder(output, params) : nullptr;
  if (!e) {
    FreeParams(params);
    delete output;
    return nullptr;
  }
  return e;
}

bool AddAnimatedGifFrame(GifEncoder* context, const BYTE* frame) {
  if (!context || !frame) return false;
  GifImageParams* p = context->params;
  p->pixels = frame;
  // The colour table sits in the file header, so it is made once. Colours that first appear in
  // later frames get the nearest of its entries.
  if (p->framesWritten == 0) {
    BuildGifPalette(*p);
    WriteFileHeader(context);
  }
  WriteFrameHeader(context);
  if (!EncodeFrame(context)) return false;
  p->framesWritten++;
  return !context->output->Failed();
}

// The trailer byte must go in before Commit. The context is freed whatever Commit returns, so the
// caller must not use it again.
bool CloseAnimatedGif(GifEncoder* context) {
  if (!context) return false;
  CImageFileOutput* output = context->output;
  output->Put(0x3B);
  bool ok = output->Commit();
  FreeParams(context->params);
  FreeEncoder(context);
  delete output;
  return ok;
}
