// Stands in for the Win32 thread functions (processthreadsapi.h) over
// std::thread.
#pragma once

#include "platform/mfc/wintypes.h"
#include "platform/win/handles.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID lpThreadParameter);
using PTHREAD_START_ROUTINE = LPTHREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004

// Starts lpStartAddress(lpParameter) on a new thread; with CREATE_SUSPENDED it
// waits for ResumeThread first. The stack size is not used (threads get the
// system's default stack, larger than Windows' default). The handle is
// signalled when the thread ends; close it with CloseHandle.
HANDLE CreateThread(const SECURITY_ATTRIBUTES* lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                    LPDWORD lpThreadId);
// Lowers the thread's suspend count; the thread runs when it reaches 0.
// Returns the previous count, or (DWORD)-1 for a handle that is no thread.
DWORD ResumeThread(HANDLE hThread);
// Raises the suspend count and returns the previous one. A thread may suspend
// itself (it then waits until resumed) and a thread that has not started yet
// may be suspended; a thread cannot be stopped by another one while it runs,
// which gives (DWORD)-1 with ERROR_NOT_SUPPORTED.
DWORD SuspendThread(HANDLE hThread);
// A 32-bit number, unique for each thread of the process; the one that
// CreateThread gives for the threads it starts.
DWORD GetCurrentThreadId();
void Sleep(DWORD dwMilliseconds);
