// Dialogs built from templates: control access by id, data exchange with the
// framework's checks, handler routing, key hooks, timers and the responder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QThread>

#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/controls.h"
#include "platform/ui/ddx.h"
#include "platform/ui/dialog_template.h"
#include "platform/ui/test_responder.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/uiapp.h"

namespace {

// Runs dialogs, windows and message boxes with no user present. The tests read one shared
// template, queue a script on the responder and call DoModal, which runs the script against the
// open dialog. Scripts type into controls and press buttons, and OK moves the texts into the
// dialog's members through DoDataExchange. What the user would have seen is then checked from the
// responder's records, and what the program gets from the members. Timers and tips have small
// classes of their own.
const char kTemplates[] =
    "dialog 300 \"Exchange\"\n"
    "  form\n"
    "    edit 10 label=\"Name\"\n"
    "    edit 11 label=\"Count\"\n"
    "    edit 12 label=\"Size\"\n"
    "    edit 13 label=\"Positive\"\n"
    "  end\n"
    "  check 20 \"Solid\"\n"
    "  radio 30 \"A\" group\n"
    "  radio 31 \"B\"\n"
    "  radio 32 \"C\"\n"
    "  radio 40 \"Other group\" group\n"
    "  combo 50 droplist sort\n"
    "  combo 51 dropdown\n"
    "  buttons\n"
    "    button 60 \"&Apply\"\n"
    "    button 1 \"OK\" default\n"
    "    button 2 \"Cancel\"\n"
    "  end\n"
    "end\n";

// The application object is set up before the text is read. The function returns void because
// ASSERT_EQ leaves it with a plain return.
void LoadTemplates() {
  AfxEnsureUiApplication();
  std::string errors;
  ASSERT_EQ(AfxParseDialogTemplates(kTemplates, "test.dlg", "", &errors), 1) << errors;
}

// A dialog with one member for each kind of exchange. The starting values differ from those the
// scripts enter, so a test can tell whether a value was really delivered.
class CExchangeDlg : public CDialog {
 public:
  CExchangeDlg() : CDialog(300) {}
  CString m_name = "start";
  int m_count = 3;
  double m_size = 1.5;
  UINT m_positive = 7;
  int m_solid = 1;
  int m_choice = 1;
  // -1 stands for a radio group with no button checked.
  int m_other = -1;
  CString m_combo;
  int m_applied = 0;
  std::vector<UINT> m_keys;

  // One list serves both directions: pDX decides whether members go to the controls or come back.
  // The order matters, as a failed check ends the exchange at that field and the members listed
  // after it keep their values.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, 10, m_name);
    DDX_Text(pDX, 11, m_count);
    DDX_Text(pDX, 12, m_size);
    DDX_Text(pDX, 13, m_positive);
    DDX_Check(pDX, 20, m_solid);
    DDX_Radio(pDX, 30, m_choice);
    // Each radio exchange starts at the button with the "group" option and yields an index counted
    // from 0, so buttons 30, 31 and 32 give 0, 1 and 2. Button 40 opens a new group and ends the
    // first.
    DDX_Radio(pDX, 40, m_other);
    DDX_CBString(pDX, 50, m_combo);
  }
  BOOL OnInitDialog() override {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(50));
    // The list is filled before the base call, because that call shows the members in the controls
    // and the combo box should have its entries by then.
    for (const char* s : {"walk", "Fly", "examine", "ANY"}) combo->AddString(s);
    return CDialog::OnInitDialog();
  }
  BOOL PreTranslateMessage(MSG* pMsg) override {
    // The key is noted before the result is worked out, so a consumed Escape is recorded too.
    if (pMsg->message == WM_KEYUP) m_keys.push_back(static_cast<UINT>(pMsg->wParam));
    // TRUE stops the message here. Only the release of Escape is held back; other messages go on
    // to their control.
    return pMsg->message == WM_KEYUP && pMsg->wParam == VK_ESCAPE;
  }
  void OnApply() { ++m_applied; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CExchangeDlg, CDialog)
  ON_BN_CLICKED(60, OnApply)
END_MESSAGE_MAP()

class DialogTest : public ::testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so no test works with a missing
  // template.
  void SetUp() override { LoadTemplates(); }
  CTestResponder responder;
};

}  // namespace

