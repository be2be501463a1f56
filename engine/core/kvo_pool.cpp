#include "engine/core/kvo_pool.h"

#include "engine/core/kvo_error.h"

#include <sys/mman.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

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

// A free block; the first of a batch also links the next batch.
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* nextBatch;
};

// Blocks move between a thread and the pool in batches of up to this many:
// one lock taken for each batch instead of one for each block.
constexpr std::uint32_t kBatch = 32;

// Zero bytes are a valid state of every member (a zero lock word is
// unlocked), so the pool needs no constructor and works for allocations
// made while other libraries are still being initialised.
struct Pool {
    // Held for a few loads and stores only: a lock word taken with one
    // exchange and given back with a plain store costs a fraction of a
    // mutex's two calls and two atomic operations.
    std::atomic<bool> lock;
    std::atomic<char*> base;
    bool tried;
    std::size_t used;
    // Of each block size: the batches of free blocks (each a list ending in
    // null, linked by their first blocks), and the part of a run not handed
    // to a thread yet.
    FreeBlock* batches[kClasses];
    char* next[kClasses];
    char* end[kClasses];
    // The block size class + 1 of each run handed out; 0 for unused runs.
    std::uint8_t runClass[kRuns];
};

Pool g_pool;

// Each thread takes and gives back blocks through a cache of its own with
// no atomic operation: a locked exchange on every allocation and free
// drains the processor's store buffer, and a world of many nodes makes and
// frees millions of blocks. A block may be freed by any thread: it goes to
// that thread's cache, which gives a full batch back to the pool. A thread
// that ends gives back everything its cache holds.
struct ThreadCache {
    FreeBlock* free[kClasses];
    std::uint32_t count[kClasses];
    // The rest of a run this thread carves blocks from.
    char* next[kClasses];
    char* end[kClasses];
};

// The calling thread's cache: null until the thread first takes or gives
// back a block, kGone once it has been given back (the thread is ending).
// Only a pointer, at a fixed place from the thread pointer: a lookup of a
// dynamic thread-local block on every call would cost more than the lock.
ThreadCache* const kGone = reinterpret_cast<ThreadCache*>(std::uintptr_t{1});
__attribute__((tls_model("initial-exec"))) thread_local ThreadCache* t_cache = nullptr;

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
    // with a pool it can never lock. (The caches of the threads a fork
    // leaves behind keep their blocks: they are not used again.)
    ::pthread_atfork(LockPool, UnlockPool, UnlockPool);
    g_pool.base.store(base, std::memory_order_release);
}

// With the lock held: a batch given back.
void PushBatch(std::size_t c, FreeBlock* batch)
{
    batch->nextBatch = g_pool.batches[c];
    g_pool.batches[c] = batch;
}

// Gives back everything the cache holds; it is not used again. Called when
// its thread ends, after the thread's own destructors (which may free).
void ReleaseCache(void* data)
{
    auto* cache = static_cast<ThreadCache*>(data);
    t_cache = kGone;
    LockPool();
    for (std::size_t c = 0; c < kClasses; ++c) {
        if (cache->free[c])
            PushBatch(c, cache->free[c]);
        cache->free[c] = nullptr;
        cache->count[c] = 0;
        char* next = cache->next[c];
        char* end = cache->end[c];
        cache->next[c] = cache->end[c] = nullptr;
        if (!next || next == end)
            continue;
        // The rest of the run goes back as the pool's own rest when it has
        // none; otherwise as free blocks.
        if (!g_pool.next[c] || g_pool.next[c] == g_pool.end[c]) {
            g_pool.next[c] = next;
            g_pool.end[c] = end;
        } else {
            const std::size_t blockSize = (c + 1) * kGrain;
            FreeBlock* batch = nullptr;
            std::uint32_t n = 0;
            for (char* p = next; p + blockSize <= end; p += blockSize) {
                auto* f = reinterpret_cast<FreeBlock*>(p);
                f->next = batch;
                batch = f;
                if (++n == kBatch) {
                    PushBatch(c, batch);
                    batch = nullptr;
                    n = 0;
                }
            }
            if (batch)
                PushBatch(c, batch);
        }
    }
    UnlockPool();
    std::free(cache);
}

pthread_key_t g_cacheKey;
bool g_cacheKeyMade;

void MakeCacheKey() { g_cacheKeyMade = ::pthread_key_create(&g_cacheKey, ReleaseCache) == 0; }

// Makes the calling thread's cache, to be given back when the thread ends;
// null when it cannot be.
ThreadCache* MakeCache()
{
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    ::pthread_once(&once, MakeCacheKey);
    auto* cache = static_cast<ThreadCache*>(std::calloc(1, sizeof(ThreadCache)));
    if (!cache)
        return nullptr;
    if (!g_cacheKeyMade || ::pthread_setspecific(g_cacheKey, cache) != 0) {
        std::free(cache);
        t_cache = kGone;
        return nullptr;
    }
    t_cache = cache;
    return cache;
}

inline ThreadCache* Cache()
{
    ThreadCache* cache = t_cache;
    if (__builtin_expect(cache > kGone, 1))
        return cache;
    return cache ? nullptr : MakeCache();
}

