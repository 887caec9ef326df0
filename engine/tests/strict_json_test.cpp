#include "engine/strict_json.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/tests/engine_stack.h"

namespace tovra {
namespace {

TEST(StrictJson, AcceptsOrdinaryDocuments) {
  std::string error;
  const auto v = parse_strict_json(R"( {"a": [1, -2, 2.5, "x\u00e9", true, null], "b": {}} )", &error);
  ASSERT_TRUE(v) << error;
  EXPECT_EQ(v->at("a").size(), 6u);
  EXPECT_TRUE(v->at("a")[0].is_number_unsigned());
  EXPECT_TRUE(v->at("a")[1].is_number_integer());
  EXPECT_TRUE(v->at("a")[2].is_number_float());
  EXPECT_EQ(v->at("a")[3], "x\xC3\xA9");
  EXPECT_TRUE(v->at("b").is_object());
  // Keys equal in other objects, or only in case, are not repeats.
  EXPECT_TRUE(parse_strict_json(R"({"k":{"k":1},"K":[{"k":1},{"k":2}]})", &error)) << error;
  // A whole argument object of a command reads the same way.
  const auto args = parse_strict_json(R"({"tree":{"top":"T","gates":[],"events":[]},"numPoints":60})", &error);
  ASSERT_TRUE(args) << error;
  EXPECT_EQ(args->at("numPoints"), 60);
}

TEST(StrictJson, RefusesWithOneLineMessage) {
  struct Case {
    std::string text;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "empty input"},
      {"  \n\t ", "empty input"},
      {R"({"top":"T","top":"U"})", "duplicate key \"top\""},
      {R"({"a":{"x":1,"y":2,"x":3}})", "duplicate key \"x\""},
      {R"([{"id":"A"},{"id":"B","prob":1,"prob":null}])", "duplicate key \"prob\""},
      {"1e400", "number too large for a double"},
      {"-1e400", "number too large for a double"},
      {R"({"prob": 1)" + std::string(400, '0') + "}", "number too large for a double"},
      {"{\"a\":\"\xFF\"}", "ill-formed UTF-8"},
      {"{\"a\":\"\xC0\xAF\"}", "ill-formed UTF-8"},
      {"{\"a\":\"\xED\xA0\x80\"}", "ill-formed UTF-8"},  // encoded surrogate
      {"\xFF", "syntax error"},
      {"{} x", "syntax error"},
      {"{}{}", "syntax error"},
      {"[1,]", "syntax error"},
      {"{\"a\":1", "syntax error"},
      {"[\"\n\"]", "syntax error"},  // raw control character in a string
      {"NaN", "syntax error"},
      {"/* c */ {}", "syntax error"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_strict_json(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message_part), std::string::npos) << c.text << " -> " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_LT(error.size(), 500u) << error;
    // Messages are valid UTF-8 even when the input was not.
    EXPECT_EQ(printable_excerpt(error, 1000), error);
    // The compact form refuses with the very same message.
    std::string doc_error;
    EXPECT_FALSE(parse_strict_doc(c.text, &doc_error)) << c.text;
    EXPECT_EQ(doc_error, error);
  }
}

// Walks the compact form beside the tree form of the same text: same types, scalars (to the
// written text), sizes, element order and member order.
void expect_same(const JsonDoc::Node& node, const nlohmann::json& value, const std::string& where) {
  ASSERT_EQ(node.type(), value.type()) << where;
  if (value.is_array()) {
    ASSERT_EQ(node.size(), value.size()) << where;
    for (std::size_t i = 0; i < value.size(); ++i) {
      expect_same(node.item(i), value[i], where + "[" + std::to_string(i) + "]");
      if (i + 1 < value.size()) {
        EXPECT_EQ(node.item(i).next().type(), value[i + 1].type()) << where;
      }
    }
  } else if (value.is_object()) {
    ASSERT_EQ(node.size(), value.size()) << where;
    std::size_t i = 0;
    for (const auto& [key, member] : value.items()) {
      EXPECT_EQ(node.member_key(i), key) << where;
      expect_same(node.member_value(i), member, where + "." + key);
      const auto found = node.find(key);
      ASSERT_TRUE(found) << where << "." << key;
      expect_same(*found, member, where + "." + key);
      ++i;
    }
    EXPECT_FALSE(node.find("absent key")) << where;
  } else if (value.is_string()) {
    EXPECT_EQ(node.str(), value.get_ref<const std::string&>()) << where;
    EXPECT_EQ(node.scalar(), value) << where;
  } else {
    EXPECT_EQ(node.scalar().dump(), value.dump()) << where;
    EXPECT_EQ(node.scalar().type(), value.type()) << where;
  }
}

TEST(StrictJson, CompactFormHoldsWhatTheTreeFormHolds) {
  const std::string texts[] = {
      "0", "-0", "null", "true", "\"\"", "[]", "{}",
      R"([0, -1, 1, 288230376151711743, 288230376151711744, -288230376151711743, -288230376151711744,
          18446744073709551615, -9223372036854775808, 2.5, -0.0, 1e-320, 1.7976931348623157e308, 1E5])",
      R"({"z": 1, "a": [true, false, null], "\u00e9": "x\u00e9\n", "Z": {}, "": [], "a\u0000b": 2,
          "m": {"b": [[1, [2, {"c": 3}]], 4], "a": "s"}, "ê": 5, "ab": 6, "aa": [{"y": 1, "x": 2}]})",
      R"([[[]], {"k": [{}, [], ""]}, "tail"])",
  };
  for (const std::string& text : texts) {
    std::string error;
    const auto tree = parse_strict_json(text, &error);
    ASSERT_TRUE(tree) << error;
    const auto doc = parse_strict_doc(text, &error);
    ASSERT_TRUE(doc) << error;
    expect_same(doc->root(), *tree, text);
  }
}

