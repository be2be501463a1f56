// The programs write the same numbers under a comma-decimal user locale as
// under the C locale: each one is run twice on the same input, once with
// LC_ALL=C and once with the comma locale, and the files it writes must be
// byte-identical and hold decimal points.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "comma_locale.h"
#include "tests/converters/common/conv_process.h"

namespace fs = std::filesystem;

namespace {

class ScratchDir {
 public:
  explicit ScratchDir(const fs::path& base) {
    std::string pattern = (base / "zorv-locale-run-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The environment of one run: the locale and a scratch home, settings file
// and temporary folder; the programs started inherit it.
void SetRunEnvironment(const fs::path& folder, const std::string& locale) {
  setenv("LC_ALL", locale.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ZORV_SETTINGS_FILE", (folder / "settings.ini").c_str(), 1);
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR"}) setenv(name, folder.c_str(), 1);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct ProgramCase {
  const char* name;
  std::string program;
  const char* input;  // below tests/data
  std::vector<std::string> args;     // "IN" stands for the copied input
  std::vector<std::string> outputs;  // files the run writes in its folder
};

TEST(ProgramNumberLocale, EveryProgramWritesTheSameNumbersUnderACommaLocale) {
  const std::string comma = PrepareCommaLocale();
  if (comma.empty()) GTEST_SKIP() << "no comma-decimal locale (de_DE) and no localedef";
  const std::string stage = ZORV_STAGE_DIR;
  const std::vector<ProgramCase> cases = {
      {"Pradix", stage + "/kml/Pradix", "collada/offset_layouts.dae", {"IN", "out.x3d"}, {"out.x3d"}},
      {"Gorlan", stage + "/kml/Gorlan", "kml/styled_shapes.kml", {"IN"}, {"in.x3d"}},
      {"ZorvStudio20", stage + "/ZorvStudio20", "worlds/red_box.wrl", {"-qa", "IN"},
       {"in_io_wrl.x3d", "in_io_wrl.x3dv"}},
  };
  const std::regex decimal("[0-9]\\.[0-9]");
  // The runs point TMPDIR into their own folders, so the scratch folders are
  // made below the temporary folder the test started with.
  const fs::path base = fs::temp_directory_path();
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> written[2];
    const std::string locales[2] = {"C", comma};
    ScratchDir dirs[2] = {ScratchDir(base), ScratchDir(base)};
    for (int run = 0; run < 2; ++run) {
      ASSERT_FALSE(dirs[run].path.empty());
      const fs::path input = dirs[run].path / ("in" + fs::path(c.input).extension().string());
      fs::copy_file(fs::path(ZORV_TEST_DATA) / c.input, input);
      std::vector<std::string> args;
      for (const std::string& a : c.args) args.push_back(a == "IN" ? input.string() : a);
      SetRunEnvironment(dirs[run].path, locales[run]);
      const conv_test::ProcessResult result = conv_test::Execute(c.program, args, dirs[run].path, true, 120);
      EXPECT_EQ(result.exitCode, 0) << locales[run] << ": " << result.err;
      for (const std::string& name : c.outputs) written[run].push_back(ReadFile(dirs[run].path / name));
    }
    for (size_t i = 0; i < c.outputs.size(); ++i) {
      SCOPED_TRACE(c.outputs[i]);
      ASSERT_FALSE(written[0][i].empty());
      EXPECT_TRUE(std::regex_search(written[0][i], decimal));
      EXPECT_EQ(written[0][i], written[1][i]);
    }
  }
}

}  // namespace
