// The test responder: while one is installed, no modal dialog and no message
// box waits for a person. A test scripts the answer of each modal dialog (set
// control values, press a button) and of each message box, and reads back
// what was shown. Web addresses that the program opens are recorded instead
// of starting a browser.
//
//   CTestResponder responder;
//   responder.ExpectDialog(117, [](CDialog& dlg) { dlg.PressButton(1002); dlg.PressButton(IDOK); });
//   responder.AnswerMessageBoxes(IDOK);
//   ... run the code that shows them ...
//   EXPECT_EQ(responder.MessageBoxes().size(), 1u);
//
// A modal dialog for which no script was given is recorded and ends at once
// with IDCANCEL; a dialog that is still open after its script is ended with
// IDCANCEL as well (and recorded as such), so that nothing ever hangs.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/mfc/cstring.h"

class CDialog;
class CPropertySheet;
class CMenu;

class CTestResponder {
 public:
  using DialogScript = std::function<void(CDialog& dlg)>;
  using MessageBoxScript = std::function<int(const CString& text, UINT nType)>;
  using SheetScript = std::function<void(CPropertySheet& sheet)>;
  // Chooses the command of a pop-up menu: a command id, or 0 for none.
  using MenuScript = std::function<UINT(CMenu& menu)>;

  struct ShownDialog {
    UINT templateId;
    CString caption;
    bool scripted;          // a script was waiting for it
    bool leftOpen;          // still open after the script: ended with IDCANCEL
    int result;             // what DoModal returned
  };
  struct ShownMessageBox {
    CString text;
    UINT type;
    int answer;
  };

  // Installs this responder (the previous one is restored by the destructor).
  CTestResponder();
  ~CTestResponder();
  CTestResponder(const CTestResponder&) = delete;
  CTestResponder& operator=(const CTestResponder&) = delete;

  // The installed responder, or null.
  static CTestResponder* Current();

  // Scripts the next modal dialog of that template id (0: any template).
  // Scripts are used in the order given.
  void ExpectDialog(UINT templateId, DialogScript script);
  // Answers the next message box with a fixed button; when no answer is
  // queued a box gets its default button.
  void AnswerMessageBox(int answer);
  void AnswerMessageBox(MessageBoxScript script);
  // Scripts the next modal property sheet (recorded among Dialogs() with
  // template id 0). Common dialogs are CDialog objects: ExpectDialog with
  // template id 0 (or the file dialog's extra template) reaches them.
  void ExpectSheet(SheetScript script);
  // Answers the next tracked pop-up menu; without a script it picks nothing.
  void AnswerMenu(MenuScript script);
  void AnswerMenu(UINT nCommand);

  const std::vector<ShownDialog>& Dialogs() const { return m_dialogs; }
  const std::vector<ShownMessageBox>& MessageBoxes() const { return m_boxes; }
  const std::vector<std::string>& OpenedUrls() const { return m_urls; }
  // The item texts of each tracked pop-up menu, in order.
  const std::vector<std::vector<CString>>& Menus() const { return m_menus; }
  int PendingDialogScripts() const { return static_cast<int>(m_dialogScripts.size()); }
  void Clear();

  // --- used by the window layer ---
  // Runs the script for a dialog that DoModal has just built.
  void RunDialog(CDialog& dlg);
  int RunMessageBox(const CString& text, UINT nType);
  void RunSheet(CPropertySheet& sheet);
  UINT RunMenu(CMenu& menu, const std::vector<CString>& items);
  void RecordUrl(const std::string& url) { m_urls.push_back(url); }

 private:
  struct PendingDialog {
    UINT templateId;
    DialogScript script;
  };
  std::deque<PendingDialog> m_dialogScripts;
  std::deque<MessageBoxScript> m_boxScripts;
  std::deque<SheetScript> m_sheetScripts;
  std::deque<MenuScript> m_menuScripts;
  std::vector<std::vector<CString>> m_menus;
  std::vector<ShownDialog> m_dialogs;
  std::vector<ShownMessageBox> m_boxes;
  std::vector<std::string> m_urls;
  CTestResponder* m_pPrevious = nullptr;
  int m_depth = 0;
};
