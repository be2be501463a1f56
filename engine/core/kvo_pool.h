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
