// Gorlan over the published KML samples: no crash, no hang, and every scene it
// writes is well-formed.
#include <gtest/gtest.h>

#include <set>

#include "tests/converters/kml/kml_test_support.h"

namespace {

using namespace kml_test;

// Samples that are reported as errors, and why.
const std::set<std::string> kExpectedFailures = {
    // A ground-overlay archive of several entries without a COLLADA model.
    "kml/GroundOverlay/etna.kmz",
};

TEST(KmlCorpus, ConvertsEverySampleSafely) {
  const fs::path corpus = fs::path(ZORV_CORPUS_DIR) / "googlearchive-kml-samples";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<fs::path> samples;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".kml" || extension == ".kmz")) samples.push_back(entry.path());
  }
  std::sort(samples.begin(), samples.end());
  ASSERT_FALSE(samples.empty());
  int written = 0;
  for (const fs::path& sample : samples) {
    const std::string name = fs::relative(sample, corpus).string();
    // The output lands next to the input: convert a copy.
    TempDir dir;
    fs::copy_file(sample, dir.path / sample.filename());
    ProcessResult run = Gorlan({sample.filename().string()}, dir.path, 120);
    ASSERT_FALSE(run.timedOut) << name;
    ASSERT_NE(run.exitCode, -1) << name << " crashed\n" << run.err;
    bool expectedFailure = kExpectedFailures.count(name) != 0;
    EXPECT_EQ(run.exitCode, expectedFailure ? 1 : 0) << name << "\n" << run.err;
    if (run.exitCode != 0) {
      EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << name << "\n" << run.err;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
      if (entry.path().extension() != ".x3d") continue;
      ++written;
      EXPECT_TRUE(ValidX3D(entry.path())) << name;
    }
  }
  EXPECT_GT(written, 0);
}

}  // namespace
