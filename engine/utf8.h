// The one UTF-8 decoder of the engine and the program: how long the sequence at a position is,
// and whether a text is valid UTF-8. Needs nothing. Pure functions on the caller's bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovra {

// The length of the well-formed UTF-8 sequence that starts at s[i] (1 for an ASCII byte), or,
// when the bytes there are ill-formed, the number of bytes of their longest ill-formed prefix
// as a negative number (at least one byte), so that a reader replacing every maximal ill-formed
// part by one U+FFFD can skip it at once. Overlong forms, surrogates and code points above
// U+10FFFF are ill-formed. i must be below s.size().
inline std::ptrdiff_t utf8_sequence(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;  // no overlong forms
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -static_cast<std::ptrdiff_t>(k);
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return -static_cast<std::ptrdiff_t>(k);
  }
  return static_cast<std::ptrdiff_t>(need + 1);
}

inline bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::ptrdiff_t n = utf8_sequence(text, i);
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace tovra
