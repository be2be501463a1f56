// zorvplayer on small worlds of its own: an X3D humanoid whose skin follows
// a joint turned by a route, and a NURBS patch and a particle set drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/player/run_player.h"

namespace player_hanim {

// Pixels whose red channel stands out: what the red skin covers.
int RedPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 100 && p.green() < 60 && p.blue() < 60)
                ++n;
        }
    return n;
}

TEST(PlayerHAnim, SkinFollowsAJointTurnedByARoute)
{
    const std::string dir = ::testing::TempDir() + "player_hanim_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    // The render thread runs frames on its own, so the time of a shot is not
    // known: the route turns the joint to a fixed angle, 0 in the first
    // world and an eighth of a turn in the second.
    QImage shots[2];
    for (int k = 0; k < 2; ++k) {
        const char* angle = k == 0 ? "0" : "0.785398";
        std::ofstream(dir + "body.x3d")
            << "<?xml version='1.0' encoding='UTF-8'?>\n<X3D profile='Immersive' version='3.0'><Scene>\n"
               "<Viewpoint position='0 0 6'/>\n"
               "<HAnimHumanoid name='h'>\n"
               " <HAnimJoint DEF='J' containerField='skeleton' name='root' skinCoordIndex='0 1 2 3'"
               " skinCoordWeight='1 1 1 1'/>\n"
               " <Shape containerField='skin'><Appearance><Material diffuseColor='1 0 0'/></Appearance>\n"
               "  <IndexedFaceSet solid='false' coordIndex='0 1 2 3 -1'>\n"
               "   <Coordinate DEF='C' point='-1 -1 0 1 -1 0 1 1 0 -1 1 0'/></IndexedFaceSet></Shape>\n"
               " <Coordinate USE='C' containerField='skinCoord'/>\n"
               "</HAnimHumanoid>\n"
               "<TimeSensor DEF='T' loop='true' cycleInterval='4'/>\n"
               "<OrientationInterpolator DEF='O' key='0 1' keyValue='0 0 1 "
            << angle << " 0 0 1 " << angle
            << "'/>\n"
               "<ROUTE fromNode='T' fromField='fraction_changed' toNode='O' toField='set_fraction'/>\n"
               "<ROUTE fromNode='O' fromField='value_changed' toNode='J' toField='set_rotation'/>\n"
               "</Scene></X3D>\n";
        const std::string png = dir + "shot" + std::to_string(k) + ".png";
        const sRun run = RunPlayer({"--headless", "--frames", "4", "--time", "0.25", "--size", "64x48", "--shot", png,
                                    dir + "body.x3d"},
                                   dir + "err.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("HAnim"), std::string::npos) << run.err;
        shots[k] = QImage(QString::fromStdString(png));
    }
    // The square skin is drawn, and turned by the joint in the second
    // (about the same area, other pixels).
    EXPECT_GT(RedPixels(shots[0]), 100);
    EXPECT_NEAR(RedPixels(shots[1]), RedPixels(shots[0]), RedPixels(shots[0]) / 4);
    EXPECT_NE(shots[0], shots[1]);
    std::filesystem::remove_all(dir);
}

TEST(PlayerHAnim, NurbsPatchAndParticlesAreDrawn)
{
    const std::string dir = ::testing::TempDir() + "player_nurbs_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "shapes.x3dv")
        << "#X3D V3.0 utf8\nPROFILE Immersive\nViewpoint { position 0 0 10 }\n"
           "Transform { translation -2.5 0 0 children Shape { appearance Appearance { material Material {"
           " diffuseColor 1 0 0 } }\n"
           " geometry NurbsPatchSurface { uDimension 3 vDimension 3 uOrder 3 vOrder 3 solid FALSE\n"
           "  controlPoint Coordinate { point [ -2 -2 0, 0 -2 1, 2 -2 0, -2 0 1, 0 0 2, 2 0 1, -2 2 0, 0 2 1,"
           " 2 2 0 ] } } } }\n"
           "Transform { translation 2.5 0 0 children Shape { appearance Appearance { material Material {} }\n"
           " geometry ParticleSet { coord Coordinate { point [ 0 0 0 ] } size [ 3 ] color Color { color [ 0 1 0 ]"
           " } } } }\n";
    const std::string png = dir + "shot.png";
    const sRun run =
        RunPlayer({"--headless", "--frames", "2", "--size", "160x120", "--shot", png, dir + "shapes.x3dv"},
                  dir + "err.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage shot(QString::fromStdString(png));
    int left = 0, right = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor p = shot.pixelColor(x, y);
            if (x < shot.width() / 2 && p.red() > 60 && p.green() < 40)
                ++left;
            if (x >= shot.width() / 2 && p.green() > 60 && p.red() < p.green())
                ++right;
        }
    EXPECT_GT(left, 200) << "the patch";
    EXPECT_GT(right, 100) << "the particle";
    std::filesystem::remove_all(dir);
}

} // namespace player_hanim
