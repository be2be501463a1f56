// Gorlan over the published KML samples, a few at a time: no crash, no
// hang, no exit 0 without a scene, every scene valid X3D, and refusals only
// where they are expected, each with its reason. The counts and every file
// that gives nothing are printed.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "tests/converters/kml/kml_test_support.h"

namespace {

using namespace kml_test;

struct ExpectedFailure {
  const char* reason;
  const char* message;             // a part of the error line
  std::vector<const char*> names;  // paths below the samples' folder
};

const std::vector<ExpectedFailure>& ExpectedFailures() {
  // The vector is static because the test keeps pointers to its elements. A sample belongs under
  // one reason only: the lookup table in the test holds a single entry per path, so a later group
  // would replace an earlier one.
  static const std::vector<ExpectedFailure> failures = {
      {"a ground-overlay archive of several entries without a COLLADA model",
       "the archive holds no COLLADA model",
       {"kml/GroundOverlay/etna.kmz"}},
      {"3-D models only, which a KML document links and does not hold",
       "Model element",
       {"kml/Model/ResourceMap/macky-alt.kml", "kml/Model/ResourceMap/shared-textures/shared-textures.kml"}},
      {"no geometry: network links, overlays, views, tracks and feature descriptions",
       "nothing to convert (the document holds no Polygon, LineString or Point)",
       {"gw10/catalina/catalina-track.kml", "gw10/feature/00feature.kml", "gw10/feature/0basic.kml",
        "gw10/feature/2view-data.kml", "gw10/fun/fun.kml", "gw10/google-samples.kml", "gw10/gw10nl.kml",
        "gw10/lincoln-park/style.kml", "kml/Document/doc-with-id.kml", "kml/ExtendedData/style.kml",
        "kml/FeatureType/life-of-a-feature-basic.kml", "kml/Model/ResourceMap/macky-nl.kml",
        "kml/NetworkLink/aliasing/nl+desc.kml", "kml/NetworkLink/flyToView/d-lookat-p-lookat.kml",
        "kml/NetworkLink/flyToView/nlc-lookat-p-lookat.kml", "kml/NetworkLink/open.kml",
        "kml/NetworkLink/visibility.kml", "kml/NetworkLinkControl/fetch-link-snippet.kml",
        "kml/Region/GroundOverlay/usa-ca-sf.kml"}},
  };
  return failures;
}

TEST(KmlCorpus, ConvertsEverySampleSafely) {
  const fs::path corpus = fs::path(ZORV_CORPUS_DIR) / "googlearchive-kml-samples";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  // Keys are paths relative to the corpus folder, such as kml/NetworkLink/open.kml, because the
  // samples are looked up under that form later.
  std::map<std::string, const ExpectedFailure*> expected;
  for (const ExpectedFailure& failure : ExpectedFailures())
    for (const char* name : failure.names) expected[name] = &failure;

  std::vector<fs::path> samples;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".kml" || extension == ".kmz")) samples.push_back(entry.path());
  }
  // Directory iteration has no defined order, so sorting keeps the printed list the same from run
  // to run.
  std::sort(samples.begin(), samples.end());
  // A missing folder skips the test, but a folder without samples fails it, so an empty corpus
  // can't pass as a success.
  ASSERT_FALSE(samples.empty());

  struct Outcome {
    ProcessResult run;
    std::vector<std::string> scenes;  // relative to the folder of the run
    // Kept as values and asserted after the parallel part, where SCOPED_TRACE can name the sample
    // a result belongs to.
    std::vector<::testing::AssertionResult> valid;
  };
  // Sized before the parallel part: each call writes only the element of its own index, so no lock
  // is needed and no reallocation moves the elements.
  std::vector<Outcome> outcomes(samples.size());
  conv_test::ParallelFor(samples.size(), [&](size_t i) {
    // The output lands next to the input: convert a copy.
    TempDir dir;
    fs::copy_file(samples[i], dir.path / samples[i].filename());
    Outcome& outcome = outcomes[i];
    outcome.run = Gorlan({samples[i].filename().string()}, dir.path, 120);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path)) {
      if (entry.path().extension() != ".x3d") continue;
      outcome.scenes.push_back(fs::relative(entry.path(), dir.path).string());
      // Validation has to happen here, since the folder and its scenes are gone once this call
      // ends and dir is destroyed.
      outcome.valid.push_back(ValidX3D(entry.path()));
    }
  });

  int converted = 0, refused = 0, crashed = 0;
  std::string nothing;
  for (size_t i = 0; i < samples.size(); ++i) {
    const std::string name = fs::relative(samples[i], corpus).string();
    SCOPED_TRACE(name);
    const Outcome& outcome = outcomes[i];
    EXPECT_FALSE(outcome.run.timedOut);
    for (const auto& valid : outcome.valid) EXPECT_TRUE(valid);
    // Exit 0 counts as converted and 1 as refused; whatever else comes back counts as a crash and
    // skips the checks on scenes and messages.
    if (outcome.run.exitCode != 0 && outcome.run.exitCode != 1) {
      ++crashed;
      ADD_FAILURE() << "crashed (exit " << outcome.run.exitCode << ")\n" << outcome.run.err;
      continue;
    }
    auto found = expected.find(name);
    if (outcome.run.exitCode == 0) {
      ++converted;
      EXPECT_FALSE(outcome.scenes.empty()) << "exit 0 without a scene";
      // The streamed text is evaluated only when the check fails, and then found is not end(), so
      // reading found->second is valid here.
      EXPECT_TRUE(found == expected.end()) << "expected to fail (" << found->second->reason << ") but converted";
      continue;
    }
    ++refused;
    const std::string& err = outcome.run.err;
    // Without a line break find returns npos and substr takes the whole text.
    nothing += name + ": " + err.substr(0, err.find('\n')) + "\n";
    EXPECT_TRUE(outcome.scenes.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix.
    EXPECT_EQ(err.rfind("Error: ", 0), 0u) << err;
    if (found == expected.end()) {
      ADD_FAILURE() << "unexpected failure: " << err;
    } else {
      EXPECT_NE(err.find(found->second->message), std::string::npos) << found->second->reason << "\n" << err;
    }
  }
  std::cout << samples.size() << " samples: " << converted << " converted, " << refused
            << " refused with an error, " << crashed << " crashed\nSamples that give nothing, and why:\n"
            << nothing;
  EXPECT_GT(converted, 0);
  RecordProperty("samples", static_cast<int>(samples.size()));
  RecordProperty("converted", converted);
  RecordProperty("refused", refused);
  RecordProperty("crashed", crashed);
}

}  // namespace
