#include "engine/core/kvo_pool.h"

#include <sys/mman.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORV_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZORV_POOL_OFF 1
#endif
#endif

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kKvoPoolLargest / kGrain;
// Each run of 64 KB serves one block size.
constexpr unsigned kRunShift = 16;
constexpr std::size_t kRun = std::size_t(1) << kRunShift;
// Address space only: pages are committed when first written.
constexpr std::size_t kReserve = std::size_t(32) << 30;
constexpr std::size_t kRuns = kReserve >> kRunShift;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct FreeBlock {
    FreeBlock* next;
};

// Zero bytes are a valid state of every member (a zero lock word is
// unlocked), so the pool needs no constructor and works for allocations
// made while other libraries are still being initialised.
struct Pool {
    // Held for a few loads and stores only, by a world's loading thread
    // nearly always: a lock word taken with one exchange and given back with
    // a plain store costs a fraction of a mutex's two calls and two atomic
    // operations on each of the millions of blocks a big world takes.
    std::atomic<bool> lock;
    std::atomic<char*> base;
    bool tried;
    std::size_t used;
    FreeBlock* free[kClasses];
    char* next[kClasses];
    char* end[kClasses];
    // The block size class + 1 of each run handed out; 0 for unused runs.
    std::uint8_t runClass[kRuns];
};

Pool g_pool;

void LockPool()
{
    int spins = 0;
    while (g_pool.lock.exchange(true, std::memory_order_acquire)) {
        // Wait reading, not writing, so the holder keeps the line; after a
        // while give the processor away (a holder that was preempted).
        while (g_pool.lock.load(std::memory_order_relaxed)) {
            if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                sched_yield();
            }
        }
    }
}

void UnlockPool() { g_pool.lock.store(false, std::memory_order_release); }

// Runs with the lock held, once.
void Reserve()
{
    g_pool.tried = true;
    void* area = ::mmap(nullptr, kReserve + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (area == MAP_FAILED)
        return;
    // Start on a huge-page boundary so that whole huge pages can back it.
    auto address = reinterpret_cast<std::uintptr_t>(area);
    auto aligned = (address + kHugePage - 1) & ~(kHugePage - 1);
    char* base = reinterpret_cast<char*>(aligned);
    ::madvise(base, kReserve, MADV_HUGEPAGE);
    // A fork while another thread holds the lock must not leave the child
    // with a pool it can never lock.
    ::pthread_atfork(LockPool, UnlockPool, UnlockPool);
    g_pool.base.store(base, std::memory_order_release);
}

} // namespace

void* KvoPoolAllocate(std::size_t size)
{
#ifdef ZORV_POOL_OFF
    (void)size;
    return nullptr;
#else
    if (size > kKvoPoolLargest)
        return nullptr;
    const std::size_t c = size ? (size - 1) / kGrain : 0;
    const std::size_t blockSize = (c + 1) * kGrain;
    LockPool();
    if (!g_pool.tried)
        Reserve();
    char* base = g_pool.base.load(std::memory_order_relaxed);
    void* block = nullptr;
    if (base) {
        if (FreeBlock* f = g_pool.free[c]) {
            g_pool.free[c] = f->next;
            block = f;
            // Freed blocks lie all over the pool once a world is unloaded:
            // fetching the next one now spares the next request of this
            // size a wait on memory (a prefetch never faults, null included).
            __builtin_prefetch(f->next, 1);
        } else {
            if (!g_pool.next[c] || g_pool.next[c] + blockSize > g_pool.end[c]) {
                if (g_pool.used + kRun <= kReserve) {
                    char* run = base + g_pool.used;
                    g_pool.runClass[g_pool.used >> kRunShift] = static_cast<std::uint8_t>(c + 1);
                    g_pool.used += kRun;
                    g_pool.next[c] = run;
                    g_pool.end[c] = run + kRun;
                } else {
                    g_pool.next[c] = g_pool.end[c] = nullptr;
                }
            }
            if (g_pool.next[c]) {
                block = g_pool.next[c];
                g_pool.next[c] += blockSize;
            }
        }
    }
    UnlockPool();
    return block;
#endif
}

bool KvoPoolFree(void* memory)
{
    char* base = g_pool.base.load(std::memory_order_acquire);
    auto* p = static_cast<char*>(memory);
    if (!base || !p || p < base || p >= base + kReserve)
        return false;
    LockPool();
    const std::size_t c = g_pool.runClass[static_cast<std::size_t>(p - base) >> kRunShift] - 1u;
    auto* f = reinterpret_cast<FreeBlock*>(p);
    f->next = g_pool.free[c];
    g_pool.free[c] = f;
    UnlockPool();
    return true;
}

void KvoAdviseHugePages(void* block, std::size_t size)
{
    if (!block || size < 2 * kHugePage)
        return;
    auto start = (reinterpret_cast<std::uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(kHugePage - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
