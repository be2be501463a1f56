// The options dialogs: enabled states, colours through the colour chooser,
// the grid's range check, and the OpenGL and help-system commands with
// their settings.
#include <gtest/gtest.h>

#include "platform/ui/commdlg.h"
#include "platform/ui/test_responder.h"
#include "studio/scene/grid_data.h"
#include "studio/shell/dialog_drawing.h"
#include "studio/shell/main_frame.h"
#include "studio/shell/options_dlg.h"
#include "studio/view/vrml_view.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// Runs the options dialogs without a user and checks control states, the values that come back and
// the settings stored. A test first queues a script with ExpectDialog under the dialog's template
// id, then opens the dialog by DoModal or a command; the script runs while the dialog is up and
// has to end it with a button. Results are checked once the dialog has returned. The last test
// needs none of this and checks the colour packing directly.
class OptionsDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
  }
  ScratchFolder folder;
  CTestResponder responder;
};

// A missing control counts as disabled, so a true result also proves that the control exists.
bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id) && d.GetDlgItem(id)->IsWindowEnabled(); }

TEST_F(OptionsDialogs, OpenGLOptionsWithoutTextureObjectsDisableTheCheckButStillStoreIt) {
  CStudioApp& app = TestApp();
  app.SetSettingInt("OpenGL", "useogl_texture_ob", 0);
  // The GL information is global, so it is copied here and put back right after the command,
  // before the settings are checked.
  CViewGLInfo saved = GetViewGLInfo();
  GetViewGLInfo().m_bTextureObjectsAvailable = 0;
  GetViewGLInfo().m_bVertexArraysAvailable = 1;
  GetViewGLInfo().m_bCompiledArraysAvailable = 1;
  GetViewGLInfo().m_strInfo = "GL_ARB_multitexture";
  responder.ExpectDialog(348, [](CDialog& d) {
    EXPECT_FALSE(Enabled(d, 1385));
    EXPECT_TRUE(Enabled(d, 1386));
    EXPECT_TRUE(Enabled(d, 1387));
    EXPECT_FALSE(d.IsDlgButtonChecked(1385));
    CString text;
    d.GetDlgItemText(1153, text);
    EXPECT_EQ(text, "GL_ARB_multitexture");
    d.CheckDlgButton(1389, 0);
    d.PressButton(IDOK);
  });
  app.OnOpenGLOptions();
  GetViewGLInfo() = saved;
  // The default passed here is the opposite of the expected value, so a setting that was never
  // stored fails the check instead of passing by chance.
  EXPECT_EQ(app.GetSettingInt("OpenGL", "useogl_texture_ob", 1), 0);
  EXPECT_EQ(app.GetSettingInt("OpenGL", "useogl_smooth_textures", 1), 0);
  EXPECT_EQ(app.GetSettingInt("OpenGL", "useogl_display_list", 0), 1);

  // Cancel stores nothing.
  responder.ExpectDialog(348, [](CDialog& d) {
    d.CheckDlgButton(1384, 0);
    d.PressButton(IDCANCEL);
  });
  app.OnOpenGLOptions();
  EXPECT_EQ(app.GetSettingInt("OpenGL", "useogl_display_list", 0), 1);
}

