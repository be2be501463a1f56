/*
 * Runs the staged Wexlo program, and calls CShortcutRemover directly, against throwaway folders
 * that stand in for the user's data folder. Each test builds a TempDir, points XDG_DATA_HOME or
 * HOME at it through ScopedEnv, creates entries with Touch and then checks what is left. The
 * program tests go through Wexlo(), which returns the exit code and captured output, and compare
 * folder contents with Listing. The environment has to be set before the run or the Delete call
 * that depends on it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cleanup/shell_folders.h"
#include "cleanup/shortcut_remover.h"
#include "platform/win/process.h"

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    static int serial = 0;
    // The process id keeps parallel test processes apart, and the counter keeps folders within one
    // process apart.
    path = fs::temp_directory_path() / ("zorv_wexlo_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    // Clears what an earlier process with the same id may have left behind.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "[Desktop Entry]\n";
}

// Names are relative to the folder and include subfolders. They are sorted because directory
// iteration has no fixed order, so two listings can be compared directly. A missing folder gives
// an empty list.
std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    // Remembers whether the variable existed at all, so the destructor can tell an empty value
    // from an unset one.
    if (const char* old = std::getenv(name)) m_old = old, m_had = true;
    // A null value unsets the variable for the object's life.
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (m_had)
      ::setenv(m_name.c_str(), m_old.c_str(), 1);
    else
      ::unsetenv(m_name.c_str());
  }

 private:
  std::string m_name, m_old;
  bool m_had = false;
};

struct WexloRun {
  // Stays -1 when the program can't be started or doesn't end in time, so a check for 0 fails.
  int exitCode = -1;
  std::string output;  // standard output and error
};

// Runs the staged Wexlo in `folder` with the current environment.
WexloRun Wexlo(const fs::path& folder) {
  const std::string wexlo = std::string(ZORV_STAGE_DIR) + "/Wexlo";
  ZorvProcess process;
  ZorvProcessOptions options;
  options.workingFolder = folder.string();
  WexloRun run;
  // The shell receives the program's path as $0, so spaces in it need no escaping. With exec the
  // program replaces the shell, and its exit code is the one read below.
  if (!ZorvCreateProcess("/bin/sh", {"sh", "-c", "exec \"$0\" >wexlo.out 2>&1", wexlo}, options, &process))
    return run;
  if (ZorvWaitForProcess(process, 30000) != WAIT_OBJECT_0) {
    ZorvTerminateProcess(process, 255);
    return run;
  }
  DWORD code = 0;
  ZorvGetExitCodeProcess(process, &code);
  run.exitCode = static_cast<int>(code);
  run.output = ReadFile(folder / "wexlo.out");
  // The capture file lies in the folder under test and would otherwise show up in the caller's
  // Listing.
  fs::remove(folder / "wexlo.out");
  return run;
}

const char* const kAll[] = {"Uninstall Zorv Studio 2.0 Beta", "Zorv Studio 2.0 Beta", "Help on Zorv Studio"};

TEST(Wexlo, RemovesTheShortcutsThatArePresentAndNothingElse) {
  struct Case {
    const char* what;
    std::vector<std::string> present;
  } cases[] = {
      {"all three", {kAll[0], kAll[1], kAll[2]}},
      {"only the help", {kAll[2]}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    TempDir data;
    ScopedEnv env("XDG_DATA_HOME", data.path.c_str());
    const fs::path maker = data.path / "applications" / "Ostrela, Inc";
    for (const std::string& name : c.present) Touch(maker / (name + ".desktop"));
    // Neighbours that must stay: other entries, a file without the extension,
    // and the menu's other folders.
    Touch(maker / "Readme.desktop");
    Touch(maker / "Zorv Studio 2.0 Beta");
    Touch(data.path / "applications" / "Zorv Studio 2.0 Beta.desktop");
    // Taken after all the files are made, so the expected result is this list minus the present
    // shortcuts.
    std::vector<std::string> before = Listing(data.path);

    WexloRun run = Wexlo(data.path);
    EXPECT_EQ(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.output, "") << c.what;
    std::vector<std::string> expected;
    for (const std::string& name : before) {
      bool removed = false;
      for (const std::string& shortcut : c.present)
        removed |= name == "applications/Ostrela, Inc/" + shortcut + ".desktop";
      if (!removed) expected.push_back(name);
    }
    EXPECT_EQ(Listing(data.path), expected) << c.what;
  }
}

TEST(Wexlo, WithoutTheMenuFolderEndsSilentlyAndMakesNothing) {
  TempDir data;
  ScopedEnv env("XDG_DATA_HOME", data.path.c_str());
  WexloRun run = Wexlo(data.path);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_TRUE(Listing(data.path).empty());
}

TEST(ShortcutRemover, FindsTheProgramsFolderFromTheDesktopSettings) {
  TempDir home;
  ScopedEnv homeEnv("HOME", home.path.c_str());
  CShortcutRemover remover;
  // A relative XDG_DATA_HOME is ignored, as the desktop's rules say.
  for (const char* data : {static_cast<const char*>(nullptr), "relative/data"}) {
    ScopedEnv env("XDG_DATA_HOME", data);
    const fs::path entry = home.path / ".local/share/applications/Ostrela, Inc/Help on Zorv Studio.desktop";
    Touch(entry);
    // The name is passed without ".desktop", though the file on disk has it. The result is 1 for a
    // deleted entry and 0 once it is gone.
    EXPECT_EQ(remover.Delete("Ostrela, Inc/Help on Zorv Studio", CSIDL_PROGRAMS), 1);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(remover.Delete("Ostrela, Inc/Help on Zorv Studio", CSIDL_PROGRAMS), 0);
  }
  // A folder under the shortcut's name is not deleted; an unknown folder id finds nothing.
  fs::create_directories(home.path / ".local/share/applications/Ostrela, Inc/Folder.desktop");
  EXPECT_EQ(remover.Delete("Ostrela, Inc/Folder", CSIDL_PROGRAMS), 0);
  EXPECT_TRUE(fs::is_directory(home.path / ".local/share/applications/Ostrela, Inc/Folder.desktop"));
  EXPECT_EQ(remover.Delete("Ostrela, Inc/Folder", 5), 0);
}

}  // namespace
