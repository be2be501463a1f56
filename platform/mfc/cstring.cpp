/*
 * Implements CString on top of a std::string, with int lengths and positions at its interface.
 * Slicing and editing calls clamp positions that are out of range, and null text pointers pass
 * through Safe, which makes them act as empty text. The formatting calls all end in
 * AppendFormatted, which holds the thread in the C locale while it works. Case changes and
 * white-space trimming follow fixed ASCII rules, whatever the locale. The AfxFormatString
 * functions fetch a template with LoadString and fill its numbered places.
 */
#include "platform/mfc/cstring.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <vector>

#include "platform/mfc/strtable.h"

namespace {

// The range from '\t' to '\r' is 9 to 13: tab, line feed, vertical tab, form feed and carriage
// return.
bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// Bytes outside A to Z pass through unchanged, so the bytes of a UTF-8 multi-byte character are
// left intact.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
const char* Safe(const char* p) { return p ? p : ""; }

// Makes the C locale current on this thread for the lifetime of the object, so
// that printf-style formatting writes '.' decimal points whatever the program's
// locale is.
class CLocaleScope {
 public:
  CLocaleScope() {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // uselocale affects the calling thread only. If the C locale could not be created, nothing is
    // switched and the destructor has nothing to restore.
    m_old = cLocale ? uselocale(cLocale) : static_cast<locale_t>(0);
  }
  ~CLocaleScope() {
    if (m_old) uselocale(m_old);
  }
  // A copy would restore the old locale a second time, when it was destroyed.
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_old;
};

void AppendFormatted(std::string& out, const char* fmt, va_list args) {
  if (!fmt) return;
  CLocaleScope cLocale;
  char small[256];
  va_list copy;
  // vsnprintf uses up the list it is given, so the first pass works on a copy and args stays fresh
  // for the second.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  // An error leaves out as it was: FormatV then produces an empty text, while AppendFormatV keeps
  // the old one.
  if (n < 0) return;
  // n excludes the terminating 0. A result of 255 characters fits the 256 bytes; one of 256 was
  // cut short and needs the second pass.
  if (static_cast<size_t>(n) < sizeof small) {
    out.append(small, static_cast<size_t>(n));
    return;
  }
  size_t old = out.size();
  // The extra byte is room for the 0 that vsnprintf writes; the last resize takes it off again.
  out.resize(old + static_cast<size_t>(n) + 1);
  std::vsnprintf(&out[old], static_cast<size_t>(n) + 1, fmt, args);
  out.resize(old + static_cast<size_t>(n));
}

}  // namespace

// Made in place: constructing the text directly is far cheaper than
// assigning it to an empty one.
CString::CString(LPCTSTR pch, int nLength)
    : m_str(pch && nLength > 0 ? std::string(pch, static_cast<size_t>(nLength)) : std::string()) {}

CString& CString::operator=(LPCTSTR psz) {
  m_str = Safe(psz);
  return *this;
}

CString& CString::operator=(TCHAR ch) {
  m_str.assign(1, ch);
  return *this;
}

TCHAR CString::GetAt(int nIndex) const {
  if (nIndex < 0 || nIndex >= GetLength()) return 0;
  return m_str[static_cast<size_t>(nIndex)];
}

void CString::SetAt(int nIndex, TCHAR ch) {
  if (nIndex < 0 || nIndex >= GetLength()) return;
  m_str[static_cast<size_t>(nIndex)] = ch;
}

void CString::Append(LPCTSTR psz, int nLength) {
  if (psz && nLength > 0) m_str.append(psz, static_cast<size_t>(nLength));
}

