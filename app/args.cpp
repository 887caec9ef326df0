/*
 * Gives typed access to one command's arguments. parse() turns the text into a JSON object, which
 * an Args then refers to without copying, so that object must outlive it. Lookups go through
 * given(), which folds an absent key and null into nullptr; value() turns that into an error, and
 * the typed readers build on both. Every refusal of a key ends in fail(), which throws.
 */
#include "app/args.h"

#include <cmath>

#include "engine/strict_json.h"

namespace tovra {

namespace {

// How a JSON value is named in an argument error.
std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  // Scalars are quoted with their value, containers only by kind, which keeps messages short.
  // Invalid UTF-8 in a string is replaced, so describing a bad argument cannot itself throw for
  // that reason.
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + v.dump() + "`";
    case T::string: return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "value";
  }
}

}  // namespace

nlohmann::json Args::parse(std::string_view cmd, std::string_view text) {
  std::string error;
  std::optional<nlohmann::json> v = parse_strict_json(text, &error);
  if (!v) throw ArgumentError("invalid args for command `" + std::string(cmd) + "`: " + error);
  if (!v->is_object())
    throw ArgumentError("invalid args for command `" + std::string(cmd) + "`: invalid type: " + describe(*v) +
                        ", expected a map");
  // `*v` is not a plain local name, so without the move the whole object would be copied.
  return std::move(*v);
}

void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + cmd_ + "`: " + std::string(reason));
}

const nlohmann::json* Args::given(std::string_view key) const {
  const auto it = object_.find(key);
  return it == object_.end() || it->is_null() ? nullptr : &*it;
}

const nlohmann::json& Args::value(std::string_view key) const {
  const nlohmann::json* v = given(key);
  if (!v) fail(key, "missing required key " + std::string(key));
  return *v;
}

const nlohmann::json* Args::optional_value(std::string_view key) const { return given(key); }

std::string Args::string(std::string_view key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_string()) fail(key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

// Optional covers only absence and null: a present value of another type still fails, as in the
// required reader.
std::optional<std::string> Args::optional_string(std::string_view key) const {
  if (!given(key)) return std::nullopt;
  return string(key);
}

bool Args::boolean(std::string_view key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_boolean()) fail(key, "invalid type: " + describe(v) + ", expected a boolean");
  return v.get<bool>();
}

std::optional<bool> Args::optional_boolean(std::string_view key) const {
  if (!given(key)) return std::nullopt;
  return boolean(key);
}

std::uint64_t Args::unsigned_integer(std::string_view key) const {
  const nlohmann::json& v = value(key);
  // This test must come first, because is_number_integer() is also true for unsigned values. What
  // reaches the next line is a signed integer such as -5.
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) fail(key, "invalid value: " + describe(v) + ", expected u64");
  if (v.is_number_float()) {
    // A whole number written with a fraction or exponent (60.0, 6e1) is still a whole number.
    const double d = v.get<double>();
    // The bound is 2^64, the first double too large for the result; it is checked before the cast
    // because an out-of-range cast is undefined. 6e1 gives 60, while 60.5 fails the floor test and
    // -1.0 the sign test.
    if (d >= 0 && d < 18446744073709551616.0 && std::floor(d) == d) return static_cast<std::uint64_t>(d);
  }
  fail(key, "invalid type: " + describe(v) + ", expected u64");
}

Channel Args::channel(std::string_view key, std::shared_ptr<PageQueue> page) const {
  const nlohmann::json& v = value(key);
  // A channel arrives as {"__tovraChannel": id}, the form the bridge script's Channel.toJSON()
  // writes.
  const auto id = v.is_object() ? v.find("__tovraChannel") : v.end();
  if (!v.is_object() || id == v.end() || !id->is_number_unsigned())
    fail(key, "invalid type: " + describe(v) + ", expected a channel");
  return Channel(std::move(page), id->get<std::uint64_t>());
}

}  // namespace tovra
