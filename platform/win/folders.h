// Stands in for the Win32 module-path function (GetModuleFileNameA) and gives
// the installation folder: the folder of the running program, in which it
// finds its support folders ("stf", "doc", ...).
#pragma once

#include "platform/mfc/wintypes.h"

#include <string>

// The full path of a module: nullptr for the running program, or a handle from
// ZorvModuleOf. Copies at most nSize - 1 characters and a terminating zero;
// returns the length copied, or nSize with ERROR_INSUFFICIENT_BUFFER when the
// path was cut, or 0 on failure.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
inline constexpr auto& GetModuleFileName = GetModuleFileNameA;

// The handle of the program or shared library that holds an address (for
// example a function of the library itself); nullptr when none does.
HMODULE ZorvModuleOf(const void* address);

// The absolute path of the running program (from /proc/self/exe).
std::string ZorvProgramPath();

// The absolute path of the module that holds the address, and whether that
// module is the running program; empty when no module holds it.
std::string ZorvModulePathOf(const void* address, bool* isProgram = nullptr);

// The folder of the running program, ending in '/'.
std::string ZorvInstallFolder();
