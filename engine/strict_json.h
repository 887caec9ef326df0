// Strict JSON text reader: parse_strict_json turns one JSON text into a nlohmann::json value,
// refusing what the plain parser lets through or handles badly. Needs nlohmann-json. Never
// recurses with the input's nesting and never throws for bad input: a refusal is a one-line
// message.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovra {

// Deepest nesting of arrays and objects accepted. Nothing we read comes near it; the bound
// keeps the library's recursive copy, comparison and writing of a value far from the stack's end.
inline constexpr std::size_t kMaxJsonNesting = 10000;

// Parses `text` as exactly one JSON value (surrounding white space allowed). Refused, with a
// message in `*error` (when error is not null) and an empty result:
//   - empty input, syntax errors, trailing text after the value;
//   - invalid UTF-8 inside strings (and any byte outside strings that JSON does not allow);
//   - a number whose magnitude is too large for a double (1e400);
//   - a key given twice in one object;
//   - nesting deeper than kMaxJsonNesting.
std::optional<nlohmann::json> parse_strict_json(std::string_view text, std::string* error);

// One step of the path from the top value down to an object: a key of an enclosing object, or
// the index of an enclosing array.
struct JsonPathStep {
  bool is_index = false;
  std::string key;
  std::size_t index = 0;
};
using JsonPath = std::vector<JsonPathStep>;

// As above, except that in the objects at the paths where `keeps_last(path)` is true (maps
// whose keys are data, not field names), a repeated key keeps its last value.
std::optional<nlohmann::json> parse_strict_json(std::string_view text, std::string* error,
                                                const std::function<bool(const JsonPath&)>& keeps_last);

// `text` made fit for a one-line message: invalid UTF-8 bytes written as \xNN, control
// characters as \u00NN, and cut at `max_bytes` (on a character boundary) with "..." appended.
std::string printable_excerpt(std::string_view text, std::size_t max_bytes);

}  // namespace tovra
