// The device library's texture objects, made through its graphics object as
// the engine makes them (no drawing): SFImage textures checked against their
// pixel count, pictures reduced to the maximum texture size, cube textures
// of six square faces of one size and the replacement of a cube face.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/core/kvo_image.h"
#include "engine/render/kvo_texture_data.h"
#include "tests/engine/render/test_application.h"

namespace {

struct TextureObjects : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(app.InitOffscreenGraphics()) << "the staged device library did not load";
        device = app.GetDevice();
        graphics = app.GetGraphics();
    }
    CKvoGraphics::Texture* Image(int w, int h, int components, std::size_t pixels)
    {
        auto* array = new CKvoPixelArray;
        for (std::size_t i = 0; i < pixels; ++i)
            array->push_back(0x102030);
        sKvoImage image(w, h, components, array);
        array->UnRef();
        return graphics->CreateImageTexture(device, &image, 0);
    }
    // A square or oblong picture in memory, every byte set.
    static CKvoTextureData* Picture(int w, int h)
    {
        auto* data = new CKvoTextureData(w, h, false, false, true);
        std::memset(data->GetPixelData(), 100, static_cast<std::size_t>(w) * h * 3);
        return data;
    }

    CTestApplication app;
    CKvoDevice* device = nullptr;
    CKvoGraphics* graphics = nullptr;
};

TEST_F(TextureObjects, SFImageTexturesNeedAPixelForEveryPlace)
{
    const struct {
        int w, h, components;
        std::size_t pixels;
        bool made;
    } cases[] = {{2, 2, 3, 4, true},  {2, 2, 3, 3, false}, {2, 2, 3, 0, false}, {0, 0, 3, 0, false},
                 {-1, 2, 3, 4, false}, {2, 2, 5, 4, false}, {2, 2, 1, 5, true}};
    for (const auto& c : cases) {
        CKvoGraphics::Texture* t = Image(c.w, c.h, c.components, c.pixels);
        EXPECT_EQ(t != nullptr, c.made) << c.w << "x" << c.h << "x" << c.components << " with " << c.pixels;
        if (t) {
            EXPECT_EQ(t->GetWidth(), c.w);
            EXPECT_EQ(t->IsGrayScale(), c.components < 3);
            t->UnRef();
        }
    }
}

TEST_F(TextureObjects, PicturesAreReducedToTheMaximumTextureSize)
{
    const int limit = device->MaxTextureSize();
    CKvoTextureData* big = Picture(limit * 2 + 10, limit / 2);
    CKvoGraphics::Texture* t = graphics->CreateTexture(device, big, 0, 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_LE(t->GetWidth(), limit);
    EXPECT_EQ(t->GetWidth(), (limit * 2 + 10) / 4);
    EXPECT_EQ(t->GetHeight(), limit / 8);
    t->UnRef();
    big->UnRef();
}

TEST_F(TextureObjects, CubesTakeSixSquareFacesOfOneSizeAndFacesOfThatSize)
{
    CKvoTextureData* square = Picture(4, 4);
    CKvoTextureData* other = Picture(8, 8);
    CKvoTextureData* oblong = Picture(4, 8);
    CKvoTextureData* six[6] = {square, square, square, square, square, square};
    CKvoGraphics::Texture* cube = graphics->CreateCubeTexture(device, six, 0, 0);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetWidth(), 4);
    for (CKvoTextureData* odd : {other, oblong}) {
        CKvoTextureData* faces[6] = {square, square, odd, square, square, square};
        EXPECT_EQ(graphics->CreateCubeTexture(device, faces, 0, 0), nullptr);
    }
    CKvoTextureData* five[6] = {square, square, square, square, square, nullptr};
    EXPECT_EQ(graphics->CreateCubeTexture(device, five, 0, 0), nullptr);

    // A face of the cube's size replaces its face; a face of another size,
    // a face index out of range or a plain texture as the cube do not.
    CKvoGraphics::Texture* same = graphics->CreateTexture(device, square, 0, 0, 0);
    CKvoGraphics::Texture* bigger = graphics->CreateTexture(device, other, 0, 0, 0);
    EXPECT_TRUE(graphics->SetCubeFace(device, cube, 3, same));
    EXPECT_FALSE(graphics->SetCubeFace(device, cube, 3, bigger));
    EXPECT_FALSE(graphics->SetCubeFace(device, cube, 6, same));
    EXPECT_FALSE(graphics->SetCubeFace(device, same, 0, same));
    for (CKvoRefObject* o : std::initializer_list<CKvoRefObject*>{cube, same, bigger, square, other, oblong})
        o->UnRef();
}

} // namespace
