// The common dialogs answered through the test responder: file dialogs with
// filters, a default extension, extra option controls and multiple names;
// the colour and font dialogs.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/commdlg.h"
#include "platform/ui/ddx.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"

namespace {

// Runs the file, colour and font dialogs without a user. Each test queues a script with
// ExpectDialog, and DoModal then hands the open dialog to that script, which sets values and
// presses buttons. After DoModal returns, the test reads the results from the dialog object. The
// queue has to be filled before DoModal, and the scripts cast the dialog back to its real class to
// reach its own controls.
const char kWorldFilter[] = "Zorv Studio World File (*.zvw)|*.zvw|Tovin3D World File (*.tvx)|*.tvx||";

// A file dialog with an extra check box from template 340. Its overrides count the notifications,
// so a script can tell which changes were reported.
class CPreviewFileDlg : public CFileDialog {
 public:
  CPreviewFileDlg()
      : CFileDialog(TRUE, "zvw", "/home/u/worlds\\*.zvw", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kWorldFilter) {
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = MAKEINTRESOURCE(340);
  }
  // One refusal is in stock, so the first accepted name is turned down and the second goes
  // through.
  int m_names = 0, m_types = 0, m_folders = 0, m_refusals = 1;
  int m_thumbnails = 1;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 1000, m_thumbnails); }
  void OnFileNameChange() override { ++m_names; }
  void OnTypeChange() override { ++m_types; }
  void OnFolderChange() override { ++m_folders; }
  // A nonzero result keeps the dialog open. The old value is compared: 1 > 0 refuses and leaves 0,
  // then 0 > 0 is false and lets the dialog close.
  BOOL OnFileNameOK() override { return m_refusals-- > 0; }
};

class CommonDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxEnsureUiApplication();
    std::string errors;
    // The result is the number of dialogs read, here one. Without template 340 the preview dialog
    // would have no check box 1000.
    ASSERT_EQ(AfxParseDialogTemplates("dialog 340 \"\"\n  check 1000 \"Show thumbnails\"\nend\n", "f.dlg", "", &errors),
              1)
        << errors;
  }
  CTestResponder responder;
};

}  // namespace

TEST(FileDialogFilter, WindowsFilterStringsSplitIntoPairs) {
  // Descriptions and patterns alternate between bars. A pair counts even without the closing bars,
  // but a description with no pattern after it gives no pair.
  struct Case {
    const char* filter;
    size_t count;
    const char* lastDescription;
    const char* lastPatterns;
  } cases[] = {
      {kWorldFilter, 2, "Tovin3D World File (*.tvx)", "*.tvx"},
      {"Images|*.jpg;*.png||", 1, "Images", "*.jpg;*.png"},
      {"Video (*.avi)|*.avi|(*.mpg)|*.mpg|All Files(*.*)|*.*||", 3, "All Files(*.*)", "*.*"},
      {"No end|*.x", 1, "No end", "*.x"},
      {"Dangling|", 0, "", ""},
      {"", 0, "", ""},
  };
  for (const Case& c : cases) {
    auto pairs = CFileDialog::ParseFilter(c.filter);
    ASSERT_EQ(pairs.size(), c.count) << c.filter;
    if (c.count) {
      EXPECT_STREQ(pairs.back().first, c.lastDescription);
      EXPECT_STREQ(pairs.back().second, c.lastPatterns);
    }
  }
  EXPECT_TRUE(CFileDialog::ParseFilter(nullptr).empty());
}

