// The mesh editor over the outside corpus's worlds: mesh_edit opens the face
// set with the most triangles of every world and writes it back without an
// edit; the written faces must be the imported ones, corner for corner (a
// clockwise set comes back turned). The load drops triangles with two
// corners on one point, which is the one difference allowed. Worlds without
// a face set that the studio reads as one, and worlds the import refuses,
// give nothing; they are named with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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
using Corner = std::array<double, 3>;
using Face = std::vector<Corner>;

bool ReadMesh(const fs::path& path, std::vector<Face>& faces) {
  std::ifstream in(path);
  std::string word;
  int points = 0, count = 0;
  if (!(in >> word >> points) || word != "points" || points < 0) return false;
  std::vector<Corner> p(static_cast<size_t>(points));
  for (Corner& c : p)
    if (!(in >> c[0] >> c[1] >> c[2])) return false;
  if (!(in >> word >> count) || word != "faces") return false;
  for (int f = 0; f < count; ++f) {
    Face face;
    for (long long i; in >> i && i >= 0;) {
      if (i >= points) return false;
      face.push_back(p[static_cast<size_t>(i)]);
    }
    faces.push_back(face);
  }
  return true;
}

double L1(const Corner& a, const Corner& b) {
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]);
}

bool Degenerate(const Face& f) {
  for (size_t i = 0; i < f.size(); ++i)
    for (size_t j = i + 1; j < f.size(); ++j)
      if (L1(f[i], f[j]) < 1e-7) return true;
  return f.size() < 3;
}

// Empty when the written faces are the imported ones but for dropped
// degenerate triangles; else what differs.
std::string Compare(const std::vector<Face>& before, const std::vector<Face>& after) {
  size_t j = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    if (Degenerate(before[i])) continue;
    if (j >= after.size()) return "face " + std::to_string(i) + " is missing";
    if (before[i] != after[j]) {
      // Points within the matching tolerance are one point after the load.
      bool near = before[i].size() == after[j].size();
      for (size_t k = 0; near && k < before[i].size(); ++k) near = L1(before[i][k], after[j][k]) < 1e-7;
      if (!near) return "face " + std::to_string(i) + " has other corners";
    }
    ++j;
  }
  if (j != after.size()) return std::to_string(after.size() - j) + " faces more than imported";
  return {};
}

}  // namespace

TEST(MeshEditCorpus, AnUnchangedEditWritesTheImportedFacesBack) {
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

  const fs::path work = fs::temp_directory_path() / ("mesh-edit-corpus-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::mutex lock;
  std::vector<std::string> failures, nothing;
  int exact = 0;
  std::atomic<size_t> next{0};
  auto run = [&](int slot) {
    const fs::path folder = work / std::to_string(slot);
    fs::create_directories(folder);
    for (size_t k; (k = next++) < worlds.size();) {
      const std::string rel = fs::relative(worlds[k], corpus).string();
      fs::remove(folder / "before.mesh");
      fs::remove(folder / "out.mesh");
      conv_test::ProcessResult r =
          conv_test::Execute(MESH_EDIT, {"--before", "before.mesh", worlds[k].string(), "out.mesh"}, folder, true, 120);
      std::string failure, empty;
      if (r.timedOut) {
        failure = "no result within 120 s";
      } else if (r.exitCode == 2 && r.err.find("no face set") != std::string::npos) {
        empty = "no face set that the studio reads as one";
      } else if (r.exitCode == 2 && r.err.find("cannot import") != std::string::npos) {
        empty = "the import refuses the world (the round-trip tests list why)";
      } else if (r.exitCode != 0) {
        failure = "exit " + std::to_string(r.exitCode) + ": " + r.err.substr(0, 300);
      } else {
        std::vector<Face> before, after;
        if (!ReadMesh(folder / "before.mesh", before) || !ReadMesh(folder / "out.mesh", after))
          failure = "unreadable mesh files";
        else
          failure = Compare(before, after);
      }
      std::lock_guard<std::mutex> guard(lock);
      if (!failure.empty()) failures.push_back(rel + ": " + failure);
      else if (!empty.empty()) nothing.push_back(rel + ": " + empty);
      else ++exact;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(run, t);
  for (auto& t : threads) t.join();
  fs::remove_all(work);

  std::sort(nothing.begin(), nothing.end());
  std::ostringstream names;
  for (const std::string& n : nothing) names << "  " << n << "\n";
  std::printf("%d worlds written back exactly; %zu give nothing:\n%s", exact, nothing.size(), names.str().c_str());
  EXPECT_GT(exact, 0);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// A script through the document's undo: a paste and a sphere drag are undone
// and redone, and after the last undo the face set is written back as read.
TEST(MeshEditScript, UndoAndRedoOfPasteAndDragThroughTheDocument) {
  const fs::path folder = fs::temp_directory_path() / ("mesh-edit-script-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  {
    std::ofstream world(folder / "grid.x3dv");
    world << "#X3D V3.0 utf8\nPROFILE Interchange\nDEF Grid Shape { geometry IndexedFaceSet {\n"
             "  coord Coordinate { point [0 0 0, 1 0 0, 2 0 0, 0 1 0, 1 1 0, 2 1 0, 0 2 0, 1 2 0, 2 2 0] }\n"
             "  coordIndex [0 1 4 -1 0 4 3 -1 1 2 5 -1 1 5 4 -1 3 4 7 -1 3 7 6 -1 4 5 8 -1 4 8 7 -1] } }\n";
    std::ofstream script(folder / "script.txt");
    script << "select points 0,1,4\nprint\ncopy\npaste\nprint\nundo\nprint\nredo\nprint\nundo\n"
              "mode 2\nsphere 1 1 0 2 2 2\ndrag 0.5 0 1\nprint\nundo\nredo\nundo\nprint\n";
  }
  // The program reads the script on its standard input.
  conv_test::ProcessResult r = conv_test::Execute(
      "/bin/sh", {"-c", std::string("'") + MESH_EDIT + "' --before before.mesh grid.x3dv out.mesh < script.txt"},
      folder, true, 120);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> got;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("points ")) got.push_back(line.substr(0, line.find(" undo")));
  const std::vector<std::string> expected = {
      "points 9 triangles 8 selected 3", "points 12 triangles 9 selected 3", "points 9 triangles 8 selected 0",
      "points 12 triangles 9 selected 3", "points 9 triangles 8 selected 0", "points 9 triangles 8 selected 0"};
  EXPECT_EQ(got, expected) << r.out;
  std::vector<Face> before, after;
  ASSERT_TRUE(ReadMesh(folder / "before.mesh", before));
  ASSERT_TRUE(ReadMesh(folder / "out.mesh", after));
  EXPECT_EQ(before, after);
  fs::remove_all(folder);
}
