// The version record reader and the version comparison.
#include "studio/shell/file_version_info.h"

#include <cstring>
#include <vector>

namespace {

// The language that the user's environment prefers: US English on Linux,
// whose programs carry their version records in that language.
WORD UserDefaultLanguage() { return 0x0409; }

// Reads component `index` of a version text; *next points after its comma.
bool ReadComponent(const char*& p, int index, unsigned long& value) {
  const char* start = p;
  // A component runs to the first comma or character below 32 (signed, so
  // the terminating zero, line ends and bytes from 128 up end it).
  while (*p != ',' && static_cast<signed char>(*p) >= 32) ++p;
  const size_t length = static_cast<size_t>(p - start);
  if (length < 1 || length > 9) return false;
  if (index < 3 && *p != ',') return false;
  value = 0;
  for (const char* q = start; q < p; ++q) {
    if (*q < '0' || *q > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*q - '0');
  }
  if (*p == ',') ++p;
  return true;
}

}  // namespace

CFileVersionInfo::CFileVersionInfo() { Reset(); }
CFileVersionInfo::~CFileVersionInfo() = default;

void CFileVersionInfo::Reset() {
  std::memset(&m_fixedInfo, 0, sizeof m_fixedInfo);
  for (CString* s : {&m_strCompanyName, &m_strFileDescription, &m_strFileVersion, &m_strInternalName,
                     &m_strLegalCopyright, &m_strOriginalFileName, &m_strProductName, &m_strProductVersion,
                     &m_strComments, &m_strLegalTrademarks, &m_strPrivateBuild, &m_strSpecialBuild})
    s->Empty();
}

BOOL CFileVersionInfo::Read(LPCTSTR lpszPath) {
  Reset();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(lpszPath, &handle);
  if (size == 0) return FALSE;
  std::vector<BYTE> buffer(size);
  if (!GetFileVersionInfoA(lpszPath, handle, size, buffer.data())) return FALSE;

  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueA(buffer.data(), "\\", &value, &length) && length == sizeof(VS_FIXEDFILEINFO))
    std::memcpy(&m_fixedInfo, value, sizeof m_fixedInfo);

  // The translation: the user's language, the same primary language,
  // language 0, English, or the first entry.
  WORD language = 0, codePage = 0;
  if (VerQueryValueA(buffer.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4) {
    const size_t count = length / 4;
    std::vector<WORD> entries(count * 2);
    std::memcpy(entries.data(), value, count * 4);
    const WORD user = UserDefaultLanguage();
    size_t chosen = 0;
    bool found = false;
    auto pick = [&](auto test) {
      for (size_t i = 0; i < count && !found; ++i)
        if (test(entries[2 * i])) {
          chosen = i;
          found = true;
        }
    };
    pick([&](WORD id) { return id == user; });
    pick([&](WORD id) { return (id & 0xFF) == (user & 0xFF); });
    pick([](WORD id) { return id == 0; });
    pick([](WORD id) { return id == 9; });
    language = entries[2 * chosen];
    codePage = entries[2 * chosen + 1];
  }
  CString prefix;
  prefix.Format("\\StringFileInfo\\%04X%04X\\", language, codePage);
  struct Field {
    const char* name;
    CString* target;
  } fields[] = {{"CompanyName", &m_strCompanyName},       {"FileDescription", &m_strFileDescription},
                {"FileVersion", &m_strFileVersion},       {"InternalName", &m_strInternalName},
                {"LegalCopyright", &m_strLegalCopyright}, {"OriginalFileName", &m_strOriginalFileName},
                {"ProductName", &m_strProductName},       {"ProductVersion", &m_strProductVersion},
                {"Comments", &m_strComments},             {"LegalTrademarks", &m_strLegalTrademarks},
                {"PrivateBuild", &m_strPrivateBuild},     {"SpecialBuild", &m_strSpecialBuild}};
  for (const Field& f : fields) {
    if (VerQueryValueA(buffer.data(), prefix + f.name, &value, &length) && value)
      *f.target = static_cast<const char*>(value);
  }
  return TRUE;
}

WORD CFileVersionInfo::GetFileVersionPart(int nIndex) const {
  switch (nIndex) {
    case 0: return LOWORD(m_fixedInfo.dwFileVersionLS);
    case 1: return HIWORD(m_fixedInfo.dwFileVersionLS);
    case 2: return LOWORD(m_fixedInfo.dwFileVersionMS);
    case 3: return HIWORD(m_fixedInfo.dwFileVersionMS);
    default: return 0;
  }
}

bool IsNewerVersion(const char* candidate, const char* own) {
  // Seven characters is the shortest four-part version ("2,0,0,1", this
  // program's own); anything shorter cannot be one.
  if (!candidate || !own || std::strlen(candidate) < 7 || std::strlen(own) < 7) return false;
  const char* a = candidate;
  const char* b = own;
  unsigned long va[4], vb[4];
  for (int i = 0; i < 4; ++i) {
    if (!ReadComponent(a, i, va[i]) || !ReadComponent(b, i, vb[i])) return false;
  }
  for (int i = 0; i < 4; ++i)
    if (va[i] != vb[i]) return va[i] > vb[i];
  return false;
}
