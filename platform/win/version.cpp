// The version records of the loaded programs and libraries, and the readers
// of version information.
#include "platform/win/version.h"

#include "platform/win/folders.h"
#include "platform/win/winerror.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <limits.h>

#ifndef ZORV_VERSION_MAJOR
#error "zorv_win is built with the project's version numbers (platform/win/CMakeLists.txt)"
#endif

namespace {

// Registration turns a module's strings into one flat block and keeps it in a process-wide list
// under the module's path. GetFileVersionInfoSizeA and GetFileVersionInfoA resolve a file name,
// find its block under the list's lock, and report the size or copy the bytes. VerQueryValueA then
// works on the caller's copy alone and returns pointers into it, so that copy must outlive them.
// BuildBlock and VerQueryValueA share the layout below and must change together.
constexpr const char* kCompanyName = "Ostrela, Inc.";
constexpr const char* kLegalCopyright = "Copyright (C) Ostrela, Inc.";
constexpr WORD kLanguage = 0x0409;  // English (United States)
constexpr WORD kCodePage = 0x04B0;  // Unicode
constexpr DWORD kMagic = 0x3152565A;  // "ZVR1"

// The layout of the block that GetFileVersionInfoA fills: a header, the fixed
// information, the one translation entry, then the string count and the
// strings as pairs of zero-terminated name and value.
constexpr size_t kFixedOffset = 8;
// The 8 header bytes hold the magic number and the block's size. With 52 bytes of fixed
// information the translation lies at 60, the count at 64 and the strings from 68.
constexpr size_t kTranslationOffset = kFixedOffset + sizeof(VS_FIXEDFILEINFO);
constexpr size_t kCountOffset = kTranslationOffset + 4;
constexpr size_t kStringsOffset = kCountOffset + 4;

struct Record {
  std::string path;
  std::vector<unsigned char> block;
};

struct Records {
  std::mutex mutex;
  std::vector<Record> list;
};

Records& AllRecords() {
  // Made on the first call, so it exists however early a module's static initialiser registers its
  // record; it is not deleted.
  static Records* records = new Records;  // registered during static initialisation
  return *records;
}

void PutDword(std::vector<unsigned char>& b, size_t at, DWORD v) { std::memcpy(b.data() + at, &v, 4); }

DWORD GetDword(const unsigned char* b, size_t at) {
  DWORD v;
  // memcpy is used because the caller's buffer need not be aligned for a DWORD.
  std::memcpy(&v, b + at, 4);
  return v;
}

std::vector<unsigned char> BuildBlock(const ZorvVersionStrings& s, bool isProgram) {
  const DWORD ms = (DWORD(ZORV_VERSION_MAJOR) << 16) | DWORD(ZORV_VERSION_MINOR);
  const DWORD ls = (DWORD(ZORV_VERSION_PATCH) << 16) | DWORD(ZORV_VERSION_TWEAK);
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = fixed.dwProductVersionMS = ms;
  fixed.dwFileVersionLS = fixed.dwProductVersionLS = ls;
  fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  fixed.dwFileOS = VOS_UNKNOWN;
  fixed.dwFileType = isProgram ? VFT_APP : VFT_DLL;

  std::string version = std::to_string(ZORV_VERSION_MAJOR) + "." + std::to_string(ZORV_VERSION_MINOR) + "." +
                        std::to_string(ZORV_VERSION_PATCH) + "." + std::to_string(ZORV_VERSION_TWEAK);
  const std::pair<const char*, std::string> strings[] = {
      {"CompanyName", kCompanyName},
      {"FileDescription", s.fileDescription ? s.fileDescription : ""},
      {"FileVersion", version},
      {"InternalName", s.internalName ? s.internalName : ""},
      {"LegalCopyright", kLegalCopyright},
      {"OriginalFilename", s.originalFilename ? s.originalFilename : ""},
      {"ProductName", s.productName ? s.productName : ""},
      {"ProductVersion", version},
  };

  // Starts with zeroed room for everything before the strings. The header and count are filled in
  // last, when the final size and number of strings are known.
  std::vector<unsigned char> block(kStringsOffset);
  DWORD count = 0;
  for (const auto& [name, value] : strings) {
    // A null or empty string is left out, so asking for it later gives FALSE rather than an empty
    // text.
    if (value.empty()) continue;
    // The + 1 copies the terminating zero as well: "CompanyName" takes 12 bytes and "Ostrela,
    // Inc." 14, so this pair adds 26.
    block.insert(block.end(), name, name + std::strlen(name) + 1);
    block.insert(block.end(), value.c_str(), value.c_str() + value.size() + 1);
    ++count;
  }
  PutDword(block, 0, kMagic);
  PutDword(block, 4, static_cast<DWORD>(block.size()));
  std::memcpy(block.data() + kFixedOffset, &fixed, sizeof fixed);
  // The language sits in the low word and the code page in the high one, which gives 0x04B00409.
  PutDword(block, kTranslationOffset, DWORD(kLanguage) | (DWORD(kCodePage) << 16));
  PutDword(block, kCountOffset, count);
  return block;
}

std::string Canonical(const char* path) {
  char buf[PATH_MAX];
  // realpath resolves links and ".." parts, so different spellings of a path compare equal. It
  // fails for a missing file, which FindRecord reports as ERROR_FILE_NOT_FOUND.
  if (realpath(path, buf)) return buf;
  return {};
}

// The record of the file, or false (with the last error set).
bool FindRecord(LPCSTR file, std::vector<unsigned char>* block) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::string path = Canonical(file);
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  Records& records = AllRecords();
  std::lock_guard lock(records.mutex);
  for (const Record& r : records.list) {
    if (r.path == path) {
      // The block is copied under the lock, because a registration on another thread may move the
      // list's elements.
      if (block) *block = r.block;
      return true;
    }
  }
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return false;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Folds ASCII letters only, so the result does not depend on the locale.
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string_view> SplitPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    // Empty parts are dropped: "\" gives no parts at all, and
    // "\StringFileInfo\040904b0\FileVersion" gives three. The views point into the caller's text
    // and must not outlive it.
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool Answer(LPVOID* out, PUINT len, const void* data, UINT size) {
  // Either output may be null. The const is cast away because the Win32 signature hands out a
  // plain pointer.
  if (out) *out = const_cast<void*>(data);
  if (len) *len = size;
  return true;
}

}  // namespace

