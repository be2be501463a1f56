#include "platform/win/heap_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

#ifndef ZORV_HEAP_PAGES_OFF

constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
constexpr std::uintptr_t kSmallPage = 4096;
constexpr std::size_t kHeapStep = std::size_t(32) << 20;
constexpr std::size_t kAdviseBlocksFrom = std::size_t(4) << 20;

// The lowest break seen and the break up to which the heap was advised. The
// heap only grows and shrinks at its top, so [low, break) is the heap.
std::atomic<std::uintptr_t> g_heapLow{0};
std::atomic<std::uintptr_t> g_advisedTo{0};
std::atomic<bool> g_prepared{false};

std::uintptr_t CurrentBreak() {
  return reinterpret_cast<std::uintptr_t>(::sbrk(0));
}

// Whole huge pages inside a large block.
void AdviseBlock(void* block, std::size_t size) {
  if (!block || size < kAdviseBlocksFrom) return;
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t start = (address + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (address + size) & ~(kHugePage - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

#endif

}  // namespace

void PrepareHeapForLargeWorlds() {
#ifndef ZORV_HEAP_PAGES_OFF
  if (g_prepared.exchange(true)) return;
  ::mallopt(M_TOP_PAD, static_cast<int>(kHeapStep));
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapStep));
  AdviseGrownHeap();
#endif
}

void AdviseGrownHeap() {
#ifndef ZORV_HEAP_PAGES_OFF
  const std::uintptr_t now = CurrentBreak();
  if (now == std::uintptr_t(-1) || now == 0) return;
  std::uintptr_t advised = g_advisedTo.load(std::memory_order_relaxed);
  if (now == advised) return;
  std::uintptr_t low = g_heapLow.load(std::memory_order_relaxed);
  if (low == 0 || now < low) {
    low = now & ~(kSmallPage - 1);
    g_heapLow.store(low, std::memory_order_relaxed);
  }
  // A heap trimmed at its top is advised again from the low end as it grows;
  // advising pages that already are is harmless.
  if (!g_advisedTo.compare_exchange_strong(advised, now, std::memory_order_relaxed)) return;
  const std::uintptr_t end = (now + kSmallPage - 1) & ~(kSmallPage - 1);
  if (end > low) ::madvise(reinterpret_cast<void*>(low), end - low, MADV_HUGEPAGE);
#endif
}

namespace {

// A block just handed out: the heap it may have grown and the block itself.
void* Advised(void* block, std::size_t size) {
#ifndef ZORV_HEAP_PAGES_OFF
  if (block) {
    AdviseGrownHeap();
    AdviseBlock(block, size);
  }
#else
  (void)size;
#endif
  return block;
}

}  // namespace

void* HeapAllocate(std::size_t size) { return Advised(std::malloc(size), size); }

void* HeapReallocate(void* block, std::size_t size) { return Advised(std::realloc(block, size), size); }