TEST_F(DialogTest, ResponderFillsTheDialogAndUpdateDataDeliversTheValues) {
  CExchangeDlg dlg;
  responder.ExpectDialog(300, [](CDialog& d) {
    // The members were shown when the dialog opened.
    CString text;
    d.GetDlgItemText(10, text);
    EXPECT_STREQ(text, "start");
    d.GetDlgItemText(12, text);
    EXPECT_STREQ(text, "1.5");
    // m_choice is 1, which is the second button of the group.
    EXPECT_EQ(d.IsDlgButtonChecked(31), 1u);
    EXPECT_EQ(d.IsDlgButtonChecked(40), 0u);
    d.SetDlgItemText(10, "Box");
    // Blanks around an integer are accepted, unlike letters after it.
    d.SetDlgItemText(11, " -42 ");
    // Exponents are read as well: 2.25e1 is 22.5.
    d.SetDlgItemText(12, "2.25e1");
    d.SetDlgItemText(13, "0");
    d.CheckDlgButton(20, 0);
    d.CheckRadioButton(30, 32, 32);
    static_cast<CComboBox*>(d.GetDlgItem(50))->SetCurSel(1);
    d.PressButton(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_STREQ(dlg.m_name, "Box");
  EXPECT_EQ(dlg.m_count, -42);
  EXPECT_DOUBLE_EQ(dlg.m_size, 22.5);
  EXPECT_EQ(dlg.m_positive, 0u);
  EXPECT_EQ(dlg.m_solid, 0);
  EXPECT_EQ(dlg.m_choice, 2);
  EXPECT_EQ(dlg.m_other, -1);  // no button of that group checked
  EXPECT_STREQ(dlg.m_combo, "examine");  // the sorted list: ANY, examine, Fly, walk
  ASSERT_EQ(responder.Dialogs().size(), 1u);
  EXPECT_STREQ(responder.Dialogs()[0].caption, "Exchange");
  EXPECT_TRUE(responder.MessageBoxes().empty());
}

TEST_F(DialogTest, CheckedNumbersRefuseTextWithTheFrameworkMessageAndStayOpen) {
  // Each row breaks one field in one way: no number at all, an empty text, extra characters after
  // a valid start, a value too large for an int, and a minus sign for an unsigned member.
  struct Case {
    int id;
    const char* text;
    const char* message;
  } cases[] = {
      {12, "abc", "Please enter a number."},
      {12, "", "Please enter a number."},
      {12, "1.5x", "Please enter a number."},
      {11, "12abc", "Please enter an integer."},
      {11, "99999999999", "Please enter an integer."},
      {13, "-1", "Please enter a positive integer."},
  };
  for (const Case& c : cases) {
    // A new responder for each row keeps the count of message boxes at one per case.
    CTestResponder local;
    CExchangeDlg dlg;
    bool stayedOpen = false;
    local.ExpectDialog(300, [&](CDialog& d) {
      d.SetDlgItemText(c.id, c.text);
      d.PressButton(IDOK);
      // This has to be read before Cancel is pressed, since Cancel ends the dialog in any case.
      stayedOpen = !d.HasEnded();
      d.PressButton(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << c.text;
    EXPECT_TRUE(stayedOpen) << c.text;
    ASSERT_EQ(local.MessageBoxes().size(), 1u) << c.text;
    EXPECT_STREQ(local.MessageBoxes()[0].text, c.message);
    EXPECT_EQ(dlg.m_size, 1.5);  // nothing after the failed field was taken either
  }
}

TEST_F(DialogTest, ControlsAreReachedByIdWithTheirClassAndState) {
  CExchangeDlg dlg;
  responder.ExpectDialog(300, [](CDialog& d) {
    EXPECT_EQ(d.GetDlgItem(999), nullptr);
    ASSERT_NE(dynamic_cast<CEdit*>(d.GetDlgItem(10)), nullptr);
    ASSERT_NE(dynamic_cast<CComboBox*>(d.GetDlgItem(50)), nullptr);
    CWnd* edit = d.GetDlgItem(11);
    EXPECT_TRUE(edit->IsWindowVisible());
    edit->ShowWindow(SW_HIDE);
    EXPECT_FALSE(edit->IsWindowVisible());
    edit->EnableWindow(FALSE);
    EXPECT_FALSE(edit->IsWindowEnabled());
    // A disabled button cannot be pressed.
    d.GetDlgItem(60)->EnableWindow(FALSE);
    d.PressButton(60);
    d.GetDlgItem(60)->EnableWindow(TRUE);
    d.PressButton(60);
    d.PressButton(60);
    d.PressButton(IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Three presses were made, but the one on the disabled button did not reach OnApply.
  EXPECT_EQ(dlg.m_applied, 2);
}

TEST_F(DialogTest, ComboBoxesSortAndSearchWithoutRegardToCase) {
  CExchangeDlg dlg;
  responder.ExpectDialog(300, [](CDialog& d) {
    auto* sorted = static_cast<CComboBox*>(d.GetDlgItem(50));
    CString text;
    sorted->GetLBText(0, text);
    EXPECT_STREQ(text, "ANY");
    // -1 starts the search at the top, and the text only has to match the beginning of an entry.
    // The list is ANY, examine, Fly, walk, so "FL" gives index 2.
    EXPECT_EQ(sorted->FindString(-1, "FL"), 2);
    // The search begins after index 2, looks at "walk", and goes on from the top to "ANY" at 0.
    EXPECT_EQ(sorted->FindString(2, "a"), 0);  // the search wraps round
    EXPECT_EQ(sorted->FindString(-1, "z"), CB_ERR);
    EXPECT_EQ(sorted->FindStringExact(-1, "fly"), 2);
    // The exact search wants the whole entry, so a beginning is not enough.
    EXPECT_EQ(sorted->FindStringExact(-1, "fl"), CB_ERR);
    // Adding an entry keeps the selection on the same entry, or on none.
    sorted->SetCurSel(-1);
    sorted->AddString("zebra");
    EXPECT_EQ(sorted->GetCurSel(), CB_ERR);
    sorted->SetCurSel(1);  // "examine"
    sorted->AddString("aaa");
    // "aaa" sorts in front of "ANY" and pushes "examine" from 1 to 2; the selected index moves
    // with it.
    EXPECT_EQ(sorted->GetCurSel(), 2);
    sorted->GetLBText(sorted->GetCurSel(), text);
    EXPECT_STREQ(text, "examine");
    auto* editable = static_cast<CComboBox*>(d.GetDlgItem(51));
    editable->AddString("b");
    editable->AddString("a");  // not sorted: at the end
    editable->GetLBText(1, text);
    EXPECT_STREQ(text, "a");
    // A dropdown box has an edit field, so its text need not be one of the entries.
    editable->SetWindowText("typed");
    editable->GetWindowText(text);
    EXPECT_STREQ(text, "typed");
    d.PressButton(IDCANCEL);
  });
  dlg.DoModal();
}

TEST_F(DialogTest, KeyMessagesPassThroughPreTranslateMessageFirst) {
  CExchangeDlg dlg;
  bool cancelledByEscape = false;
  responder.ExpectDialog(300, [&](CDialog& d) {
    // The events go to the edit control, not to the dialog, to show that the dialog's hook also
    // sees the keys of its children.
    QWidget* edit = d.GetDlgItem(10)->GetQWidget();
    // A release is sent because the hook records WM_KEYUP; Qt's key arrives there as the matching
    // VK code.
    QKeyEvent enterUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &enterUp);
    // Escape is consumed by the hook, so the dialog is not cancelled.
    QKeyEvent escUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(edit, &escUp);
    cancelledByEscape = d.HasEnded();
    d.PressButton(IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_FALSE(cancelledByEscape);
  ASSERT_EQ(dlg.m_keys.size(), 2u);
  EXPECT_EQ(dlg.m_keys[0], static_cast<UINT>(VK_RETURN));
  EXPECT_EQ(dlg.m_keys[1], static_cast<UINT>(VK_ESCAPE));
}

TEST_F(DialogTest, ResponderNeverLetsADialogOrBoxWait) {
  // No script: recorded and cancelled at once.
  CExchangeDlg unscripted;
  EXPECT_EQ(unscripted.DoModal(), IDCANCEL);
  // A script that presses nothing: ended as cancelled, marked as left open.
  CExchangeDlg idle;
  responder.ExpectDialog(300, [](CDialog&) {});
  EXPECT_EQ(idle.DoModal(), IDCANCEL);
  ASSERT_EQ(responder.Dialogs().size(), 2u);
  EXPECT_FALSE(responder.Dialogs()[0].scripted);
  EXPECT_TRUE(responder.Dialogs()[1].leftOpen);
  // Message boxes: queued answers in order, then the default button.
  responder.AnswerMessageBox(IDNO);
  EXPECT_EQ(AfxMessageBox("Save?", MB_YESNOCANCEL), IDNO);
  // The queued answer is used up by now. The second of Yes, No and Cancel is the default here,
  // hence IDNO again.
  EXPECT_EQ(AfxMessageBox("Save?", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(AfxMessageBox("Retry?", MB_RETRYCANCEL), IDRETRY);
  ASSERT_EQ(responder.MessageBoxes().size(), 3u);
  EXPECT_STREQ(responder.MessageBoxes()[2].text, "Retry?");
  // A missing template gives -1 and shows nothing.
  CDialog missing(12345);
  EXPECT_EQ(missing.DoModal(), -1);
  // The count is still 2, so the failed dialog left no record.
  EXPECT_EQ(responder.Dialogs().size(), 2u);
}

TEST_F(DialogTest, WebAddressesOnlyHttpAndHttpsAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  } cases[] = {
      {"https://www.example.org/download.html", true},
      {"HTTP://example.org/", true},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"ftp://example.org/file", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AfxOpenWebAddress(c.url), c.opened) << c.url;
  ASSERT_EQ(responder.OpenedUrls().size(), 2u);
  EXPECT_EQ(responder.OpenedUrls()[0], "https://www.example.org/download.html");
}

namespace {
class CTimerWnd : public CWnd {
 public:
  int m_ticks = 0;
  void OnTimer(UINT_PTR nIDEvent) override {
    // The id is tested first, so only timer 7 counts. The second tick stops the timer from inside
    // its own handler.
    if (nIDEvent == 7 && ++m_ticks == 2) KillTimer(7);
  }
};
}  // namespace

TEST_F(DialogTest, TimersCallOnTimerWithTheirIdUntilKilled) {
  CTimerWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "timer", WS_POPUP, 0, 0, 10, 10, nullptr));
  wnd.SetTimer(7, 5);
  EXPECT_TRUE(wnd.IsTimerRunning(7));
  // Ticks are delivered while events are pumped. The limit of 200 rounds with 2 ms of sleep, at
  // least 400 ms in all, makes a dead timer fail the test instead of hanging it.
  for (int i = 0; i < 200 && wnd.IsTimerRunning(7); ++i) {
    AfxPumpEvents();
    QThread::msleep(2);
  }
  EXPECT_EQ(wnd.m_ticks, 2);
  EXPECT_FALSE(wnd.IsTimerRunning(7));
}

TEST_F(DialogTest, MapDialogRectScalesByTheFontsBaseUnits) {
  CExchangeDlg dlg;
  responder.ExpectDialog(300, [](CDialog& d) {
    int bx = 0, by = 0;
    d.GetDialogBaseUnits(bx, by);
    // Four horizontal units make one base width and eight vertical units one base height, so 4 and
    // 8 map to exactly bx and by. For the right edge, a base width of 6 would give 212 * 6 / 4 =
    // 318.
    RECT r{4, 8, 212, 186};
    d.MapDialogRect(&r);
    EXPECT_EQ(r.left, bx);
    EXPECT_EQ(r.top, by);
    EXPECT_EQ(r.right, 212 * bx / 4);
    EXPECT_EQ(r.bottom, 186 * by / 8);
    d.PressButton(IDCANCEL);
  });
  dlg.DoModal();
}

namespace {
// A page-like dialog that relays messages to its tips only while its setting is on.
class CTipsDlg : public CExchangeDlg {
 public:
  bool m_bTips = true;
  CToolTipCtrl m_tips;
  BOOL OnInitDialog() override {
    // The base fills the combo box and shows the members; the tips are attached to the controls
    // afterwards.
    CExchangeDlg::OnInitDialog();
    m_tips.Create(this);
    m_tips.AddTool(GetDlgItem(10), "The name of the node");
    // A tool with a rectangle answers only inside it, in the control's own coordinates; the first
    // tool has none and covers its whole control.
    RECT left{0, 0, 10, 10};
    m_tips.AddTool(GetDlgItem(11), "Left corner", &left);
    return TRUE;
  }
  // This replaces the hook of CExchangeDlg without calling it, so keys are not recorded here and
  // Escape is not held back. FALSE lets the message go on after the relay.
  BOOL PreTranslateMessage(MSG* pMsg) override {
    if (m_bTips) m_tips.RelayEvent(pMsg);
    return FALSE;
  }
};
}  // namespace

TEST_F(DialogTest, TipsShowOnlyWhileTheOwnerRelaysAndInsideTheirRectangle) {
  CTipsDlg dlg;
  responder.ExpectDialog(300, [&](CDialog& d) {
    CWnd* name = d.GetDlgItem(10);
    CWnd* count = d.GetDlgItem(11);
    auto askFor = [&](CWnd* w, POINT pt) {
      // The desktop asks for a tip: the owner sees the message first.
      MSG msg{};
      msg.message = WM_MOUSEMOVE;
      d.PreTranslateMessage(&msg);
      // The tip is asked for right after the relay, and a relay from an earlier request does not
      // count: with m_bTips off the answer is empty.
      return dlg.m_tips.TipFor(w, pt);
    };
    EXPECT_STREQ(askFor(name, POINT{5, 5}), "The name of the node");
    EXPECT_STREQ(askFor(count, POINT{5, 5}), "Left corner");
    // x = 20 lies outside the 10 pixel wide rectangle.
    EXPECT_STREQ(askFor(count, POINT{20, 5}), "");
    dlg.m_bTips = false;
    EXPECT_STREQ(askFor(name, POINT{5, 5}), "");
    dlg.m_bTips = true;
    dlg.m_tips.Activate(FALSE);
    // The message is relayed again here, but a deactivated tip control still gives no text.
    EXPECT_STREQ(askFor(name, POINT{5, 5}), "");
    d.PressButton(IDCANCEL);
  });
  dlg.DoModal();
}
