// Outside programs started by the studio.
#include "studio/modelling/run_program.h"

#include "platform/win/process.h"

namespace {

DWORD g_runProgramWait = kRunProgramWaitMs;

}  // namespace

void SetRunProgramWait(DWORD milliseconds) { g_runProgramWait = milliseconds; }

BOOL RunProgram(const std::vector<std::string>& commandLine, LPCTSTR workingFolder, BOOL noWait, BOOL /*showWindow*/,
                DWORD* exitCode) {
  // Set before the first check, so a caller that gets FALSE, or did not wait, reads STILL_ACTIVE
  // and not a leftover value.
  if (exitCode) *exitCode = STILL_ACTIVE;
  if (commandLine.empty() || commandLine[0].empty()) return FALSE;
  ZorvProcessOptions options;
  if (workingFolder) options.workingFolder = workingFolder;
  ZorvProcess process;
  if (!ZorvCreateProcess(commandLine[0], commandLine, options, &process)) return FALSE;
  if (noWait) return TRUE;
  // Running out of time is no failure: the program did start, so TRUE is returned and exitCode
  // keeps STILL_ACTIVE.
  if (ZorvWaitForProcess(process, g_runProgramWait) == WAIT_OBJECT_0 && exitCode)
    ZorvGetExitCodeProcess(process, exitCode);
  return TRUE;
}
