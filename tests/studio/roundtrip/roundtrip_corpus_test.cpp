// The headless round trip over the outside corpus's classic worlds (VRML97
// and X3D classic, plain or gzip): every file is imported, exported in the
// three encodings, saved, reopened and exported again; the written .x3d files
// are valid against the bundled DTD, again.x3d is byte-identical to out.x3d,
// the written classic files import again, and out.x3dv imported again
// exports the same elements and DEF names. Refusals carry the reader's
// message; the ones expected are listed by name with their reason. A few
// files run at once, each bounded in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converters/common/conv_process.h"
#include "tests/studio/roundtrip/corpus_validity.h"

namespace {

namespace fs = std::filesystem;
using conv_test::Execute;
using conv_test::ProcessResult;

struct ExpectedRefusal {
  const char* reason;
  const char* message;  // a part of the reader's message
  std::vector<const char*> names;  // paths below the corpus folder
};

// VRML 1.0 worlds need the outside converter this system does not ship; the
// others break the VRML97 or X3D grammar on purpose or by accident, and the
// reader says where.
const std::vector<ExpectedRefusal>& ExpectedRefusals() {
  static const std::vector<ExpectedRefusal> refusals = {
      {"VRML 1.0, which needs the outside vrml1tovrml2 converter", "Could not Convert VRML 1 file", {}},
      {"a parser test that is broken on purpose: IS outside a PROTO body", "Invalid Group parameter",
       {"bradenmcd-openvrml/tests/vrml97/bad/is-outside-proto.wrl"}},
      {"a parser test that is broken on purpose: a field the PROTO does not declare",
       "Unknown Proto Field: : Node: Field: wrong", {"bradenmcd-openvrml/tests/vrml97/bad/unrecognized-field.wrl"}},
      {"a parser test that is broken on purpose: an IS of an eventIn in a field's place", "Invalid Group parameter",
       {"bradenmcd-openvrml/tests/vrml97/bad/value-for-eventin-in-proto.wrl"}},
      {"a Text node written in a Shape without its \"geometry\" field name", "Unknown parameter in Shape",
       {"michaliskambi-x3d-tests/font_library_questions/question_3_font_library_search.x3dv",
        "michaliskambi-x3d-tests/font_library_questions/question_5_order/test.x3dv",
        "michaliskambi-x3d-tests/font_library_questions/question_7_import_export/import_parent.x3dv",
        "michaliskambi-x3d-tests/font_library_questions/question_8_unmatched_style/test.x3dv"}},
      {"SFLong, which is no X3D field type", "Illegal Field Type: SFLong", {}},
      {"an instance sets a field that its EXTERNPROTO does not declare", "Unknown Proto Field: ",
       {"castle-engine-demo-models/navigation/avatar_climb_stairs.x3dv",
        "castle-engine-demo-models/sensors_environmental/visibility_sensor.x3dv"}},
      // The shape, geometry, appearance and texture readers refuse fields of
      // X3D 4 and of engine extensions (Shape "shading", Material textures,
      // ColorRGBA, TextureProperties, ProjectedTextureCoordinate and others).
      {"an X3D 4 or extension field of a Material", "Invalid Material parameter", {}},
      {"an X3D 4 or extension field of a Shape", "Unknown parameter in Shape", {}},
      {"an X3D 4 or extension field of an ImageTexture", "Unknown parameter in ImageTexture", {}},
      {"an X3D 4 or extension field of an IndexedFaceSet", "Unknown parameter in Indexed Face Set", {}},
      {"an extension texture coordinate node", "Unknown TextureCoordinate Node", {}},
      {"an X3D 4 or extension field of a Box", "Unknown parameter in Box", {}},
      {"an X3D 4 or extension field of a Sphere", "Unknown parameter in Sphere", {}},
      {"an X3D 4 or extension field of a Text", "Unknown parameter in Text", {}},
      {"an X3D 4 or extension field of an ElevationGrid", "Invalid ElevationGrid parameter", {}},
      {"an X3D 4 or extension field of a Viewpoint (nearDistance, direction, up, gravityTransform ...)",
       "Unknown parameter in Viewpoint", {}},
      // The same holds for the environment readers: the engine's shadow
      // fields of lights (X3D 4's shadows, and shadowVolumes, projectionNear,
      // defaultShadowMap, up ...), its volumetric Fog and NavigationInfo's
      // transitionTime of X3D 3.3.
      {"an X3D 4 or extension field of a light (shadows, shadowVolumes, projectionNear, up ...)",
       "Unknown parameter in Light", {}},
      {"an extension field of a Fog (volumetric ...)", "Unknown parameter in Fog", {}},
      {"a NavigationInfo field of a later X3D version (transitionTime)", "Unknown parameter in NavigationInfo", {}},
  };
  return refusals;
}

// Worlds whose second import exports less than the first: a group that is
// only a USE or ROUTE target is written the first time (a target is never
// omitted) and is a plain unmarked group, which is not written, the second
// time.
const std::set<std::string>& ExpectedSecondImportLosses() {
  static const std::set<std::string> names = {
      "castle-engine-demo-models/lights_materials/lights.x3dv",
  };
  return names;
}

// Worlds whose reopened world file exports other XML than the import did.
// None may: the world file keeps every reference by number (those to a
// Shape's parts and to Transforms too; a palette material by its palette
// entry) and every light and sound in its place, so a world listed here is
// a known loss and a new one fails.
const std::set<std::string>& ExpectedWorldFileLosses() {
  static const std::set<std::string> names = {};
  return names;
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The element names and DEF names of an X3D XML file in document order:
// what must survive a second import. Scanned by hand: the written point and
// index lists make attribute values far longer than std::regex can walk.
std::vector<std::string> ElementsAndDefs(const std::string& xml) {
  std::vector<std::string> items;
  auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    if (at + 1 >= xml.size() || !std::isalpha(static_cast<unsigned char>(xml[at + 1]))) continue;
    size_t end = at + 1;
    while (end < xml.size() && isName(xml[end])) ++end;
    std::string name = xml.substr(at + 1, end - at - 1);
    if (name == "meta" || name == "head" || name == "component") continue;
    const size_t close = xml.find('>', end);
    // The attributes are single-quoted: a DEF is " DEF='" outside a value.
    bool inValue = false;
    for (size_t i = end; i < close && i < xml.size(); ++i) {
      if (xml[i] == '\'') {
        inValue = !inValue;
        continue;
      }
      if (!inValue && xml.compare(i, 6, " DEF='") == 0) {
        const size_t valueEnd = xml.find('\'', i + 6);
        if (valueEnd == std::string::npos) break;
        name += " DEF=" + xml.substr(i + 6, valueEnd - i - 6);
        break;
      }
      if (!inValue && std::isspace(static_cast<unsigned char>(xml[i])) && xml.compare(i + 1, 5, "DEF='") == 0) {
        const size_t valueEnd = xml.find('\'', i + 6);
        if (valueEnd == std::string::npos) break;
        name += " DEF=" + xml.substr(i + 6, valueEnd - i - 6);
        break;
      }
    }
    items.push_back(name);
  }
  return items;
}

// A Shape written without geometry (one the XML reader keeps by type name)
// is read again as a node kept by type name, which is not written yet: such
// Shapes, with what they hold, are left out of the second-import check.
std::string WithoutShapesWithoutGeometry(std::string xml) {
  static const char* const kGeometry[] = {
      "Box", "Cone", "Cylinder", "Sphere", "Text", "IndexedFaceSet", "IndexedLineSet", "PointSet", "LineSet",
      "Extrusion", "ElevationGrid", "TriangleSet", "TriangleFanSet", "TriangleStripSet", "QuadSet",
      "IndexedTriangleSet", "IndexedTriangleFanSet", "IndexedTriangleStripSet", "IndexedQuadSet",
      "NurbsPatchSurface", "NurbsTrimmedSurface", "NurbsCurve", "GeoElevationGrid"};
  auto holdsGeometry = [](const std::string& block) {
    for (const char* type : kGeometry) {
      const std::string tag = std::string("<") + type;
      for (size_t at = block.find(tag); at != std::string::npos; at = block.find(tag, at + 1)) {
        const char next = at + tag.size() < block.size() ? block[at + tag.size()] : '>';
        if (std::isspace(static_cast<unsigned char>(next)) || next == '/' || next == '>') return true;
      }
    }
    return false;
  };
  for (size_t at = xml.find("<Shape"); at != std::string::npos; at = xml.find("<Shape", at)) {
    size_t head = xml.find('>', at);
    if (head == std::string::npos) break;
    size_t end = xml[head - 1] == '/' ? head + 1 : xml.find("</Shape>", head);
    if (end == std::string::npos) break;
    if (xml[head - 1] != '/') end += std::strlen("</Shape>");
    if (holdsGeometry(xml.substr(at, end - at))) {
      at = end;
      continue;
    }
    xml.erase(at, end - at);
  }
  return xml;
}

std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return "item " + std::to_string(i) + ": " + a[i] + " became " + b[i];
  if (a.size() != b.size()) return "item counts " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  return "";
}

