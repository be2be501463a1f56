// hanim_tool over a held-out mesh: binding covers every vertex with weights
// summing to 1, deformation at the bind pose leaves the skin in place and
// after a turn puts each vertex at the weighted sum of its joints' moves,
// Mirror Character and Undo, and an unreadable world's exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kMesh[] = "michaliskambi-x3d-tests/pbr/enhanced_phong_material/occlusion_lizardman_nonormals_strength0.x3d";

struct Vertex {
  double p[3];
};
struct Binding {
  std::vector<std::pair<std::string, double>> influences;
};
struct JointLine {
  double center[3];
  double rotation[4];
};
struct Output {
  std::vector<std::vector<Vertex>> skins;
  std::vector<std::vector<Binding>> bindings;
  std::vector<std::map<std::string, JointLine>> joints;
  std::vector<std::string> messages;
};

int RunTool(const std::string& arguments) {
  const std::string command = std::string(ZORV_HANIM_TOOL) + " " + arguments + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Consecutive "v" lines are one print-skin, "w" lines one print-binding,
// "joint" lines one print-joints.
Output Parse(const fs::path& path) {
  Output out;
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "message") {
      out.messages.push_back(line.substr(8));
    } else if (tag == "v") {
      if (last != "v") out.skins.emplace_back();
      Vertex v;
      s >> v.p[0] >> v.p[1] >> v.p[2];
      out.skins.back().push_back(v);
    } else if (tag == "w") {
      if (last != "w") out.bindings.emplace_back();
      Binding b;
      int n = 0;
      s >> n;
      for (int k = 0; k < n; ++k) {
        std::string name;
        double w = 0;
        s >> name >> w;
        b.influences.emplace_back(name, w);
      }
      out.bindings.back().push_back(b);
    } else if (tag == "joint") {
      std::string name, word;
      std::istringstream peek(line);
      peek >> word >> name;
      if (last != "joint" || out.joints.back().count(name)) out.joints.emplace_back();
      JointLine j{};
      s >> name >> word >> j.center[0] >> j.center[1] >> j.center[2] >> word >> j.rotation[0] >> j.rotation[1] >>
          j.rotation[2] >> j.rotation[3];
      out.joints.back()[name] = j;
    }
    last = tag;
  }
  return out;
}

class HAnimTool : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh_ = fs::path(ZORV_CORPUS_DIR) / kMesh;
    if (!fs::exists(mesh_)) GTEST_SKIP() << "the corpus is absent: " << mesh_;
    dir_ = fs::temp_directory_path() / ("hanim_tool_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code error;
    if (!dir_.empty()) fs::remove_all(dir_, error);
  }
  fs::path mesh_, dir_;
};

// The point turned by the rotation (axis normalised) about the centre.
void TurnAbout(const double* r, const double* c, const double* p, double* out) {
  const double n = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  const double k[3] = {r[0] / n, r[1] / n, r[2] / n};
  const double v[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
  const double cs = std::cos(r[3]), sn = std::sin(r[3]);
  const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  for (int i = 0; i < 3; ++i) out[i] = c[i] + v[i] * cs + cross[i] * sn + k[i] * dot * (1 - cs);
}

TEST_F(HAnimTool, BindDeformTurnMirrorAndUndo) {
  const fs::path out = dir_ / "out.txt";
  ASSERT_EQ(RunTool(mesh_.string() + " " + out.string() +
                " print-skin envelopes bind print-binding deform print-skin print-joints"
                " turn l_elbow 0 0 1 0.5 deform print-skin print-joints"
                " mirror print-joints undo print-joints"),
            0);
  const Output o = Parse(out);
  ASSERT_EQ(o.skins.size(), 3u);
  ASSERT_EQ(o.bindings.size(), 1u);
  ASSERT_EQ(o.joints.size(), 4u);
  EXPECT_TRUE(o.messages.empty());
  const auto& rest = o.skins[0];
  ASSERT_GT(rest.size(), 100u);
  ASSERT_EQ(o.bindings[0].size(), rest.size());

  // Every vertex bound, weights summing to 1.
  int elbowBound = 0;
  for (const Binding& b : o.bindings[0]) {
    ASSERT_FALSE(b.influences.empty());
    double sum = 0;
    for (const auto& [name, w] : b.influences) sum += w;
    EXPECT_NEAR(sum, 1.0, 1e-9);
    for (const auto& [name, w] : b.influences) elbowBound += name == "l_elbow";
  }
  EXPECT_GT(elbowBound, 0);

  // At the bind pose nothing moves.
  for (std::size_t v = 0; v < rest.size(); ++v)
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(o.skins[1][v].p[k], rest[v].p[k], 1e-9) << v;

  // After turning l_elbow (a leaf joint) about its centre, each vertex is
  // the weighted sum of its rest place and, for l_elbow's share, the turned
  // place: x' = sum w_j M_j x with M_j the identity for the other joints.
  const JointLine& elbow = o.joints[0].at("l_elbow");
  const double turn[4] = {0, 0, 1, 0.5};
  for (std::size_t v = 0; v < rest.size(); ++v) {
    double expected[3] = {0, 0, 0}, turned[3];
    TurnAbout(turn, elbow.center, rest[v].p, turned);
    for (const auto& [name, w] : o.bindings[0][v].influences)
      for (int k = 0; k < 3; ++k) expected[k] += w * (name == "l_elbow" ? turned[k] : rest[v].p[k]);
    for (int k = 0; k < 3; ++k) ASSERT_NEAR(o.skins[2][v].p[k], expected[k], 1e-6) << v;
  }

  // Mirror Character gives r_elbow the mirrored turn and l_elbow r_elbow's
  // identity; Undo takes back the last joint's step.
  const JointLine& mirrored = o.joints[2].at("r_elbow");
  EXPECT_NEAR(mirrored.rotation[2], -1, 1e-9);
  EXPECT_NEAR(mirrored.rotation[3], 0.5, 1e-9);
  EXPECT_NEAR(o.joints[2].at("l_elbow").rotation[3], 0, 1e-9);
  EXPECT_NEAR(o.joints[3].at("r_elbow").rotation[3], 0, 1e-9);
}

TEST_F(HAnimTool, AnUnreadableWorldExitsWithOne) {
  const fs::path bad = dir_ / "bad.x3d";
  std::ofstream(bad) << "<X3D><Scene><Shape";
  EXPECT_EQ(RunTool((dir_ / "missing.wrl").string() + " " + (dir_ / "o.txt").string() + " bind"), 1);
  EXPECT_EQ(RunTool(bad.string() + " " + (dir_ / "o.txt").string() + " bind"), 1);
}

}  // namespace
