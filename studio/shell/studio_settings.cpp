// The studio's settings functions over the settings store (the registry
// stand-in of platform/win), keyed below HKEY_LOCAL_MACHINE as they always
// were.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/mfc/collections.h"
#include "platform/ui/ddx.h"
#include "platform/win/registry.h"
#include "studio/scene/studio_utils.h"
#include "studio/shell/studio_app.h"

// Both prefixes end in a backslash because a section name is appended to them directly:
// "thumbnail" gives a key path that ends in "\thumbnail".
const char* const kStudioSettingsPrefix = "Software\\Ostrela, Inc.\\zorvstudio_2_0\\";
const char* const kStudioOlderSettingsPrefix = "Software\\Ostrela, Inc.\\zorvstudio\\";

namespace {

// The size of the read buffers, the terminating zero included. A stored value must be shorter than
// this, so one of 400 bytes or more reads as missing and the caller gets its default.
constexpr DWORD kMaxValueBytes = 400;

// A lost write is reported once per run, so that a read-only store does not
// flood the log.
void ReportLostWrite(LPCTSTR lpszKeyPath, LPCTSTR lpszValueName) {
  static bool reported = false;
  if (reported) return;
  reported = true;
  std::fprintf(stderr, "Could not write the setting \"%s\" of \"%s\"; the settings store cannot be written\n",
               lpszValueName ? lpszValueName : "", lpszKeyPath ? lpszKeyPath : "");
}

CString FormatInt(int n) {
  CString s;
  s.Format("%d", n);
  return s;
}

}  // namespace

// Returns 1 only when the value was copied. On any failure it returns 0 and leaves an empty string
// in the buffer, which must hold 400 bytes. A null buffer gives 0 even when the value exists.
int ReadRegistryString(LPCTSTR lpszKeyPath, LPCTSTR lpszValueName, char* pBuffer400) {
  if (pBuffer400) pBuffer400[0] = 0;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, lpszKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0, size = 0;
  int result = 0;
  // The first query passes no data pointer and so learns only the size; a value that is too long
  // is turned away before anything is copied.
  if (RegQueryValueExA(key, lpszValueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size < kMaxValueBytes) {
    // Goes in as the capacity of the buffer and comes back as the number of bytes copied.
    DWORD bufferSize = kMaxValueBytes;
    if (pBuffer400 &&
        RegQueryValueExA(key, lpszValueName, nullptr, &type, reinterpret_cast<LPBYTE>(pBuffer400), &bufferSize) ==
            ERROR_SUCCESS) {
      // The registry may hold a string without its terminating zero, so one is set behind the
      // copied bytes: "1.5" stored as 3 bytes gets it at index 3.
      pBuffer400[bufferSize < kMaxValueBytes ? bufferSize : kMaxValueBytes - 1] = 0;
      result = 1;
    }
  }
  RegCloseKey(key);
  return result;
}

// Writes only below a key that exists already, since opening creates nothing. SetRegistryString
// takes the 0 as its cue to create the key. A null text is stored as an empty string.
int WriteRegistryString(LPCTSTR lpszKeyPath, LPCTSTR lpszValueName, LPCTSTR lpszText) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, lpszKeyPath, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return 0;
  const char* text = lpszText ? lpszText : "";
  // The byte count of a REG_SZ value includes the terminating zero, hence the 1.
  LONG status = RegSetValueExA(key, lpszValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                               static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? 1 : 0;
}

// Tries the write first and creates the key only when that fails, then writes again. A result of 0
// means that both attempts failed.
int SetRegistryString(LPCTSTR lpszPrefix, LPCTSTR lpszSection, LPCTSTR lpszValueName, LPCTSTR lpszText) {
  CString path = CString(lpszPrefix) + lpszSection;
  int result = WriteRegistryString(path, lpszValueName, lpszText);
  if (!result) {
    HKEY key = nullptr;
    // The handle is closed at once because WriteRegistryString opens its own. A failed creation
    // needs no branch here: the second write then fails too and is reported.
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, path, &key) == ERROR_SUCCESS) RegCloseKey(key);
    result = WriteRegistryString(path, lpszValueName, lpszText);
  }
  if (!result) ReportLostWrite(path, lpszValueName);
  return result;
}

// The default stands in only for a value that cannot be read; a stored empty string counts as
// found and is returned.
CString CStudioApp::GetSettingString(LPCTSTR lpszSection, LPCTSTR lpszKey, LPCTSTR lpszDefault, BOOL bOlderKey) {
  CString path = CString(bOlderKey ? kStudioOlderSettingsPrefix : kStudioSettingsPrefix) + lpszSection;
  char buffer[kMaxValueBytes];
  if (ReadRegistryString(path, lpszKey, buffer)) return CString(buffer);
  return CString(lpszDefault);
}

