// The test responder.
#include "platform/ui/test_responder.h"

#include <cstdio>

#include "platform/mfc/msgbox.h"
#include "platform/ui/cdialog.h"
#include "platform/ui/propsheet.h"
#include "platform/ui/uiapp.h"

namespace {
// Returns a reference to the one static pointer, so the constructor and destructor can assign
// through it.
CTestResponder*& Installed() {
  static CTestResponder* current = nullptr;
  return current;
}
}  // namespace

CTestResponder::CTestResponder() {
  AfxEnsureUiApplication();
  // Responders nest: each remembers the one it covers, and its destructor puts that one back. They
  // must therefore be destroyed in reverse order of construction.
  m_pPrevious = Installed();
  Installed() = this;
}

CTestResponder::~CTestResponder() { Installed() = m_pPrevious; }

CTestResponder* CTestResponder::Current() { return Installed(); }

void CTestResponder::ExpectDialog(UINT templateId, DialogScript script) {
  // A templateId of 0 matches any dialog. Scripts are searched in the order added, so a 0 entry
  // placed ahead of a specific one is taken first.
  m_dialogScripts.push_back({templateId, std::move(script)});
}

void CTestResponder::AnswerMessageBox(int answer) {
  m_boxScripts.push_back([answer](const CString&, UINT) { return answer; });
}

void CTestResponder::AnswerMessageBox(MessageBoxScript script) { m_boxScripts.push_back(std::move(script)); }

void CTestResponder::ExpectSheet(SheetScript script) { m_sheetScripts.push_back(std::move(script)); }

void CTestResponder::AnswerMenu(MenuScript script) { m_menuScripts.push_back(std::move(script)); }

void CTestResponder::AnswerMenu(UINT nCommand) {
  m_menuScripts.push_back([nCommand](CMenu&) { return nCommand; });
}

void CTestResponder::RunSheet(CPropertySheet& sheet) {
  ShownDialog shown{0, CString(), false, false, -1};
  sheet.GetWindowText(shown.caption);
  SheetScript script;
  if (!m_sheetScripts.empty()) {
    // Sheets take scripts strictly in order. The script leaves the queue before it runs, so a
    // sheet opened inside it gets the next one.
    script = std::move(m_sheetScripts.front());
    m_sheetScripts.pop_front();
  }
  // The record is kept by index because the script may open further windows that append their own.
  // With this sheet at 0 and a nested dialog at 1, the result still goes to 0.
  size_t index = m_dialogs.size();
  m_dialogs.push_back(shown);
  if (script) {
    m_dialogs[index].scripted = true;
    ++m_depth;
    script(sheet);
    --m_depth;
  } else {
    std::fprintf(stderr, "[test responder] property sheet \"%s\" had no script; cancelled\n",
                 shown.caption.GetString());
  }
  if (!sheet.HasEnded()) {
    // Marks only a script that returned without ending the sheet; an unscripted sheet is cancelled
    // without the mark.
    m_dialogs[index].leftOpen = script != nullptr;
    sheet.EndDialog(IDCANCEL);
  }
  // Read last, so that a cancel forced just above is recorded too.
  m_dialogs[index].result = sheet.GetEndResult();
}

UINT CTestResponder::RunMenu(CMenu& menu, const std::vector<CString>& items) {
  // The items are recorded even when no script waits; the 0 returned then means no command.
  m_menus.push_back(items);
  if (m_menuScripts.empty()) return 0;
  MenuScript script = std::move(m_menuScripts.front());
  m_menuScripts.pop_front();
  return script(menu);
}

// Drops waiting scripts and records alike, but the responder stays installed. It must not be
// called from a running dialog or sheet script, whose record is still to be written by index.
void CTestResponder::Clear() {
  m_dialogScripts.clear();
  m_boxScripts.clear();
  m_sheetScripts.clear();
  m_menuScripts.clear();
  m_menus.clear();
  m_dialogs.clear();
  m_boxes.clear();
  m_urls.clear();
}

void CTestResponder::RunDialog(CDialog& dlg) {
  ShownDialog shown{dlg.GetTemplateID(), CString(), false, false, -1};
  dlg.GetWindowText(shown.caption);
  // The first script for this template (or for any template) is used.
  DialogScript script;
  for (auto it = m_dialogScripts.begin(); it != m_dialogScripts.end(); ++it) {
    if (it->templateId == 0 || it->templateId == dlg.GetTemplateID()) {
      script = std::move(it->script);
      // Erased before the script runs, so a nested dialog cannot take it again; scripts for other
      // templates stay queued.
      m_dialogScripts.erase(it);
      break;
    }
  }
  size_t index = m_dialogs.size();
  m_dialogs.push_back(shown);
  if (script) {
    m_dialogs[index].scripted = true;
    ++m_depth;
    script(dlg);
    --m_depth;
  } else {
    std::fprintf(stderr, "[test responder] dialog %u \"%s\" had no script; cancelled\n", dlg.GetTemplateID(),
                 shown.caption.GetString());
  }
  if (!dlg.HasEnded()) {
    m_dialogs[index].leftOpen = script != nullptr;
    dlg.EndDialog(IDCANCEL);
  }
  m_dialogs[index].result = dlg.GetEndResult();
}

int CTestResponder::RunMessageBox(const CString& text, UINT nType) {
  // Stands only when no script is queued.
  int answer = AfxDefaultMessageBoxAnswer(nType);
  if (!m_boxScripts.empty()) {
    MessageBoxScript script = std::move(m_boxScripts.front());
    m_boxScripts.pop_front();
    answer = script(text, nType);
  }
  // Recorded after the script, once the answer is known, whereas dialogs and sheets are recorded
  // before theirs.
  m_boxes.push_back({text, nType, answer});
  return answer;
}
