// The two pages of the extruded-text wizard in a wizard sheet, offscreen and
// answered through the test responder: the values they hold for the wizard,
// the preview refreshed on each change, the wizard buttons and the fillet
// radios that follow "Make Fillet".
#include <gtest/gtest.h>

#include "platform/ui/controls.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "platform/ui/winmsg.h"
#include "studio/properties/text_wizard_pages.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class TextWizardPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    auto count = [this](CVrmlDoc*, CWnd* sheet) {
      ++previews;
      lastSheet = sheet;
    };
    text.SetPreviewHook(count);
    fillet.SetPreviewHook(count);
    sheet.AddPage(&text);
    sheet.AddPage(&fillet);
    sheet.SetWizardMode();
  }

  ScratchFolder folder;
  CTestResponder responder;
  CPropertySheet sheet{"Extruded Text"};
  C3DTextPageDlg text;
  C3DTextParamsDlg fillet;
  int previews = 0;
  CWnd* lastSheet = nullptr;
};

TEST_F(TextWizardPagesTest, TextPageHoldsItsValuesAndRefreshesThePreviewOnEachChange) {
  text.SetContext(nullptr, false);
  text.m_strText = "Zorv";
  text.m_depth = 0.5;
  text.m_nPrecision = 1;
  text.m_nJustification = 0;
  responder.ExpectSheet([&](CPropertySheet& s) {
    EXPECT_EQ(previews, 1);  // becoming active refreshes it
    EXPECT_EQ(lastSheet, &s);
    EXPECT_FALSE(s.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());  // the text is typed here
    EXPECT_TRUE(text.GetDlgItem(1241)->IsWindowVisible());
    for (int id : {1245, 1244, 1413}) EXPECT_EQ(text.IsDlgButtonChecked(id), 1u) << id;  // faces on
    EXPECT_EQ(text.IsDlgButtonChecked(1233), 1u);
    text.PressButton(1093);  // "Way Fine"
    EXPECT_EQ(text.m_nPrecision, 3);
    text.PressButton(1277);  // "Right"
    EXPECT_EQ(text.m_nJustification, 2);
    text.PressButton(1413);  // "Side" off
    EXPECT_EQ(text.m_bSide, 0);
    text.SetDlgItemText(1198, "2.5");
    text.OnCommand(1198, EN_KILLFOCUS);
    EXPECT_DOUBLE_EQ(text.m_scaleY, 2.5);
    EXPECT_EQ(previews, 5);
    s.PressButton(PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &fillet);
    EXPECT_TRUE(s.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());
    s.PressButton(PSBTN_CANCEL);
  });
  sheet.DoModal();
  // The values stay for the wizard to read.
  EXPECT_EQ(text.m_nPrecision, 3);
  EXPECT_EQ(text.m_nJustification, 2);
  EXPECT_EQ(text.m_bSide, 0);
  EXPECT_STREQ(text.m_strText, "Zorv");
}

TEST_F(TextWizardPagesTest, TextFromAnEarlierPageHidesTheEditAndEnablesBack) {
  text.SetContext(nullptr, true);
  responder.ExpectSheet([&](CPropertySheet& s) {
    EXPECT_FALSE(text.GetDlgItem(1241)->IsWindowVisible());
    EXPECT_TRUE(s.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());
    s.PressButton(PSBTN_CANCEL);
  });
  sheet.DoModal();
}

TEST_F(TextWizardPagesTest, FilletRadiosFollowMakeFillet) {
  constexpr int radios[] = {1244, 1245, 1196, 1243, 1246, 1198, 1247, 1197};
  sheet.SetActivePage(1);
  responder.ExpectSheet([&](CPropertySheet& s) {
    ASSERT_EQ(s.GetActivePage(), &fillet);
    for (int id : radios) EXPECT_FALSE(fillet.GetDlgItem(id)->IsWindowEnabled()) << id;
    const int before = previews;
    fillet.PressButton(1248);
    EXPECT_EQ(fillet.m_bMakeFillet, 1);
    for (int id : radios) EXPECT_TRUE(fillet.GetDlgItem(id)->IsWindowEnabled()) << id;
    fillet.PressButton(1196);  // "Front && Back"
    fillet.PressButton(1246);  // "45 degree Fillet"
    fillet.PressButton(1197);  // "Large Fillet"
    EXPECT_EQ(fillet.m_nFilletFaces, 2);
    EXPECT_EQ(fillet.m_nFilletShape, 1);
    EXPECT_EQ(fillet.m_nFilletSize, 2);
    fillet.PressButton(1294);  // the conversion has no handler: no preview, read at the end
    EXPECT_EQ(fillet.m_bConvertLetters, 0);
    EXPECT_EQ(previews, before + 4);
    fillet.PressButton(1248);
    for (int id : radios) EXPECT_FALSE(fillet.GetDlgItem(id)->IsWindowEnabled()) << id;
    s.PressButton(PSBTN_BACK);
    EXPECT_EQ(s.GetActivePage(), &text);
    s.PressButton(PSBTN_NEXT);
    for (int id : radios) EXPECT_FALSE(fillet.GetDlgItem(id)->IsWindowEnabled()) << id;
    EXPECT_EQ(fillet.IsDlgButtonChecked(1294), 1u);
    s.PressButton(PSBTN_CANCEL);
  });
  sheet.DoModal();
}

}  // namespace
