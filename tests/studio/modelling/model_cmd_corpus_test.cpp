// ReCenter and Mirror over the outside corpus's worlds: model_cmd re-centres
// the first Shape that builds a mesh and mirrors it about two planes and
// back; every Shape's points must stand where they stood in the world (but
// for the USEs of the re-centred geometry, which share its points), and the
// mirrored Shape must come back with its points and ccw. Worlds without
// such a Shape, with it inside an Inline or a PROTO instance, and worlds the
// import refuses give nothing; they are named with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/converters/common/conv_process.h"

namespace {

namespace fs = std::filesystem;

struct ShapeDump {
  std::string head;  // the "shape" line without its name
  double matrix[12] = {};
  std::vector<double> points;  // local
  int ccw = 1;
};

bool ReadDump(const fs::path& path, std::vector<ShapeDump>& shapes) {
  std::ifstream in(path);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "shape") {
      ShapeDump s;
      std::string name, key;
      words >> name;
      std::getline(words, s.head);
      std::istringstream fields(s.head);
      while (fields >> key)
        if (key == "ccw") fields >> s.ccw;
      shapes.push_back(s);
    } else if (kind == "matrix" && !shapes.empty()) {
      for (double& m : shapes.back().matrix)
        if (!(words >> m)) return false;
    } else if (kind == "v" && !shapes.empty()) {
      double x, y, z;
      if (!(words >> x >> y >> z)) return false;
      shapes.back().points.insert(shapes.back().points.end(), {x, y, z});
    }
  }
  return true;
}

// The world position of local point k (rows of the 3x4 matrix).
void World(const ShapeDump& s, size_t k, double* out) {
  const double* p = &s.points[3 * k];
  for (int r = 0; r < 3; ++r)
    out[r] = s.matrix[4 * r] * p[0] + s.matrix[4 * r + 1] * p[1] + s.matrix[4 * r + 2] * p[2] + s.matrix[4 * r + 3];
}

bool Close(double a, double b) {
  // Both sides come through nine significant digits.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-6 * (1 + std::max(std::fabs(a), std::fabs(b)));
}

std::string Compare(const std::vector<ShapeDump>& before, const std::vector<ShapeDump>& after) {
  if (before.size() != after.size()) return "the dump lists " + std::to_string(after.size()) + " Shapes, not " +
                                            std::to_string(before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    const ShapeDump &a = before[i], &b = after[i];
    // A USE of the re-centred geometry shows its new points where it stands.
    if (i > 0 && a.head.find(" kind 32 ") != std::string::npos) continue;
    if (a.points.size() != b.points.size()) return "Shape " + std::to_string(i + 1) + " changed its point count";
    if (a.ccw != b.ccw) return "Shape " + std::to_string(i + 1) + " changed its ccw";
    for (size_t k = 0; 3 * k < a.points.size(); ++k) {
      double p[3], q[3];
      World(a, k, p);
      World(b, k, q);
      for (int c = 0; c < 3; ++c)
        if (!Close(p[c], q[c]))
          return "Shape " + std::to_string(i + 1) + " point " + std::to_string(k) + " moved in the world";
    }
  }
  return {};
}

}  // namespace

TEST(ModelCmdCorpus, RecenterAndAMirrorBackLeaveEveryPointInPlace) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> worlds;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string rel = fs::relative(entry.path(), corpus).string();
    if (rel.starts_with("KhronosGroup-COLLADA-CTS") || rel.starts_with("googlearchive-kml-samples")) continue;
    const std::string name = entry.path().filename().string();
    for (const char* ext : {".wrl", ".x3dv", ".x3d", ".wrz", ".x3dvz", ".x3dz", ".wrl.gz"})
      if (name.ends_with(ext)) {
        worlds.push_back(entry.path());
        break;
      }
  }
  std::sort(worlds.begin(), worlds.end());
  ASSERT_FALSE(worlds.empty());

  const fs::path work = fs::temp_directory_path() / ("model-cmd-corpus-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::mutex lock;
  std::vector<std::string> failures, nothing;
  int kept = 0;
  std::atomic<size_t> next{0};
  auto run = [&](int slot) {
    const fs::path folder = work / std::to_string(slot);
    fs::create_directories(folder);
    for (size_t k; (k = next++) < worlds.size();) {
      const std::string rel = fs::relative(worlds[k], corpus).string();
      fs::remove(folder / "before.mesh");
      fs::remove(folder / "after.mesh");
      std::string failure, empty;
      conv_test::ProcessResult r =
          conv_test::Execute(MODEL_CMD, {worlds[k].string(), "before.mesh"}, folder, true, 120);
      if (r.timedOut) {
        failure = "no dump within 120 s";
      } else if (r.exitCode == 2 && r.err.find("cannot import") != std::string::npos) {
        empty = "the import refuses the world (the round-trip tests list why)";
      } else if (r.exitCode != 0) {
        failure = "exit " + std::to_string(r.exitCode) + ": " + r.err.substr(0, 300);
      } else {
        r = conv_test::Execute(MODEL_CMD,
                               {worlds[k].string(), "after.mesh", "select", "1", "recenter", "mirror", "1", "0", "1",
                                "mirror", "1", "0", "1"},
                               folder, true, 120);
        std::vector<ShapeDump> before, after;
        if (r.timedOut)
          failure = "no result within 120 s";
        else if (r.exitCode == 2 && r.err.find("no Shape or node 1") != std::string::npos)
          empty = "no Shape that builds a mesh";
        else if (r.exitCode != 0)
          failure = "exit " + std::to_string(r.exitCode) + ": " + r.err.substr(0, 300);
        else if (r.out.find("is not selectable") != std::string::npos)
          empty = "the first Shape lies in an Inline or a PROTO instance";
        else if (!ReadDump(folder / "before.mesh", before) || !ReadDump(folder / "after.mesh", after))
          failure = "unreadable dumps";
        else if (after.empty() || after[0].head.find("kind 9") == std::string::npos)
          failure = "the mirrored Shape is no face set";
        else {
          // The mirror converts the first Shape: its points are the mesh's
          // either way, so the comparison holds for it too.
          failure = Compare(before, after);
        }
      }
      std::lock_guard<std::mutex> guard(lock);
      if (!failure.empty()) failures.push_back(rel + ": " + failure);
      else if (!empty.empty()) nothing.push_back(rel + ": " + empty);
      else ++kept;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(run, t);
  for (auto& t : threads) t.join();
  fs::remove_all(work);

  std::sort(nothing.begin(), nothing.end());
  std::ostringstream names;
  for (const std::string& n : nothing) names << "  " << n << "\n";
  std::printf("%d worlds keep every point in place; %zu give nothing:\n%s", kept, nothing.size(), names.str().c_str());
  EXPECT_GT(kept, 0);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}