CString operator+(const CString& a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, LPCTSTR b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(LPCTSTR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(const CString& a, TCHAR b) {
  CString r(a);
  r += b;
  return r;
}
CString operator+(TCHAR a, const CString& b) {
  CString r(a);
  r += b;
  return r;
}

int CString::Compare(LPCTSTR psz) const {
  // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1. The comparison
  // ends at the first 0 character.
  int c = std::strcmp(m_str.c_str(), Safe(psz));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int CString::CompareNoCase(LPCTSTR psz) const {
  // Bytes are compared as unsigned, so values from 128 up sort after ASCII. Folding to lower case
  // also affects the order: "B" against "_" compares 98 with 95 and gives 1, where Compare sees 66
  // and 95 and gives -1.
  const unsigned char* a = reinterpret_cast<const unsigned char*>(m_str.c_str());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(Safe(psz));
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(LowerAscii(static_cast<char>(*a)));
    unsigned char cb = static_cast<unsigned char>(LowerAscii(static_cast<char>(*b)));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

CString CString::Mid(int nFirst) const { return Mid(nFirst, GetLength() - (nFirst < 0 ? 0 : nFirst)); }

CString CString::Mid(int nFirst, int nCount) const {
  int len = GetLength();
  if (nFirst < 0) nFirst = 0;
  if (nCount < 0) nCount = 0;
  if (nFirst >= len) return CString();
  // Written as a subtraction because nFirst + nCount could overflow for a large nCount. Mid(3, 10)
  // on "abcdef" is cut to 3 characters and gives "def".
  if (nCount > len - nFirst) nCount = len - nFirst;
  return CString(m_str.substr(static_cast<size_t>(nFirst), static_cast<size_t>(nCount)));
}

CString CString::Left(int nCount) const {
  if (nCount <= 0) return CString();
  if (nCount >= GetLength()) return *this;
  return CString(m_str.substr(0, static_cast<size_t>(nCount)));
}

CString CString::Right(int nCount) const {
  int len = GetLength();
  if (nCount <= 0) return CString();
  if (nCount >= len) return *this;
  return CString(m_str.substr(static_cast<size_t>(len - nCount)));
}

CString CString::SpanIncluding(LPCTSTR pszCharSet) const {
  // strspn measures the leading run of listed characters: "12ab" with the set "0123456789" gives
  // 2, hence "12".
  return Left(static_cast<int>(std::strspn(m_str.c_str(), Safe(pszCharSet))));
}

CString CString::SpanExcluding(LPCTSTR pszCharSet) const {
  // With an empty set strcspn runs to the end and the text comes back whole, where SpanIncluding
  // returns nothing.
  return Left(static_cast<int>(std::strcspn(m_str.c_str(), Safe(pszCharSet))));
}

// iStart carries the position from call to call, starting at 0, and becomes -1 when no token is
// left. On "a,,b" with "," the calls return "a" (iStart 2), then "b" (iStart 5), then an empty
// text with iStart -1.
CString CString::Tokenize(LPCTSTR pszTokens, int& iStart) const {
  const char* tokens = Safe(pszTokens);
  int len = GetLength();
  if (iStart < 0 || iStart >= len) {
    iStart = -1;
    return CString();
  }
  if (*tokens == 0) {
    // No separators: the rest of the text is the one token, and the next
    // call ends the walk.
    CString r = Mid(iStart);
    iStart = len;
    return r;
  }
  const char* p = m_str.c_str() + iStart;
  p += std::strspn(p, tokens);
  int from = static_cast<int>(p - m_str.c_str());
  // Only separators were left, so trailing ones end the walk instead of producing an empty token.
  if (from >= len) {
    iStart = -1;
    return CString();
  }
  int n = static_cast<int>(std::strcspn(p, tokens));
  // Steps over the separator that ended the token. After the last token this lies past the end of
  // the text, which the range check of the next call turns into -1.
  iStart = from + n + 1;
  return Mid(from, n);
}

int CString::Find(TCHAR ch, int nStart) const {
  if (nStart < 0 || nStart >= GetLength()) return -1;
  size_t p = m_str.find(ch, static_cast<size_t>(nStart));
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(LPCTSTR pszSub, int nStart) const {
  // A start equal to the length is allowed here, unlike in the single-character search, so an
  // empty pszSub is found at the end of the text.
  if (nStart < 0 || nStart > GetLength()) return -1;
  // Searching with strstr semantics: the text ends at its first 0 character.
  const char* hit = std::strstr(m_str.c_str() + nStart, Safe(pszSub));
  return hit ? static_cast<int>(hit - m_str.c_str()) : -1;
}

int CString::ReverseFind(TCHAR ch) const {
  size_t p = m_str.rfind(ch);
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(LPCTSTR pszCharSet) const {
  const char* set = Safe(pszCharSet);
  if (*set == 0) return -1;
  const char* hit = std::strpbrk(m_str.c_str(), set);
  return hit ? static_cast<int>(hit - m_str.c_str()) : -1;
}

int CString::Replace(TCHAR chOld, TCHAR chNew) {
  int n = 0;
  // Replacing a character with itself changes nothing but still reports how many there are.
  if (chOld == chNew) {
    for (char c : m_str) n += (c == chOld);
    return n;
  }
  for (char& c : m_str)
    if (c == chOld) {
      c = chNew;
      ++n;
    }
  return n;
}

int CString::Replace(LPCTSTR pszOld, LPCTSTR pszNew) {
  const char* oldText = Safe(pszOld);
  size_t oldLen = std::strlen(oldText);
  // An empty search text would match without moving pos forward, and the loop below would not end.
  if (oldLen == 0) return 0;
  const char* newText = Safe(pszNew);
  std::string out;
  int n = 0;
  size_t pos = 0;
  for (;;) {
    // The search goes on behind each match in the old text, so inserted text is not searched
    // again: replacing "aa" by "a" in "aaa" gives "aa" and a count of 1.
    size_t hit = m_str.find(oldText, pos, oldLen);
    if (hit == std::string::npos) break;
    out.append(m_str, pos, hit - pos);
    out.append(newText);
    pos = hit + oldLen;
    ++n;
  }
  if (n == 0) return 0;
  out.append(m_str, pos, std::string::npos);
  // m_str stays untouched until here, so pszOld and pszNew may point into this same string.
  m_str.swap(out);
  return n;
}

int CString::Remove(TCHAR ch) {
  size_t before = m_str.size();
  std::string out;
  out.reserve(before);
  for (char c : m_str)
    if (c != ch) out += c;
  m_str.swap(out);
  return static_cast<int>(before - m_str.size());
}

int CString::Insert(int nIndex, TCHAR ch) {
  char buf[2] = {ch, 0};
  if (ch == 0) {
    // A 0 character is a character like any other here.
    if (nIndex < 0) nIndex = 0;
    if (nIndex > GetLength()) nIndex = GetLength();
    m_str.insert(static_cast<size_t>(nIndex), 1, ch);
    return GetLength();
  }
  return Insert(nIndex, buf);
}

int CString::Insert(int nIndex, LPCTSTR psz) {
  if (nIndex < 0) nIndex = 0;
  if (nIndex > GetLength()) nIndex = GetLength();
  m_str.insert(static_cast<size_t>(nIndex), Safe(psz));
  return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
  // Moving a negative index to 0 does not shorten the count: Delete(-2, 3) removes the first three
  // characters.
  if (nIndex < 0) nIndex = 0;
  int len = GetLength();
  if (nCount > 0 && nIndex < len) {
    if (nCount > len - nIndex) nCount = len - nIndex;
    m_str.erase(static_cast<size_t>(nIndex), static_cast<size_t>(nCount));
  }
  return GetLength();
}

void CString::Truncate(int nNewLength) {
  if (nNewLength >= 0 && nNewLength < GetLength()) m_str.resize(static_cast<size_t>(nNewLength));
}

CString& CString::MakeUpper() {
  for (char& c : m_str) c = UpperAscii(c);
  return *this;
}

CString& CString::MakeLower() {
  for (char& c : m_str) c = LowerAscii(c);
  return *this;
}

CString& CString::MakeReverse() {
  std::string r(m_str.rbegin(), m_str.rend());
  m_str.swap(r);
  return *this;
}

// The order does not change the result, but with the right end gone first TrimLeft has fewer
// characters to shift.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(TCHAR chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(LPCTSTR pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CString& CString::TrimLeft() {
  size_t i = 0;
  while (i < m_str.size() && IsCSpace(m_str[i])) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(TCHAR chTarget) {
  size_t i = 0;
  while (i < m_str.size() && m_str[i] == chTarget) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimLeft(LPCTSTR pszTargets) {
  const char* set = Safe(pszTargets);
  if (*set == 0) return *this;
  // strchr also matches the 0 that ends the set, so the loop tests for a 0 character first and
  // stops there rather than trimming it.
  size_t i = 0;
  while (i < m_str.size() && m_str[i] != 0 && std::strchr(set, m_str[i])) ++i;
  m_str.erase(0, i);
  return *this;
}

CString& CString::TrimRight() {
  // n is the length to keep; a text of nothing but white space runs down to 0 and becomes empty.
  size_t n = m_str.size();
  while (n > 0 && IsCSpace(m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

CString& CString::TrimRight(TCHAR chTarget) {
  size_t n = m_str.size();
  while (n > 0 && m_str[n - 1] == chTarget) --n;
  m_str.resize(n);
  return *this;
}

CString& CString::TrimRight(LPCTSTR pszTargets) {
  const char* set = Safe(pszTargets);
  if (*set == 0) return *this;
  size_t n = m_str.size();
  while (n > 0 && m_str[n - 1] != 0 && std::strchr(set, m_str[n - 1])) --n;
  m_str.resize(n);
  return *this;
}

void CString::FormatV(LPCTSTR pszFormat, va_list args) {
  // Formatting into a separate string lets the arguments point into this text, which is replaced
  // only afterwards.
  std::string out;
  AppendFormatted(out, pszFormat, args);
  m_str.swap(out);
}

void CString::AppendFormatV(LPCTSTR pszFormat, va_list args) { AppendFormatted(m_str, pszFormat, args); }

void CString::FormatRaw(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::FormatUnchecked(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  FormatV(pszFormat, args);
  va_end(args);
}

void CString::AppendFormatUnchecked(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

void CString::AppendFormatRaw(LPCTSTR pszFormat, ...) {
  va_list args;
  va_start(args, pszFormat);
  AppendFormatV(pszFormat, args);
  va_end(args);
}

// This is the live storage, not a copy; a later call that changes the text may move it and leave
// the pointer stale.
LPTSTR CString::GetBuffer() { return m_str.data(); }

LPTSTR CString::GetBuffer(int nMinBufLength) {
  if (nMinBufLength > GetLength()) {
    // The room beyond the text is filled with 0 characters, so that a
    // ReleaseBuffer(-1) after writing nothing keeps the old text.
    m_str.resize(static_cast<size_t>(nMinBufLength), '\0');
  }
  // After growing, the padding counts as part of the text until ReleaseBuffer cuts it off.
  return m_str.data();
}

LPTSTR CString::GetBufferSetLength(int nNewLength) {
  // Sets the length exactly: a longer one is padded with 0 characters, a shorter one cuts the
  // text, and zero or less empties it.
  m_str.resize(nNewLength > 0 ? static_cast<size_t>(nNewLength) : 0, '\0');
  return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength) {
  size_t n;
  // A negative length means up to the first 0 character: after GetBuffer(10) on a short text and
  // writing "abc" with its 0, 3 characters remain.
  if (nNewLength < 0)
    n = std::strlen(m_str.c_str());
  else
    n = static_cast<size_t>(nNewLength);
  // The length is capped at the current size, so releasing can shorten the text but not extend it.
  if (n > m_str.size()) n = m_str.size();
  m_str.resize(n);
}

void CString::Preallocate(int nLength) {
  if (nLength > 0) m_str.reserve(static_cast<size_t>(nLength));
}

BOOL CString::LoadString(UINT nID) {
  // Looked up into a temporary, so a failed lookup leaves the present text alone.
  CString text;
  if (!AfxLookUpString(nID, text)) return FALSE;
  *this = std::move(text);
  return TRUE;
}

bool operator==(const CString& a, const CString& b) { return a.str() == b.str(); }
bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
bool operator==(LPCTSTR a, const CString& b) { return b.Compare(a) == 0; }
bool operator!=(const CString& a, const CString& b) { return !(a == b); }
bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
bool operator!=(LPCTSTR a, const CString& b) { return !(a == b); }
bool operator<(const CString& a, const CString& b) { return a.Compare(b) < 0; }
bool operator<(const CString& a, LPCTSTR b) { return a.Compare(b) < 0; }
// With the plain text on the left the operands are swapped, so the test is reversed too: a < b
// becomes b.Compare(a) > 0.
bool operator<(LPCTSTR a, const CString& b) { return b.Compare(a) > 0; }
bool operator>(const CString& a, const CString& b) { return a.Compare(b) > 0; }
bool operator>(const CString& a, LPCTSTR b) { return a.Compare(b) > 0; }
bool operator>(LPCTSTR a, const CString& b) { return b.Compare(a) < 0; }
bool operator<=(const CString& a, const CString& b) { return a.Compare(b) <= 0; }
bool operator<=(const CString& a, LPCTSTR b) { return a.Compare(b) <= 0; }
bool operator<=(LPCTSTR a, const CString& b) { return b.Compare(a) >= 0; }
bool operator>=(const CString& a, const CString& b) { return a.Compare(b) >= 0; }
bool operator>=(const CString& a, LPCTSTR b) { return a.Compare(b) >= 0; }
bool operator>=(LPCTSTR a, const CString& b) { return b.Compare(a) <= 0; }

void AfxFormatStrings(CString& rString, LPCTSTR lpszFormat, LPCTSTR const* rglpsz, int nString) {
  std::string out;
  for (const char* p = Safe(lpszFormat); *p; ++p) {
    // Only % with a digit from 1 to 9 is a placeholder; "%0" and "%%" are copied as they stand.
    // For a % at the very end p[1] is the terminating 0, so the read stays inside the text.
    if (p[0] == '%' && p[1] >= '1' && p[1] <= '9') {
      // One digit is used, so "%12" means the first text followed by a literal 2.
      int i = p[1] - '1';
      if (i < nString) {
        out += Safe(rglpsz[i]);
      } else {
        // A number beyond the texts supplied shows as a question mark: "%1 of %2" with the single
        // text "3" gives "3 of ?".
        out += '?';
      }
      // Moves to the digit; the loop's own step then passes it. Inserted text is not scanned, so a
      // "%1" inside an argument stays as it is.
      ++p;
    } else {
      out += *p;
    }
  }
  // Assigned last, so the format and the texts may point into rString itself.
  rString = CString(std::move(out));
}

void AfxFormatString1(CString& rString, UINT nIDS, LPCTSTR lpsz1) {
  CString fmt;
  // If the id has no string, fmt stays empty and so does the result.
  fmt.LoadString(nIDS);
  AfxFormatStrings(rString, fmt, &lpsz1, 1);
}

void AfxFormatString2(CString& rString, UINT nIDS, LPCTSTR lpsz1, LPCTSTR lpsz2) {
  CString fmt;
  fmt.LoadString(nIDS);
  LPCTSTR texts[2] = {lpsz1, lpsz2};
  AfxFormatStrings(rString, fmt, texts, 2);
}