// The default travels as text through the same path as a stored value. Stored text that is no
// number gives 0 and not the default: "12abc" reads as 12, "abc" as 0.
int CStudioApp::GetSettingInt(LPCTSTR lpszSection, LPCTSTR lpszKey, int nDefault) {
  CString text = GetSettingString(lpszSection, lpszKey, FormatInt(nDefault));
  return std::atoi(text);
}

double CStudioApp::GetSettingDouble(LPCTSTR lpszSection, LPCTSTR lpszKey, double dDefault) {
  CString fallback;
  // Six decimals survive this step, so a default of 0.0000001 comes back as 0.
  fallback.Format("%f", dDefault);
  CString text = GetSettingString(lpszSection, lpszKey, fallback);
  // Read as atof does, in the C locale.
  return AfxParseDoubleLoose(text);
}

BOOL CStudioApp::SetSettingString(LPCTSTR lpszSection, LPCTSTR lpszKey, LPCTSTR lpszText, BOOL bOlderKey) {
  return SetRegistryString(bOlderKey ? kStudioOlderSettingsPrefix : kStudioSettingsPrefix, lpszSection, lpszKey,
                           lpszText) != 0;
}

BOOL CStudioApp::SetSettingInt(LPCTSTR lpszSection, LPCTSTR lpszKey, int nValue) {
  return SetSettingString(lpszSection, lpszKey, FormatInt(nValue));
}

BOOL CStudioApp::SetSettingDouble(LPCTSTR lpszSection, LPCTSTR lpszKey, double dValue) {
  CString text;
  // Rounds to six decimals: 1.23456789 is stored as "1.234568".
  text.Format("%f", dValue);
  return SetSettingString(lpszSection, lpszKey, text);
}

// Stores a text as one value per line plus a count, which GetSettingText reads back. Two lines
// under the key "Note" become "NNote" = 2, "Note0" and "Note1". The line count is returned whether
// or not the writes succeeded.
int CStudioApp::SetSettingText(LPCTSTR lpszSection, LPCTSTR lpszKey, LPCTSTR lpszText) {
  CString text(lpszText);
  CStringList lines;
  SplitLines(text, lines);
  int count = static_cast<int>(lines.GetCount());
  // The count limits what is read back, so lines left from a longer earlier text stay out of the
  // result.
  SetSettingInt(lpszSection, CString("N") + lpszKey, count);
  int index = 0;
  for (POSITION pos = lines.GetHeadPosition(); pos;) {
    CString name;
    name.Format("%s%d", lpszKey, index++);
    SetSettingString(lpszSection, name, lines.GetNext(pos));
  }
  return count;
}

CString CStudioApp::GetSettingText(LPCTSTR lpszSection, LPCTSTR lpszKey, BOOL bCrLf) {
  // A missing count reads as 0 and gives an empty text.
  int count = GetSettingInt(lpszSection, CString("N") + lpszKey, 0);
  CString result;
  for (int i = 0; i < count; ++i) {
    CString name;
    name.Format("%s%d", lpszKey, i);
    // A missing line reads as empty but still takes its line break, so the lines after it keep
    // their places.
    CString line = GetSettingString(lpszSection, name, "");
    line.Trim();
    // Breaks go between lines only; the result has none at its end.
    if (i > 0) result += bCrLf ? "\r\n" : "\n";
    result += line;
  }
  return result;
}

// Puts no separator after m_installDir, which must therefore end in one: "/opt/studio/", "images"
// and "a.png" give "/opt/studio/images/a.png".
CString CStudioApp::MakeProgramPath(LPCTSTR lpszFileName, LPCTSTR lpszFolder) {
  CString path;
  path.Format("%s%s/%s", m_installDir, lpszFolder, lpszFileName);
  return path;
}

CString CStudioApp::GetThumbnailFolder() {
  // Read and written under the older prefix (TRUE), so both calls must keep the same flag. A
  // stored path shorter than 3 characters counts as unset.
  CString folder = GetSettingString("thumbnail", "thumbfolder", "", TRUE);
  if (folder.GetLength() < 3) {
    folder.Empty();
    // The folder beside the installation folder: its parent plus "thumbnails/".
    CString install = m_installDir.Left(m_installDir.GetLength() - 1);
    // The trailing separator was cut off above, so this finds the one before the last folder name:
    // "/opt/studio/" leads to "/opt/thumbnails/".
    int slash = install.ReverseFind('/');
    if (slash < 0) slash = install.ReverseFind('\\');
    // An installation folder directly below the root finds its slash at 0; the result then stays
    // empty and nothing is stored.
    if (slash > 0) {
      folder = install.Left(slash + 1) + "thumbnails/";
      SetSettingString("thumbnail", "thumbfolder", folder, TRUE);
    }
  }
  if (!folder.IsEmpty()) {
    // With an error code the call reports a failure without throwing; the path is returned even
    // when the folder could not be created.
    std::error_code ec;
    std::filesystem::create_directories(folder.GetString(), ec);
  }
  return folder;
}
