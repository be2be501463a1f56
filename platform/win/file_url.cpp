/*
 * Turns the text of a file: URL into a path by stripping the scheme and a local host, then
 * decoding what is left byte by byte. Text without a scheme passes through undecoded. The output
 * string is written only on success, so a caller's old value survives a false result.
 */
#include "platform/win/file_url.h"

#include <strings.h>

#include <cstring>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool IsFileUrl(const char* url) { return url && strncasecmp(url, "file:", 5) == 0; }

bool FileUrlToPath(const char* url, std::string* path) {
  if (!url || !path) return false;
  if (!IsFileUrl(url)) {
    // A scheme is two or more letters, digits, '+', '-' or '.' before "://".
    const char* p = url;
    if (IsLetter(*p)) {
      ++p;
      while (IsLetter(*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.') ++p;
    }
    if (p - url >= 2 && std::strncmp(p, "://", 3) == 0) return false;
    *path = url;
    return true;
  }
  const char* rest = url + 5;
  if (std::strncmp(rest, "//", 2) == 0) {
    rest += 2;
    if (strncasecmp(rest, "localhost/", 10) == 0) {
      // Skips nine of the ten characters matched, so the slash stays as the start of the path.
      rest += 9;
    } else if (IsLetter(rest[0]) && (rest[1] == ':' || rest[1] == '|') &&
               (rest[2] == '/' || rest[2] == '\\' || rest[2] == '\0')) {
      // A drive where the host would stand: "file://C:/x".
    } else if (*rest != '/') {
      return false;
    }
  }
  std::string decoded;
  for (const char* c = rest; *c; ++c) {
    // The tests run left to right, so a '%' at the very end stops at the terminating zero and c[2]
    // is not read. "%41" gives 4 * 16 + 1 = 65, 'A'; a malformed escape is kept literally.
    if (*c == '%' && HexValue(c[1]) >= 0 && HexValue(c[2]) >= 0) {
      char byte = static_cast<char>(HexValue(c[1]) * 16 + HexValue(c[2]));
      if (byte == '\0') return false;
      decoded.push_back(byte);
      c += 2;
    } else if (*c == '?' || *c == '#') {
      break;
    } else {
      decoded.push_back(*c == '\\' ? '/' : *c);
    }
  }
  if (decoded.empty()) return false;
  *path = std::move(decoded);
  return true;
}
