// The X3D XML files of the outside corpus through zorv_roundtrip: every file
// imports without a crash or hang, the reader makes one root child per Scene
// child that becomes a node, DEF names are kept, the written out.x3d is valid
// against the bundled DTD, and the export read back
// exports the same elements and DEF names, as does the world saved and
// reopened. Skipped when the corpus is absent.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/studio/roundtrip/corpus_validity.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunOutcome {
  int code = -1;
  std::string out;
};

// Runs zorv_roundtrip with a time limit; standard output is kept.
RunOutcome RoundTrip(const fs::path& input, const fs::path& outDir) {
  RunOutcome run;
  std::string capture = outDir.string() + ".stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = ZORV_ROUNDTRIP, in = input.string(), out = outDir.string();
  char* argv[] = {program.data(), in.data(), out.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.code = status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream captured(capture);
  std::stringstream s;
  s << captured.rdbuf();
  run.out = s.str();
  fs::remove(capture);
  return run;
}

xmlDocPtr Parse(const fs::path& path) {
  return xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

xmlNodePtr FindScene(xmlDocPtr doc) {
  xmlNodePtr root = doc ? xmlDocGetRootElement(doc) : nullptr;
  if (!root || std::string(reinterpret_cast<const char*>(root->name)) != "X3D") return nullptr;
  xmlNodePtr scene = nullptr;
  for (xmlNodePtr c = root->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(c->name)) == "Scene") scene = c;
  return scene;
}

std::string Attribute(xmlNodePtr node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

// The Scene children the element table makes no node of.
bool MakesNoNode(const std::string& name) {
  static const std::set<std::string> none = {"WorldInfo", "IS", "MetadataString", "MetadataDouble", "MetadataFloat",
                                             "MetadataInteger", "MetadataSet", "EXPORT", "IMPORT", "Layout"};
  return none.count(name) != 0;
}

// Whether the element is a Shape written without its geometry (the
// geometry writers come later): read again, it is a node kept by type name,
// which is not written yet.
bool IsShapeWithoutGeometry(xmlNodePtr node) {
  if (std::string(reinterpret_cast<const char*>(node->name)) != "Shape") return false;
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    std::string name = reinterpret_cast<const char*>(c->name);
    if (name != "Appearance" && name != "IS" && name.rfind("Metadata", 0) != 0) return false;
  }
  return true;
}

// Element names and DEF names of a Scene, in document order; Shapes without
// geometry are left out.
void Outline(xmlNodePtr node, std::string& out) {
  for (xmlNodePtr c = node->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || IsShapeWithoutGeometry(c)) continue;
    out += '<';
    out += reinterpret_cast<const char*>(c->name);
    std::string def = Attribute(c, "DEF");
    if (!def.empty()) out += " DEF=" + def;
    out += '>';
    Outline(c, out);
    out += "</>";
  }
}

std::string SceneOutline(const fs::path& path) {
  xmlDocPtr doc = Parse(path);
  std::string out;
  if (xmlNodePtr scene = FindScene(doc)) Outline(scene, out);
  xmlFreeDoc(doc);
  return out;
}

int ReadCount(const std::string& out) {
  size_t at = out.find("read=");
  return at == std::string::npos ? -2 : std::atoi(out.c_str() + at + 5);
}

// Files expected to differ on the second round, and why.
const char* const kExpectedRoundTripDifferences[] = {
    // A Shape whose appearance holds a shader that is no X3D 3.0 node
    // (CommonSurfaceShader), which the XML export leaves out: read back, its
    // Appearance is a studio appearance without it, whose textures and
    // texture transforms are written otherwise.
    "castle-engine-demo-models/bump_mapping/room_with_parallax_bump_mapping.x3d",
};

