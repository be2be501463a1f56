// The registry functions over the process's settings store.
#include "platform/win/registry.h"

#include "platform/win/settings_store.h"
#include "tests/platform/win/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kConfig = "Software\\Ostrela, Inc.\\zorvstudio_2_0\\Config";

// Points the process's settings store at a file in the test's own folder, so that a test starts
// without keys and leaves the user's settings alone. Tests that check what reached the disk open a
// second store on the same path.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { CSettingsStore::Process().SetPath(m_dir / "settings.ini"); }
  // The store outlives the fixture, so it is moved off this test's file before m_dir is destroyed
  // and removes the folder.
  void TearDown() override { CSettingsStore::Process().SetPath(m_dir / "gone.ini"); }

  // The caller closes the handle. The check is an EXPECT because a failing ASSERT returns without
  // a value, which a function with a result cannot do.
  HKEY Create(HKEY root, const char* path, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }

  ScratchFolder m_dir;
};

TEST_F(Registry, QuerySizeProtocol) {
  HKEY key = Create(HKEY_LOCAL_MACHINE, kConfig);
  const char text[] = "C:/worlds";
  ASSERT_EQ(RegSetValueExA(key, "lastpath", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);

  // Size query without a buffer: the size with the terminating zero, and the kind.
  DWORD type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "lastpath", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // 10 here: the nine characters of the path and the zero.
  EXPECT_EQ(size, sizeof text);

  // Too small a buffer: ERROR_MORE_DATA, the needed size, the buffer untouched.
  BYTE small[4] = {'#', '#', '#', '#'};
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(key, "lastpath", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(small[0], '#');

  // Exactly large enough, and larger.
  for (DWORD capacity : {DWORD(sizeof text), DWORD(400)}) {
    // The 0xEE fill makes the text check depend on the zero that the call writes; a buffer of
    // zeros would end the string by itself.
    std::vector<BYTE> buf(capacity, 0xEE);
    // The call replaces the capacity with the size of the data, so it is set again for each round.
    size = capacity;
    EXPECT_EQ(RegQueryValueExA(key, "LASTPATH", nullptr, &type, buf.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text);
    EXPECT_STREQ(reinterpret_cast<char*>(buf.data()), text);
  }

  // A buffer without a size is refused; a missing value is ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(RegQueryValueExA(key, "lastpath", nullptr, nullptr, small, nullptr), ERROR_INVALID_PARAMETER);
  size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "nothing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // A string written without its zero still reads back terminated.
  ASSERT_EQ(RegSetValueExA(key, "bare", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 3), ERROR_SUCCESS);
  char buf[8];
  size = sizeof buf;
  EXPECT_EQ(RegQueryValueExA(key, "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  // Three bytes were set and four come back, as the added zero counts in the size.
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buf, "abc");

  DWORD n = 7, out = 0;
  ASSERT_EQ(RegSetValueExA(key, "n", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4), ERROR_SUCCESS);
  size = sizeof out;
  EXPECT_EQ(RegQueryValueExA(key, "n", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(out, 7u);
  RegCloseKey(key);
}

TEST_F(Registry, KeysOpenCreateAndAccessRights) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfig, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);

  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConfig, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExA(key, "demo_mode", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_SUCCESS);
  DWORD size = 4;
  // Even a query for the size alone needs the right to read, which KEY_WRITE does not include.
  EXPECT_EQ(RegQueryValueExA(key, "demo_mode", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // The keys above were made too; names compare without regard to case.
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ostrela, inc.\\ZORVSTUDIO_2_0\\config", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Ostrela, Inc.", 0, KEY_READ, &parent), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(parent, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  // The rights asked for here are those of the new key; making it needs a right on the parent's
  // handle, and that was opened with KEY_READ.
  EXPECT_EQ(RegCreateKeyExA(parent, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(parent);

  // The roots are separate: the key does not exist for the current user.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kConfig, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, kConfig, &key), ERROR_SUCCESS);
  size = 4;
  DWORD out = 0;
  EXPECT_EQ(RegQueryValueExA(key, "Demo_Mode", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &size),
            ERROR_SUCCESS);
  // The 1 set through the write-only handle, found under another spelling of its name.
  EXPECT_EQ(out, 1u);
  RegCloseKey(key);

  // The creation of a key without a value outlives the program too.
  CSettingsStore next(CSettingsStore::Process().GetPath());
  // The second store has only the file to go by, so the key must have been written there. A store
  // takes the root as the first part of the path, where the registry functions take a handle.
  EXPECT_TRUE(next.KeyExists(std::string("HKEY_LOCAL_MACHINE\\") + kConfig));
}

TEST_F(Registry, EnumerationAndDeletion) {
  HKEY app = Create(HKEY_CURRENT_USER, "Software\\OstrelaZorvStudio\\ZorvStudio");
  // Made out of name order, so the sorted list below cannot come from the order of creation.
  // Closing a handle leaves its key in place.
  for (const char* section : {"Tip", "Recent File List", "Settings"}) RegCloseKey(Create(app, section));
  // Opens the existing key again. This handle stays open while its key is deleted further down.
  HKEY tip = Create(app, "Tip");
  DWORD v = 3;
  RegSetValueExA(tip, "StartUp", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  RegSetValueExA(tip, "FilePos", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  RegSetValueExA(tip, "TimeStamp", 0, REG_SZ, reinterpret_cast<const BYTE*>("12345"), 6);

  // Subkeys in name order, without regard to case.
  std::vector<std::string> keys;
  char name[64];
  for (DWORD i = 0;; ++i) {
    // Goes in as the room in name and comes back as the length without the zero, so it needs a
    // fresh value for each index.
    DWORD len = sizeof name;
    LONG rc = RegEnumKeyExA(app, i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(len, std::strlen(name));
    keys.push_back(name);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"Recent File List", "Settings", "Tip"}));
  // The first name, "Recent File List", has 16 characters, far more than this leaves room for.
  DWORD tiny = 3;
  EXPECT_EQ(RegEnumKeyExA(app, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Values in the order they were made, with the data size protocol.
  std::vector<std::string> values;
  for (DWORD i = 0;; ++i) {
    DWORD len = sizeof name, type = 0, size = 0;
    // Without a data buffer this only asks for the size, so a size of 0 going in is no error.
    LONG rc = RegEnumValueA(tip, i, name, &len, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    values.push_back(std::string(name) + ":" + std::to_string(type) + ":" + std::to_string(size));
  }
  // Each entry is name, type and size: REG_DWORD is 4, REG_SZ is 1, and "12345" takes 6 bytes with
  // its zero. Sorted by name, FilePos would come first.
  EXPECT_EQ(values, (std::vector<std::string>{"StartUp:4:4", "FilePos:4:4", "TimeStamp:1:6"}));
  BYTE data[2];
  DWORD len = sizeof name, size = sizeof data;
  EXPECT_EQ(RegEnumValueA(tip, 2, name, &len, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);

  EXPECT_EQ(RegDeleteValueA(tip, "filepos"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(tip, "filepos"), ERROR_FILE_NOT_FOUND);

  // A key with subkeys stays; a leaf goes, and its open handle then fails.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\OstrelaZorvStudio"), ERROR_ACCESS_DENIED);
  // Tip still holds two values here: subkeys keep a key from being deleted, values do not.
  EXPECT_EQ(RegDeleteKeyA(app, "Tip"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(app, "Tip"), ERROR_FILE_NOT_FOUND);
  size = 0;
  EXPECT_EQ(RegQueryValueExA(tip, "StartUp", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  // Writing through the old handle has to fail as well, or it would bring the deleted key back.
  EXPECT_EQ(RegSetValueExA(tip, "StartUp", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
  // An empty name stands for the key of the handle itself, here a root.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

  // Closed and made-up handles are refused, never taken for another key.
  EXPECT_EQ(RegCloseKey(tip), ERROR_SUCCESS);
  // The first close succeeded although the key was gone; after it the handle itself is unknown,
  // hence a different error from the one above.
  EXPECT_EQ(RegCloseKey(tip), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(tip, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(reinterpret_cast<HKEY>(0x1234), "x", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  RegCloseKey(app);
}

// Each thread opens its own handle to the same key, and all writes go to the one store of the
// process. A write based on an older state of the key would drop another thread's value, so all
// 100 are looked for at the end.
TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
  constexpr int kThreads = 4, kEach = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = nullptr;
      // A failing ASSERT leaves only this lambda: its thread ends, the others go on and are still
      // joined.
      ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConfig, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                ERROR_SUCCESS);
      for (int i = 0; i < kEach; ++i) {
        // i stays below 25, so steps of 100 keep the threads' names apart: thread 2 writes
        // tbvB200x to tbvB224x.
        std::string name = "tbvB" + std::to_string(t * 100 + i) + "x";
        DWORD v = static_cast<DWORD>(t * 100 + i);
        EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_SUCCESS);
      }
      RegCloseKey(key);
    });
  }
  for (auto& th : threads) th.join();
  // Opened after the joins, so that it reads the file with all writes done.
  CSettingsStore next(CSettingsStore::Process().GetPath());
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      std::string data;
      ASSERT_EQ(next.QueryValue(std::string("HKEY_LOCAL_MACHINE\\") + kConfig,
                                "tbvB" + std::to_string(t * 100 + i) + "x", nullptr, &data),
                ERROR_SUCCESS);
      DWORD v = 0;
      std::memcpy(&v, data.data(), 4);
      EXPECT_EQ(v, DWORD(t * 100 + i));
    }
  }
}

}  // namespace
