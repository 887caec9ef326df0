/*
 * Turns a JSON document into a `Tree`, stopping at the first value that doesn't fit. The
 * `read_tree` and `read_tree_text` entry points end in the `JsonDoc` overload, which hands the
 * root to `read_tree_value`. From there `read_record` walks a table of fields, and `read_list`
 * calls back into the record readers for gates, events and houses. One `ReadError` is passed down
 * through the whole read: the reader that meets the problem sets the reason, and the callers add
 * their path segments while returning false. Only shape and type are judged here, so unknown ids,
 * repeated ids and probabilities out of range get through.
 */
#include "engine/model_read.h"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "engine/strict_json.h"

namespace tovra {

namespace {

using json = nlohmann::json;
using Node = JsonDoc::Node;

// The first problem of a read: its reason, and the path to the value, collected innermost
// first while the failure travels back up (so a successful read builds no path text).
struct ReadError {
  std::string reason;
  std::vector<std::string> where;

  // Returns false so that a reader can set the reason and leave in one statement, `return
  // e.fail(...)`; `at` does the same for the path.
  bool fail(std::string text) {
    reason = std::move(text);
    return false;
  }
  bool at(std::string segment) {
    where.push_back(std::move(segment));
    return false;
  }
  // Segments were pushed from the inside out, so they are joined in reverse. If the first input of
  // the third gate is the number 5, `where` holds "[0]", ".inputs", "[2]", ".gates", and the text
  // becomes "gates[2].inputs[0]: invalid type: integer `5`, expected a string". A problem with the
  // root itself has no segments and gives the bare reason.
  std::string message() const {
    std::string path;
    for (auto it = where.rbegin(); it != where.rend(); ++it) path += *it;
    if (path.starts_with(".")) path.erase(0, 1);
    return path.empty() ? reason : path + ": " + reason;
  }
};

// How a JSON value is named in a message: `integer `5``, `string "x"`, `sequence`, ...
std::string describe(const Node& node) {
  if (node.is_string()) return "string \"" + printable_excerpt(node.str(), 80) + "\"";
  if (node.is_array()) return "sequence";
  if (node.is_object()) return "map";
  const json v = node.scalar();
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case json::value_t::number_float: {
      std::string text = v.dump();
      // Keeps a float recognisable as one in the message when its printed form has neither a point
      // nor an exponent.
      if (text.find_first_of(".eE") == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    default: return "value";
  }
}

// For a value of the wrong JSON kind; a number of the right kind but outside its range is reported
// as "invalid value" by `read_u32` instead.
bool wrong_type(const Node& v, const char* expected, ReadError& e) {
  return e.fail("invalid type: " + describe(v) + ", expected " + expected);
}

std::string index_segment(std::size_t i) { return "[" + std::to_string(i) + "]"; }

// ---- values ------------------------------------------------------------------------------

bool read_string(const Node& v, std::string& out, ReadError& e) {
  if (!v.is_string()) return wrong_type(v, "a string", e);
  out = v.str();
  return true;
}

bool read_bool(const Node& v, bool& out, ReadError& e) {
  if (v.type() != json::value_t::boolean) return wrong_type(v, "a boolean", e);
  out = v.scalar().get<bool>();
  return true;
}

// Any JSON number (integers converted to the nearest double), or null for absent.
bool read_optional_double(const Node& v, std::optional<double>& out, ReadError& e) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  const json n = v.scalar();  // not a number for strings and containers
  // The unsigned test has to come first, because the library's `is_number_integer` is true for
  // unsigned numbers as well. Taken through int64_t, 18446744073709551615 would turn into -1.
  if (n.is_number_unsigned()) {
    out = static_cast<double>(n.get<std::uint64_t>());
  } else if (n.is_number_integer()) {
    out = static_cast<double>(n.get<std::int64_t>());
  } else if (n.is_number_float()) {
    out = n.get<double>();
  } else {
    return wrong_type(v, "f64", e);
  }
  return true;
}

// Integer literals from 0 to 4294967295 only; a float literal (2.0, 2e3) is refused even when
// its value is whole.
bool read_u32(const Node& v, std::uint32_t& out, ReadError& e) {
  const json value = v.scalar();
  if (value.is_number_unsigned()) {
    const std::uint64_t n = value.get<std::uint64_t>();
    // Compared at 64 bits before narrowing; a cast made first would turn 4294967296 into 0 and
    // accept it.
    if (n > std::numeric_limits<std::uint32_t>::max())
      return e.fail("invalid value: " + describe(v) + ", expected u32");
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  if (value.is_number_integer()) {
    const std::int64_t n = value.get<std::int64_t>();
    // Negative literals arrive here, so -1 is refused for its value, not for its type.
    if (n < 0 || n > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
      return e.fail("invalid value: " + describe(v) + ", expected u32");
    out = static_cast<std::uint32_t>(n);
    return true;
  }
  return wrong_type(v, "u32", e);
}

bool read_optional_u32(const Node& v, std::optional<std::uint32_t>& out, ReadError& e) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  // Read into a local first, so `out` keeps its old content when the number is refused.
  std::uint32_t n = 0;
  if (!read_u32(v, n, e)) return false;
  out = n;
  return true;
}

// Replaces the content of `out` with one element per array item, in document order. Null is
// refused like any other non-array. On failure the list keeps the items read so far plus the
// half-read one, which does no harm because `read_tree` then drops the whole tree.
template <class T, class ReadItem>
bool read_list(const Node& v, std::vector<T>& out, ReadItem read_item, ReadError& e) {
  if (!v.is_array()) return wrong_type(v, "a sequence", e);
  const std::size_t n = v.size();
  out.clear();
  out.reserve(n);
  // For an empty array `item` merely needs some starting value; the loop doesn't run and it isn't
  // read. Likewise, the node fetched after the last item is not looked at.
  Node item = n > 0 ? v.first_item() : v;
  for (std::size_t i = 0; i < n; ++i, item = item.next()) {
    out.emplace_back();
    if (!read_item(item, out.back(), e)) return e.at(index_segment(i));
  }
  return true;
}

// ---- gate type and solve method ----------------------------------------------------------

constexpr std::array<std::pair<const char*, GateKind>, 8> kGateKinds = {{
    {"and", GateKind::And},
    {"or", GateKind::Or},
    {"vote", GateKind::Vote},
    {"inhibit", GateKind::Inhibit},
    {"pand", GateKind::Pand},
    {"spare", GateKind::Spare},
    {"seq", GateKind::Seq},
    {"fdep", GateKind::Fdep},
}};
// Written out by hand beside the table: a kind added to `kGateKinds` must be added here too, or
// the messages will leave it out.
constexpr const char* kGateKindNames =
    "one of `and`, `or`, `vote`, `inhibit`, `pand`, `spare`, `seq`, `fdep`";

constexpr std::array<std::pair<const char*, SolveMethod>, 3> kSolveMethods = {{
    {"auto", SolveMethod::Auto},
    {"exact", SolveMethod::Exact},
    {"monte_carlo", SolveMethod::MonteCarlo},
}};
constexpr const char* kSolveMethodNames = "one of `auto`, `exact`, `monte_carlo`";

// Exact, case-sensitive match, so "AND" gives "unknown variant `AND`". Takes plain text instead of
// a node because `read_solve_method` also has to match an object's key. `out` changes only on a
// match.
template <class T, std::size_t N>
bool read_name_text(std::string_view text, const std::array<std::pair<const char*, T>, N>& names,
                    const char* accepted, T& out, ReadError& e) {
  for (const auto& [name, value] : names)
    if (text == name) {
      out = value;
      return true;
    }
  return e.fail("unknown variant `" + printable_excerpt(text, 80) + "`, expected " + accepted);
}

template <class T, std::size_t N>
bool read_name(const Node& v, const std::array<std::pair<const char*, T>, N>& names,
               const char* accepted, T& out, ReadError& e) {
  if (!v.is_string()) return wrong_type(v, accepted, e);
  return read_name_text(v.str(), names, accepted, out, e);
}

// Object {"type": name, "k": n for vote, other keys ignored}, or array [name] / ["vote", n]
// (further elements after a name other than "vote" are ignored).
bool read_gate_type(const Node& v, GateType& out, ReadError& e) {
  // Clears `k` as well, so it stays 0 for every kind but vote.
  out = GateType{};
  if (v.is_object()) {
    const auto type = v.find("type");
    if (!type) return e.fail("missing field `type`");
    if (!read_name(*type, kGateKinds, kGateKindNames, out.kind, e)) return e.at(".type");
    // Returning before `k` is looked up means that a stray or ill-typed `k` on another kind is no
    // error.
    if (out.kind != GateKind::Vote) return true;
    const auto k = v.find("k");
    if (!k) return e.fail("missing field `k`");
    if (!read_u32(*k, out.k, e)) return e.at(".k");
    return true;
  }
  if (v.is_array()) {
    if (v.size() == 0) return e.fail("invalid length 0, expected internally tagged enum GateType");
    // The path says ".type" and ".k" in the array form too, naming the field instead of the
    // position.
    if (!read_name(v.item(0), kGateKinds, kGateKindNames, out.kind, e)) return e.at(".type");
    if (out.kind != GateKind::Vote) return true;
    // The name is left out of the reported length: ["vote"] is "invalid length 0" and ["vote", 2,
    // 3] is "invalid length 2".
    if (v.size() != 2)
      return e.fail("invalid length " + std::to_string(v.size() - 1) +
                    ", expected struct variant GateType::Vote with 1 element");
    if (!read_u32(v.item(1), out.k, e)) return e.at(".k");
    return true;
  }
  return wrong_type(v, "internally tagged enum GateType", e);
}

// A name, or an object whose one key is a name and whose value is null; null means absent.
bool read_solve_method(const Node& v, std::optional<SolveMethod>& out, ReadError& e) {
  out.reset();
  if (v.is_null()) return true;
  SolveMethod method = SolveMethod::Auto;
  if (v.is_object()) {
    // Must come before the key and value at index 0 are read, as an empty object has neither.
    // {"exact": null} passes and means the same as "exact".
    if (v.size() != 1) return e.fail("invalid value: map, expected map with a single key");
    if (!read_name_text(v.member_key(0), kSolveMethods, kSolveMethodNames, method, e)) return false;
    if (!v.member_value(0).is_null()) return wrong_type(v.member_value(0), "unit variant", e);
  } else if (!read_name(v, kSolveMethods, kSolveMethodNames, method, e)) {
    return false;
  }
  out = method;
  return true;
}

// ---- records -----------------------------------------------------------------------------

template <class R>
struct Field {
  const char* name;
  // Consulted for the keyed form only; the positional form relies on `RecordShape::min_length`.
  bool required;
  // A plain function pointer, so the lambdas in the tables must not capture anything.
  bool (*read)(const Node&, R&, ReadError&);
};

// `min_length` has to agree with the `required` flags of the field table, and required fields must
// precede optional ones, or the two forms would demand different things.
struct RecordShape {
  const char* name;         // "struct Tree"
  const char* length_text;  // "struct Tree with 7 elements"
  std::size_t min_length;   // elements up to the last required field
};

// One record in keyed or positional form. Keyed: keys examined in byte order (the order of the
// parsed object), unknown keys skipped, then required keys checked in field order. Positional:
// elements in field order, then the length.
template <class R, std::size_t N>
bool read_record(const Node& v, R& out, const std::array<Field<R>, N>& fields,
                 const RecordShape& shape, ReadError& e) {
  if (v.is_object()) {
    std::array<bool, N> seen{};
    for (std::size_t m = 0; m < v.size(); ++m) {
      const std::string_view key = v.member_key(m);
      const Node value = v.member_value(m);
      for (std::size_t i = 0; i < N; ++i) {
        if (key != fields[i].name) continue;
        // Set before the value is read, so a key holding null counts as present: a required field
        // then fails on its type, not as missing.
        seen[i] = true;
        if (!fields[i].read(value, out, e)) return e.at(std::string(".") + fields[i].name);
        break;
      }
    }
    // Reached only when every known key was read without error, so {"top": 5} complains about the
    // type of `top` and not about the missing `gates`.
    for (std::size_t i = 0; i < N; ++i)
      if (fields[i].required && !seen[i])
        return e.fail(std::string("missing field `") + fields[i].name + "`");
    return true;
  }
  if (v.is_array()) {
    const std::size_t n = v.size();
    Node item = n > 0 ? v.first_item() : v;
    // Elements past the last field are not read, and a bad element is reported ahead of a wrong
    // length.
    for (std::size_t i = 0; i < n && i < N; ++i, item = item.next())
      if (!fields[i].read(item, out, e)) return e.at(std::string(".") + fields[i].name);
    if (n < shape.min_length)
      return e.fail("invalid length " + std::to_string(n) + ", expected " + shape.length_text);
    if (n > N)
      return e.fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return true;
  }
  return wrong_type(v, shape.name, e);
}

// The table order is also the positional order, so ["G1", ["vote", 2], ["A", "B", "C"]] reads as a
// 2-of-3 vote gate. Reordering the entries would change the accepted input.
bool read_gate(const Node& v, Gate& out, ReadError& e) {
  static constexpr std::array<Field<Gate>, 3> kFields = {{
      {"id", true, [](const Node& x, Gate& g, ReadError& err) { return read_string(x, g.id, err); }},
      {"gate", true, [](const Node& x, Gate& g, ReadError& err) { return read_gate_type(x, g.gate, err); }},
      {"inputs", true,
       [](const Node& x, Gate& g, ReadError& err) { return read_list(x, g.inputs, read_string, err); }},
  }};
  static constexpr RecordShape kShape{"struct Gate", "struct Gate with 3 elements", 3};
  return read_record(v, out, kFields, kShape, e);
}

// With a minimum length of 1, ["A"] is a whole event whose three numbers stay unset, while a fifth
// element is refused.
bool read_basic_event(const Node& v, BasicEvent& out, ReadError& e) {
  static constexpr std::array<Field<BasicEvent>, 4> kFields = {{
      {"id", true, [](const Node& x, BasicEvent& b, ReadError& err) { return read_string(x, b.id, err); }},
      {"prob", false,
       [](const Node& x, BasicEvent& b, ReadError& err) { return read_optional_double(x, b.prob, err); }},
      {"rate", false,
       [](const Node& x, BasicEvent& b, ReadError& err) { return read_optional_double(x, b.rate, err); }},
      {"dormancy", false,
       [](const Node& x, BasicEvent& b, ReadError& err) { return read_optional_double(x, b.dormancy, err); }},
  }};
  static constexpr RecordShape kShape{"struct BasicEvent", "struct BasicEvent with 4 elements", 1};
  return read_record(v, out, kFields, kShape, e);
}

bool read_house_event(const Node& v, HouseEvent& out, ReadError& e) {
  static constexpr std::array<Field<HouseEvent>, 2> kFields = {{
      {"id", true, [](const Node& x, HouseEvent& h, ReadError& err) { return read_string(x, h.id, err); }},
      {"state", true, [](const Node& x, HouseEvent& h, ReadError& err) { return read_bool(x, h.state, err); }},
  }};
  static constexpr RecordShape kShape{"struct HouseEvent", "struct HouseEvent with 2 elements", 2};
  return read_record(v, out, kFields, kShape, e);
}

// `houses` may be left out but not given as null, since `read_list` wants an array; the three
// options after it take null as absent. In positional form, reaching `task_time` therefore needs
// at least an empty array for `houses`.
bool read_tree_value(const Node& v, Tree& out, ReadError& e) {
  static constexpr std::array<Field<Tree>, 7> kFields = {{
      {"top", true, [](const Node& x, Tree& t, ReadError& err) { return read_string(x, t.top, err); }},
      {"gates", true,
       [](const Node& x, Tree& t, ReadError& err) { return read_list(x, t.gates, read_gate, err); }},
      {"events", true,
       [](const Node& x, Tree& t, ReadError& err) { return read_list(x, t.events, read_basic_event, err); }},
      {"houses", false,
       [](const Node& x, Tree& t, ReadError& err) { return read_list(x, t.houses, read_house_event, err); }},
      {"task_time", false,
       [](const Node& x, Tree& t, ReadError& err) { return read_optional_double(x, t.task_time, err); }},
      {"mc_trials", false,
       [](const Node& x, Tree& t, ReadError& err) { return read_optional_u32(x, t.mc_trials, err); }},
      {"solve_method", false,
       [](const Node& x, Tree& t, ReadError& err) { return read_solve_method(x, t.solve_method, err); }},
  }};
  static constexpr RecordShape kShape{"struct Tree", "struct Tree with 7 elements", 3};
  return read_record(v, out, kFields, kShape, e);
}

}  // namespace

std::optional<Tree> read_tree(const JsonDoc& doc, std::string* error) {
  Tree tree;
  ReadError e;
  // A tree leaves this function only after a complete read; `error` may be null and is not written
  // here on success.
  if (!read_tree_value(doc.root(), tree, e)) {
    if (error) *error = e.message();
    return std::nullopt;
  }
  return tree;
}

std::optional<Tree> read_tree(const nlohmann::json& value, std::string* error) {
  // A value made in memory is read through its text; only values JSON can write are meant.
  std::string reason;
  // The `replace` handler writes U+FFFD for invalid UTF-8, where the default would throw. NaN and
  // infinities are dumped as null, so in an optional number field they read as absent.
  const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
  const std::optional<JsonDoc> doc = parse_strict_doc(text, &reason);
  if (!doc) {
    if (error) *error = std::move(reason);
    return std::nullopt;
  }
  return read_tree(*doc, error);
}

// `error` receives either the parser's reason or, once the text has parsed, the path and reason
// from the read.
std::optional<Tree> read_tree_text(std::string_view text, std::string* error) {
  const std::optional<JsonDoc> doc = parse_strict_doc(text, error);
  if (!doc) return std::nullopt;
  return read_tree(*doc, error);
}

}  // namespace tovra
