/*
 * Answers message boxes through one handler shared by the whole process, or with the default
 * button when none is installed. The form that takes a string number loads the text and passes it
 * to the other form. A mutex guards the handler, and both are function-local statics, so they
 * exist on first use, even during static initialisation.
 */
#include "platform/mfc/msgbox.h"

#include <cstdio>
#include <mutex>

#include "platform/mfc/cstring.h"

namespace {

std::mutex& HandlerMutex() {
  static std::mutex m;
  return m;
}

AfxMessageBoxHandler& Handler() {
  static AfxMessageBoxHandler handler;
  return handler;
}

}  // namespace

AfxMessageBoxHandler AfxSetMessageBoxHandler(AfxMessageBoxHandler handler) {
  std::lock_guard lock(HandlerMutex());
  AfxMessageBoxHandler old = std::move(Handler());
  Handler() = std::move(handler);
  return old;
}

int AfxDefaultMessageBoxAnswer(UINT nType) {
  // The buttons of each type, left to right; a default button that the box
  // does not have falls back to the first.
  static const int buttons[7][3] = {
      {IDOK, IDOK, IDOK},                 // MB_OK
      {IDOK, IDCANCEL, IDOK},             // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
      {IDYES, IDNO, IDYES},               // MB_YESNO
      {IDRETRY, IDCANCEL, IDRETRY},       // MB_RETRYCANCEL
      {IDCANCEL, IDTRYAGAIN, IDCONTINUE}  // MB_CANCELTRYCONTINUE
  };
  UINT kind = nType & MB_TYPEMASK;
  if (kind > 6) kind = 0;
  // MB_YESNO | MB_DEFBUTTON2 is 0x104: kind is 4 and def is 1, so the answer is IDNO.
  UINT def = (nType & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return buttons[kind][def];
}

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  AfxMessageBoxHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    // Copied so that the call runs without the lock; the handler may then show another box or
    // replace itself without deadlock.
    handler = Handler();
  }
  if (handler) return handler(lpszText ? lpszText : "", nType, nIDHelp);
  std::fprintf(stderr, "%s\n", lpszText ? lpszText : "");
  return AfxDefaultMessageBoxAnswer(nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
  CString text;
  text.LoadString(nIDPrompt);
  if (nIDHelp == static_cast<UINT>(-1)) nIDHelp = nIDPrompt;
  return AfxMessageBox(text.GetString(), nType, nIDHelp);
}
