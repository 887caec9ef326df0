// The texts of failed assistant requests: error bodies cut to a short excerpt, HTML reduced to
// its text, transport failures named.
#include <gtest/gtest.h>

#include "app/ai/http_errors.h"

namespace tovra::ai {
namespace {

// Each row passes a body and its content type through error_excerpt. Runs of spaces and line ends
// shrink to one space and the ends are trimmed, so "  spaced \r\n\t out  " gives "spaced out".
TEST(AiHttpErrors, ErrorBodiesBecomeShortTexts) {
  const std::string long_text(5000, 'x');
  // 400 characters of three bytes each, so a limit counted in bytes would cut at a third of the
  // expected place, or inside a character.
  const std::string chinese = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += "错";
    return s;
  }();
  struct Case {
    const char* name;
    std::string body;
    std::string content_type;
    std::string want;
  };
  // Tags separate words, while script, style and comment contents vanish. Entities are decoded
  // without being read as markup again: "&lt;c&gt;" must end as the visible text "<c>".
  const Case cases[] = {
      {"plain text", "upstream exploded", "text/plain", "upstream exploded"},
      {"JSON as it is", R"({"error":{"message":"Incorrect API key"}})", "application/json", R"({"error":{"message":"Incorrect API key"}})"},
      {"no type", "  spaced \r\n\t out  ", "", "spaced out"},
      {"long text cut", long_text, "text/plain", std::string(kMaxErrorExcerptChars, 'x') + "…"},
      {"cut counts characters", chinese, "text/plain; charset=utf-8", chinese.substr(0, 3 * kMaxErrorExcerptChars) + "…"},
      {"HTML by type", "<html><head><title>T</title><style>p{color:red}</style><SCRIPT>var k='key';</SCRIPT></head>"
                       "<body><!-- a <b>comment</b> --><h1>Not&nbsp;here</h1><p>a &amp; b &lt;c&gt;</p></body></html>",
       "text/html; charset=utf-8", "T Not here a & b <c>"},
      {"HTML by its start", "\n<!DOCTYPE html><p>only text</p>", "text/plain", "only text"},
      {"HTML cut", "<p>" + long_text + "</p>", "text/html", std::string(kMaxErrorExcerptChars, 'x') + "…"},
      {"unclosed tag", "<p>before<script>never closed", "text/html", "before"},
      {"binary left out", "\x89PNG\r\n", "image/png", ""},
      {"octets left out", "abc", "application/octet-stream", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(error_excerpt(c.body, c.content_type), c.want) << c.name;
  // The content type is empty here, so only the leading "<html>" can tell that the body needs its
  // tags removed.
  EXPECT_EQ(status_error(503, "<html><body>busy</body></html>", ""), "接口 503 Service Unavailable：busy");
}

TEST(AiHttpErrors, ManyCommentsAreReadInOnePass) {
  // A hostile page of many small comments stays cheap and gives only its text.
  std::string page = "<html>";
  // Eight bytes times 200,000 is a page of 1.6 MB. No time is asserted, so a scan that restarts at
  // each comment shows up only as a very slow test.
  for (int i = 0; i < 200000; ++i) page += "<!--c-->";
  page += "end</html>";
  EXPECT_EQ(error_excerpt(page, "text/html"), "end");
}

// The start of `cause` selects the special text, and the address behind that prefix is carried
// over. With another cause the result is `text`, a colon and `cause`.
TEST(AiHttpErrors, ARefusedDowngradeIsNamedOtherFailuresKeepTheirChain) {
  net::Result downgrade;
  downgrade.failure = net::Failure::Redirect;
  downgrade.text = "error following redirect for url (https://a/v1)";
  downgrade.cause = std::string(net::kHttpsDowngradeCause) + "http://a/v1";
  EXPECT_EQ(transport_error(downgrade), std::string(kHttpsDowngradeText) + "http://a/v1");
  net::Result loop = downgrade;
  loop.cause = "too many redirects";
  EXPECT_EQ(transport_error(loop), "error following redirect for url (https://a/v1): too many redirects");
}

}  // namespace
}  // namespace tovra::ai
