/*
 * Checks the shared cosine and sine tables for circles of 0 to 124 sides in steps of four, and the
 * index that picks a ring's starting angle. Looking up a side count gives a table with one extra
 * closing entry, or null when there is none. AngleIndex then supplies positions within such a
 * table.
 */
#include "studio/view/circle_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

TEST(CircleTables, EveryMultipleOfFourHasItsEntriesAndRepeatsTheFirst) {
  for (int n = 0; n <= 124; n += 4) {
    const double* c = CircleTables::Cos(n);
    const double* s = CircleTables::Sin(n);
    ASSERT_NE(c, nullptr) << n;
    ASSERT_NE(s, nullptr) << n;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(c[i], std::cos(i * 6.28318530718 / n)) << n << " " << i;
      EXPECT_EQ(s[i], std::sin(i * 6.28318530718 / n)) << n << " " << i;
    }
    EXPECT_EQ(c[n], c[0]);
    EXPECT_EQ(s[n], s[0]);
  }
  // The step constant is a little below 2*pi, not the exact turn.
  EXPECT_NE(CircleTables::Sin(124)[123], std::sin(123 * 6.283185307179586 / 124));
}

TEST(CircleTables, SideCountsWithoutATableGiveNone) {
  // 6 and 126 are not multiples of four, and 128 is one step past the largest table.
  for (int n : {-4, -1, 1, 3, 6, 126, 128, 1 << 30}) {
    EXPECT_EQ(CircleTables::Cos(n), nullptr) << n;
    EXPECT_EQ(CircleTables::Sin(n), nullptr) << n;
  }
}

TEST(CircleTables, AngleIndexStartsAtThreeQuartersAndWraps) {
  struct Case {
    // For a positive n the index is (i + 3n / 4) mod n in whole numbers: i = 15 and n = 16 give 27
    // mod 16 = 11. A side count of zero or less gives 0.
    int i, n, want;
  } cases[] = {{0, 16, 12}, {3, 16, 15}, {4, 16, 0}, {15, 16, 11}, {0, 4, 3}, {1, 4, 0},
               {0, 6, 4},   {2, 6, 0},   {-1, 8, 5}, {0, 0, 0},   {5, -4, 0}};
  for (const Case& c : cases) EXPECT_EQ(CircleTables::AngleIndex(c.i, c.n), c.want) << c.i << " " << c.n;
  // The first ring point lies on the -z side (sine -1 in the x-z ring).
  int q = CircleTables::AngleIndex(0, 16);
  EXPECT_NEAR(CircleTables::Sin(16)[q], -1.0, 1e-9);
  EXPECT_NEAR(CircleTables::Cos(16)[q], 0.0, 1e-9);
}

TEST(CircleTables, FillIsIdempotentAcrossThreads) {
  std::vector<std::thread> threads;
  std::vector<const double*> seen(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&seen, t] {
      CircleTables::Fill();
      CircleTables::Fill();
      // Each thread writes only its own element, and the elements are read after the joins, so the
      // vector needs no lock.
      seen[t] = CircleTables::Cos(124);
    });
  for (auto& th : threads) th.join();
  for (const double* p : seen) {
    EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(p[124], 1.0);
  }
}
