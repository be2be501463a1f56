// Deletes one start-menu shortcut: a desktop entry below a special folder.
#pragma once

#include "platform/mfc/cstring.h"

class CShortcutRemover {
 public:
  // Deletes "<special folder>/<relative path>.desktop" without asking and
  // without showing anything; 1 when it was deleted, 0 otherwise.
  int Delete(LPCSTR relativePath, int specialFolder);

 private:
  CString m_path;
};
