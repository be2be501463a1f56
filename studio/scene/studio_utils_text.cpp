// Text, number-text, XML-text and X3D event-name helpers of the studio
// utilities.
#include "studio/scene/studio_utils.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Rewrites line breaks, number texts and XML text, cuts and joins texts, and compares or extends
// X3D event names. The small helpers at the top carry the shared work: both line-break conversions
// run through ConvertBreaks, and the event comparisons are built from the prefix and suffix tests.
// Results are mostly built in a local string and stored at the end, so input and output may be the
// same object. Event functions given a null name answer FALSE.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

bool EndsWith(const char* s, const char* suffix) {
  size_t n = std::strlen(s), m = std::strlen(suffix);
  // The length check comes first, because s + n - m would otherwise point before the text.
  return n >= m && std::strcmp(s + n - m, suffix) == 0;
}

// a is b + suffix.
bool IsWithSuffix(const char* a, const char* b, const char* suffix) {
  // A match of the first n characters proves that a is at least that long, so a + n stays inside
  // it.
  size_t n = std::strlen(b);
  return std::strncmp(a, b, n) == 0 && std::strcmp(a + n, suffix) == 0;
}

// a is prefix + b.
bool IsWithPrefix(const char* a, const char* b, const char* prefix) {
  return StartsWith(a, prefix) && std::strcmp(a + std::strlen(prefix), b) == 0;
}

// The output is written only after the loop, since s refers to the input's own text and out may be
// that same string.
void ConvertBreaks(const CString& in, CString& out, const char* lineBreak) {
  std::string result;
  const std::string& s = in.str();
  result.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      // Skipping the LF here makes CR LF count as one break, not two.
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
      result += lineBreak;
    } else if (c == '\n') {
      result += lineBreak;
    } else {
      result += c;
    }
  }
  out = CString(std::move(result));
}

}  // namespace

void JoinLines(const CStringList& list, CString& out, BOOL crlf) {
  CString result;
  bool first = true;
  for (POSITION pos = list.GetHeadPosition(); pos;) {
    // The break goes before every string but the first, so the result has none at its end and an
    // empty list gives an empty text.
    if (!first) result += crlf ? "\r\n" : "\n";
    result += list.GetNext(pos);
    first = false;
  }
  out = result;
}

void SplitLines(CString& text, CStringList& list) {
  list.RemoveAll();
  int start = 0;
  const int n = text.GetLength();
  // The extra step at i == n takes the last line, which needs no line feed after it.
  for (int i = 0; i <= n; ++i) {
    if (i < n && text[i] != '\n') continue;
    CString line = text.Mid(start, i - start);
    // Trimming also removes the CR that a CR LF break leaves at the end of the line.
    line.Trim();
    if (!line.IsEmpty()) list.AddTail(line);
    start = i + 1;
  }
  text.Empty();
}

void ConvertLineBreaks(const CString& in, CString& out) { ConvertBreaks(in, out, "\r\n"); }

void ConvertLineBreaksToLF(const CString& in, CString& out) { ConvertBreaks(in, out, "\n"); }

// The decimal point is not looked at: "1.500" becomes "1.5" and "2.00" becomes "2.".
BOOL StripTrailingZeros(CString& text) {
  int n = text.GetLength();
  while (n > 0 && text[n - 1] == '0') --n;
  if (n == text.GetLength()) return FALSE;
  text.Truncate(n);
  return TRUE;
}

