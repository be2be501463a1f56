// Clocks from the monotonic clock.
#include "platform/win/timing.h"

#include <chrono>

namespace {

// The tick functions and the performance counter all read one steady clock, so setting the
// system's time of day does not move them.
long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Unsigned subtraction of two ticks stays right across one wrap: 5 minus 4294967290 gives 11 ms.
DWORD GetTickCount() { return static_cast<DWORD>(static_cast<unsigned long long>(NowNs() / 1000000)); }

DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
  if (!lpPerformanceCount) return FALSE;
  lpPerformanceCount->QuadPart = NowNs();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
  if (!lpFrequency) return FALSE;
  lpFrequency->QuadPart = 1000000000LL;
  return TRUE;
}
