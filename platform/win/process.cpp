/*
 * Starts programs with posix_spawn and follows each one through its ZorvProcess record. Creation
 * fills in the pid, and the wait, query and terminate calls all go through Reap, which collects
 * the exit status once and stores it in the record. Those calls change the record without a lock,
 * so threads sharing one must take turns.
 */
#include "platform/win/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace {

// Collects the program when it has ended; true when it has.
bool Reap(ZorvProcess& process, bool block) {
  // Once collected, the pid may be given to another process, so it must not be waited for again.
  if (process.ended) return true;
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(process.pid, &status, block ? 0 : WNOHANG);
  } while (got < 0 && errno == EINTR);
  // Possible only with WNOHANG: the program still runs and the record stays unchanged.
  if (got == 0) return false;
  // Set before the status is decoded, since a failed waitpid also ends the tracking. A program
  // killed by signal 9 gets the code 128 + 9 = 137.
  process.ended = true;
  if (got < 0)
    process.exitCode = 1;  // collected elsewhere: it has ended, its code is lost
  else if (WIFEXITED(status))
    process.exitCode = static_cast<DWORD>(WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    process.exitCode = static_cast<DWORD>(128 + WTERMSIG(status));
  else
    process.exitCode = 1;
  return true;
}

}  // namespace

BOOL ZorvCreateProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const ZorvProcessOptions& options, ZorvProcess* process) {
  if (!process || program.empty()) return FALSE;
  *process = ZorvProcess();
  // The record has just been reset, so a failure from here on leaves pid at -1, which the other
  // calls refuse.
  if (::access(program.c_str(), X_OK) != 0) return FALSE;
  if (!options.workingFolder.empty() && ::access(options.workingFolder.c_str(), X_OK) != 0) return FALSE;

  // Holds pointers into the caller's strings, not copies; they need to last only until posix_spawn
  // returns.
  std::vector<char*> argv;
  if (arguments.empty()) argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  // The system finds the end of the arguments by this null pointer.
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.nullInput) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 29))
  if (!options.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
#else
  // Without a way to change the child's folder, the program is not started
  // in the wrong one.
  if (!options.workingFolder.empty()) {
    posix_spawn_file_actions_destroy(&actions);
    return FALSE;
  }
#endif
  pid_t pid = -1;
  int result = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return FALSE;
  // A program that starts but cannot be run ends with exit code 127.
  process->pid = pid;
  return TRUE;
}

DWORD ZorvWaitForProcess(ZorvProcess& process, DWORD milliseconds) {
  if (process.pid <= 0) return WAIT_FAILED;
  if (milliseconds == INFINITE) {
    Reap(process, true);
    return WAIT_OBJECT_0;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // The pause doubles from 0.2 ms until it reaches 20 ms or more, thus 0.2, 0.4 and so on to 12.8
  // and 25.6 ms. Short programs are noticed quickly and long ones cost few wake-ups.
  auto pause = std::chrono::microseconds(200);
  while (!Reap(process, false)) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return WAIT_TIMEOUT;
    // Cut to the time left, so the last sleep does not run past the deadline by a whole pause.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    if (pause < std::chrono::milliseconds(20)) pause *= 2;
  }
  return WAIT_OBJECT_0;
}

BOOL ZorvGetExitCodeProcess(ZorvProcess& process, DWORD* exitCode) {
  if (process.pid <= 0 || !exitCode) return FALSE;
  // Polls first, so a program that ended without any wait still reports its real code.
  Reap(process, false);
  *exitCode = process.exitCode;
  return TRUE;
}

BOOL ZorvTerminateProcess(ZorvProcess& process, UINT exitCode) {
  if (process.pid <= 0) return FALSE;
  if (process.ended) return FALSE;
  ::kill(process.pid, SIGKILL);
  // Blocking is acceptable because SIGKILL cannot be caught or ignored. The 137 this stores is
  // then replaced by the caller's code.
  Reap(process, true);
  process.exitCode = exitCode;
  return TRUE;
}
