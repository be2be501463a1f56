// Key-frame editing through the animation page, driven by anim_edit scripts
// over a small world of two boxes: the Edit Animation Mode keeps a move in
// the key that was current and puts the scene back, the key commands keep
// their bounds, the scrub selects the nearest key, and the edited animation
// comes through the export as a valid X3D network.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* kWorld = R"(<?xml version="1.0" encoding="UTF-8"?>
<X3D profile="Interchange" version="3.0"><Scene>
<Transform DEF="A" translation="5 0 0"><Shape><Box/></Shape></Transform>
<Transform DEF="B" translation="0 3 0"><Shape><Sphere/></Shape></Transform>
</Scene></X3D>
)";

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AnimEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_anim_edit_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    world_ = dir_ / "boxes.x3d";
    std::ofstream(world_) << kWorld;
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  // Runs the script; the printed states, one block per "print".
  std::vector<std::string> Run(const std::string& script, int* status = nullptr, const fs::path& world = {}) {
    const fs::path in = dir_ / "script.txt", out = dir_ / "out.txt";
    std::ofstream(in) << script;
    fs::remove(out);
    const std::string command = std::string(ZORV_ANIM_EDIT) + " " + (world.empty() ? world_ : world).string() +
                                " " + out.string() + " < " + in.string() + " 2>" + (dir_ / "err.txt").string();
    const int raw = std::system(command.c_str());
    const int code = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status) *status = code;
    else EXPECT_EQ(code, 0) << Read(dir_ / "err.txt");
    std::vector<std::string> blocks;
    std::istringstream text(Read(out));
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("current ", 0) == 0) blocks.emplace_back();
      if (!blocks.empty()) blocks.back() += line + "\n";
    }
    return blocks;
  }
  // One line of a printed block that starts with the prefix (empty: none).
  static std::string Line(const std::string& block, const std::string& prefix, int nth = 0) {
    std::istringstream text(block);
    for (std::string line; std::getline(text, line);)
      if (line.rfind(prefix, 0) == 0 && nth-- == 0) return line;
    return "";
  }
  static int Count(const std::string& block, const std::string& prefix) {
    int n = 0;
    while (!Line(block, prefix, n).empty()) ++n;
    return n;
  }
  fs::path dir_, world_;
};

TEST_F(AnimEdit, TheKeyShownDuringAMoveKeepsItAndLeavingPutsTheSceneBack) {
  auto blocks = Run(
      "add A\n"
      "edit on\n"
      "move A 1 2 3\n"
      "key 2\n"
      "print\n"
      "move A 7 7 7\n"
      "edit off\n"
      "print\n");
  ASSERT_EQ(blocks.size(), 2u);
  // Changing key stored the move into key 0 and showed key 2.
  EXPECT_EQ(Line(blocks[0], "current"), "current 2");
  EXPECT_EQ(Line(blocks[0], "node A"), "node A translation 5 0 0 rotation 0 0 1 0");
  EXPECT_NE(Line(blocks[0], "key 0").find("translation 1 2 3 "), std::string::npos) << blocks[0];
  EXPECT_NE(Line(blocks[0], "key 1").find("translation 5 0 0 "), std::string::npos) << blocks[0];
  // Leaving stored the second move into key 2 and put A where it stood.
  EXPECT_EQ(Line(blocks[1], "node A"), "node A translation 5 0 0 rotation 0 0 1 0");
  EXPECT_NE(Line(blocks[1], "key 0").find("translation 1 2 3 "), std::string::npos);
  EXPECT_NE(Line(blocks[1], "key 2").find("translation 7 7 7 "), std::string::npos) << blocks[1];
  EXPECT_NE(Line(blocks[1], "key 4").find("translation 5 0 0 "), std::string::npos);
}

