/*
 * Turns a folder id and a relative name into the path of a desktop entry and deletes that file.
 * The folder's list is released as soon as its path is copied, ahead of the failure return, so no
 * way out leaks it.
 */
#include "cleanup/shortcut_remover.h"

#include <cstring>
#include <vector>

#include "cleanup/shell_folders.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

int CShortcutRemover::Delete(LPCSTR relativePath, int specialFolder) {
  LPITEMIDLIST list = nullptr;
  char folder[MAX_PATH] = {0};
  HRESULT hr = SHGetSpecialFolderLocation(nullptr, specialFolder, &list);
  BOOL found = SUCCEEDED(hr) && SHGetPathFromIDListA(list, folder);
  LPMALLOC shellMalloc = nullptr;
  if (list && SUCCEEDED(SHGetMalloc(&shellMalloc))) {
    shellMalloc->Free(list);
    shellMalloc->Release();
  }
  if (FAILED(hr) || !found) return 0;

  // The shortcut is the menu's desktop entry.
  m_path = folder;
  m_path += "/";
  m_path += relativePath;
  m_path += ".";
  m_path += "desktop";

  // A list of one name, ended by a second terminator.
  std::vector<char> names(static_cast<size_t>(m_path.GetLength()) + 2, '\0');
  // The buffer is two bytes longer than the text and filled with zeros, so copying the text alone
  // leaves both terminators in place.
  std::memcpy(names.data(), static_cast<LPCSTR>(m_path), static_cast<size_t>(m_path.GetLength()));
  SHFILEOPSTRUCTA operation;
  std::memset(&operation, 0, sizeof operation);
  operation.wFunc = FO_DELETE;
  operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI;
  operation.pFrom = names.data();
  // The shell call reports success as 0, while this method reports it as 1.
  return SHFileOperationA(&operation) == 0 ? 1 : 0;
}
