// ZorvStudio20 as a program: "-qa" runs headless (offscreen, a scratch
// settings file), writes its world file and both exports beside the input,
// ends by itself and reports failed lines in its exit status; the world file
// re-opens, the X3D XML output is valid against the bundled DTD and the X3D
// classic output imports again. KML and KMZ inputs go through the staged
// converter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "studio/document/vrml_doc.h"
#include "tests/converters/common/conv_process.h"

namespace fs = std::filesystem;
using conv_test::ProcessResult;

namespace {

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

// Runs the staged studio in the scratch folder with a settings file, home,
// temporary and runtime folders of its own, no display and closed input;
// killed after the time-out.
ProcessResult RunStudio(const std::vector<std::string>& args, const fs::path& scratch, int seconds = 120) {
  const fs::path runtime = scratch / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::string> environment = {
      "QT_QPA_PLATFORM=offscreen", "LC_ALL=C.UTF-8", "DISPLAY=", "WAYLAND_DISPLAY=",
      "ZORV_SETTINGS_FILE=" + (scratch / "settings.ini").string(), "XDG_CONFIG_HOME=" + scratch.string(),
      "TMPDIR=" + scratch.string(), "HOME=" + scratch.string(), "XDG_RUNTIME_DIR=" + runtime.string()};
  return conv_test::Execute(ZORV_STAGE_DIR "/ZorvStudio20", args, scratch, true, seconds, environment);
}

bool Reopens(const fs::path& world) {
  CVrmlDoc doc;
  doc.m_bAutoDelete = FALSE;
  return doc.OnOpenDocument(world.c_str()) != FALSE;
}

// The base name of "-qa" outputs: the dots of the file name become "_io_".
std::string OutputBase(const fs::path& input) {
  std::string out;
  for (char c : input.filename().string()) out += c == '.' ? std::string("_io_") : std::string(1, c);
  return (input.parent_path() / out).string();
}

// What the studio reported on standard error, without the offscreen
// platform's notes.
std::string Messages(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.find("propagateSizeHints") != std::string::npos || line.rfind("QStandardPaths:", 0) == 0)
      continue;
    kept += line + "\n";
  }
  return kept;
}

bool Crashed(const ProcessResult& run) { return !run.timedOut && run.exitCode == -1; }

// The exit status is non-zero exactly when the studio says a line failed.
bool HonestStatus(const ProcessResult& run) {
  const bool lineFailed = run.err.find("automation line(s) failed") != std::string::npos;
  return (run.exitCode != 0) == lineFailed;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A classic world imports again: the studio's own round trip on a copy of
// it in a folder of its own ends with status 0.
ProcessResult ReimportClassic(const fs::path& classic, const fs::path& scratch) {
  const fs::path folder = scratch / "again";
  fs::create_directories(folder);
  const fs::path copy = folder / classic.filename();
  fs::copy_file(classic, copy, fs::copy_options::overwrite_existing);
  return RunStudio({"-qa", copy.string()}, folder);
}

// Everything a "-qa" run must leave beside the input, as problem texts
// (none when all holds).
std::vector<std::string> CheckOutputs(const fs::path& input, const fs::path& scratch, const ProcessResult& run) {
  std::vector<std::string> problems;
  if (run.timedOut) return {"timed out"};
  if (Crashed(run)) return {"crashed"};
  if (!HonestStatus(run)) problems.push_back("exit status " + std::to_string(run.exitCode) + " does not match its report");
  const std::string base = OutputBase(input);
  const fs::path world = base + ".zvw", xml = base + ".x3d", classic = base + ".x3dv";
  if (!fs::exists(world))
    problems.push_back("no world file");
  else if (!Reopens(world))
    problems.push_back("the world file does not re-open");
  if (!fs::exists(xml)) {
    problems.push_back("no X3D XML output");
  } else if (auto valid = conv_test::ValidX3D(xml); !valid) {
    problems.push_back(valid.message());
  }
  if (!fs::exists(classic)) {
    problems.push_back("no X3D classic output");
  } else {
    ProcessResult again = ReimportClassic(classic, scratch);
    if (again.timedOut || Crashed(again) || again.exitCode != 0)
      problems.push_back("the X3D classic output does not import again (exit " + std::to_string(again.exitCode) +
                         "): " + Messages(again.err).substr(0, 600));
  }
  return problems;
}

TEST(StudioProgram, QaRoundTripOfAnXmlWorldWritesEveryOutputAndEnds) {
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path.empty());
  const fs::path input = scratch.path / "in.x3d";
  fs::copy_file(ZORV_TEST_DATA "/worlds/red_box.x3d", input);
  const ProcessResult run = RunStudio({"-qa", input.string()}, scratch.path);
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The world file starts with its version record.
  std::ifstream in(scratch.path / "in_io_x3d.zvw", std::ios::binary);
  std::int32_t head[2] = {0, 0};
  in.read(reinterpret_cast<char*>(head), sizeof head);
  EXPECT_EQ(head[0], 1);
  EXPECT_EQ(head[1], kWorldFileVersion);
  for (const std::string& problem : CheckOutputs(input, scratch.path, run)) ADD_FAILURE() << problem;
  // The named group of the world came through the import into both exports.
  EXPECT_NE(Read(scratch.path / "in_io_x3d.x3d").find("<Transform DEF='Crate'"), std::string::npos);
  EXPECT_NE(Read(scratch.path / "in_io_x3d.x3dv").find("DEF Crate Transform"), std::string::npos);
  // A batch leaves no undo files behind.
  for (const auto& e : fs::recursive_directory_iterator(scratch.path))
    EXPECT_NE(e.path().extension(), ".und") << e.path();
}

TEST(StudioProgram, QaOfAClassicWorldAndAWorldFileOnTheCommandLine) {
  ScratchDir scratch;
  const fs::path input = scratch.path / "box.wrl";
  fs::copy_file(ZORV_TEST_DATA "/worlds/red_box.wrl", input);
  const ProcessResult first = RunStudio({"-qa", input.string()}, scratch.path);
  EXPECT_EQ(first.exitCode, 0) << first.err;
  for (const std::string& problem : CheckOutputs(input, scratch.path, first)) ADD_FAILURE() << problem;
  // A missing world named on the command line: the studio does not start.
  const ProcessResult missing = RunStudio({(scratch.path / "missing.zvw").string()}, scratch.path);
  ASSERT_FALSE(missing.timedOut) << missing.err;
  EXPECT_NE(missing.exitCode, 0);
  // A world that cannot be read fails its import line, and says so.
  const fs::path broken = scratch.path / "broken.x3d";
  std::ofstream(broken) << "<X3D><Scene><Transform>";
  const ProcessResult bad = RunStudio({"-qa", broken.string()}, scratch.path);
  ASSERT_FALSE(bad.timedOut);
  EXPECT_FALSE(Crashed(bad));
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_TRUE(HonestStatus(bad)) << bad.err;
}

// Compressed worlds of every name the import reads go round like plain ones.
TEST(StudioProgram, QaReadsCompressedNames) {
  ScratchDir scratch;
  struct Case {
    const char* name;
    const char* source;
  };
  const Case cases[] = {{"n.x3dz", "red_box.x3d"}, {"n.x3d.gz", "red_box.x3d"}, {"n.x3dv.gz", "red_box.wrl"},
                        {"n.wrz", "red_box.wrl"}, {"n.wrl.gz", "red_box.wrl"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = scratch.path / (std::string("case_") + c.name);
    fs::create_directories(folder);
    const fs::path input = folder / c.name;
    fs::copy_file(fs::path(ZORV_TEST_DATA "/worlds") / c.source, input);
    CVrmlDoc packer;
    packer.m_bAutoDelete = FALSE;
    ASSERT_TRUE(packer.GzipFileInPlace(input.c_str()));
    const ProcessResult run = RunStudio({"-qa", input.string()}, folder);
    ASSERT_FALSE(run.timedOut) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const fs::path xml = OutputBase(input) + ".x3d";
    ASSERT_TRUE(fs::exists(xml)) << xml;
    EXPECT_TRUE(fs::exists(OutputBase(input) + ".x3dv"));
    if (auto valid = conv_test::ValidX3D(xml); !valid) ADD_FAILURE() << valid.message();
    EXPECT_NE(Read(xml).find("Crate"), std::string::npos) << Read(xml).substr(0, 1500);
  }
}

// A KML document goes through the staged converter, whose X3D output
// (written beside the input) is imported into the round trip.
TEST(StudioProgram, QaImportsKmlThroughTheConverter) {
  ScratchDir scratch;
  const fs::path input = scratch.path / "shapes.kml";
  fs::copy_file(ZORV_TEST_DATA "/kml/styled_shapes.kml", input);
  const ProcessResult run = RunStudio({"-qa", input.string()}, scratch.path);
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The converter wrote its scene beside the input, and the import took it
  // into the world: its viewpoints come out in the export.
  EXPECT_NE(Read(scratch.path / "shapes.x3d").find("<Shape"), std::string::npos);
  for (const std::string& problem : CheckOutputs(input, scratch.path, run)) ADD_FAILURE() << problem;
  const std::string xml = Read(scratch.path / "shapes_io_kml.x3d");
  EXPECT_NE(xml.find("<Viewpoint DEF='shapes_Front'"), std::string::npos) << xml.substr(0, 2000);
}

// A conversion that fails imports nothing, not even an older scene that a
// previous conversion left at the expected place, and the line fails.
TEST(StudioProgram, AFailedKmlConversionImportsNoStaleScene) {
  ScratchDir scratch;
  const fs::path input = scratch.path / "broken.kml";
  std::ofstream(input) << "<kml><Document><Placemark>";
  fs::copy_file(ZORV_TEST_DATA "/worlds/red_box.x3d", scratch.path / "broken.x3d");
  const ProcessResult run = RunStudio({"-qa", input.string()}, scratch.path);
  ASSERT_FALSE(run.timedOut) << run.err;
  EXPECT_FALSE(Crashed(run));
  EXPECT_NE(run.exitCode, 0) << run.err;
  EXPECT_TRUE(HonestStatus(run)) << run.err;
  EXPECT_NE(run.err.find("KML converter failed"), std::string::npos) << run.err;
  // The exports hold the empty world, not the old scene's group.
  const std::string xml = Read(scratch.path / "broken_io_kml.x3d");
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(xml.find("Crate"), std::string::npos);
}

// ---- the outside corpus ----

bool HasTail(std::string name, const std::vector<const char*>& tails) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* tail : tails) {
    const std::string t(tail);
    if (name.size() > t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0) return true;
  }
  return false;
}

