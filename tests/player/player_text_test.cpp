// Text drawn by zorvplayer off screen, read back from its PNG shots: the
// default viewpoint at distance 10, unlit white letters on black.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/player/run_player.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// Pixels per world unit at distance d: the default field of view (0.785)
// spans 2 d tan(0.3927) units over the image's height.
double PixelsPerUnit(double distance)
{
    return kHeight / (2 * distance * std::tan(0.785398 / 2));
}

struct sInk {
    int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1, count = 0;
    double Cx() const { return (x0 + x1) / 2.0; }
    double Cy() const { return (y0 + y1) / 2.0; }
    int Width() const { return x1 - x0 + 1; }
    int Height() const { return y1 - y0 + 1; }
};

// Runs the world's text through the player; the bright pixels' box in the
// image rows [top, bottom).
sInk Shoot(const std::string& tag, const std::string& world, int top = 0, int bottom = kHeight)
{
    const std::string dir = ::testing::TempDir();
    const std::string stem = dir + "player_text_" + tag + "_" + std::to_string(::getpid());
    // A visibility limit gives the far clip plane room behind flat text,
    // which would otherwise be the farthest thing of the world itself.
    std::ofstream(stem + ".x3dv") << "#X3D V3.2 utf8\nPROFILE Immersive\nCOMPONENT Layout:2\n"
                                  << "NavigationInfo { visibilityLimit 1000 }\n"
                                  << world;
    std::filesystem::remove(stem + ".png");
    const sRun run = RunPlayer({"--headless", "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                "--frames", "3", "--shot", stem + ".png", stem + ".x3dv"},
                               stem + "_err.txt");
    sInk ink;
    EXPECT_EQ(run.status, 0) << tag << ": " << run.err;
    QImage image(QString::fromStdString(stem + ".png"));
    EXPECT_EQ(image.width(), kWidth) << tag;
    if (image.width() != kWidth)
        return ink;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < 3 * 128)
                continue;
            ++ink.count;
            ink.x0 = std::min(ink.x0, x);
            ink.x1 = std::max(ink.x1, x);
            ink.y0 = std::min(ink.y0, y);
            ink.y1 = std::max(ink.y1, y);
        }
    std::filesystem::remove(stem + ".png");
    std::filesystem::remove(stem + ".x3dv");
    std::filesystem::remove(stem + "_err.txt");
    return ink;
}

std::string CentredText(const char* string, double size)
{
    return "Shape { geometry Text { string [\"" + std::string(string) +
           "\"] fontStyle FontStyle { justify [\"MIDDLE\", \"MIDDLE\"] size " + std::to_string(size) + " } } }\n";
}

} // namespace

// "IH" centred in both directions sits on the image's centre, about a unit
// high (its capitals are most of the line's height); size 2 doubles it.
TEST(PlayerText, CentredTextAndItsSize)
{
    const double unit = PixelsPerUnit(10);
    const sInk one = Shoot("ih1", CentredText("IH", 1));
    const sInk two = Shoot("ih2", CentredText("IH", 2));
    ASSERT_GT(one.count, 50);
    EXPECT_NEAR(one.Cx(), kWidth / 2.0, 3);
    // The block's middle is the image's: the capitals stand on the
    // baseline half a size below it, their tops a little above it.
    EXPECT_NEAR(one.Cy(), kHeight / 2.0, 0.35 * unit);
    EXPECT_GT(one.Height(), 0.45 * unit);
    EXPECT_LT(one.Height(), 1.1 * unit);
    EXPECT_NEAR(static_cast<double>(two.Height()) / one.Height(), 2.0, 0.2);
    EXPECT_NEAR(static_cast<double>(two.Width()) / one.Width(), 2.0, 0.2);
    EXPECT_NEAR(two.Cx(), kWidth / 2.0, 3);
}

// Under TYPEWRITER, four narrow and four wide letters take the same room
// (the full stop after them ends at one place); under SANS they do not.
TEST(PlayerText, TypewriterLettersShareOneWidth)
{
    auto end = [](const char* family, const char* letters) {
        return Shoot(std::string(family) + "_" + letters,
                     "Shape { geometry Text { string [\"" + std::string(letters) +
                         ".\"] fontStyle FontStyle { family \"" + family + "\" size 1 } } }\n")
            .x1;
    };
    const int monoNarrow = end("TYPEWRITER", "iiii"), monoWide = end("TYPEWRITER", "WWWW");
    const int sansNarrow = end("SANS", "iiii"), sansWide = end("SANS", "WWWW");
    EXPECT_GT(monoNarrow, kWidth / 2);
    EXPECT_NEAR(monoNarrow, monoWide, 1);
    EXPECT_GT(sansWide - sansNarrow, 0.5 * PixelsPerUnit(10));
}

// Screen text (a 20-point ScreenFontStyle in a ScreenGroup) keeps its pixel
// size at any distance.
TEST(PlayerText, ScreenTextKeepsItsPixelSizeAtAnyDistance)
{
    auto at = [](const char* tag, double z) {
        return Shoot(tag, "Transform { translation 0 0 " + std::to_string(z) +
                              " children ScreenGroup { children Shape { geometry Text { string [\"HH\"] "
                              "fontStyle ScreenFontStyle { pointSize 20 } } } } }\n");
    };
    const sInk near5 = at("screen5", 5), far20 = at("screen20", -10);
    ASSERT_GT(near5.count, 20);
    ASSERT_GT(far20.count, 20);
    EXPECT_NEAR(near5.Height(), far20.Height(), 1);
    EXPECT_NEAR(near5.Width(), far20.Width(), 1);
    // 20 points are 26.7 pixels of character height, capitals about 19.
    EXPECT_GT(near5.Height(), 14);
    EXPECT_LT(near5.Height(), 27);
}
