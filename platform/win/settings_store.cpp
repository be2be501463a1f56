// The per-user settings file behind the registry functions.
#include "platform/win/settings_store.h"

#include "platform/win/registry.h"
#include "platform/win/winerror.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zorv::settings::Key;
using zorv::settings::Value;

// Answers registry-style calls from a map of keys, held in memory under the lowercased full path
// and backed by one text file that several processes may share. Lookups take the mutex, let
// RefreshLocked reload the map if the file looks changed, and then read the map. Changes go
// through ModifyLocked, which takes a lock file, refreshes, applies the change to a copy of the
// map, has WriteLocked replace the file, and then adopts the copy. The functions ending in Locked
// rely on the caller holding m_mutex, and a file that exists but cannot be read blocks changes.
constexpr const char* kSettingsFolder = "Ostrela, Inc";
constexpr const char* kSettingsFile = "zorv-settings.ini";

// Folds ASCII letters only, so names compare alike whatever locale a program sets; bytes of 0x80
// and above must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// Joins the non-empty components of a key path with single backslashes.
std::string NormalizeKey(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return out;
}

bool IsRootOnly(const std::string& path) { return path.find('\\') == std::string::npos; }

Value* FindValue(Key& key, std::string_view name) {
  for (Value& v : key.values) {
    if (SameName(v.name, name)) return &v;
  }
  return nullptr;
}

// Keys with a common prefix lie side by side in the sorted map, so the first one at or after the
// prefix decides. The trailing backslash keeps a\bc from counting as a subkey of a\b.
bool HasSubkeys(const std::map<std::string, Key>& keys, const std::string& lower) {
  std::string prefix = lower + '\\';
  auto it = keys.lower_bound(prefix);
  return it != keys.end() && it->first.starts_with(prefix);
}

timespec Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts;
}

// Creates the folders above path that are missing, private to the user.
bool MakeParentFolders(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    std::string dir = path.substr(0, pos);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The temporary files of a write are named "<file>.tmp-XXXXXX".
constexpr const char* kTempInfix = ".tmp-";
constexpr size_t kTempRandomChars = 6;
// A temporary file older than this was left by a write that never finished.
constexpr time_t kLeftoverAgeSeconds = 60;

// The file that path names, following symbolic links (also dangling ones, to
// the name their last link points at); empty when the links go round in a
// loop or cannot be read.
std::string ResolveLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    // Some file systems report size 0 for a link, hence the 255. The extra byte shows truncation:
    // if readlink fills the whole buffer, the target may be longer than what was read.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
    target.resize(static_cast<size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return {};
}

// Removes the temporary files that writes of the store at path left behind
// when they were cut short (a crash, a full disk), once they are old enough
// that no write can still be using them.
void RemoveLeftoverTempFiles(const std::string& path) {
  const std::string folder = FolderOf(path);
  size_t slash = path.rfind('/');
  const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + kTempInfix;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  const time_t now = time(nullptr);
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTempRandomChars || !name.starts_with(prefix)) continue;
    struct stat st {};
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || now - st.st_mtime < kLeftoverAgeSeconds) continue;
    unlinkat(dirfd(dir), entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

CSettingsStore::CSettingsStore(std::string path) : m_path(std::move(path)) {}

CSettingsStore& CSettingsStore::Process() {
  // Never destroyed: programs still write settings from the destructors of
  // their static objects at exit.
  static CSettingsStore* store = new CSettingsStore(DefaultPath());
  return *store;
}

std::string CSettingsStore::DefaultPath() {
  if (const char* file = std::getenv("ZORV_SETTINGS_FILE"); file && *file) return file;
  std::string config;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    config = xdg;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
      home = h;
    } else {
      std::vector<char> buf(16384);
      passwd pw{};
      passwd* result = nullptr;
      if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        home = result->pw_dir;
    }
    // An empty path means a store without a file: lookups find no stored keys, and ModifyLocked
    // refuses changes.
    if (home.empty()) return {};
    config = home + "/.config";
  }
  return config + "/" + kSettingsFolder + "/" + kSettingsFile;
}

void CSettingsStore::SetPath(std::string path) {
  std::lock_guard lock(m_mutex);
  m_path = std::move(path);
  m_loaded = false;
  m_keys.clear();
}

