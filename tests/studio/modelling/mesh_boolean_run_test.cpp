// mesh_boolean run as the studio's command: closed operands against a sphere
// and against each other give closed, consistently oriented results whose
// signed volumes add up; an abort at any poll and an undo leave the scene
// as converted.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/common/conv_process.h"

namespace fs = std::filesystem;

namespace {

// Runs the mesh_boolean program on small X3D scenes and judges it by its exit code, its printed
// line and the mesh text it writes. The fixture writes the scenes into a work directory, Run
// starts the program there and passes its output to ReadMesh, and MeasureOf turns the parsed
// shapes into a signed volume and a closed flag. Results are compared with the operands as
// converted, not with ideal solids, because a sphere becomes a polyhedron of different volume.
struct Shape {
  std::string name;
  int ccw = 1;
  std::vector<std::array<double, 3>> points;
  std::vector<std::vector<int>> faces;
};

std::vector<Shape> ReadMesh(const fs::path& path) {
  std::ifstream in(path);
  std::vector<Shape> shapes;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string tag;
    words >> tag;
    if (tag == "shape") {
      Shape s;
      std::string key;
      size_t points = 0, faces = 0;
      // The words between the values go into key and are dropped: "shape BoxA ccw 1 points 8 faces
      // 12" gives the name BoxA and ccw 1. The two counts are only read past; the v and f lines
      // that follow fill the vectors.
      words >> s.name >> key >> s.ccw >> key >> points >> key >> faces;
      shapes.push_back(s);
    } else if (tag == "v" && !shapes.empty()) {
      std::array<double, 3> p;
      words >> p[0] >> p[1] >> p[2];
      shapes.back().points.push_back(p);
    } else if (tag == "f" && !shapes.empty()) {
      std::vector<int> face;
      for (int i; words >> i;) face.push_back(i);
      shapes.back().faces.push_back(face);
    }
  }
  return shapes;
}

struct Measure {
  double volume = 0;
  bool closed = true;
};

// All shapes together; points are one point when they agree to 1e-6.
Measure MeasureOf(const std::vector<Shape>& shapes) {
  Measure m;
  std::map<std::array<long long, 3>, int> ids;
  std::map<std::pair<int, int>, int> directed;
  for (const Shape& s : shapes)
    for (std::vector<int> face : s.faces) {
      // The face is a copy, so turning it round leaves the caller's shape as it was.
      if (!s.ccw) std::reverse(face.begin(), face.end());
      std::vector<int> ring;
      for (int i : face) {
        if (i < 0 || i >= static_cast<int>(s.points.size())) {
          m.closed = false;
          return m;
        }
        std::array<long long, 3> key;
        for (int k = 0; k < 3; ++k) key[k] = std::llround(s.points[i][k] * 1e6);
        // A place met before keeps its number and a new one gets the next, so shapes that touch
        // share ids and can close each other.
        ring.push_back(ids.emplace(key, static_cast<int>(ids.size())).first->second);
      }
      // Fans the face from its first corner and adds the signed volume of the tetrahedron that
      // each triangle spans with the origin. Corners (1,0,0), (0,1,0), (0,0,1) give 1/6; over a
      // closed surface the parts outside the solid cancel.
      for (size_t i = 1; i + 1 < face.size(); ++i) {
        const auto& a = s.points[face[0]];
        const auto& b = s.points[face[i]];
        const auto& c = s.points[face[i + 1]];
        m.volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                     a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
      }
      for (size_t i = 0; i < ring.size(); ++i) ++directed[{ring[i], ring[(i + 1) % ring.size()]}];
    }
  for (auto& [edge, count] : directed) {
    auto reverse = directed.find({edge.second, edge.first});
    if (count != 1 || reverse == directed.end() || reverse->second != 1) m.closed = false;
  }
  return m;
}