// With the lock held: a block from the pool itself, for a thread with no
// cache.
[[maybe_unused]] void* TakeOne(std::size_t c, std::size_t blockSize, char* base)
{
    if (FreeBlock* batch = g_pool.batches[c]) {
        g_pool.batches[c] = batch->next;
        if (batch->next)
            batch->next->nextBatch = batch->nextBatch;
        else
            g_pool.batches[c] = batch->nextBatch;
        return batch;
    }
    if (!g_pool.next[c] || g_pool.next[c] + blockSize > g_pool.end[c]) {
        if (g_pool.used + kRun > kReserve)
            return nullptr;
        char* run = base + g_pool.used;
        g_pool.runClass[g_pool.used >> kRunShift] = static_cast<std::uint8_t>(c + 1);
        g_pool.used += kRun;
        g_pool.next[c] = run;
        g_pool.end[c] = run + kRun;
    }
    void* block = g_pool.next[c];
    g_pool.next[c] += blockSize;
    return block;
}

// Fills an empty cache: a batch of free blocks, or else a rest of a run to
// carve (the pool's own rest, or a new run). False when the pool has none.
[[maybe_unused]] bool Refill(ThreadCache* cache, std::size_t c, char* base)
{
    bool filled = true;
    if (FreeBlock* batch = g_pool.batches[c]) {
        g_pool.batches[c] = batch->nextBatch;
        cache->free[c] = batch;
        // Not counted when the batch was made: at most kBatch blocks.
        cache->count[c] = kBatch;
    } else if (g_pool.next[c] && g_pool.next[c] != g_pool.end[c]) {
        cache->next[c] = g_pool.next[c];
        cache->end[c] = g_pool.end[c];
        g_pool.next[c] = g_pool.end[c] = nullptr;
    } else if (g_pool.used + kRun <= kReserve) {
        char* run = base + g_pool.used;
        g_pool.runClass[g_pool.used >> kRunShift] = static_cast<std::uint8_t>(c + 1);
        g_pool.used += kRun;
        cache->next[c] = run;
        cache->end[c] = run + kRun;
    } else {
        filled = false;
    }
    return filled;
}

// A block from the cache, or null when it holds none of that size. Inline
// in KvoPoolAllocate: it is the whole of nearly every allocation.
[[maybe_unused]] __attribute__((always_inline)) inline void* TakeCached(ThreadCache* cache, std::size_t c, std::size_t blockSize)
{
    if (FreeBlock* f = cache->free[c]) {
        cache->free[c] = f->next;
        if (!f->next)
            cache->count[c] = 0;
        else if (cache->count[c])
            --cache->count[c];
        // Freed blocks lie all over the pool once a world is unloaded:
        // fetching the next one now spares the next request of this size a
        // wait on memory (a prefetch never faults, null included).
        __builtin_prefetch(f->next, 1);
        return f;
    }
    if (cache->next[c] && cache->next[c] + blockSize <= cache->end[c]) {
        void* block = cache->next[c];
        cache->next[c] += blockSize;
        return block;
    }
    return nullptr;
}

} // namespace

namespace {

// KvoPoolAllocate and KvoPoolFree, marked inline so that KvoAllocate and
// KvoFree, through which every allocation of the engine goes, take them in
// place instead of calling the exported functions.
inline void* PoolAllocate(std::size_t size)
{
#ifdef ZORV_POOL_OFF
    (void)size;
    return nullptr;
#else
    if (size > kKvoPoolLargest)
        return nullptr;
    const std::size_t c = size ? (size - 1) / kGrain : 0;
    const std::size_t blockSize = (c + 1) * kGrain;
    ThreadCache* cache = Cache();
    if (cache)
        if (void* block = TakeCached(cache, c, blockSize))
            return block;
    LockPool();
    if (!g_pool.tried)
        Reserve();
    char* base = g_pool.base.load(std::memory_order_relaxed);
    void* block = nullptr;
    if (base) {
        if (!cache)
            block = TakeOne(c, blockSize, base);
        else if (Refill(cache, c, base))
            block = TakeCached(cache, c, blockSize);
    }
    UnlockPool();
    return block;
#endif
}

inline bool PoolFree(void* memory)
{
    char* base = g_pool.base.load(std::memory_order_acquire);
    auto* p = static_cast<char*>(memory);
    if (!base || !p || p < base || p >= base + kReserve)
        return false;
    const std::size_t c = g_pool.runClass[static_cast<std::size_t>(p - base) >> kRunShift] - 1u;
    auto* f = reinterpret_cast<FreeBlock*>(p);
    if (ThreadCache* cache = Cache()) {
        // A full cache gives its blocks back as one batch first.
        if (cache->count[c] >= kBatch) {
            LockPool();
            PushBatch(c, cache->free[c]);
            UnlockPool();
            cache->free[c] = nullptr;
            cache->count[c] = 0;
        }
        f->next = cache->free[c];
        cache->free[c] = f;
        ++cache->count[c];
        return true;
    }
    f->next = nullptr;
    LockPool();
    PushBatch(c, f);
    UnlockPool();
    return true;
}

} // namespace

void* KvoPoolAllocate(std::size_t size)
{
    return PoolAllocate(size);
}

bool KvoPoolFree(void* memory)
{
    return PoolFree(memory);
}

void* KvoAllocate(std::size_t size)
{
    if (void* block = PoolAllocate(size))
        return block;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw CKvoError("Out of memory");
    KvoAdviseHugePages(p, size);
    return p;
}

void KvoFree(void* memory)
{
    if (PoolFree(memory))
        return;
    std::free(memory);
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
