// Navigation in the zorvplayer program over real geometry: a flying camera
// stops at a wall unless the wall is inside Collision { collide FALSE }.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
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
        const char* camera;
    };
    // The wall's front is at z 5.1; the avatar's radius is 0.25. Without
    // collision 59 frames of 0.1 s at speed 1 end at z 4.1.
    for (const Case& c : {Case{"TRUE", "camera 0 0 5.35 0 0 -1 0 1 0"}, Case{"FALSE", "camera 0 0 4.1 0 0 -1 0 1 0"}}) {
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
        EXPECT_EQ(line, c.camera) << "collide " << c.collide;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
