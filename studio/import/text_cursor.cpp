#include "studio/import/text_cursor.h"

#include <cstdlib>

#include "platform/mfc/cnumbers.h"

namespace {

const char kUnexpectedEnd[] = "Unexpected End of File";
const char kInvalidQuote[] = "Invalid double quote parameter";

bool IsBracket(char c) { return c == '{' || c == '[' || c == '}' || c == ']'; }

[[noreturn]] void Fail(const char* message) { throw CImportError(message, 0); }

}  // namespace

// Bytes of 0x80 and above belong to UTF-8 sequences: name characters.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) < 33 || c == ','; }

void SkipToken(char*& cursor) {
  while (*cursor && !IsSeparator(*cursor) && !IsBracket(*cursor)) ++cursor;
}

void SkipSeparatorsChecked(char*& cursor, bool endAllowed) {
  while (*cursor && IsSeparator(*cursor)) ++cursor;
  if (!endAllowed && *cursor == '\0') Fail(kUnexpectedEnd);
}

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
  if (*p == '\0') Fail(kUnexpectedEnd);
  return name;
}

CString ReadQuotedString(char*& cursor) {
  if (*cursor != '"') Fail(kInvalidQuote);
  ++cursor;
  char* start = cursor;
  char previous = ' ';
  while (*cursor) {
    if (*cursor == '"' && previous != '\\') break;
    previous = *cursor;
    ++cursor;
  }
  CString value(start, static_cast<int>(cursor - start));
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
  if (*cursor != '[') Fail(kInvalidQuote);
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
    if (*cursor != '"' && *cursor != ']') Fail(kInvalidQuote);
  }
  ++cursor;
  SkipSeparatorsChecked(cursor, false);
  return result;
}

void ReadDoubles(int count, double* destination, char*& cursor) {
  for (int i = 0; i < count; ++i) {
    if (destination && *cursor) {
      char* start = cursor;
      SkipToken(cursor);
      if (*cursor) {
        // Convert the token alone: mark its end for the conversion.
        char saved = *cursor;
        *cursor = '\0';
        destination[i] = AfxAtoF(start);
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
