// Stands in for MFC's CString: a single-byte text with the class library's
// member functions. Numbers are formatted in the C locale whatever the user's
// locale is, and a null pointer is always taken as the empty text.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/mfc/format_check.h"
#include "platform/mfc/wintypes.h"

class CString;

namespace zorv_mfc_detail {
// Arguments of the printf-style members: a CString or std::string travels as
// its character pointer (as an MFC CString does), arrays decay, the rest as is.
const char* FormatArg(const CString& s);
inline const char* FormatArg(const std::string& s) { return s.c_str(); }
template <typename T>
auto FormatArg(const T& v) {
  if constexpr (std::is_array_v<T>)
    return static_cast<const std::remove_extent_t<T>*>(v);
  else
    return v;
}
// The type an argument travels as.
template <typename T>
using FormatArgOf = decltype(FormatArg(std::declval<const T&>()));
// A format checked against the arguments as they travel.
template <typename... Args>
using CStringFormat = CheckedFormat<FormatArgOf<std::type_identity_t<Args>>...>;
}  // namespace zorv_mfc_detail

class CString {
 public:
  CString() = default;
  CString(const CString&) = default;
  CString(CString&&) noexcept = default;
  CString(LPCTSTR psz) : m_str(psz ? psz : "") {}
  CString(LPCTSTR pch, int nLength);
  CString(const unsigned char* psz) : CString(reinterpret_cast<LPCTSTR>(psz)) {}
  explicit CString(TCHAR ch, int nRepeat = 1) : m_str(nRepeat > 0 ? static_cast<size_t>(nRepeat) : 0, ch) {}
  CString(const std::string& s) : m_str(s) {}
  CString(std::string&& s) noexcept : m_str(std::move(s)) {}
  explicit CString(std::string_view s) : m_str(s) {}
  ~CString() = default;

  CString& operator=(const CString&) = default;
  CString& operator=(CString&&) noexcept = default;
  CString& operator=(LPCTSTR psz);
  CString& operator=(TCHAR ch);
  CString& operator=(const unsigned char* psz) { return *this = reinterpret_cast<LPCTSTR>(psz); }

