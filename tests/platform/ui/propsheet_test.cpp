// Property sheets: lazy page windows, pages added and removed while shown,
// Apply and the modified flag, checks that keep a page active, wizards, and
// icon tabs with tips.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QTabBar>
#include <QToolTip>

#include "platform/ui/ddx.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/uiapp.h"

namespace {

// Drives property sheets through real page windows and then checks both the controls and the page
// members bound to them by DoDataExchange. The pages belong to the fixture and outlive the sheet
// that a test makes on its stack, so members and counters can still be read after the windows are
// gone. A modal test queues its steps with ExpectSheet before DoModal, because DoModal returns
// only after those steps have ended the sheet. A modeless test calls Create and works on the sheet
// directly. The counters show which pages took part in an event, and a page that was never shown
// must stay at zero.
const char kPages[] =
    "dialog 400 \"First\"\n"
    "  edit 10 label=\"Name\"\n"
    "end\n"
    "dialog 401 \"Second\"\n"
    "  edit 11 label=\"Count\"\n"
    "end\n"
    "dialog 402 \"Third\"\n"
    "  check 12 \"Flag\"\n"
    "end\n";

// Counts the calls the sheet makes and passes most of them to the base class, so the normal
// handling still runs. The counters live in the page object, not in its window, and so keep adding
// up when a window is destroyed and made again.
class CCountingPage : public CPropertyPage {
 public:
  explicit CCountingPage(UINT id) : CPropertyPage(id) {}
  int m_inits = 0, m_activations = 0, m_applies = 0, m_resets = 0;
  // The answer to Next. Zero goes to the following page in sheet order, which is what a page does
  // here unless a test changes it.
  LRESULT m_next = 0;
  BOOL OnInitDialog() override {
    ++m_inits;
    return CPropertyPage::OnInitDialog();
  }
  BOOL OnSetActive() override {
    ++m_activations;
    return CPropertyPage::OnSetActive();
  }
  BOOL OnApply() override {
    ++m_applies;
    return CPropertyPage::OnApply();
  }
  void OnReset() override { ++m_resets; }
  LRESULT OnWizardNext() override { return m_next; }
};

class CNamePage : public CCountingPage {
 public:
  CNamePage() : CCountingPage(400) {}
  CString m_name = "box";
  // The control number must match the edit in the template whose id the constructor passes. The
  // same call runs in both directions: it fills the edit when the page is shown and reads it back
  // when the page is left or applied.
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 10, m_name); }
};

class CCountPage : public CCountingPage {
 public:
  CCountPage() : CCountingPage(401) {}
  // The edit shows this 4 when the page window is first made, and the member must still hold it
  // after a rejected entry.
  int m_count = 4;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, 11, m_count); }
};

class CFlagPage : public CCountingPage {
 public:
  CFlagPage() : CCountingPage(402) {}
  int m_flag = 0;
  void DoDataExchange(CDataExchange* pDX) override { DDX_Check(pDX, 12, m_flag); }
};

class PropertySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AfxEnsureUiApplication();
    std::string errors;
    // The parser returns the number of dialogs it read, so 3 means that every page has its
    // template before a sheet asks for it. The parser's message is printed if the count differs.
    ASSERT_EQ(AfxParseDialogTemplates(kPages, "pages.dlg", "", &errors), 3) << errors;
  }
  CTestResponder responder;
  CNamePage name;
  CCountPage count;
  CFlagPage flag;
};

// Asks isHidden, not isVisible, so the answer concerns the button itself and not whether its
// parents are on screen. A button that does not exist also counts as not visible.
bool Visible(CWnd* sheet, int id) {
  CWnd* w = sheet->GetDlgItem(id);
  return w && !w->GetQWidget()->isHidden();
}

}  // namespace

