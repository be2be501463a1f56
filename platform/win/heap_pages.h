// Huge pages for the run-time heap of a program that loads big worlds.
//
// Importing a world of a few hundred thousand nodes grows the heap by a
// gigabyte or more in small blocks. Backed by ordinary 4 KB pages, each first
// write to a page is a fault of its own, and the faults and the zeroing of
// fresh pages came to half of such an import. These calls ask the system to
// back the heap with huge pages (2 MB) where it offers them ("madvise" or
// "always" transparent huge pages); elsewhere they change nothing.
//
// Builds with a sanitizer leave the heap alone: the sanitizer has its own.
#pragma once

#include <cstddef>

// Defined in builds with a sanitizer (GCC's and Clang's ways of saying so).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORV_HEAP_PAGES_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZORV_HEAP_PAGES_OFF 1
#endif
#endif

// The process-wide heap set-up behind the huge pages, once per process (later
// calls do nothing): the heap grows in steps of 32 MB, so that whole huge
// pages fit into each step, and blocks up to 32 MB come from the heap instead
// of mappings of their own. Programs call it; a library never does, as it is
// the host program's heap.
void PrepareHeapForLargeWorlds();

// When the main heap has grown since the last call, asks for huge pages over
// it. Cheap when it has not grown: no system call.
void AdviseGrownHeap();

// malloc and realloc followed by AdviseGrownHeap; a block of 4 MB and more
// (which the run-time allocator may map apart from the heap) is advised
// itself. Null when the memory is not there, as malloc.
void* HeapAllocate(std::size_t size);
void* HeapReallocate(void* block, std::size_t size);
