// The programs write the same numbers under a comma-decimal user locale as
// under the C locale: each one is run twice on the same input, once with
// LC_ALL=C and once with the comma locale, and the files it writes must be
// byte-identical and hold decimal points.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "comma_locale.h"

namespace fs = std::filesystem;

namespace {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "zorv-locale-run-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// Runs the program in the folder with LC_ALL set to the locale and a scratch
// home; the exit status, or -1 when it was killed or did not start.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
        const std::string& locale) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = {"LC_ALL=" + locale, "QT_QPA_PLATFORM=offscreen",
                                  "ZORV_SETTINGS_FILE=" + (folder / "settings.ini").string(),
                                  "HOME=" + folder.string(), "XDG_CONFIG_HOME=" + folder.string(),
                                  "TMPDIR=" + folder.string()};
  for (const char* name : {"PATH", "LOCPATH"})
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string out = (folder / "stdout.txt").string(), err = (folder / "stderr.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string cwd = folder.string();
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> written[2];
    const std::string locales[2] = {"C", comma};
    ScratchDir dirs[2];
    for (int run = 0; run < 2; ++run) {
      ASSERT_FALSE(dirs[run].path.empty());
      const fs::path input = dirs[run].path / ("in" + fs::path(c.input).extension().string());
      fs::copy_file(fs::path(ZORV_TEST_DATA) / c.input, input);
      std::vector<std::string> args;
      for (const std::string& a : c.args) args.push_back(a == "IN" ? input.string() : a);
      const int status = RunProgram(c.program, args, dirs[run].path, locales[run]);
      EXPECT_EQ(status, 0) << locales[run] << ": " << ReadFile(dirs[run].path / "stderr.txt");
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
