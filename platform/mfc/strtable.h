// Stands in for the string-table resources (LoadString): the tables are plain
// text files in studio/res and engine/res, read without Qt.
//
// File format, one entry a line:
//     <number> <text>
// The number is decimal (or hexadecimal with 0x); exactly one blank or tab
// separates it from the text, which runs to the end of the line and may use
// the C escapes \n \r \t \a \b \f \v \\ \" \' \xHH and \ooo (so leading
// blanks are kept and a line break is written \n). Empty lines and lines
// whose first character is '#' are skipped. A later entry with the same
// number replaces the earlier one.
#pragma once

#include <functional>

#include "platform/mfc/cstring.h"

// Reads a string-table file and merges its entries into the program's table.
// False when the file cannot be read; a malformed line is skipped (reported
// on stderr with its line number) and counted in *pBadLines when given.
BOOL AfxLoadStringTable(LPCTSTR lpszPath, int* pBadLines = nullptr);
// The same for text in memory; returns the number of entries taken.
int AfxParseStringTable(const char* text, size_t length, int* pBadLines = nullptr);
void AfxSetStringTableEntry(UINT nID, LPCTSTR lpszText);
void AfxClearStringTable();

// Every string look-up of the program (CString::LoadString, AfxLoadString,
// LoadString) goes through one hook; by default it reads the loaded table.
// Tests or a resource layer may install their own; an empty function restores
// the default. Returns the previous hook.
using AfxStringLookup = std::function<BOOL(UINT nID, CString& rText)>;
AfxStringLookup AfxSetStringLookup(AfxStringLookup lookup);
BOOL AfxLookUpString(UINT nID, CString& rText);
// The default look-up in the loaded table, for hooks that add to it.
BOOL AfxLookUpStringInTable(UINT nID, CString& rText);

// Copies entry nIDS into the buffer (truncated to nMaxBuf - 1 characters,
// always terminated); the number of characters copied, 0 when absent.
int AfxLoadString(UINT nIDS, LPTSTR lpszBuf, UINT nMaxBuf = 256);
// The Win32 form; the module handle is ignored (one table per program).
int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int LoadString(HINSTANCE hInstance, UINT uID, LPTSTR lpBuffer, int cchBufferMax);
