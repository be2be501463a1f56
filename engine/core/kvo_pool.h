// The small-block pool behind KvoAllocate: engine objects, strings, list
// nodes and short arrays are mostly small and made by the hundred thousand
// when a world loads, so they come from runs of one block size carved out
// of one reserved address range (backed by huge pages where the system
// offers them) instead of one run-time allocator call each.
#pragma once

#include <cstddef>

// The largest request the pool serves.
constexpr std::size_t kKvoPoolLargest = 1024;

// A block of at least that many bytes (at most kKvoPoolLargest), aligned to
// 16, or null when the pool cannot serve it: larger requests, builds with a
// sanitizer (which must see every block), or no address space left. The
// caller then takes the block from the run-time allocator.
void* KvoPoolAllocate(std::size_t size);

// Releases a block when it came from the pool and answers true; answers
// false, touching nothing, for any other address.
bool KvoPoolFree(void* memory);

// Asks the system to back the whole huge pages inside a large block of the
// run-time allocator with huge pages: the code stream of a big world and
// its big arrays are written once from end to end, and each of their small
// pages would otherwise be a fault of its own (and again at every regrowth).
// Blocks below 4 MB are left as they are; it is only a hint.
void KvoAdviseHugePages(void* block, std::size_t size);
