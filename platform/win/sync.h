// Stands in for the Win32 critical sections and events (synchapi.h) over the
// C++ standard library.
#pragma once

#include "platform/mfc/wintypes.h"
#include "platform/win/handles.h"

// A re-entrant lock: the thread that holds it may enter it again, and leaves
// it as often as it entered. The storage holds a std::recursive_mutex.
struct CRITICAL_SECTION {
  alignas(8) unsigned char zorvStorage[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// An event, manual-reset (stays signalled until ResetEvent) or auto-reset
// (one wait takes the signal). Events are private to the process: a name is
// accepted and not used.
HANDLE CreateEventA(const SECURITY_ATTRIBUTES* lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
inline constexpr auto& CreateEvent = CreateEventA;
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);
