// Small picture files for the texture tests, written on the spot: BMP, PNG
// (through libpng), JPEG (through libjpeg) and GIF (uncompressed LZW codes).
// Pixels are given top row first, as a picture is looked at.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace imagefiles {

// Builds pictures whose every pixel is known, so that a reader's result can be compared with what
// went in. The BMP and GIF builders assemble their bytes in memory with Put16 and Put32, which
// append the low byte first, and WriteBytes stores the result; a test can alter the bytes in
// between. The PNG and JPEG writers let their libraries write straight to the file and return
// false if it cannot be opened. Apart from Bmp24, which fills in missing pixels, the pixel data
// must cover the whole picture.
inline void Put16(std::vector<unsigned char>& b, int v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

// Takes 64 bits so that a size can be computed without overflow, and writes the low four bytes. A
// negative value comes out in two's complement: -2 becomes FE FF FF FF.
inline void Put32(std::vector<unsigned char>& b, std::int64_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

inline bool WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return true;
}

// A 24-bit BMP of RGB pixels (top row first); height < 0 writes the field
// negative; fileSizeDelta changes the file-size field only.
inline std::vector<unsigned char> Bmp24(int w, int h, const std::vector<unsigned char>& rgb, int fileSizeDelta = 0)
{
    // Only the header keeps the sign of the height; the rows are counted without it and stored
    // bottom row first either way.
    const int rows = h < 0 ? -h : h;
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes, and (9 + 3) & ~3 gives
    // 12.
    const int pitch = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b{'B', 'M'};
    // The two headers take 14 + 40 = 54 bytes, so a 2 by 2 picture with a pitch of 8 gives 54 + 16
    // = 70.
    Put32(b, 54 + std::int64_t{pitch} * rows + fileSizeDelta);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    Put16(b, 1);
    Put16(b, 24);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    for (int y = rows - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
            // Pixels beyond the end of rgb become black, so a test can ask for a large picture
            // with little or no data.
            unsigned char r = i + 2 < rgb.size() ? rgb[i] : 0, g = i + 2 < rgb.size() ? rgb[i + 1] : 0,
                          bl = i + 2 < rgb.size() ? rgb[i + 2] : 0;
            // BMP stores blue first.
            b.push_back(bl);
            b.push_back(g);
            b.push_back(r);
        }
        for (int p = w * 3; p < pitch; ++p)
            b.push_back(0);
    }
    return b;
}

