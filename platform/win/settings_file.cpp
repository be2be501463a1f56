// Reading and writing the text form of the settings store's file.
#include "platform/win/settings_file.h"

#include "platform/win/registry.h"

#include <cstdio>

namespace zorv::settings {

namespace {

// Turns the text of a settings file into keys with values and back again. The parser goes line by
// line: a key line opens a key, and the value lines after it are attached to that key until the
// next key line. The small readers report a malformed piece by returning false, and the parser
// then drops that line and goes on. The formatter picks the written form by value type and length,
// and the reader takes the type back from that form, so the writing and reading halves must be
// changed together.
const char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsPlain(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// The loop variable is unsigned because a negative char would make c >> 4 a negative index into
// kHex. An escape has exactly two digits, so byte 0x01 followed by the letter a becomes \x01a and
// reads back as those same two bytes.
void AppendQuoted(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (IsPlain(c)) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
}

// A backslash stays as it is, since it separates the components; a line feed becomes %0a, which
// keeps the key on one line.
void AppendKeyPath(std::string& out, std::string_view s) {
  for (unsigned char c : s) {
    if (IsPlain(c) && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

void AppendHexList(std::string& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
}

// Reads a quoted string at text[pos]; on success pos is just past the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  out.clear();
  for (size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= text.size()) return false;
    char e = text[i];
    if (e == '\\' || e == '"') {
      out += e;
    } else if (e == 'x' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      return false;
    }
  }
  return false;
}

bool ReadKeyPath(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must be there: in %5c they give 5 * 16 + 12 = 92, a backslash, while a%5 is
    // refused.
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]);
    int lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

bool ReadHexList(std::string_view s, std::string& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    if (i + 1 >= s.size()) return false;
    int hi = HexDigit(s[i]);
    int lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
    if (i == s.size()) break;
    if (s[i] != ',') return false;
    // A comma must be followed by another byte, so "00," is refused, while an empty list passes as
    // a value without data.
    if (++i == s.size()) return false;
  }
  return true;
}

bool ReadHexNumber(std::string_view s, DWORD& out) {
  // Eight hex digits fill 32 bits; a ninth would push the top digit out of v unnoticed.
  if (s.empty() || s.size() > 8) return false;
  DWORD v = 0;
  for (char c : s) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v * 16 + static_cast<DWORD>(d);
  }
  out = v;
  return true;
}

// Reads the data part of a value line (what follows '=').
bool ReadData(std::string_view s, Value& v) {
  if (!s.empty() && s[0] == '"') {
    size_t pos = 0;
    if (!ReadQuoted(s, pos, v.data) || pos != s.size()) return false;
    v.type = REG_SZ;
    return true;
  }
  if (s.starts_with("dword:")) {
    DWORD n = 0;
    if (!ReadHexNumber(s.substr(6), n)) return false;
    v.type = REG_DWORD;
    v.data.resize(4);
    // Lowest byte first, whatever the byte order of the machine: 12345678 is stored as 78 56 34
    // 12.
    for (int i = 0; i < 4; ++i) v.data[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return true;
  }
  if (s.starts_with("hex:")) {
    v.type = REG_BINARY;
    return ReadHexList(s.substr(4), v.data);
  }
  if (s.starts_with("hex(")) {
    size_t close = s.find("):");
    if (close == std::string_view::npos) return false;
    if (!ReadHexNumber(s.substr(4, close - 4), v.type)) return false;
    return ReadHexList(s.substr(close + 2), v.data);
  }
  return false;
}

bool ReadValueLine(std::string_view line, Value& v) {
  size_t pos = 0;
  if (line.starts_with("@")) {
    v.name.clear();
    pos = 1;
  } else if (!ReadQuoted(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  return ReadData(line.substr(pos + 1), v);
}

}  // namespace

std::vector<Key> ParseSettingsText(std::string_view text) {
  std::vector<Key> keys;
  Key* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos) continue;
    line.remove_prefix(lead);
    if (line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Cleared before the key line is checked, so values under an unreadable key line are dropped
      // and do not land in the key before it.
      current = nullptr;
      if (line.size() < 2 || line.back() != ']') continue;
      std::string path;
      if (!ReadKeyPath(line.substr(1, line.size() - 2), path) || path.empty()) continue;
      keys.push_back(Key{std::move(path), {}});
      // The pointer holds only until the next push_back, which may move the vector's elements;
      // that push_back is followed at once by a new assignment.
      current = &keys.back();
      continue;
    }
    if (!current) continue;
    Value v;
    if (ReadValueLine(line, v)) current->values.push_back(std::move(v));
  }
  return keys;
}

std::string FormatSettingsText(const std::vector<Key>& keys) {
  std::string out = "; Zorv settings: the per-user store that stands in for the registry.\n";
  for (const Key& key : keys) {
    out += '[';
    AppendKeyPath(out, key.path);
    out += "]\n";
    for (const Value& v : key.values) {
      if (v.name.empty()) {
        out += '@';
      } else {
        AppendQuoted(out, v.name);
      }
      out += '=';
      if (v.type == REG_SZ) {
        AppendQuoted(out, v.data);
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        // Only a four-byte REG_DWORD has this short form; one of another length goes out as
        // hex(4): with its bytes, so nothing is lost. Bytes 01 00 00 00 are gathered from the last
        // to the first and give dword:00000001.
        DWORD n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(n));
        out += buf;
      } else if (v.type == REG_BINARY) {
        out += "hex:";
        AppendHexList(out, v.data);
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
        out += buf;
        AppendHexList(out, v.data);
      }
      out += '\n';
    }
    out += '\n';
  }
  return out;
}

}  // namespace zorv::settings