TEST(XmlCorpus, EveryFileImportsAndGoesRoundTheSame) {
  fs::path corpus = ZORV_CORPUS_DIR;
  if (!fs::exists(corpus)) GTEST_SKIP() << "the outside corpus is absent";
  if (!fs::exists("/usr/bin/xmllint")) FAIL() << "xmllint is missing (Debian package libxml2-utils)";
  std::vector<fs::path> files;
  for (auto& entry : fs::recursive_directory_iterator(corpus)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && (name.size() > 4 && (name.substr(name.size() - 4) == ".x3d" ||
                                                        (name.size() > 5 && name.substr(name.size() - 5) == ".x3dz"))))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  fs::path work = fs::temp_directory_path() / ("zorv-xml-corpus-" + std::to_string(::getpid()));
  fs::create_directories(work);

  std::mutex lock;
  std::vector<std::string> failures;
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next++) < files.size();) {
      const fs::path& file = files[i];
      fs::path out = work / std::to_string(i), again = work / (std::to_string(i) + "b");
      std::string problem;
      RunOutcome run = RoundTrip(file, out);
      xmlDocPtr doc = Parse(file);
      xmlNodePtr scene = FindScene(doc);
      if (!doc) {
        // A file that is not well-formed is refused with a message.
        if (run.code != 1) problem = "a malformed file was not refused (code " + std::to_string(run.code) + ")";
      } else if (run.code != 0) {
        problem = "exit code " + std::to_string(run.code);
      } else {
        int expected = 0;
        std::vector<std::string> defs;
        for (xmlNodePtr c = scene ? scene->children : nullptr; c; c = c->next) {
          if (c->type != XML_ELEMENT_NODE || MakesNoNode(reinterpret_cast<const char*>(c->name))) continue;
          ++expected;
          // An interpolator that a TimeSensor drives into a Transform becomes
          // key records of the studio's animation, written back under the
          // animation's name: its DEF goes when the scene has an animation.
          const std::string element = reinterpret_cast<const char*>(c->name);
          const bool interpolator = element.size() > 12 && element.compare(element.size() - 12, 12, "Interpolator") == 0;
          if (!Attribute(c, "DEF").empty()) defs.push_back((interpolator ? "~" : "") + Attribute(c, "DEF"));
        }
        std::ifstream list(out / "scene.txt");
        std::stringstream listed;
        listed << list.rdbuf();
        if (ReadCount(run.out) != expected)
          problem = "read " + std::to_string(ReadCount(run.out)) + " root children, expected " + std::to_string(expected);
        const bool animated = listed.str().find("\tCTProc") != std::string::npos;
        for (std::string def : defs) {
          const bool absorbable = def[0] == '~';
          if (absorbable) def.erase(0, 1);
          if (problem.empty() && listed.str().find("\t" + def + "\t") == std::string::npos && !(absorbable && animated))
            problem = "lost DEF " + def;
        }
        if (problem.empty()) {
          std::string invalid = ValidityProblems(out / "out.x3d");
          if (!invalid.empty()) problem = "out.x3d is not valid X3D:\n" + invalid.substr(0, 1500);
        }
        if (problem.empty()) {
          RunOutcome second = RoundTrip(out / "out.x3d", again);
          std::string relative = fs::relative(file, corpus).string();
          bool expectedDifference = std::find(std::begin(kExpectedRoundTripDifferences),
                                              std::end(kExpectedRoundTripDifferences),
                                              relative) != std::end(kExpectedRoundTripDifferences);
          if (second.code != 0)
            problem = "the export did not import again (code " + std::to_string(second.code) + ")";
          else if (!expectedDifference && SceneOutline(again / "out.x3d") != SceneOutline(out / "out.x3d"))
            problem = "the export read back exports other elements or DEF names";
          else if (expectedDifference && SceneOutline(again / "out.x3d") == SceneOutline(out / "out.x3d"))
            problem = "listed as differing on the second round, but it no longer does: take it off the list";
          else if (SceneOutline(out / "again.x3d") != SceneOutline(out / "out.x3d"))
            problem = "the saved and reopened world exports other elements or DEF names";
        }
      }
      xmlFreeDoc(doc);
      if (!problem.empty()) {
        std::lock_guard<std::mutex> hold(lock);
        failures.push_back(fs::relative(file, corpus).string() + ": " + problem);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  fs::remove_all(work);
  std::sort(failures.begin(), failures.end());
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
}

}  // namespace