struct Outcome {
  ProcessResult run, wrlAgain, x3dvAgain;
  std::vector<std::string> problems;  // every problem of an imported file
  std::string secondImportDifference;
  bool againDiffers = false;
};

bool IsClassicWorld(const fs::path& path) {
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* tail : {".wrl", ".wrz", ".x3dv", ".x3dvz", ".wrl.gz", ".x3dv.gz"})
    if (name.size() > std::strlen(tail) && name.compare(name.size() - std::strlen(tail), std::string::npos, tail) == 0)
      return true;
  return false;
}

std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

void CheckImported(const fs::path& out, Outcome& outcome) {
  for (const char* name : {"out.x3d", "out.x3dv", "out.wrl", "out.zvw", "again.x3d", "scene.txt"})
    if (!fs::exists(out / name)) outcome.problems.push_back(std::string(name) + " not written");
  for (const char* name : {"out.x3d", "again.x3d"}) {
    if (!fs::exists(out / name)) continue;
    std::string problems = ValidityProblems(out / name);
    if (!problems.empty()) outcome.problems.push_back(std::string(name) + " is not valid X3D:\n" + problems.substr(0, 1500));
  }
  std::string first = Read(out / "out.x3d");
  outcome.againDiffers = Read(out / "again.x3d") != first;

  // The written classic files import again; out.x3dv gives the same XML.
  const std::string program = ZORV_ROUNDTRIP;
  outcome.wrlAgain = Execute(program, {(out / "out.wrl").string(), (out / "wrl").string()}, out, true, 120);
  if (outcome.wrlAgain.exitCode != 0)
    outcome.problems.push_back("out.wrl does not import again (exit " + std::to_string(outcome.wrlAgain.exitCode) +
                               "): " + outcome.wrlAgain.err.substr(0, 500));
  outcome.x3dvAgain = Execute(program, {(out / "out.x3dv").string(), (out / "x3dv").string()}, out, true, 120);
  if (outcome.x3dvAgain.exitCode != 0) {
    outcome.problems.push_back("out.x3dv does not import again (exit " + std::to_string(outcome.x3dvAgain.exitCode) +
                               "): " + outcome.x3dvAgain.err.substr(0, 500));
  } else {
    std::string difference = FirstDifference(ElementsAndDefs(WithoutShapesWithoutGeometry(first)),
                                             ElementsAndDefs(WithoutShapesWithoutGeometry(Read(out / "x3dv" / "out.x3d"))));
    outcome.secondImportDifference = difference;
  }
}

