// Stands in for the Windows registry's storage: one per-user settings file that
// the Reg* functions of registry.h read and write.
//
// Where the file lives: the environment variable ZORV_SETTINGS_FILE names it
// when set (tests and CI point it at a temporary file); otherwise it is
// "<config>/Ostrela, Inc/zorv-settings.ini", where <config> is
// $XDG_CONFIG_HOME when that is an absolute path, else ~/.config.
//
// Every change is written at once, atomically (a temporary file
// "<file>.tmp-XXXXXX" in the same folder, flushed, then renamed over the old
// one; mode 0600, folders 0700), under an advisory lock on "<file>.lock" so
// that programs running at the same time do not lose each other's values.
// When the file is a symbolic link, the file it points at is the one
// replaced (and locked); the link stays. Each write also removes temporary
// files of that name older than a minute, which only a write cut short
// leaves behind. Each operation first re-reads
// the file when another program or store object has changed it. A missing or
// unreadable file reads as an empty store (every value missing, so callers
// get their defaults); an unreadable file is never overwritten. A store that
// cannot be written makes the change fail with an error code and leaves the
// values as they were. All members may be called from any thread.
#pragma once

#include "platform/mfc/wintypes.h"
#include "platform/win/settings_file.h"

#include <ctime>
#include <map>
#include <mutex>
#include <string>

class CSettingsStore {
 public:
  explicit CSettingsStore(std::string path);
  CSettingsStore(const CSettingsStore&) = delete;
  CSettingsStore& operator=(const CSettingsStore&) = delete;

  // The store of this process, on DefaultPath(), used by the Reg* functions.
  static CSettingsStore& Process();
  // ZORV_SETTINGS_FILE, or the file below the XDG config folder.
  static std::string DefaultPath();

  // Points the store at another file (tests use a temporary one); the next
  // operation reads it.
  void SetPath(std::string path);
  std::string GetPath() const;

  // Key paths are full paths whose first component names the root, as in
  // "HKEY_CURRENT_USER\Software\Ostrela, Inc.\zorvstudio_2_0\Config"; empty
  // components are ignored. Results are Win32 error codes (ERROR_SUCCESS ...).
  bool KeyExists(const std::string& key);
  // Creates the key and the keys above it; *created tells whether it was new.
  LONG CreateKey(const std::string& key, bool* created);
  // Deletes a key without subkeys; a key with subkeys gives ERROR_ACCESS_DENIED.
  LONG DeleteKey(const std::string& key);
  // Sets a value (the name "" is the key's unnamed value). REG_SZ data are kept
  // without a terminating zero and read back with one.
  LONG SetValue(const std::string& key, const std::string& name, DWORD type, const void* data,
                size_t size);
  // Gives a value's kind and its bytes as RegQueryValueExA returns them.
  LONG QueryValue(const std::string& key, const std::string& name, DWORD* type, std::string* data);
  LONG DeleteValue(const std::string& key, const std::string& name);
  // The index-th value of a key, in the order the values were created.
  LONG EnumValue(const std::string& key, DWORD index, std::string* name, DWORD* type,
                 std::string* data);
  // The index-th subkey's name, in case-insensitive order.
  LONG EnumKey(const std::string& key, DWORD index, std::string* name);

 private:
  struct FileSignature {
    bool exists = false;
    unsigned long long dev = 0, ino = 0, size = 0;
    long long mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const FileSignature&) const = default;
  };
  using KeyMap = std::map<std::string, zorv::settings::Key>;  // by lower-case path

  void RefreshLocked();
  void LoadLocked();
  // Runs change on a copy of the keys and writes the copy; the copy becomes the
  // store's state when the write succeeded.
  template <class Change>
  LONG ModifyLocked(Change change);
  LONG WriteLocked(const KeyMap& keys);

  static void AddKey(KeyMap& keys, const std::string& path);

  mutable std::mutex m_mutex;
  std::string m_path;
  KeyMap m_keys;
  bool m_loaded = false;
  bool m_unreadable = false;
  FileSignature m_signature;
  timespec m_loadTime{};
};