// Every tenth file of the kind, in name order.
std::vector<fs::path> EveryTenth(const fs::path& corpus, const std::vector<const char*>& tails) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus))
    if (e.is_regular_file() && HasTail(e.path().filename().string(), tails)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<fs::path> picked;
  for (size_t i = 0; i < files.size(); i += 10) picked.push_back(files[i]);
  return picked;
}

// The reasons an import line may fail on a real file, by a part of the
// studio's message; any other failed line is a fault.
struct AcceptedRefusal {
  const char* message;
  const char* reason;
};
const std::vector<AcceptedRefusal>& AcceptedRefusals() {
  static const std::vector<AcceptedRefusal> accepted = {
      {"Could not Convert VRML 1 file", "VRML 1.0 needs the outside vrml1tovrml2 converter, which is not shipped"},
      {"Unknown parameter in ", "an X3D 4 or engine-extension field the classic reader refuses"},
      {"Invalid Material parameter", "an X3D 4 material field the classic reader refuses"},
      {"Unknown TextureCoordinate Node", "an engine-extension texture coordinate node"},
      {"nothing to convert (the document holds no Polygon, LineString or Point)",
       "a KML document without geometry (network links, overlays only)"},
  };
  return accepted;
}

// Runs "-qa" over the files a few at a time; every problem fails the test
// and is named with its file. Failed import lines are listed by name with
// the studio's message and must have an accepted reason.
void RunCorpus(const std::vector<fs::path>& files, const fs::path& corpus) {
  struct Outcome {
    ProcessResult run;
    std::vector<std::string> problems;
  };
  std::vector<Outcome> outcomes(files.size());
  conv_test::ParallelFor(files.size(), [&](size_t i) {
    ScratchDir scratch;
    const fs::path copy = scratch.path / files[i].filename();
    fs::copy_file(files[i], copy);
    // Only the file is copied: the import must cope with the textures and
    // inlines it names being absent, as a user's copied world would be.
    outcomes[i].run = RunStudio({"-qa", copy.string()}, scratch.path);
    outcomes[i].problems = CheckOutputs(copy, scratch.path, outcomes[i].run);
  });
  size_t refused = 0, failed = 0;
  std::string refusals, failures;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = fs::relative(files[i], corpus).string();
    const Outcome& o = outcomes[i];
    if (o.run.exitCode > 0 && !o.run.timedOut) {
      ++refused;
      std::string message = Messages(o.run.err).substr(0, 300);
      std::replace(message.begin(), message.end(), '\n', ' ');
      const auto& accepted = AcceptedRefusals();
      const auto reason = std::find_if(accepted.begin(), accepted.end(), [&](const AcceptedRefusal& a) {
        return o.run.err.find(a.message) != std::string::npos;
      });
      if (reason == accepted.end())
        ADD_FAILURE() << name << ": a failed line without an accepted reason: " << message;
      else
        refusals += "  " + name + " (" + reason->reason + "): " + message + "\n";
    }
    if (o.problems.empty()) continue;
    ++failed;
    for (const std::string& problem : o.problems) failures += "  " + name + ": " + problem.substr(0, 1500) + "\n";
  }
  std::cout << files.size() << " files: " << refused << " with a failed line, " << failed
            << " with unexpected problems\nFailed lines, and why:\n"
            << refusals;
  EXPECT_EQ(failed, 0u) << "Files that did not go round:\n" << failures;
}

