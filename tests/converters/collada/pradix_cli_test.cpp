/*
 * Runs the staged Pradix program in fresh temporary folders and checks its exit code, its printed
 * text and the files it leaves; only the output name rule is tested by a direct call. The tests
 * write small COLLADA documents, start the program through one helper and read the results back.
 * Exit code 0 goes with full success, with the bare usage text and with a pattern that matches
 * nothing, while 1 means that at least one input failed. Some tests run the program twice in one
 * folder and depend on what the first run left there.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "converters/collada/pradix_driver.h"
#include "tests/converters/collada/collada_fixture.h"
#include "tests/converters/common/conv_process.h"

namespace {

using namespace collada_test;

using conv_test::Execute;
using conv_test::ProcessResult;
using conv_test::ValidX3D;

const std::string kPradix = std::string(ZORV_STAGE_DIR) + "/kml/Pradix";

// The folder is where the program runs, so relative names in the arguments and in the expected
// messages refer to it. All tests but the one about standard input keep the default for the last
// parameter.
ProcessResult Pradix(const std::vector<std::string>& arguments, const fs::path& folder, bool closedInput = true) {
  return Execute(kPradix, arguments, folder, closedInput);
}

TEST(PradixCommandLine, WithoutArgumentsPrintsTheBannerAndUsage) {
  TempDir dir;
  ProcessResult run = Pradix({}, dir.path);
  // Without arguments the usage text is an answer and the exit code is 0; with options but no
  // input, below, the same usage comes with 1.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("Pradix Version 1.00\n\nUsage: Pradix [options] <inputfile or url> <output file name>\n", 0),
            0u);
  EXPECT_NE(run.out.find("\n-sm : supress materials if textures exist\n"), std::string::npos);
  EXPECT_NE(run.out.find("\n-a  : set crease angle (default is 60.0)\n-l  : use 'proto libraries'\n\n-z  : gzip "
                         "output\n\n"),
            std::string::npos);
  EXPECT_NE(run.out.find(" Pradix -sl -fs -z model.kmz c:\\models\\model.x3d\n\n"), std::string::npos);
  // The last line is 30 characters long with its line end, so this also proves that nothing is
  // printed after it.
  EXPECT_EQ(run.out.substr(run.out.size() - 30), " Pradix -sv -sn -sb model.kmz\n");
  // The banner and the 27 usage strings hold 33 line ends.
  EXPECT_EQ(Count(run.out, "\n"), 33);

  // Options alone leave nothing to convert.
  ProcessResult optionsOnly = Pradix({"-sv", "-a30"}, dir.path);
  EXPECT_EQ(optionsOnly.exitCode, 1);
  EXPECT_NE(optionsOnly.out.find("\nUsage: Pradix"), std::string::npos);
}

TEST(PradixCommandLine, DerivesTheOutputName) {
  // The first ".dae" is replaced, wherever it stands: "a.dae.dae" gives "a.x3d.dae". A URL also
  // loses everything up to its last slash or backslash, so the result lands in the current folder,
  // while a local path keeps its folder.
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"model.dae", "model.x3d"},
      {"dir/model.dae", "dir/model.x3d"},
      {"dir\\model.dae", "dir\\model.x3d"},
      {"a.dae.dae", "a.x3d.dae"},
      {"Model.DAE", "Model.DAE.x3d"},  // no ".dae": the input keeps its name
      {".dae", ".dae.x3d"},            // only from the second character on
      {"http://example.com/models/car.dae", "car.x3d"},
      {"http://example.com\\models\\car.dae", "car.x3d"},
  };
  for (const Case& c : cases) EXPECT_EQ(PradixOutputName(c.input), c.output) << c.input;
}

TEST(PradixCommandLine, ConvertsEveryFileThatAPatternMatches) {
  TempDir dir;
  // This folder's name matches the pattern too. It must be passed over silently, which the check
  // for empty error output below confirms.
  fs::create_directories(dir.path / "models" / "folder.dae");
  for (const char* name : {"a.dae", "b.dae", "c.dae"}) WriteFile(dir.path / "models" / name, OneTriangle());
  ProcessResult run = Pradix({"models/*.dae"}, dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"a.x3d", "b.x3d", "c.x3d"}) {
    EXPECT_TRUE(fs::exists(dir.path / "models" / name)) << name;
    EXPECT_TRUE(ValidX3D(dir.path / "models" / name)) << name;
  }
  EXPECT_TRUE(run.err.empty()) << run.err;

  // A pattern without matches is no error, unlike a plain name that does not exist, which gives
  // exit code 1 in a later test.
  ProcessResult none = Pradix({"nothing/*.dae"}, dir.path);
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "Pradix Version 1.00\nNo\tmatching files found\n");
}

// The shell expands "Pradix *.dae": every existing ".dae" argument is an input.
TEST(PradixCommandLine, ExpandedNamesAreAllInputsAndNeverOverwritten) {
  TempDir dir;
  const std::string document = OneTriangle();
  for (const char* name : {"a.dae", "b.dae", "c.dae"}) WriteFile(dir.path / name, document);
  // The second argument could also be read as an output name, which would overwrite b.dae. The
  // inputs are therefore compared with the original text after the run.
  ProcessResult run = Pradix({"a.dae", "b.dae", "c.dae"}, dir.path);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"a", "b", "c"}) {
    EXPECT_EQ(ReadFile(dir.path / (std::string(name) + ".dae")), document);
    EXPECT_TRUE(fs::exists(dir.path / (std::string(name) + ".x3d"))) << name;
  }

  // An output name that is the input file itself is refused.
  WriteFile(dir.path / "model.xml", document);
  // The two names differ as text but mean the same file, so comparing the strings would not be
  // enough. The second argument does not end in ".dae" and is therefore taken as the output name.
  ProcessResult same = Pradix({"model.xml", "./model.xml"}, dir.path);
  EXPECT_EQ(same.exitCode, 1);
  EXPECT_NE(same.err.find("Error: model.xml: the output file './model.xml' is the input file"), std::string::npos)
      << same.err;
  EXPECT_EQ(ReadFile(dir.path / "model.xml"), document);

  // A given output name is used as it is.
  ProcessResult named = Pradix({"a.dae", "out/../named.x3d"}, dir.path);
  EXPECT_EQ(named.exitCode, 1);  // the folder "out" does not exist
  // The path works only once "out" exists, although it leads straight back out of it. A name
  // shortened to "named.x3d" beforehand would have succeeded in the first run, so the failure
  // shows that it is passed on unchanged.
  EXPECT_NE(named.err.find("Error: out/../named.x3d: cannot open the file for writing: No such file or directory"),
            std::string::npos)
      << named.err;
  fs::create_directories(dir.path / "out");
  named = Pradix({"a.dae", "out/../named.x3d"}, dir.path);
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_TRUE(ValidX3D(dir.path / "named.x3d"));
}

TEST(PradixCommandLine, ReportsBadInputWithFileAndLineAndFails) {
  TempDir dir;
  WriteFile(dir.path / "good.dae", OneTriangle());
  WriteFile(dir.path / "bad.dae", "<COLLADA>\n<asset>\n</COLLADA>\n");
  // Nine coordinates make three points, 0 to 2. The index list has three numbers for each corner,
  // and the third corner starts with 7, which is out of range.
  WriteFile(dir.path / "wrong.dae",
            Document(RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 7 0 0") +
                     Scene(Node("n", "<instance_geometry url='#g'/>"))));
  // One run takes all three files: the two failures set the exit code to 1 but must not keep
  // good.dae from being converted.
  ProcessResult run = Pradix({"*.dae"}, dir.path);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Error: bad.dae:3: Opening and ending tag mismatch"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Error: wrong.dae:10: triangle 1 of geometry 'g' uses point 7, but 'g-positions-array' "
                         "holds 3 points\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(dir.path / "good.x3d"));
  EXPECT_FALSE(fs::exists(dir.path / "bad.x3d"));
  EXPECT_FALSE(fs::exists(dir.path / "wrong.x3d"));

  ProcessResult missing = Pradix({"nosuch.dae"}, dir.path);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Error: nosuch.dae: cannot open 'nosuch.dae': No such file or directory"),
            std::string::npos)
      << missing.err;

  // Nothing to convert is a failure too, and writes nothing.
  WriteFile(dir.path / "strips.dae", Document("<library_geometries><geometry id='g'><mesh><polylist/></mesh></geometry>"
                                              "</library_geometries>"));
  ProcessResult strips = Pradix({"strips.dae"}, dir.path);
  EXPECT_EQ(strips.exitCode, 1);
  EXPECT_NE(strips.err.find("Error: strips.dae: nothing to convert (1 polylist element is not converted)\n"),
            std::string::npos)
      << strips.err;
  EXPECT_FALSE(fs::exists(dir.path / "strips.x3d"));

  ProcessResult url = Pradix({"http://127.0.0.1:9/models/car.dae"}, dir.path);
  EXPECT_EQ(url.exitCode, 1);
  // Only the start of the message is checked, so the reason for the failed connection may vary.
  EXPECT_NE(url.err.find("Error: http://127.0.0.1:9/models/car.dae: "), std::string::npos);
}

TEST(PradixCommandLine, TheCreaseAngleMustFollowTheOptionDirectly) {
  TempDir dir;
  WriteFile(dir.path / "model.dae", OneTriangle());
  ProcessResult together = Pradix({"-a30", "model.dae"}, dir.path);
  EXPECT_EQ(together.exitCode, 0);
  // The angle is written in radians: 30 degrees are 0.523599 and the default 60 degrees are
  // 1.047198.
  EXPECT_NE(ReadFile(dir.path / "model.x3d").find("creaseAngle='0.523599'"), std::string::npos);
  // "-a 30": the angle stays 60 and "30" is taken as the input name.
  ProcessResult apart = Pradix({"-a", "30", "model.dae"}, dir.path);
  EXPECT_EQ(apart.exitCode, 1);
  EXPECT_NE(apart.err.find("Error: 30: cannot open '30'"), std::string::npos) << apart.err;
  // The first run left 0.523599 in this file. Finding 1.047198 proves that the second run went on
  // to convert model.dae after "30" had failed, and that it used the default angle.
  EXPECT_NE(ReadFile(dir.path / "model.x3d").find("creaseAngle='1.047198'"), std::string::npos);
}

TEST(PradixCommandLine, NeverWaitsOnStandardInputThatIsNoTerminal) {
  TempDir dir;
  // Larger than 10,000,000 bytes, so that a terminal would be asked.
  std::string document = OneTriangle();
  // The padding is a comment placed just before the root element, so anything that has to stand
  // ahead of the root keeps its place and the content is unchanged.
  document.insert(document.find("<COLLADA"), "<!--" + std::string(10'500'000, ' ') + "-->\n");
  WriteFile(dir.path / "large.dae", document);
  // With standard input left open, a program that waited for an answer would run into the time
  // limit, which timedOut reports.
  ProcessResult run = Pradix({"large.dae"}, dir.path, /*closedInput=*/false);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("Are you sure"), std::string::npos);
  // Smoothing stays on: the face was merged (a "." was printed).
  EXPECT_NE(run.out.find('.'), std::string::npos);
  EXPECT_TRUE(fs::exists(dir.path / "large.x3d"));
}

}  // namespace
