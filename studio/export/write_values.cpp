// Value lists, number formatting and the text preparation of the writer:
// numbers are printed in fixed point in the C locale and then compacted;
// strings are escaped once, by the rules of the encoding they go into.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "studio/export/scene_writer.h"
#include "studio/scene/studio_utils.h"

namespace {

// Prints up to five values with a printf format of that many conversions.
CString PrintValues(const char* format, const double* v, int count) {
  double a[5] = {0, 0, 0, 0, 0};
  // Slots past count stay 0, so snprintf gets five arguments whatever the format uses; a shorter
  // format ignores the surplus, but one with more than five conversions would read arguments that
  // were not passed. A NaN or infinity is printed as 0.
  for (int i = 0; i < count && i < 5; ++i) a[i] = FiniteOrZero(v[i]);
  char buffer[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof buffer, format, a[0], a[1], a[2], a[3], a[4]);
#pragma GCC diagnostic pop
  CString text(buffer);
  CompactNumberText(text);
  return text;
}

// Non-finite components count as 0, as they do in PrintValues, so the zero test of a vector agrees
// with the values that are printed.
double Length(const double* v, int count) {
  double sum = 0;
  for (int i = 0; i < count; ++i) sum += FiniteOrZero(v[i]) * FiniteOrZero(v[i]);
  return std::sqrt(sum);
}

// The length of a valid UTF-8 sequence starting at s (at most n bytes), or 0.
int Utf8SequenceLength(const unsigned char* s, int n) {
  unsigned char c = s[0];
  // The high bits of the lead byte give the length: 0xE2 >> 4 is 14, so 3 bytes. A continuation
  // byte (0x80 to 0xBF) matches no pattern and gives 0.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 0 || len > n) return 0;
  for (int i = 1; i < len; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  if (len == 2 && c < 0xC2) return 0;                                 // overlong
  if (len == 3 && c == 0xE0 && s[1] < 0xA0) return 0;                 // overlong
  if (len == 3 && c == 0xED && s[1] >= 0xA0) return 0;                // surrogates
  // Rejects four-byte forms of code points below U+10000 (F0 with a second byte under 0x90) and
  // above U+10FFFF (F4 90 and up).
  if (len == 4 && (c > 0xF4 || (c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] >= 0x90))) return 0;
  if (len == 3 && c == 0xEF && s[1] == 0xBF && s[2] >= 0xBE) return 0;  // U+FFFE, U+FFFF
  return len;
}

}  // namespace

double FiniteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

