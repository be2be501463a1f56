// The Vicon imports in the running studio, through studio_drive: the
// skeleton command with its file dialog, the export of the character, a
// motion file dropped on the window, and dropped skeletons good and bad.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/common/conv_process.h"
#include "tests/studio/roundtrip/corpus_validity.h"

namespace fs = std::filesystem;

namespace {

using Fields = std::vector<std::string>;

// LKnee sits inside Root, and its z offset is written through the parameter: -Thigh stands for
// -420. The tests look for names built from these two NAME values.
const char kSkeleton[] = R"(<?xml version="1.0"?>
<KinematicModel>
  <Parameters><Parameter NAME="Thigh" VALUE="420"/></Parameters>
  <Skeleton>
    <Segment NAME="Root" POSITION="0 0 900" RGB="200 40 40">
      <JointFree NAME="World_Root"/>
      <Segment NAME="LKnee" POSITION="90 0 -Thigh" RGB="40 40 200"/>
    </Segment>
  </Skeleton>
</KinematicModel>
)";

// Each test writes its input files to a scratch directory, runs the studio as a separate process
// with a list of steps, and judges it by exit code, printed output and the dumps read back from
// that directory.
class ViconDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs apart; clearing the path first drops
    // leftovers from an earlier run that had the same id.
    scratch_ = fs::temp_directory_path() / ("zorv-vicon-drive-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failed deletion without throwing, so cleanup can't
    // fail the test.
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  conv_test::ProcessResult Drive(const std::vector<std::string>& steps) {
    std::vector<std::string> args = {"--size", "1000x800"};
    args.insert(args.end(), steps.begin(), steps.end());
    // The offscreen platform lets Qt run without a display. Settings and HOME point into the
    // scratch directory, so the user's own configuration neither affects the run nor gets changed.
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen",
                                                  "ZORV_SETTINGS_FILE=" + (scratch_ / "settings.ini").string(),
                                                  "HOME=" + scratch_.string()};
    conv_test::ProcessResult r = conv_test::Execute(ZORV_STUDIO_DRIVE, args, scratch_, true, 120, environment);
    // ASSERT macros need a void function, so a timeout is recorded here and the result still goes
    // back to the caller.
    EXPECT_FALSE(r.timedOut);
    return r;
  }
  std::vector<Fields> Read(const std::string& name) {
    std::vector<Fields> lines;
    std::ifstream in(scratch_ / name);
    for (std::string line; std::getline(in, line);) {
      Fields f;
      std::istringstream fields(line);
      // An empty field between two tabs is kept, so later fields hold their index, but one after a
      // final tab is dropped: "a\t\tb" gives three fields, "a\t" one. A blank line gives no
      // fields, which All has to check for.
      for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
      lines.push_back(f);
    }
    EXPECT_FALSE(lines.empty()) << name;
    return lines;
  }
  static std::vector<Fields> All(const std::vector<Fields>& dump, const std::string& kind) {
    std::vector<Fields> out;
    for (const Fields& f : dump)
      if (!f.empty() && f[0] == kind) out.push_back(f);
    return out;
  }
  // The DEF names of the dumped scene, depth first.
  static std::vector<std::string> Names(const std::vector<Fields>& dump) {
    std::vector<std::string> out;
    // The name is the fourth field; node records too short to have one are skipped.
    for (const Fields& f : All(dump, "node"))
      if (f.size() > 3) out.push_back(f[3]);
    return out;
  }
  static bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  std::string Path(const std::string& name) const { return (scratch_ / name).string(); }
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // studio starts.
  void Write(const std::string& name, const std::string& text) { std::ofstream(scratch_ / name) << text; }
  fs::path scratch_;
};

TEST_F(ViconDrive, TheSkeletonCommandThenADroppedMotion) {
  Write("s.vsk", kSkeleton);
  std::string motion = "Frame,LKnee<a-X>,LKnee<a-Y>,LKnee<a-Z>\n";
  for (int i = 0; i < 25; ++i) motion += std::to_string(i) + ",0,0," + std::to_string(i) + "\n";
  Write("m.csv", motion);
  // The steps depend on their order: skeleton.txt is dumped before the motion is dropped, so
  // MocapAnimation must be missing there and present in motion.txt.
  const conv_test::ProcessResult run = Drive({"new", "file", Path("s.vsk"), "cmd", "33554", "dump", "skeleton.txt",
                                              "queue", "Export " + Path("v.x3d"), "drop", Path("m.csv"), "dump",
                                              "motion.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("box "), std::string::npos) << run.out;

  const std::vector<Fields> skeleton = Read("skeleton.txt");
  // at(0) throws when the dump has no such record, which fails the test instead of reading past
  // the end.
  EXPECT_EQ(All(skeleton, "current").at(0), (Fields{"current", "Import_s"}));
  const std::vector<std::string> names = Names(skeleton);
  for (const char* name : {"Import_s", "hanim_Root", "hanim_LKnee", "hanim_Seg_Root", "hanim_Seg_LKnee"})
    EXPECT_TRUE(Has(names, name)) << name;
  EXPECT_FALSE(Has(names, "MocapAnimation"));
  EXPECT_EQ(All(skeleton, "document").at(0).at(3), "1");

  // The export holds the character as H-Anim and is valid X3D.
  std::ifstream exported(Path("v.x3d"));
  std::stringstream text;
  text << exported.rdbuf();
  // The dump shows DEF names with the hanim_ prefix, while the export's name attribute goes
  // without it: hanim_Seg_LKnee against Seg_LKnee.
  EXPECT_NE(text.str().find("<HAnimHumanoid"), std::string::npos);
  EXPECT_NE(text.str().find("name='Seg_LKnee'"), std::string::npos);
  EXPECT_EQ(ValidityProblems(Path("v.x3d")), "");

  const std::vector<Fields> moved = Read("motion.txt");
  EXPECT_EQ(All(moved, "current").at(0), (Fields{"current", "MocapAnimation"}));
  EXPECT_TRUE(Has(Names(moved), "MocapAnimation"));
}

TEST_F(ViconDrive, DroppedSkeletonsGoodAndBad) {
  Write("other.vsk", kSkeleton);
  // The text stops inside the Segment start tag, so it is not well-formed XML.
  Write("bad.vsk", "<KinematicModel><Skeleton><Segment NAME='Cut'");
  const conv_test::ProcessResult run =
      Drive({"new", "drop", Path("other.vsk"), "dump", "good.txt", "drop", Path("bad.vsk"), "dump", "bad.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<Fields> good = Read("good.txt"), bad = Read("bad.txt");
  EXPECT_EQ(All(good, "current").at(0), (Fields{"current", "Import_other"}));
  // The bad file shows the path and the parser's reason and changes nothing.
  const std::string box = "box Failed to load " + Path("bad.vsk") + "\\n";
  // The box text is matched with a backslash and an n where the message breaks, so a real newline
  // right after the match would mean that no reason was given.
  const size_t at = run.out.find(box);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NE(run.out[at + box.size()], '\n') << "a reason follows: " << run.out;
  // Both dumps come from one run, so the names, in order, must match the scene left by the good
  // skeleton.
  EXPECT_EQ(Names(bad), Names(good));
  EXPECT_EQ(All(bad, "current"), All(good, "current"));
}

}  // namespace
