// The texture data and its four readers over pictures written by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/kvo_error.h"
#include "engine/render/kvo_gif_decoder.h"
#include "engine/render/kvo_texture_data.h"
#include "image_files.h"
#include "test_application.h"

namespace {

namespace fs = std::filesystem;
using namespace imagefiles;

class TextureDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it has to be a writable copy and not a
        // pointer to the literal. Each test gets a fresh directory, which TearDown removes with
        // everything in it.
        char pattern[] = "/tmp/zorv-texdata-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Bytes(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        std::string p = Path(name);
        // EXPECT and not ASSERT: ASSERT returns without a value, which a function that returns a
        // string does not allow.
        EXPECT_TRUE(WriteBytes(p, bytes));
        return p;
    }

    std::string m_dir;
};

// Owns the pixels a reader returned and releases them at the end of its scope. The test sets c
// itself for the BMP and JPEG readers, which report no channel count and give 3 bytes per pixel.
struct Picture {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, c = 0;
    ~Picture() { KvoFree(pixels); }
    // Rows lie back to back without padding, and y counts from the bottom, because the readers
    // return the bottom row first.
    const unsigned char* At(int x, int y) const { return pixels + (static_cast<std::size_t>(y) * w + x) * c; }
};

// Red, green on top; blue, white at the bottom.
const std::vector<unsigned char> kQuadrants = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

TEST_F(TextureDataTest, BmpSizeLimitsAndRowOrder)
{
    struct Case {
        int w, h;
        bool read;
    } cases[] = {{500, 500, true}, {1000, 1000, false}, {2, -2, false}, {1001, 1, false}, {0, 5, false}};
    // 500 x 500 is read while 1001 x 1, with far fewer pixels, is refused, so the limit is not one
    // on the pixel count alone. A negative height is how a BMP marks rows stored top first; that
    // form is refused as well.
    for (const Case& c : cases) {
        // Sized with the absolute height, so that 2 x -2 still gets its 2 * 2 * 3 = 12 bytes.
        std::vector<unsigned char> rgb(static_cast<std::size_t>(c.w > 0 ? c.w : 0) * (c.h < 0 ? -c.h : c.h) * 3, 7);
        std::string p = Bytes("big.bmp", Bmp24(c.w, c.h, rgb));
        Picture pic;
        pic.pixels = ReadBmpImage(p.c_str(), &pic.w, &pic.h);
        pic.c = 3;
        EXPECT_EQ(pic.pixels != nullptr, c.read) << c.w << " x " << c.h;
    }
    Picture pic;
    pic.c = 3;
    pic.pixels = ReadBmpImage(Bytes("q.bmp", Bmp24(2, 2, kQuadrants)).c_str(), &pic.w, &pic.h);
    ASSERT_NE(pic.pixels, nullptr);
    // Row 0 is the bottom row, which starts with blue; (1, 1) is the top right pixel, green. The
    // channels come back in the order red, green, blue.
    EXPECT_EQ(std::vector<unsigned char>(pic.At(0, 0), pic.At(0, 0) + 3), (std::vector<unsigned char>{0, 0, 255}));
    EXPECT_EQ(std::vector<unsigned char>(pic.At(1, 1), pic.At(1, 1) + 3), (std::vector<unsigned char>{0, 255, 0}));
}

TEST_F(TextureDataTest, BmpRowsFollowTheBytesReadNotTheFileSizeField)
{
    // 3 x 2 pixels at 24 bits: rows of 9 bytes padded to 12. A file-size
    // field that claims more than the file has would lay rows out past it,
    // one that claims less must not shift the rows.
    const std::vector<unsigned char> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The amount by which the file-size field differs from the real size: correct, 4000 bytes too
    // many, 6 too few.
    for (int delta : {0, 4000, -6}) {
        Picture pic;
        pic.c = 3;
        pic.pixels = ReadBmpImage(Bytes("s.bmp", Bmp24(3, 2, rgb, delta)).c_str(), &pic.w, &pic.h);
        ASSERT_NE(pic.pixels, nullptr) << delta;
        // Bottom row first: the picture's second row.
        EXPECT_EQ(pic.At(0, 0)[0], 10) << delta;
        // The top row, which starts with 1, is compared only where the field does not claim less
        // than the file holds.
        if (delta >= 0)
            EXPECT_EQ(pic.At(0, 1)[0], 1) << delta;
    }
}

