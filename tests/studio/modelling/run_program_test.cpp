// The outside-program launcher: a program that does not exist fails at once;
// a waited launch that outlives the wait reports success while the program
// goes on running.
#include <gtest/gtest.h>

#include <chrono>

#include "studio/modelling/run_program.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(RunProgram, AMissingProgramFailsAtOnce) {
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(RunProgram({"/nonexistent/zorv-no-such-program", "x"}, nullptr, FALSE, FALSE));
  EXPECT_FALSE(RunProgram({}, nullptr, FALSE, FALSE));
  EXPECT_LT(SecondsSince(start), 2.0);
}

TEST(RunProgram, AWaitThatTimesOutCountsAsSuccessAndTheProgramRunsOn) {
  SetRunProgramWait(200);
  DWORD code = 0;
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(RunProgram({"/bin/sleep", "3"}, "/tmp", FALSE, FALSE, &code));
  const double waited = SecondsSince(start);
  EXPECT_GE(waited, 0.15);
  EXPECT_LT(waited, 2.5);
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // A program that ends within the wait gives its exit status.
  SetRunProgramWait(10000);
  EXPECT_TRUE(RunProgram({"/bin/sh", "-c", "exit 3"}, nullptr, FALSE, FALSE, &code));
  EXPECT_EQ(code, 3u);
  SetRunProgramWait(kRunProgramWaitMs);
}

}  // namespace
