/*
 * Runs decode_base64_strict over a table of inputs and compares either the decoded bytes or the
 * exact error text, symbol code and offset included.
 */
#include <gtest/gtest.h>

#include "app/base64.h"

namespace tovra {
namespace {

struct Base64Case {
  const char* input;
  bool ok;
  std::string expected;  // the bytes, or the error text
};

TEST(Base64Strict, DecodesCanonicalAndRefusesTheRest) {
  // Length is checked before symbols, so "AA==\n" is refused for its 5 characters, not for its
  // newline. In "TR==", R is 17, binary 010001: its top two bits finish the byte, and the low four
  // would have to be zero but are 0001.
  const Base64Case cases[] = {
      {"", true, ""},
      {"AAAA", true, std::string(3, '\0')},
      {"TWFu", true, "Man"},
      {"TWE=", true, "Ma"},
      {"TQ==", true, "M"},
      {"+/+/", true, "\xfb\xff\xbf"},
      {"AAA", false, "Invalid input length: 3"},
      {"AA==\n", false, "Invalid input length: 5"},
      {"AA==AAAA", false, "Invalid symbol 61, offset 2."},
      {"A===", false, "Invalid symbol 61, offset 1."},
      {"====", false, "Invalid symbol 61, offset 0."},
      {"AB=C", false, "Invalid symbol 61, offset 2."},
      {"AA A", false, "Invalid symbol 32, offset 2."},
      {"AA\nA", false, "Invalid symbol 10, offset 2."},
      {"AA-_", false, "Invalid symbol 45, offset 2."},
      {"TR==", false, "Invalid last symbol 82, offset 1."},  // low bits of R carry no data
      {"TWF=", false, "Invalid last symbol 70, offset 2."},
  };
  for (const Base64Case& c : cases) {
    std::string error;
    const auto out = decode_base64_strict(c.input, &error);
    EXPECT_EQ(out.has_value(), c.ok) << c.input;
    // A failed EXPECT does not end the test, so out is tested before it is dereferenced.
    if (c.ok && out) {
      EXPECT_EQ(*out, c.expected) << c.input;
    }
    if (!c.ok) {
      EXPECT_EQ(error, c.expected) << c.input;
    }
  }
}

}  // namespace
}  // namespace tovra
