/*
 * Finds the desktop's applications folder and deletes named files behind the interface of the
 * Windows shell calls. A folder id becomes a list on the heap, whose path the caller copies out
 * and which it must then hand back through the allocator from SHGetMalloc. Deletion needs none of
 * these steps.
 */
#include "cleanup/shell_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

struct ITEMIDLIST {
  std::string path;
};

namespace {

class CShellMalloc : public IMalloc {
 public:
  // The cast holds only for lists made by SHGetSpecialFolderLocation; a null pointer is harmless.
  void Free(void* pv) override { delete static_cast<ITEMIDLIST*>(pv); }
  // The allocator is a static object, so there is nothing to count or destroy.
  ULONG Release() override { return 1; }
};

CShellMalloc g_shellMalloc;

std::string ApplicationsFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative path is passed over, as if the variable were not set.
  if (data && data[0] == '/') return std::string(data) + "/applications";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/applications";
  return std::string();
}

}  // namespace

HRESULT SHGetMalloc(LPMALLOC* ppMalloc) {
  if (!ppMalloc) return E_INVALIDARG;
  *ppMalloc = &g_shellMalloc;
  return S_OK;
}

HRESULT SHGetSpecialFolderLocation(HWND, int nFolder, LPITEMIDLIST* ppidl) {
  if (!ppidl) return E_INVALIDARG;
  *ppidl = nullptr;
  if (nFolder != CSIDL_PROGRAMS) return E_INVALIDARG;
  std::string folder = ApplicationsFolder();
  if (folder.empty()) return E_FAIL;
  *ppidl = new ITEMIDLIST{folder};
  return S_OK;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath) {
  // A path of 259 bytes still fits with its terminator; one of 260 is refused.
  if (!pidl || !pszPath || pidl->path.size() >= MAX_PATH) return FALSE;
  std::memcpy(pszPath, pidl->path.c_str(), pidl->path.size() + 1);
  return TRUE;
}

int SHFileOperationA(SHFILEOPSTRUCTA* lpFileOp) {
  if (!lpFileOp || !lpFileOp->pFrom || lpFileOp->wFunc != FO_DELETE) return 1;
  int result = 0;
  // Each step skips a name and its zero; the empty name at the end stops the loop. A failed name
  // does not keep later ones from being tried.
  for (const char* name = lpFileOp->pFrom; *name; name += std::strlen(name) + 1) {
    struct stat info {};
    // Only files (and links, which are removed themselves) are deleted.
    if (::lstat(name, &info) != 0 || S_ISDIR(info.st_mode) || ::unlink(name) != 0) result = 2;
  }
  return result;
}