TEST_F(CommonDialogTest, FileDialogWithExtraControlsDefaultExtensionAndARefusedName) {
  CPreviewFileDlg dlg;
  responder.ExpectDialog(340, [](CDialog& d) {
    auto& fd = dynamic_cast<CPreviewFileDlg&>(d);
    EXPECT_STREQ(fd.GetCurrentPath(), "/home/u/worlds/*.zvw");
    EXPECT_EQ(fd.IsDlgButtonChecked(1000), 1u);  // the extra controls show their members
    // This press must not reach OnFileNameOK: the single refusal is still there for the later
    // press with a real name.
    fd.PressButton(IDOK);                        // no name chosen yet
    EXPECT_FALSE(fd.HasEnded());
    // The path lies in a different folder from the initial one, so both the name and the folder
    // notification are due.
    fd.SetChosenPath("/home/u/other/castle");
    EXPECT_EQ(fd.m_names, 1);
    EXPECT_EQ(fd.m_folders, 1);
    // Filters are numbered from 1, so 2 is the second pair, and nFilterIndex reports the same
    // number afterwards.
    fd.SelectFilter(2);
    EXPECT_EQ(fd.m_types, 1);
    fd.CheckDlgButton(1000, 0);
    fd.PressButton(IDOK);  // refused once by OnFileNameOK
    EXPECT_FALSE(fd.HasEnded());
    fd.PressButton(IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // The name was chosen without an extension. The default "zvw" from the constructor is added,
  // even though the selected filter is the one for *.tvx.
  EXPECT_STREQ(dlg.GetPathName(), "/home/u/other/castle.zvw");
  EXPECT_STREQ(dlg.GetFileName(), "castle.zvw");
  EXPECT_STREQ(dlg.GetFileTitle(), "castle");
  EXPECT_STREQ(dlg.GetFileExt(), "zvw");
  EXPECT_STREQ(dlg.m_ofn.lpstrFile, "/home/u/other/castle.zvw");
  EXPECT_EQ(dlg.m_ofn.nFilterIndex, 2u);
  EXPECT_EQ(dlg.m_thumbnails, 0);
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_EQ(responder.Dialogs()[0].templateId, 340u);
}

TEST_F(CommonDialogTest, FileDialogCancelAndMultipleNames) {
  CFileDialog save(FALSE, "wrl", "scene.wrl", OFN_OVERWRITEPROMPT, "VRML (*.wrl)|*.wrl||");
  // These dialogs name no template of their own, so the script is queued under id 0.
  responder.ExpectDialog(0, [](CDialog& d) { d.PressButton(IDCANCEL); });
  EXPECT_EQ(save.DoModal(), IDCANCEL);
  EXPECT_STREQ(save.GetPathName(), "scene.wrl");

  CFileDialog open(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT, "All Files (*.*)|*.*||");
  responder.ExpectDialog(0, [](CDialog& d) {
    auto& fd = dynamic_cast<CFileDialog&>(d);
    fd.SetChosenPaths({"/data/a.png", "/data/b.png", "/data/c d.jpg"});
    fd.PressButton(IDOK);
  });
  ASSERT_EQ(open.DoModal(), IDOK);
  std::vector<CString> names;
  // GetNextPathName moves pos forward and leaves it null after the last name, which ends the loop.
  for (POSITION pos = open.GetStartPosition(); pos;) names.push_back(open.GetNextPathName(pos));
  ASSERT_EQ(names.size(), 3u);
  EXPECT_STREQ(names[2], "/data/c d.jpg");
  // The buffer holds the folder and the names, each ended by a zero.
  EXPECT_STREQ(open.m_ofn.lpstrFile, "/data");
  // "/data" takes 5 characters and its zero one more, so the first name starts at offset 6.
  EXPECT_STREQ(open.m_ofn.lpstrFile + 6, "a.png");
}

TEST_F(CommonDialogTest, ColourAndFontDialogs) {
  CColorDialog colour(RGB(10, 20, 30), CC_FULLOPEN);
  responder.ExpectDialog(0, [](CDialog& d) {
    auto& cd = dynamic_cast<CColorDialog&>(d);
    EXPECT_EQ(cd.GetCurrentColor(), RGB(10, 20, 30));
    cd.SetCurrentColor(RGB(255, 128, 0));
    cd.PressButton(IDOK);
  });
  ASSERT_EQ(colour.DoModal(), IDOK);
  EXPECT_EQ(colour.GetColor(), RGB(255, 128, 0));
  CColorDialog cancelled(RGB(1, 2, 3));
  responder.ExpectDialog(0, [](CDialog& d) {
    dynamic_cast<CColorDialog&>(d).SetCurrentColor(RGB(9, 9, 9));
    d.PressButton(IDCANCEL);
  });
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  // Cancel drops the colour picked in the dialog and keeps the one given to the constructor.
  EXPECT_EQ(cancelled.GetColor(), RGB(1, 2, 3));

  LOGFONT initial{};
  initial.lfHeight = -13;
  std::strcpy(initial.lfFaceName, "Arial");
  CFontDialog font(&initial, CF_SCREENFONTS | CF_TTONLY);
  responder.ExpectDialog(0, [](CDialog& d) {
    auto& fd = dynamic_cast<CFontDialog&>(d);
    EXPECT_STREQ(fd.GetFaceName(), "Arial");
    // Sizes are in tenths of a point: 13 * 72 / 96 = 9.75 points, or 97.5 tenths, which rounds to
    // 98.
    EXPECT_EQ(fd.GetSize(), 98);  // 13 pixels at 96 per inch
    LOGFONT chosen{};
    std::strcpy(chosen.lfFaceName, "DejaVu Serif");
    // 700 is the standard bold weight, which IsBold reports below.
    chosen.lfWeight = 700;
    fd.SetCurrentFont(chosen, 120);
    fd.PressButton(IDOK);
  });
  ASSERT_EQ(font.DoModal(), IDOK);
  EXPECT_STREQ(font.GetFaceName(), "DejaVu Serif");
  EXPECT_EQ(font.GetSize(), 120);
  EXPECT_TRUE(font.IsBold());
  LOGFONT out{};
  font.GetCurrentFont(&out);
  // 120 tenths are 12 points, and 12 * 96 / 72 = 16 pixels. The minus sign marks a character
  // height rather than a cell height.
  EXPECT_EQ(out.lfHeight, -16);
}
