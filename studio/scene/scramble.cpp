// The keyed byte scrambler of published scenes.
#include "studio/scene/scramble.h"

#include "platform/shared/scramble_format.h"
#include "platform/shared/scramble_key.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace zorv_scramble;

int ScrambleBitIndex(int i, const char* key, int keyLength) {
  if (!key || keyLength < 1) return 0;
  // Unsigned arithmetic lets the products below wrap at 32 bits instead of overflowing a signed
  // int.
  const std::uint32_t pos = std::uint32_t(i);
  const std::uint32_t len = std::uint32_t(keyLength);
  const std::uint8_t k = static_cast<std::uint8_t>(key[(kScrambleKeyMultiplier * pos) % len]);
  return int((k + kScramblePositionMultiplier * pos) % 8);
}

BOOL ScrambleFile(const char* inPath, const char* outPath, const char* key) {
  if (!inPath || !outPath || !key || !*key) return FALSE;
  const int keyLength = int(std::strlen(key));
  // The input is opened first, so a missing input leaves an existing output file untouched.
  FILE* in = std::fopen(inPath, "rb");
  if (!in) return FALSE;
  FILE* out = std::fopen(outPath, "wb");
  if (!out) {
    std::fclose(in);
    return FALSE;
  }
  bool ok = std::fwrite(kScrambleHeader, 1, sizeof kScrambleHeader, out) == sizeof kScrambleHeader;
  std::uint32_t A = kScrambleInitialA, B = kScrambleInitialB, C = kScrambleInitialC;
  std::vector<std::uint8_t> block(kScrambleBlockSize);
  size_t n;
  while (ok && (n = std::fread(block.data(), 1, block.size(), in)) > 0) {
    // The position restarts in every block; the state words carry on.
    for (size_t i = 0; i < n; ++i) {
      // This byte uses A from before the step. A then takes the old B, and B the old C, so the
      // three updates cannot change places.
      const std::uint32_t a = A;
      A += B;
      // The key byte is signed here but unsigned in ScrambleBitIndex: 0xFF adds -1 to B, yet
      // counts as 255 there.
      const std::int8_t k = static_cast<std::int8_t>(key[i % size_t(keyLength)]);
      B += std::uint32_t(std::int32_t(k)) + C;
      C += kScrambleStep;
      const int bit = ScrambleBitIndex(int(i), key, keyLength);
      // The subtraction wraps at 256: 5 - 7 gives 254, and inverting bit 0 then gives 255. Undoing
      // it means inverting the bit first, then adding.
      const std::uint8_t y = std::uint8_t(block[i] - std::uint8_t(a));
      block[i] = std::uint8_t(y ^ (1u << bit));
    }
    ok = std::fwrite(block.data(), 1, n, out) == n;
  }
  // fread returns 0 both at the end and on a read error; only ferror tells them apart.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Closing flushes buffered bytes, so a write failure may first show here.
  if (std::fclose(out) != 0) ok = false;
  return ok;
}

CString GetScrambleKey() { return CString(ReadScrambleKey().c_str()); }