void CompactNumberText(CString& text) {
  TrimNumberText(text);
  // A number that rounded to zero from below is written 0.
  const std::string& s = text.str();
  // A cheap way out for most texts; "-0.5" passes this test too, but the loop below copies it
  // unchanged because it compares whole words. "1 -0 -0.5" becomes "1 0 -0.5". Since s and word
  // look into the text's own buffer, the text is replaced only after the loop.
  if (s.find("-0") == std::string::npos) return;
  std::string out;
  size_t start = 0;
  while (true) {
    size_t end = s.find(' ', start);
    std::string_view word(s.data() + start, (end == std::string::npos ? s.size() : end) - start);
    if (start > 0) out += ' ';
    if (word == "-0" || word == "-.0" || word == "-0.")
      out += '0';
    else
      out.append(word.data(), word.size());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  text = CString(std::move(out));
}

bool FormatNumber(CString& out, double value) {
  out = PrintValues("%6.5f", &value, 1);
  return std::fabs(FiniteOrZero(value)) > 1e-7;
}

bool FormatVec4(CString& out, const double* v) {
  out = PrintValues("%4.3f %4.3f %4.3f %4.3f", v, 4);
  // Only the fourth value decides the result: 0 0 1 0 returns false although its third value is
  // set.
  return std::fabs(FiniteOrZero(v[3])) > 1e-7;
}

bool FormatVec5(CString& out, const double* v) {
  out = PrintValues("%4.3f %4.3f %4.3f %4.3f %4.3f", v, 5);
  return std::fabs(FiniteOrZero(v[3])) > 1e-7;
}

// Modes 1 and 2 take their format from the writer's members, which must hold two floating-point
// conversions; any other mode prints five decimals.
bool CSceneWriter::FormatVec2(CString& out, const double* v, int mode) const {
  const char* format = mode == 1 ? m_strVec2Format.GetString() : mode == 2 ? m_strTexCoordFormat.GetString() : "%6.5f %6.5f";
  out = PrintValues(format, v, 2);
  return Length(v, 2) > 1e-7;
}

bool CSceneWriter::FormatVec3(CString& out, const double* v, int mode) const {
  const char* format = mode == 1 ? m_strVec3Format.GetString() : "%6.5f %6.5f %6.5f";
  out = PrintValues(format, v, 3);
  return Length(v, 3) > 1e-7;
}

// A count outside 1 to 5 leaves the text untouched and returns false, the same result as for a
// zero vector.
bool CSceneWriter::FormatVector(CString& out, const double* v, int count) const {
  switch (count) {
    case 1: return FormatNumber(out, v[0]);
    case 2: return FormatVec2(out, v, 0);
    case 3: return FormatVec3(out, v, 0);
    case 4: return FormatVec4(out, v);
    case 5: return FormatVec5(out, v);
    default: return false;
  }
}

// ---------------------------------------------------------------- value lists

void CSceneWriter::WriteBoolValues(int count, const std::int32_t* values, int perLine) {
  // Keeps the remainder below from dividing by zero.
  if (perLine < 1) perLine = 1;
  for (int i = 0; i < count; ++i) {
    // The break comes before each row but the first, and the final line feed closes the last row:
    // 5 values at 2 per line give rows of 2, 2 and 1. A count of 0 writes a lone line feed.
    if (i % perLine == 0) {
      if (i > 0) Print("\n");
      Print("%s ", m_IndentText);
    }
    Print("%s ", values[i] ? (m_bXml ? "true" : "TRUE") : (m_bXml ? "false" : "FALSE"));
  }
  Print("\n");
}

void CSceneWriter::WriteIntValues(int count, const std::int32_t* values, int perLine) {
  if (perLine < 1) perLine = 1;
  for (int i = 0; i < count; ++i) {
    if (i % perLine == 0) {
      if (i > 0) Print("\n");
      Print("%s ", m_IndentText);
    }
    Print("%d ", values[i]);
  }
  Print("\n");
}

void CSceneWriter::WriteFloatValues(int count, const double* values, int perLine, int mode) {
  if (perLine < 1) perLine = 3;
  const char* format = mode == 3 ? m_strScalarFormat.GetString() : "%6.5f";
  for (int i = 0; i < count; ++i) {
    if (i % perLine == 0) Print(i == 0 ? "%s" : "\n%s", m_IndentText);
    // The temporary text lives until the end of the full expression, so its pointer stays valid
    // during Print.
    Print(" %s", PrintValues(format, &values[i], 1).GetString());
  }
  Print("\n");
}

void CSceneWriter::WriteCrossSectionPoint(const double* points, int index) {
  // The index counts points, so index 2 reads elements 4 and 5. The second coordinate changes
  // sign; a 0 there turns into -0.0, which is one source of the "-0" words CompactNumberText
  // handles.
  double p[2] = {points[2 * index], -points[2 * index + 1]};
  CString text;
  FormatVec2(text, p, 0);
  Print(" %s\n", text.GetString());
}

void CSceneWriter::WriteWrappedCrossSection(const double* points, int count, int wrap) {
  if (!points || count < 1) return;
  auto point = [&](int i) {
    if (i >= 0 && i < count) WriteCrossSectionPoint(points, i);
  };
  // Repeats points across the seam of a closed outline. With 5 points and a wrap of 1 the order is
  // 3, then 0 to 4, then 1; points 4 and 0 are left out of the extra runs, so the ends are not
  // doubled. A wrap too large for the list is harmless, since the lambda skips indices out of
  // range.
  for (int i = count - wrap - 1; i <= count - 2; ++i) point(i);
  for (int i = 0; i < count; ++i) point(i);
  for (int i = 1; i <= wrap; ++i) point(i);
}

// ---------------------------------------------------------------- texts

CString ToXmlCharacters(const CString& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.GetString());
  int n = text.GetLength();
  std::string out;
  out.reserve(size_t(n));
  for (int i = 0; i < n;) {
    unsigned char c = s[i];
    if (c < 0x80) {
      // XML 1.0 allows no control characters below 0x20 but tab, line feed and carriage return.
      if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += char(c);
      ++i;
      continue;
    }
    int len = Utf8SequenceLength(s + i, n - i);
    if (len > 0) {
      out.append(reinterpret_cast<const char*>(s + i), size_t(len));
      i += len;
      continue;
    }
    // Not UTF-8: the byte is a Latin-1 character; the C1 controls go.
    if (c >= 0xA0) {
      // Latin-1 0xE9 becomes the two bytes 0xC3 0xA9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    }
    ++i;
  }
  return CString(std::move(out));
}

CString CSceneWriter::EscapeString(const CString& text) const {
  if (m_bXml) return EscapeXml(ToXmlCharacters(text));
  CString out = text;
  out.Replace("\r\n", "\n");
  // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
  // for a quote would be doubled too and the quote would end the string.
  out.Replace("\\", "\\\\");
  out.Replace("\"", "\\\"");
  return out;
}

CString CSceneWriter::EscapeListElement(const CString& text) const {
  CString out = m_bXml ? ToXmlCharacters(text) : text;
  out.Replace("\r\n", "\n");
  out.Replace("\\", "\\\\");
  out.Replace("\"", "\\\"");
  if (m_bXml) {
    // XML escaping follows the backslash escapes and precedes the character references, whose
    // ampersands it would otherwise escape.
    out = EscapeXml(out);
    // A reader turns a line end or tab inside an attribute into a space:
    // they are written as character references to stay what they are.
    out.Replace("\n", "&#10;");
    out.Replace("\t", "&#9;");
  }
  return out;
}

CString MakeTitleText(const CString& text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.GetString());
  int n = text.GetLength();
  std::string out;
  for (int i = 0; i < n;) {
    unsigned char c = s[i];
    // A tab or line end stops the title too, so "Part #2" followed by a second line gives "Part
    // 2". This also keeps a zero byte from strchr below, which would match its terminator.
    if (c < 16) break;
    if (c >= 0x80) {
      // UTF-8 letters are kept whole; other bytes end the title.
      int len = Utf8SequenceLength(s + i, n - i);
      if (len == 0) break;
      out.append(reinterpret_cast<const char*>(s + i), size_t(len));
      i += len;
      continue;
    }
    if (std::isalnum(c) || std::strchr(" .,_-)(@/", c)) out += char(c);
    ++i;
  }
  return CString(std::move(out));
}
