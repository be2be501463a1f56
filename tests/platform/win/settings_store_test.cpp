// The settings store: the file outlives the program, missing or damaged files
// read as defaults, failed writes are reported and lose nothing.
#include "platform/win/settings_store.h"

#include "platform/win/registry.h"
#include "tests/platform/win/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kConfigKey = "HKEY_LOCAL_MACHINE\\Software\\Ostrela, Inc.\\zorvstudio_2_0\\Config";

// Reads in binary, so that comparing two results shows a change in any byte. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Turns any error, not just an absent value, into "<missing>", so that one comparison checks both
// success and data; no test here stores that text. On an error the caller's type stays as it was.
std::string Query(CSettingsStore& store, const std::string& key, const std::string& name, DWORD* type = nullptr) {
  std::string data;
  DWORD t = 0;
  if (store.QueryValue(key, name, &t, &data) != ERROR_SUCCESS) return "<missing>";
  if (type) *type = t;
  return data;
}

// Covers the bytes that a line of text cannot hold as they are: quotes, backslashes, line ends and
// zero. The counter is an int because an 8-bit one could never reach 256.
std::string AllBytes() {
  std::string s;
  for (int c = 0; c < 256; ++c) s += static_cast<char>(c);
  return s;
}

TEST(SettingsStore, ValuesOfEveryKindAreReadBackByTheNextStoreOnTheFile) {
  ScratchFolder dir;
  const std::string file = dir / "sub/settings.ini";  // its folder is made on the first write
  // Has a percent sign, brackets, bytes beyond ASCII and a control byte, which must not be
  // confused with the file's own marks around a key.
  const std::string oddKey = "HKEY_CURRENT_USER\\Software\\50% [odd]\\K\xC3\xA4y\\\x01";
  const std::string bytes = AllBytes();
  struct Case {
    std::string key, name;
    DWORD type;
    std::string data;
  } cases[] = {
      {kConfigKey, "lastpath", REG_SZ, std::string("/home/ana/w\xC3\xB6rlds \"x\" \\y\\\n\r\t") + '\0'},
      {kConfigKey, "bytes", REG_SZ, bytes},  // every byte, an embedded zero among them
      {kConfigKey, "demo_mode", REG_DWORD, std::string("\x01\x00\x00\x80", 4)},
      {kConfigKey, "blob", REG_BINARY, bytes},
      {kConfigKey, "empty", REG_BINARY, ""},
      {kConfigKey, "short dword", REG_DWORD, "ab"},
      {kConfigKey, "multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
      {kConfigKey, "", REG_SZ, "the unnamed value"},
      {kConfigKey, "name \"with\" \\ = and\nline", REG_SZ, "v"},
      {oddKey, "x", REG_SZ, "y"},
  };
  {
    // The block ends the writer's life before the reader is made, so the values can come from
    // nowhere but the file.
    CSettingsStore writer(file);
    for (const Case& c : cases) {
      ASSERT_EQ(writer.CreateKey(c.key, nullptr), ERROR_SUCCESS);
      ASSERT_EQ(writer.SetValue(c.key, c.name, c.type, c.data.data(), c.data.size()), ERROR_SUCCESS) << c.name;
    }
  }
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Both the file and the folder made for it are open to their owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  CSettingsStore reader(file);
  for (const Case& c : cases) {
    DWORD type = 0;
    std::string expected = c.data;
    if (c.type == REG_SZ) {
      // Kept without a terminating zero, read back with exactly one.
      if (!expected.empty() && expected.back() == '\0') expected.pop_back();
      // "lastpath" was set with a zero and keeps one, the unnamed value had none and gains one.
      // "bytes" ends in 0xFF, so its leading zero stays as data and one more is added, 257 bytes
      // in all.
      expected += '\0';
    }
    // Kinds other than REG_SZ come back byte for byte: "short dword" stays at two bytes, and
    // "multi" keeps both of its closing zeros.
    EXPECT_EQ(Query(reader, c.key, c.name, &type), expected) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
  }
  // This key was made only as a parent of oddKey, and is found here under another spelling.
  EXPECT_TRUE(reader.KeyExists("hkey_current_user\\SOFTWARE\\50% [odd]"));
}

TEST(SettingsStore, MissingFileReadsAsNoValuesAndReadingCreatesNothing) {
  ScratchFolder dir;
  const std::string file = dir / "none/settings.ini";
  CSettingsStore store(file);
  EXPECT_FALSE(store.KeyExists(kConfigKey));
  EXPECT_EQ(Query(store, kConfigKey, "demo_mode"), "<missing>");
  std::string name;
  // A root without any keys counts as an empty list, not as a missing key.
  EXPECT_EQ(store.EnumKey("HKEY_LOCAL_MACHINE", 0, &name), ERROR_NO_MORE_ITEMS);
  // Comes after the reads, since none of them may have made the folder.
  EXPECT_NE(access((dir / "none").c_str(), F_OK), 0);
}

TEST(SettingsStore, DamagedLinesAreSkippedAndTheRestIsRead) {
  ScratchFolder dir;
  const std::string file = dir / "settings.ini";
  // The good line comes before the bad ones of the same key, and a good key follows them, so a bad
  // line may neither undo what was read nor end the reading. "longdword" has nine hex digits, one
  // more than 32 bits can hold. The last line stops inside its string, like a file that was cut
  // short. Line ends are mixed too: CR LF and a bare LF both count.
  std::ofstream(file, std::ios::binary) << "garbage before any key\n"
                                           "[HKEY_CURRENT_USER\\A]\r\n"
                                           "\"good\"=\"yes\"\r\n"
                                           "\"unterminated=\"x\n"
                                           "\"badescape\"=\"\\q\"\n"
                                           "\"shortdword\"=dword:\n"
                                           "\"longdword\"=dword:123456789\n"
                                           "\"badhex\"=hex:1,zz\n"
                                           "\"trail\"=hex:01,\n"
                                           "\"nokind\"=bogus:1\n"
                                           "[HKEY_CURRENT_USER\\%zz]\n"
                                           "\"lost\"=\"in a bad key\"\n"
                                           "[unclosed\n"
                                           "  ; a comment\n"
                                           "[HKEY_CURRENT_USER\\B]\n"
                                           "\"n\"=dword:0000002a\n"
                                           "\"h\"=hex(7):61,00\n"
                                           "\"cut\"=\"abc";
  CSettingsStore store(file);
  // The length is given because the literal alone would end at its zero: three letters and the
  // zero make 4.
  EXPECT_EQ(Query(store, "HKEY_CURRENT_USER\\A", "good"), std::string("yes\0", 4));
  for (const char* bad : {"unterminated", "badescape", "shortdword", "longdword", "badhex", "trail", "nokind"})
    EXPECT_EQ(Query(store, "HKEY_CURRENT_USER\\A", bad), "<missing>") << bad;
  // The file holds the number as text, the store gives its bytes in memory order: 0000002a becomes
  // 2a 00 00 00.
  EXPECT_EQ(Query(store, "HKEY_CURRENT_USER\\B", "n"), std::string("\x2a\0\0\0", 4));
  // The 7 in brackets is the number of the kind, REG_MULTI_SZ; 61,00 is the letter a and a zero,
  // with nothing added.
  EXPECT_EQ(Query(store, "HKEY_CURRENT_USER\\B", "h"), std::string("a\0", 2));
  EXPECT_EQ(Query(store, "HKEY_CURRENT_USER\\B", "cut"), "<missing>");
  std::string name;
  EXPECT_EQ(store.EnumValue("HKEY_CURRENT_USER\\B", 0, &name, nullptr, nullptr), ERROR_SUCCESS);
  // A and B take indexes 0 and 1, so neither the badly escaped key nor the unclosed one was taken
  // as a key.
  EXPECT_EQ(store.EnumKey("HKEY_CURRENT_USER", 2, &name), ERROR_NO_MORE_ITEMS);

  // The store stays writable; what could be read survives the rewrite.
  EXPECT_EQ(store.SetValue("HKEY_CURRENT_USER\\A", "new", REG_SZ, "1", 1), ERROR_SUCCESS);
  CSettingsStore again(file);
  EXPECT_EQ(Query(again, "HKEY_CURRENT_USER\\A", "good"), std::string("yes\0", 4));
  EXPECT_EQ(Query(again, "HKEY_CURRENT_USER\\B", "n"), std::string("\x2a\0\0\0", 4));
}

TEST(SettingsStore, StoreThatCannotBeWrittenReportsAnErrorAndKeepsTheValue) {
  ScratchFolder dir;
  // A regular file where the store's folder should be: neither the file nor
  // its lock can be made, whoever runs the test.
  std::ofstream(dir / "blocker") << "x";
  CSettingsStore blocked(dir / "blocker/settings.ini");
  EXPECT_EQ(blocked.CreateKey(kConfigKey, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(blocked.SetValue(kConfigKey, "v", REG_SZ, "1", 1), ERROR_ACCESS_DENIED);
  // The refused value must not stay in memory either, or this store would show something that the
  // file never held.
  EXPECT_EQ(Query(blocked, kConfigKey, "v"), "<missing>");

  // A folder where the file should be: it cannot be read, so it is never replaced.
  const std::string file = dir / "settings.ini";
  ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
  CSettingsStore store(file);
  EXPECT_EQ(store.SetValue(kConfigKey, "v", REG_SZ, "1", 1), ERROR_ACCESS_DENIED);
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(SettingsStore, UnreadableFileIsNotOverwritten) {
  if (geteuid() == 0) GTEST_SKIP() << "file modes do not stop the superuser";
  ScratchFolder dir;
  const std::string file = dir / "settings.ini";
  {
    CSettingsStore store(file);
    ASSERT_EQ(store.CreateKey(kConfigKey, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(store.SetValue(kConfigKey, "keep", REG_SZ, "me", 2), ERROR_SUCCESS);
  }
  const std::string before = ReadFile(file);
  // Mode 0 stops the owner from reading the file, but the folder would still let it be replaced by
  // another, so the refusal has to come from the store.
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  CSettingsStore store(file);
  EXPECT_EQ(Query(store, kConfigKey, "keep"), "<missing>");
  // A read treats the unreadable file like an absent one, but a write must tell them apart:
  // starting from an empty store, it would save "other" and lose "keep".
  EXPECT_EQ(store.SetValue(kConfigKey, "other", REG_SZ, "x", 1), ERROR_ACCESS_DENIED);
  // Has to come before the comparison, as ReadFile cannot open the file with mode 0.
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  EXPECT_EQ(ReadFile(file), before);
}

TEST(SettingsStore, StoresOnOneFileSeeEachOthersChangesAndLoseNone) {
  // Two store objects stand for two programs running at the same time.
  ScratchFolder dir;
  const std::string file = dir / "settings.ini";
  CSettingsStore a(file), b(file);
  ASSERT_EQ(a.CreateKey(kConfigKey, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(a.SetValue(kConfigKey, "x", REG_SZ, "1", 1), ERROR_SUCCESS);
  EXPECT_EQ(Query(b, kConfigKey, "x"), std::string("1\0", 2));
  ASSERT_EQ(a.SetValue(kConfigKey, "x", REG_SZ, "2", 1), ERROR_SUCCESS);  // same size, same second
  EXPECT_EQ(Query(b, kConfigKey, "x"), std::string("2\0", 2));
  // Deletes by another spelling, through the store that did not write the value; the first store
  // then has to notice.
  ASSERT_EQ(b.DeleteValue(kConfigKey, "X"), ERROR_SUCCESS);
  EXPECT_EQ(Query(a, kConfigKey, "x"), "<missing>");

  // A change in place of the same size right after a read leaves the file's
  // size, inode and (coarse) time stamps as they were; it is still seen.
  {
    // The unnamed stream closes at the end of this statement, so the file is complete when b reads
    // it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[" << kConfigKey << "]\n\"y\"=\"1\"\n";
    EXPECT_EQ(Query(b, kConfigKey, "y"), std::string("1\0", 2));
    std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
    // The file ends in the digit, a quote and a line end, so three bytes back from the end is the
    // digit.
    f.seekp(-3, std::ios::end);
    f << "2";
  }
  // The end of the block closed f, which puts the 2 into the file before this read.
  EXPECT_EQ(Query(b, kConfigKey, "y"), std::string("2\0", 2));

  constexpr int kPerWriter = 40;
  auto writer = [&](CSettingsStore* store, char tag) {
    for (int i = 0; i < kPerWriter; ++i) {
      std::string name = std::string(1, tag) + std::to_string(i);
      DWORD v = static_cast<DWORD>(i);
      EXPECT_EQ(store->SetValue(kConfigKey, name, REG_DWORD, &v, 4), ERROR_SUCCESS);
    }
  };
  // Two threads share a while the third uses b, so this covers threads within one store as well as
  // two stores on one file. The tags keep the names apart, a0 to a39 and so on, and all 120 values
  // have to be there at the end.
  std::thread t1(writer, &a, 'a'), t2(writer, &b, 'b'), t3(writer, &a, 'c');
  t1.join();
  t2.join();
  t3.join();
  CSettingsStore check(file);
  for (char tag : {'a', 'b', 'c'}) {
    for (int i = 0; i < kPerWriter; ++i) {
      DWORD v = static_cast<DWORD>(i);
      EXPECT_EQ(Query(check, kConfigKey, std::string(1, tag) + std::to_string(i)),
                std::string(reinterpret_cast<char*>(&v), 4));
    }
  }
}

TEST(SettingsStore, AStoreReachedThroughALinkIsWrittenThroughIt) {
  ScratchFolder dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
  const std::string real = dir / "real/settings.ini";
  std::ofstream(real) << "[" << kConfigKey << "]\n\"old\"=\"1\"\n";
  // A relative link to a relative link, as dotfile managers make them.
  ASSERT_EQ(symlink("real/settings.ini", (dir / "hop.ini").c_str()), 0);
  ASSERT_EQ(symlink("hop.ini", (dir / "settings.ini").c_str()), 0);
  CSettingsStore viaLink(dir / "settings.ini");
  ASSERT_EQ(viaLink.SetValue(kConfigKey, "new", REG_SZ, "2", 1), ERROR_SUCCESS);
  struct stat st {};
  ASSERT_EQ(lstat((dir / "settings.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  CSettingsStore direct(real);
  EXPECT_EQ(Query(direct, kConfigKey, "old"), std::string("1\0", 2));
  // The write through the link added to the real file's values and did not start a new file.
  EXPECT_EQ(Query(direct, kConfigKey, "new"), std::string("2\0", 2));
  // Both reach the same file and the same lock.
  ASSERT_EQ(direct.SetValue(kConfigKey, "old", REG_SZ, "3", 1), ERROR_SUCCESS);
  EXPECT_EQ(Query(viaLink, kConfigKey, "old"), std::string("3\0", 2));
  EXPECT_NE(access((dir / "real/settings.ini.lock").c_str(), F_OK), -1);
  // access gives -1 for a missing file: the lock lies beside the real file and not beside the
  // link, so that stores opened by either path meet at one lock.
  EXPECT_EQ(access((dir / "settings.ini.lock").c_str(), F_OK), -1);

  // A dangling link makes the file it names; a loop of links is refused.
  ASSERT_EQ(symlink("real/later.ini", (dir / "later.ini").c_str()), 0);
  CSettingsStore dangling(dir / "later.ini");
  ASSERT_EQ(dangling.CreateKey(kConfigKey, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(dangling.SetValue(kConfigKey, "x", REG_SZ, "y", 1), ERROR_SUCCESS);
  ASSERT_EQ(lstat((dir / "real/later.ini").c_str(), &st), 0);
  // lstat looked at the target's own path, so a regular file was made there and the link was
  // followed.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  ASSERT_EQ(symlink("loop-b.ini", (dir / "loop-a.ini").c_str()), 0);
  ASSERT_EQ(symlink("loop-a.ini", (dir / "loop-b.ini").c_str()), 0);
  CSettingsStore loop(dir / "loop-a.ini");
  // Each link names the other, so following them would never end; the store has to give up with an
  // error.
  EXPECT_EQ(loop.CreateKey(kConfigKey, nullptr), ERROR_ACCESS_DENIED);
}

TEST(SettingsStore, TemporaryFilesLeftByACrashAreRemovedByTheNextWrite) {
  ScratchFolder dir;
  const std::string file = dir / "settings.ini";
  auto makeFile = [](const std::string& path, bool old) {
    std::ofstream(path) << "partial";
    if (old) {
      // Sets both the access and the modification time an hour back, which counts as old; a file
      // left as just made counts as young.
      timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
  };
  struct Case {
    std::string name;
    bool old;
    bool removed;
  } cases[] = {
      {"settings.ini.tmp-a1B2c3", true, true},     // a crash's leftover
      {"settings.ini.tmp-Zz9Yy8", false, false},   // young: a write may still be using it
      {"settings.ini.tmp-toolong", true, false},   // not the store's naming
      {"settings.ini.backup", true, false},
      {"other.ini.tmp-a1B2c3", true, false},       // another store's
      {"settings.ini.tmp-dir123", true, false},    // a folder, made below
  };
  for (const Case& c : cases) {
    // "dir123" has six characters like the ending of a real temporary file, so the form of the
    // name would not spare this entry.
    if (c.name.ends_with("dir123"))
      ASSERT_EQ(mkdir((dir / c.name).c_str(), 0700), 0);
    else
      makeFile(dir / c.name, c.old);
  }
  CSettingsStore store(file);
  // Making a key writes the file, and this first write is the one that has to clear the leftovers.
  ASSERT_EQ(store.CreateKey(kConfigKey, nullptr), ERROR_SUCCESS);
  for (const Case& c : cases) EXPECT_EQ(access((dir / c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  // The write itself leaves nothing behind.
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries += e.path().filename().string().starts_with("settings.ini.tmp-") ? 1 : 0;
  EXPECT_EQ(entries, 3);  // the young one, the long name and the folder
}

TEST(SettingsStore, DefaultPathFollowsTheOverrideAndTheConfigFolder) {
  // Holds the user's environment during the test. The flag is needed because a variable that is
  // unset differs from one that is empty.
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  } saved[] = {{"ZORV_SETTINGS_FILE", "", false}, {"XDG_CONFIG_HOME", "", false}, {"HOME", "", false}};
  for (auto& s : saved) {
    if (const char* v = std::getenv(s.name)) {
      // Copied, because the pointer from getenv may no longer hold once setenv changes the
      // variable.
      s.value = v;
      s.set = true;
    }
  }
  struct Case {
    const char* override_;
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/tmp/t.ini", "/x", "/h", "/tmp/t.ini"},
      {nullptr, "/x/cfg", "/h", "/x/cfg/Ostrela, Inc/zorv-settings.ini"},
      {"", "relative", "/h", "/h/.config/Ostrela, Inc/zorv-settings.ini"},  // XDG paths must be absolute
      {nullptr, nullptr, "/h", "/h/.config/Ostrela, Inc/zorv-settings.ini"},
  };
  for (const Case& c : cases) {
    // A null pointer removes the variable, while "" sets it to nothing; the third case shows that
    // an empty override counts as none.
    auto put = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
    put("ZORV_SETTINGS_FILE", c.override_);
    put("XDG_CONFIG_HOME", c.xdg);
    put("HOME", c.home);
    // The path is worked out anew on each call, so it follows the variables just set. The override
    // is taken whole, the other two only give the folder.
    EXPECT_EQ(CSettingsStore::DefaultPath(), c.expected);
  }
  // A failed EXPECT does not leave the test, so the environment is put back for later tests in the
  // same process either way.
  for (auto& s : saved) s.set ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
}

}  // namespace