class MeshBooleanRun : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = fs::temp_directory_path() / ("mesh-boolean-" + std::to_string(::getpid()));
    fs::create_directories(work_);
    Write("box.x3d", "<Transform translation='0.2 -0.1 0'><Shape DEF='BoxA'><Appearance><Material/></Appearance>"
                     "<Box size='2 2 2'/></Shape></Transform>");
    Write("bar.x3d", "<Transform translation='0.5 0.4 0.3' rotation='0 0 1 0.4'><Shape DEF='Bar'>"
                     "<Appearance><Material/></Appearance><Box size='0.8 3 1.2'/></Shape></Transform>");
  }
  void TearDown() override { fs::remove_all(work_); }
  void Write(const char* name, const std::string& scene) {
    std::ofstream(work_ / name) << "<?xml version='1.0' encoding='UTF-8'?>\n<X3D profile='Interchange' version='3.0'>"
                                   "<Scene>"
                                << scene << "</Scene></X3D>\n";
  }
  // Runs mesh_boolean; the shapes of its output and its printed line.
  std::vector<Shape> Run(std::vector<std::string> args, std::string* printed = nullptr) {
    args.push_back("out.mesh");
    // Without this, a run that wrote nothing would hand back the mesh of the run before.
    fs::remove(work_ / "out.mesh");
    conv_test::ProcessResult r = conv_test::Execute(MESH_BOOLEAN, args, work_, true, 120);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (printed) *printed = r.out;
    return ReadMesh(work_ / "out.mesh");
  }
  fs::path work_;
};

TEST_F(MeshBooleanRun, ClosedResultsWhoseVolumesAddUp) {
  for (const char* b : {"sphere:0.9,0.7,0.4,1", "bar.x3d"}) {
    SCOPED_TRACE(b);
    // The 3 and 1 only fill the places of CHOICE and OUTPUT, as the program stops after
    // converting.
    std::vector<Shape> operands = Run({"--convert-only", "3", "1", "box.x3d", b});
    ASSERT_EQ(operands.size(), 2u);
    const Measure A = MeasureOf({operands[0]}), B = MeasureOf({operands[1]});
    ASSERT_TRUE(A.closed);
    ASSERT_TRUE(B.closed);
    double volume[4] = {0, 0, 0, 0};
    for (int choice : {1, 2, 3}) {
      SCOPED_TRACE(choice);
      std::vector<Shape> result = Run({"--seed", "5", std::to_string(choice), "1", "box.x3d", b});
      ASSERT_EQ(result.size(), 1u);
      const Measure m = MeasureOf(result);
      EXPECT_TRUE(m.closed);
      volume[choice] = m.volume;
    }
    // The tolerance grows with the operands: the box of 8 and the bar of 0.8 x 3 x 1.2 = 2.88 give
    // a scale of 10.88 and allow about 0.011.
    const double scale = A.volume + B.volume;
    EXPECT_NEAR(volume[3] + volume[2], A.volume + B.volume, 1e-3 * scale);
    EXPECT_NEAR(volume[1], A.volume - volume[2], 1e-3 * scale);
    // Results that ignored the overlap would also satisfy both sums with an intersection of 0, so
    // a real overlap is required.
    EXPECT_GT(volume[2], 0.05);
    // Output 2 keeps node 2's Shape, output 0 both.
    EXPECT_EQ(Run({"--seed", "5", "3", "2", "box.x3d", b})[0].name, std::string(operands[1].name));
    EXPECT_EQ(Run({"--seed", "5", "3", "0", "box.x3d", b}).size(), 2u);
  }
}

TEST_F(MeshBooleanRun, AbortAndUndoLeaveTheConvertedScene) {
  std::string printed;
  const std::vector<Shape> converted = Run({"--convert-only", "3", "1", "box.x3d", "bar.x3d"});
  // Exact comparison works because the program writes coordinates with 17 significant digits,
  // enough to restore a double unchanged.
  auto same = [&](const std::vector<Shape>& shapes) {
    if (shapes.size() != converted.size()) return false;
    for (size_t i = 0; i < shapes.size(); ++i)
      if (shapes[i].points != converted[i].points || shapes[i].faces != converted[i].faces) return false;
    return true;
  };
  EXPECT_TRUE(same(Run({"--seed", "5", "--undo", "3", "1", "box.x3d", "bar.x3d"}, &printed)));
  EXPECT_NE(printed.find("shapes 2 undo "), std::string::npos) << printed;
  // Twelve polls while finding intersections, 24 while splitting, then the sort passes.
  for (int k : {1, 6, 12, 13, 20, 30, 36, 37}) {
    // 12 + 24 = 36 polls come before the sort passes, so 12 and 13, and 36 and 37, lie on either
    // side of a change of phase. A number past the last poll would let the union finish with one
    // shape, and the comparison would fail.
    SCOPED_TRACE(k);
    EXPECT_TRUE(same(Run({"--seed", "5", "--abort-at", std::to_string(k), "3", "1", "box.x3d", "bar.x3d"})));
  }
}

}  // namespace