TEST(StrictJson, LargeButFiniteNumbersRead) {
  std::string error;
  const auto v = parse_strict_json("[1.7976931348623157e308, 1e-400, 18446744073709551616]", &error);
  ASSERT_TRUE(v) << error;
  EXPECT_EQ((*v)[0].get<double>(), 1.7976931348623157e308);
  EXPECT_EQ((*v)[1].get<double>(), 0.0);  // underflow to zero is still a double
  EXPECT_EQ((*v)[2].get<double>(), 18446744073709551616.0);
}

// On the stack the engine runs with (the nested values are copied, written and freed
// recursively by the library).
TEST(StrictJson, NestingIsBoundedWithoutCrashing) {
  test::on_engine_stack([] {
    std::string error;
    const std::string ok_depth = std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']');
    const auto v = parse_strict_json(ok_depth, &error);
    ASSERT_TRUE(v) << error;
    // The library copies and writes recursively; at the bound that is still safe.
    const nlohmann::json copy = *v;
    EXPECT_EQ(copy.dump().size(), ok_depth.size());

    const std::string too_deep = std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']');
    EXPECT_FALSE(parse_strict_json(too_deep, &error));
    EXPECT_NE(error.find("nested deeper than 10000"), std::string::npos) << error;

    // A million unclosed brackets: refused by the bound, long before the end.
    EXPECT_FALSE(parse_strict_json(std::string(1000000, '['), &error));
    EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
    EXPECT_FALSE(parse_strict_json(std::string(1000000, '{'), &error));

    // The compact form keeps the same bound and walks the deepest value without recursion.
    const auto doc = parse_strict_doc(ok_depth, &error);
    ASSERT_TRUE(doc) << error;
    JsonDoc::Node at = doc->root();
    for (std::size_t depth = 1; depth < kMaxJsonNesting; ++depth) at = at.item(0);
    EXPECT_EQ(at.size(), 0u);
    EXPECT_FALSE(parse_strict_doc(too_deep, &error));
    EXPECT_NE(error.find("nested deeper than 10000"), std::string::npos) << error;
  });
}

TEST(StrictJson, MapsChosenByPathKeepTheLastOfARepeatedKey) {
  // Objects under "maps" (or at index 1 of a top-level array) are maps; all others are records.
  const auto keeps_last = [](const JsonPath& path) {
    return path.size() == 1 && (path[0].is_index ? path[0].index == 1 : path[0].key == "maps");
  };
  struct Case {
    const char* text;
    const char* value;  // null: refused
  };
  const Case cases[] = {
      {R"({"maps":{"a":1,"a":{"b":2}}})", R"({"maps":{"a":{"b":2}}})"},
      {R"([{"x":1},{"a":1,"a":2}])", R"([{"x":1},{"a":2}])"},
      {R"({"maps":{"a":1},"maps":{}})", nullptr},           // the record's own key twice
      {R"({"maps":{"in":{"a":1,"a":2}}})", nullptr},        // deeper objects are records
      {R"([{"a":1,"a":2},{}])", nullptr},
      {R"({"other":{"a":1,"a":2}})", nullptr},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto v = parse_strict_json(c.text, &error, keeps_last);
    if (c.value) {
      ASSERT_TRUE(v) << c.text << ": " << error;
      EXPECT_EQ(*v, nlohmann::json::parse(c.value)) << c.text;
    } else {
      EXPECT_FALSE(v) << c.text;
      EXPECT_NE(error.find("duplicate key"), std::string::npos) << error;
    }
  }
}

TEST(StrictJson, ExcerptEscapesAndCuts) {
  EXPECT_EQ(printable_excerpt("a\xFF" "b", 100), "a\\xffb");
  EXPECT_EQ(printable_excerpt("a\nb", 100), "a\\u000ab");
  EXPECT_EQ(printable_excerpt("\xE4\xB8\xAD\xE6\x96\x87", 100), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(printable_excerpt("abcdef", 3), "abc...");
  // Cut on a character boundary: a three-byte character is kept whole or left out.
  EXPECT_EQ(printable_excerpt("a\xE4\xB8\xAD" "b", 2), "a\xE4\xB8\xAD...");
}

}  // namespace
}  // namespace tovra
