// Stands in for the Windows shell functions that Wexlo calls: the special
// folder of an id (SHGetSpecialFolderLocation, SHGetPathFromIDListA, the shell
// allocator of SHGetMalloc) and file deletion (SHFileOperationA with FO_DELETE).
// The user's programs folder (CSIDL_PROGRAMS) is the applications menu folder
// of the desktop: $XDG_DATA_HOME/applications, or ~/.local/share/applications.
#pragma once

#include "platform/mfc/wintypes.h"
#include "platform/win/winerror.h"

#define CSIDL_PROGRAMS 0x0002

#define FO_DELETE 0x0003
#define FOF_MULTIDESTFILES 0x0001
#define FOF_NOCONFIRMATION 0x0010
#define FOF_NOERRORUI 0x0400

// An item list: here it holds the folder's path.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;

// The shell allocator that frees item lists.
class IMalloc {
 public:
  virtual void Free(void* pv) = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IMalloc() = default;
};
using LPMALLOC = IMalloc*;

HRESULT SHGetMalloc(LPMALLOC* ppMalloc);
// The item list of a special folder; E_INVALIDARG for an id it does not know,
// E_FAIL when the folder's place cannot be found (no home folder).
HRESULT SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl);
// Copies the list's path (at most MAX_PATH characters with the terminator).
BOOL SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);

struct SHFILEOPSTRUCTA {
  HWND hwnd;
  UINT wFunc;
  LPCSTR pFrom;  // names, each ended by a zero, the list by a second zero
  LPCSTR pTo;
  WORD fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  LPCSTR lpszProgressTitle;
};

// FO_DELETE removes each named file (never a folder, and never through the
// user's confirmation: nothing is shown). 0 when every file was removed.
int SHFileOperationA(SHFILEOPSTRUCTA* lpFileOp);
