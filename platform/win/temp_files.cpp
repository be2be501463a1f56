// The private temporary folder and unique temporary files.
#include "platform/win/temp_files.h"

#include "platform/win/winerror.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps one private folder per user, remembers its name for the process and creates files by
// exclusive open. ZorvPrivateTempFolder checks the remembered folder here and, when that fails,
// has ZorvMakePrivateFolder build one below DefaultBase. GetTempPathA and ZorvCreateTempFile start
// from that folder, whereas GetTempFileNameA works in whatever folder its caller names. The check
// uses lstat so that a link to a folder does not pass as the folder itself.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

std::string DefaultBase() {
  const char* dir = std::getenv("TMPDIR");
  if (dir && dir[0] == '/') {
    struct stat st {};
    // stat follows links, so TMPDIR may itself be a link to a folder; a relative path, a missing
    // one or a plain file falls through to /tmp.
    if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "/tmp";
}

unsigned long long RandomBits() {
  static std::mutex mutex;
  static std::random_device device;
  std::lock_guard lock(mutex);
  // One call of the device gives 32 bits, so the first fills the upper half and the second the
  // lower half.
  return (static_cast<unsigned long long>(device()) << 32) ^ device();
}

}  // namespace

std::string ZorvMakePrivateFolder(const std::string& base) {
  std::string root = base;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // For base "/tmp//" and user 1000 the loop above leaves "/tmp", and the name becomes
  // "/tmp/zorv-1000".
  std::string name = root + "/zorv-" + std::to_string(getuid());
  // An existing name is no failure, since an earlier run may have left the folder; the checks
  // below decide whether it can be used.
  if (mkdir(name.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat st {};
    if (lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid()) {
      if ((st.st_mode & 077) == 0 || chmod(name.c_str(), 0700) == 0) return name + "/";
    }
  }
  // The name belongs to someone or something else: make a fresh folder.
  std::string pattern = name + "-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs the string's writable buffer, and it
  // makes the folder with mode 0700.
  if (mkdtemp(pattern.data())) return pattern + "/";
  return {};
}

std::string ZorvPrivateTempFolder() {
  static std::mutex mutex;
  static std::string* folder = new std::string;  // used by static destructors too
  std::lock_guard lock(mutex);
  // Made once; made again only when it has gone (a cleaner may empty /tmp).
  if (folder->empty() || !IsPrivateFolder(folder->substr(0, folder->size() - 1)))
    *folder = ZorvMakePrivateFolder(DefaultBase());
  // The copy is made while the lock is held, because another thread may replace the string.
  return *folder;
}

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  std::string folder = ZorvPrivateTempFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // "/tmp/zorv-1000/" has 15 characters: a buffer of 15 gets nothing and the result is 16, while a
  // buffer of 16 is filled and the result is 15. A nonzero result below the buffer length
  // therefore means success.
  if (!lpBuffer || nBufferLength < folder.size() + 1) return static_cast<DWORD>(folder.size() + 1);
  std::memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
  return static_cast<DWORD>(folder.size());
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string dir = lpPathName;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  std::string prefix = lpPrefixString ? std::string(lpPrefixString).substr(0, 3) : std::string();
  if (prefix.find('/') != std::string::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto form = [&](UINT n) {
    char digits[8];
    // Only the low 16 bits reach the name: 0x1A2B3 with prefix "abcd" ends in "abcA2B3.TMP".
    std::snprintf(digits, sizeof digits, "%04X", n & 0xFFFF);
    return dir + prefix + digits + ".TMP";
  };
  // Each number prints as four digits, so the name for 0 has the length of all others; >= keeps
  // room for the terminating zero.
  if (form(0).size() >= MAX_PATH) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (uUnique != 0) {
    std::string name = form(uUnique);
    std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
    return uUnique;
  }
  UINT n = static_cast<UINT>(RandomBits() & 0xFFFF);
  // Walks through all 65536 values once from a random start: after FFFE come FFFF, 0 and 1. Zero
  // is skipped because returning it would mean failure.
  for (int tries = 0; tries < 0x10000; ++tries, n = (n + 1) & 0xFFFF) {
    if (n == 0) continue;
    std::string name = form(n);
    // O_EXCL makes the test for an existing file and its creation one step, so two programs cannot
    // both get the same name.
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
      return n;
    }
    // Only a taken name is worth another number; other errors end the search at once.
    if (errno != EEXIST) {
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

ZorvTempFile ZorvCreateTempFile(std::string_view prefix, std::string_view suffix) {
  ZorvTempFile file;
  if (prefix.find('/') != std::string_view::npos || suffix.find('/') != std::string_view::npos) {
    // The result has no field for an error code, so errno carries the reason.
    errno = EINVAL;
    return file;
  }
  std::string folder = ZorvPrivateTempFolder();
  if (folder.empty()) return file;
  for (int tries = 0; tries < 100; ++tries) {
    char digits[20];
    std::snprintf(digits, sizeof digits, "%016llx", RandomBits());
    std::string name = folder + std::string(prefix) + digits + std::string(suffix);
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Path and descriptor are set together and only on success, so a failed call returns the
      // empty defaults.
      file.path = std::move(name);
      file.fd = fd;
      return file;
    }
    if (errno != EEXIST) return file;
  }
  return file;
}
