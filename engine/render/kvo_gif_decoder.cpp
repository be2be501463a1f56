/*
 * Decodes the first image of a GIF into an indexed bitmap with bottom-up rows padded to 4 bytes
 * and a palette in blue, green, red, zero order. KvoDecodeGif loads a file and passes its bytes to
 * KvoDecodeGifBytes, which reads the header and color tables, skips extensions, has DecodeLzw
 * expand the indices and then packs them at 1, 4 or 8 bits. A single Reader carries the position
 * through these steps, so they must run in file order. The output record is filled in at the very
 * end and stays untouched on failure.
 */
#include "engine/render/kvo_gif_decoder.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/kvo_error.h"

namespace {

// One LZW code never stands for more than 4,096 pixels, so a picture larger
// than that many pixels a byte of data cannot be in the file.
constexpr std::size_t kPixelsPerByteLimit = 4096;

// A forward cursor over bytes it does not own, which have to outlive it. The position never passes
// the size, so Left cannot wrap around.
class Reader {
public:
    Reader(const unsigned char* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Has(std::size_t n) const { return m_pos + n <= m_size; }
    // Returns -1 at the end, which no real byte can equal, and then does not move.
    int Byte() { return m_pos < m_size ? m_data[m_pos++] : -1; }
    int Word()
    {
        // Low byte first: 0x40, 0x01 reads as 320. Either byte missing makes the whole word -1.
        int lo = Byte(), hi = Byte();
        return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
    }
    // All or nothing: a skip that does not fit leaves the position where it was.
    bool Skip(std::size_t n)
    {
        if (!Has(n))
            return false;
        m_pos += n;
        return true;
    }
    // Skips a run of data sub-blocks up to the terminator.
    bool SkipBlocks()
    {
        for (;;) {
            int n = Byte();
            if (n < 0)
                return false;
            if (n == 0)
                return true;
            if (!Skip(static_cast<std::size_t>(n)))
                return false;
        }
    }
    const unsigned char* Here() const { return m_data + m_pos; }
    std::size_t Left() const { return m_size - m_pos; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Reads red, green, blue triples into 4-byte entries with the order reversed. The length is
// checked once up front, so the Byte calls below cannot return -1. The palette must have room for
// count * 4 bytes.
bool ReadColorTable(Reader& in, int count, unsigned char* palette)
{
    if (!in.Has(static_cast<std::size_t>(count) * 3))
        return false;
    for (int i = 0; i < count; ++i) {
        palette[i * 4 + 2] = static_cast<unsigned char>(in.Byte());
        palette[i * 4 + 1] = static_cast<unsigned char>(in.Byte());
        palette[i * 4 + 0] = static_cast<unsigned char>(in.Byte());
        palette[i * 4 + 3] = 0;
    }
    return true;
}

// Decodes the image's LZW data into width x height indices, top row first;
// pixels the data does not reach stay 0.
bool DecodeLzw(Reader& in, int minCodeSize, std::vector<unsigned char>& out)
{
    // Also catches the -1 of a missing size byte, and keeps the shifts below in range.
    if (minCodeSize < 1 || minCodeSize > 8)
        return false;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    // Strings are stored as chains: each code holds its last pixel and the code of the string
    // before it. Codes below clear are single pixels and end a chain.
    std::vector<unsigned short> prefix(4096);
    std::vector<unsigned char> suffix(4096);
    // One more than the table size, because a full walk of 4096 entries is followed by the root
    // pixel.
    std::vector<unsigned char> stack(4097);
    for (int i = 0; i < clear; ++i) {
        prefix[static_cast<std::size_t>(i)] = 0xFFFF;
        suffix[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    }
    int codeSize = minCodeSize + 1;
    // The first free code comes after clear and end. For 8-bit pixels those are 256 and 257, so
    // strings start at 258 with 9-bit codes.
    int next = clear + 2;
    int previous = -1;
    unsigned char first = 0;
    unsigned long bits = 0;
    int bitCount = 0;
    std::size_t written = 0;
    const std::size_t total = out.size();
    bool ended = false;
    for (;;) {
        int blockSize = in.Byte();
        if (blockSize < 0)
            return written > 0; // a truncated file keeps what it gave
        if (blockSize == 0)
            return true;
        // A block cut off by the end of the data is shortened to what is left; the next length
        // read then fails and ends the decoding.
        if (!in.Has(static_cast<std::size_t>(blockSize)))
            blockSize = static_cast<int>(in.Left());
        const unsigned char* block = in.Here();
        in.Skip(static_cast<std::size_t>(blockSize));
        for (int b = 0; b < blockSize && !ended; ++b) {
            // Codes are packed from the low bit up and may straddle bytes and blocks, so the
            // leftover bits carry over. At most 11 are waiting here, so 32 bits are plenty.
            bits |= static_cast<unsigned long>(block[b]) << bitCount;
            bitCount += 8;
            while (bitCount >= codeSize && !ended) {
                int code = static_cast<int>(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                bitCount -= codeSize;
                // Forgets the strings by resetting next; the old entries can stay, since codes
                // above next are rejected.
                if (code == clear) {
                    codeSize = minCodeSize + 1;
                    next = clear + 2;
                    previous = -1;
                    continue;
                }
                if (code == end) {
                    ended = true;
                    break;
                }
                int depth = 0;
                int walk = code;
                // The first code after a clear must be a plain pixel and adds no string, as there
                // is no previous one to extend.
                if (previous < 0) {
                    if (code >= clear) // no string yet: a broken stream
                        return written > 0;
                    first = static_cast<unsigned char>(code);
                    stack[static_cast<std::size_t>(depth++)] = first;
                } else {
                    if (code > next || (code == next && next >= 4096))
                        return written > 0;
                    // The code may name the string that is about to be defined: the previous
                    // string plus its own first pixel. With 2-bit pixels, codes 4, 1, 6 mean
                    // clear, pixel 1, then string 6 = 1, 1, making three pixels of 1.
                    if (code == next) {
                        stack[static_cast<std::size_t>(depth++)] = first;
                        walk = previous;
                    }
                    while (walk >= clear && depth < 4096) {
                        stack[static_cast<std::size_t>(depth++)] = suffix[static_cast<std::size_t>(walk)];
                        walk = prefix[static_cast<std::size_t>(walk)];
                    }
                    if (walk >= clear)
                        return written > 0;
                    // The end of the chain is the string's first pixel, which also completes the
                    // new entry, so it must be known before the table is extended.
                    first = static_cast<unsigned char>(walk);
                    stack[static_cast<std::size_t>(depth++)] = first;
                    // A full table takes no more strings, and codes stay 12 bits wide until a
                    // clear arrives.
                    if (next < 4096) {
                        prefix[static_cast<std::size_t>(next)] = static_cast<unsigned short>(previous);
                        suffix[static_cast<std::size_t>(next)] = first;
                        ++next;
                        // Widens as soon as the next free code no longer fits: when next becomes
                        // 512, 9-bit codes turn into 10-bit ones.
                        if (next == (1 << codeSize) && codeSize < 12)
                            ++codeSize;
                    }
                }
                previous = code;
                // The walk collected the pixels last to first, so popping restores their order.
                // Pixels beyond the picture are dropped.
                while (depth > 0 && written < total)
                    out[written++] = stack[static_cast<std::size_t>(--depth)];
                if (written >= total)
                    ended = true;
            }
        }
        if (ended) {
            // Moves past the remaining blocks of the image; the result does not matter, as the
            // pixels are already complete.
            in.SkipBlocks();
            return true;
        }
    }
}

} // namespace

bool KvoDecodeGifBytes(const unsigned char* data, std::size_t size, sKvoGifImage* out)
{
    // 13 bytes are the 6-byte signature and the 7-byte screen descriptor, so the reads up to the
    // color table cannot fail. Matching four characters accepts both GIF87a and GIF89a.
    if (!data || !out || size < 13 || std::memcmp(data, "GIF8", 4) != 0)
        return false;
    Reader in(data, size);
    in.Skip(6);
    in.Word(); // logical screen size
    in.Word();
    int flags = in.Byte();
    in.Byte(); // background colour index
    in.Byte(); // aspect ratio
    unsigned char palette[256 * 4] = {};
    int paletteCount = 0;
    if (flags & 0x80) {
        // The low three bits give the table size: 0 means 2 colors, 7 means 256, which is as much
        // as the palette holds.
        paletteCount = 2 << (flags & 7);
        if (!ReadColorTable(in, paletteCount, palette))
            return false;
    }
    bool transparent = false;
    int transparentIndex = 0;
    for (;;) {
        int introducer = in.Byte();
        if (introducer < 0 || introducer == 0x3B)
            return false; // ended before an image
        if (introducer == 0x21) {
            int label = in.Byte();
            // Peeks at the graphic control block without consuming it, so SkipBlocks below still
            // finds its length byte. The six bytes are the length 4, flags, a two-byte delay, the
            // transparent index and the terminator.
            if (label == 0xF9 && in.Has(6) && in.Here()[0] == 4) {
                const unsigned char* gce = in.Here();
                transparent = (gce[1] & 1) != 0;
                transparentIndex = gce[4];
            }
            if (label < 0 || !in.SkipBlocks())
                return false;
            continue;
        }
        if (introducer != 0x2C)
            return false;
        break;
    }
    if (!in.Has(9))
        return false;
    in.Word(); // image position
    in.Word();
    const int width = in.Word();
    const int height = in.Word();
    const int imageFlags = in.Byte();
    if (width <= 0 || height <= 0)
        return false;
    const bool interlaced = (imageFlags & 0x40) != 0;
    // A local table overwrites the global one from entry 0 and replaces its count.
    if (imageFlags & 0x80) {
        paletteCount = 2 << (imageFlags & 7);
        if (!ReadColorTable(in, paletteCount, palette))
            return false;
    }
    const std::size_t pixelCount = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Checked before anything is allocated, so a tiny file cannot claim a huge picture: with 10
    // bytes left, at most 40960 pixels pass.
    if (pixelCount > in.Left() * kPixelsPerByteLimit)
        return false;
    const int minCodeSize = in.Byte();
    std::vector<unsigned char> indices(pixelCount, 0);
    if (!DecodeLzw(in, minCodeSize, indices))
        return false;

    // The packing holds every index the code size allows, so indices beyond
    // a short palette stay themselves.
    const int range = paletteCount > (1 << minCodeSize) ? paletteCount : (1 << minCodeSize);
    // There is no 2-bit format, so 4 colors already use 4 bits. A width of 5 then gives 2 pixels a
    // byte, 3 bytes a row and a stride of 4.
    const int bitsPerPixel = range <= 2 ? 1 : (range <= 16 ? 4 : 8);
    const int perByte = 8 / bitsPerPixel;
    const int rowBytes = (width + perByte - 1) / perByte;
    const int stride = (rowBytes + 3) & ~3;
    auto* block = static_cast<unsigned char*>(KvoAllocate(static_cast<std::size_t>(stride) * height));
    // Needed because the packing below ORs pixels into their bytes; it also clears the row
    // padding.
    std::memset(block, 0, static_cast<std::size_t>(stride) * height);
    // The picture row of each decoded row: in order, or, interlaced, every
    // eighth row from 0, every eighth from 4, every fourth from 2, then every
    // second from 1.
    std::vector<int> pictureRow(static_cast<std::size_t>(height));
    // The four passes name each row exactly once. For height 10 the order is 0, 8, 4, 2, 6, 1, 3,
    // 5, 7, 9.
    if (interlaced) {
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        int decoded = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (int r = kStart[pass]; r < height; r += kStep[pass])
                pictureRow[static_cast<std::size_t>(decoded++)] = r;
    } else {
        for (int y = 0; y < height; ++y)
            pictureRow[static_cast<std::size_t>(y)] = y;
    }
    for (int y = 0; y < height; ++y) {
        // The file's first row is the top one; stored rows go bottom up.
        const unsigned char* src = &indices[static_cast<std::size_t>(y) * width];
        // In that example decoded row 1 is picture row 8 and is stored as row 10 - 1 - 8 = 1.
        unsigned char* row = block + static_cast<std::size_t>(height - 1 - pictureRow[static_cast<std::size_t>(y)]) * stride;
        for (int x = 0; x < width; ++x) {
            unsigned v = src[x];
            if (perByte == 1) {
                row[x] = static_cast<unsigned char>(v);
            } else if (perByte == 2) {
                // The left pixel of a pair takes the high four bits; in the 1-bit case below, the
                // leftmost pixel likewise takes bit 7.
                row[x / 2] |= static_cast<unsigned char>((v & 0xF) << ((x & 1) ? 0 : 4));
            } else {
                row[x / 8] |= static_cast<unsigned char>((v & 1) << (7 - (x & 7)));
            }
        }
    }
    out->width = width;
    out->height = height;
    out->pixels = block;
    out->stride = stride;
    out->pixelsPerByte = perByte;
    std::memcpy(out->palette, palette, sizeof palette);
    // Stays 0 when the file has neither table; the palette entries are then all zero.
    out->paletteCount = paletteCount;
    out->transparent = transparent;
    out->transparentIndex = transparentIndex;
    // The same address as pixels. The block came from KvoAllocate and now belongs to the caller.
    out->block = block;
    return true;
}

// Reads the whole file in binary mode, then decodes from memory. An empty or unreadable file ends
// up with no bytes and is turned down by the size check.
bool KvoDecodeGif(const char* filename, sKvoGifImage* out)
{
    if (!filename || !out)
        return false;
    std::FILE* f = std::fopen(filename, "rb");
    if (!f)
        return false;
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return KvoDecodeGifBytes(bytes.data(), bytes.size(), out);
}