std::string CSettingsStore::GetPath() const {
  std::lock_guard lock(m_mutex);
  return m_path;
}

// Expects a normalised, non-empty path. Adds the key and each key above it: A\B\C gives the
// entries a, a\b and a\b\c. An entry that is already there stays as it is, with its values and the
// case it was created with. EnumKey depends on the entries in between.
void CSettingsStore::AddKey(KeyMap& keys, const std::string& path) {
  size_t end = 0;
  do {
    end = path.find('\\', end + 1);
    std::string part = path.substr(0, end);
    keys.try_emplace(LowerCase(part), Key{part, {}});
  } while (end != std::string::npos);
}

void CSettingsStore::RefreshLocked() {
  FileSignature sig;
  struct stat st {};
  bool statOk = !m_path.empty() && stat(m_path.c_str(), &st) == 0;
  if (!statOk) {
    bool missing = m_path.empty() || errno == ENOENT || errno == ENOTDIR;
    if (m_loaded && missing && !m_signature.exists && !m_unreadable) return;
    m_keys.clear();
    // A failure other than a missing file must not pass for an empty store, or the next change
    // would overwrite settings that could not be read.
    m_unreadable = !missing;
    m_signature = sig;
    m_loaded = true;
    return;
  }
  sig.exists = true;
  sig.dev = st.st_dev;
  sig.ino = st.st_ino;
  sig.size = static_cast<unsigned long long>(st.st_size);
  sig.mtimeSec = st.st_mtim.tv_sec;
  sig.mtimeNsec = st.st_mtim.tv_nsec;
  sig.ctimeSec = st.st_ctim.tv_sec;
  sig.ctimeNsec = st.st_ctim.tv_nsec;
  if (m_loaded && sig == m_signature) {
    // A file changed less than a second before it was read may change again
    // without a visible change of its time stamp; read it again until it has
    // settled.
    long long ageNs = (m_loadTime.tv_sec - sig.mtimeSec) * 1000000000LL + (m_loadTime.tv_nsec - sig.mtimeNsec);
    // Changed at 10.2 s and read at 10.9 s gives an age of 0.7 s, so the file is read again; read
    // at 11.5 s it gives 1.3 s and the map is kept.
    if (ageNs >= 1000000000LL) return;
  }
  // Holds the state from before the read, so a file replaced in between differs at the next stat
  // and is loaded again.
  m_signature = sig;
  LoadLocked();
}

void CSettingsStore::LoadLocked() {
  m_loaded = true;
  m_loadTime = Now();
  m_keys.clear();
  int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    m_unreadable = true;
    return;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      close(fd);
      m_unreadable = true;
      return;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  m_unreadable = false;
  for (Key& key : zorv::settings::ParseSettingsText(text)) {
    std::string path = NormalizeKey(key.path);
    if (path.empty()) continue;
    AddKey(m_keys, path);
    Key& target = m_keys[LowerCase(path)];
    for (Value& v : key.values) {
      // A file may hold a key or a value twice, perhaps in different case. The entries are merged:
      // the later value wins but takes the earlier one's position, so no two values of a key share
      // a name.
      if (Value* old = FindValue(target, v.name)) {
        *old = std::move(v);
      } else {
        target.values.push_back(std::move(v));
      }
    }
  }
}

