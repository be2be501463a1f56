// The arena's memory comes in chunks of 64 MB mapped on their own, each at an
// address that is a multiple of its size, so that whether a block belongs to
// an arena is one look-up in a table of chunk slots, without a lock: libxml2
// frees through this test on every thread.
//
// A block is its size (8 bytes) followed by its data, which starts at a
// multiple of 16 bytes as malloc's blocks do.
#include "platform/xml/xml_arena.h"

#include <libxml/globals.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/win/heap_pages.h"

namespace {

constexpr int kChunkShift = 26;
constexpr size_t kChunkSize = size_t(1) << kChunkShift;
// Bigger blocks (huge texts) come from the ordinary heap: they would leave
// too much of a chunk unused.
constexpr size_t kLargestArenaBlock = kChunkSize / 4;
constexpr size_t kHeader = 8;
constexpr size_t kAlignment = 16;
// User addresses on x86-64 and AArch64 Linux stay below 2^47 unless a
// mapping asks for more; a chunk beyond the table is not used.
constexpr int kAddressBits = 47;

// One flag per chunk slot of the address space: set while an arena's chunk
// is mapped there.
std::atomic<unsigned char> g_arenaSlots[size_t(1) << (kAddressBits - kChunkShift)];

xmlFreeFunc g_heapFree = nullptr;
xmlMallocFunc g_heapMalloc = nullptr;
xmlReallocFunc g_heapRealloc = nullptr;
xmlStrdupFunc g_heapStrdup = nullptr;

thread_local CXmlArena* t_currentArena = nullptr;

bool InArena(const void* block) {
  size_t slot = reinterpret_cast<uintptr_t>(block) >> kChunkShift;
  return slot < std::size(g_arenaSlots) && g_arenaSlots[slot].load(std::memory_order_acquire) != 0;
}

size_t BlockSize(const void* block) {
  size_t size;
  std::memcpy(&size, static_cast<const char*>(block) - kHeader, sizeof size);
  return size;
}

void* ArenaMalloc(size_t size) {
  if (CXmlArena* arena = t_currentArena) {
    if (void* block = arena->Allocate(size)) return block;
    arena->CountSpill();
  }
  return g_heapMalloc(size);
}

void ArenaFree(void* block) {
  if (!block || InArena(block)) return;
  g_heapFree(block);
}

void* ArenaRealloc(void* block, size_t size) {
  if (!block) return ArenaMalloc(size);
  if (!InArena(block)) return g_heapRealloc(block, size);
  size_t old = BlockSize(block);
  if (size <= old) return block;
  void* grown = ArenaMalloc(size);
  if (grown) std::memcpy(grown, block, old);
  return grown;
}

char* ArenaStrdup(const char* text) {
  if (!t_currentArena || !text) return g_heapStrdup(text);
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(ArenaMalloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

// Sets libxml2's allocation functions before the program's threads start.
// When they were already set to something else than the defaults' kind
// (someone's xmlMemSetup), the arenas still work: every other block goes to
// the functions found.
bool InstallArenaAllocator() {
  if (xmlMemGet(&g_heapFree, &g_heapMalloc, &g_heapRealloc, &g_heapStrdup) != 0) return false;
  if (!g_heapFree || !g_heapMalloc || !g_heapRealloc || !g_heapStrdup) return false;
  return xmlMemSetup(ArenaFree, ArenaMalloc, ArenaRealloc, ArenaStrdup) == 0;
}

const bool g_arenaAvailable = InstallArenaAllocator();

void MoveOut(char*& text) {
  if (!text || !InArena(text)) return;
  size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(g_heapMalloc(size));
  if (copy) std::memcpy(copy, text, size);
  text = copy;
}

}  // namespace

bool CXmlArena::Available() { return g_arenaAvailable; }

bool CXmlArena::Owns(const void* block) { return block && InArena(block); }

void CXmlArena::MoveLastErrorOut() {
  CXmlArena::Current none(nullptr);
  auto* error = const_cast<xmlError*>(xmlGetLastError());
  if (!error) return;
  MoveOut(error->message);
  MoveOut(error->file);
  MoveOut(error->str1);
  MoveOut(error->str2);
  MoveOut(error->str3);
}

CXmlArena::Current::Current(CXmlArena* arena) : m_previous(t_currentArena) { t_currentArena = arena; }

CXmlArena::Current::~Current() { t_currentArena = m_previous; }

void* CXmlArena::Allocate(size_t size) {
  if (!g_arenaAvailable || size > kLargestArenaBlock) return nullptr;
  // The data of the next block starts at m_next, its size just before.
  size_t step = (size + kHeader + kAlignment - 1) & ~(kAlignment - 1);
  if (!m_next || static_cast<size_t>(m_end - m_next) < step) {
    if (!Grow()) return nullptr;
  }
  char* block = m_next;
  std::memcpy(block - kHeader, &size, sizeof size);
  m_next += step;
  return block;
}

void* CXmlArena::AllocatePacked(size_t size) {
  // Blocks of this size hold thousands of small records; a bigger one gets
  // a block of its own.
  constexpr size_t kPackedBlock = 256 * 1024;
  const size_t step = (size + 7) & ~size_t(7);
  if (step < size) return nullptr;
  if (step > kPackedBlock / 8) return Allocate(size);
  if (static_cast<size_t>(m_packedEnd - m_packedNext) < step) {
    auto* block = static_cast<char*>(Allocate(kPackedBlock));
    if (!block) return nullptr;
    m_packedNext = block;
    m_packedEnd = block + kPackedBlock;
  }
  void* block = m_packedNext;
  m_packedNext += step;
  return block;
}

bool CXmlArena::Grow() {
  // Twice the size, so that an aligned chunk lies inside; the rest is given back.
  void* mapped = mmap(nullptr, 2 * kChunkSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return false;
  auto start = reinterpret_cast<uintptr_t>(mapped);
  uintptr_t aligned = (start + kChunkSize - 1) & ~(kChunkSize - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  if (uintptr_t tail = start + 2 * kChunkSize - (aligned + kChunkSize))
    munmap(reinterpret_cast<void*>(aligned + kChunkSize), tail);
  size_t slot = aligned >> kChunkShift;
  if (slot >= std::size(g_arenaSlots)) {
    munmap(reinterpret_cast<void*>(aligned), kChunkSize);
    return false;
  }
  auto* chunk = reinterpret_cast<char*>(aligned);
#ifndef ZORV_HEAP_PAGES_OFF
  // Millions of small blocks are written here: huge pages where the system
  // offers them (see heap_pages.h).
  madvise(chunk, kChunkSize, MADV_HUGEPAGE);
#endif
  try {
    m_chunks.push_back(chunk);
  } catch (...) {
    munmap(chunk, kChunkSize);
    return false;
  }
  g_arenaSlots[slot].store(1, std::memory_order_release);
  m_next = chunk + kAlignment;
  m_end = chunk + kChunkSize;
  return true;
}

CXmlArena::~CXmlArena() {
  for (char* chunk : m_chunks) {
    // The slot is cleared before the memory goes, so that a block mapped at
    // the same place afterwards is never taken for one of the arena's.
    g_arenaSlots[reinterpret_cast<uintptr_t>(chunk) >> kChunkShift].store(0, std::memory_order_release);
    munmap(chunk, kChunkSize);
  }
}
