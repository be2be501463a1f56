// The four picture readers of the texture data. Each one refuses a picture
// larger than its file could encode, so that a few header bytes cannot ask
// for gigabytes, and hands on no pixel it did not set.
#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "engine/core/kvo_error.h"
#include "engine/render/kvo_gif_decoder.h"
#include "engine/render/kvo_texture_data.h"

namespace {

// Owns the open file for the length of a reader, so that each early return closes it. A null name
// or a failed open leaves f null, which the readers test before any other use.
struct File {
    std::FILE* f;
    explicit File(const char* name) : f(name ? std::fopen(name, "rb") : nullptr) {}
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    // Finds the size by seeking to the end, then puts the read position back, so it can be called
    // before the decoding library starts reading. It needs an open file. A failed seek gives -1,
    // which the callers refuse together with an empty file.
    long Size()
    {
        long here = std::ftell(f);
        if (std::fseek(f, 0, SEEK_END) != 0)
            return -1;
        long size = std::ftell(f);
        std::fseek(f, here, SEEK_SET);
        return size;
    }
};

// Each byte is widened to unsigned before its shift, because a top byte of 128 or more shifted by
// 24 would overflow an int. The bytes 36 00 01 00 (hex) give 0x00010036, which is 65590.
std::int32_t Le32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

int Le16(const unsigned char* p)
{
    return p[0] | (p[1] << 8);
}

// A request for zero bytes becomes one byte. The readers hand this block to their caller, and it
// is released with KvoFree.
unsigned char* Allocate(std::size_t bytes)
{
    return static_cast<unsigned char*>(KvoAllocate(bytes ? bytes : 1));
}

} // namespace

// Gives 3 bytes per pixel in the order red, green, blue, with the rows in the order the file
// stores them. The width and height are written only on success; on failure the result is null and
// they stay untouched.
unsigned char* ReadBmpImage(const char* filename, int* width, int* height)
{
    File file(filename);
    if (!file.f)
        return nullptr;
    unsigned char header[54];
    if (std::fread(header, 1, sizeof header, file.f) != sizeof header)
        return nullptr;
    // Both words are taken as unsigned and held in 64 bits, so a value of 2^31 or more stays
    // positive and the subtraction for dataBytes cannot wrap.
    const std::int64_t fileSize = static_cast<std::uint32_t>(Le32(header + 2));
    const std::int64_t offset = static_cast<std::uint32_t>(Le32(header + 10));
    const std::int32_t w = Le32(header + 18);
    const std::int32_t h = Le32(header + 22);
    const int bits = Le16(header + 28);
    // Limits the output to 1000 x 1000 x 3 = 3,000,000 bytes before anything is allocated. A
    // negative height, which BMP uses for top-down rows, is refused here as well.
    if (w < 1 || w > 1000 || h < 1 || h > 1000)
        return nullptr;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return nullptr;
    unsigned char palette[256 * 4] = {};
    if (bits < 9) {
        // The palette is what lies between the headers and the pixel data;
        // only the table's size of it is read (the offset is the file's
        // word and may be anything).
        const std::int64_t paletteBytes = offset - 54;
        // A 4-bit picture has a table of 16 x 4 = 64 bytes. With an offset of 118 all 64 are read;
        // with an offset of 70 only 16 are, and the remaining entries stay black from the zeroed
        // array.
        const std::int64_t tableBytes = (std::int64_t{1} << bits) * 4;
        const std::int64_t wanted = std::min(paletteBytes > 0 ? paletteBytes : 0, tableBytes);
        if (wanted > 0 && std::fread(palette, 1, static_cast<std::size_t>(wanted), file.f) == 0)
            return nullptr;
    }
    // With an offset of 54 or less there is no seek and no palette was read, so the pixel data
    // starts right after the header.
    if (offset > 54 && std::fseek(file.f, static_cast<long>(offset), SEEK_SET) != 0)
        return nullptr;
    const std::int64_t dataBytes = fileSize - offset;
    if (dataBytes < 2 || dataBytes > 1000000)
        return nullptr;
    std::vector<unsigned char> data(static_cast<std::size_t>(dataBytes));
    // The file-size field is the file's word, not a fact: the rows are laid
    // out over the bytes actually read.
    const std::size_t got = std::fread(data.data(), 1, data.size(), file.f);
    if (got == 0)
        return nullptr;
    const std::int64_t read = static_cast<std::int64_t>(got);
    unsigned char* out = Allocate(static_cast<std::size_t>(w) * h * 3);
    std::int64_t at = 0;
    // Positions outside the bytes read give 0, so a short file yields black or palette entry 0 and
    // never reads beyond the vector.
    auto byteAt = [&](std::int64_t i) -> unsigned { return i >= 0 && i < read ? data[static_cast<std::size_t>(i)] : 0; };
    unsigned char* dst = out;
    if (bits == 24) {
        // The row padding is worked out from the bytes present instead of from the 4-byte rule.
        // For 3 x 2 pixels and 24 bytes read, (24 - 18) / 2 gives 3 padding bytes after each
        // 9-byte row.
        std::int64_t skip = (read - std::int64_t{h} * w * 3) / h;
        if (skip < 0)
            skip = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x, at += 3) {
                *dst++ = static_cast<unsigned char>(byteAt(at + 2));
                *dst++ = static_cast<unsigned char>(byteAt(at + 1));
                *dst++ = static_cast<unsigned char>(byteAt(at));
            }
            at += skip;
        }
    } else {
        const int perByte = 8 / bits;
        const std::int64_t rowBytes = (w + perByte - 1) / perByte;
        // The same padding, counted in pixels first because a byte holds several. At 4 bits, 5 x 2
        // pixels and 8 bytes read, (8 * 2 - 10) / (2 * 2) gives 1, which added to rowBytes 3 makes
        // the row 4 bytes long.
        std::int64_t skip = (read * perByte - std::int64_t{h} * w) / (std::int64_t{h} * perByte);
        if (skip < 0)
            skip = 0;
        const unsigned mask = (1u << bits) - 1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const unsigned byte = byteAt(at + x / perByte);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0; at 1 bit, x = 0 shifts by 7. The mask keeps the index below the
                // table's size.
                const int shift = 8 - bits * (x % perByte + 1);
                const unsigned index = (byte >> shift) & mask;
                *dst++ = palette[index * 4 + 2];
                *dst++ = palette[index * 4 + 1];
                *dst++ = palette[index * 4 + 0];
            }
            at += rowBytes + skip;
        }
    }
    *width = w;
    *height = h;
    return out;
}