TEST_F(TextureDataTest, BmpPaletteDepthsAndRefusedDepths)
{
    const std::vector<unsigned char> palette = {0, 0, 0, 255, 0, 0};
    // The three pixels of a row share one byte at 1 bit, take two bytes at 4 bits and three at 8,
    // before padding. All depths must give the same picture: red, black, red above a black row.
    for (int bits : {1, 4, 8}) {
        Picture pic;
        pic.c = 3;
        pic.pixels = ReadBmpImage(Bytes("p.bmp", Bmp8(3, 2, palette, {1, 0, 1, 0, 0, 0}, bits)).c_str(), &pic.w, &pic.h);
        ASSERT_NE(pic.pixels, nullptr) << bits;
        EXPECT_EQ(pic.At(0, 1)[0], 255) << bits;
        EXPECT_EQ(pic.At(1, 1)[0], 0) << bits;
        EXPECT_EQ(pic.At(2, 1)[0], 255) << bits;
        EXPECT_EQ(pic.At(0, 0)[0], 0) << bits;
    }
    std::vector<unsigned char> bmp = Bmp24(2, 2, kQuadrants);
    for (int bits : {16, 32, 2, 0}) {
        // Offset 28 holds the low byte of the bit depth: 14 bytes of file header, then 14 into the
        // info header. The pixel data stays as it was, so the depth alone causes the refusal.
        bmp[28] = static_cast<unsigned char>(bits);
        int w = 0, h = 0;
        EXPECT_EQ(ReadBmpImage(Bytes("d.bmp", bmp).c_str(), &w, &h), nullptr) << bits;
    }
}

TEST_F(TextureDataTest, JpegGreyGivesThreeEqualChannelsBottomRowFirst)
{
    // 16 x 16: the top half white, the bottom half black.
    std::vector<unsigned char> grey(16 * 16);
    // The first 128 pixels are the upper 8 rows. The edge between white and black falls on a
    // border of JPEG's 8 x 8 blocks, so each block has a single colour.
    for (int i = 0; i < 16 * 16; ++i)
        grey[static_cast<std::size_t>(i)] = i < 128 ? 255 : 0;
    ASSERT_TRUE(WriteJpeg(Path("g.jpg"), 16, 16, 1, grey));
    Picture pic;
    pic.c = 3;
    pic.pixels = ReadJpegImage(Path("g.jpg").c_str(), &pic.w, &pic.h);
    ASSERT_NE(pic.pixels, nullptr);
    EXPECT_EQ(pic.w, 16);
    for (int i = 0; i < pic.w * pic.h; ++i) {
        ASSERT_EQ(pic.pixels[i * 3], pic.pixels[i * 3 + 1]);
        ASSERT_EQ(pic.pixels[i * 3], pic.pixels[i * 3 + 2]);
    }
    // JPEG is lossy, so the values are compared with a margin. Row 0 is the bottom row and
    // therefore black, row 15 the white top.
    EXPECT_LT(pic.At(3, 0)[0], 30);
    EXPECT_GT(pic.At(3, 15)[0], 225);
}

TEST_F(TextureDataTest, PngChannelsFromColourType)
{
    // The pixels and depth describe the file that is written, the last three fields the data that
    // is expected back. The rgb16 case stores 6 bytes per pixel and must come back with 3, one
    // byte per channel.
    struct Case {
        const char* name;
        int type, depth;
        std::vector<unsigned char> pixels, palette, trns;
        int bytes;
        bool alpha, grey;
    } cases[] = {
        {"palette-trns.png", PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 1, 0}, {10, 20, 30, 40, 50, 60}, {0}, 4, true, false},
        {"grey.png", PNG_COLOR_TYPE_GRAY, 8, {10, 20, 30, 40}, {}, {}, 1, false, true},
        {"rgb16.png", PNG_COLOR_TYPE_RGB, 16, std::vector<unsigned char>(2 * 2 * 6, 0x80), {}, {}, 3, false, false},
        {"grey-alpha.png", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, 2, true, true},
    };
    CTestApplication app;
    for (Case& c : cases) {
        ASSERT_TRUE(WritePng(Path(c.name), 2, 2, c.type, c.depth, c.pixels, c.palette, c.trns)) << c.name;
        // The application keeps the loaded data in its cache, so the test does not delete it.
        CKvoTextureData* data = CKvoTextureData::LoadTextureData(&app, Path(c.name).c_str(), eKvoTextureDataPng);
        ASSERT_NE(data, nullptr) << c.name;
        EXPECT_EQ(data->BytesPerPixel(), c.bytes) << c.name;
        EXPECT_EQ(data->HasAlpha(), c.alpha) << c.name;
        EXPECT_EQ(data->IsGrayScale(), c.grey) << c.name;
    }
    // The palette picture: index 0 transparent, bottom row (1, 0) first.
    CKvoTextureData* data = CKvoTextureData::LoadTextureData(&app, Path("palette-trns.png").c_str(), 2);
    // The transparency list has one entry, so index 0 gets alpha 0 and index 1 stays opaque at
    // 255. The bottom row holds the indices 1 and 0, which gives 40, 50, 60, 255 and then 10, 20,
    // 30, 0.
    const unsigned char* p = data->GetPixelData();
    EXPECT_EQ(std::vector<unsigned char>(p, p + 8), (std::vector<unsigned char>{40, 50, 60, 255, 10, 20, 30, 0}));
    data = CKvoTextureData::LoadTextureData(&app, Path("grey.png").c_str(), 2);
    // The grey values are 10, 20 on top and 30, 40 below, so 30 comes first.
    EXPECT_EQ(data->GetPixelData()[0], 30);
}

