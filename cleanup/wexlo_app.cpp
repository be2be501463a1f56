#include "cleanup/wexlo_app.h"

#include "cleanup/shell_folders.h"
#include "cleanup/shortcut_remover.h"

// The map has no entries of its own, so the macro's class alias goes unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CWexloApp, CWinApp)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

BOOL CWexloApp::InitInstance() {
  CShortcutRemover* remover = new CShortcutRemover;
  for (const char* name : kShortcuts) {
    CString path = kMakerFolder;
    path += "/";
    path += name;
    // A missing shortcut is no failure: the next one is tried.
    remover->Delete(path, CSIDL_PROGRAMS);
  }
  delete remover;
  // No message loop: the program ends here.
  return FALSE;
}
