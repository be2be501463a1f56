// Converts every COLLADA document of the conformance test suite in the shared
// corpus with the staged Pradix, a few at a time: no crash, no hang, no exit
// 0 without a scene, every scene valid X3D, and refusals only where they are
// expected, each with its reason. The counts and every file that gives
// nothing are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/converters/collada/collada_fixture.h"
#include "tests/converters/common/conv_process.h"

namespace {

using namespace collada_test;

// Ties a group of documents to the one refusal they share. A document in a group must be refused
// with that message: converting it, or refusing it for another reason, fails the test.
struct ExpectedFailure {
  // Explains the group to a reader of a failure message; it isn't compared with anything.
  const char* reason;
  // Searched for as a plain, case-sensitive substring anywhere in the program's error output, so
  // it has to be specific enough to tell one group from another, as "polylist element" and
  // "polygons element" do.
  const char* message;             // a part of the error line
  // Matched exactly against the path the test derives from each file, so a document that is
  // renamed or moved in the corpus has to be changed here as well. Otherwise its refusal is
  // reported as unexpected.
  std::vector<const char*> names;  // paths below the suite's folder, without ".dae"
};

// Returns the table by reference, and the test keeps pointers to its elements. Returning a copy
// would leave those pointers dangling once the loop that fills the lookup map has ended.
const std::vector<ExpectedFailure>& ExpectedFailures() {
  // Built once, on the first call, and unchanged for the rest of the program. To add a refusal,
  // put the path in the group whose message the program prints, or start a new group if no message
  // fits.
  static const std::vector<ExpectedFailure> failures = {
      {"not XML at all (placeholder text of the suite's documentation)",
       "Start tag expected",
       {"Documentation/HowToAddSoftware/TestIntegration/bar",
        "Documentation/HowToAddSoftware/TestIntegration/foo"}},
      {"no geometry at all (asset and library tests)",
       "nothing to convert (the document holds no triangles or lines)",
       {"StandardDataSets/1_5/collada/asset/contributor/ip_address/ip_address",
        "StandardDataSets/1_5/collada/asset/contributor/one_contributor/one_contributor",
        "StandardDataSets/1_5/collada/asset/modified/modified",
        "StandardDataSets/1_5/collada/library_formulas/formula/multi_formula/multi_formula"}},
      {"geometry only in polylist elements, which are not converted",
       "polylist element",
       {"Core/DOMParserTestCases/animation_morph",
        "Core/DOMParserTestCases/animation_morph_1",
        "Core/DOMParserTestCases/id_dash",
        "Core/DOMParserTestCases/unit",
        "StandardDataSets/1_5/Textures/alpha_transp_from_maya",
        "StandardDataSets/1_5/collada/asset/_reference/_reference_unit/_reference_unit",
        "StandardDataSets/1_5/collada/asset/unit/centimeter/centimeter",
        "StandardDataSets/1_5/collada/asset/unit/foot/foot",
        "StandardDataSets/1_5/collada/asset/unit/translate/translate",
        "StandardDataSets/1_5/collada/choices_of_libraries/cube/order6/order6",
        "StandardDataSets/1_5/collada/choices_of_libraries/multiple/library_effects/library_effects",
        "StandardDataSets/1_5/collada/choices_of_libraries/multiple/library_geometries/library_geometries",
        "StandardDataSets/1_5/collada/choices_of_libraries/multiple/library_lights/library_lights",
        "StandardDataSets/1_5/collada/choices_of_libraries/multiple/library_nodes/library_nodes",
        "StandardDataSets/1_5/collada/library_animations/animation/anim/2anim/2anim",
        "StandardDataSets/1_5/collada/library_animations/animation/anim/2anim/2anim_blessed",
        "StandardDataSets/1_5/collada/library_animations/animation/anim/3anim/3anim",
        "StandardDataSets/1_5/collada/library_animations/animation/anim/3anim/3anim_blessed",
        "StandardDataSets/1_5/collada/library_animations/animation/anim/multilvl/multilvl",
        "StandardDataSets/1_5/collada/library_animations/animation/anim/multilvl/multilvl_blessed",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/contributor/ip_address/ip_address",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/contributor/multi_contributor/multi_contributor",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/contributor/one_contributor/one_contributor",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/coverage/geographic_location/relativeToGround/relativeToGround",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/unit/unit",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/unit/unit_blessed",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/up_axis/up_axis",
        "StandardDataSets/1_5/collada/library_animations/animation/asset/up_axis/up_axis_blessed",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_3_animations/animation_3_animations",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_color_r/animation_channel_color_r",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_effect_diffuse/animation_channel_effect_diffuse",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_matrix_00/animation_channel_matrix_00",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_matrix_30/animation_channel_matrix_30",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_rotate_y/animation_channel_rotate_y",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_rotate_z/animation_channel_rotate_z",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_scale_xyz/animation_channel_scale_xyz",
        "StandardDataSets/1_5/collada/library_animations/animation/channel/animation_channel_scale_z/animation_channel_scale_z",
        "StandardDataSets/1_5/collada/library_animations/animation/interpolation/animation_interpolation_linear/animation_interpolation_linear",
        "StandardDataSets/1_5/collada/library_animations/animation/sampler/LinearBezier/LinearBezier",
        "StandardDataSets/1_5/collada/library_animations/animation/sampler/LinearStep/LinearStep",
        "StandardDataSets/1_5/collada/library_animations/animation/sampler/LinearStepBezier/LinearStepBezier",
        "StandardDataSets/1_5/collada/library_animations/animation/sampler/StepBezier/StepBezier",
        "StandardDataSets/1_5/collada/library_animations/animation/source/1animation/1animation",
        "StandardDataSets/1_5/collada/library_cameras/camera/_reference/_reference_optics_orthographic_zfar_znear/_reference_optics_orthographic_zfar_znear",
        "StandardDataSets/1_5/collada/library_cameras/camera/id/id_dash/id_dash",
        "StandardDataSets/1_5/collada/library_cameras/camera/id/id_underscore/id_underscore",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/orthographic/optics_orthographic_xmag/optics_orthographic_xmag",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/orthographic/optics_orthographic_xmag_ymag/optics_orthographic_xmag_ymag",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/orthographic/optics_orthographic_zfar/optics_orthographic_zfar",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/perspective/optics_perspective_xfov/optics_perspective_xfov",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/perspective/optics_perspective_xfov_aspect_ratio/optics_perspective_xfov_aspect_ratio",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/perspective/optics_perspective_xfov_yfov/optics_perspective_xfov_yfov",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/perspective/optics_perspective_zfar/optics_perspective_zfar",
        "StandardDataSets/1_5/collada/library_cameras/camera/optics/perspective/optics_perspective_znear/optics_perspective_znear",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_morph_on_skin/_reference_morph_on_skin",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_skin_on_morph/_reference_skin_on_morph",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_on_skin/morph_on_skin",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/skin_on_morph/skin_on_morph",
        "StandardDataSets/1_5/collada/library_controllers/controller/skin/_reference/_reference_2_influence/_reference_2_influence",
        "StandardDataSets/1_5/collada/library_controllers/controller/skin/bind_shape_matrix/identity/identity",
        "StandardDataSets/1_5/collada/library_controllers/controller/skin/bind_shape_matrix/non_identity/non_identity",
        "StandardDataSets/1_5/collada/library_controllers/controller/skin/skin_joints/skin_joints",
        "StandardDataSets/1_5/collada/library_effects/effect/_reference/_reference_newparam/_reference_alpha/_reference_alpha",
        "StandardDataSets/1_5/collada/library_effects/effect/_reference/_reference_newparam/_reference_diffuse/_reference_diffuse",
        "StandardDataSets/1_5/collada/library_effects/effect/_reference/_reference_newparam/_reference_halfTransparency/_reference_halfTransparency",
        "StandardDataSets/1_5/collada/library_effects/effect/_reference/_reference_newparam/_reference_wrap/_reference_wrap",
        "StandardDataSets/1_5/collada/library_effects/effect/newparam/float3/mixed/mixed",
        "StandardDataSets/1_5/collada/library_effects/effect/newparam/float3/one_to_one/one_to_one",
        "StandardDataSets/1_5/collada/library_effects/effect/newparam/float4/alpha/alpha",
        "StandardDataSets/1_5/collada/library_effects/effect/newparam/sampler2D/wrap/wrap_clamp/wrap_clamp",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/float/halfTransparency/halfTransparency",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/float/multiple/multiple",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/float3/one_to_one/one_to_one",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/float4/alpha/alpha",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/float4/diffuse/diffuse",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/float4/one_to_one/one_to_one",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/multiple_profile/multiple_profile",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/sampler2D/twoSamplers/twoSamplers",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/sampler2D/wrap/clamp/clamp",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/sampler2D/wrap/wrap/wrap",
        "StandardDataSets/1_5/collada/library_effects/effect/profile_COMMON/newparam/sampler2D/wrap/wrap_clamp/wrap_clamp",
        "StandardDataSets/1_5/collada/library_geometries/geometry/asset/keywords_subject_title/keywords_subject_title",
        "StandardDataSets/1_5/collada/library_geometries/geometry/asset/modified/modified/modified",
        "StandardDataSets/1_5/collada/library_geometries/geometry/asset/revision/revision"}},
      {"geometry only in polygons elements, which are not converted",
       "polygons element",
       {"StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_morph_one_target_normalized/_reference_morph_one_target_normalized",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_morph_vertices_all/_reference_morph_vertices_all",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_morph_vertices_with_position_color/_reference_morph_vertices_with_position_color",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_morph_vertices_with_position_normal/_reference_morph_vertices_with_position_normal",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/_reference/_reference_morph_vertices_with_position_texture/_reference_morph_vertices_with_position_texture",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_one_target_normalized/morph_one_target_normalized",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_one_target_relative/morph_one_target_relative",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_vertices_with_position_color/morph_vertices_with_position_color",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_vertices_with_position_normal/morph_vertices_with_position_normal",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_vertices_with_position_normal_texture_color/morph_vertices_with_position_normal_texture_color",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/morph_vertices_with_position_texture/morph_vertices_with_position_texture",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/source/morph_targets/morph_targets",
        "StandardDataSets/1_5/collada/library_controllers/controller/morph/source/morph_weights/morph_weights"}},
  };
  return failures;
}

// Works in three steps: turn the table into a lookup by name, run the program on all documents in
// parallel while only storing the results, then judge the results one after another in sorted
// order. Keeping the assertions in the last step ties each failure to its document and keeps the
// report in a stable order.
TEST(ColladaCorpus, ConvertsTheConformanceSuite) {
  // The names in the table are relative to this folder.
  const fs::path corpus = fs::path(ZORV_CORPUS_DIR) / "KhronosGroup-COLLADA-CTS";
  // A machine without the corpus gets a skipped test, not a failed one. GTEST_SKIP also leaves the
  // test body here.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  const std::string pradix = std::string(ZORV_STAGE_DIR) + "/kml/Pradix";

  // Maps a document's name to its group. The pointers refer to elements of the static table, which
  // outlives the test.
  std::map<std::string, const ExpectedFailure*> expected;
  // A name listed in two groups would end up with the later one, because the assignment replaces
  // the earlier pointer.
  for (const ExpectedFailure& failure : ExpectedFailures())
    for (const char* name : failure.names) expected[name] = &failure;

  std::vector<fs::path> files;
  // The extension is compared with case, so "x.DAE" would not be picked up. Folders are left out
  // even when their name ends in ".dae".
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file() && entry.path().extension() == ".dae") files.push_back(entry.path());
  // Directory iteration has no fixed order; sorting makes the order of failures and of the printed
  // list the same from run to run.
  std::sort(files.begin(), files.end());
  // A corpus folder without documents is an error, unlike a missing folder, and there would be
  // nothing to run, so the test stops here.
  ASSERT_FALSE(files.empty());