bool ZorvRegisterVersionRecord(const ZorvVersionStrings& strings, const void* addressInModule) {
  bool isProgram = false;
  std::string path = ZorvModulePathOf(addressInModule, &isProgram);
  if (path.empty()) return false;
  Records& records = AllRecords();
  std::lock_guard lock(records.mutex);
  for (const Record& r : records.list) {
    // The first record of a module stays. Search and insertion share one lock, so two threads
    // cannot both add the same path.
    if (r.path == path) return false;
  }
  records.list.push_back(Record{path, BuildBlock(strings, isProgram)});
  return true;
}

DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  std::vector<unsigned char> block;
  if (!FindRecord(lptstrFilename, &block)) return 0;
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  std::vector<unsigned char> block;
  if (!FindRecord(lptstrFilename, &block)) return FALSE;
  // This error tells a short or null buffer apart from a missing record, and nothing is written to
  // the buffer.
  if (!lpData || dwLen < block.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, block.data(), block.size());
  return TRUE;
}

BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  // Both outputs are cleared first, so each failing return below leaves a null pointer and length
  // 0.
  if (lplpBuffer) *lplpBuffer = nullptr;
  if (puLen) *puLen = 0;
  if (!pBlock || !lpSubBlock) return FALSE;
  const auto* b = static_cast<const unsigned char*>(pBlock);
  if (GetDword(b, 0) != kMagic) return FALSE;
  // The call receives no length, so the size that BuildBlock stored is what bounds the walk
  // through the strings.
  const size_t size = GetDword(b, 4);
  if (size < kStringsOffset) return FALSE;

  std::vector<std::string_view> parts = SplitPath(lpSubBlock);
  if (parts.empty()) return Answer(lplpBuffer, puLen, b + kFixedOffset, sizeof(VS_FIXEDFILEINFO));
  if (parts.size() == 2 && SameName(parts[0], "VarFileInfo") && SameName(parts[1], "Translation"))
    return Answer(lplpBuffer, puLen, b + kTranslationOffset, 4);
  if (parts.size() != 3 || !SameName(parts[0], "StringFileInfo")) return FALSE;

  char table[9];
  // Gives "040904b0", whose eight digits and terminating zero fill the array exactly. It is the
  // only string table answered.
  std::snprintf(table, sizeof table, "%04x%04x", unsigned(kLanguage), unsigned(kCodePage));
  if (!SameName(parts[1], table)) return FALSE;
  const DWORD count = GetDword(b, kCountOffset);
  const char* p = reinterpret_cast<const char*>(b) + kStringsOffset;
  const char* end = reinterpret_cast<const char*>(b) + size;
  for (DWORD i = 0; i < count; ++i) {
    const char* name = p;
    // The search stops at the block's end, so a name without its terminating zero ends the query
    // with FALSE.
    const char* nameEnd = static_cast<const char*>(std::memchr(name, '\0', static_cast<size_t>(end - name)));
    if (!nameEnd) return FALSE;
    const char* value = nameEnd + 1;
    // A name whose zero is the block's last byte has no value after it.
    if (value >= end) return FALSE;
    const char* valueEnd = static_cast<const char*>(std::memchr(value, '\0', static_cast<size_t>(end - value)));
    if (!valueEnd) return FALSE;
    if (SameName(std::string_view(name, static_cast<size_t>(nameEnd - name)), parts[2]))
      return Answer(lplpBuffer, puLen, value, static_cast<UINT>(valueEnd - value + 1));
    // Steps over the value's zero to the next name; the pairs follow each other without padding.
    p = valueEnd + 1;
  }
  return FALSE;
}
