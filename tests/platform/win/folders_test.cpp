// Module paths, the installation folder, the private temporary folder and the
// locale set-up.
#include "platform/win/folders.h"
#include "platform/win/process_init.h"
#include "platform/win/temp_files.h"
#include "platform/win/winerror.h"
#include "tests/platform/win/scratch_folder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <locale>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? buf : "";
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(Folders, ModuleFileNameAndInstallFolder) {
  char path[1400];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n, std::strlen(path));
  EXPECT_EQ(std::string(path), RealPath("/proc/self/exe"));
  EXPECT_TRUE(std::string(path).ends_with("/test_platform_win"));

  std::string install = ZorvInstallFolder();
  EXPECT_EQ(install.back(), '/');
  EXPECT_EQ(install + "test_platform_win", path);

  // A short buffer gets the cut path with its zero and the size as the result.
  char small[8];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), DWORD(sizeof small));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(small), std::string(path).substr(0, 7));

  // Module handles from addresses: this program, and a shared library.
  static int inProgram = 0;
  char other[1400];
  ASSERT_GT(GetModuleFileNameA(ZorvModuleOf(&inProgram), other, sizeof other), 0u);
  EXPECT_STREQ(other, path);
  ASSERT_GT(GetModuleFileNameA(ZorvModuleOf(reinterpret_cast<const void*>(&std::terminate)), other, sizeof other), 0u);
  EXPECT_NE(std::string(other).find("libstdc++"), std::string::npos) << other;
  EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x10), other, sizeof other), 0u);
}

TEST(TempFiles, PrivateFolderAndUniqueNames) {
  char folder[MAX_PATH];
  DWORD len = GetTempPathA(sizeof folder, folder);
  ASSERT_GT(len, 0u);
  std::string dir(folder, len);
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(dir, ZorvPrivateTempFolder());
  EXPECT_EQ(ModeOf(dir), 0700u);  // never the shared /tmp itself
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(GetTempPathA(3, folder), len + 1);  // too small: the size needed

  // Digits picked by the function give distinct new files; given digits only form the name.
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    char name[MAX_PATH];
    UINT n = GetTempFileNameA(dir.c_str(), "undo", 0, name);
    ASSERT_NE(n, 0u);
    char expected[16];
    std::snprintf(expected, sizeof expected, "und%04X.TMP", n);
    EXPECT_EQ(std::string(name), dir + expected);
    EXPECT_EQ(ModeOf(name), 0600u);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
  for (const auto& n : names) unlink(n.c_str());
  char name[MAX_PATH];
  EXPECT_EQ(GetTempFileNameA(dir.substr(0, dir.size() - 1).c_str(), "ab", 0x1A2B, name), 0x1A2Bu);
  EXPECT_EQ(std::string(name), dir + "ab1A2B.TMP");
  EXPECT_NE(access(name, F_OK), 0);
  EXPECT_EQ(GetTempFileNameA("/nonexistent-folder", "x", 0, name), 0u);

  ZorvTempFile a = ZorvCreateTempFile("fetch-", ".wrl"), b = ZorvCreateTempFile("fetch-", ".wrl");
  ASSERT_GE(a.fd, 0);
  ASSERT_GE(b.fd, 0);
  EXPECT_NE(a.path, b.path);
  EXPECT_TRUE(a.path.starts_with(dir + "fetch-") && a.path.ends_with(".wrl"));
  EXPECT_EQ(ModeOf(a.path), 0600u);
  close(a.fd);
  close(b.fd);
  unlink(a.path.c_str());
  unlink(b.path.c_str());
  EXPECT_EQ(ZorvCreateTempFile("../", "").fd, -1);
  EXPECT_EQ(ZorvCreateTempFile("x", "/../y").fd, -1);
}

TEST(TempFiles, PrivateFolderIsCheckedBeforeUse) {
  ScratchFolder base;
  const std::string name = base / ("zorv-" + std::to_string(getuid()));
  // A fresh folder: the name, a dash, six random characters.
  auto isFresh = [&](const std::string& f) {
    return f.size() == name.size() + 8 && f.starts_with(name + "-") && f.back() == '/';
  };

  // Made with mode 0700 the first time, and found again the next.
  std::string made = ZorvMakePrivateFolder(base.path());
  EXPECT_EQ(made, name + "/");
  EXPECT_EQ(ModeOf(name), 0700u);
  EXPECT_EQ(ZorvMakePrivateFolder(base.path() + "/"), made);

  // Opened up by someone: closed again.
  chmod(name.c_str(), 0777);
  EXPECT_EQ(ZorvMakePrivateFolder(base.path()), made);
  EXPECT_EQ(ModeOf(name), 0700u);
  rmdir(name.c_str());

  // A link planted under the name is not followed: a fresh folder is made.
  ScratchFolder elsewhere;
  ASSERT_EQ(symlink(elsewhere.path().c_str(), name.c_str()), 0);
  std::string other = ZorvMakePrivateFolder(base.path());
  EXPECT_TRUE(isFresh(other)) << other;
  EXPECT_EQ(ModeOf(other.substr(0, other.size() - 1)), 0700u);
  unlink(name.c_str());

  // A folder of another user under the name: only the superuser can plant one.
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir(name.c_str(), 0700), 0);
    ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
    std::string foreign = ZorvMakePrivateFolder(base.path());
    EXPECT_TRUE(isFresh(foreign)) << foreign;
  }
}

TEST(ProcessInit, NumbersUseTheCLocale) {
  // A global C++ locale with a decimal comma, as a user's locale might bring.
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  std::locale::global(std::locale(std::locale::classic(), new Comma));
  ZorvInitProcess();
  std::ostringstream out;
  out << 1234.5;
  EXPECT_EQ(out.str(), "1234.5");
  char buf[32];
  std::snprintf(buf, sizeof buf, "%f", 0.4);
  EXPECT_STREQ(buf, "0.400000");
  EXPECT_EQ(std::strtod("0.5", nullptr), 0.5);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace
