/*
 * Starts real programs of the system and checks what the process functions report about them. A
 * test creates a process, waits for it with a time limit and then asks for its exit code, which is
 * final only once the program has ended. The shell scripts do their checks themselves and report
 * success through a chosen exit code.
 */
#include "platform/win/process.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(ZorvProcess, StartsWithAnArgumentVectorAndReportsTheExitCode) {
  ZorvProcess process;
  // The argument reaches the program as one word: no shell splits or expands it.
  ASSERT_TRUE(ZorvCreateProcess("/bin/sh", {"sh", "-c", "test \"$1\" = 'a b;*' && exit 7", "sh", "a b;*"}, {},
                                &process));
  EXPECT_EQ(ZorvWaitForProcess(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ASSERT_TRUE(ZorvGetExitCodeProcess(process, &code));
  // 7 means that the script found $1 whole; a word split or expanded on the way would give the 1
  // of the failed test.
  EXPECT_EQ(code, 7u);
}

TEST(ZorvProcess, BoundedWaitTimesOutAndTerminateEndsTheProgram) {
  ZorvProcess process;
  ASSERT_TRUE(ZorvCreateProcess("/bin/sleep", {"sleep", "30"}, {}, &process));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ZorvWaitForProcess(process, 100), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  DWORD code = 0;
  ASSERT_TRUE(ZorvGetExitCodeProcess(process, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_TRUE(ZorvTerminateProcess(process, 9));
  ASSERT_TRUE(ZorvGetExitCodeProcess(process, &code));
  // Asked without another wait, so the code must be in place when ZorvTerminateProcess returns.
  EXPECT_EQ(code, 9u);
}

TEST(ZorvProcess, StandardInputIsEmptyAndTheWorkingFolderApplies) {
  ZorvProcess process;
  ZorvProcessOptions options;
  options.workingFolder = "/";
  // `read` fails at once on an empty input instead of waiting.
  ASSERT_TRUE(ZorvCreateProcess("/bin/sh", {"sh", "-c", "read x; test $? -ne 0 && test \"$(pwd)\" = / && exit 3"},
                                options, &process));
  EXPECT_EQ(ZorvWaitForProcess(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ZorvGetExitCodeProcess(process, &code);
  EXPECT_EQ(code, 3u);
}

TEST(ZorvProcess, AMissingProgramIsNotStarted) {
  ZorvProcess process;
  EXPECT_FALSE(ZorvCreateProcess("/nonexistent/program", {"program"}, {}, &process));
  EXPECT_EQ(ZorvWaitForProcess(process, 0), static_cast<DWORD>(WAIT_FAILED));
  ZorvProcessOptions options;
  options.workingFolder = "/nonexistent/folder";
  // /bin/true can run, so the folder alone causes the failure.
  EXPECT_FALSE(ZorvCreateProcess("/bin/true", {"true"}, options, &process));
}
