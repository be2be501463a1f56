// The clipboard text helper and the wizard buttons of the studio's wizards.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/menu.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/uiapp.h"
#include "studio/scene/studio_utils.h"
#include "tests/studio/shell/shell_test_support.h"

namespace {

// A clipboard that can't be opened gives "<busy>", which tells it apart from one without text,
// where the result is empty. The text is copied into the CString before the clipboard closes.
CString ClipboardText() {
  CString text;
  if (!OpenClipboard(nullptr)) return "<busy>";
  if (HANDLE h = GetClipboardData(CF_TEXT)) text = static_cast<const char*>(GlobalLock(h));
  CloseClipboard();
  return text;
}

// The comparison with FALSE turns a BOOL into a real bool, so the results compare directly with
// the bool fields of the wizard cases.
bool Shown(CWnd* sheet, int id) { return sheet->GetDlgItem(id)->IsWindowVisible() != FALSE; }
bool Enabled(CWnd* sheet, int id) { return sheet->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

}  // namespace

TEST(ShellUtils, CopyTextToClipboardPutsPlainText) {
  AfxEnsureUiApplication();
  ASSERT_TRUE(CopyTextToClipboard("DEF Box01 Transform {\r\n}"));
  EXPECT_STREQ(ClipboardText(), "DEF Box01 Transform {\r\n}");
  // Empty text is a valid copy and reports success; only the null pointer below is refused.
  ASSERT_TRUE(CopyTextToClipboard(""));
  EXPECT_STREQ(ClipboardText(), "");
  EXPECT_FALSE(CopyTextToClipboard(nullptr));
  // A clipboard held open elsewhere: nothing is copied and the caller hears so.
  ASSERT_TRUE(CopyTextToClipboard("kept"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(CopyTextToClipboard("lost"));
  // Must come before the next read, since ClipboardText opens the clipboard itself.
  CloseClipboard();
  EXPECT_STREQ(ClipboardText(), "kept");
}

TEST(ShellUtils, ShowWizardButtonsForFirstMiddleAndLastPages) {
  AfxEnsureUiApplication();
  std::string errors;
  // The template is parsed from a string, so this test needs no resource folder. The expected 1 is
  // the number of templates read; both pages use it.
  ASSERT_EQ(AfxParseDialogTemplates("dialog 4101 \"Step\"\n  static -1 \"Text\"\nend\n", "wiz.dlg", "", &errors), 1)
      << errors;
  CTestResponder responder;
  CPropertyPage one(4101), two(4101);
  CPropertySheet sheet("Wizard");
  sheet.AddPage(&one);
  sheet.AddPage(&two);
  sheet.SetWizardMode();
  // Only registered here: the checks run while DoModal below has the sheet open, because the
  // buttons exist only then.
  responder.ExpectSheet([](CPropertySheet& s) {
    struct Case {
      BOOL first, last;
      bool next, finish, back;
    } cases[] = {
        {TRUE, FALSE, true, false, false},
        {FALSE, FALSE, true, false, true},
        {FALSE, TRUE, false, true, true},
        {TRUE, TRUE, false, true, false},
    };
    // All cases run on the same sheet, so each call must also undo what the one before it set.
    // Back, for example, is disabled by the first row, enabled by the second and disabled again by
    // the fourth.
    for (const Case& c : cases) {
      ShowWizardButtons(c.first, c.last, &s);
      SCOPED_TRACE(testing::Message() << "first " << c.first << " last " << c.last);
      EXPECT_EQ(Shown(&s, ID_WIZNEXT), c.next);
      EXPECT_EQ(Shown(&s, ID_WIZFINISH), c.finish);
      // Next and Finish take turns: the last page shows Finish, the others Next, and whichever is
      // shown must be enabled.
      EXPECT_TRUE(Enabled(&s, c.last ? ID_WIZFINISH : ID_WIZNEXT));
      EXPECT_EQ(Enabled(&s, ID_WIZBACK), c.back);
      EXPECT_TRUE(Shown(&s, ID_APPLY_NOW));
      EXPECT_TRUE(Enabled(&s, ID_APPLY_NOW));
    }
    // The last page's Finish ends the wizard.
    ShowWizardButtons(FALSE, TRUE, &s);
    // This press ends the modal loop, and DoModal then returns ID_WIZFINISH.
    EXPECT_TRUE(s.PressButton(PSBTN_FINISH));
  });
  EXPECT_EQ(sheet.DoModal(), ID_WIZFINISH);
  ShowWizardButtons(TRUE, TRUE, nullptr);  // no sheet: nothing happens
}

TEST(ShellResources, NodeTreeContextMenuAndCursorsLoad) {
  LoadShellResources();
  std::string errors;
  ASSERT_TRUE(AfxLoadDialogTemplates(ZORV_SOURCE_DIR "/studio/res/stf/node_tree.dlg", &errors));
  EXPECT_TRUE(errors.empty()) << errors;
  CMenu menu;
  ASSERT_TRUE(menu.LoadMenu(432));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  ASSERT_EQ(popup->GetMenuItemCount(), 22);
  // The zeros are the four separators, at positions 4, 9, 12 and 19; they count among the 22
  // entries.
  const UINT expected[] = {33049, 33050, 33051, 33052, 0,     57635, 57635, 57634, 33518, 0,     33494,
                           33495, 0,     33235, 32919, 32873, 32917, 33511, 33159, 0,     32857, 33429};
  for (int i = 0; i < 22; ++i) EXPECT_EQ(popup->GetMenuItemID(i), expected[i]) << i;
  CString text;
  // By position, 21 is the last entry, the one with command 33429.
  popup->GetMenuString(21, text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Lock Group");
  EXPECT_NE(AfxLoadCursor(192), nullptr);
  EXPECT_NE(AfxLoadCursor(229), nullptr);
}
