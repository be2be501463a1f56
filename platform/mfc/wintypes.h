// Stands in for the Win32 base types and macros (windef.h/winnt.h): the value
// types keep Windows' sizes on 64-bit Linux (LONG and DWORD are 32 bits).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using INT = int;
using UINT = unsigned int;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using BOOL = int;
using BOOLEAN = BYTE;
using FLOAT = float;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using DWORDLONG = std::uint64_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using HRESULT = LONG;
using COLORREF = DWORD;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using TCHAR = char;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPLONG = LONG*;
using LPWORD = WORD*;
using LPBOOL = BOOL*;

// Registry values and stored records depend on these widths. A plain long would be 8 bytes on
// 64-bit Linux, and GetProfileInt would then ask for the wrong size.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(WORD) == 2 && sizeof(BYTE) == 1);

#ifndef TRUE
// BOOL is an int, so any nonzero value counts as true; test it directly instead of comparing it
// with TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif

#ifndef _T
// TCHAR is char here, so literals stay narrow and no L prefix is added.
#define _T(x) x
#endif
#ifndef TEXT
#define TEXT(x) x
#endif

// The first argument is the low half: MAKEWORD(0x34, 0x12) gives 0x1234, and MAKELONG(0x5678,
// 0x1234) gives 0x12345678.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// The mask after the shift removes sign extension, so HIWORD of a LONG holding -1 is 0xFFFF.
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))

// Colours packed as 0x00BBGGRR.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
// Red is the lowest byte: RGB(1, 2, 3) is 0x00030201, from which the three macros return 1, 2 and
// 3.
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))

#define S_OK ((HRESULT)0L)
#define S_FALSE ((HRESULT)1L)
// The literal is positive as a 64-bit long; the cast to the 32-bit HRESULT makes it negative,
// which is what FAILED tests.
#define E_FAIL ((HRESULT)0x80004005L)
#define E_OUTOFMEMORY ((HRESULT)0x8007000EL)
#define E_INVALIDARG ((HRESULT)0x80070057L)
#define E_NOTIMPL ((HRESULT)0x80004001L)
#define E_POINTER ((HRESULT)0x80004003L)
#define E_ABORT ((HRESULT)0x80004004L)
// Tests only the sign, so S_FALSE counts as success too. Compare with S_OK where the difference
// matters.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define MAX_PATH 260
#define INFINITE 0xFFFFFFFF

// Opaque handles. Each is a distinct pointer type, as in the Windows headers.
#define ZORV_DECLARE_HANDLE(name) struct name##__ { int unused; }; using name = name##__*
// Mixing two of these types fails to compile. HANDLE, being void*, accepts them all, but going
// back needs a cast.
ZORV_DECLARE_HANDLE(HWND);
ZORV_DECLARE_HANDLE(HINSTANCE);
ZORV_DECLARE_HANDLE(HKEY);
ZORV_DECLARE_HANDLE(HMENU);
ZORV_DECLARE_HANDLE(HICON);
ZORV_DECLARE_HANDLE(HBITMAP);
ZORV_DECLARE_HANDLE(HCURSOR);
ZORV_DECLARE_HANDLE(HDC);
ZORV_DECLARE_HANDLE(HGLRC);
ZORV_DECLARE_HANDLE(HFONT);
ZORV_DECLARE_HANDLE(HBRUSH);
ZORV_DECLARE_HANDLE(HPEN);
using HMODULE = HINSTANCE;
using HANDLE = void*;
// All bits set, not null, so a null check does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

struct POINT { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
using LPPOINT = POINT*;
using LPSIZE = SIZE*;
using LPRECT = RECT*;
using LPCRECT = const RECT*;

// Value types of the kernel and registry services (platform/win).
using PUINT = UINT*;
using LPHANDLE = HANDLE*;
// The 64-bit value is high * 2^32 + low. Combine the halves by arithmetic, since the struct is
// only aligned to 4 bytes.
struct FILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; };
using PFILETIME = FILETIME*;
using LPFILETIME = FILETIME*;
struct SECURITY_ATTRIBUTES { DWORD nLength; LPVOID lpSecurityDescriptor; BOOL bInheritHandle; };
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
// LowPart comes first, which matches QuadPart on a little-endian machine: LowPart 1 and HighPart 2
// read as 0x200000001.
union LARGE_INTEGER {
  struct { DWORD LowPart; LONG HighPart; } u;
  LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

// The logical font record of the graphics interface (ANSI form), as the font
// dialog fills it and as world files store it: 60 bytes, no padding.
#define LF_FACESIZE 32
// Five LONGs take 20 bytes, eight BYTEs take 8 and the face name 32, which makes 60. Adding,
// reordering or widening a field would break the reading of stored records.
struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  // Room for 31 characters and the terminator.
  char lfFaceName[LF_FACESIZE];
};
static_assert(sizeof(LOGFONTA) == 60, "LOGFONTA keeps its Windows size");
using LOGFONT = LOGFONTA;
using LPLOGFONTA = LOGFONTA*;
using LPLOGFONT = LOGFONT*;