TEST_F(AnimEdit, KeysAreMadeInsertedDeletedAndResortedWithinTheirBounds) {
  auto blocks = Run(
      "add A\n"
      "add B\n"
      "print\n"           // 0: five keys for both nodes
      "key 0\n"
      "delete\n"          // the first key stays
      "key 4\n"
      "delete\n"          // the last key stays
      "insert-after\n"    // nothing after the last key
      "key 0\n"
      "insert-before\n"   // nothing before the first key
      "print\n"           // 1
      "key 1\n"
      "delete\n"          // 0.25 goes; key 1 is now 0.5
      "print\n"           // 2
      "insert-after\n"    // between 0.5 and 0.75
      "print\n"           // 3
      "fraction 0.9\n"    // key 2 (0.625) moves past 0.75
      "print\n"           // 4
      "key 4\n"
      "next\n"            // wraps to the first key
      "print\n"           // 5
      "previous\n"        // wraps to the last key
      "print\n");         // 6
  ASSERT_EQ(blocks.size(), 7u);
  EXPECT_EQ(Count(blocks[0], "node "), 2);
  EXPECT_EQ(Count(blocks[0], "key "), 10);
  for (int k = 0; k < 5; ++k) {
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, "fraction %g ", k * 0.25);
    EXPECT_NE(Line(blocks[0], "key " + std::to_string(k), 0).find(fraction), std::string::npos) << blocks[0];
    EXPECT_NE(Line(blocks[0], "key " + std::to_string(k), 1).find(fraction), std::string::npos) << blocks[0];
  }
  // B's keys hold B's own place.
  EXPECT_NE(Line(blocks[0], "key 3", 1).find("translation 0 3 0 "), std::string::npos);
  EXPECT_EQ(Count(blocks[1], "key "), 10);
  EXPECT_EQ(Line(blocks[1], "current"), "current 0");
  EXPECT_EQ(Count(blocks[2], "key "), 8);
  EXPECT_EQ(Line(blocks[2], "current"), "current 1");
  EXPECT_NE(Line(blocks[2], "key 1").find("fraction 0.5 "), std::string::npos);
  EXPECT_EQ(Line(blocks[3], "current"), "current 2");
  EXPECT_NE(Line(blocks[3], "key 2").find("fraction 0.625 "), std::string::npos) << blocks[3];
  EXPECT_EQ(Line(blocks[4], "current"), "current 3");
  EXPECT_NE(Line(blocks[4], "key 2").find("fraction 0.75 "), std::string::npos) << blocks[4];
  EXPECT_NE(Line(blocks[4], "key 3").find("fraction 0.9 "), std::string::npos);
  EXPECT_EQ(Line(blocks[5], "current"), "current 0");
  EXPECT_EQ(Line(blocks[6], "current"), "current 4");
}

// The views store a move into the shown key when they next draw the
// animation's path; an insert then shows the new key, the mean of its
// neighbours.
TEST_F(AnimEdit, AMoveReachesTheKeyWhenTheViewsDrawAndAnInsertShowsTheNewKey) {
  auto blocks = Run(
      "add A\n"
      "edit on\n"
      "move A 9 9 9\n"
      "insert-after\n"
      "print\n");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(Line(blocks[0], "current"), "current 1");
  EXPECT_NE(Line(blocks[0], "key 0").find("translation 9 9 9 "), std::string::npos) << blocks[0];
  EXPECT_NE(Line(blocks[0], "key 1").find("fraction 0.125 translation 7 4.5 4.5 "), std::string::npos) << blocks[0];
  EXPECT_EQ(Line(blocks[0], "node A"), "node A translation 7 4.5 4.5 rotation 0 0 1 0");
}

