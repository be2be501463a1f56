// The KML import's converter command: the option words from the settings,
// the argument vector, and where the converted scene is looked for.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "studio/export/kml_import.h"

namespace {

namespace fs = std::filesystem;

TEST(KmlImport, OptionTextFollowsTheSettings) {
  struct Case {
    int polygons, polylines, genShade, optimize, smoothMode;
    double crease;
    bool preview;
    const char* text;
  };
  const Case cases[] = {
      // The defaults, without preview.
      {1, 1, 0, 1, 2, 30.0, false, "-fy -fl -sm -fs -a30 -fv -sb -sn -se "},
      // All flat gives no crease angle even with Optimize on; Optimize off
      // gives none whatever the mode.
      {1, 1, 0, 1, 1, 30.0, false, "-fy -fl -sm -fs -a0 -fv -sb -sn -se "},
      {0, 0, 1, 0, 0, 30.0, false, "-sy -sl -fm -ss -a0 -fv -sb -sn -se "},
      {1, 1, 0, 1, 0, 30.0, false, "-fy -fl -sm -fs -a180 -fv -sb -sn -se "},
      // The crease angle is rounded; the preview generates the scene parts.
      {1, 1, 0, 1, 2, 44.5, true, "-fy -fl -sm -fs -a45 -fv -fb -fn -fe "},
  };
  for (const Case& c : cases) {
    KmlImportSettings settings;
    settings.polygons = c.polygons;
    settings.polylines = c.polylines;
    settings.genShade = c.genShade;
    settings.optimize = c.optimize;
    settings.smoothMode = c.smoothMode;
    settings.creaseAngle = c.crease;
    EXPECT_STREQ(BuildKmlOptions(settings, c.preview).GetString(), c.text);
  }
}

TEST(KmlImport, CommandLineKeepsTheInputOneArgument) {
  const std::vector<std::string> line =
      BuildKmlCommandLine("/opt/zorv/", KmlImportSettings(), "/m/my \"city\" ;rm x.kml", false);
  const std::vector<std::string> expected = {"/opt/zorv/kml/Gorlan", "-fy", "-fl", "-sm", "-fs", "-a30",
                                             "-fv", "-sb", "-sn", "-se", "/m/my \"city\" ;rm x.kml"};
  EXPECT_EQ(line, expected);
}

TEST(KmlImport, OutputBesideTheInputOrInTheArchiveFolder) {
  EXPECT_STREQ(ExpectedKmlOutput("/m/city.kml").GetString(), "/m/city.x3d");
  EXPECT_STREQ(ExpectedKmlOutput("/m/city.KMZ").GetString(), "/m/city.x3d");

  std::string pattern = (fs::temp_directory_path() / "zorv-kml-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  // Nothing beside the input: the scene of a model archive, in the folder
  // named after it.
  CString path = (folder / "city.x3d").c_str();
  LocateKmlOutput(path);
  EXPECT_EQ(fs::path(path.GetString()), folder / "city" / "city.x3d");
  // A scene beside the input is kept.
  std::ofstream(folder / "town.x3d") << "<X3D/>";
  path = (folder / "town.x3d").c_str();
  LocateKmlOutput(path);
  EXPECT_EQ(fs::path(path.GetString()), folder / "town.x3d");
  fs::remove_all(folder);
}

}  // namespace