// Every number must carry decimals, because trailing zeros are erased before the scan has seen a
// point. Working from the end keeps the indexes still to be visited valid after an erase.
void TrimNumberText(CString& text) {
  std::string s = text.str();
  // Scanned from the end; atEnd says that the scan is at the end of a number.
  bool atEnd = true;
  for (int i = int(s.size()) - 1; i >= 0; --i) {
    char c = s[size_t(i)];
    if (atEnd) {
      if (i == 0) break;  // the first character is never trimmed
      char left = s[size_t(i - 1)];
      // Erases zeros down to the one right behind the point: "2.000000" is cut to "2.0", which the
      // next branch handles.
      if (c == '0' && left != '.') {
        s.erase(size_t(i), 1);
      } else if (c == '0' && i >= 2 && IsDigit(s[size_t(i - 2)]) &&
                 (size_t(i + 1) == s.size() || s[size_t(i + 1)] == ' ')) {
        s.erase(size_t(i - 1), 2);  // the decimal point and its last zero
        // Two characters went, so this extra step moves past the point; for "2.0" the scan goes on
        // at the '2'.
        --i;
        atEnd = false;
      } else if (c != ' ') {
        atEnd = false;
      }
    } else if (c == '.') {
      // A leading zero before the point goes: "0.5" -> ".5", "-0.5" -> "-.5".
      if (i >= 1 && s[size_t(i - 1)] == '0' && (i == 1 || s[size_t(i - 2)] == ' ' || s[size_t(i - 2)] == '-')) {
        s.erase(size_t(i - 1), 1);
        --i;
      }
    } else if (c == ' ') {
      // A blank means that the next character to the left ends another number.
      atEnd = true;
    }
  }
  // "-0.000000" has been cut to "-0" by now; this applies only when it is the whole text.
  if (s == "-0") s = "0";
  text = CString(std::move(s));
}

CString EscapeXml(const CString& text) {
  CString out = text;
  // The ampersand must come first, or those of the later entities would be escaped again and "<"
  // would end as "&amp;lt;".
  out.Replace("&", "&amp;");
  out.Replace("'", "&apos;");
  out.Replace("<", "&lt;");
  out.Replace(">", "&gt;");
  out.Replace("\r\n", "\n");
  return out;
}

BOOL SplitAtChar(char c, const CString& text, CString& beforeOut, CString& afterOut) {
  int i = text.Find(c);
  // Only the first occurrence counts, and one at index 0 is treated as not found: "=x" is returned
  // whole.
  if (i >= 1) {
    CString before = text.Left(i), after = text.Mid(i + 1);
    beforeOut = before;
    afterOut = after;
    return TRUE;
  }
  CString whole = text;
  beforeOut = whole;
  afterOut.Empty();
  return FALSE;
}

POSITION AddToListOnce(CObList& list, CObject* object) {
  // Find compares pointers, so two distinct objects with equal contents are both kept.
  POSITION pos = list.Find(object);
  return pos ? pos : list.AddTail(object);
}

// With any other mode only equal names match. "set_x" and "x_changed" do not match each other in
// any mode, as one name must be the plain one.
BOOL EventNameMatches(const char* a, const char* b, int mode) {
  if (!a || !b) return FALSE;
  if (std::strcmp(a, b) == 0) return TRUE;
  if ((mode == 0 || mode == 2) && (IsWithSuffix(a, b, "_changed") || IsWithSuffix(b, a, "_changed"))) return TRUE;
  if ((mode == 1 || mode == 2) && (IsWithPrefix(a, b, "set_") || IsWithPrefix(b, a, "set_"))) return TRUE;
  return FALSE;
}

// Works in one direction only: the field "x" has the event "set_x", but "x" is no event of a field
// "set_x".
BOOL IsEventOfField(const char* event, const char* field) {
  if (!event || !field) return FALSE;
  return std::strcmp(event, field) == 0 || IsWithSuffix(event, field, "_changed") ||
         IsWithPrefix(event, field, "set_");
}

BOOL EventNamesRelated(const char* a, const char* b, BOOL exactOnly) {
  if (!a || !b) return FALSE;
  if (std::strcmp(a, b) == 0) return TRUE;
  if (exactOnly) return FALSE;
  // Without exactOnly the result is that of EventNameMatches in mode 2.
  return IsWithPrefix(b, a, "set_") || IsWithSuffix(b, a, "_changed") || IsWithPrefix(a, b, "set_") ||
         IsWithSuffix(a, b, "_changed");
}

// A second call with the same direction finds the affix and leaves the name alone. Directions
// other than 0 and 1 change nothing.
BOOL AddEventAffix(CString& name, int direction, const char* accessTypeName) {
  if (direction < 0 || !accessTypeName || std::strcmp(accessTypeName, "inputOutput") != 0) return FALSE;
  if (direction == 0) {
    if (EndsWith(name, "_changed")) return FALSE;
    name += "_changed";
    return TRUE;
  }
  if (direction == 1) {
    if (StartsWith(name, "set_")) return FALSE;
    name = "set_" + name;
    return TRUE;
  }
  return FALSE;
}
