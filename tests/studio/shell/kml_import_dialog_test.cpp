// The Google Earth import dialog: its options from and into the settings,
// the enabled states, the converter run with them, the import of the scene
// (also from an archive's folder), the error message, and the preview.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/document/vrml_doc.h"
#include "studio/shell/kml_import_dlg.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// A stand-in converter: records its arguments and writes a small X3D scene
// beside a .kml input, into the archive's folder for a .kmz; "bad" inputs
// fail without output.
const char kConverter[] = R"(#!/bin/sh
for last; do :; done
dir=$(dirname "$last")
printf '%s\n' "$*" > "$dir/args.txt"
case "$last" in *bad*) exit 1 ;; esac
base=$(basename "$last")
stem=${base%.*}
out="$dir/$stem.x3d"
case "$last" in *.kmz) mkdir -p "$dir/$stem"; out="$dir/$stem/$stem.x3d" ;; esac
cat > "$out" <<'X'
<?xml version="1.0" encoding="UTF-8"?>
<X3D profile="Immersive" version="3.0"><Scene><Transform DEF="FromKml"><Shape><Box/></Shape></Transform></Scene></X3D>
X
)";

// A stand-in player for the preview: notes the file it was given.
const char kPlayer[] = R"(#!/bin/sh
printf '%s\n' "$1" > "$(dirname "$1")/previewed.txt"
)";

class KmlImportDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    UseFreshSettings(folder);
    CStudioApp& app = TestApp();
    savedInstall = app.m_installDir;
    savedWork = app.m_workDir;
    app.m_installDir = (folder / "install/").c_str();
    app.m_workDir = folder.path().c_str();
    WriteProgram(folder / "install/kml/Gorlan", kConverter);
    WriteProgram(folder / "install/player/zorvplayer", kPlayer);
    std::filesystem::create_directories(folder / "maps");
    for (const char* name : {"city.kml", "town.kmz", "bad.kml"}) WriteTextFile(folder / ("maps/" + std::string(name)), "x");
    doc.BuildDefaultScene();
  }
  void TearDown() override {
    TestApp().m_installDir = savedInstall;
    TestApp().m_workDir = savedWork;
  }
  static void WriteProgram(const std::string& path, const char* text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteTextFile(path, text);
    ::chmod(path.c_str(), 0755);
  }
  std::string Args() {
    std::ifstream in(folder / "maps/args.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the command; the script chooses the file and sets the options.
  void Import(const std::string& name, std::function<void(CKmlImportDlg&)> options) {
    responder.ExpectDialog(481, [this, name, options](CDialog& d) {
      auto& dialog = static_cast<CKmlImportDlg&>(d);
      dialog.SetChosenPath((folder / ("maps/" + name)).c_str());
      if (options) options(dialog);
      dialog.PressButton(IDOK);
    });
    doc.OnImportKml();
  }
  static bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
  ScratchFolder folder;
  CVrmlDoc doc;
  CTestResponder responder;
  CString savedInstall, savedWork;
};

TEST_F(KmlImportDialog, OptionsComeFromTheSettingsAndTheSceneIsImported) {
  TestApp().SetSettingInt("KmlImport", "GenShade", 1);
  responder.ExpectDialog(481, [this](CDialog& d) {
    auto& dialog = static_cast<CKmlImportDlg&>(d);
    EXPECT_TRUE(d.IsDlgButtonChecked(1833));
    EXPECT_TRUE(d.IsDlgButtonChecked(1842));
    EXPECT_TRUE(d.IsDlgButtonChecked(1841));
    CString angle;
    d.GetDlgItemText(1837, angle);
    EXPECT_STREQ(angle.GetString(), "30");
    // No file chosen yet: no preview.
    EXPECT_FALSE(Enabled(d, 1838));
    dialog.SetChosenPath((folder / "maps/city.kml").c_str());
    EXPECT_TRUE(Enabled(d, 1838));
    // Without optimising there is nothing to smooth.
    d.PressButton(1836);
    EXPECT_FALSE(d.IsDlgButtonChecked(1836));
    for (int id : {1839, 1840, 1841, 1837}) EXPECT_FALSE(Enabled(d, id)) << id;
    d.PressButton(1836);
    EXPECT_TRUE(Enabled(d, 1837));
    d.SetDlgItemText(1837, "44.5");
    d.PressButton(IDOK);
  });
  doc.OnImportKml();
  EXPECT_NE(Args().find("-fy -fl -fm -fs -a45 -fv -sb -sn -se "), std::string::npos) << Args();
  EXPECT_TRUE(doc.FindNodeByDefName("FromKml", nullptr, nullptr, false));
  CStudioApp& app = TestApp();
  EXPECT_EQ(app.GetSettingInt("KmlImport", "m_CreaseAngle", 0), 45);
  EXPECT_STREQ(app.GetSettingString("KmlImport", "InitDir", "").GetString(), (folder / "maps").c_str());
  EXPECT_TRUE(responder.MessageBoxes().empty());
}

TEST_F(KmlImportDialog, AllFlatGivesNoCreaseAngleAndAnArchivesSceneIsFoundInItsFolder) {
  Import("town.kmz", [](CKmlImportDlg& d) { d.CheckRadioButton(1839, 1841, 1840); });
  EXPECT_NE(Args().find(" -a0 "), std::string::npos) << Args();
  EXPECT_TRUE(doc.FindNodeByDefName("FromKml", nullptr, nullptr, false));
  EXPECT_EQ(TestApp().GetSettingInt("KmlImport", "m_iSmoothMode", -1), 1);
}

TEST_F(KmlImportDialog, AFailedConversionSaysSoAndImportsNothing) {
  // An older scene at the expected place is not taken for the new one.
  WriteTextFile(folder / "maps/bad.x3d", "<X3D><Scene><Transform DEF='Old'/></Scene></X3D>");
  Import("bad.kml", nullptr);
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_STREQ(responder.MessageBoxes()[0].text.GetString(),
               ("Error converting KML content: " + (folder / "maps/bad.kml")).c_str());
  EXPECT_FALSE(doc.FindNodeByDefName("Old", nullptr, nullptr, false));
  EXPECT_FALSE(std::filesystem::exists(folder / "maps/bad.x3d"));
}

TEST_F(KmlImportDialog, CancelKeepsTheSettingsThatOnlyThePreviewSaved) {
  responder.ExpectDialog(481, [this](CDialog& d) {
    auto& dialog = static_cast<CKmlImportDlg&>(d);
    dialog.SetChosenPath((folder / "maps/city.kml").c_str());
    d.SetDlgItemText(1837, "60");
    d.PressButton(1838);
    d.SetDlgItemText(1837, "90");
    d.PressButton(IDCANCEL);
  });
  doc.OnImportKml();
  CStudioApp& app = TestApp();
  EXPECT_EQ(app.GetSettingInt("KmlImport", "m_CreaseAngle", 0), 60);
  EXPECT_STREQ(app.GetSettingString("KmlImport", "InitDir", "-").GetString(), "-");
  // The preview converted with the scene parts of a preview and showed it.
  EXPECT_NE(Args().find("-a60 -fv -fb -fn -fe "), std::string::npos) << Args();
  QElapsedTimer clock;
  clock.start();
  while (!std::filesystem::exists(folder / "maps/previewed.txt") && clock.elapsed() < 5000) AfxPumpEvents();
  EXPECT_TRUE(std::filesystem::exists(folder / "maps/previewed.txt"));
  EXPECT_FALSE(doc.FindNodeByDefName("FromKml", nullptr, nullptr, false));
}

TEST_F(KmlImportDialog, AFolderThatIsGoneFallsBackToTheWorkingFolder) {
  TestApp().SetSettingString("KmlImport", "InitDir", (folder / "gone").c_str());
  CString initial;
  responder.ExpectDialog(481, [&initial](CDialog& d) {
    initial = static_cast<CKmlImportDlg&>(d).GetCurrentPath();
    d.PressButton(IDCANCEL);
  });
  doc.OnImportKml();
  EXPECT_STREQ(initial.GetString(), (folder.path() + "/*.kml;*.kmz").c_str());
}

}  // namespace
