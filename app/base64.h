// Strict standard base64 decoding for write_file_base64: the standard alphabet, canonical "="
// padding, no other characters (no line breaks, no blanks), and zero bits after the data in
// the last symbol. Needs nothing. Never accepts what another encoder would not have written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra {

// The decoded bytes, or nothing with the reason in *error, e.g. "Invalid symbol 10, offset 4."
std::optional<std::string> decode_base64_strict(std::string_view text, std::string* error);

}  // namespace tovra
