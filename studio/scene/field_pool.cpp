// The blocks of field objects. A world read from a file makes a field per
// attribute of every generic node, and a copy of a node copies its fields: a
// heap block per field cost more than making the field itself. Blocks come
// from free lists by size class (8 bytes apart), cut from 64 KB blocks of
// the heap; a freed field's block goes back onto the list of its class.
//
// The lists are per thread and a block may be freed on another thread than
// the one that made it: it then serves that thread's next field of the size.
// The large blocks are kept to the end of the process, so their pieces stay
// valid whichever list they are on. Sanitizer builds use the heap directly,
// so that use after free and leaks of fields are still found.
#include <cstddef>
#include <new>

#include "studio/scene/field_values.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORV_FIELD_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZORV_FIELD_POOL_OFF 1
#endif
#endif

#ifndef ZORV_FIELD_POOL_OFF

namespace {

// Fields hold nothing aligned to more than 8 bytes, and most of them (the
// number, flag and node fields) are 56 bytes: classes 8 bytes apart give
// each field the block of its size.
constexpr std::size_t kFieldBlockGrain = 8;
constexpr std::size_t kFieldSizeClasses = 32;  // up to 256 bytes
constexpr std::size_t kFieldCarveBytes = 64 * 1024;

struct FreeFieldBlock {
  FreeFieldBlock* next;
};

struct FieldBlockLists {
  FreeFieldBlock* free[kFieldSizeClasses] = {};
  char* carve = nullptr;
  char* carveEnd = nullptr;
};

thread_local FieldBlockLists t_fieldBlocks;

std::size_t FieldSizeClass(std::size_t size) { return (size + kFieldBlockGrain - 1) / kFieldBlockGrain - 1; }

}  // namespace

void* CField::operator new(std::size_t size) {
  const std::size_t sizeClass = FieldSizeClass(size == 0 ? 1 : size);
  if (sizeClass >= kFieldSizeClasses) return ::operator new(size);
  FieldBlockLists& lists = t_fieldBlocks;
  if (FreeFieldBlock* block = lists.free[sizeClass]) {
    lists.free[sizeClass] = block->next;
    return block;
  }
  const std::size_t bytes = (sizeClass + 1) * kFieldBlockGrain;
  if (static_cast<std::size_t>(lists.carveEnd - lists.carve) < bytes) {
    // The rest of the old large block is too small for this size: it goes
    // unused. Large blocks are never freed (see above).
    lists.carve = static_cast<char*>(::operator new(kFieldCarveBytes));
    lists.carveEnd = lists.carve + kFieldCarveBytes;
  }
  void* block = lists.carve;
  lists.carve += bytes;
  return block;
}

void CField::operator delete(void* block, std::size_t size) noexcept {
  if (!block) return;
  const std::size_t sizeClass = FieldSizeClass(size == 0 ? 1 : size);
  if (sizeClass >= kFieldSizeClasses) {
    ::operator delete(block);
    return;
  }
  FieldBlockLists& lists = t_fieldBlocks;
  FreeFieldBlock* freed = static_cast<FreeFieldBlock*>(block);
  freed->next = lists.free[sizeClass];
  lists.free[sizeClass] = freed;
}

#else

void* CField::operator new(std::size_t size) { return ::operator new(size); }

void CField::operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }

#endif