TEST_F(PropertySheetTest, PageWindowsAreMadeWhenFirstShownAndOkReadsEveryShownPage) {
  CPropertySheet sheet("Node");
  sheet.AddPage(&name);
  sheet.AddPage(&count);
  responder.ExpectSheet([&](CPropertySheet& s) {
    EXPECT_NE(name.GetSafeHwnd(), nullptr);
    EXPECT_EQ(count.GetSafeHwnd(), nullptr);  // not shown yet
    EXPECT_EQ(s.GetTabControl()->GetItemCount(), 2);
    // This changes only the edit; m_name is still "box". Leaving the page reads the edit into the
    // member. Without that read, the later return to page 0 would reload "box" and OK would store
    // it.
    name.SetDlgItemText(10, "cone");
    ASSERT_TRUE(s.SetActivePage(1));
    EXPECT_NE(count.GetSafeHwnd(), nullptr);
    EXPECT_EQ(s.GetActivePage(), &count);
    CString shown;
    count.GetDlgItemText(11, shown);
    EXPECT_STREQ(shown, "4");
    count.SetDlgItemText(11, "9");
    // Back to the first page: it shows its members again.
    ASSERT_TRUE(s.SetActivePage(0));
    // One activation came from opening the sheet and one from coming back, but the window was made
    // once: it is kept while another page is shown.
    EXPECT_EQ(name.m_activations, 2);
    EXPECT_EQ(name.m_inits, 1);
    s.PressButton(PSBTN_OK);
  });
  EXPECT_EQ(sheet.DoModal(), IDOK);
  EXPECT_STREQ(name.m_name, "cone");
  // The first page was active when OK was pressed. The 9 was read when the second page was left,
  // and OK still applies both pages.
  EXPECT_EQ(count.m_count, 9);
  EXPECT_EQ(name.m_applies, 1);
  EXPECT_EQ(count.m_applies, 1);
  // The windows went with the sheet; the page objects stay.
  EXPECT_EQ(name.GetSafeHwnd(), nullptr);
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_STREQ(responder.Dialogs()[0].caption, "Node");
}

