#include "studio/import/text_cursor.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/mfc/cnumbers.h"

namespace {

const char kUnexpectedEnd[] = "Unexpected End of File";
const char kInvalidQuote[] = "Invalid double quote parameter";

bool IsBracket(char c) { return c == '{' || c == '[' || c == '}' || c == ']'; }

[[noreturn]] void FailCursor(const char* message) { throw CImportError(message, 0); }

}  // namespace

void SkipToken(char*& cursor) {
  while (*cursor && !IsSeparator(*cursor) && !IsBracket(*cursor)) ++cursor;
}

void FailUnexpectedEnd() { FailCursor(kUnexpectedEnd); }

void NextToken(char*& cursor, bool endAllowed) {
  SkipToken(cursor);
  SkipSeparatorsChecked(cursor, endAllowed);
}

int ConsumeChar(char c, char*& cursor) {
  if (*cursor != c || c == '\0') return 0;
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  return 1;
}

CString ReadName(char*& cursor) {
  char* start = cursor;
  SkipToken(cursor);
  CString name(start, static_cast<int>(cursor - start));
  SkipSeparatorsChecked(cursor, false);
  return name;
}

CString PeekName(const char* text) {
  const char* p = text;
  while (*p && !IsSeparator(*p) && !IsBracket(*p)) ++p;
  CString name(text, static_cast<int>(p - text));
  while (*p && IsSeparator(*p)) ++p;
  if (*p == '\0') FailCursor(kUnexpectedEnd);
  return name;
}

void CheckNameAhead(const char* text) {
  const char* p = text;
  while (*p && !IsSeparator(*p) && !IsBracket(*p)) ++p;
  while (*p && IsSeparator(*p)) ++p;
  if (*p == '\0') FailCursor(kUnexpectedEnd);
}

CString ReadQuotedString(char*& cursor) {
  if (*cursor != '"') FailCursor(kInvalidQuote);
  ++cursor;
  // \" and \\ are decoded, so a value ending in a backslash keeps its
  // closing quote (the exporter writes both escapes).
  CString value;
  while (*cursor && *cursor != '"') {
    if (*cursor == '\\' && (cursor[1] == '"' || cursor[1] == '\\')) ++cursor;
    value += *cursor;
    ++cursor;
  }
  if (*cursor == '"') ++cursor;
  SkipSeparatorsChecked(cursor, true);
  return value;
}

CString ReadMFString(char*& cursor, bool join, CStringList* list) {
  CString result;
  if (*cursor == '"') {
    CString s = ReadQuotedString(cursor);
    if (list) {
      list->AddTail(s);
      return CString();
    }
    return s;
  }
  if (*cursor != '[') FailCursor(kInvalidQuote);
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  while (*cursor != ']') {
    CString s = ReadQuotedString(cursor);
    if (join) {
      result += s;
      result += "\r\n";
    } else if (list) {
      list->AddTail(s);
    } else if (result.IsEmpty()) {
      result = s;
    }
    if (*cursor != '"' && *cursor != ']') FailCursor(kInvalidQuote);
  }
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  return result;
}

namespace {

// Plain decimals ("-12.345", "0.5", "7") with at most 15 significant digits
// and at most 22 digits after the point: the digits as an integer and the
// power of ten are both exact doubles, so one correctly rounded division
// gives the same number as a full conversion. Reads from p up to end (or,
// with no end, up to the first character that is neither a digit nor the
// point) and returns where it stopped, or null when the digits there are
// not a plain decimal of that size.
const char* ScanPlainDecimal(const char* p, const char* end, double& value) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  auto isDigit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  std::uint64_t digits = 0;
  // Leading zeros are not significant; the digits after them are, up to
  // the point and past it.
  const char* first = p;
  while (p != end && *p == '0') ++p;
  const char* wholeDigits = p;
  while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t significant = p - wholeDigits;
  bool anyDigit = p != first;
  std::ptrdiff_t decimals = 0;
  if (p != end && *p == '.') {
    const char* fraction = ++p;
    if (significant == 0)
      while (p != end && *p == '0') ++p;
    const char* fractionDigits = p;
    while (p != end && isDigit(*p)) digits = digits * 10 + static_cast<unsigned>(*p++ - '0');
    significant += p - fractionDigits;
    decimals = p - fraction;
    anyDigit = anyDigit || p != fraction;
  }
  // Too many digits may have wrapped the integer: such tokens are refused.
  if (!anyDigit || significant > 15 || decimals > 22) return nullptr;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[decimals];
  value = negative ? -magnitude : magnitude;
  return p;
}

}  // namespace

double ReadNumberToken(const char* start, const char* end) {
  if (double plain; ScanPlainDecimal(start, end, plain) == end) return plain;
  // Both conversions round correctly, so a token that the direct one takes
  // whole gives the same number; others (a '+', hexadecimal, a value out of
  // range, trailing text) go to strtod.
  double value = 0;
  auto [stop, error] = std::from_chars(start, end, value);
  if (error == std::errc() && stop == end) return value;
  return AfxAtoF(start);
}

void ReadDoubles(int count, double* destination, char*& cursor) {
  for (int i = 0; i < count; ++i) {
    if (destination && *cursor) {
      char* start = cursor;
      // A plain decimal followed by a separator or bracket is the whole
      // token: read it in the one pass. Anything else (including a token
      // that runs to the end) takes the general way below.
      double plain;
      if (const char* stop = ScanPlainDecimal(start, nullptr, plain);
          stop && *stop && (IsSeparator(*stop) || IsBracket(*stop))) {
        destination[i] = plain;
        cursor = start + (stop - start);
        SkipSeparatorsChecked(cursor, false);
        continue;
      }
      SkipToken(cursor);
      if (*cursor) {
        // Convert the token alone: mark its end for the conversion.
        char saved = *cursor;
        *cursor = '\0';
        destination[i] = ReadNumberToken(start, cursor);
        // Non-finite values (1e400) read as 0.
        if (!std::isfinite(destination[i])) destination[i] = 0;
        *cursor = saved;
        SkipSeparatorsChecked(cursor, false);
      } else {
        destination[i] = 0;
      }
    } else {
      NextToken(cursor, false);
    }
  }
}