TEST_F(TextureDataTest, GifTransparencyPaletteAndRowOrder)
{
    const std::vector<unsigned char> palette = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    CTestApplication app;
    CKvoTextureData* data = CKvoTextureData::LoadTextureData(
        &app, Bytes("t.gif", Gif(2, 2, palette, {0, 1, 2, 3}, 0)).c_str(), eKvoTextureDataGif);
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->HasAlpha());
    ASSERT_EQ(data->BytesPerPixel(), 4);
    const unsigned char* p = data->GetPixelData();
    // Bottom row: green, blue; top row: transparent, red.
    EXPECT_EQ(std::vector<unsigned char>(p, p + 16),
              (std::vector<unsigned char>{0, 255, 0, 255, 0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255}));

    // A palette of 2 entries: indices 2 and 3 lie past it and are black.
    data = CKvoTextureData::LoadTextureData(&app, Bytes("short.gif", Gif(2, 1, {9, 9, 9, 200, 100, 50}, {1, 3}, -1, 2)).c_str(),
                                            eKvoTextureDataGif);
    ASSERT_NE(data, nullptr);
    // Without a transparent index there is no alpha channel, and a pixel takes 3 bytes instead of
    // 4.
    EXPECT_EQ(data->BytesPerPixel(), 3);
    p = data->GetPixelData();
    EXPECT_EQ(std::vector<unsigned char>(p, p + 6), (std::vector<unsigned char>{200, 100, 50, 0, 0, 0}));

    // An interlaced picture of five rows holds rows 0, 4, 2, 1, 3 in that
    // order and comes back in row order (index 0 transparent).
    std::vector<unsigned char> interlaced = Gif(1, 5, palette, {0, 1, 2, 1, 3}, 0);
    // Skips the signature (6), the screen descriptor (7), the colour table (12) and the graphic
    // control extension (8), then 9 bytes of the image descriptor to reach its flags. The bit 0x40
    // marks the picture as interlaced.
    interlaced[6 + 7 + 12 + 8 + 9] |= 0x40;
    data = CKvoTextureData::LoadTextureData(&app, Bytes("i.gif", interlaced).c_str(), 3);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->BytesPerPixel(), 4);
    p = data->GetPixelData();
    // Bottom up: red, blue, green, red, transparent.
    EXPECT_EQ(std::vector<unsigned char>(p, p + 20),
              (std::vector<unsigned char>{255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 0, 0, 0, 0}));

    // One that ends before its image gives none.
    std::vector<unsigned char> header = Gif(2, 2, palette, {0, 1, 2, 3});
    // 6 + 7 + 12 = 25: the file stops right after its colour table.
    header.resize(25);
    EXPECT_EQ(CKvoTextureData::LoadTextureData(&app, Bytes("h.gif", header).c_str(), 3), nullptr);
}

TEST_F(TextureDataTest, CacheIsKeyedByExactFileName)
{
    CTestApplication app;
    Bytes("a.gif", Gif(1, 1, {1, 2, 3}, {0}));
    // The same bytes under a name that differs only in case, so a shared entry could come only
    // from the name comparison.
    Bytes("A.gif", Gif(1, 1, {1, 2, 3}, {0}));
    CKvoTextureData* first = CKvoTextureData::LoadTextureData(&app, Path("a.gif").c_str(), 3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CKvoTextureData::LoadTextureData(&app, Path("a.gif").c_str(), 3), first);
    CKvoTextureData* other = CKvoTextureData::LoadTextureData(&app, Path("A.gif").c_str(), 3);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);
    EXPECT_EQ(app.GetCachedTextureData().size(), 2u);
    // A missing file and an unknown format give nothing and are not kept.
    EXPECT_EQ(CKvoTextureData::LoadTextureData(&app, Path("none.gif").c_str(), 3), nullptr);
    // The format 9 is unknown, yet the cached object comes back: the name is found in the cache
    // before the format matters. The next call has the same format and an uncached name, and gets
    // null.
    EXPECT_EQ(CKvoTextureData::LoadTextureData(&app, Path("a.gif").c_str() + 0, 9), first);
    EXPECT_EQ(CKvoTextureData::LoadTextureData(&app, Path("b.gif").c_str(), 9), nullptr);
    EXPECT_EQ(app.GetCachedTextureData().size(), 2u);
    app.FreeTextureData();
    EXPECT_TRUE(app.GetCachedTextureData().empty());
}

