// The version record of a program and the version-information readers.
#include "platform/win/version.h"

#include "platform/win/folders.h"
#include "platform/win/winerror.h"
#include "tests/platform/win/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

// Registers this program's record before the tests run. The four strings come back below as
// ProductName, FileDescription, InternalName and OriginalFileName, and because the program already
// holds this record, the registration at the end of the last test must be refused.
ZORV_VERSION_RECORD("Zorv Studio", "Settings and services tests", "test_platform_win", "test_platform_win")

namespace {

// Asks for the size first, then fills a buffer of exactly that size. An empty vector means the
// path has no readable record, so callers check for that before querying.
std::vector<BYTE> ReadInfo(const std::string& path) {
  // Starts at a non-zero value so that the check for 0 proves the call wrote to it.
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  std::vector<BYTE> info(size);
  if (size) {
    EXPECT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  }
  return info;
}

std::string QueryString(const std::vector<BYTE>& info, const std::string& sub) {
  LPVOID p = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(info.data(), sub.c_str(), &p, &len)) return "<none>";
  EXPECT_EQ(len, std::strlen(static_cast<const char*>(p)) + 1) << sub;
  return static_cast<const char*>(p);
}

TEST(VersionRecord, ProgramReadsItsOwnVersionThroughItsModulePath) {
  char path[1400];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  std::vector<BYTE> info = ReadInfo(path);
  ASSERT_FALSE(info.empty());

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  ASSERT_EQ(len, 52u);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // 2.0.0.1: the parts 3, 2, 1, 0 of the version text "%d,%d,%d,%d".
  char text[32];
  // Each DWORD packs two parts, the high word first: 0x00020000 gives 2 and 0, 0x00000001 gives 0
  // and 1.
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", int(fixed->dwFileVersionMS >> 16),
                int(fixed->dwFileVersionMS & 0xFFFF), int(fixed->dwFileVersionLS >> 16),
                int(fixed->dwFileVersionLS & 0xFFFF));
  EXPECT_STREQ(text, "2,0,0,1");
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));

  DWORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &len));
  ASSERT_EQ(len, 4u);
  // The language sits in the low word and the code page in the high word, so the whole DWORD reads
  // 0x04B00409.
  EXPECT_EQ(translation[0] & 0xFFFF, 0x0409u);
  EXPECT_EQ(translation[0] >> 16, 0x04B0u);

  char prefix[40];
  // The table name puts the language before the code page, giving 040904B0. The prefix takes 25
  // characters and a terminator, which fits in 40.
  std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", unsigned(translation[0] & 0xFFFF),
                unsigned(translation[0] >> 16));
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"CompanyName", "Ostrela, Inc."},
      {"FileDescription", "Settings and services tests"},
      {"FileVersion", "2.0.0.1"},
      {"InternalName", "test_platform_win"},
      {"OriginalFileName", "test_platform_win"},  // the readers' spelling; names ignore case
      {"ProductName", "Zorv Studio"},
      {"ProductVersion", "2.0.0.1"},
      {"Comments", "<none>"},
      {"SpecialBuild", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(QueryString(info, prefix + std::string(c.name)), c.expected) << c.name;
  // Lower-case hex digits find the same table; another language, or a path without the table part,
  // finds nothing.
  EXPECT_NE(QueryString(info, "\\StringFileInfo\\040904b0\\LegalCopyright"), "<none>");
  EXPECT_EQ(QueryString(info, "\\StringFileInfo\\040704b0\\ProductName"), "<none>");
  EXPECT_EQ(QueryString(info, "\\StringFileInfo\\ProductName"), "<none>");
}

extern "C" const void* TestVersionModuleAddress();

TEST(VersionRecord, SharedLibraryHasItsOwnRecord) {
  char path[1400];
  // An address inside the library leads to its module handle; a null handle, as in the test above,
  // stands for the program itself.
  ASSERT_GT(GetModuleFileNameA(ZorvModuleOf(TestVersionModuleAddress()), path, sizeof path), 0u);
  EXPECT_TRUE(std::string(path).ends_with("/libtest_version_module.so")) << path;
  std::vector<BYTE> info = ReadInfo(path);
  ASSERT_FALSE(info.empty());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(QueryString(info, "\\StringFileInfo\\040904B0\\ProductName"), "Zorv Player");
  EXPECT_EQ(QueryString(info, "\\StringFileInfo\\040904B0\\OriginalFilename"), "libtest_version_module.so");
}

TEST(VersionRecord, OtherPathsAndShortBuffers) {
  char path[1400];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  ScratchFolder dir;
  // Another name of the same file finds the same record.
  ASSERT_EQ(symlink(path, (dir / "link").c_str()), 0);
  EXPECT_GT(GetFileVersionInfoSizeA((dir / "link").c_str(), nullptr), 0u);

  // A file that exists without a record and a file that does not exist both give size 0; only the
  // last error tells them apart.
  EXPECT_EQ(GetFileVersionInfoSizeA("/bin/sh", nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_EQ(GetFileVersionInfoSizeA((dir / "missing").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));

  DWORD size = GetFileVersionInfoSizeA(path, nullptr);
  std::vector<BYTE> info(size, 0);
  // The buffer is large enough, but the call must go by the size it is told, which is one byte
  // short. The zero-filled buffer then has to be rejected as a record.
  EXPECT_FALSE(GetFileVersionInfoA(path, 0, size - 1, info.data()));
  LPVOID p = nullptr;
  UINT len = 0;
  EXPECT_FALSE(VerQueryValueA(info.data(), "\\", &p, &len));  // nothing was copied

  // A module registers one record only.
  EXPECT_FALSE(ZorvRegisterVersionRecord(ZorvVersionStrings{"x", "x", "x", "x"}, reinterpret_cast<const void*>(&ReadInfo)));
}

}  // namespace
