// zorv_simulate over a small world: the traced rotation of --animate follows
// the slerp of its keys at every step of the stepped clock, the scene is as
// before once the simulation ends, frames are written, and bad arguments
// give their exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A status of -1 stands for a program that could not be started or did not exit by itself, for
// instance one ended by a signal. Real exit codes are 0 to 255, so a crash cannot pass for one of
// them.
struct RunResult {
  int status = -1;
  std::string out;
};

// The command line goes through the shell, so callers must quote whatever the shell would treat
// specially. Error output is dropped, which leaves only the standard output in the result for the
// tests to compare.
RunResult Simulate(const std::string& arguments) {
  RunResult run;
  const std::string command = std::string(ZORV_SIMULATE) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  // The output has been read to its end before this wait, so the program cannot stay blocked on a
  // full pipe. The value returned is a wait status and not the exit code, hence the decoding on
  // the next line.
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Reads in binary so that image and movie bytes arrive unchanged. A file that cannot be opened
// gives an empty string and no error, so a comparison of two files means something only once one
// of them is known to hold text.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ZorvSimulate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    dir_ = fs::temp_directory_path() / ("zorv_simulate_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    world_ = std::string(ZORV_TEST_DATA) + "/worlds/spin_scene.x3d";
  }
  void TearDown() override {
    // With an error code the removal reports failure quietly instead of throwing out of the
    // teardown.
    std::error_code error;
    fs::remove_all(dir_, error);
  }
  fs::path dir_;
  std::string world_;
};

TEST_F(ZorvSimulate, TheTracedRotationIsTheKeySlerpAndTheSceneComesBack) {
  const fs::path state = dir_ / "state.txt";
  const fs::path shot = dir_ / "frame.png";
  // The same expectations hold with and without --debug; the empty string adds no option.
  for (const char* mode : {"", "--debug "}) {
    SCOPED_TRACE(mode);
    RunResult run = Simulate(std::string(mode) + "--steps 20 --size 64x48 --animate Spinner:0,1,0:4 --trace Spinner --shot 3:" +
                       shot.string() + " " + world_ + " " + state.string());
    ASSERT_EQ(run.status, 0) << run.out;
    std::istringstream lines(run.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      int step;
      double time, r[4], t[3];
      // One step, one time, four rotation and three translation numbers make 9 conversions, so any
      // other line on the standard output fails the test here.
      ASSERT_EQ(std::sscanf(line.c_str(), "step %d time %lf rotation %lf %lf %lf %lf translation %lf %lf %lf", &step,
                            &time, &r[0], &r[1], &r[2], &r[3], &t[0], &t[1], &t[2]),
                9)
          << line;
      ++count;
      // The clock advances a quarter second per step: step 1 is at 0.25 and step 20 at 5.0, which
      // is past the 4 second period and so covers the wrap to a second turn.
      EXPECT_NEAR(time, step * 0.25, 1e-9);
      // Keys 90 degrees apart about y: the slerp turns evenly, once per 4 s.
      const double angle = std::fmod(time / 4.0, 1.0) * 2 * M_PI;
      // The expected rotation as a quaternion in the order x, y, z, w. At time 1 the angle is a
      // quarter turn, which gives 0, 0.7071, 0, 0.7071.
      const double expected[4] = {0, std::sin(angle / 2), 0, std::cos(angle / 2)};
      // The trace prints an axis and an angle in radians, which has to become a quaternion before
      // the two can be compared.
      const double s = std::sin(r[3] / 2);
      const double got[4] = {r[0] * s, r[1] * s, r[2] * s, std::cos(r[3] / 2)};
      double dot = 0;
      for (int i = 0; i < 4; ++i) dot += expected[i] * got[i];
      // A quaternion and its negative are the same rotation, so the sign of the dot product is
      // ignored. At time 3 the expected value is a 270 degree turn about +Y, and a trace of 90
      // degrees about -Y gives a dot product of -1 and is just as right.
      EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9) << line;
      EXPECT_NEAR(t[0], 1, 1e-9);
      EXPECT_NEAR(t[2], 3, 1e-9);
    }
    // Without this count, a run that printed nothing would pass, since the loop above would have
    // checked nothing.
    EXPECT_EQ(count, 20);
    const std::string before = Read(state.string() + ".before");
    // Finding the transform as the world file has it proves that the earlier state was really
    // written; two missing files would also compare equal on the next line.
    EXPECT_NE(before.find("Transform Spinner t 1 2 3 r 0 0 1 0 s 1 2 1"), std::string::npos) << before;
    EXPECT_EQ(Read(state), before);
    EXPECT_GT(fs::file_size(shot), 0u);
    // The frame is removed so that the second mode has to write its own and is not credited with
    // the file of the first.
    fs::remove(shot);
  }
}

