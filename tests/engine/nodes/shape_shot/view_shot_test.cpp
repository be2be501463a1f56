// Viewpoints and lights drawn off screen (OSMesa through the device
// library, 400 x 400 pixels): a narrower field of view widens the image, a
// DirectionalLight lights only its siblings' subtree, PointLights and
// SpotLights light the world within their reach.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "world_shot.h"

namespace view_shot {

using world_shot::Draw;
using world_shot::Rgb;
using world_shot::Shot;

int Brightness(Rgb c)
{
    return c.r + c.g + c.b;
}

// The run of lit pixels across the middle row.
int LitWidth(const Shot& s)
{
    int lit = 0;
    for (int x = 0; x < s.w; ++x)
        if (Brightness(s.At(x, s.h / 2)) > 300)
            ++lit;
    return lit;
}

TEST(ViewShot, FieldOfViewPointFourWidensTheImageByTheTangentRatio)
{
    const std::string box = "Shape { appearance Appearance { material Material { emissiveColor 1 1 1 } } "
                            "geometry Box {} }\n";
    Shot wide, narrow;
    if (!Draw("#VRML V2.0 utf8\n" + box, &wide) ||
        !Draw("#VRML V2.0 utf8\nViewpoint { fieldOfView 0.4 }\n" + box, &narrow))
        GTEST_SKIP() << "the device library does not draw here";
    const int a = LitWidth(wide), b = LitWidth(narrow);
    ASSERT_GT(a, 50);
    // tan(pi/8) / tan(0.2) = 2.04.
    EXPECT_NEAR(static_cast<double>(b) / a, std::tan(M_PI / 8) / std::tan(0.2), 0.04) << a << " " << b;
}

// Two white boxes, left at x -2 and right at x 2, without the headlight;
// the lights are given in the left box's Transform or at the top level.
std::string TwoBoxes(const std::string& leftLights, const std::string& worldLights)
{
    const std::string box = "Shape { appearance Appearance { material Material { diffuseColor 1 1 1 } } "
                            "geometry Box {} }";
    return "#VRML V2.0 utf8\nNavigationInfo { headlight FALSE }\n" + worldLights +
           "\nTransform { translation -2 0 0 children [ " + leftLights + " " + box + " ] }\n"
           "Transform { translation 2 0 0 children [ " + box + " ] }\n";
}

TEST(ViewShot, LightsReachWhatTheirKindAndPlaceAllow)
{
    const struct {
        const char* what;
        std::string leftLights, worldLights;
        bool leftLit, rightLit;
    } cases[] = {
        {"no light", "", "", false, false},
        {"a DirectionalLight beside the left box", "DirectionalLight { direction 0 0 -1 }", "", true, false},
        {"a PointLight inside the left Transform", "PointLight { location 2 0 6 }", "", true, true},
        {"a PointLight at the top", "", "PointLight { location 0 0 6 }", true, true},
        {"a SpotLight aimed at the left box", "", "SpotLight { location -2 0 10 direction 0 0 -1 cutOffAngle 0.25 }",
         true, false},
        {"a DirectionalLight switched off", "DirectionalLight { direction 0 0 -1 on FALSE }", "", false, false},
    };
    for (const auto& c : cases) {
        Shot s;
        if (!Draw(TwoBoxes(c.leftLights, c.worldLights), &s))
            GTEST_SKIP() << "the device library does not draw here";
        // The middles of the two front faces.
        const int left = Brightness(s.At(117, 200)), right = Brightness(s.At(283, 200));
        EXPECT_EQ(left > 150, c.leftLit) << c.what << ": " << left;
        EXPECT_EQ(right > 150, c.rightLit) << c.what << ": " << right;
    }
}

} // namespace view_shot
