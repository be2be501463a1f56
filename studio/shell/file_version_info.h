// Reading a program file's version record (the version resource) and
// comparing version texts.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/win/version.h"

class CFileVersionInfo {
 public:
  CFileVersionInfo();
  virtual ~CFileVersionInfo();
  // Zeroes the fixed information and empties the strings.
  virtual void Reset();

  // Fills the object from the file's version record; FALSE when the file has
  // none or it cannot be read.
  BOOL Read(LPCTSTR lpszPath);
  // 0: low word of the least significant file-version word, 1 its high word,
  // 2 the low word of the most significant word, 3 its high word; else 0.
  WORD GetFileVersionPart(int nIndex) const;

  VS_FIXEDFILEINFO m_fixedInfo;
  CString m_strCompanyName;
  CString m_strFileDescription;
  CString m_strFileVersion;
  CString m_strInternalName;
  CString m_strLegalCopyright;
  CString m_strOriginalFileName;
  CString m_strProductName;
  CString m_strProductVersion;
  CString m_strComments;
  CString m_strLegalTrademarks;
  CString m_strPrivateBuild;
  CString m_strSpecialBuild;
};

// Whether the candidate version text ("major,minor,build,revision", as
// "%d,%d,%d,%d" writes it) is newer than the own one. Both must be at least 7
// characters (the shortest four-part version); each of up to four components runs to a comma or a character
// below 32, has 1 to 9 decimal digits, and each of the first three ends at a
// comma; otherwise the result is false. The components are compared as
// numbers, the first differing pair deciding.
bool IsNewerVersion(const char* candidate, const char* own);