TEST_F(ZorvSimulate, TheViewShowsTheSceneAsItMoves) {
  const fs::path state = dir_ / "state.txt";
  const fs::path first = dir_ / "first.png", second = dir_ / "second.png", again = dir_ / "again.png";
  // A turn takes 4 seconds and a step a quarter second, so each step adds 22.5 degrees and the
  // three shots are taken at 22.5, 45 and 90 degrees.
  RunResult run = Simulate("--steps 4 --size 96x72 --animate Spinner:0,1,0:4 --shot 1:" + first.string() + " --shot 2:" +
                           second.string() + " --shot 4:" + again.string() + " " + world_ + " " + state.string());
  ASSERT_EQ(run.status, 0);
  const std::string a = Read(first), b = Read(second);
  // An empty first frame would differ from any real second one, so it is ruled out before the
  // comparison.
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);  // 22.5 and 45 degrees turned
  // The run is repeatable: the same step gives the same frame.
  RunResult rerun = Simulate("--steps 1 --size 96x72 --animate Spinner:0,1,0:4 --shot 1:" + again.string() + " " +
                             world_ + " " + state.string());
  ASSERT_EQ(rerun.status, 0);
  // The first run left its step 4 frame under this name. Equality with the step 1 frame therefore
  // also shows that the second run replaced the file.
  EXPECT_EQ(Read(again), a);
}

TEST_F(ZorvSimulate, ARecordingHoldsItsFramesAtTheScaledRate) {
  const fs::path state = dir_ / "state.txt", avi = dir_ / "movie.avi", gif = dir_ / "movie.gif";
  RunResult run = Simulate("--animate Spinner:0,1,0:4 --record " + avi.string() +
                           " --fps 10 --length 1.5 --rsize 37x201 --time-factor 2 " + world_ + " " + state.string());
  ASSERT_EQ(run.status, 0);
  // The frame count is 10 per second times 1.5 seconds, and the rate is 10 times the time factor
  // 2. The size 37x201 comes out as 40x204, each side raised to the next multiple of four.
  EXPECT_EQ(run.out, "frames 15 size 40x204 rate 20\n");
  const std::string movie = Read(avi);
  // The bound is the raw size of the pixels, 15 frames of 40 by 204 at three bytes each, or 367200
  // bytes; the container's headers must come on top.
  ASSERT_GT(movie.size(), 15u * 40 * 204 * 3);
  EXPECT_EQ(movie.substr(0, 4), "RIFF");
  // Bytes 4 to 7 of a RIFF file hold its length, so the form type starts at byte 8.
  EXPECT_EQ(movie.substr(8, 4), "AVI ");
  EXPECT_EQ(Read(state), Read(state.string() + ".before"));  // the editor's scene is back
  run = Simulate("--animate Spinner:0,1,0:4 --record " + gif.string() + " --fps 4 --length 2 --rsize 64x48 " +
                 world_ + " " + state.string());
  ASSERT_EQ(run.status, 0);
  // Four frames per second over 2 seconds make 8. Both sides are already multiples of four and no
  // time factor is given, so size and rate stay as asked.
  EXPECT_EQ(run.out, "frames 8 size 64x48 rate 4\n");
  EXPECT_EQ(Read(gif).substr(0, 6), "GIF89a");
}

// A snapshot shows where the spinning box is; a click there on the touch
// sensor beside it stops the animation, as the log tells.
TEST_F(ZorvSimulate, AClickOnATouchSensorFiresItsEntry) {
  const fs::path state = dir_ / "state.txt", shot = dir_ / "shot.bmp", log = dir_ / "log.txt";
  RunResult run = Simulate("--steps 1 --size 96x72 --animate Spinner:0,1,0:4 --snapshot 1:" + shot.string() + " " +
                           world_ + " " + state.string());
  ASSERT_EQ(run.status, 0);
  const std::string bmp = Read(shot);
  // A 14 byte file header and a 40 byte info header come before the pixels. A row of 96 pixels
  // takes 288 bytes, a multiple of four, so the rows have no padding and the offsets computed
  // below hold.
  ASSERT_EQ(bmp.size(), 54u + 96 * 72 * 3);
  long sx = 0, sy = 0, count = 0;
  for (int y = 0; y < 72; ++y)
    for (int x = 0; x < 96; ++x) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(bmp.data()) + 54 + (y * 96 + x) * 3;
      // Pixels are stored as blue, green, red, so this asks for a strong third byte and two weak
      // ones.
      if (p[2] > 150 && p[1] < 60 && p[0] < 60) {
        sx += x;
        sy += 71 - y;  // rows are stored bottom-up
        ++count;
      }
    }
  ASSERT_GT(count, 0) << "the red box is not in the snapshot";
  // The mean position of the red pixels is the middle of the box as seen, counted from the top
  // left. It holds for the next run only because that run uses the same picture size and
  // animation.
  const std::string at = std::to_string(sx / count) + "," + std::to_string(sy / count);
  run = Simulate("--debug --steps 3 --size 96x72 --animate Spinner:0,1,0:4 --touch Spinner:1 --click " + at +
                 "@2 --log " + log.string() + " " + world_ + " " + state.string());
  ASSERT_EQ(run.status, 0);
  const std::string text = Read(log);
  EXPECT_NE(text.find("Step Number 0"), std::string::npos) << text;
  EXPECT_NE(text.find("Sensor Triggered; SimTouch"), std::string::npos) << text;
  EXPECT_EQ(Read(state), Read(state.string() + ".before"));
  // Clicked elsewhere, the sensor stays silent.
  run = Simulate("--debug --steps 3 --size 96x72 --animate Spinner:0,1,0:4 --touch Spinner:1 --click 0,0@2 --log " +
                 log.string() + " " + world_ + " " + state.string());
  ASSERT_EQ(run.status, 0);
  EXPECT_EQ(Read(log).find("Sensor Triggered; SimTouch"), std::string::npos);
}

