// The boolean fuzz target's seeds and a run of random soups, replayed as a
// plain test (the target aborts on any fault it finds).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(MeshBooleanFuzzReplay, SeedsAndRandomSoups) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SEED_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++seeds;
  }
  EXPECT_GT(seeds, 0);
  std::mt19937 random(99);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes(6 + random() % 200);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
  }
}
