// Cosine and sine tables of the primitives' rings: one pair for every side
// count 0, 4, 8, ..., 124. Shared by the drawing of the primitives and by the
// mesh building of the modelling tools, so that both place the same points.
#pragma once

struct CircleTables {
  // Builds the tables once; safe to call from any thread, any number of times.
  static void Fill();
  // The n + 1 entries for n sides (entry i = cos or sin of i*6.28318530718/n,
  // entry n repeating entry 0); null for a side count that has no table.
  static const double* Cos(int sides);
  static const double* Sin(int sides);
  // The table entry of a ring's i-th point: (i + floor(3n/4)) mod n, so that
  // the first point lies on the -z side and the ring turns towards +x.
  static int AngleIndex(int i, int sides);
};
