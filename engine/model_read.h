// Reading a Tree from JSON: keyed objects or positional arrays, with the reading rules of the
// engine's input (required keys, null versus absent, exact integer ranges, case-sensitive
// names). Needs nlohmann-json and strict_json.h. Checks only the shape of the input: ids,
// references, ranges and arities are left to validate().
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/model.h"
#include "engine/strict_json.h"

namespace tovra {

// Reads a parsed JSON value as a Tree. On failure returns nothing and, when `error` is not
// null, sets it to one line naming the first problem met, e.g.
//   gates[1].gate: unknown variant `AND`, expected one of `and`, `or`, ...
std::optional<Tree> read_tree(const nlohmann::json& value, std::string* error);

// The same reading of a document parsed into the compact form (see strict_json.h).
std::optional<Tree> read_tree(const JsonDoc& doc, std::string* error);

// parse_strict_json followed by read_tree: the whole road from JSON text to a Tree.
std::optional<Tree> read_tree_text(std::string_view text, std::string* error);

}  // namespace tovra
