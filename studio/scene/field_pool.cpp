// The blocks of field and node objects. A world read from a file makes a
// field per attribute of every generic node and a node per element, and a
// copy of a node copies its fields: a heap block per object cost more than
// making the object itself, and the heap's own header on each. Blocks come
// from free lists by size class (8 bytes apart), cut from 64 KB blocks of
// the heap; a freed object's block goes back onto the list of its class.
// Fields and nodes have lists of their own, so that the fields of a node
// lie together.
//
// The lists are per thread and a block may be freed on another thread than
// the one that made it: it then serves that thread's next object of the
// size. The large blocks are kept to the end of the process, so their
// pieces stay valid whichever list they are on. Sanitizer builds use the
// heap directly, so that use after free and leaks are still found.
#include <cstddef>
#include <new>

#include "studio/scene/field_values.h"
#include "studio/scene/node_base.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORV_FIELD_POOL_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZORV_FIELD_POOL_OFF 1
#endif
#endif

#ifndef ZORV_FIELD_POOL_OFF

namespace {

// Fields and nodes hold nothing aligned to more than 8 bytes: classes 8
// bytes apart give each object the block of its size. Most fields are 56
// bytes; the largest common node, a group, is below 1 KB.
constexpr std::size_t kBlockGrain = 8;
constexpr std::size_t kCarveBytes = 64 * 1024;

struct FreeBlock {
  FreeBlock* next;
};

template <std::size_t SizeClasses>
struct BlockLists {
  FreeBlock* free[SizeClasses] = {};
  char* carve = nullptr;
  char* carveEnd = nullptr;

  static std::size_t SizeClass(std::size_t size) { return (size + kBlockGrain - 1) / kBlockGrain - 1; }

  void* Allocate(std::size_t size) {
    const std::size_t sizeClass = SizeClass(size == 0 ? 1 : size);
    if (sizeClass >= SizeClasses) return ::operator new(size);
    if (FreeBlock* block = free[sizeClass]) {
      free[sizeClass] = block->next;
      return block;
    }
    const std::size_t bytes = (sizeClass + 1) * kBlockGrain;
    if (static_cast<std::size_t>(carveEnd - carve) < bytes) {
      // The rest of the old large block is too small for this size: it goes
      // unused. Large blocks are never freed (see above).
      carve = static_cast<char*>(::operator new(kCarveBytes));
      carveEnd = carve + kCarveBytes;
    }
    void* block = carve;
    carve += bytes;
    return block;
  }

  void Free(void* block, std::size_t size) noexcept {
    if (!block) return;
    const std::size_t sizeClass = SizeClass(size == 0 ? 1 : size);
    if (sizeClass >= SizeClasses) {
      ::operator delete(block);
      return;
    }
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = free[sizeClass];
    free[sizeClass] = freed;
  }
};

thread_local BlockLists<32> t_fieldBlocks;   // up to 256 bytes
thread_local BlockLists<128> t_nodeBlocks;   // up to 1 KB

}  // namespace

void* CField::operator new(std::size_t size) { return t_fieldBlocks.Allocate(size); }

void CField::operator delete(void* block, std::size_t size) noexcept { t_fieldBlocks.Free(block, size); }

void* CNode__::operator new(std::size_t size) { return t_nodeBlocks.Allocate(size); }

void CNode__::operator delete(void* block, std::size_t size) noexcept { t_nodeBlocks.Free(block, size); }

#else

void* CField::operator new(std::size_t size) { return ::operator new(size); }

void CField::operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }

void* CNode__::operator new(std::size_t size) { return ::operator new(size); }

void CNode__::operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }

#endif
