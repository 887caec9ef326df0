#include "app/base64.h"

#include <cstdint>

namespace tovra {

namespace {

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return std::nullopt;
}

std::string invalid_symbol(std::size_t offset, unsigned char c) {
  return "Invalid symbol " + std::to_string(c) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::optional<std::string> decode_base64_strict(std::string_view text, std::string* error) {
  if (text.size() % 4 != 0) return fail(error, "Invalid input length: " + std::to_string(text.size()));
  // Padding: at most two "=" and only at the very end.
  std::size_t pad = 0;
  if (!text.empty() && text.back() == '=') pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  const std::size_t data_len = text.size() - pad;
  for (std::size_t i = 0; i < data_len; ++i)
    if (symbol_value(static_cast<unsigned char>(text[i])) < 0)
      return fail(error, invalid_symbol(i, static_cast<unsigned char>(text[i])));
  // Two "=" need two data symbols before them in the group, one "=" needs three.
  if (pad > 0 && data_len % 4 < 2) return fail(error, invalid_symbol(data_len, '='));

  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(symbol_value(static_cast<unsigned char>(text[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // The bits left over after the last whole byte carry no data and must be zero.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return fail(error, "Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[data_len - 1])) +
                           ", offset " + std::to_string(data_len - 1) + ".");
  return out;
}

}  // namespace tovra
