/*
 * Checks how command arguments are read from a JSON object, both the values returned and the exact
 * error texts. Each case goes through `read_with`, which turns a result or a thrown
 * `ArgumentError` into one string, so successes and failures fit in the same table. The number
 * cases start from JSON text instead of built values, because there the notation itself matters.
 */
#include <functional>

#include <nlohmann/json.hpp>

#include "app/args.h"
#include "test_support.h"

namespace tovra {
namespace {

using nlohmann::json;

// Runs one reader on {"k": value} (or {} when value is discarded) and writes what it gave or
// the error text.
std::string read_with(const std::function<std::string(const Args&)>& reader, const json& object) {
  // Built outside the try block, so only errors thrown by the reader become text; anything thrown
  // here would fail the test.
  const Args args("cmd", object);
  try {
    return reader(args);
  } catch (const ArgumentError& e) {
    return std::string("error: ") + e.what();
  }
}

// The quotes keep an empty string, shown as "", apart from a missing value, shown as none.
std::string shown(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "none"; }
std::string shown(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : "none"; }

TEST(Args, ReadersOfBooleansAndOptionalValues) {
  const auto boolean = [](const Args& a) { return std::string(a.boolean("k") ? "true" : "false"); };
  const auto opt_string = [](const Args& a) { return shown(a.optional_string("k")); };
  const auto opt_boolean = [](const Args& a) { return shown(a.optional_boolean("k")); };
  const auto opt_value = [](const Args& a) {
    // The result is a pointer, null when there is no value, and it is dumped while the `Args`
    // object is still alive.
    const json* v = a.optional_value("k");
    return v ? v->dump() : std::string("none");
  };
  const json absent = json::object();
  const std::string prefix = "error: invalid args `k` for command `cmd`: ";
  // Null is treated like an absent key by all four readers: the required boolean reports it as
  // missing, the optional ones give none. A present false is still a value, so it shows as
  // "false". Nothing is converted between types: the text "true" and the number 1 are both refused
  // as booleans.
  const std::tuple<const char*, std::function<std::string(const Args&)>, json, std::string> cases[] = {
      {"boolean true", boolean, {{"k", true}}, "true"},
      {"boolean false", boolean, {{"k", false}}, "false"},
      {"boolean absent", boolean, absent, prefix + "missing required key k"},
      {"boolean null", boolean, {{"k", nullptr}}, prefix + "missing required key k"},
      {"boolean as text", boolean, {{"k", "true"}}, prefix + "invalid type: string \"true\", expected a boolean"},
      {"boolean as number", boolean, {{"k", 1}}, prefix + "invalid type: integer `1`, expected a boolean"},
      {"text absent", opt_string, absent, "none"},
      {"text null", opt_string, {{"k", nullptr}}, "none"},
      {"text empty", opt_string, {{"k", ""}}, "\"\""},
      {"text given", opt_string, {{"k", "socks5://h:1"}}, "\"socks5://h:1\""},
      {"text as number", opt_string, {{"k", 5}}, prefix + "invalid type: integer `5`, expected a string"},
      {"flag absent", opt_boolean, absent, "none"},
      {"flag null", opt_boolean, {{"k", nullptr}}, "none"},
      {"flag false", opt_boolean, {{"k", false}}, "false"},
      {"flag as text", opt_boolean, {{"k", "no"}}, prefix + "invalid type: string \"no\", expected a boolean"},
      {"json absent", opt_value, absent, "none"},
      {"json null", opt_value, {{"k", nullptr}}, "none"},
      {"json object", opt_value, {{"k", {{"type", "function"}}}}, R"({"type":"function"})"},
      {"json list", opt_value, {{"k", {1, "a"}}}, R"([1,"a"])"},
      {"json false", opt_value, {{"k", false}}, "false"},
  };
  for (const auto& [what, reader, object, expected] : cases) EXPECT_EQ(read_with(reader, object), expected) << what;
}

TEST(Args, WholeNumbersInAnyNotationAreUnsignedIntegers) {
  // Parsing from text keeps the difference between 60, which the JSON library holds as an integer,
  // and 60.0 or 6e1, which it holds as floating point. All three must read as 60.
  const auto read = [](const char* text) {
    const json object = Args::parse("cmd", std::string("{\"k\":") + text + "}");
    return read_with([](const Args& a) { return std::to_string(a.unsigned_integer("k")); }, object);
  };
  EXPECT_EQ(read("60"), "60");
  EXPECT_EQ(read("60.0"), "60");
  EXPECT_EQ(read("6e1"), "60");
  // The two negatives fail differently: -1 is an integer outside the unsigned range, an invalid
  // value, while -1.0 is reported as a floating point number, an invalid type.
  EXPECT_EQ(read("-1"), "error: invalid args `k` for command `cmd`: invalid value: integer `-1`, expected u64");
  EXPECT_EQ(read("-1.0"), "error: invalid args `k` for command `cmd`: invalid type: floating point `-1.0`, expected u64");
  // Being whole isn't enough: 1e30 is far above the 64-bit limit of about 1.8e19. The message
  // shows the number as the library prints it, "1e+30", not as it was typed.
  EXPECT_EQ(read("1e30"), "error: invalid args `k` for command `cmd`: invalid type: floating point `1e+30`, expected u64");
}

}  // namespace
}  // namespace tovra
