// Stands in for the Win32 process functions (CreateProcessA with its process
// information, WaitForSingleObject on a process, GetExitCodeProcess,
// TerminateProcess) over posix_spawn and waitpid. A program is always
// started with an argument vector, never through a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/mfc/wintypes.h"
#include "platform/win/handles.h"

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259
#endif

// A started program. Its exit status is collected by the first wait that
// sees it end; the object must not be copied while the program runs.
struct ZorvProcess {
  pid_t pid = -1;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;  // the exit status, or 128 + signal number
};

struct ZorvProcessOptions {
  std::string workingFolder;  // empty: the current folder
  // Standard input comes from /dev/null, so the program never waits on a
  // person or on its parent's input.
  bool nullInput = true;
};

// Starts `program` (a path; not searched in PATH) with arguments[0] as its
// name and the rest as its arguments; standard output and error are
// inherited. FALSE when the program cannot be started (not found, not
// executable, no such working folder).
BOOL ZorvCreateProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const ZorvProcessOptions& options, ZorvProcess* process);

// Waits up to `milliseconds` (INFINITE for no limit) for the program to end:
// WAIT_OBJECT_0 when it has ended, WAIT_TIMEOUT when it still runs,
// WAIT_FAILED for a process that was never started.
DWORD ZorvWaitForProcess(ZorvProcess& process, DWORD milliseconds);

// STILL_ACTIVE while the program runs; FALSE for a process never started.
BOOL ZorvGetExitCodeProcess(ZorvProcess& process, DWORD* exitCode);

// Kills a running program and collects it; its exit code becomes `exitCode`.
BOOL ZorvTerminateProcess(ZorvProcess& process, UINT exitCode);
