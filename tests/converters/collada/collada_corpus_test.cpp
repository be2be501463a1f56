// Converts every COLLADA document of the conformance test suite in the shared
// corpus: no crash, no hang, every output well-formed, and failures only
// where they are expected, each with its reason.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/converters/collada/collada_fixture.h"

namespace {

using namespace collada_test;

struct ExpectedFailure {
  const char* reason;
  std::vector<const char*> names;  // file names without ".dae"
};

const std::vector<ExpectedFailure>& ExpectedFailures() {
  static const std::vector<ExpectedFailure> failures = {
      {"not XML at all (placeholder text of the suite's documentation)", {"bar", "foo"}},
      {"triangles with one or two inputs per corner: the reader takes nine indices per triangle (position, normal "
       "and texture coordinate of each corner), so the indices it takes as positions run past the position array",
       {"_ref_blinn_transparent_aone_alpha0",
        "_ref_const_trans_rgbzero_white",
        "_ref_lamb_transparent_aone_alpha0",
        "_ref_lambert_transparency_0",
        "_ref_phong_transparent_rgbzero_alpha1",
        "_reference_effect_blinn_emission_black",
        "_reference_effect_blinn_shininess_0",
        "_reference_effect_blinn_specular_black",
        "_reference_effect_blinn_transparency_0",
        "_reference_effect_lambert_ambient_black",
        "_reference_effect_phong_emission_black",
        "_reference_effect_phong_shininess_0",
        "_reference_effect_phong_specular_black",
        "effect_blinn_ambient_color",
        "effect_blinn_ambient_texture",
        "effect_blinn_diffuse_param",
        "effect_blinn_emission_texture",
        "effect_blinn_shininess_float",
        "effect_blinn_specular_color",
        "effect_blinn_specular_param",
        "effect_blinn_transparent_default",
        "effect_blinn_transparent_rgb_one",
        "effect_blinn_transparent_texture_aone",
        "effect_blinn_transparent_texture_azero",
        "effect_constant_emission_texture",
        "effect_constant_transparent_a_zero",
        "effect_constant_transparent_texture_aone",
        "effect_constant_transparent_texture_rgbzero",
        "effect_lambert_ambient_color",
        "effect_lambert_ambient_param",
        "effect_lambert_transparency_param",
        "effect_lambert_transparent_a_one",
        "effect_lambert_transparent_default",
        "effect_lambert_transparent_texture_aone",
        "effect_lambert_transparent_texture_azero",
        "effect_phong_ambient_param",
        "effect_phong_shininess_param",
        "effect_phong_specular_texture",
        "effect_phong_transparent_a_one",
        "effect_phong_transparent_a_zero",
        "effect_phong_transparent_rgb_zero",
        "effect_phong_transparent_texture_aone",
        "effect_phong_transparent_texture_rgbzero",
        "multi_visualscene",
        "node_lookat_maya",
        "node_lookat_pc_2"}},
  };
  return failures;
}

TEST(ColladaCorpus, ConvertsTheConformanceSuite) {
  const fs::path corpus = fs::path(ZORV_CORPUS_DIR) / "KhronosGroup-COLLADA-CTS";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;

  std::map<std::string, const char*> expected;
  for (const ExpectedFailure& failure : ExpectedFailures())
    for (const char* name : failure.names) expected[name] = failure.reason;

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file() && entry.path().extension() == ".dae") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  std::set<std::string> failed;
  int written = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string name = file.stem().string();
    auto start = std::chrono::steady_clock::now();
    Result result = Convert(ReadFile(file));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    if (result.written) {
      ++written;
      EXPECT_TRUE(WellFormed(result.x3d));
    }
    if (FAILED(result.hr)) {
      failed.insert(name);
      EXPECT_FALSE(result.written);
      EXPECT_GT(result.failure.line, 0);
      EXPECT_FALSE(result.failure.message.empty());
      EXPECT_TRUE(expected.count(name)) << "unexpected failure: " << result.failure.message;
    } else {
      EXPECT_FALSE(expected.count(name)) << "expected to fail (" << expected[name] << ") but converted";
    }
  }
  EXPECT_GT(written, 0);
  RecordProperty("files", static_cast<int>(files.size()));
  RecordProperty("written", written);
  RecordProperty("failed", static_cast<int>(failed.size()));
}

}  // namespace
