// Hash mixing of 64-bit words for the engine's open-addressed tables. Needs nothing. Pure
// functions: the same input always gives the same hash, in every process and run.
#pragma once

#include <cstdint>

namespace tovra {

// The 64-bit finaliser of MurmurHash3: a bijection in which every output bit depends on every
// input bit, so tables may take their index from the low or the high bits.
inline std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Folds the word v into the running hash h (order matters: combine(combine(h, a), b) differs
// from combine(combine(h, b), a)). Finish with mix64 before using the low bits.
inline std::uint64_t hash_combine(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ULL;
  return h;
}

}  // namespace tovra
