// Stands in for the Win32 handle and wait functions (CloseHandle,
// WaitForSingleObject, WaitForMultipleObjects) for the events of sync.h and
// the threads of threads.h. A thread's handle is signalled when it ends.
#pragma once

#include "platform/mfc/wintypes.h"
#include "platform/win/winerror.h"

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFF
#define MAXIMUM_WAIT_OBJECTS 64

// Closing is safe at any time: the object lives on while a wait or the thread
// itself still uses it; closing an unknown or closed handle gives FALSE
// (ERROR_INVALID_HANDLE).
BOOL CloseHandle(HANDLE hObject);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
// Waits for one (WAIT_OBJECT_0 + index of the first signalled) or all of at
// most MAXIMUM_WAIT_OBJECTS handles.
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);
