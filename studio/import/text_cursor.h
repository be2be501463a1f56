// Cursor primitives of the classic-encoding reader: the text is one writable,
// NUL-terminated buffer and a cursor is a pointer into it that each primitive
// takes by reference and leaves on the first byte it did not consume.
#pragma once

#include "platform/mfc/coblist.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/exception.h"

// The failure of the studio's scene readers: a message, a code and a second
// integer. Raised as an exception; the import driver shows and frees it.
class CImportError : public CException {
 public:
  CImportError(const char* message, int code) : m_strMessage(message), m_nCode(code) {}
  const char* what() const noexcept override { return m_strMessage.GetString(); }

  CString m_strMessage;
  int m_nCode = 0;
  int m_nExtra = 0;
};

// A separator: a byte below 33 (blanks and control characters) or ','; bytes
// of 0x80 and above are name characters (UTF-8). Inline: the readers test
// every byte of the text with it.
inline bool IsSeparator(char c) { return static_cast<unsigned char>(c) < 33 || c == ','; }
// Advances to the first separator, bracket or the end.
void SkipToken(char*& cursor);
// Advances over separators; when the end is not allowed and the text has
// ended, raises "Unexpected End of File".
// Raises "Unexpected End of File".
[[noreturn]] void FailUnexpectedEnd();
inline void SkipSeparatorsChecked(char*& cursor, bool endAllowed) {
  // Inline: it runs after nearly every token, mostly over a single space.
  while (*cursor && IsSeparator(*cursor)) ++cursor;
  if (!endAllowed && *cursor == '\0') FailUnexpectedEnd();
}
// SkipToken, then SkipSeparatorsChecked.
void NextToken(char*& cursor, bool endAllowed);
// When the byte under the cursor is c: steps over it, skips separators (end
// not allowed) and returns 1; else returns 0 and the cursor stays.
int ConsumeChar(char c, char*& cursor);
// The token under the cursor (empty on a bracket); then skips separators and
// fails when nothing follows.
CString ReadName(char*& cursor);
// ReadName on a copy of the pointer: the cursor does not move.
CString PeekName(const char* text);
// PeekName's check alone: raises "Unexpected End of File" when only a name
// and separators are left, without making the name.
void CheckNameAhead(const char* text);
// The content of one double-quoted string; \" and \\ are decoded.
CString ReadQuotedString(char*& cursor);
// An SFString or MFString value: with the join flag all strings each followed
// by CR LF; else with a list the strings go to the list; else the first string.
CString ReadMFString(char*& cursor, bool join, CStringList* list);
// Reads count numbers into the destination (or skips count tokens without one).
void ReadDoubles(int count, double* destination, char*& cursor);
// The number of a token that ends (with a zero) at `end`, as the C library's
// strtod reads it in the C locale: a plain decimal token is converted
// directly, any other through strtod.
double ReadNumberToken(const char* start, const char* end);
