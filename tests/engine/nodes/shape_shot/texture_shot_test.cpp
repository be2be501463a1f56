// Textured boxes drawn off screen (OSMesa through the device library, 400 x
// 400 pixels, default viewpoint): the front face shows a 2 x 2 picture's
// texels in their quadrants, the bottom row at the bottom, for every picture
// format and for a PixelTexture; texture transforms, lit materials and
// transparent texels. Background skies, grounds and panorama pictures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/kvo_string.h"
#include "engine/core/kvo_world.h"
#include "engine/loader/kvo_file_loader.h"
#include "engine/nodes/kvo_scene.h"
#include "engine/render/kvo_device.h"
#include "engine/render/kvo_update_visitor.h"
#include "tests/engine/render/image_files.h"
#include "tests/engine/render/test_application.h"
#include "world_shot.h"

namespace texture_shot {

namespace fs = std::filesystem;
using namespace imagefiles;

using world_shot::Draw;
using world_shot::ExpectNear;
using world_shot::Rgb;
using TexShot = world_shot::Shot;

std::string BoxWith(const std::string& texture, const std::string& extra = "", const std::string& material = "")
{
    return "#VRML V2.0 utf8\nShape { appearance Appearance { " + material + " texture " + texture + " " + extra +
           " } geometry Box {} }\n";
}

// The quadrants of the front face: top-left, top-right, bottom-left,
// bottom-right.
void ExpectQuadrants(const TexShot& s, Rgb tl, Rgb tr, Rgb bl, Rgb br, int tolerance, const std::string& what)
{
    const int c = 200, d = 26;
    ExpectNear(s.At(c - d, c - d), tl, tolerance, what + " top left");
    ExpectNear(s.At(c + d, c - d), tr, tolerance, what + " top right");
    ExpectNear(s.At(c - d, c + d), bl, tolerance, what + " bottom left");
    ExpectNear(s.At(c + d, c + d), br, tolerance, what + " bottom right");
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
// Top row red, green; bottom row blue, white (top row first).
const std::vector<unsigned char> kPicture = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

class TextureShot : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zorv-texshot-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    std::string Image(const std::string& path) const { return "ImageTexture { url \"" + path + "\" }"; }

    std::string m_dir;
};

TEST_F(TextureShot, EveryFormatShowsItsTexelsInTheirQuadrants)
{
    WritePng(Path("q.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, kPicture);
    WriteBytes(Path("q.bmp"), Bmp24(2, 2, kPicture));
    WriteBytes(Path("q.gif"), Gif(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {0, 1, 2, 3}));
    // JPEG: 16 x 16 in quadrants of whole blocks, read within its error.
    std::vector<unsigned char> big(16 * 16 * 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                big[(y * 16 + x) * 3 + k] = kPicture[((y / 8) * 2 + x / 8) * 3 + k];
    WriteJpeg(Path("q.JPG"), 16, 16, 3, big);
    const struct {
        std::string texture;
        int tolerance;
    } cases[] = {{Image(Path("q.png")), 40},
                 {Image(Path("q.bmp")), 40},
                 {Image(Path("q.gif")), 40},
                 {Image(Path("q.JPG")), 70},
                 // SFImage rows come bottom row first.
                 {"PixelTexture { image 2 2 3 0x0000FF 0xFFFFFF 0xFF0000 0x00FF00 }", 40}};
    for (const auto& c : cases) {
        TexShot shot;
        if (!Draw(BoxWith(c.texture), &shot))
            GTEST_SKIP() << "the device library does not draw here";
        ExpectQuadrants(shot, kRed, kGreen, kBlue, kWhite, c.tolerance, c.texture);
    }
}

TEST_F(TextureShot, TranslationByHalfSwapsLeftAndRight)
{
    WritePng(Path("q.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, kPicture);
    TexShot shot;
    if (!Draw(BoxWith(Image(Path("q.png")), "textureTransform TextureTransform { translation 0.5 0 }"), &shot))
        GTEST_SKIP() << "the device library does not draw here";
    ExpectQuadrants(shot, kGreen, kRed, kWhite, kBlue, 40, "translated");
}

TEST_F(TextureShot, LitBoxUsesTheTextureInPlaceOfTheDiffuseColour)
{
    WritePng(Path("q.png"), 2, 2, PNG_COLOR_TYPE_RGB, 8, kPicture);
    TexShot shot;
    if (!Draw(BoxWith(Image(Path("q.png")), "", "material Material { diffuseColor 1 0 0 }"), &shot))
        GTEST_SKIP() << "the device library does not draw here";
    // The headlight faces the front face: the white texel stays white,
    // not the material's red.
    const Rgb white = shot.At(226, 226);
    EXPECT_GT(white.g, 150);
    EXPECT_GT(white.b, 150);
    const Rgb green = shot.At(226, 174);
    EXPECT_GT(green.g, 150);
}

TEST_F(TextureShot, TransparentGifTexelsShowTheBackground)
{
    WriteBytes(Path("t.gif"), Gif(2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, {0, 1, 2, 3}, 0));
    TexShot shot;
    if (!Draw("#VRML V2.0 utf8\nBackground { skyColor 1 1 0 }\n" + BoxWith(Image(Path("t.gif"))), &shot))
        GTEST_SKIP() << "the device library does not draw here";
    ExpectNear(shot.At(174, 174), Rgb{255, 255, 0}, 60, "transparent texel");
    ExpectNear(shot.At(226, 174), kGreen, 40, "opaque texel");
}

TEST_F(TextureShot, AMissingPictureDrawsTheShapeUntextured)
{
    TexShot shot;
    if (!Draw(BoxWith(Image(Path("missing.png")), "", "material Material { emissiveColor 0 0 1 diffuseColor 0 0 0 }"),
              &shot))
        GTEST_SKIP() << "the device library does not draw here";
    ExpectQuadrants(shot, kBlue, kBlue, kBlue, kBlue, 40, "untextured");
    ExpectNear(shot.At(5, 5), kBlack, 10, "background");
}

} // namespace texture_shot

namespace texture_shot {

TEST_F(TextureShot, RedModulatedThenGreenAddedDrawsYellow)
{
    WritePng(Path("red.png"), 1, 1, PNG_COLOR_TYPE_RGB, 8, {255, 0, 0});
    WritePng(Path("green.png"), 1, 1, PNG_COLOR_TYPE_RGB, 8, {0, 255, 0});
    TexShot shot;
    if (!Draw(BoxWith("MultiTexture { texture [ " + Image(Path("red.png")) + " " + Image(Path("green.png")) +
                      " ] mode [ \"MODULATE\" \"ADD\" ] }"),
              &shot))
        GTEST_SKIP() << "the device library does not draw here";
    ExpectQuadrants(shot, Rgb{255, 255, 0}, Rgb{255, 255, 0}, Rgb{255, 255, 0}, Rgb{255, 255, 0}, 40, "yellow");
}

} // namespace texture_shot

namespace texture_shot {

TEST_F(TextureShot, AFrontPanoramaFillsTheDefaultViewUpright)
{
    // 4 x 4 in quadrants (top row first): the default view sees the middle
    // of the front face, so every corner of the frame lies in one quadrant.
    std::vector<unsigned char> pixels(4 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 3; ++k)
                pixels[(y * 4 + x) * 3 + k] = kPicture[((y / 2) * 2 + x / 2) * 3 + k];
    WritePng(Path("front.png"), 4, 4, PNG_COLOR_TYPE_RGB, 8, pixels);
    TexShot shot;
    if (!Draw("#VRML V2.0 utf8\nBackground { skyColor 1 1 0 frontUrl \"" + Path("front.png") + "\" }\n", &shot, 320,
              240))
        GTEST_SKIP() << "the device library does not draw here";
    const int dx = 20, dy = 20;
    ExpectNear(shot.At(dx, dy), kRed, 40, "top left");
    ExpectNear(shot.At(319 - dx, dy), kGreen, 40, "top right");
    ExpectNear(shot.At(dx, 239 - dy), kBlue, 40, "bottom left");
    ExpectNear(shot.At(319 - dx, 239 - dy), kWhite, 40, "bottom right");
}

TEST_F(TextureShot, TheFrameEdgesShowTheSkyAndGroundColoursAt67AndAHalfDegrees)
{
    // The default field of view is pi/4: the top row looks 67.5 degrees
    // from the zenith, the bottom row 67.5 degrees from the nadir, three
    // quarters of the way to the last angle (90 degrees).
    TexShot shot;
    if (!Draw("#VRML V2.0 utf8\nBackground { skyColor [ 0 0 0, 0 0 1 ] skyAngle 1.5707963 "
              "groundColor [ 1 0 0, 0 0 0 ] groundAngle 1.5707963 }\n",
              &shot, 320, 240))
        GTEST_SKIP() << "the device library does not draw here";
    ExpectNear(shot.At(160, 0), Rgb{0, 0, 191}, 16, "top");
    ExpectNear(shot.At(160, 239), Rgb{64, 0, 0}, 16, "bottom");
}

} // namespace texture_shot

namespace texture_shot {

TEST_F(TextureShot, ACubeMapOnAMirrorFacingTheViewerShowsItsBackFace)
{
    // Six faces of six colours; a 9 x 9 grid facing the default viewpoint
    // reflects the view back towards +z, where the back face lies.
    const struct {
        const char* face;
        Rgb colour;
    } faces[] = {{"right", {255, 0, 0}},     {"left", {0, 255, 0}},    {"top", {0, 0, 255}},
                 {"bottom", {255, 255, 0}}, {"front", {255, 0, 255}}, {"back", {0, 255, 255}}};
    std::string cube = "ComposedCubeMapTexture { ";
    for (const auto& f : faces) {
        const std::string path = Path(std::string(f.face) + ".png");
        std::vector<unsigned char> rgb;
        for (int i = 0; i < 4; ++i)
            rgb.insert(rgb.end(), {static_cast<unsigned char>(f.colour.r), static_cast<unsigned char>(f.colour.g),
                                   static_cast<unsigned char>(f.colour.b)});
        WritePng(path, 2, 2, PNG_COLOR_TYPE_RGB, 8, rgb);
        cube += std::string(f.face) + " " + Image(path) + " ";
    }
    cube += "}";
    std::string points, faceIndex;
    const int n = 9;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            points += std::to_string(-1 + 2.0 * i / (n - 1)) + " " + std::to_string(-1 + 2.0 * j / (n - 1)) + " 0, ";
    for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
            const int a = j * n + i;
            faceIndex += std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(a + n + 1) + " " +
                         std::to_string(a + n) + " -1 ";
        }
    const std::string world =
        "#VRML V2.0 utf8\nNavigationInfo { headlight FALSE }\nShape { appearance Appearance { material Material { "
        "emissiveColor 1 1 1 } texture " +
        cube + " } geometry IndexedFaceSet { coord Coordinate { point [ " + points + " ] } coordIndex [ " + faceIndex +
        " ] texCoord MultiTextureCoordinate { texCoord TextureCoordinateGenerator { mode "
        "\"CAMERASPACEREFLECTIONVECTOR\" } } } }\n";
    TexShot shot;
    if (!Draw(world, &shot))
        GTEST_SKIP() << "the device library does not draw here";
    ExpectNear(shot.At(200, 200), Rgb{0, 255, 255}, 40, "the mirror's middle");
    ExpectNear(shot.At(5, 5), kBlack, 10, "the background");
}

} // namespace texture_shot
