// The Win32 registry functions over the process's settings store.
#include "platform/win/registry.h"

#include "platform/win/settings_store.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// What a handle stands for: the full path, starting with the root's name, and the rights requested
// at opening. The functions below check those rights themselves before they turn to the store.
struct OpenKey {
  std::string path;
  REGSAM access = 0;
};

// Open keys by handle value. Handle values are never reused, so a closed or
// foreign handle is refused instead of naming another key.
class KeyTable {
 public:
  // Takes the next free value under the lock; the first is 0x10004. Opening one key twice gives
  // two entries with rights of their own, each to be closed separately.
  HKEY Add(OpenKey key) {
    std::lock_guard lock(m_mutex);
    m_next += 4;
    m_keys.emplace(m_next, std::move(key));
    return reinterpret_cast<HKEY>(m_next);
  }
  // Copies the entry out, so the table's lock is not held during the store call that follows and
  // another thread may close the handle meanwhile.
  bool Find(HKEY h, OpenKey* out) {
    std::lock_guard lock(m_mutex);
    auto it = m_keys.find(reinterpret_cast<ULONG_PTR>(h));
    if (it == m_keys.end()) return false;
    *out = it->second;
    return true;
  }
  bool Remove(HKEY h) {
    std::lock_guard lock(m_mutex);
    // erase reports how many entries went, so a second close of the same handle gives false.
    return m_keys.erase(reinterpret_cast<ULONG_PTR>(h)) != 0;
  }

 private:
  std::mutex m_mutex;
  ULONG_PTR m_next = 0x10000;
  std::unordered_map<ULONG_PTR, OpenKey> m_keys;
};

KeyTable& Keys() {
  static KeyTable* table = new KeyTable;  // used by static destructors too
  return *table;
}

// The predefined roots are constants that work without being opened, so they are recognised here
// and have no entry in the table.
const char* RootName(HKEY h) {
  if (h == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (h == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (h == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (h == HKEY_USERS) return "HKEY_USERS";
  return nullptr;
}

// The first step of the functions that take a key to work on. A root resolves to its name with
// full access, another handle to its table entry; null and closed handles fail.
bool Resolve(HKEY h, OpenKey* out) {
  if (const char* root = RootName(h)) {
    *out = OpenKey{root, KEY_ALL_ACCESS};
    return true;
  }
  return h && Keys().Find(h, out);
}

std::string Join(const std::string& base, LPCSTR sub) {
  // A null or empty subkey means the base key itself, and no trailing backslash is added.
  if (!sub || !*sub) return base;
  return base + '\\' + sub;
}

// Null and the empty string thus name the same value, the key's unnamed one.
std::string NameOf(LPCSTR name) { return name ? std::string(name) : std::string(); }

// Hands stored bytes to a caller's buffer under the registry's size protocol.
LONG CopyData(const std::string& bytes, LPBYTE data, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(bytes.size());
  // Without a buffer this is a size query: the caller learns the length, allocates, and calls
  // again.
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (!size) return ERROR_INVALID_PARAMETER;
  // Nothing is copied in part. With 12 bytes stored and room for 8, *size becomes 12 and the
  // buffer is untouched.
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name into a caller's buffer of *count characters; *count becomes
// its length without the terminating zero.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD count) {
  if (!buffer || !count) return ERROR_INVALID_PARAMETER;
  // The count passed in must include the terminating zero, while the one returned leaves it out:
  // "Width" needs 6 and comes back as 5. On failure *count is not changed.
  if (*count < name.size() + 1) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

// Opens the key if it exists and creates it otherwise. The unnamed parameters (reserved value,
// class, options, security) are accepted and ignored.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                     const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey base;
  if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::string path = Join(base.path, lpSubKey);
  bool created = false;
  CSettingsStore& store = CSettingsStore::Process();
  if (!store.KeyExists(path)) {
    // The path is then the base key's own, so the key behind an open handle has been deleted
    // since. It is not silently created anew.
    if (!*lpSubKey) return ERROR_KEY_DELETED;
    // The right to create is needed only when the key is missing; opening an existing one through
    // the same call does not ask for it.
    if (!(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    LONG rc = store.CreateKey(path, &created);
    if (rc != ERROR_SUCCESS) return rc;
  }
  *phkResult = Keys().Add(OpenKey{path, samDesired});
  // created is still false when the key was already there, as CreateKey was not called.
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  // Null is turned into an empty subkey because the Ex form refuses null; the result is a second
  // handle to hKey itself.
  return RegCreateKeyExA(hKey, lpSubKey ? lpSubKey : "", 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  OpenKey base;
  if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
  // The new handle gets the rights in samDesired, not those of the base handle.
  std::string path = Join(base.path, lpSubKey);
  if (!CSettingsStore::Process().KeyExists(path)) return ERROR_FILE_NOT_FOUND;
  *phkResult = Keys().Add(OpenKey{path, samDesired});
  return ERROR_SUCCESS;
}

LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  DWORD type = REG_NONE;
  std::string bytes;
  LONG rc = CSettingsStore::Process().QueryValue(key.path, NameOf(lpValueName), &type, &bytes);
  if (rc != ERROR_SUCCESS) return rc;
  // Set before the data is copied, so the caller gets the type from a size query and also with
  // ERROR_MORE_DATA.
  if (lpType) *lpType = type;
  return CopyData(bytes, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  // Null data is accepted with a count of 0, which stores an empty value.
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  return CSettingsStore::Process().SetValue(key.path, NameOf(lpValueName), dwType, lpData, cbData);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return CSettingsStore::Process().DeleteValue(key.path, NameOf(lpValueName));
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  // An empty subkey joins to the handle's own path, so the call then addresses that key. Handles
  // already open on a deleted key stay in the table until they are closed.
  return CSettingsStore::Process().DeleteKey(Join(key.path, lpSubKey));
}

// Lists values by index, from 0 until the store returns an error. The name count is both input and
// output, so a loop must set it back to the buffer's size before each call.
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  std::string name, bytes;
  DWORD type = REG_NONE;
  LONG rc = CSettingsStore::Process().EnumValue(key.path, dwIndex, &name, &type, &bytes);
  if (rc != ERROR_SUCCESS) return rc;
  // The name goes first: if it does not fit, type and data stay untouched. If only the data does
  // not fit, name and type have already been written.
  rc = CopyName(name, lpValueName, lpcchValueName);
  if (rc != ERROR_SUCCESS) return rc;
  if (lpType) *lpType = type;
  return CopyData(bytes, lpData, lpcbData);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::string name;
  LONG rc = CSettingsStore::Process().EnumKey(key.path, dwIndex, &name);
  if (rc != ERROR_SUCCESS) return rc;
  rc = CopyName(name, lpName, lpcchName);
  if (rc != ERROR_SUCCESS) return rc;
  // Keys have no class here, so a caller who asks for one gets an empty string of length 0.
  if (lpClass && lpcchClass && *lpcchClass > 0) {
    lpClass[0] = '\0';
    *lpcchClass = 0;
  }
  // No write times are reported; the zero keeps the caller from reading an unset structure.
  if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  // Closing a root succeeds and changes nothing, so callers need not tell roots from opened keys.
  if (RootName(hKey)) return ERROR_SUCCESS;
  return Keys().Remove(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