// An 8-bit palette BMP; indices top row first.
inline std::vector<unsigned char> Bmp8(int w, int h, const std::vector<unsigned char>& paletteRgb,
                                       const std::vector<unsigned char>& indices, int bits = 8)
{
    const int colors = static_cast<int>(paletteRgb.size() / 3);
    // Pixels per byte, so bits has to divide 8; with 4 bits there are two.
    const int perByte = 8 / bits;
    // Whole bytes first, then the padding: 5 pixels of 4 bits need 3 bytes, which makes a pitch of
    // 4.
    const int pitch = (((w + perByte - 1) / perByte) + 3) & ~3;
    std::vector<unsigned char> b{'B', 'M'};
    // Each palette entry takes four bytes in the file, so 4 colours put the pixels at 54 + 16 =
    // 70.
    const int offset = 54 + colors * 4;
    Put32(b, offset + pitch * h);
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, 40);
    Put32(b, w);
    Put32(b, h);
    Put16(b, 1);
    Put16(b, bits);
    for (int i = 0; i < 6; ++i)
        Put32(b, 0);
    for (int i = 0; i < colors; ++i) {
        b.push_back(paletteRgb[i * 3 + 2]);
        b.push_back(paletteRgb[i * 3 + 1]);
        b.push_back(paletteRgb[i * 3]);
        b.push_back(0);
    }
    // The leftmost pixel goes into the high bits: with 4 bits, x = 0 is shifted by 4 and x = 1 by
    // 0. An index must fit in the given bits, or it spills into its neighbour.
    for (int y = h - 1; y >= 0; --y) {
        std::vector<unsigned char> row(static_cast<std::size_t>(pitch), 0);
        for (int x = 0; x < w; ++x)
            row[x / perByte] |= static_cast<unsigned char>(indices[y * w + x] << (8 - bits * (x % perByte + 1)));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// A PNG; colorType a libpng colour type; pixels top row first with the
// type's channel count; palette and tRNS optional.
inline bool WritePng(const std::string& path, int w, int h, int colorType, int depth,
                     const std::vector<unsigned char>& pixels, const std::vector<unsigned char>& paletteRgb = {},
                     const std::vector<unsigned char>& trns = {})
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this branch has to release both the
    // structures and the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < paletteRgb.size(); i += 3)
        palette.push_back(png_color{paletteRgb[i], paletteRgb[i + 1], paletteRgb[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    // Asking libpng for the row size also covers packed pixels: 10 pixels of 1 bit take 2 bytes.
    // The pixels must hold h rows of this size.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < h; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + rowBytes * y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

inline bool WriteJpeg(const std::string& path, int w, int h, int components, const std::vector<unsigned char>& pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // The error handler has to be in place before the compressor is created. The standard one ends
    // the process on a fatal error, so there is no failure path below.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(w);
    info.image_height = static_cast<JDIMENSION>(h);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, which must be set before this call.
    jpeg_set_defaults(&info);
    // Even at quality 100 JPEG is lossy, so compare the pixels read back with a tolerance.
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < h; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<std::size_t>(y) * w * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
    return true;
}

// A GIF of indices (top row first) over a palette of 4 colours; every code
// follows a clear code, so the table never grows.
inline std::vector<unsigned char> Gif(int w, int h, const std::vector<unsigned char>& paletteRgb,
                                      const std::vector<unsigned char>& indices, int transparentIndex = -1,
                                      int paletteEntries = 4)
{
    std::vector<unsigned char> b{'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, w);
    Put16(b, h);
    // The low bits hold n for a table of 2^(n+1) colours: 0 gives 2 and 1 gives 4. Other values of
    // paletteEntries would not match this field.
    b.push_back(paletteEntries == 2 ? 0x80 : 0x81); // a global table of 2 or 4 entries
    b.push_back(0);
    b.push_back(0);
    for (int i = 0; i < paletteEntries * 3; ++i)
        b.push_back(i < static_cast<int>(paletteRgb.size()) ? paletteRgb[i] : 0);
    if (transparentIndex >= 0) {
        // A graphic control block of 4 bytes: the flag for transparency, a delay of zero in two
        // bytes, and the transparent index.
        b.insert(b.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<unsigned char>(transparentIndex), 0});
    }
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, w);
    Put16(b, h);
    b.push_back(0);
    b.push_back(2); // minimum code size: clear 4, end 5, 3-bit codes
    std::vector<unsigned char> data;
    unsigned long bits = 0;
    int count = 0;
    // Codes are packed from the low bit up. Clear (4), index 2 and clear again give 4 + 16 + 256 =
    // 276, or 0x114: the byte 0x14 goes out and one bit stays for the next code.
    auto emit = [&](unsigned code) {
        bits |= static_cast<unsigned long>(code) << count;
        count += 3;
        while (count >= 8) {
            data.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    // The constant clearing also keeps each code 3 bits wide, as emit assumes. Indices must be 0
    // to 3, since 4 and 5 are the control codes.
    for (unsigned char index : indices) {
        emit(4);
        emit(index);
    }
    emit(5);
    // The last bits rarely fill a byte; without this the end code could be lost.
    if (count > 0)
        data.push_back(static_cast<unsigned char>(bits));
    // GIF data comes in blocks of at most 255 bytes, each after its length: 300 bytes become 255
    // and 45. The zero length written after the loop ends the data.
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - i);
        b.push_back(static_cast<unsigned char>(n));
        b.insert(b.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

} // namespace imagefiles
