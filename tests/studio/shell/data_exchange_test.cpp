// The studio's data-exchange routines against the framework's checked ones.
#include <gtest/gtest.h>

#include "platform/ui/cdialog.h"
#include "platform/ui/ddx.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "studio/shell/dialog_data_exchange.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// A page-like dialog: one unchecked double, one checked double, an int and a text.
class CNumbersDlg : public CDialog {
 public:
  // The id must match the template that the fixture parses from text, or the dialog finds no
  // controls.
  CNumbersDlg() : CDialog(7001) {}
  double m_unchecked = 0;
  double m_checked = 0;
  int m_count = 0;
  CString m_name;
  bool m_withMissingControl = false;
  double m_missing = 5.5;
  // The same list serves both directions: members fill the controls on opening, and controls fill
  // the members on OK. Only control 11 goes through the framework's own routine; the others use
  // the studio's.
  void DoDataExchange(CDataExchange* pDX) override {
    DdxDouble(pDX, 10, m_unchecked);
    DDX_Text(pDX, 11, m_checked);
    DdxInt(pDX, 12, m_count);
    DdxString(pDX, 13, m_name);
    // The template has no control 99, so this exchange shows what happens to a member whose
    // control is absent.
    if (m_withMissingControl) DdxDouble(pDX, 99, m_missing);
  }
};

class DataExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadShellResources();
    std::string errors;
    AfxParseDialogTemplates(
        "dialog 7001 \"Numbers\"\n  form\n    edit 10 label=\"Unchecked\"\n    edit 11 label=\"Checked\"\n"
        "    edit 12 label=\"Count\"\n    edit 13 label=\"Name\"\n  end\n"
        "  buttons\n    button 1 \"OK\" default\n    button 2 \"Cancel\"\n  end\nend\n",
        "numbers.dlg", "", &errors);
    ASSERT_EQ(errors, "");
  }
  CTestResponder responder;
};

}  // namespace

TEST_F(DataExchangeTest, UncheckedDoublesStoreZeroForTextWhileCheckedOnesKeepTheDialogOpen) {
  CNumbersDlg dlg;
  bool openAfterBadChecked = false;
  responder.ExpectDialog(7001, [&](CDialog& d) {
    d.SetDlgItemText(10, "abc");
    d.SetDlgItemText(11, "abc");
    d.PressButton(IDOK);
    // Both fields hold "abc" at this point, yet only the checked one can hold the dialog open.
    openAfterBadChecked = !d.HasEnded();
    d.SetDlgItemText(11, "2.5");
    d.SetDlgItemText(12, "4");
    d.SetDlgItemText(13, "Box01");
    d.PressButton(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(openAfterBadChecked);
  // A single message for two bad fields shows that the unchecked one was accepted silently, as 0.
  ASSERT_EQ(responder.MessageBoxes().size(), 1u);
  EXPECT_STREQ(responder.MessageBoxes()[0].text, "Please enter a number.");
  EXPECT_EQ(dlg.m_unchecked, 0.0);
  EXPECT_EQ(dlg.m_checked, 2.5);
  EXPECT_EQ(dlg.m_count, 4);
  EXPECT_STREQ(dlg.m_name, "Box01");
}

TEST_F(DataExchangeTest, UncheckedDoublesAreRoundedForDisplayAndReadAsAtofReads) {
  // Values are rounded to three decimals and shown without trailing zeros: 2.0004 becomes 2.000
  // and reads "2", while 123.456789 reads "123.457". The half in -0.9995 goes away from zero, to
  // -1.
  struct Case {
    double member;
    const char* shown;
    double kept;
  } cases[] = {{2.0004, "2", 2.0}, {2.9996, "3", 3.0}, {0.4, "0.4", 0.4}, {123.456789, "123.457", 123.457},
               {-0.9995, "-1", -1.0}};
  for (const Case& c : cases) {
    // Each case gets its own responder, so expectations and recorded dialogs do not carry over to
    // the next.
    CTestResponder local;
    CNumbersDlg dlg;
    dlg.m_unchecked = c.member;
    CString shown;
    local.ExpectDialog(7001, [&](CDialog& d) {
      d.GetDlgItemText(10, shown);
      d.PressButton(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_STREQ(shown, c.shown) << c.member;
    // The dialog was cancelled, so the rounded value must have been written to the member while
    // the control was being filled.
    EXPECT_DOUBLE_EQ(dlg.m_unchecked, c.kept) << c.member;
  }
  // Reading skips leading blanks and stops at the first character that cannot continue a number,
  // so "1,5" gives 1 and empty text gives 0.
  struct Typed {
    const char* text;
    double value;
  } typed[] = {{" 12.5abc", 12.5}, {"-3e2", -300.0}, {"", 0.0}, {"1,5", 1.0}};
  for (const Typed& t : typed) {
    CTestResponder local;
    CNumbersDlg dlg;
    dlg.m_withMissingControl = true;
    local.ExpectDialog(7001, [&](CDialog& d) {
      d.SetDlgItemText(10, t.text);
      d.PressButton(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK) << t.text;
    EXPECT_DOUBLE_EQ(dlg.m_unchecked, t.value) << t.text;
    EXPECT_DOUBLE_EQ(dlg.m_missing, 5.5);  // no control: the member stays
  }
}
