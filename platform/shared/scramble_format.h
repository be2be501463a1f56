// The scrambled scene format (".zv3d") that the studio writes and the
// engine's optional decoder reads: both include this header, so they agree on
// every constant.
//
// File: the four header bytes, then the scene's bytes, each scrambled (same
// length, no framing). The input is taken in blocks of kScrambleBlockSize
// bytes; the byte position i restarts at 0 in every block while the state
// words carry on. For each byte x at position i, with key bytes k[] of length
// L:
//   a = A;  A += B;  B += (signed char)k[i mod L] + C;  C += kScrambleStep
//   bit = ((unsigned char)k[(kScrambleKeyMultiplier * i) mod L]
//          + kScramblePositionMultiplier * i) mod 8
//   stored byte = ((x - a) mod 256) with that bit inverted
// (all state arithmetic modulo 2^32). Decoding inverts each byte:
//   x = ((stored byte with the bit inverted) + a) mod 256.
//
// The key is a setting of the studio; kScrambleDefaultKey is its installed
// default. It is never written to a log.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorv_scramble {

inline constexpr std::uint8_t kScrambleHeader[4] = {0x30, 0x94, 0x01, 0x01};
inline constexpr std::size_t kScrambleBlockSize = 16384;

// Initial values of the three state words A, B and C.
inline constexpr std::uint32_t kScrambleInitialA = 0x6A09E667u;
inline constexpr std::uint32_t kScrambleInitialB = 0xBB67AE85u;
inline constexpr std::uint32_t kScrambleInitialC = 0x3C6EF372u;
// The step S added to C for every byte.
inline constexpr std::uint32_t kScrambleStep = 0x9E3779B9u;
// The multipliers F and G that choose the bit to invert.
inline constexpr std::uint32_t kScrambleKeyMultiplier = 7;
inline constexpr std::uint32_t kScramblePositionMultiplier = 3;

// The setting that holds the key (section and value name of the studio's
// settings) and its installed default of 16 characters.
// The section lives under the studio's settings key kScrambleSettingsKey
// (of the machine-wide root, which the settings store keeps per user).
inline constexpr char kScrambleSettingsKey[] = "Software\\Ostrela, Inc.\\zorvstudio_2_0";
inline constexpr char kScrambleKeySection[] = "Publish";
inline constexpr char kScrambleKeyValue[] = "ScrambleKey";
inline constexpr char kScrambleDefaultKey[] = "q7Vx2mKp9LwR4tZc";

}  // namespace zorv_scramble
