// Navigation in the zorvplayer program over real geometry: a flying camera
// stops at a wall unless the wall is inside Collision { collide FALSE }; a
// walking one falls onto the floor and stands at the avatar's height.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/player/run_player.h"

namespace {

TEST(PlayerProgram, AWallStopsTheFlyingCameraUnlessCollisionIsOff)
{
    const std::string dir = ::testing::TempDir() + "player_walls_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "events.txt") << "1 keydown Up\n60 keyup Up\n61 camera\n";
    struct Case {
        const char* collide;
        double lowest, highest;
    };
    // The wall's front is at z 5.1; the avatar's radius is 0.25. Without
    // collision 59 frames of 0.1 s at speed 1 end at z 4.1 (one frame more
    // when the key lands a frame early on a loaded machine).
    for (const Case& c : {Case{"TRUE", 5.35, 5.35}, Case{"FALSE", 4.0, 4.1}}) {
        std::ofstream(dir + "wall.wrl") << "#VRML V2.0 utf8\nNavigationInfo { type \"FLY\" }\n"
                                           "Viewpoint { position 0 0 10 }\n"
                                        << "Collision { collide " << c.collide
                                        << " children Transform { translation 0 0 5 children Shape {\n"
                                           "  geometry Box { size 10 10 0.2 } } } }\n";
        const sRun run = RunPlayer({"--headless", "--size", "160x120", "--frames", "62", "--time", "0.1", "--events",
                                    dir + "events.txt", "--shot", dir + "last.png", dir + "wall.wrl"},
                                   dir + "err.txt", 120, 0, dir + "out.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        std::ifstream in(dir + "out.txt");
        // The first line past the browser callback's world notices.
        std::string line;
        while (std::getline(in, line) && line.rfind("event ", 0) == 0) {
        }
        std::istringstream words(line);
        std::string verb;
        double x = 1, y = 1, z = 0;
        words >> verb >> x >> y >> z;
        EXPECT_EQ(verb, "camera") << line;
        EXPECT_EQ(x, 0) << line;
        EXPECT_EQ(y, 0) << line;
        EXPECT_GE(z, c.lowest - 1e-6) << "collide " << c.collide << ": " << line;
        EXPECT_LE(z, c.highest + 1e-6) << "collide " << c.collide << ": " << line;
    }
    std::filesystem::remove_all(dir);
}

TEST(PlayerProgram, AWalkingCameraStandsAtTheAvatarsHeightAboveTheFloor)
{
    const std::string dir = ::testing::TempDir() + "player_floor_" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    // Gravity pulls once the camera has moved since the bind.
    std::ofstream(dir + "events.txt") << "1 keydown Up\n3 keyup Up\n40 camera\n";
    std::ofstream(dir + "floor.wrl") << "#VRML V2.0 utf8\nNavigationInfo { type \"WALK\" avatarSize [ 0.25 1.6 0.75 ] }\n"
                                        "Viewpoint { position 0 5 10 }\n"
                                        "Transform { translation 0 -0.1 0 children Shape { geometry Box { size 40 0.2 40 } } }\n";
    const sRun run = RunPlayer({"--headless", "--size", "160x120", "--frames", "42", "--time", "0.1", "--events",
                                dir + "events.txt", "--shot", dir + "last.png", dir + "floor.wrl"},
                               dir + "err.txt", 120, 0, dir + "out.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(dir + "out.txt");
    std::string line;
    while (std::getline(in, line) && line.rfind("event ", 0) == 0) {
    }
    std::istringstream words(line);
    std::string verb;
    double x = 0, y = 0, z = 0;
    words >> verb >> x >> y >> z;
    EXPECT_EQ(verb, "camera") << line;
    EXPECT_NEAR(y, 1.6, 1e-3) << line;
    std::filesystem::remove_all(dir);
}

} // namespace