LONG CSettingsStore::WriteLocked(const KeyMap& keys) {
  std::vector<Key> out;
  for (const auto& [lower, key] : keys) {
    // Keys above others are implied by them; a root is never written alone.
    bool leaf = !HasSubkeys(keys, lower);
    // An empty key at the end of its branch gets a line of its own, as no other line implies it;
    // AddKey restores the keys above when the file is loaded.
    if (!key.values.empty() || (leaf && !IsRootOnly(key.path))) out.push_back(key);
  }
  std::string text = zorv::settings::FormatSettingsText(out);

  // Through a symbolic link the file it points at is replaced, never the link.
  const std::string target = ResolveLinks(m_path);
  if (target.empty()) return ERROR_ACCESS_DENIED;
  std::string tmp = target + kTempInfix + std::string(kTempRandomChars, 'X');
  // The temporary file sits in the target's folder because rename can replace a file atomically
  // only within one file system. Readers then see the old text or the new, never half of one.
  int fd = mkstemp(tmp.data());
  if (fd < 0) return ERROR_ACCESS_DENIED;
  // The data must reach the disk before the rename, or a power cut could leave the store's name on
  // an empty or partial file.
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  struct stat st {};
  ok = ok && fstat(fd, &st) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(tmp.c_str(), target.c_str()) != 0) {
    unlink(tmp.c_str());
    return ERROR_ACCESS_DENIED;
  }
  int dirFd = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  RemoveLeftoverTempFiles(target);
  // Renaming keeps the inode; its status-change time moves, so stat again.
  struct stat now {};
  if (stat(m_path.c_str(), &now) == 0) st = now;
  m_signature.exists = true;
  m_signature.dev = st.st_dev;
  m_signature.ino = st.st_ino;
  m_signature.size = static_cast<unsigned long long>(st.st_size);
  m_signature.mtimeSec = st.st_mtim.tv_sec;
  m_signature.mtimeNsec = st.st_mtim.tv_nsec;
  m_signature.ctimeSec = st.st_ctim.tv_sec;
  m_signature.ctimeNsec = st.st_ctim.tv_nsec;
  // This is normally under a second after the file's time stamp, so RefreshLocked reads the file
  // again until a load comes at least a second after the write.
  m_loadTime = Now();
  m_unreadable = false;
  return ERROR_SUCCESS;
}

// Runs change on a copy of the map while holding both m_mutex, taken by the caller, and the lock
// file, which keeps other processes out. change returns the result code and sets changed if there
// is something to write. An error or an unchanged map leaves the store file alone.
template <class Change>
LONG CSettingsStore::ModifyLocked(Change change) {
  if (m_path.empty() || !MakeParentFolders(m_path)) return ERROR_ACCESS_DENIED;
  // The lock lives beside the real file, so that a program that reaches the
  // store through a link and one that opens it directly share it.
  const std::string target = ResolveLinks(m_path);
  if (target.empty() || !MakeParentFolders(target)) return ERROR_ACCESS_DENIED;
  // A separate lock file is needed because each write replaces the store file: a lock on that
  // would stay with the old inode, and a process opening the new one would not see it.
  int lockFd = open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return ERROR_ACCESS_DENIED;
  while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Must come after taking the lock. Changes other processes made during the wait would otherwise
  // be missing from the copy and lost by the write.
  RefreshLocked();
  LONG result = ERROR_ACCESS_DENIED;
  if (!m_unreadable) {
    KeyMap copy = m_keys;
    bool changed = false;
    result = change(copy, changed);
    if (result == ERROR_SUCCESS && changed) {
      result = WriteLocked(copy);
      // Adopted only after a successful write, so a failed one leaves the map as it was read from
      // the file.
      if (result == ERROR_SUCCESS) m_keys = std::move(copy);
    }
  }
  // Closing releases the lock. The lock file stays: were it deleted, a waiting process and a
  // newcomer could lock two different files.
  close(lockFd);
  return result;
}

bool CSettingsStore::KeyExists(const std::string& key) {
  std::string path = NormalizeKey(key);
  if (path.empty()) return false;
  if (IsRootOnly(path)) return true;
  std::lock_guard lock(m_mutex);
  RefreshLocked();
  return m_keys.count(LowerCase(path)) != 0;
}

LONG CSettingsStore::CreateKey(const std::string& key, bool* created) {
  if (created) *created = false;
  std::string path = NormalizeKey(key);
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(m_mutex);
  RefreshLocked();
  if (IsRootOnly(path) || m_keys.count(LowerCase(path))) return ERROR_SUCCESS;
  return ModifyLocked([&](KeyMap& keys, bool& changed) -> LONG {
    // Another process may have created the key between the check above and the lock.
    if (keys.count(LowerCase(path))) return ERROR_SUCCESS;
    AddKey(keys, path);
    changed = true;
    if (created) *created = true;
    return ERROR_SUCCESS;
  });
}