TEST(StudioProgramCorpus, QaRoundTripOnEveryTenthWorld) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<fs::path> files =
      EveryTenth(corpus, {".wrl", ".wrl.gz", ".x3dv", ".x3dv.gz", ".x3d", ".x3d.gz", ".x3dz"});
  ASSERT_FALSE(files.empty());
  // Both encodings are among them.
  EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const fs::path& f) { return HasTail(f.string(), {".x3d"}); }));
  EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                          [](const fs::path& f) { return HasTail(f.string(), {".wrl", ".x3dv"}); }));
  RunCorpus(files, corpus);
}

TEST(StudioProgramCorpus, QaRoundTripOnEveryTenthKmlDocument) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::vector<fs::path> files = EveryTenth(corpus, {".kml", ".kmz"});
  ASSERT_FALSE(files.empty());
  RunCorpus(files, corpus);
}

}  // namespace

namespace {

size_t CountShapes(const std::string& xml) {
  size_t count = 0;
  for (size_t at = xml.find("<Shape"); at != std::string::npos; at = xml.find("<Shape", at + 6))
    if (at + 6 < xml.size() && (xml[at + 6] == ' ' || xml[at + 6] == '>' || xml[at + 6] == '/' || xml[at + 6] == '\n'))
      ++count;
  return count;
}

// Other KML and KMZ documents than the round trip's: every Shape of the
// converter's scene (beside the input, or in the archive's folder) comes
// back in the studio's X3D export.
TEST(StudioProgramCorpus, HeldOutKmlDocumentsKeepTheirShapes) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> all;
  for (const auto& e : fs::recursive_directory_iterator(corpus))
    if (e.is_regular_file() && HasTail(e.path().filename().string(), {".kml", ".kmz"})) all.push_back(e.path());
  std::sort(all.begin(), all.end());
  std::vector<fs::path> files;
  for (size_t i = 5; i < all.size(); i += 10) files.push_back(all[i]);
  ASSERT_FALSE(files.empty());
  struct Outcome {
    size_t converted = 0, exported = 0;
    std::string problem;
  };
  std::vector<Outcome> outcomes(files.size());
  conv_test::ParallelFor(files.size(), [&](size_t i) {
    ScratchDir scratch;
    const fs::path copy = scratch.path / files[i].filename();
    fs::copy_file(files[i], copy);
    const ProcessResult run = RunStudio({"-qa", copy.string()}, scratch.path);
    Outcome& o = outcomes[i];
    if (run.timedOut || Crashed(run)) {
      o.problem = run.timedOut ? "timed out" : "crashed";
      return;
    }
    std::string stem = copy.string();
    stem = stem.substr(0, stem.size() - 3) + "x3d";
    fs::path converted = stem;
    if (!fs::exists(converted)) converted = copy.parent_path() / copy.stem() / fs::path(stem).filename();
    o.converted = CountShapes(Read(converted));
    o.exported = CountShapes(Read(OutputBase(copy) + ".x3d"));
    if (o.exported < o.converted)
      o.problem = std::to_string(o.converted) + " Shapes converted, " + std::to_string(o.exported) + " exported";
  });
  size_t shapes = 0, empty = 0;
  std::string nothing;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = fs::relative(files[i], corpus).string();
    if (!outcomes[i].problem.empty()) ADD_FAILURE() << name << ": " << outcomes[i].problem;
    shapes += outcomes[i].converted;
    if (outcomes[i].converted == 0) {
      ++empty;
      nothing += "  " + name + "\n";
    }
  }
  std::cout << files.size() << " held-out documents, " << shapes << " Shapes; without any Shape (no geometry the "
            << "converter turns into one):\n" << nothing;
  EXPECT_GT(shapes, 0u);
  EXPECT_LT(empty, files.size());
}

}  // namespace
