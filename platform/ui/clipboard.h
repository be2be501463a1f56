// Stands in for the Windows clipboard and the movable global memory that
// carries its data: text (CF_TEXT, UTF-8 here) goes to the desktop's
// clipboard; formats registered by name travel as private data of the
// program (a MIME type of its own), so other programs never mistake them for
// text.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/mfc/wintypes.h"

using HGLOBAL = HANDLE;

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define CF_TEXT 1

// Global memory blocks: null when the size cannot be had.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
SIZE_T GlobalSize(HGLOBAL hMem);
// Null on success, the handle when it is not a block.
HGLOBAL GlobalFree(HGLOBAL hMem);

// The clipboard is opened by one window at a time (FALSE while open).
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Puts a block on the clipboard (it then belongs to the clipboard); the
// handle, or null when the clipboard is not open or the format is unknown.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// The clipboard's block for a format (owned by the clipboard, valid until it
// is closed), or null.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
// A format id (0xC000 and above) for a name; the same name gives the same id.
UINT RegisterClipboardFormat(LPCTSTR lpszFormat);
