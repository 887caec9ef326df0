// Strict JSON text reader: parse_strict_json turns one JSON text into a nlohmann::json value,
// refusing what the plain parser lets through or handles badly. Needs nlohmann-json. Never
// recurses with the input's nesting and never throws for bad input: a refusal is a one-line
// message.
#pragma once

#include <cstddef>
#include <cstdint>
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

// A parsed JSON text kept compactly: one 8-byte word per value (two or three for a container),
// decoded strings in one character arena, numbers that do not fit a word in a side arena. It
// costs a small multiple of the text instead of a tree of separately allocated values, which is
// what lets a large input be read without many times its size in memory. Object members are
// listed in byte order of their keys, as the tree form's map does.
class JsonDoc {
 public:
  class Node;
  const Node root() const;

 private:
  friend class JsonDocBuilder;
  std::vector<std::uint64_t> tape_;    // values in document order, a container before its content
  std::vector<char> chars_;            // strings, each after its 8-byte length
  std::vector<std::uint64_t> wide_;    // numbers too large for a tape word (bits of the value)
  std::vector<std::uint64_t> members_; // per object: the tape positions of its keys, in key order
};

// One value of a JsonDoc; valid while the document lives.
class JsonDoc::Node {
 public:
  Node(const JsonDoc* doc, std::size_t pos) : doc_(doc), pos_(pos) {}
  nlohmann::json::value_t type() const;
  bool is_null() const { return type() == nlohmann::json::value_t::null; }
  bool is_string() const { return type() == nlohmann::json::value_t::string; }
  bool is_array() const { return type() == nlohmann::json::value_t::array; }
  bool is_object() const { return type() == nlohmann::json::value_t::object; }
  // A scalar as the tree form holds it (the same type, value and written text); null for a
  // container.
  nlohmann::json scalar() const;
  std::string_view str() const;  // a string's decoded bytes
  std::size_t size() const;      // elements of an array, members of an object
  Node item(std::size_t i) const;               // i-th element of an array (walks from the first)
  Node first_item() const;                      // with next() below: the elements in order
  Node next() const;                            // the value after this one in its container
  std::string_view member_key(std::size_t i) const;  // i-th member of an object in key order
  Node member_value(std::size_t i) const;
  std::optional<Node> find(std::string_view key) const;

 private:
  std::uint64_t word() const { return doc_->tape_[pos_]; }
  std::string_view chars_at(std::uint64_t offset) const;
  std::size_t member_pos(std::size_t i) const;
  const JsonDoc* doc_;
  std::size_t pos_;
};

// As parse_strict_json, with the same refusals and messages, into the compact form.
std::optional<JsonDoc> parse_strict_doc(std::string_view text, std::string* error);

// `text` made fit for a one-line message: invalid UTF-8 bytes written as \xNN, control
// characters as \u00NN, and cut at `max_bytes` (on a character boundary) with "..." appended.
std::string printable_excerpt(std::string_view text, std::size_t max_bytes);

}  // namespace tovra
