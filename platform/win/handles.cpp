// The handle table and the wait functions.
#include "platform/win/handles.h"

#include "platform/win/kernel_objects.h"

#include <chrono>
#include <unordered_map>
#include <vector>

namespace zorv::kernel {

namespace {

// Maps handle values to shared objects. Its mutex guards the map and the counter only; signal
// states belong to WaitMutex().
struct HandleTable {
  std::mutex mutex;
  ULONG_PTR next = 0x1000;
  std::unordered_map<ULONG_PTR, std::shared_ptr<Object>> objects;
};

// Never destroyed: threads may still close handles while the process exits.
HandleTable& Table() {
  static HandleTable* table = new HandleTable;
  return *table;
}

}  // namespace

std::mutex& WaitMutex() {
  // Allocated and never freed, so that threads still waiting during process exit do not meet a
  // destroyed mutex.
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& WaitCondition() {
  static std::condition_variable* condition = new std::condition_variable;
  return *condition;
}

HANDLE AddHandle(std::shared_ptr<Object> object) {
  HandleTable& t = Table();
  std::lock_guard lock(t.mutex);
  // The counter only moves forward, so the first handle is 0x1004, the next 0x1008, and a closed
  // value is not handed out again.
  t.next += 4;
  t.objects.emplace(t.next, std::move(object));
  return reinterpret_cast<HANDLE>(t.next);
}

// Returns a share in the object, which therefore outlives a CloseHandle made while the caller is
// using it.
std::shared_ptr<Object> FindHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle) {
  std::shared_ptr<Object> object;  // released after the table's lock
  HandleTable& t = Table();
  // Declared after object, so it is destroyed first: the mutex is free before the last reference
  // can run the object's destructor.
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == t.objects.end()) return false;
  object = std::move(it->second);
  t.objects.erase(it);
  return true;
}

}  // namespace zorv::kernel

using namespace zorv::kernel;

BOOL CloseHandle(HANDLE hObject) {
  if (!RemoveHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Object>> objects;
  for (DWORD i = 0; i < nCount; ++i) {
    // The handles are looked up once, before WaitMutex() is taken. From here on the wait depends
    // on the objects and not on whether their handles stay open.
    objects.push_back(FindHandle(lpHandles[i]));
    if (!objects.back()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  // Which object ends the wait: the first signalled one, or (waiting for all)
  // nCount when every one is signalled; -1 while the wait goes on.
  auto ready = [&]() -> long {
    if (bWaitAll) {
      for (auto& o : objects) {
        if (!o->signaled) return -1;
      }
      return static_cast<long>(nCount);
    }
    for (DWORD i = 0; i < nCount; ++i) {
      if (objects[i]->signaled) return static_cast<long>(i);
    }
    return -1;
  };
  // Held from the first check until the signal is cleared, except while the condition sleeps.
  // Otherwise two waiters could both take one auto-reset signal.
  std::unique_lock lock(WaitMutex());
  std::condition_variable& cv = WaitCondition();
  long which = ready();
  // A timeout of 0 skips the sleep and so only polls the current state.
  if (which < 0 && dwMilliseconds != 0) {
    if (dwMilliseconds == INFINITE) {
      cv.wait(lock, [&] { return (which = ready()) >= 0; });
    } else {
      // A fixed deadline keeps wake-ups for other objects from lengthening the wait.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(dwMilliseconds);
      cv.wait_until(lock, deadline, [&] { return (which = ready()) >= 0; });
    }
  }
  if (which < 0) return WAIT_TIMEOUT;
  if (bWaitAll) {
    // Signals are cleared only once all objects are signalled together; a wait that times out
    // consumes none of them.
    for (auto& o : objects) {
      if (!o->manualReset) o->signaled = false;
    }
    return WAIT_OBJECT_0;
  }
  if (!objects[which]->manualReset) objects[which]->signaled = false;
  return WAIT_OBJECT_0 + static_cast<DWORD>(which);
}
