// The tip of the day, the intro-demo question and the splash window.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "platform/ui/test_responder.h"
#include "studio/shell/startup_splash.h"
#include "studio/shell/tip_of_day_dlg.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

class StartupDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseFreshSettings(folder);
    LoadShellResources();
    saved = app.m_installDir;
    app.m_installDir = CString((folder.path() + "/").c_str());
    app.m_bWorldFromCommandLine = 0;
  }
  void TearDown() override { app.m_installDir = saved; }

  // Opens the dialog, presses "&Next Tip" `next` times, and returns every tip
  // shown; closes with "&Close", leaving the check box as `showAtStartup`.
  std::vector<std::string> ShowTips(int next, int showAtStartup = 1, bool* nextEnabled = nullptr) {
    std::vector<std::string> tips;
    responder.ExpectDialog(117, [&](CDialog& d) {
      CString text;
      d.GetDlgItemText(1004, text);
      tips.push_back(text.str());
      if (nextEnabled) *nextEnabled = d.GetDlgItem(1002)->IsWindowEnabled();
      for (int i = 0; i < next; ++i) {
        d.PressButton(1002);
        d.GetDlgItemText(1004, text);
        tips.push_back(text.str());
      }
      d.CheckDlgButton(1001, showAtStartup);
      d.PressButton(IDOK);
    });
    app.OnTipOfTheDay();
    return tips;
  }

  ScratchFolder folder;
  CTestResponder responder;
  CStudioApp& app = TestApp();
  CString saved;
};

}  // namespace

TEST_F(StartupDialogsTest, TipsSkipCommentsAndBlankLinesAndWrapAround) {
  WriteTextFile(folder / "tips.txt", "; comment\n\n  indented\n\tTabbed\r\nFirst tip\r\n;x\nSecond tip\n");
  EXPECT_EQ(ShowTips(3), (std::vector<std::string>{"First tip", "Second tip", "First tip", "Second tip"}));
  // The next opening goes on after the last tip shown.
  EXPECT_EQ(ShowTips(0), (std::vector<std::string>{"First tip"}));
}

TEST_F(StartupDialogsTest, AChangedTipsFileStartsAgainAtItsFirstTip) {
  std::string path = folder / "tips.txt";
  WriteTextFile(path, "one\ntwo\nthree\n");
  EXPECT_EQ(ShowTips(1), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ShowTips(0), (std::vector<std::string>{"three"}));
  WriteTextFile(path, "alpha\nbeta\ngamma\ndelta\n");
  utimbuf times{1000000000, 1000000000};  // a different change time
  utime(path.c_str(), &times);
  EXPECT_EQ(ShowTips(0), (std::vector<std::string>{"alpha"}));
}

TEST_F(StartupDialogsTest, ClearingShowTipsOnStartUpStopsTheStartupTip) {
  WriteTextFile(folder / "tips.txt", "tip\n");
  ShowTips(0, 0);
  EXPECT_EQ(app.GetProfileInt("Tip", "StartUp", 7), 1u);
  responder.Clear();
  app.ShowStartupTip();
  EXPECT_TRUE(responder.Dialogs().empty());
  // Setting it again brings the tip back at the next start.
  ShowTips(0, 1);
  EXPECT_EQ(app.GetProfileInt("Tip", "StartUp", 7), 0u);
  responder.Clear();
  responder.ExpectDialog(117, [](CDialog& d) { d.PressButton(IDOK); });
  app.ShowStartupTip();
  EXPECT_EQ(responder.Dialogs().size(), 1u);
  // A world named on the command line shows no tip.
  responder.Clear();
  app.m_bWorldFromCommandLine = 1;
  app.ShowStartupTip();
  EXPECT_TRUE(responder.Dialogs().empty());
}

TEST_F(StartupDialogsTest, AMissingOrEmptyTipsFileShowsNoTipAndNoNextButton) {
  bool nextEnabled = true;
  EXPECT_EQ(ShowTips(0, 1, &nextEnabled),
            (std::vector<std::string>{"Tips file does not exist in the prescribed directory"}));
  EXPECT_FALSE(nextEnabled);
  // Only comments: the dialog must not read forever.
  WriteTextFile(folder / "tips.txt", "; nothing\n\n   \n");
  nextEnabled = true;
  EXPECT_EQ(ShowTips(0, 1, &nextEnabled), (std::vector<std::string>{""}));
  EXPECT_FALSE(nextEnabled);
}

TEST_F(StartupDialogsTest, TheIntroDemoQuestionStoresTheInverseOfItsCheckBox) {
  struct Case {
    int check;
    int button;
    int before;
    int after;
    size_t shown;
  } cases[] = {
      {1, IDOK, 1, 0, 1},
      {0, IDOK, 1, 1, 1},
      {1, IDCANCEL, 1, 1, 1},
      {1, IDOK, 0, 0, 0},  // the intro demo off: no question
  };
  for (const Case& c : cases) {
    CTestResponder local;
    app.m_bIntroDemo = c.before;
    local.ExpectDialog(271, [&](CDialog& d) {
      CString caption;
      d.GetWindowText(caption);
      EXPECT_STREQ(caption, "Show Demo?");
      EXPECT_EQ(d.IsDlgButtonChecked(1154), 0u);
      d.CheckDlgButton(1154, c.check);
      d.PressButton(c.button);
    });
    app.AskIntroDemo();
    EXPECT_EQ(app.m_bIntroDemo, c.after);
    EXPECT_EQ(local.Dialogs().size(), c.shown);
  }
}

TEST_F(StartupDialogsTest, TheSplashGoesAtTheFirstKeyOrClickAndConsumesIt) {
  CStartupSplash::Enable(FALSE);
  CStartupSplash::Show(nullptr);
  EXPECT_EQ(CStartupSplash::Current(), nullptr);

  CStartupSplash::Enable(TRUE);
  CStartupSplash::Show(nullptr);
  ASSERT_NE(CStartupSplash::Current(), nullptr);
  EXPECT_TRUE(CStartupSplash::Current()->IsTimerRunning(1));
  RECT r;
  CStartupSplash::Current()->GetClientRect(&r);
  EXPECT_EQ(r.right, 400);  // the size of bitmap 115
  MSG move{};
  move.message = WM_MOUSEMOVE;
  EXPECT_FALSE(CStartupSplash::FilterMessage(&move));
  MSG key{};
  key.message = WM_KEYDOWN;
  key.wParam = 'A';
  EXPECT_TRUE(CStartupSplash::FilterMessage(&key));
  EXPECT_EQ(CStartupSplash::Current(), nullptr);
  // Without a splash nothing is consumed.
  EXPECT_FALSE(CStartupSplash::FilterMessage(&key));

  // The timer ends it as well.
  CStartupSplash::Show(nullptr);
  ASSERT_NE(CStartupSplash::Current(), nullptr);
  CStartupSplash::Current()->OnTimer(1);
  EXPECT_EQ(CStartupSplash::Current(), nullptr);
  CStartupSplash::Enable(FALSE);
}