TEST_F(PropertySheetTest, AFailedCheckKeepsThePageActiveAndTheSheetOpen) {
  CPropertySheet sheet("Node");
  sheet.AddPage(&count);
  sheet.AddPage(&name);
  responder.AnswerMessageBox(IDOK);
  responder.ExpectSheet([&](CPropertySheet& s) {
    // DDX_Text cannot turn "abc" into an int, so the exchange fails. The check runs before the
    // switch: the index and the tab both stay at 0, and the other page gets no window.
    count.SetDlgItemText(11, "abc");
    EXPECT_FALSE(s.SetActivePage(1));
    EXPECT_EQ(s.GetActiveIndex(), 0);
    EXPECT_EQ(s.GetTabControl()->GetCurSel(), 0);
    EXPECT_EQ(name.GetSafeHwnd(), nullptr);
    s.PressButton(PSBTN_OK);
    EXPECT_FALSE(s.HasEnded());
    s.PressButton(PSBTN_CANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_EQ(count.m_count, 4);
  EXPECT_EQ(count.m_resets, 1);
  EXPECT_EQ(name.m_resets, 0);  // never shown
  // One box came from the refused page change and one from the refused OK. Cancel checks nothing,
  // so it closes the sheet with the bad text still in the edit.
  ASSERT_EQ(responder.MessageBoxes().size(), 2u);
  EXPECT_STREQ(responder.MessageBoxes()[0].text, "Please enter an integer.");
}

TEST_F(PropertySheetTest, PagesComeAndGoWhileAModelessSheetIsShown) {
  CPropertySheet sheet("Live");
  sheet.AddPage(&name);
  ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(sheet.GetDlgItem(IDOK), nullptr);  // a modeless sheet has no buttons
  sheet.AddPage(&count);
  sheet.AddPage(&flag);
  CTabCtrl* tabs = sheet.GetTabControl();
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->GetItemCount(), 3);
  // The pages are now name, count and flag at 0, 1 and 2. Removing flag while it is active must
  // fall back to count at 1.
  ASSERT_TRUE(sheet.SetActivePage(&flag));
  // Removing the active page activates a neighbour and destroys its window.
  sheet.RemovePage(&flag);
  EXPECT_EQ(flag.GetSafeHwnd(), nullptr);
  EXPECT_EQ(flag.GetSheet(), nullptr);
  EXPECT_EQ(sheet.GetPageCount(), 2);
  EXPECT_EQ(sheet.GetActivePage(), &count);
  EXPECT_EQ(tabs->GetItemCount(), 2);
  // Removing a page before the active one keeps the same page active.
  sheet.RemovePage(0);
  EXPECT_EQ(sheet.GetActivePage(), &count);
  // The active page moved from index 1 to 0 when the page before it went. An index left at 1 would
  // point past the single remaining page.
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  EXPECT_EQ(name.GetSafeHwnd(), nullptr);
  // A page can come back and gets a new window when shown.
  sheet.AddPage(&flag);
  ASSERT_TRUE(sheet.SetActivePage(1));
  // The first window was made before the removal and the second just now, so the same page object
  // has been initialised twice.
  EXPECT_EQ(flag.m_inits, 2);
  sheet.DestroyWindow();
  EXPECT_EQ(count.GetSafeHwnd(), nullptr);
  // Destroying the sheet's window takes the page windows with it but leaves the list of pages as
  // it was.
  EXPECT_EQ(sheet.GetPageCount(), 2);
}

TEST_F(PropertySheetTest, ApplyFollowsTheModifiedFlagAndClearsIt) {
  CPropertySheet sheet("Node");
  sheet.AddPage(&name);
  sheet.AddPage(&count);
  responder.ExpectSheet([&](CPropertySheet& s) {
    CWnd* apply = s.GetDlgItem(ID_APPLY_NOW);
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->IsWindowEnabled());
    EXPECT_FALSE(s.PressButton(PSBTN_APPLYNOW));
    name.SetDlgItemText(10, "sphere");
    // The page classes here do not mark themselves when their edit changes, so the flag has to be
    // set by hand. Until then Apply is disabled and pressing it reports FALSE.
    name.SetModified();
    EXPECT_TRUE(apply->IsWindowEnabled());
    EXPECT_TRUE(s.PressButton(PSBTN_APPLYNOW));
    EXPECT_STREQ(name.m_name, "sphere");
    EXPECT_EQ(name.m_applies, 1);
    EXPECT_EQ(count.m_applies, 0);  // its window was never made
    EXPECT_FALSE(name.IsModified());
    EXPECT_FALSE(apply->IsWindowEnabled());
    EXPECT_FALSE(s.HasEnded());
    s.PressButton(PSBTN_CANCEL);
  });
  EXPECT_EQ(sheet.DoModal(), IDCANCEL);
  EXPECT_STREQ(name.m_name, "sphere");  // applied before the cancel
}

TEST_F(PropertySheetTest, WizardStepsWithBackNextAndFinish) {
  CPropertySheet sheet("Wizard");
  sheet.AddPage(&name);
  sheet.AddPage(&count);
  sheet.AddPage(&flag);
  sheet.SetWizardMode();
  responder.ExpectSheet([&](CPropertySheet& s) {
    EXPECT_FALSE(s.GetTabControl()->GetQWidget()->isVisible());
    EXPECT_TRUE(Visible(&s, ID_WIZNEXT));
    EXPECT_FALSE(Visible(&s, ID_WIZFINISH));
    EXPECT_FALSE(Visible(&s, IDOK));
    s.SetWizardButtons(PSWIZB_NEXT);
    EXPECT_FALSE(s.GetDlgItem(ID_WIZBACK)->IsWindowEnabled());
    EXPECT_FALSE(s.PressButton(PSBTN_BACK));
    // A page that answers -1 stays; one that names a template jumps there.
    name.m_next = -1;
    s.PressButton(PSBTN_NEXT);
    EXPECT_EQ(s.GetActiveIndex(), 0);
    name.m_next = 402;
    name.SetDlgItemText(10, "torus");
    s.PressButton(PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &flag);
    EXPECT_STREQ(name.m_name, "torus");  // Next read the page
    EXPECT_EQ(count.GetSafeHwnd(), nullptr);
    s.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    EXPECT_FALSE(Visible(&s, ID_WIZNEXT));
    EXPECT_TRUE(Visible(&s, ID_WIZFINISH));
    // Back follows the order of the pages, not the path taken: the wizard jumped from name at 0 to
    // flag at 2, yet Back leads to count at 1.
    s.PressButton(PSBTN_BACK);
    EXPECT_EQ(s.GetActivePage(), &count);
    EXPECT_FALSE(s.PressButton(PSBTN_NEXT));  // hidden while Finish shows
    s.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT);
    s.PressButton(PSBTN_NEXT);
    EXPECT_EQ(s.GetActivePage(), &flag);
    flag.CheckDlgButton(12, 1);
    s.SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
    s.PressButton(PSBTN_FINISH);
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  EXPECT_EQ(flag.m_flag, 1);
}

TEST_F(PropertySheetTest, IconTabsShowTheirTipsOnlyThroughTheTabToolTips) {
  CPropertySheet sheet("Icons");
  sheet.AddPage(&name);
  sheet.AddPage(&count);
  ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_VISIBLE));
  CTabCtrl* tabs = sheet.GetTabControl();
  CBitmap strip;
  ASSERT_TRUE(strip.CreateBitmap(48, 24));
  CImageList icons;
  ASSERT_TRUE(icons.Create(24, 24, ILC_COLOR24 | ILC_MASK, 0, 0));
  // A strip 48 pixels wide gives two cells of 24. Add returns the index of the first new image,
  // not how many were added.
  EXPECT_EQ(icons.Add(&strip, RGB(255, 255, 255)), 0);
  EXPECT_EQ(icons.GetImageCount(), 2);
  tabs->SetImageList(&icons);
  char empty[] = "";
  TCITEM item{TCIF_TEXT | TCIF_IMAGE, 0, 0, empty, 0, 1, 0};
  ASSERT_TRUE(tabs->SetItem(1, &item));
  // The image starts at -1, so reading 1 shows that GetItem filled it in.
  TCITEM read{TCIF_IMAGE, 0, 0, nullptr, 0, -1, 0};
  ASSERT_TRUE(tabs->GetItem(1, &read));
  EXPECT_EQ(read.iImage, 1);
  auto* bar = qobject_cast<QTabBar*>(tabs->GetQWidget());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->tabText(1).isEmpty());
  EXPECT_FALSE(bar->tabIcon(1).isNull());

  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&sheet));
  RECT rect;
  ASSERT_TRUE(tabs->GetItemRect(1, &rect));
  tips.AddTool(tabs, "Cone", &rect, 1001);
  QPoint inside((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
  QHelpEvent before(QEvent::ToolTip, inside, bar->mapToGlobal(inside));
  QApplication::sendEvent(bar, &before);
  EXPECT_TRUE(QToolTip::text().isEmpty());  // the tab control does not relay yet
  tabs->SetToolTips(&tips);
  QHelpEvent after(QEvent::ToolTip, inside, bar->mapToGlobal(inside));
  QApplication::sendEvent(bar, &after);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("Cone"));
  // Qt keeps one tip for the whole application, so a tip left showing would still be there for a
  // later test.
  QToolTip::hideText();
  // The tab control was given the addresses of the image list and the tips, which are declared
  // after the sheet and so destroyed before it. Ending the window here makes sure the control goes
  // first.
  sheet.DestroyWindow();
}
