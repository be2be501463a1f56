// Helpers of the COLLADA tests: small documents and an in-process conversion.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "converters/collada/collada_converter.h"
#include "converters/common/sax_handler_base.h"
#include "tests/converters/common/conv_process.h"

namespace collada_test {

namespace fs = std::filesystem;

inline std::string Document(const std::string& inner, const std::string& asset = "<asset><unit meter='1'/></asset>") {
  return "<?xml version='1.0' encoding='utf-8'?>\n"
         "<COLLADA xmlns='http://www.collada.org/2005/11/COLLADASchema' version='1.4.1'>\n" +
         asset + "\n" + inner + "\n</COLLADA>\n";
}

// A material "m" (named "m") whose effect "fx" is red.
inline std::string RedMaterial() {
  return "<library_materials><material id='m' name='m'><instance_effect url='#fx'/></material></library_materials>\n"
         "<library_effects><effect id='fx' name='fx'><profile_COMMON><technique sid='t'><lambert>"
         "<diffuse><color>1 0 0 1</color></diffuse></lambert></technique></profile_COMMON></effect>"
         "</library_effects>\n";
}

// A geometry whose positions are `positions` and whose triangles use the
// indices `p` and the material `material`. Each corner has three inputs, so
// nine indices make a triangle: the position (offset 0), the normal (offset
// 1) and `third` at offset 2, by default a colour, which is not read.
inline std::string Geometry(const std::string& id, const std::string& positions, const std::string& p,
                            const std::string& material = "m", const std::string& third = "") {
  const std::string inputs =
      "<input semantic='NORMAL' source='#" + id + "-normals' offset='1'/>" +
      (third.empty() ? "<input semantic='COLOR' source='#" + id + "-colors' offset='2'/>" : third);
  return "<library_geometries><geometry id='" + id + "'><mesh>\n<source id='" + id + "-positions'><float_array id='" +
         id + "-positions-array'>" + positions + "</float_array></source>\n<vertices id='" + id +
         "-vertices'><input semantic='POSITION' source='#" + id + "-positions'/></vertices>\n<triangles material='" +
         material + "'><input semantic='VERTEX' source='#" + id + "-vertices' offset='0'/>" + inputs + "\n<p>" + p +
         "</p></triangles>\n</mesh></geometry></library_geometries>\n";
}

inline std::string Scene(const std::string& nodes) {
  return "<library_visual_scenes><visual_scene id='s'>" + nodes +
         "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url='#s'/></scene>\n";
}

inline std::string Node(const std::string& id, const std::string& content) {
  return "<node id='" + id + "'>" + content + "</node>";
}

// One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) of geometry "g", used by node "n".
inline std::string OneTriangle() {
  return Document(RedMaterial() + Geometry("g", "0 0 0 1 0 0 0 1 0", "0 0 0 1 0 0 2 0 0") +
                  Scene(Node("n", "<instance_geometry url='#g'/>")));
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct Result {
  HRESULT hr = S_OK;
  bool written = false;
  std::string x3d;
  SConvFailure failure;  // the converter's failure, else the reader's
  std::string console;
  std::vector<std::string> warnings;  // what the driver would print as warnings
};

// A temporary folder of its own for each test.
class TempDir {
 public:
  TempDir() {
    static std::atomic<int> serial{0};  // corpus tests make folders on several threads
    path = fs::temp_directory_path() /
           ("zorv_collada_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Converts a document held in memory, as Pradix converts one file.
inline Result Convert(const std::string& dae, const std::function<void(CConvOptions&)>& setup = {},
                      const std::string& outputName = "model.x3d") {
  TempDir dir;
  fs::path input = dir.path / "model.dae";
  fs::path output = dir.path / outputName;
  WriteFile(input, dae);
  ISAXXMLReader* reader = nullptr;
  CreateSAXXMLReader(&reader);
  CColladaConverter* converter = new CColladaConverter;
  CSaxErrorLog* errors = new CSaxErrorLog;
  reader->putContentHandler(converter);
  reader->putErrorHandler(errors);
  if (setup) setup(converter->options);
  converter->outputName = output.string();
  Result result;
  ::testing::internal::CaptureStdout();
  result.hr = reader->parseURL(input.c_str());
  result.console = ::testing::internal::GetCapturedStdout();
  if (converter->HasFailure())
    result.failure = converter->Failure();
  else if (errors->HasError())
    result.failure = errors->Error();
  result.warnings = converter->warnings;
  result.written = fs::exists(output);
  if (result.written) {
    result.x3d = ReadFile(output);
    // Every scene that the converter writes is valid X3D.
    EXPECT_TRUE(conv_test::ValidX3D(output));
  }
  reader->putContentHandler(nullptr);
  reader->putErrorHandler(nullptr);
  reader->Release();
  return result;
}

// True when the text is well-formed XML.
inline bool WellFormed(const std::string& xml) {
  ISAXXMLReader* reader = nullptr;
  CreateSAXXMLReader(&reader);
  HRESULT hr = reader->parse(xml.data(), xml.size());
  reader->Release();
  return hr == S_OK;
}

}  // namespace collada_test