// The corpus is read in four shares (every fourth world), one test each, so
// that CTest can run them beside the other tests.
constexpr size_t kShares = 4;

class RoundTripCorpus : public ::testing::TestWithParam<size_t> {};

TEST_P(RoundTripCorpus, EveryClassicWorldGoesRound) {
  const fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  if (!fs::exists("/usr/bin/xmllint")) FAIL() << "xmllint is missing (Debian package libxml2-utils)";
  std::map<std::string, const ExpectedRefusal*> expected;
  for (const ExpectedRefusal& refusal : ExpectedRefusals())
    for (const char* name : refusal.names) expected[name] = &refusal;

  std::vector<fs::path> worlds;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file() && IsClassicWorld(entry.path())) worlds.push_back(entry.path());
  std::sort(worlds.begin(), worlds.end());
  ASSERT_FALSE(worlds.empty());
  std::vector<fs::path> share;
  for (size_t i = GetParam(); i < worlds.size(); i += kShares) share.push_back(worlds[i]);
  worlds.swap(share);

  const fs::path scratch =
      fs::temp_directory_path() / ("zorv_roundtrip_corpus_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
  std::vector<Outcome> outcomes(worlds.size());
  conv_test::ParallelFor(worlds.size(), [&](size_t i) {
    const fs::path out = scratch / std::to_string(i);
    fs::create_directories(out);
    Outcome& outcome = outcomes[i];
    outcome.run = Execute(ZORV_ROUNDTRIP, {worlds[i].string(), out.string()}, out, true, 120);
    if (outcome.run.exitCode == 0) CheckImported(out, outcome);
    std::error_code ignored;
    fs::remove_all(out, ignored);
  });
  std::error_code ignored;
  fs::remove_all(scratch, ignored);

  int imported = 0, refused = 0, failed = 0;
  std::string refusals;
  for (size_t i = 0; i < worlds.size(); ++i) {
    const std::string name = fs::relative(worlds[i], corpus).string();
    SCOPED_TRACE(name);
    const Outcome& outcome = outcomes[i];
    if (outcome.run.timedOut || (outcome.run.exitCode != 0 && outcome.run.exitCode != 1)) {
      ++failed;
      ADD_FAILURE() << (outcome.run.timedOut ? "timed out" : "crashed or failed to write, exit " +
                                                                 std::to_string(outcome.run.exitCode))
                    << "\n" << outcome.run.err.substr(0, 2000);
      continue;
    }
    if (outcome.run.exitCode == 1) {
      ++refused;
      std::string message = outcome.run.err;
      std::replace(message.begin(), message.end(), '\n', ' ');
      refusals += name + ": " + message.substr(0, 300) + "\n";
      EXPECT_TRUE(outcome.run.out.find("refused: ") != std::string::npos) << outcome.run.out;
      const ExpectedRefusal* reason = nullptr;
      auto found = expected.find(name);
      if (found != expected.end()) reason = found->second;
      for (const ExpectedRefusal& refusal : ExpectedRefusals())
        if (!reason && refusal.names.empty() && outcome.run.err.find(refusal.message) != std::string::npos)
          reason = &refusal;
      if (!reason)
        ADD_FAILURE() << "unexpected refusal: " << outcome.run.err;
      else
        EXPECT_NE(outcome.run.err.find(reason->message), std::string::npos) << reason->reason;
      continue;
    }
    auto found = expected.find(name);
    EXPECT_TRUE(found == expected.end()) << "expected a refusal (" << found->second->reason << ") but it imported";
    ++imported;
    EXPECT_EQ(LastLine(outcome.run.out).rfind("nodes=", 0), 0u) << outcome.run.out;
    for (const std::string& problem : outcome.problems) ADD_FAILURE() << problem;
    bool worldFileLoss = ExpectedWorldFileLosses().count(name) > 0;
    if (outcome.againDiffers && !worldFileLoss) ADD_FAILURE() << "again.x3d differs from out.x3d";
    if (!outcome.againDiffers && worldFileLoss)
      ADD_FAILURE() << "listed as losing USE targets through the world file, but again.x3d equals out.x3d: take it off "
                       "the list";
    bool lossExpected = ExpectedSecondImportLosses().count(name) > 0;
    if (!outcome.secondImportDifference.empty() && !lossExpected)
      ADD_FAILURE() << "out.x3dv imported again exports other XML: " << outcome.secondImportDifference;
    if (outcome.secondImportDifference.empty() && lossExpected && outcome.x3dvAgain.exitCode == 0)
      ADD_FAILURE() << "listed as losing nodes on a second import, but it no longer does: take it off the list";
    if (!outcome.problems.empty() || (outcome.againDiffers && !worldFileLoss)) ++failed;
  }
  std::cout << worlds.size() << " classic worlds: " << imported << " imported, " << refused << " refused, " << failed
            << " with problems\nRefused, and why:\n" << refusals;
  EXPECT_GT(imported, 0);
  RecordProperty("worlds", static_cast<int>(worlds.size()));
  RecordProperty("imported", imported);
  RecordProperty("refused", refused);
}

INSTANTIATE_TEST_SUITE_P(Shares, RoundTripCorpus, ::testing::Range<size_t>(0, kShares));

}  // namespace
