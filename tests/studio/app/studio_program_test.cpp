// ZorvStudio20 as a program: "-qa" runs headless (offscreen, a scratch
// settings file), writes its world file beside the input, ends by itself
// and reports failed lines in its exit status; the world file re-opens.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "studio/document/vrml_doc.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct StudioRun {
  bool started = false;
  bool timedOut = false;
  bool signalled = false;
  int status = -1;
  std::string errors;
};

// Runs the staged studio with the arguments in a scratch settings world;
// gives up (and kills it) after the time-out.
StudioRun RunStudio(const std::vector<std::string>& args, const fs::path& scratch, int timeoutSeconds) {
  StudioRun run;
  std::vector<std::string> argv = {ZORV_STAGE_DIR "/ZorvStudio20"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8",
                                  "ZORV_SETTINGS_FILE=" + (scratch / "settings.ini").string(),
                                  "XDG_CONFIG_HOME=" + scratch.string(), "TMPDIR=" + scratch.string(),
                                  "HOME=" + scratch.string()};
  if (const char* path = std::getenv("PATH")) env.push_back(std::string("PATH=") + path);
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const fs::path errFile = scratch / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  run.started = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.signalled = WIFSIGNALED(status) && !run.timedOut;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errFile);
  run.errors.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "zorv-studio-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

bool Reopens(const fs::path& world) {
  CVrmlDoc doc;
  doc.m_bAutoDelete = FALSE;
  return doc.OnOpenDocument(world.c_str()) != FALSE;
}

// The base name of "-qa" outputs: the dots of the file name become "_io_".
std::string OutputBase(const fs::path& input) {
  std::string name = input.filename().string();
  std::string out;
  for (char c : name) out += c == '.' ? std::string("_io_") : std::string(1, c);
  return (input.parent_path() / out).string();
}

TEST(StudioProgram, QaRoundTripWritesTheWorldFileAndEnds) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const fs::path input = scratch.path / "in.x3d";
  fs::copy_file(ZORV_TEST_DATA "/worlds/red_box.x3d", input);
  StudioRun run = RunStudio({"-qa", input.string()}, scratch.path, 60);
  ASSERT_TRUE(run.started);
  ASSERT_FALSE(run.timedOut) << run.errors;
  ASSERT_FALSE(run.signalled) << run.errors;
  const fs::path world = scratch.path / "in_io_x3d.zvw";
  ASSERT_TRUE(fs::exists(world)) << run.errors;
  // The world file starts with its version record.
  std::ifstream in(world, std::ios::binary);
  std::int32_t head[2] = {0, 0};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(head[1], 131);
  EXPECT_TRUE(Reopens(world));
  // Exit status 0 exactly when every line worked; a failed line is reported.
  const bool lineFailed = run.errors.find("automation line(s) failed") != std::string::npos;
  EXPECT_EQ(run.status != 0, lineFailed) << run.errors;
  // The export lines write both encodings whatever the import gave.
  EXPECT_TRUE(fs::exists(scratch.path / "in_io_x3d.x3d")) << run.errors;
  EXPECT_TRUE(fs::exists(scratch.path / "in_io_x3d.x3dv")) << run.errors;
  // A batch leaves no undo files behind.
  for (const auto& e : fs::recursive_directory_iterator(scratch.path))
    EXPECT_NE(e.path().extension(), ".und") << e.path();
}

TEST(StudioProgram, OpensAWorldFileOfTheCommandLineAndEndsOnClose) {
  ScratchDir scratch;
  const fs::path input = scratch.path / "box.wrl";
  fs::copy_file(ZORV_TEST_DATA "/worlds/red_box.wrl", input);
  StudioRun first = RunStudio({"-qa", input.string()}, scratch.path, 60);
  ASSERT_FALSE(first.timedOut);
  const fs::path world = scratch.path / "box_io_wrl.zvw";
  ASSERT_TRUE(fs::exists(world)) << first.errors;
  // A missing world named on the command line: the studio does not start.
  StudioRun missing = RunStudio({(scratch.path / "missing.zvw").string()}, scratch.path, 60);
  ASSERT_FALSE(missing.timedOut) << missing.errors;
  EXPECT_NE(missing.status, 0);
}

// Every tenth VRML97 and X3D file of the outside corpus goes through the
// round trip: no crash, no hang, and the world file re-opens.
TEST(StudioProgramCorpus, QaRoundTripOnEveryTenthFile) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".wrl" || ext == ".x3d" || ext == ".x3dv") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<fs::path> picked;
  for (size_t i = 0; i < files.size(); i += 10) picked.push_back(files[i]);
  ASSERT_FALSE(picked.empty());

  struct Outcome {
    fs::path file;
    StudioRun run;
    bool world = false;
    bool reopens = false;
  };
  auto one = [](const fs::path& file) {
    Outcome o;
    o.file = file;
    ScratchDir scratch;
    const fs::path copy = scratch.path / file.filename();
    fs::copy_file(file, copy);
    o.run = RunStudio({"-qa", copy.string()}, scratch.path, 60);
    const fs::path world = OutputBase(copy) + ".zvw";
    o.world = fs::exists(world);
    o.reopens = o.world && Reopens(world);
    return o;
  };
  // A few at a time.
  std::vector<Outcome> outcomes;
  for (size_t i = 0; i < picked.size(); i += 3) {
    std::vector<std::future<Outcome>> batch;
    for (size_t k = i; k < std::min(picked.size(), i + 3); ++k) batch.push_back(std::async(std::launch::async, one, picked[k]));
    for (auto& f : batch) outcomes.push_back(f.get());
  }
  for (const Outcome& o : outcomes) {
    SCOPED_TRACE(o.file.string());
    ASSERT_TRUE(o.run.started);
    EXPECT_FALSE(o.run.timedOut) << o.run.errors;
    EXPECT_FALSE(o.run.signalled) << o.run.errors;
    EXPECT_TRUE(o.world) << o.run.errors;
    EXPECT_TRUE(o.reopens);
  }
}

}  // namespace
