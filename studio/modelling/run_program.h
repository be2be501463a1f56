// The one function through which the studio starts outside programs (the
// KML converter, the VRML 1.0 converter, the multi-format converter and the
// previewer). The program and its arguments go as a vector, never through a
// shell, so a blank or quote in a file name is only part of that name.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/wintypes.h"

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

// The longest wait for a program that is waited for, in milliseconds.
constexpr DWORD kRunProgramWaitMs = 1000000;

// Starts commandLine[0] (a path) with the rest as its arguments, in
// `workingFolder` (null or empty: the studio's own). Without `noWait` waits
// up to kRunProgramWaitMs; a program still running then keeps running.
// `showWindow` has no meaning for the console programs started here.
// FALSE when the program could not be started. `exitCode`, when given,
// receives the program's exit status, or STILL_ACTIVE when it was not
// waited for or still runs.
// The wait of the waited launches from now on (kRunProgramWaitMs unless
// changed); tests shorten it.
void SetRunProgramWait(DWORD milliseconds);
BOOL RunProgram(const std::vector<std::string>& commandLine, LPCTSTR workingFolder, BOOL noWait, BOOL showWindow,
                DWORD* exitCode = nullptr);
