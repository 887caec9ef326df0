// The one UTF-8 decoder of the engine and the program: what the sequence at a position is and
// how long, and whether a text is valid UTF-8. Needs nothing. Pure functions on the caller's bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace tovra {

// What starts at s[i] (i below s.size()): a well-formed sequence of `length` bytes (1 for an
// ASCII byte); an ill-formed part of `length` bytes, the longest prefix of a well-formed
// sequence (at least one byte), so that a reader replacing every maximal ill-formed part by one
// U+FFFD can skip it at once; or, when s ends inside a sequence that could still become
// well-formed, Incomplete with the `length` of what is there. Overlong forms, surrogates and
// code points above U+10FFFF are ill-formed.
enum class Utf8Kind { Valid, Invalid, Incomplete };
struct Utf8Sequence {
  Utf8Kind kind;
  std::size_t length;
};

inline Utf8Sequence utf8_examine(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {Utf8Kind::Valid, 1};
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
    return {Utf8Kind::Invalid, 1};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {Utf8Kind::Incomplete, k};
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80;
    const unsigned char max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {Utf8Kind::Invalid, k};
  }
  return {Utf8Kind::Valid, need + 1};
}

// The length of the well-formed sequence at s[i], or minus the length of the ill-formed part
// there (a sequence cut off by the end of s counts as ill-formed).
inline std::ptrdiff_t utf8_sequence(std::string_view s, std::size_t i) {
  const Utf8Sequence q = utf8_examine(s, i);
  const auto n = static_cast<std::ptrdiff_t>(q.length);
  return q.kind == Utf8Kind::Valid ? n : -n;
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
