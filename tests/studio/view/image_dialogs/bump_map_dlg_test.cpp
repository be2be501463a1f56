// The bump-map dialog: its enabling rules, the layer list and buttons, the
// layer preview, and OK's output (forced ".jpg", the previewed image, a
// failed build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/scene/rgb_image.h"
#include "studio/view/bump_map_dlg.h"
#include "studio/view/image_file_dlg.h"
#include "studio/view/image_writers.h"

namespace {

// Drives the real dialog 415 through scripts and checks both its controls and the record it edits.
// Each test fills a CBumpMapData, hands it to RunDialog with a script, and looks at the record
// again once the dialog has closed. The script runs while the dialog is open, so control states
// must be read there, and results that outlive it are carried out in captured variables. Pictures
// are generated into one shared folder. The string resources are loaded once, before the first
// dialog is built.
void LoadBumpDialogResources() {
  static bool loaded = false;
  if (loaded) return;
  // Set before the load, so a failed load is reported once and not tried again by later dialogs.
  loaded = true;
  AfxEnsureUiApplication();
  std::string errors;
  AfxLoadResourceFolder(ZORV_SOURCE_DIR "/studio/res/stf", &errors);
  EXPECT_TRUE(errors.empty()) << errors;
}

// Creates the folder if it is missing but does not empty it: the tests share it, and files from
// earlier calls stay.
std::filesystem::path BumpFolder() {
  const char* tmp = std::getenv("TEST_TMPDIR");
  auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "bump_map_dlg";
  std::filesystem::create_directories(dir);
  return dir;
}

// Writes a patterned RGB picture and returns its path. The byte values climb by 7 and wrap at 256,
// so byte 36 is 252 and byte 37 is 3; neighbouring pixels differ, which makes a moved copy of the
// picture visible in the result.
std::string Png(const char* name, int width, int height) {
  std::vector<BYTE> pixels(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = BYTE(i * 7);
  const std::string path = (BumpFolder() / name).string();
  EXPECT_TRUE(WritePngFile(path.c_str(), pixels.data(), width, height, pixels.size()));
  return path;
}

// A missing control returns false but also records a failure, so EXPECT_FALSE on a wrong id cannot
// pass unnoticed.
bool Enabled(CDialog& dlg, int id) {
  CWnd* control = dlg.GetDlgItem(id);
  EXPECT_NE(control, nullptr) << id;
  return control && control->IsWindowEnabled();
}

// Reads in binary mode so that the comparison is exact. A file that cannot be opened gives an
// empty string, so callers check that the file exists first.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the dialog on the record with the script.
int RunDialog(CBumpMapData& record, std::function<void(CBumpMapDlg&)> script) {
  LoadBumpDialogResources();
  CTestResponder responder;
  // The script must be registered before DoModal, which runs it. The cast is to a reference, so
  // another dialog class under this id throws instead of handing the script a null.
  responder.ExpectDialog(415, [&](CDialog& dialog) { script(dynamic_cast<CBumpMapDlg&>(dialog)); });
  CBumpMapDlg dialog(&record, nullptr);
  return static_cast<int>(dialog.DoModal());
}

TEST(BumpMapDialog, LayerButtonsFollowTheListAndItsSelection) {
  CBumpMapData record;
  record.AddLayer()->m_strBaseTexture = Png("first.png", 40, 30).c_str();
  RunDialog(record, [&](CBumpMapDlg& dlg) {
    // One layer: nothing to delete or move.
    EXPECT_FALSE(Enabled(dlg, 1496));
    EXPECT_FALSE(Enabled(dlg, 1386));
    EXPECT_FALSE(Enabled(dlg, 1387));
    CString text;
    dlg.GetDlgItemText(1573, text);
    EXPECT_STREQ(text.GetString(), "Width: 40");
    dlg.GetDlgItemText(1574, text);
    EXPECT_STREQ(text.GetString(), "Height: 30");
    // Two presses append two layers without texture, taking the list from one entry to three.
    dlg.PressButton(1495);
    dlg.PressButton(1495);
    auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(1500));
    // A failed ASSERT leaves only this script; the checks after RunDialog still run.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    CString item;
    list->GetText(2, item);
    EXPECT_STREQ(item.GetString(), "Empty");
    // The new layer is selected: the last one.
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_TRUE(Enabled(dlg, 1496));
    EXPECT_TRUE(Enabled(dlg, 1386));
    EXPECT_FALSE(Enabled(dlg, 1387));
    // A layer without texture shows a grey preview and zero sizes.
    EXPECT_EQ(dlg.GetLayerPreview().GetBitmap(), nullptr);
    dlg.GetDlgItemText(1573, text);
    EXPECT_STREQ(text.GetString(), "Width: 0");
    dlg.PressButton(1386);  // up: now second
    dlg.PressButton(1386);  // up: now first
    EXPECT_EQ(list->GetCurSel(), 0);
    EXPECT_FALSE(Enabled(dlg, 1386));
    EXPECT_TRUE(Enabled(dlg, 1387));
    // Call the added layers E1 and E2. The list was first, E1, E2 with E2 selected; two moves up
    // make it E2, first, E1.
    list->GetText(0, item);
    EXPECT_STREQ(item.GetString(), "Empty");
    list->GetText(1, item);
    EXPECT_NE(item.Find("first.png"), -1);
    // Deleting the first layer twice leaves the one added first.
    dlg.PressButton(1496);
    dlg.PressButton(1496);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_FALSE(Enabled(dlg, 1496));
    dlg.PressButton(IDCANCEL);
  });
  // The dialog was cancelled, yet the record holds the edited list: layer changes go straight into
  // the record and Cancel does not take them back.
  ASSERT_EQ(record.GetLayerCount(), 1);
  EXPECT_TRUE(record.GetLayerAt(0)->m_strBaseTexture.IsEmpty());
}

// Each case prepares one layer before the dialog opens, so the table tests the state built from
// the record, not the reaction to clicks. Only the listed ids are checked; a control that matters
// to a new rule has to be added to one of the two lists.
TEST(BumpMapDialog, EnablingFollowsRandomGenerationModeAndChecks) {
  struct Case {
    const char* what;
    std::function<void(CBumpMapLayerSettings&)> set;
    std::vector<int> enabled, disabled;
  };
  const std::vector<Case> cases = {
      {"defaults", [](CBumpMapLayerSettings&) {},
       {1558, 1559, 1572, 1543, 1544, 1570},
       {1555, 1548, 1549, 1566, 1567, 1560, 1561, 1550, 1552, 1562, 1568, 1571, 1557, 1126}},
      {"random", [](CBumpMapLayerSettings& l) { l.m_bRandomGeneration = 1; },
       {1555, 1548, 1549, 1566, 1567, 1560, 1561, 1571, 1543},
       {1558, 1559, 1572, 1550, 1562, 1568}},
      {"random scale, gain and limits",
       [](CBumpMapLayerSettings& l) {
         // Here 1562 and 1564 are enabled while 1563 and 1565 are not: the horizontal limits are
         // on and the vertical ones keep their default.
         l.m_bRandomGeneration = l.m_bRandomScale = l.m_bRandomGain = l.m_bHorizontalLimits = 1;
       },
       {1550, 1552, 1568, 1569, 1562, 1564}, {1543, 1563, 1565}},
      {"random darker is deeper",
       [](CBumpMapLayerSettings& l) { l.m_bRandomGeneration = l.m_bRandomDarkerIsDeeper = 1; }, {1571}, {1570}},
      {"normal map", [](CBumpMapLayerSettings& l) { l.m_nMode = 4; l.m_bRandomGeneration = 1; }, {}, {1570, 1571}},
      {"stretch and mask", [](CBumpMapLayerSettings& l) { l.m_bStretchToFit = l.m_bUseTextureMask = 1; },
       {1557, 1126}, {1544, 1545}},
  };
  for (const Case& c : cases) {
    CBumpMapData record;
    c.set(*record.AddLayer());
    RunDialog(record, [&](CBumpMapDlg& dlg) {
      for (int id : c.enabled) EXPECT_TRUE(Enabled(dlg, id)) << c.what << ": " << id;
      for (int id : c.disabled) EXPECT_FALSE(Enabled(dlg, id)) << c.what << ": " << id;
      dlg.PressButton(IDCANCEL);
    });
  }
  // Turning random generation on clears stretch to fit.
  CBumpMapData record;
  // This part covers the click itself: the layer starts stretched, and checking 1547 must clear
  // and disable 1572.
  record.AddLayer()->m_bStretchToFit = 1;
  RunDialog(record, [&](CBumpMapDlg& dlg) {
    auto* random = dynamic_cast<CButton*>(dlg.GetDlgItem(1547));
    ASSERT_NE(random, nullptr);
    dlg.PressButton(1547);  // a click checks it
    EXPECT_EQ(random->GetCheck(), 1);
    EXPECT_EQ(dynamic_cast<CButton*>(dlg.GetDlgItem(1572))->GetCheck(), 0);
    EXPECT_FALSE(Enabled(dlg, 1572));
    dlg.PressButton(IDCANCEL);
  });
  // As with the layer list, the change is in the record although the dialog was cancelled.
  EXPECT_EQ(record.GetLayerAt(0)->m_bStretchToFit, 0);
  EXPECT_EQ(record.GetLayerAt(0)->m_bRandomGeneration, 1);
}

TEST(BumpMapDialog, OkWritesThePreviewedImageUnderAJpegName) {
  const std::string layer = Png("scatter.png", 8, 8);
  // The two names cover both ways to the forced extension: "plain" gains one and becomes
  // plain.jpg, "other.png" has its own replaced and becomes other.jpg.
  for (const char* name : {"plain", "other.png"}) {
    CBumpMapData record;
    CBumpMapLayer* l = record.AddLayer();
    l->m_strBaseTexture = layer.c_str();
    l->m_nMode = 4;
    l->m_bRandomGeneration = l->m_bHorizontalWrap = l->m_bVerticalWrap = 1;
    l->m_nCopies = 4;
    record.m_nWidth = record.m_nHeight = 32;
    const std::string output = (BumpFolder() / name).string();
    std::string previewJpeg;
    EXPECT_EQ(RunDialog(record,
                  [&](CBumpMapDlg& dlg) {
                    dlg.SetDlgItemText(1534, output.c_str());
                    dlg.PressButton(1551);
                    ASSERT_NE(dlg.GetPreviewImage(), nullptr);
                    ASSERT_NE(dlg.GetPreview(), nullptr);
                    EXPECT_TRUE(dlg.GetPreview()->IsWindowVisible());
                    const RGBImageRec* p = dlg.GetPreviewImage();
                    previewJpeg = (BumpFolder() / "expected.jpg").string();
                    // The preview is encoded while the dialog is still open and before OK, with
                    // the JPEG writer, to give the bytes that OK's file has to match.
                    ASSERT_TRUE(WriteJpegFile(previewJpeg.c_str(), p->m_pData, p->m_nWidth, p->m_nHeight));
                    dlg.PressButton(IDOK);
                  }),
              IDOK);
    const std::string written = std::filesystem::path(output).replace_extension(".jpg").string();
    EXPECT_EQ(std::string(record.m_strOutputFile.GetString()), written) << name;
    ASSERT_TRUE(std::filesystem::exists(written)) << name;
    // A new build would scatter differently: OK wrote the preview.
    EXPECT_EQ(Bytes(written), Bytes(previewJpeg)) << name;
  }
  // Without an output file the build fails: nothing is written, the record
  // keeps no output file.
  CBumpMapData record;
  // A leftover name makes the check meaningful: the field must be cleared by the failed build, not
  // merely have been empty from the start.
  record.m_strOutputFile = "stale.jpg";
  RunDialog(record, [&](CBumpMapDlg& dlg) {
    dlg.SetDlgItemText(1534, "");
    dlg.PressButton(IDOK);
  });
  EXPECT_TRUE(record.m_strOutputFile.IsEmpty());
}

}  // namespace
