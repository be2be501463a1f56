// The heap that HeapAllocate grows, and a large block of its own mapping,
// are marked for huge pages (the "hg" flag of the mapping in smaps).
#include "platform/win/heap_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The VmFlags line of the mapping that holds the address, or "" when none.
std::string FlagsOfMappingAt(const void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find('-') < 17) {
      inside = at >= start && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line + " ";
    }
  }
  return "";
}

bool SanitizerBuild() {
#ifdef ZORV_HEAP_PAGES_OFF
  return true;
#else
  return false;
#endif
}

}  // namespace

TEST(HeapPages, AGrownHeapAndALargeBlockAreMarkedForHugePages) {
  if (SanitizerBuild()) GTEST_SKIP() << "builds with a sanitizer leave the heap to it";
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled").good())
    GTEST_SKIP() << "the system has no transparent huge pages";
  PrepareHeapForLargeWorlds();
  // About 100 MB of small blocks: the heap grows several steps.
  std::vector<void*> blocks;
  for (int i = 0; i < 100000; ++i) {
    blocks.push_back(HeapAllocate(1000));
    ASSERT_NE(blocks.back(), nullptr);
  }
  EXPECT_NE(FlagsOfMappingAt(blocks.back()).find(" hg "), std::string::npos) << FlagsOfMappingAt(blocks.back());
  EXPECT_NE(FlagsOfMappingAt(blocks[blocks.size() / 2]).find(" hg "), std::string::npos);

  // Above the mapping threshold, a block is a mapping of its own; grown by
  // HeapReallocate, it stays marked wherever it moves.
  const std::size_t big = std::size_t(48) << 20;
  char* block = static_cast<char*>(HeapAllocate(big));
  ASSERT_NE(block, nullptr);
  EXPECT_NE(FlagsOfMappingAt(block + (big / 2)).find(" hg "), std::string::npos);
  block = static_cast<char*>(HeapReallocate(block, 2 * big));
  ASSERT_NE(block, nullptr);
  EXPECT_NE(FlagsOfMappingAt(block + big).find(" hg "), std::string::npos);
  std::free(block);
  for (void* b : blocks) std::free(b);
}
