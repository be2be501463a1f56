// Stands in for the Win32 temporary-file functions (GetTempPathA,
// GetTempFileNameA) over a private per-user folder.
//
// The private folder is "<base>/zorv-<uid>/", where <base> is $TMPDIR when it
// is an absolute path and /tmp otherwise. It is made with mode 0700 on first
// use and checked on every later one: it must be a real folder (not a link)
// owned by the user, and loses any group or other rights. When the name is
// taken by something else, a fresh folder "<base>/zorv-<uid>-XXXXXX" is made
// instead. Files in it are made with exclusive create and mode 0600, so a
// shared, world-writable folder is never handed out.
#pragma once

#include "platform/mfc/wintypes.h"

#include <string>
#include <string_view>

// The private folder, ending in '/'. Returns its length, or the size needed
// (with the terminating zero) when nBufferLength is too small, or 0 when no
// private folder could be made.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// Forms "<lpPathName>/<up to 3 prefix characters><4 hex digits>.TMP" in
// lpTempFileName (MAX_PATH characters). With uUnique 0 it picks digits whose
// file does not exist yet and creates that file (exclusively, mode 0600);
// otherwise it only forms the name from uUnique. Returns the number used, or 0.
UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
inline constexpr auto& GetTempPath = GetTempPathA;
inline constexpr auto& GetTempFileName = GetTempFileNameA;

// The private folder of this process's user, ending in '/'; empty when none
// could be made.
std::string ZorvPrivateTempFolder();

// Makes or checks the private folder below base as described above; returns
// it ending in '/', or empty. ZorvPrivateTempFolder uses it with the default
// base.
std::string ZorvMakePrivateFolder(const std::string& base);

// A new file "<prefix><16 random hex digits><suffix>" in the private folder,
// made exclusively with mode 0600 and open for reading and writing; the
// caller closes fd. A prefix or suffix holding '/' is refused. On failure the
// path is empty and fd is -1.
struct ZorvTempFile {
  std::string path;
  int fd = -1;
};
ZorvTempFile ZorvCreateTempFile(std::string_view prefix, std::string_view suffix);
