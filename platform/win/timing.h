// Stands in for the Win32 clocks: GetTickCount and timeGetTime (milliseconds,
// wrapping at 2^32) and the performance counter, all from the monotonic clock.
#pragma once

#include "platform/mfc/wintypes.h"

DWORD GetTickCount();
DWORD timeGetTime();
// Counts nanoseconds: the frequency is 1,000,000,000.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
