// Threads, events, waits, critical sections and clocks.
#include "platform/win/sync.h"
#include "platform/win/threads.h"
#include "platform/win/timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
  auto otherTries = [&] {
    BOOL got = FALSE;
    std::thread([&] {
      got = TryEnterCriticalSection(&cs);
      if (got) LeaveCriticalSection(&cs);
    }).join();
    return got;
  };
  EXPECT_FALSE(otherTries());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherTries());  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherTries());

  // Guarded increments from several threads add up.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

TEST(Event, ManualAndAutoResetAndTimeouts) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);

  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(manual, 60), DWORD(WAIT_TIMEOUT));
  EXPECT_GE(MsSince(start), 60);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_TIMEOUT));

  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), DWORD(WAIT_OBJECT_0));  // stays signalled
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), DWORD(WAIT_TIMEOUT));

  EXPECT_EQ(WaitForSingleObject(automatic, 0), DWORD(WAIT_OBJECT_0));  // initially set
  EXPECT_EQ(WaitForSingleObject(automatic, 20), DWORD(WAIT_TIMEOUT));   // the wait took the signal

  // Set from another thread, an infinite wait returns.
  std::thread setter([&] {
    Sleep(30);
    SetEvent(automatic);
  });
  EXPECT_EQ(WaitForSingleObject(automatic, INFINITE), DWORD(WAIT_OBJECT_0));
  setter.join();

  // One signal of an auto-reset event releases exactly one of two waiters.
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(automatic, 300) == WAIT_OBJECT_0) ++released;
    });
  }
  Sleep(50);
  SetEvent(automatic);
  for (auto& w : waiters) w.join();
  EXPECT_EQ(released.load(), 1);

  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST(Event, WaitForMultipleObjects) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), DWORD(WAIT_TIMEOUT));
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10), DWORD(WAIT_TIMEOUT));  // a is not set
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), DWORD(WAIT_OBJECT_0 + 1));
  SetEvent(a);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), DWORD(WAIT_OBJECT_0));  // the lowest index wins
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), DWORD(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(b, 0), DWORD(WAIT_TIMEOUT));  // taken by the wait for all
  EXPECT_EQ(WaitForMultipleObjects(0, both, FALSE, 0), WAIT_FAILED);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(Handles, ClosingIsSafe) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(e));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));

  // An event closed while another thread waits on it: the waiter times out
  // normally. On a loaded machine the waiter may start only after the close,
  // and then its wait fails at once on the closed handle; either way nothing
  // crashes or hangs.
  HANDLE waited = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread waiter([waited] {
    const DWORD result = WaitForSingleObject(waited, 300);
    EXPECT_TRUE(result == DWORD(WAIT_TIMEOUT) || result == WAIT_FAILED) << result;
  });
  Sleep(50);
  EXPECT_TRUE(CloseHandle(waited));
  waiter.join();
}

struct Probe {
  std::atomic<bool> ran{false};
  std::atomic<bool> done{false};
  std::atomic<DWORD> id{0};
  HANDLE self = nullptr;
  HANDLE release = nullptr;
};

DWORD RunProbe(LPVOID p) {
  auto* probe = static_cast<Probe*>(p);
  probe->id = GetCurrentThreadId();
  probe->ran = true;
  if (probe->release) WaitForSingleObject(probe->release, INFINITE);
  probe->done = true;
  return 0;
}

TEST(Thread, SuspendedStartWaitsForResume) {
  Probe probe;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, RunProbe, &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(SuspendThread(t), 1u);  // not started yet: counts
  Sleep(50);
  EXPECT_FALSE(probe.ran);
  EXPECT_EQ(WaitForSingleObject(t, 0), DWORD(WAIT_TIMEOUT));
  EXPECT_EQ(ResumeThread(t), 2u);
  Sleep(30);
  EXPECT_FALSE(probe.ran);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), DWORD(WAIT_OBJECT_0));  // signalled when it ends
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.id, id);
  EXPECT_EQ(ResumeThread(t), 0u);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_EQ(ResumeThread(t), DWORD(-1));
}

DWORD SuspendSelf(LPVOID p) {
  auto* probe = static_cast<Probe*>(p);
  SuspendThread(probe->self);
  probe->ran = true;
  return 0;
}

TEST(Thread, SelfSuspensionAndRunningThreads) {
  Probe probe;
  HANDLE t = CreateThread(nullptr, 0, SuspendSelf, &probe, CREATE_SUSPENDED, nullptr);
  probe.self = t;
  ResumeThread(t);
  Sleep(50);
  EXPECT_FALSE(probe.ran);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), DWORD(WAIT_OBJECT_0));
  EXPECT_TRUE(probe.ran);
  CloseHandle(t);

  // A running thread cannot be stopped from outside; its handle may be closed
  // while it runs.
  Probe busy;
  busy.release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE r = CreateThread(nullptr, 0, RunProbe, &busy, 0, nullptr);
  while (!busy.ran) Sleep(1);
  EXPECT_EQ(SuspendThread(r), DWORD(-1));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  EXPECT_TRUE(CloseHandle(r));
  SetEvent(busy.release);
  while (!busy.done) Sleep(1);
  CloseHandle(busy.release);
}

TEST(Clock, CountersMoveWithTime) {
  LARGE_INTEGER freq{}, c0{}, c1{};
  ASSERT_TRUE(QueryPerformanceFrequency(&freq));
  EXPECT_EQ(freq.QuadPart, 1000000000LL);
  QueryPerformanceCounter(&c0);
  DWORD t0 = GetTickCount(), m0 = timeGetTime();
  Sleep(40);
  QueryPerformanceCounter(&c1);
  EXPECT_GE((c1.QuadPart - c0.QuadPart) * 1000 / freq.QuadPart, 40);
  EXPECT_GE(DWORD(GetTickCount() - t0), 39u);  // unsigned difference: correct across the wrap
  EXPECT_GE(DWORD(timeGetTime() - m0), 39u);
}

}  // namespace