LONG CSettingsStore::DeleteKey(const std::string& key) {
  std::string path = NormalizeKey(key);
  if (path.empty() || IsRootOnly(path)) return ERROR_ACCESS_DENIED;
  std::lock_guard lock(m_mutex);
  return ModifyLocked([&](KeyMap& keys, bool& changed) -> LONG {
    std::string lower = LowerCase(path);
    auto it = keys.find(lower);
    if (it == keys.end()) return ERROR_FILE_NOT_FOUND;
    if (HasSubkeys(keys, lower)) return ERROR_ACCESS_DENIED;
    // If this leaves the parent empty and without subkeys, WriteLocked gives it a line of its own,
    // unless it is a root, so it survives.
    keys.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG CSettingsStore::SetValue(const std::string& key, const std::string& name, DWORD type,
                              const void* data, size_t size) {
  std::string path = NormalizeKey(key);
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  std::string bytes(static_cast<const char*>(data), data ? size : 0);
  // One terminator is dropped and QueryValue adds one back: abc with its zero goes in as 4 bytes,
  // is stored as 3 and comes out as 4.
  if (type == REG_SZ && !bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  std::lock_guard lock(m_mutex);
  return ModifyLocked([&](KeyMap& keys, bool& changed) -> LONG {
    std::string lower = LowerCase(path);
    // Roots count as existing without an entry in the map, so one is made here when a value needs
    // it.
    if (IsRootOnly(path)) AddKey(keys, path);
    auto it = keys.find(lower);
    if (it == keys.end()) return ERROR_KEY_DELETED;
    if (Value* v = FindValue(it->second, name)) {
      if (v->type == type && v->data == bytes) return ERROR_SUCCESS;
      v->type = type;
      v->data = std::move(bytes);
    } else {
      it->second.values.push_back(Value{name, type, std::move(bytes)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG CSettingsStore::QueryValue(const std::string& key, const std::string& name, DWORD* type,
                                std::string* data) {
  std::string path = NormalizeKey(key);
  std::lock_guard lock(m_mutex);
  RefreshLocked();
  auto it = m_keys.find(LowerCase(path));
  // A root without an entry exists but has no values, so only the value is missing; other absent
  // keys count as deleted.
  if (it == m_keys.end()) return IsRootOnly(path) && !path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  Value* v = FindValue(it->second, name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  if (type) *type = v->type;
  if (data) {
    *data = v->data;
    if (v->type == REG_SZ) data->push_back('\0');
  }
  return ERROR_SUCCESS;
}

LONG CSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  std::string path = NormalizeKey(key);
  std::lock_guard lock(m_mutex);
  return ModifyLocked([&](KeyMap& keys, bool& changed) -> LONG {
    auto it = keys.find(LowerCase(path));
    if (it == keys.end()) return IsRootOnly(path) && !path.empty() ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    auto& values = it->second.values;
    for (auto v = values.begin(); v != values.end(); ++v) {
      if (SameName(v->name, name)) {
        values.erase(v);
        changed = true;
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

LONG CSettingsStore::EnumValue(const std::string& key, DWORD index, std::string* name, DWORD* type,
                               std::string* data) {
  std::string path = NormalizeKey(key);
  std::lock_guard lock(m_mutex);
  RefreshLocked();
  auto it = m_keys.find(LowerCase(path));
  if (it == m_keys.end()) return IsRootOnly(path) && !path.empty() ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
  const auto& values = it->second.values;
  // The index is a position in the stored order, so deleting a value moves those after it down by
  // one: a caller that deletes while counting up skips entries.
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = values[index];
  if (name) *name = v.name;
  if (type) *type = v.type;
  if (data) {
    *data = v.data;
    if (v.type == REG_SZ) data->push_back('\0');
  }
  return ERROR_SUCCESS;
}

LONG CSettingsStore::EnumKey(const std::string& key, DWORD index, std::string* name) {
  std::string path = NormalizeKey(key);
  std::lock_guard lock(m_mutex);
  RefreshLocked();
  std::string lower = LowerCase(path);
  if (!IsRootOnly(path) && !m_keys.count(lower)) return ERROR_KEY_DELETED;
  std::string prefix = lower + '\\';
  DWORD i = 0;
  for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.starts_with(prefix); ++it) {
    // Deeper keys are passed over without loss, since AddKey gave each direct subkey its own
    // entry. With s\a, s\a\x and s\b under s, index 1 is b.
    if (it->first.find('\\', prefix.size()) != std::string::npos) continue;
    if (i++ == index) {
      if (name) *name = it->second.path.substr(it->second.path.rfind('\\') + 1);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_NO_MORE_ITEMS;
}
