// The objects behind HANDLE values (events and threads) and the one lock and
// condition under which they are signalled and waited for. Used inside
// platform/win only.
#pragma once

#include "platform/mfc/wintypes.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace zorv::kernel {

struct Object {
  virtual ~Object() = default;
  // Guarded by WaitMutex(). A wait that finds an auto-reset object signalled
  // clears the signal again.
  bool signaled = false;
  bool manualReset = true;
};

// Every change of a signal state and every wait happens under this mutex; a
// change is followed by notify_all on WaitCondition().
std::mutex& WaitMutex();
std::condition_variable& WaitCondition();

// Handle values are never reused: a closed handle stays invalid.
HANDLE AddHandle(std::shared_ptr<Object> object);
std::shared_ptr<Object> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

}  // namespace zorv::kernel