TEST_F(TextureDataTest, InMemoryPictureHasItsBuffer)
{
    CKvoTextureData data(3, 2, true, false, false);
    EXPECT_EQ(data.GetFormat(), eKvoTextureDataMemory);
    EXPECT_STREQ(data.GetFilename()->GetBuf(), "");
    EXPECT_TRUE(data.ImageValid());
    EXPECT_FALSE(data.IsMipmapped());
    EXPECT_EQ(data.BytesPerPixel(), 4);
    // Writes all 3 * 2 * 4 = 24 bytes, so that a memory checker would report a buffer that is too
    // short.
    std::memset(data.GetPixelData(), 1, 3 * 2 * 4);
}

// Every prefix of a valid file of each format reads without fault and gives
// a whole picture or none.
TEST_F(TextureDataTest, TruncatedFilesOfEveryFormat)
{
    std::vector<unsigned char> rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 37);
    ASSERT_TRUE(WritePng(Path("full.png"), 8, 8, PNG_COLOR_TYPE_RGB, 8, rgb));
    ASSERT_TRUE(WriteJpeg(Path("full.jpg"), 8, 8, 3, rgb));
    Bytes("full.bmp", Bmp24(8, 8, rgb));
    Bytes("full.gif", Gif(8, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, std::vector<unsigned char>(64, 2)));
    for (const char* ext : {"png", "jpg", "bmp", "gif"}) {
        std::vector<unsigned char> all;
        {
            std::FILE* f = std::fopen(Path(std::string("full.") + ext).c_str(), "rb");
            ASSERT_NE(f, nullptr);
            int ch;
            while ((ch = std::fgetc(f)) != EOF)
                all.push_back(static_cast<unsigned char>(ch));
            std::fclose(f);
        }
        // Cuts the file at each length from 0 to 63, then at 64, 71, 78 and so on, which keeps the
        // number of reads down. The complete file is not among them.
        for (std::size_t n = 0; n < all.size(); n += (n < 64 ? 1 : 7)) {
            std::string p = Bytes(std::string("cut.") + ext, std::vector<unsigned char>(all.begin(), all.begin() + static_cast<long>(n)));
            Picture pic;
            // The readers are called directly: LoadTextureData caches by file name, and the same
            // name is rewritten here for each cut.
            if (ext[0] == 'p')
                pic.pixels = ReadPngImage(p.c_str(), &pic.w, &pic.h, &pic.c);
            else if (ext[0] == 'j')
                pic.pixels = ReadJpegImage(p.c_str(), &pic.w, &pic.h);
            else if (ext[0] == 'b')
                pic.pixels = ReadBmpImage(p.c_str(), &pic.w, &pic.h);
            else
                pic.pixels = ReadGifImage(p.c_str(), &pic.w, &pic.h, &pic.c);
            // Null is a valid answer for a cut file. A picture that does come back must have the
            // full 8 x 8 size.
            if (pic.pixels) {
                EXPECT_EQ(pic.w, 8) << ext << " " << n;
                EXPECT_EQ(pic.h, 8) << ext << " " << n;
            }
        }
    }
}

TEST_F(TextureDataTest, HeadersAskingForHugePicturesAreRefused)
{
    // A GIF of 65535 x 65535 pixels in a few bytes.
    std::vector<unsigned char> gif = Gif(1, 1, {1, 2, 3}, {0});
    // The colour table takes 12 bytes, and 5 bytes into the image descriptor, after the separator
    // and the left and top positions, come width and height with two bytes each. No transparent
    // index is given here, so no extension of 8 bytes has to be skipped as in the interlaced case.
    const std::size_t descriptor = 6 + 7 + 12 + 5;
    gif[descriptor] = gif[descriptor + 1] = gif[descriptor + 2] = gif[descriptor + 3] = 0xFF;
    sKvoGifImage image;
    EXPECT_FALSE(KvoDecodeGifBytes(gif.data(), gif.size(), &image));
    // A refusal leaves no block behind that the caller would have to release.
    EXPECT_EQ(image.block, nullptr);
}

} // namespace
