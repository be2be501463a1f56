// Bounds on how much a compressed input may expand, shared by the player's
// gzip inflation of a world and Gorlan's extraction of a KMZ archive: both
// include this header, so one value holds on both sides.
#pragma once

namespace zorv_bounds {

// The most bytes an inflated world may have, and the most a KMZ extraction
// writes with all its entries together (512 MiB).
inline constexpr unsigned long long kMaxInflatedBytes = 512ull << 20;

}  // namespace zorv_bounds
