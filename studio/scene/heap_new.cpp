// The studio's allocations go through the huge-page heap: an imported world
// is hundreds of thousands of node objects, strings and list entries made one
// by one, and with the heap on huge pages their first writes cost a fault per
// 2 MB instead of one per 4 KB page. Only the plain form is replaced: the
// array and non-throwing forms of the library call it, and every delete form
// frees with free(), as HeapAllocate's blocks are malloc's.
#include <atomic>
#include <new>

#include "platform/win/heap_pages.h"

#ifndef ZORV_HEAP_PAGES_OFF

namespace {
std::atomic<bool> g_heapPrepared{false};
}  // namespace

void* operator new(std::size_t size) {
  if (!g_heapPrepared.load(std::memory_order_relaxed)) {
    g_heapPrepared.store(true, std::memory_order_relaxed);
    PrepareHeapForLargeWorlds();
  }
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = HeapAllocate(size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

#endif