namespace {

// The manager must stay the first member: JpegErrorExit gets a pointer to it from the library and
// casts that to the whole struct to reach the jump buffer.
struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// The library expects this handler not to return, and its default one ends the process. The jump
// goes back to the setjmp in ReadJpegImage, whose frame is still live at that point.
void JpegErrorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegError*>(info->err);
    (*info->err->output_message)(info);
    std::longjmp(error->jump, 1);
}

// The library's messages go nowhere: a bad picture is simply not shown.
void JpegSilent(j_common_ptr) {}

void JpegSilentLevel(j_common_ptr, int) {}

} // namespace

// Decodes to 3 bytes per pixel, repeating the value of a greyscale picture three times, and then
// turns the rows bottom first.
unsigned char* ReadJpegImage(const char* filename, int* width, int* height)
{
    File file(filename);
    if (!file.f)
        return nullptr;
    const long fileSize = file.Size();
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegSilent;
    error.manager.emit_message = JpegSilentLevel;
    // Kept outside the jump's reach: volatile so that it survives longjmp.
    unsigned char* volatile out = nullptr;
    // Set before the first library call that can fail. An error in any later call lands here,
    // where out is either still null or the block to release. The File object belongs to this same
    // frame, so its destructor still runs at the return.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        KvoFree(out);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.f);
    jpeg_read_header(&info, TRUE);
    // Every 8 x 8 block takes at least one bit of the file.
    const std::uint64_t blocks = ((std::uint64_t{info.image_width} + 7) / 8) * ((std::uint64_t{info.image_height} + 7) / 8);
    // A 1000 x 1000 picture has 125 x 125 = 15,625 blocks, so a file under 1,954 bytes is refused
    // before the pixel block is allocated.
    if (fileSize <= 0 || blocks > static_cast<std::uint64_t>(fileSize) * 8) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_start_decompress(&info);
    const int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
    const int components = info.output_components;
    // Only colour and greyscale output is handled below; four components, as in CMYK pictures, are
    // refused.
    if ((components != 3 && components != 1) || w <= 0 || h <= 0) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    out = Allocate(rowBytes * h);
    // Rows the data never reaches are grey.
    std::memset(out, 128, rowBytes * h);
    // The row buffer comes from the library's image pool, so it is released with the decompressor
    // and needs no cleanup of its own after a jump.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(w * components), 1);
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        if (jpeg_read_scanlines(&info, row, 1) != 1)
            break;
        unsigned char* dst = out + rowBytes * static_cast<std::size_t>(y);
        if (components == 3) {
            std::memcpy(dst, row[0], rowBytes);
        } else {
            for (int x = 0; x < w; ++x)
                dst[x * 3] = dst[x * 3 + 1] = dst[x * 3 + 2] = row[0][x];
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // The file's first row is the top one: the bottom row goes first.
    std::vector<unsigned char> swap(rowBytes);
    // Swaps the outer rows and works inwards. With 5 rows, 0 trades with 4 and 1 with 3, and row 2
    // stays where it is.
    for (int y = 0; y < h / 2; ++y) {
        unsigned char* a = out + rowBytes * y;
        unsigned char* b = out + rowBytes * (h - 1 - y);
        std::memcpy(swap.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, swap.data(), rowBytes);
    }
    *width = w;
    *height = h;
    return out;
}

namespace {

// An error handler of libpng must not return either. The jump goes to the setjmp in ReadPngImage.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

} // namespace

// Gives 1 to 4 bytes per pixel, as the file's channels require, with the bottom row first. The
// caller must use bytesPerPixel to step through the result.
unsigned char* ReadPngImage(const char* filename, int* width, int* height, int* bytesPerPixel)
{
    File file(filename);
    if (!file.f)
        return nullptr;
    const long fileSize = file.Size();
    // The library checks the version it was built with.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Assigned after the setjmp and read after a jump, so it has to be volatile here too.
    unsigned char* volatile out = nullptr;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        KvoFree(out);
        return nullptr;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Palette pictures become RGB, small grey depths become 8 bits, and a tRNS chunk becomes an
    // alpha channel. These requests must come before png_read_update_info, which applies them to
    // the row size read below.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_expand(png);
    // Channels of 16 bits are stripped to 8, so a pixel is 1 to 4 bytes.
    if (depth == 16)
        png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    // After the transformations a row must divide evenly into whole pixels. A 10-pixel RGB row is
    // 30 bytes and gives 3; a 16-bit one gives the same because its low bytes are stripped.
    if (w == 0 || h == 0 || rowBytes % w != 0 || rowBytes / w < 1 || rowBytes / w > 4 || w > 0x7FFFFFFF ||
        h > 0x7FFFFFFF) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    // Deflate never packs more than 1,032 bytes into one.
    if (fileSize <= 0 || static_cast<std::uint64_t>(rowBytes) * h > static_cast<std::uint64_t>(fileSize) * 1032) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    const int c = static_cast<int>(rowBytes / w);
    out = Allocate(rowBytes * h);
    // A file that ends early still hands on no unset byte.
    std::memset(out, 0, rowBytes * h);
    // The library writes through these pointers, so no second flip is needed: with h = 4, file row
    // 0 goes to output row 3 and file row 3 to output row 0.
    rows.resize(h);
    for (png_uint_32 i = 0; i < h; ++i)
        rows[i] = out + rowBytes * (h - 1 - i);
    png_read_image(png, rows.data());
    // Reads the chunks behind the pixels. An error here still takes the jump, which frees the
    // picture and returns null.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *bytesPerPixel = c;
    return out;
}

// Turns the decoder's packed indices into colours. The decoder already delivers the bottom row
// first, so the rows are copied in order.
unsigned char* ReadGifImage(const char* filename, int* width, int* height, int* bytesPerPixel)
{
    if (!filename)
        return nullptr;
    sKvoGifImage gif;
    if (!KvoDecodeGif(filename, &gif))
        return nullptr;
    const int c = gif.transparent ? 4 : 3;
    const int w = gif.width, h = gif.height;
    unsigned char* out = Allocate(static_cast<std::size_t>(w) * h * c);
    unsigned char* dst = out;
    for (int y = 0; y < h; ++y) {
        const unsigned char* row = gif.pixels + static_cast<std::size_t>(y) * gif.stride;
        for (int x = 0; x < w; ++x) {
            int index;
            // With 1-bit indices, x = 10 is bit 5 of byte 1. With 4-bit indices, x = 5 is the low
            // half of byte 2.
            if (gif.pixelsPerByte == 8)
                index = (row[x / 8] >> (7 - (x & 7))) & 1;
            else if (gif.pixelsPerByte == 2)
                index = (x & 1) ? row[x / 2] & 0xF : row[x / 2] >> 4;
            else
                index = row[x];
            // The fourth byte exists only when gif.transparent is set, since that is what makes c
            // 4; the test order keeps this write inside the pixel.
            if (gif.transparent && index == gif.transparentIndex) {
                dst[0] = dst[1] = dst[2] = dst[3] = 0;
            } else {
                // Indices past the palette are black.
                const bool known = index < gif.paletteCount;
                // The palette stores blue first, so offsets 2, 1, 0 give red, green, blue.
                dst[0] = known ? gif.palette[index * 4 + 2] : 0;
                dst[1] = known ? gif.palette[index * 4 + 1] : 0;
                dst[2] = known ? gif.palette[index * 4 + 0] : 0;
                if (c == 4)
                    dst[3] = 255;
            }
            dst += c;
        }
    }
    // The pixels lie inside this block, so it can go only after the last row is converted.
    KvoFree(gif.block);
    *width = w;
    *height = h;
    *bytesPerPixel = c;
    return out;
}
