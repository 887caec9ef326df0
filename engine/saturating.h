// Sums and products of unsigned 64-bit counts that stop at the largest value instead of
// wrapping: a count that does not fit reads as "that many or more". Needs nothing. Pure.
#pragma once

#include <cstdint>
#include <limits>

namespace tovra {

inline constexpr std::uint64_t kSaturatedCount = std::numeric_limits<std::uint64_t>::max();

inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > kSaturatedCount - b ? kSaturatedCount : a + b;
}

inline std::uint64_t mul_saturating(std::uint64_t a, std::uint64_t b) {
  return a != 0 && b > kSaturatedCount / a ? kSaturatedCount : a * b;
}

}  // namespace tovra
