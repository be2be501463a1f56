// Stands in for the Win32 version resource and its readers (winver.h:
// GetFileVersionInfoSizeA, GetFileVersionInfoA, VerQueryValueA).
//
// Each program and library carries a version record instead of a resource:
// one of its source files says
//
//   ZORV_VERSION_RECORD("Zorv Studio", "Zorv Studio 3-D world editor", "ZorvStudio20", "ZorvStudio20");
//
// (product name, file description, internal name, original file name). The
// company name, copyright and the four version numbers (the project's version,
// 2.0.0.1) are set when zorv_win is built. The record is registered under the
// module's own path when the module is loaded, and GetFileVersionInfoA on
// that path gives it. VerQueryValueA answers "\" (a VS_FIXEDFILEINFO),
// "\VarFileInfo\Translation" (one entry: language 0x0409, code page 0x04B0)
// and "\StringFileInfo\040904b0\<name>" for CompanyName, FileDescription,
// FileVersion, InternalName, LegalCopyright, OriginalFilename, ProductName and
// ProductVersion; names compare without regard to case, as on Windows.
// Records live in the process: a library linked into a program shares the
// program's table of records; a library opened later with dlopen and not
// linked by the program finds only its own record.
#pragma once

#include "platform/mfc/wintypes.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

#define VS_FFI_SIGNATURE 0xFEEF04BDL
#define VS_FFI_STRUCVERSION 0x00010000L
#define VS_FFI_FILEFLAGSMASK 0x0000003FL
#define VOS_UNKNOWN 0x00000000L
#define VFT_UNKNOWN 0x00000000L
#define VFT_APP 0x00000001L
#define VFT_DLL 0x00000002L

// The size of a file's version information, or 0 (ERROR_FILE_NOT_FOUND for a
// missing file, ERROR_RESOURCE_TYPE_NOT_FOUND for a file without a record).
// *lpdwHandle, when given, is set to 0.
DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
// Copies the version information into lpData; fails when dwLen is smaller
// than the size that GetFileVersionInfoSizeA gives.
BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// Points *lplpBuffer into the block: *puLen is the size in bytes for "\" and
// the translation table, and the length in characters with the terminating
// zero for strings. FALSE when the block has no such entry.
BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

inline constexpr auto& GetFileVersionInfoSize = GetFileVersionInfoSizeA;
inline constexpr auto& GetFileVersionInfo = GetFileVersionInfoA;
inline constexpr auto& VerQueryValue = VerQueryValueA;

// The strings that differ between the modules.
struct ZorvVersionStrings {
  const char* productName;
  const char* fileDescription;
  const char* internalName;
  const char* originalFilename;
};

// Registers the version record of the module that holds addressInModule;
// false when that module has one already or cannot be found.
bool ZorvRegisterVersionRecord(const ZorvVersionStrings& strings, const void* addressInModule);

#define ZORV_VERSION_RECORD(productName, fileDescription, internalName, originalFilename)     \
  namespace {                                                                                 \
  [[maybe_unused]] const bool zorvVersionRecordRegistered = ZorvRegisterVersionRecord(         \
      ZorvVersionStrings{productName, fileDescription, internalName, originalFilename},       \
      &zorvVersionRecordRegistered);                                                          \
  }
