/*
 * Holds the program's numbered strings in one map, filled from text and read through a replaceable
 * hook. Loading parses the whole text into a map of its own and then merges it under the exclusive
 * lock. Look-ups go through AfxLookUpString, which runs the hook if there is one and otherwise
 * reads the map under a shared lock. AfxLoadString and the LoadString forms add only the copying
 * into a caller's buffer.
 */
#include "platform/mfc/strtable.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace {

// mutex guards entries and hookMutex guards hook. No function here holds both, so there is no lock
// order to keep.
struct StringTable {
  std::shared_mutex mutex;
  std::unordered_map<UINT, CString> entries;
  std::mutex hookMutex;
  AfxStringLookup hook;
};

StringTable& Table() {
  static StringTable table;
  return table;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the C escapes of one entry's text; false for a malformed escape.
bool Unescape(const char* p, const char* end, std::string& out) {
  while (p < end) {
    char c = *p++;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (p >= end) return false;
    c = *p++;
    switch (c) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case '\'': out += '\''; break;
      case '?': out += '?'; break;
      case 'x': {
        int v = 0, n = 0;
        // Takes at most two digits, so the value fits a byte and a following digit is plain text:
        // \x41B gives 'A' and then 'B'.
        while (p < end && n < 2 && HexValue(*p) >= 0) {
          v = v * 16 + HexValue(*p++);
          ++n;
        }
        if (n == 0) return false;
        out += static_cast<char>(v);
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0', n = 1;
          // Up to three octal digits: \101 runs 1, 8, 65 and gives 'A'. Three digits can reach
          // 511, hence the mask to one byte.
          while (p < end && n < 3 && *p >= '0' && *p <= '7') {
            v = v * 8 + (*p++ - '0');
            ++n;
          }
          out += static_cast<char>(v & 0xFF);
        } else {
          return false;
        }
    }
  }
  return true;
}

bool ParseLine(const char* p, const char* end, UINT& id, std::string& text) {
  // Drops the '\r' of a Windows line end, which would otherwise become part of the text.
  if (p < end && end[-1] == '\r') --end;
  if (p >= end || !(*p >= '0' && *p <= '9')) return false;
  unsigned long long v = 0;
  // Needs a character after the x; a bare "0x" is read as decimal 0 followed by an x, and is then
  // rejected for lacking a separator.
  if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    if (p >= end || HexValue(*p) < 0) return false;
    while (p < end && HexValue(*p) >= 0) {
      v = v * 16 + static_cast<unsigned>(HexValue(*p++));
      // Checked after each digit, so v never gets near the limit of 64 bits however long the
      // number is.
      if (v > 0xFFFFFFFFull) return false;
    }
  } else {
    while (p < end && *p >= '0' && *p <= '9') {
      v = v * 10 + static_cast<unsigned>(*p++ - '0');
      if (v > 0xFFFFFFFFull) return false;
    }
  }
  id = static_cast<UINT>(v);
  text.clear();
  if (p == end) return true;  // an entry with the empty text
  if (*p != ' ' && *p != '\t') return false;
  // Skips just one separator, so "12  a" with two blanks gives " a".
  ++p;
  return Unescape(p, end, text);
}

}  // namespace

int AfxParseStringTable(const char* text, size_t length, int* pBadLines) {
  int taken = 0;
  int lineNo = 0;
  const char* p = text;
  const char* end = text + length;
  std::unordered_map<UINT, CString> parsed;
  while (p < end) {
    const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!eol) eol = end;
    // Counts blank and comment lines too, so the number reported matches the line in the file.
    ++lineNo;
    bool blank = (p == eol) || (eol - p == 1 && *p == '\r');
    if (!blank && *p != '#') {
      UINT id = 0;
      std::string entry;
      if (ParseLine(p, eol, id, entry)) {
        // A repeated number overwrites the earlier text but is still counted in taken, so the
        // result can exceed the number of different entries.
        parsed[id] = CString(std::move(entry));
        ++taken;
      } else {
        // Added to and never reset, so the caller sets it to 0 first and can sum over several
        // files.
        if (pBadLines) ++*pBadLines;
        std::fprintf(stderr, "string table: line %d is malformed and was skipped\n", lineNo);
      }
    }
    p = eol + 1;
  }
  StringTable& t = Table();
  // Locked only for the merge: look-ups are not held up by the parsing, and they see either none
  // or all of the new entries.
  std::unique_lock lock(t.mutex);
  for (auto& e : parsed) t.entries[e.first] = std::move(e.second);
  return taken;
}

BOOL AfxLoadStringTable(LPCTSTR lpszPath, int* pBadLines) {
  if (!lpszPath) return FALSE;
  std::FILE* f = std::fopen(lpszPath, "rb");
  if (!f) return FALSE;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  // Nothing has been parsed yet, so a read error leaves the table as it was.
  if (!ok) return FALSE;
  AfxParseStringTable(data.data(), data.size(), pBadLines);
  return TRUE;
}

void AfxSetStringTableEntry(UINT nID, LPCTSTR lpszText) {
  StringTable& t = Table();
  std::unique_lock lock(t.mutex);
  t.entries[nID] = lpszText;
}

void AfxClearStringTable() {
  StringTable& t = Table();
  std::unique_lock lock(t.mutex);
  t.entries.clear();
}

BOOL AfxLookUpStringInTable(UINT nID, CString& rText) {
  StringTable& t = Table();
  std::shared_lock lock(t.mutex);
  auto it = t.entries.find(nID);
  if (it == t.entries.end()) return FALSE;
  // Copied while the lock is held, since another thread may replace or clear the entry right
  // after. When the entry is absent, rText is left untouched.
  rText = it->second;
  return TRUE;
}

AfxStringLookup AfxSetStringLookup(AfxStringLookup lookup) {
  StringTable& t = Table();
  std::lock_guard lock(t.hookMutex);
  AfxStringLookup old = std::move(t.hook);
  t.hook = std::move(lookup);
  return old;
}

BOOL AfxLookUpString(UINT nID, CString& rText) {
  StringTable& t = Table();
  AfxStringLookup hook;
  {
    std::lock_guard lock(t.hookMutex);
    // The hook runs on a copy and without the lock, so it may call the table functions or install
    // another hook. It also means that an old hook can still be running in another thread after
    // AfxSetStringLookup has returned.
    hook = t.hook;
  }
  if (hook) return hook(nID, rText);
  return AfxLookUpStringInTable(nID, rText);
}

int AfxLoadString(UINT nIDS, LPTSTR lpszBuf, UINT nMaxBuf) {
  if (!lpszBuf || nMaxBuf == 0) return 0;
  CString text;
  if (!AfxLookUpString(nIDS, text)) {
    lpszBuf[0] = 0;
    return 0;
  }
  UINT n = static_cast<UINT>(text.GetLength());
  // nMaxBuf is at least 1 here, so the subtraction cannot wrap. A text of 10 characters and a
  // buffer of 4 give n = 3 and the closing zero.
  if (n > nMaxBuf - 1) n = nMaxBuf - 1;
  std::memcpy(lpszBuf, text.GetString(), n);
  lpszBuf[n] = 0;
  return static_cast<int>(n);
}

int LoadStringA(HINSTANCE, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  // Tested before the cast, which would turn a negative size into a huge one.
  if (cchBufferMax <= 0) return 0;
  return AfxLoadString(uID, lpBuffer, static_cast<UINT>(cchBufferMax));
}

int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax) {
  return LoadStringA(hInstance, uID, lpBuffer, cchBufferMax);
}
