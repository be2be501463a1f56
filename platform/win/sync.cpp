// Critical sections and events.
#include "platform/win/sync.h"

#include "platform/win/kernel_objects.h"

#include <mutex>
#include <new>

namespace {

// Critical sections build a std::recursive_mutex inside the caller's own bytes, so one must be
// initialised before it is entered and deleted after its last use. Events are kernel objects
// reached through handles; SetEvent and ResetEvent look them up and change their flag under the
// wait mutex. These two assertions stop the build where the mutex would not fit the storage.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::zorvStorage));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

std::recursive_mutex& LockOf(LPCRITICAL_SECTION cs) {
  // std::launder is needed because the member is declared as bytes while the object living there
  // was made by placement new.
  return *std::launder(reinterpret_cast<std::recursive_mutex*>(cs->zorvStorage));
}

struct Event : zorv::kernel::Object {};

std::shared_ptr<Event> FindEvent(HANDLE h) {
  // The cast gives null for a handle of another kind as well, so both cases end in
  // ERROR_INVALID_HANDLE.
  auto event = std::dynamic_pointer_cast<Event>(zorv::kernel::FindHandle(h));
  if (!event) SetLastError(ERROR_INVALID_HANDLE);
  return event;
}

BOOL Signal(HANDLE h, bool on) {
  auto event = FindEvent(h);
  if (!event) return FALSE;
  {
    std::lock_guard lock(zorv::kernel::WaitMutex());
    event->signaled = on;
  }
  // All waiters are woken because threads wait on this same condition too; waking just one could
  // pick a waiter for another object.
  if (on) zorv::kernel::WaitCondition().notify_all();
  return TRUE;
}

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  new (lpCriticalSection->zorvStorage) std::recursive_mutex;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD) {
  InitializeCriticalSection(lpCriticalSection);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { LockOf(lpCriticalSection).lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return LockOf(lpCriticalSection).try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) { LockOf(lpCriticalSection).unlock(); }

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  using Lock = std::recursive_mutex;
  LockOf(lpCriticalSection).~Lock();
}

HANDLE CreateEventA(const SECURITY_ATTRIBUTES*, BOOL bManualReset, BOOL bInitialState, LPCSTR) {
  auto event = std::make_shared<Event>();
  event->manualReset = bManualReset != FALSE;
  event->signaled = bInitialState != FALSE;
  return zorv::kernel::AddHandle(std::move(event));
}

BOOL SetEvent(HANDLE hEvent) { return Signal(hEvent, true); }

BOOL ResetEvent(HANDLE hEvent) { return Signal(hEvent, false); }
