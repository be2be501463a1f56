// The program-wide sine and cosine tables of the circle drawing: for every
// side count n = 0, 4, 8, ..., 124 the n + 1 entries cos(2 pi i / n) and
// sin(2 pi i / n), entry n repeating entry 0.
#pragma once

struct CircleTables {
  // Builds the tables once; later calls (from any thread) do nothing.
  static void Fill();
  // The n + 1 entries for the side count (a multiple of 4 from 0 to 124);
  // null for any other count.
  static const double* Cos(int sides);
  static const double* Sin(int sides);
  // The table index of step i when a drawing starts at three quarters of
  // the circle: (i + floor(3n / 4)) mod n.
  static int AngleIndex(int i, int sides);
};