TEST_F(AnimEdit, ChannelOptionsSetTheirBitsAndPivotModeEditsNone) {
  auto blocks = Run(
      "add A\n"
      "spline 1 on\n"
      "print\n"
      "closed 0 on\n"
      "print\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NE(Line(blocks[0], "key 0").find("flags 2"), std::string::npos) << blocks[0];
  EXPECT_NE(Line(blocks[1], "key 0").find("flags 10"), std::string::npos) << blocks[1];
}

TEST_F(AnimEdit, ScrubbingSelectsTheNearestKeyAndStoresNothing) {
  auto blocks = Run(
      "add A\n"
      "key 1\n"
      "delete\n"        // keys 0, 0.5, 0.75, 1
      "move A 2 0 0\n"  // outside the mode: the keys keep 5 0 0
      "key 0\n"
      "edit on\n"
      "scrub 0.62\n"
      "print\n"
      "scrub 0.625\n"   // exactly between 0.5 and 0.75: the earlier
      "print\n"
      "scrub 0.9\n"
      "print\n"
      "edit off\n"
      "print\n");
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(Line(blocks[0], "current"), "current 1");
  EXPECT_EQ(Line(blocks[1], "current"), "current 1");
  EXPECT_EQ(Line(blocks[2], "current"), "current 3");
  for (int k = 0; k < 4; ++k)
    EXPECT_NE(Line(blocks[3], "key " + std::to_string(k)).find("translation 5 0 0 "), std::string::npos) << blocks[3];
  EXPECT_EQ(Line(blocks[3], "node A"), "node A translation 2 0 0 rotation 0 0 1 0");
}

TEST_F(AnimEdit, PastingAKeyStateCopiesTheSharedNodesTransforms) {
  auto blocks = Run(
      "add A\n"
      "edit on\n"
      "turn A 0 1 0 1.5\n"
      "key 2\n"
      "key 0\n"
      "copy-state\n"
      "paste-state\n"   // the same key: nothing
      "print\n"
      "key 3\n"
      "paste-state\n"
      "print\n");
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_NE(Line(blocks[0], "key 0").find("rotation 0 1 0 1.5 "), std::string::npos) << blocks[0];
  EXPECT_NE(Line(blocks[0], "key 3").find("rotation 0 0 1 0 "), std::string::npos) << blocks[0];
  EXPECT_NE(Line(blocks[1], "key 3").find("rotation 0 1 0 1.5 "), std::string::npos) << blocks[1];
  EXPECT_EQ(Line(blocks[1], "node A"), "node A translation 5 0 0 rotation 0 1 0 1.5");
}

TEST_F(AnimEdit, RemovingTheOnlyNodeInTheModeLeavesItOffAndTheKeysGone) {
  auto blocks = Run(
      "add A\n"
      "edit on\n"
      "move A 1 1 1\n"
      "remove\n"
      "print\n");
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(Line(blocks[0], "current"), "current -1");
  EXPECT_EQ(Count(blocks[0], "key "), 0);
}

TEST_F(AnimEdit, TheEditedAnimationExportsAsAValidInterpolatorNetwork) {
  const fs::path x3d = dir_ / "edited.x3d";
  Run("add A\n"
      "autostart on\n"
      "edit on\n"
      "key 2\n"
      "move A 1 2 3\n"
      "key 4\n"
      "edit off\n"
      "export " + x3d.string() + "\n");
  const std::string text = Read(x3d);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text.find("<TimeSensor"), std::string::npos) << text;
  EXPECT_NE(text.find("<PositionInterpolator"), std::string::npos) << text;
  EXPECT_NE(text.find("<ROUTE"), std::string::npos);
  EXPECT_NE(text.find("1 2 3"), std::string::npos) << text;
  if (!fs::exists("/usr/bin/xmllint")) FAIL() << "xmllint is missing (Debian package libxml2-utils)";
  const std::string command = "/usr/bin/xmllint --noout --nonet --dtdvalid " ZORV_SOURCE_DIR
                              "/studio/res/stf/x3d-3.0.dtd " + x3d.string() + " 2>" + (dir_ / "lint.txt").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << Read(dir_ / "lint.txt");
}

TEST_F(AnimEdit, AnUnreadableWorldAndAMissingTargetGiveTheirExitCodes) {
  int status = 0;
  Run("print\n", &status, dir_ / "missing.x3d");
  EXPECT_EQ(status, 1);
  Run("add Nobody\n", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
