// zorv_undo_probe on small worlds: imported Transforms with children,
// references and placed lights come back through undo and redo of every
// deletion and rename, and the program's output and exit codes are those it
// promises.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/converters/common/conv_process.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a scratch directory named after the process id, so that test processes running
// at the same time do not share files.
class UndoProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zorv_undo_probe_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error code passed in, a failed removal does not throw out of the teardown.
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  fs::path Write(const char* name, const char* text) {
    fs::path path = dir_ / name;
    // The stream is a temporary that is destroyed at the end of this statement, so the text is
    // flushed and the file closed before another process reads it.
    std::ofstream(path) << text;
    return path;
  }
  conv_test::ProcessResult Probe(const fs::path& world, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments{world.string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return conv_test::Execute(ZORV_UNDO_PROBE, arguments, dir_, true, 120);
  }
  // Returns the text after the last inner newline, once trailing newlines are gone: "FAIL 1
  // x\nprobed=6 failures=1\n" gives "probed=6 failures=1". Output of a single line comes back
  // whole, and empty output stays empty.
  static std::string LastLine(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  fs::path dir_;
};

TEST_F(UndoProbe, EveryNodeOfImportedTransformsComesBack) {
  // A null probed leaves the number of nodes open and checks just the failure count. The first
  // world fixes it at six: G, S4, T, S5, G2 and T2, since nodes inside groups are probed as well
  // as the groups themselves.
  const struct {
    const char* name;
    const char* text;
    const char* probed;
  } worlds[] = {
      {"transforms.wrl",
       "#VRML V2.0 utf8\n"
       "DEF G Group { children [ DEF S4 Shape { geometry Box { } } ] }\n"
       "DEF T Transform { translation 1 0 0 children [ DEF S5 Shape { geometry Box { } } DEF G2 Group { } ] }\n"
       "DEF T2 Transform { translation 2 0 0 }\n",
       "probed=6 failures=0"},
      {"references.wrl",
       "#VRML V2.0 utf8\n"
       "Shape { appearance DEF A Appearance { material Material { diffuseColor 1 0 0 } "
       "textureTransform DEF TT TextureTransform { } } geometry Box { } }\n"
       "Transform { translation 3 0 0 children Shape { appearance USE A geometry Sphere { } } }\n"
       "DEF T Transform { translation 1 0 0 children [ Shape { geometry Cone { } } ] }\n"
       "Transform { translation 0 2 0 children USE T }\n"
       "DEF TS TimeSensor { loop TRUE }\n"
       "DEF PI PositionInterpolator { key [0 1] keyValue [0 0 0 1 1 1] }\n"
       "ROUTE TS.fraction_changed TO PI.set_fraction\n"
       "ROUTE PI.value_changed TO T.set_translation\n",
       nullptr},
      {"lights.x3d",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Immersive\" version=\"3.0\"><Scene>"
       "<Transform translation='1 0 0'><PointLight location='0 3 0'/><Shape><Box/></Shape></Transform>"
       "<DirectionalLight direction='1 1 1'/>"
       "<Sound location='1 2 3' direction='1 0 0'><AudioClip url='\"a.wav\"'/></Sound></Scene></X3D>\n",
       nullptr},
  };
  for (const auto& world : worlds) {
    SCOPED_TRACE(world.name);
    auto run = Probe(Write(world.name, world.text));
    // The exit code has to be checked beside the last line: a refused world also prints "probed=0
    // failures=0", which would satisfy the search for " failures=0", but it exits with 2.
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(run.out.find("FAIL"), std::string::npos) << run.out;
    if (world.probed)
      EXPECT_EQ(LastLine(run.out), world.probed);
    else
      EXPECT_NE(LastLine(run.out).find(" failures=0"), std::string::npos) << run.out;
  }
}

TEST_F(UndoProbe, LimitKeepsAndRefusals) {
  std::string text = "#VRML V2.0 utf8\n";
  // Nine sibling Transforms give nine paths. With a limit of 3 the program takes the positions i *
  // 8 / 2, rounded, which are 0, 4 and 8, so B0, B4 and B8 are probed.
  for (int i = 0; i < 9; ++i) text += "DEF B" + std::to_string(i) + " Transform { translation " + std::to_string(i) + " 0 0 }\n";
  fs::path world = Write("nine.wrl", text.c_str());
  // The kept directory does not exist yet; the program creates it.
  auto run = Probe(world, {"--limit", "3", "--keep", (dir_ / "kept").string()});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(LastLine(run.out), "probed=3 failures=0");
  EXPECT_TRUE(fs::exists(dir_ / "kept" / "before.x3d"));
  for (const char* name : {"deleted", "undone", "redone", "edited", "edit-undone"})
    for (int k = 1; k <= 3; ++k) EXPECT_TRUE(fs::exists(dir_ / "kept" / (std::to_string(k) + "-" + name + ".x3d"))) << k << name;
  // Kept files are numbered by the order of probing, 1 to 3, and not by the node's position among
  // the nine, so a fourth number must not appear.
  EXPECT_FALSE(fs::exists(dir_ / "kept" / "4-deleted.x3d"));

  // A world the reader refuses, and one with nothing to probe.
  EXPECT_EQ(Probe(Write("broken.wrl", "#VRML V2.0 utf8\nShape { nonsense 1 }\n")).exitCode, 2);
  EXPECT_EQ(Probe(Write("empty.wrl", "#VRML V2.0 utf8\n")).exitCode, 2);
  // Without a world argument the program prints its usage and returns the same code as for a
  // refused world.
  EXPECT_EQ(conv_test::Execute(ZORV_UNDO_PROBE, {}, dir_, true, 30).exitCode, 2);
}

}  // namespace