TEST_F(OptionsDialogs, DisplayOptionsViewTypeAndColourSourceSetTheEnabledStates) {
  CDisplayOptionsDlg dialog(nullptr);
  dialog.m_nViewType = 1;
  dialog.m_dFieldOfView = 60;
  responder.ExpectDialog(139, [](CDialog& base) {
    auto& d = static_cast<CDisplayOptionsDlg&>(base);
    EXPECT_TRUE(Enabled(d, 1065));
    EXPECT_TRUE(Enabled(d, 1468));
    d.CheckRadioButton(1489, 1490, 1489);
    // CheckRadioButton just moves the mark; the press is what runs the click handling that updates
    // the enabled states.
    d.PressButton(1489);
    EXPECT_FALSE(Enabled(d, 1065));
    CString fov;
    d.GetDlgItemText(1065, fov);
    // The disabled field keeps its 60, so switching the view type does not lose the value.
    EXPECT_DOUBLE_EQ(atof(fov), 60.0);
    d.PressButton(1058);
    for (int id : {1468, 1154, 1155, 1469}) EXPECT_FALSE(Enabled(d, id)) << id;
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // The view type is the index within the radio group 1489 to 1490: 0 is the first button, which
  // ToValues turns into m_bOrthographic = 1.
  EXPECT_EQ(dialog.m_nViewType, 0);
  EXPECT_DOUBLE_EQ(dialog.m_dFieldOfView, 60.0);
  CDisplayOptionValues values;
  dialog.ToValues(values);
  EXPECT_EQ(values.m_bOrthographic, 1);
  EXPECT_EQ(values.m_bOwnBackground, 0);
}

TEST_F(OptionsDialogs, TheSwatchTakesTheChosenColourAsComponents) {
  CDisplayOptionsDlg dialog(nullptr);
  dialog.m_dRed = dialog.m_dGreen = dialog.m_dBlue = 0.5;
  responder.ExpectDialog(139, [this](CDialog& d) {
    // The chooser opens while this dialog is still running, so its script is queued from inside,
    // before the swatch is pressed. It expects 128 because 0.5 * 255 = 127.5 is rounded up.
    responder.ExpectDialog(0, [](CDialog& chooser) {
      auto& c = static_cast<CColorDialog&>(chooser);
      EXPECT_EQ(c.GetCurrentColor(), RGB(128, 128, 128));
      c.SetCurrentColor(RGB(255, 0, 0));
      c.PressButton(IDOK);
    });
    d.PressButton(1469);
    // The press returns after the chooser has ended, so the field already shows the new component
    // before OK is pressed.
    CString red;
    d.GetDlgItemText(1468, red);
    EXPECT_DOUBLE_EQ(atof(red), 1.0);
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_DOUBLE_EQ(dialog.m_dRed, 1.0);
  EXPECT_DOUBLE_EQ(dialog.m_dGreen, 0.0);
  EXPECT_DOUBLE_EQ(dialog.m_dBlue, 0.0);
}

TEST_F(OptionsDialogs, BackPlaneOfViewClearsAndDisablesThePlaneChecks) {
  CGridSettingsDlg dialog;
  CGridData grid;
  grid.m_nOptions = kGridPlaneXZ | kGridDrawLines;
  dialog.FromGrid(grid);
  responder.ExpectDialog(295, [](CDialog& d) {
    EXPECT_TRUE(d.IsDlgButtonChecked(1493));
    EXPECT_TRUE(Enabled(d, 1496));
    // Choosing the back plane rules out the fixed planes: XZ was checked through the grid's
    // options and is cleared here.
    d.PressButton(1498);
    for (int id : {1496, 1493, 1495}) {
      EXPECT_FALSE(d.IsDlgButtonChecked(id)) << id;
      EXPECT_FALSE(Enabled(d, id)) << id;
    }
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  // Written into the same grid the dialog was filled from, so the checks show the plane bits being
  // replaced while kGridDrawLines survives.
  dialog.ToGrid(grid);
  EXPECT_EQ(grid.m_nOptions & (kGridPlaneXZ | kGridPlaneXY | kGridPlaneYZ), 0u);
  EXPECT_NE(grid.m_nOptions & kGridBackPlaneOfView, 0u);
  EXPECT_NE(grid.m_nOptions & kGridDrawLines, 0u);
}

TEST_F(OptionsDialogs, GridDivisionsOutOfRangeShowTheRangeMessageAndTheDialogStays) {
  CGridSettingsDlg dialog;
  bool stayed = false;
  responder.ExpectDialog(295, [&stayed](CDialog& d) {
    // 11 is just above the upper limit and 10 is the limit itself. The refused OK leaves the
    // dialog open, so the same script can correct the field and press OK again.
    d.SetDlgItemText(1238, "11");
    d.PressButton(IDOK);
    stayed = !d.HasEnded();
    d.SetDlgItemText(1238, "10");
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_NE(std::string(responder.MessageBoxes()[0].text.GetString()).find("between 1 and 10"), std::string::npos)
      << responder.MessageBoxes()[0].text.GetString();
  EXPECT_EQ(dialog.m_nDivisions, 10u);
}

TEST_F(OptionsDialogs, CrossSectionGridDisablesThePlaneAndViewControls) {
  CGridSettingsDlg dialog(1);
  responder.ExpectDialog(295, [](CDialog& d) {
    for (int id : {1241, 1498, 1491, 1495, 1493, 1496}) EXPECT_FALSE(Enabled(d, id)) << id;
    // One control that stays enabled shows that the dialog is not simply disabled as a whole.
    EXPECT_TRUE(Enabled(d, 1239));
    d.PressButton(IDCANCEL);
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(OptionsDialogs, WidgetOptionsExchangeTheirValues) {
  CWidgetOptionsDlg dialog;
  dialog.m_nOrientation = 2;
  responder.ExpectDialog(494, [](CDialog& d) {
    // The orientation is an offset from the first radio button: 2 checks 1860 + 2 = 1862, and
    // choosing 1863 gives 3 back.
    EXPECT_TRUE(d.IsDlgButtonChecked(1862));
    d.SetDlgItemText(1868, "2.5");
    d.CheckRadioButton(1860, 1863, 1863);
    d.PressButton(IDOK);
  });
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_DOUBLE_EQ(dialog.m_dWidgetSize, 2.5);
  EXPECT_EQ(dialog.m_nOrientation, 3);
}

TEST_F(OptionsDialogs, HelpSystemCommandStoresTheChoice) {
  CMainFrame frame;
  frame.m_nHelpSystem = 0;
  responder.ExpectDialog(306, [](CDialog& d) {
    EXPECT_EQ(d.GetDlgItem(1288) ? 1 : 0, 1);
    CString text;
    d.GetDlgItem(1288)->GetWindowText(text);
    EXPECT_EQ(text, "Force Alternative Help Sytem");
    d.CheckDlgButton(1288, 1);
    d.PressButton(IDOK);
  });
  frame.OnHelpSystem();
  // The choice has to reach both the running frame and the stored setting.
  EXPECT_EQ(frame.m_nHelpSystem, 1);
  EXPECT_EQ(TestApp().GetSettingInt("Config", "helpsystem", 0), 1);
}

TEST(DialogDrawing, ColoursPackAndUnpackAsTheChooserHasThem) {
  const double red[3] = {1.0, 0.0, 0.0};
  EXPECT_EQ(PackColour(red), RGB(255, 0, 0));
  const double mixed[3] = {0.5, 0.25, 1.0};
  // Components are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.25 gives 63.75 and so
  // 64. Unpacking divides by 255, so 51 becomes 0.2.
  EXPECT_EQ(PackColour(mixed), RGB(128, 64, 255));
  double back[3];
  UnpackColour(RGB(0, 255, 51), back);
  EXPECT_DOUBLE_EQ(back[0], 0.0);
  EXPECT_DOUBLE_EQ(back[1], 1.0);
  EXPECT_DOUBLE_EQ(back[2], 0.2);
}

}  // namespace