  // What one run leaves for the later checks. It holds everything they need, so they don't go back
  // to the run's temporary folder.
  struct Outcome {
    conv_test::ProcessResult run;
    // Records whether the scene file exists, whatever the exit code, because a refusal must not
    // leave one behind.
    bool written = false;
    ::testing::AssertionResult valid = ::testing::AssertionSuccess();
  };
  // Sized before the runs start, so each task writes to its own element and the vector doesn't
  // grow meanwhile. That is why the tasks need no lock; appending from them would break this.
  std::vector<Outcome> outcomes(files.size());
  conv_test::ParallelFor(files.size(), [&](size_t i) {
    // Each run gets a folder of its own, since all of them write the same file name, out.x3d.
    TempDir dir;
    Outcome& outcome = outcomes[i];
    // The document's path is passed exactly as files[i].string(), and the check of the error line
    // later expects the same spelling. The output name is relative and is looked for in dir.path,
    // so the program has to run in that folder.
    outcome.run = conv_test::Execute(pradix, {files[i].string(), "out.x3d"}, dir.path, true, 60);
    outcome.written = fs::exists(dir.path / "out.x3d");
    // Validation is done inside the task, while the folder is in scope, and so runs in parallel
    // too. Without a scene, valid keeps its initial success.
    if (outcome.written) outcome.valid = conv_test::ValidX3D(dir.path / "out.x3d");
  });

