// Threads over std::thread.
#include "platform/win/threads.h"

#include "platform/win/kernel_objects.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

// Runs each thread as a detached std::thread whose state sits in a kernel object shared by the
// handle and the thread. CreateThread fills the object; RunThread waits until the suspend count is
// 0, calls the start routine and then signals the object. ResumeThread and SuspendThread change
// that count under the common wait mutex. Thread numbers come from this one counter, which starts
// at 1 because 0 marks a thread without a number.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;

struct Thread : zorv::kernel::Object {
  // Guarded by the wait mutex.
  DWORD suspendCount = 0;
  // Set once the thread has passed its first wait and not cleared again; from then on
  // SuspendThread refuses calls from other threads.
  bool started = false;
  // Set before the thread starts.
  DWORD id = 0;
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
};

// Takes the pointer by value, so the object lives as long as the thread does, even when the handle
// is closed earlier.
void RunThread(std::shared_ptr<Thread> t) {
  t_threadId = t->id;
  {
    std::unique_lock lock(zorv::kernel::WaitMutex());
    zorv::kernel::WaitCondition().wait(lock, [&] { return t->suspendCount == 0; });
    t->started = true;
  }
  t->start(t->parameter);
  {
    std::lock_guard lock(zorv::kernel::WaitMutex());
    t->signaled = true;
  }
  zorv::kernel::WaitCondition().notify_all();
}

std::shared_ptr<Thread> FindThread(HANDLE h) {
  auto t = std::dynamic_pointer_cast<Thread>(zorv::kernel::FindHandle(h));
  if (!t) SetLastError(ERROR_INVALID_HANDLE);
  return t;
}

}  // namespace

HANDLE CreateThread(const SECURITY_ATTRIBUTES*, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (!lpStartAddress) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto t = std::make_shared<Thread>();
  t->id = g_nextThreadId.fetch_add(1);
  t->start = lpStartAddress;
  t->parameter = lpParameter;
  t->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
  // The handle is made before the thread because a failed start can still remove it, whereas a
  // running thread could not be taken back.
  HANDLE h = zorv::kernel::AddHandle(t);
  try {
    std::thread(RunThread, t).detach();
  } catch (const std::system_error&) {
    zorv::kernel::RemoveHandle(h);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = t->id;
  return h;
}

DWORD ResumeThread(HANDLE hThread) {
  auto t = FindThread(hThread);
  if (!t) return static_cast<DWORD>(-1);
  DWORD previous;
  {
    std::lock_guard lock(zorv::kernel::WaitMutex());
    previous = t->suspendCount;
    if (t->suspendCount > 0) --t->suspendCount;
  }
  // Only the step from 1 to 0 lets the thread run: a count of 2 drops to 1 and wakes nobody, and a
  // count of 0 stays 0.
  if (previous == 1) zorv::kernel::WaitCondition().notify_all();
  return previous;
}

DWORD SuspendThread(HANDLE hThread) {
  auto t = FindThread(hThread);
  if (!t) return static_cast<DWORD>(-1);
  bool self = t->id == GetCurrentThreadId();
  std::unique_lock lock(zorv::kernel::WaitMutex());
  if (!self && t->started) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
  }
  DWORD previous = t->suspendCount++;
  // The wait releases the mutex, which lets another thread's ResumeThread lower the count.
  if (self) zorv::kernel::WaitCondition().wait(lock, [&] { return t->suspendCount == 0; });
  return previous;
}

DWORD GetCurrentThreadId() {
  // Threads not started by CreateThread get their number here, on their first call.
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
  } else if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  }
}