TEST_F(ZorvSimulate, ATargetByNumberAndTheExitCodes) {
  const fs::path state = dir_ / "state.txt";
  // The targets are quoted because an unquoted # at the start of a word begins a shell comment and
  // would cut off the rest of the command.
  RunResult run = Simulate("--steps 2 --animate '#2:1,0,0:1:noloop' --trace '#2' " + world_ + " " + state.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("step 2 time 0.500"), std::string::npos) << run.out;
  EXPECT_EQ(Read(state), Read(state.string() + ".before"));
  // An unknown target and an unreadable world have different codes, 2 and 1. The corpus test below
  // relies on that difference.
  EXPECT_EQ(Simulate("--animate Nobody:0,1,0:4 " + world_ + " " + state.string()).status, 2);
  EXPECT_EQ(Simulate((dir_ / "missing.x3d").string() + " " + state.string()).status, 1);
}

// Every world of the outside corpus that the studio reads runs through a
// simulation with its first shaped Transform spun, and ends as it began: no
// crash, no hang, the scene state after equal to the state before. Worlds
// that the readers refuse (their message is the reason) are counted, not
// simulated.
TEST(ZorvSimulateCorpus, EveryReadableWorldEndsAsItBegan) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> worlds;
  for (const auto& item : fs::recursive_directory_iterator(corpus)) {
    // Only the last extension is seen, so a name ending in .wrl.gz is matched by its .gz.
    const std::string ext = item.path().extension().string();
    if (item.is_regular_file() && (ext == ".wrl" || ext == ".x3d" || ext == ".x3dv" || ext == ".gz" || ext == ".wrz"))
      worlds.push_back(item.path());
  }
  // Directory iteration has no fixed order; sorting makes the failures come out in the same order
  // on each run.
  std::sort(worlds.begin(), worlds.end());
  const fs::path dir = fs::temp_directory_path() / ("zorv_simulate_corpus_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // There is one slot per world, and only the thread that claimed the index writes to it, so the
  // two lists need no lock.
  std::vector<std::string> problems(worlds.size()), refused(worlds.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic increment hands each index to exactly one thread. A thread ends when the index it
    // draws is past the last world.
    for (std::size_t i; (i = next++) < worlds.size();) {
      std::string world = "'";
      // Inside single quotes only the quote itself is special to the shell. It is replaced by a
      // closing quote, an escaped quote and an opening quote, so it's becomes 'it'\''s'.
      for (char c : worlds[i].string()) world += c == '\'' ? std::string("'\\''") : std::string(1, c);
      world += "'";
      const fs::path state = dir / ("state" + std::to_string(i) + ".txt");
      RunResult run = Simulate("--steps 12 --animate '#1:0,1,0:2' " + world + " " + state.string());
      // Exit code 2 means the world has no Transform to spin, so it is run again without an
      // animation rather than counted as a problem.
      if (run.status == 2) run = Simulate("--steps 12 " + world + " " + state.string());
      if (run.status == 1) {
        refused[i] = worlds[i].string();
      } else if (run.status != 0) {
        problems[i] = worlds[i].string() + ": exit " + std::to_string(run.status);
      } else if (Read(state) != Read(state.string() + ".before")) {
        problems[i] = worlds[i].string() + ": the scene state differs after the simulation";
      }
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < 3; ++t) pool.emplace_back(work);
  // The joins must come before the results are read and the folder is removed. They also leave the
  // reporting of failures to the main thread.
  for (std::thread& thread : pool) thread.join();
  std::error_code error;
  fs::remove_all(dir, error);
  int simulated = 0, notRead = 0;
  for (std::size_t i = 0; i < worlds.size(); ++i) {
    if (!problems[i].empty()) ADD_FAILURE() << problems[i];
    else if (!refused[i].empty()) ++notRead;
    else ++simulated;
  }
  std::printf("%d worlds simulated and restored, %d refused by the readers\n", simulated, notRead);
  // A corpus in which every world was refused would otherwise pass without having tested anything.
  EXPECT_GT(simulated, 0);
}

}  // namespace