  // Size and elements.
  int GetLength() const { return static_cast<int>(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  // Reading outside the text gives the character 0; writing there does nothing.
  TCHAR GetAt(int nIndex) const;
  TCHAR operator[](int nIndex) const { return GetAt(nIndex); }
  void SetAt(int nIndex, TCHAR ch);
  operator LPCTSTR() const { return m_str.c_str(); }
  LPCTSTR GetString() const { return m_str.c_str(); }
  void SetString(LPCTSTR psz) { *this = psz; }
  void SetString(LPCTSTR psz, int nLength) { *this = CString(psz, nLength); }
  int GetAllocLength() const { return static_cast<int>(m_str.capacity()); }

  // The standard-library form, for code that talks to std interfaces.
  const std::string& str() const { return m_str; }

  // Concatenation.
  CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
  CString& operator+=(LPCTSTR psz) { if (psz) m_str += psz; return *this; }
  CString& operator+=(TCHAR ch) { m_str += ch; return *this; }
  void Append(LPCTSTR psz) { *this += psz; }
  void Append(LPCTSTR psz, int nLength);
  void Append(const CString& s) { *this += s; }
  void AppendChar(TCHAR ch) { m_str += ch; }

  friend CString operator+(const CString& a, const CString& b);
  friend CString operator+(const CString& a, LPCTSTR b);
  friend CString operator+(LPCTSTR a, const CString& b);
  friend CString operator+(const CString& a, TCHAR b);
  friend CString operator+(TCHAR a, const CString& b);

  // Comparison: byte order (strcmp), or with ASCII letters folded to lower case.
  int Compare(LPCTSTR psz) const;
  int CompareNoCase(LPCTSTR psz) const;
  // Collation in the C locale is byte order.
  int Collate(LPCTSTR psz) const { return Compare(psz); }
  int CollateNoCase(LPCTSTR psz) const { return CompareNoCase(psz); }

  // Pieces. Counts and positions out of range are clamped to the text.
  CString Mid(int nFirst) const;
  CString Mid(int nFirst, int nCount) const;
  CString Left(int nCount) const;
  CString Right(int nCount) const;
  CString SpanIncluding(LPCTSTR pszCharSet) const;
  CString SpanExcluding(LPCTSTR pszCharSet) const;
  CString Tokenize(LPCTSTR pszTokens, int& iStart) const;

  // Searching: the position found, or -1.
  int Find(TCHAR ch, int nStart = 0) const;
  int Find(LPCTSTR pszSub, int nStart = 0) const;
  int ReverseFind(TCHAR ch) const;
  int FindOneOf(LPCTSTR pszCharSet) const;

  // Changes. Replace, Remove return the number of changes; Insert, Delete the new length.
  int Replace(TCHAR chOld, TCHAR chNew);
  int Replace(LPCTSTR pszOld, LPCTSTR pszNew);
  int Remove(TCHAR ch);
  int Insert(int nIndex, TCHAR ch);
  int Insert(int nIndex, LPCTSTR psz);
  int Delete(int nIndex, int nCount = 1);
  void Truncate(int nNewLength);

  // Case changes touch the ASCII letters only (C locale); bytes of 0x80 and
  // above are left as they are.
  CString& MakeUpper();
  CString& MakeLower();
  CString& MakeReverse();

  // White space is that of the C locale: blank, \t, \n, \v, \f, \r.
  CString& Trim();
  CString& Trim(TCHAR chTarget);
  CString& Trim(LPCTSTR pszTargets);
  CString& TrimLeft();
  CString& TrimLeft(TCHAR chTarget);
  CString& TrimLeft(LPCTSTR pszTargets);
  CString& TrimRight();
  CString& TrimRight(TCHAR chTarget);
  CString& TrimRight(LPCTSTR pszTargets);

  // printf-style formatting in the C locale. CString arguments may be passed
  // directly; they travel as their character pointers. The format must be a
  // literal: the build checks it against the arguments (format_check.h).
  template <typename... Args>
  void Format(zorv_mfc_detail::CStringFormat<Args...> format, const Args&... args) {
    FormatUnchecked(format.get(), zorv_mfc_detail::FormatArg(args)...);
  }
  // The format is the string-table entry nFormatID. Its conversions are
  // checked against the arguments when it is loaded: an entry that does not
  // match them (a damaged or mistranslated table) is taken as plain text.
  template <typename... Args>
  void Format(UINT nFormatID, const Args&... args) {
    CString fmt;
    fmt.LoadString(nFormatID);
    if (zorv_mfc_detail::CheckFormatFor<zorv_mfc_detail::FormatArgOf<Args>...>(fmt.GetString()) ==
        zorv_mfc_detail::FormatProblem::None)
      FormatUnchecked(fmt.GetString(), zorv_mfc_detail::FormatArg(args)...);
    else
      *this = fmt;
  }
  template <typename... Args>
  void AppendFormat(zorv_mfc_detail::CStringFormat<Args...> format, const Args&... args) {
    AppendFormatUnchecked(format.get(), zorv_mfc_detail::FormatArg(args)...);
  }
  void FormatV(LPCTSTR pszFormat, va_list args);
  void AppendFormatV(LPCTSTR pszFormat, va_list args);
  void FormatRaw(LPCTSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
  void AppendFormatRaw(LPCTSTR pszFormat, ...) __attribute__((format(printf, 2, 3)));
  // The same without the compiler's format check, for formats that are not
  // literals (string-table entries, the templates above).
  void FormatUnchecked(LPCTSTR pszFormat, ...);
  void AppendFormatUnchecked(LPCTSTR pszFormat, ...);

  // Direct access to the characters. GetBuffer(n) gives room for at least n
  // characters and a terminator, keeping the text; after writing, ReleaseBuffer
  // sets the length (-1: up to the first 0 character).
  LPTSTR GetBuffer();
  LPTSTR GetBuffer(int nMinBufLength);
  LPTSTR GetBufferSetLength(int nNewLength);
  void ReleaseBuffer(int nNewLength = -1);
  void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
  void Preallocate(int nLength);
  void FreeExtra() { m_str.shrink_to_fit(); }
  LPTSTR LockBuffer() { return GetBuffer(); }
  void UnlockBuffer() {}

  // Loads the text of string-table entry nID (see strtable.h); false and the
  // text unchanged when there is no such entry.
  BOOL LoadString(UINT nID);

 private:
  std::string m_str;
};

inline const char* zorv_mfc_detail::FormatArg(const CString& s) { return s.GetString(); }

bool operator==(const CString& a, const CString& b);
bool operator==(const CString& a, LPCTSTR b);
bool operator==(LPCTSTR a, const CString& b);
bool operator!=(const CString& a, const CString& b);
bool operator!=(const CString& a, LPCTSTR b);
bool operator!=(LPCTSTR a, const CString& b);
bool operator<(const CString& a, const CString& b);
bool operator<(const CString& a, LPCTSTR b);
bool operator<(LPCTSTR a, const CString& b);
bool operator>(const CString& a, const CString& b);
bool operator>(const CString& a, LPCTSTR b);
bool operator>(LPCTSTR a, const CString& b);
bool operator<=(const CString& a, const CString& b);
bool operator<=(const CString& a, LPCTSTR b);
bool operator<=(LPCTSTR a, const CString& b);
bool operator>=(const CString& a, const CString& b);
bool operator>=(const CString& a, LPCTSTR b);
bool operator>=(LPCTSTR a, const CString& b);

template <>
struct std::hash<CString> {
  size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};

// Replaces "%1" (and "%2") in string-table entry nIDS, as the framework's
// message helpers do.
void AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1);
void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2);
// The same on a given pattern: "%1".."%9" become the texts given.
void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString);
