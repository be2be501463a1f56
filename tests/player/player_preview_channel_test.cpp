// The windowed player as the studio's previewer: it listens on the preview
// channel and loads the file a sender hands it (run under xvfb-run; skipped
// without a display). A second listener is refused while it runs.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/shared/preview_channel.h"

// Hands a second world to a running player over the preview channel and waits until the player's
// log names it. The test writes two worlds and a settings file, puts the channel and settings
// paths into its own environment, and starts the player with that environment. The log that takes
// both of the child's output streams is the sole evidence polled for the load. The child is
// signalled and reaped before the folder it works in is removed.
extern char** environ;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PlayerWindow, APreviewerTakesTheNextFileOnItsChannel) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: left to the run under xvfb-run";
  const std::string dir = ::testing::TempDir() + "preview_" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(dir);
  const std::string first = dir + "first.wrl", second = dir + "second.wrl";
  std::ofstream(first) << "#VRML V2.0 utf8\nShape { geometry Box {} }\n";
  std::ofstream(second) << "#VRML V2.0 utf8\nShape { geometry Sphere {} }\n";
  std::ofstream(dir + "settings.ini") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ostrela, Inc.\\Zorv]\n\"UpdateCheckUrl\"=\"\"\n";
  // Both variables must be set before the spawn, since the child gets its environment from environ
  // at that moment.
  setenv("ZORV_PREVIEW_CHANNEL", (dir + "channel.sock").c_str(), 1);
  setenv("ZORV_SETTINGS_FILE", (dir + "settings.ini").c_str(), 1);
  EXPECT_FALSE(preview_channel::Send(second)) << "nobody listens yet";

  const std::string err = dir + "err.txt";
  std::vector<std::string> args = {ZORV_PLAYER_PROGRAM, "--size", "160x120", "--frames", "100000", first};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // posix_spawn needs a null pointer at the end of argv. The other pointers reach into the strings
  // of args, so args must stay unchanged until the spawn.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions run in the order they were added: the open for descriptor 2 creates and empties
  // the log, and this one, which has no O_CREAT, relies on that.
  posix_spawn_file_actions_addopen(&actions, 1, err.c_str(), O_WRONLY | O_APPEND, 0600);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  bool handed = false;
  // The child needs time to start listening, so sending is retried every 100 ms, for about 30 s at
  // most.
  for (int i = 0; i < 300 && !handed; ++i) {
    handed = preview_channel::Send(second);
    if (!handed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(handed) << ReadAll(err);
  EXPECT_EQ(preview_channel::Listen(), -1) << "one previewer at a time";
  bool loaded = false;
  for (int i = 0; i < 200 && handed && !loaded; ++i) {
    loaded = ReadAll(err).find("second.wrl") != std::string::npos;
    if (!loaded) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(loaded) << ReadAll(err);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  unsetenv("ZORV_PREVIEW_CHANNEL");
  unsetenv("ZORV_SETTINGS_FILE");
  std::filesystem::remove_all(dir);
}

}  // namespace
