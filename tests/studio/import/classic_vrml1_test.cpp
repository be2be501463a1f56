// VRML 1.0 worlds go through the outside converter "vrml1tovrml2" of the
// installation folder: it gets the input and output paths as arguments, its
// result is checked, and the converted file is read and then deleted. A
// stand-in converter (a shell script) plays the outside program here.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/temp_files.h"
#include "studio/shell/studio_app.h"
#include "tests/studio/import/import_test_support.h"

namespace {

namespace fs = std::filesystem;

class Vrml1ImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    install_ = fs::temp_directory_path() / ("zorv-vrml1-" + std::to_string(::getpid()));
    fs::create_directories(install_);
    app_.m_installDir = (install_.string() + "/").c_str();
    doc_.OnNewDocument();
  }
  void TearDown() override { fs::remove_all(install_); }
  // A converter that records its arguments and then runs the given body.
  void Converter(const std::string& body) {
    const fs::path script = install_ / "vrml1tovrml2";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (install_ / "args").string() << "'\n" << body;
    ::chmod(script.c_str(), 0755);
  }
  std::string Args() {
    std::ifstream in(install_ / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static int ConvertedFilesLeft() {
    int count = 0;
    for (auto& entry : fs::directory_iterator(ZorvPrivateTempFolder()))
      if (entry.path().filename().string().rfind("tmp22a", 0) == 0) ++count;
    return count;
  }

  fs::path install_;
  CStudioApp app_;
  CVrmlDoc doc_;
};

const char kVrml1World[] = "#VRML V1.0 ascii\nSeparator { Cube { } }\n";

TEST_F(Vrml1ImportTest, TheConvertedWorldIsReadAndItsFileDeleted) {
  Converter("printf '#VRML V2.0 utf8\\nDEF FROM_V1 Group { }\\n' > \"$2\"\n");
  ImportRun run = ImportText(doc_, kVrml1World, "v1.wrl");
  ASSERT_TRUE(run.group) << (run.messages.empty() ? "" : run.messages[0]);
  ASSERT_EQ(run.group->m_Children.GetCount(), 1);
  EXPECT_EQ(std::string(ImportedChild(run.group, 0)->m_strDefName.GetString()), "FROM_V1");
  delete run.group;
  // Two arguments: the world as given, and the converted file in the
  // private temporary folder, which is gone again.
  const std::string args = Args();
  EXPECT_NE(args.find("v1.wrl\n"), std::string::npos) << args;
  EXPECT_NE(args.find(ZorvPrivateTempFolder() + "tmp22a"), std::string::npos) << args;
  EXPECT_EQ(ConvertedFilesLeft(), 0);
}

TEST_F(Vrml1ImportTest, AFailedOrMissingConverterGivesTheConversionError) {
  struct Case {
    const char* what;
    const char* body;  // null: no converter installed
  } cases[] = {
      {"no converter", nullptr},
      {"a failing converter that leaves a world behind", "printf '#VRML V2.0 utf8\\nGroup { }\\n' > \"$2\"\nexit 3\n"},
      {"a converter that writes nothing", "exit 0\n"},
  };
  for (const Case& c : cases) {
    fs::remove(install_ / "vrml1tovrml2");
    if (c.body) Converter(c.body);
    ImportRun run = ImportText(doc_, kVrml1World, "v1.wrl");
    EXPECT_FALSE(run.group) << c.what;
    delete run.group;
    ASSERT_EQ(run.messages.size(), 1u) << c.what;
    EXPECT_EQ(run.messages[0], "Error\nCould not Convert VRML 1 file") << c.what;
    EXPECT_EQ(ConvertedFilesLeft(), 0) << c.what;
  }
}

}  // namespace
