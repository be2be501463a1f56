// Keeps the blocks of one libxml2 tree together, so that a big document is
// freed at once instead of block by block.
//
// libxml2's allocation functions are set, once for the process at start-up,
// to ones of ours that give a block from the arena current on the calling
// thread, if any, and take every other block from the allocator that was in
// place before (malloc). Freeing a block of an arena does nothing: its
// memory goes back when the arena is destroyed. Growing a block of an arena
// copies it into a new one. Every other block is freed and grown by the
// allocator it came from, on any thread, so other users of libxml2 (the SAX
// reader, the converters, the engine, on their own threads) see no change.
//
// An arena is current only where the caller knows what is allocated: the
// tree-building steps of one parse. Its owner destroys it only when nothing
// reaches its blocks any more (the tree, its dictionary and this thread's last
// error; see MoveLastErrorOut).
#pragma once

#include <cstddef>
#include <vector>

class CXmlArena {
 public:
  CXmlArena() = default;
  // Gives the memory of every block back to the system.
  ~CXmlArena();
  CXmlArena(const CXmlArena&) = delete;
  CXmlArena& operator=(const CXmlArena&) = delete;

  // Whether libxml2 allocates through arenas in this process (false when
  // its allocation functions could not be set).
  static bool Available();
  // Whether the block lies in an arena that still exists.
  static bool Owns(const void* block);
  // The texts of this thread's last libxml2 error that lie in an arena are
  // copied to the ordinary heap, so that the error outlives the arena.
  static void MoveLastErrorOut();

  // Allocations made while this arena was current that it could not hold
  // (blocks too big for it, or no memory for it to grow) and that came from
  // the ordinary heap instead.
  size_t Spilled() const { return m_spilled; }

  // Makes the arena current on this thread for the life of the object (null
  // for none); the one current before comes back after.
  class Current {
   public:
    explicit Current(CXmlArena* arena);
    ~Current();
    Current(const Current&) = delete;
    Current& operator=(const Current&) = delete;

   private:
    CXmlArena* m_previous;
  };

  // A block of the given size, or null when the arena cannot hold it. Used by
  // the allocation functions.
  void* Allocate(size_t size);
  void CountSpill() { ++m_spilled; }
  // A block of the given size at a multiple of 8 bytes, without the size
  // before it that libxml2's blocks carry, cut from bigger blocks of the
  // arena: for records of the arena's owner, which libxml2 never frees or
  // grows. Null when the arena cannot hold it.
  void* AllocatePacked(size_t size);

 private:
  bool Grow();

  std::vector<char*> m_chunks;
  char* m_next = nullptr;
  char* m_end = nullptr;
  // The rest of the block that packed blocks are cut from.
  char* m_packedNext = nullptr;
  char* m_packedEnd = nullptr;
  size_t m_spilled = 0;
};