  // Each document adds to exactly one of these, so together they make up the number of files. A
  // timed-out run is also counted, by its exit code.
  int converted = 0, refused = 0, crashed = 0;
  // Gathers one line for each refused document. Crashed ones are reported as failures instead and
  // don't appear in it.
  std::string nothing;
  for (size_t i = 0; i < files.size(); ++i) {
    // Builds the key used in the table: "Core/DOMParserTestCases/unit.dae" below the corpus folder
    // becomes "Core/DOMParserTestCases/unit".
    std::string name = fs::relative(files[i], corpus).replace_extension().string();
    // Adds the document's name to any failure raised in this pass of the loop, so the messages
    // below needn't repeat it.
    SCOPED_TRACE(name);
    const Outcome& outcome = outcomes[i];
    EXPECT_FALSE(outcome.run.timedOut);
    // Exit 0 means converted and 1 means refused with an error. Any other code is taken as a
    // crash.
    if (outcome.run.exitCode != 0 && outcome.run.exitCode != 1) {
      ++crashed;
      ADD_FAILURE() << "crashed (exit " << outcome.run.exitCode << ")\n" << outcome.run.err;
      // The checks below assume an orderly end and would only add noise after a crash.
      continue;
    }
    auto found = expected.find(name);
    if (outcome.run.exitCode == 0) {
      ++converted;
      // When this fails, the validity check below still passes, because valid was never changed
      // from success. A missing scene is thus reported once.
      EXPECT_TRUE(outcome.written) << "exit 0 without a scene";
      EXPECT_TRUE(outcome.valid);
      // A listed document that converts is a failure too, so the table can't go stale: when the
      // program learns to handle a group, its names have to be removed. The message reads found
      // only when the check fails, which is when found points to an entry.
      EXPECT_TRUE(found == expected.end()) << "expected to fail (" << found->second->reason << ") but converted";
      continue;
    }
    ++refused;
    const std::string& err = outcome.run.err;
    // Keeps the first line of the error output for the report. Without a line break, find gives
    // npos and substr takes the whole text.
    nothing += name + ": " + err.substr(0, err.find('\n')) + "\n";
    // A refusal must not leave a partial scene behind.
    EXPECT_FALSE(outcome.written);
    // Calling rfind with position 0 tests for a prefix: the result is 0 if the output starts with
    // "Error: ", the document's path and a colon, and npos otherwise. A warning printed ahead of
    // the error would therefore fail the check.
    EXPECT_EQ(err.rfind("Error: " + files[i].string() + ":", 0), 0u) << err;
    // A refusal that the table doesn't list fails the test, with the full error output to help
    // decide whether the program or the table has to change.
    if (found == expected.end()) {
      ADD_FAILURE() << "unexpected failure: " << err;
    } else {
      // Being refused isn't enough, the reason has to match too. For
      // "Documentation/HowToAddSoftware/TestIntegration/foo" the output must contain "Start tag
      // expected"; a complaint about missing geometry would fail here.
      EXPECT_NE(err.find(found->second->message), std::string::npos) << found->second->reason << "\n" << err;
    }
  }
  // Printed on failing runs as well, because the checks in the loop record a failure without
  // leaving the test.
  std::cout << files.size() << " files: " << converted << " converted, " << refused << " refused with an error, "
            << crashed << " crashed\nFiles that give nothing, and why:\n"
            << nothing;
  // Guards against a run in which nothing converts, which the loop alone would accept if each
  // refusal were listed in the table.
  EXPECT_GT(converted, 0);
  // The totals go into gtest's XML or JSON report as properties of this test, so they can be
  // compared between runs without reading the console output.
  RecordProperty("files", static_cast<int>(files.size()));
  RecordProperty("converted", converted);
  RecordProperty("refused", refused);
  RecordProperty("crashed", crashed);
}

}  // namespace
