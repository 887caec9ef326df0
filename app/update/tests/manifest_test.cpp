// Semantic versions, the release manifest's reading rules and the evaluation of an offer.
#include <gtest/gtest.h>

#include "app/update/manifest.h"
#include "app/update/semver.h"

namespace tovra::update {
namespace {

TEST(SemVer, ParsesOnlyStrictVersions) {
  struct Case {
    const char* text;
    const char* round_trip;  // null: refused
  };
  const Case cases[] = {
      {"1.9.0", "1.9.0"},
      {"0.0.0", "0.0.0"},
      {"10.20.30", "10.20.30"},
      {"1.9.1-beta.1", "1.9.1-beta.1"},
      {"1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay", "1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay"},
      {"1.9.0+2", "1.9.0+2"},
      {"1.0.0+0123", "1.0.0+0123"},  // build metadata may have leading zeros
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"1.10", nullptr},
      {"1.2.3.4", nullptr},
      {"01.2.3", nullptr},
      {"1.02.3", nullptr},
      {"1.2.3-01", nullptr},  // numeric pre-release identifier with a leading zero
      {"1.2.3-", nullptr},
      {"1.2.3+", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3-a_b", nullptr},
      {"v1.2.3", nullptr},
      {" 1.2.3", nullptr},
      {"", nullptr},
      {"18446744073709551616.0.0", nullptr},
      {"1.2.-3", nullptr},
  };
  for (const Case& c : cases) {
    const auto v = parse_semver(c.text);
    if (c.round_trip) {
      ASSERT_TRUE(v) << c.text;
      EXPECT_EQ(v->text(), c.round_trip);
    } else {
      EXPECT_FALSE(v) << c.text;
    }
  }
}

TEST(SemVer, OrdersByPrecedenceThenBuild) {
  // Each list is strictly increasing.
  const std::vector<std::vector<const char*>> chains = {
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
       "1.0.0-rc.1", "1.0.0"},
      {"1.9.0", "1.9.0+2", "1.9.1-beta.1", "1.9.1", "1.10.0", "2.0.0"},
      {"1.0.0+1", "1.0.0+01", "1.0.0+2", "1.0.0+10", "1.0.0+a", "1.0.0+a.1"},
  };
  for (const auto& chain : chains) {
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      const auto a = parse_semver(chain[i]), b = parse_semver(chain[i + 1]);
      ASSERT_TRUE(a && b) << chain[i] << " " << chain[i + 1];
      EXPECT_TRUE(*a < *b) << chain[i] << " < " << chain[i + 1];
      EXPECT_TRUE(*b > *a) << chain[i + 1] << " > " << chain[i];
    }
  }
  EXPECT_TRUE(*parse_semver("1.2.3+x") == *parse_semver("1.2.3+x"));
}

TEST(SemVer, NormalisingTrimsAndDropsLowerCaseV) {
  EXPECT_EQ(normalise_version("vv1.2.0"), "1.2.0");
  EXPECT_EQ(normalise_version(" \t v1.10.0\n"), "1.10.0");
  EXPECT_EQ(normalise_version("\xE3\x80\x80" "1.2.3" "\xC2\xA0"), "1.2.3");  // ideographic and no-break space
  EXPECT_EQ(normalise_version("V2.0.0"), "V2.0.0");
  EXPECT_EQ(normalise_version("vvv"), "");
}

TEST(Manifest, ReadsObjectAndPositionalForms) {
  struct Case {
    const char* body;
    const char* version = nullptr;  // null: invalid
    const char* notes = nullptr;
    const char* linux_download = nullptr;
    const char* page = nullptr;
    const char* linux_entry = nullptr;  // version of the "linux" platform entry
    const char* linux_entry_url = nullptr;
  };
  const Case cases[] = {
      {R"({"version":"1.10.0"})", "1.10.0", "", nullptr, nullptr, nullptr, nullptr},
      {R"( {"version":"2.0.0","notes":"n","downloads":{"linux":"https://d/x.deb","macos":"m"},"page":"https://p","platforms":{"linux":{"version":"2.1.0","url":"https://u"}},"extra":[1,{"a":null}]} )",
       "2.0.0", "n", "https://d/x.deb", "https://p", "2.1.0", "https://u"},
      {R"({"version":"1","page":null,"platforms":{"linux":{"version":"3","url":null}}})", "1", "", nullptr, nullptr, "3", nullptr},
      {R"(["1.0.0"])", "1.0.0", "", nullptr, nullptr, nullptr, nullptr},
      {R"(["1.0.0","n",{"linux":"https://d"},null,{"linux":["2.0.0"]}])", "1.0.0", "n", "https://d", nullptr, "2.0.0", nullptr},
      {R"(["1.0.0","n",{},"https://p",{"linux":["2.0.0","https://u"]}])", "1.0.0", "n", nullptr, "https://p", "2.0.0", "https://u"},
      // A repeated platform key keeps its last value.
      {R"({"version":"1","downloads":{"linux":"a","linux":"b"},"platforms":{"linux":{"version":"2"},"linux":{"version":"3"}}})",
       "1", "", "b", nullptr, "3", nullptr},
      {R"(["1","",{"linux":"a","linux":"b"}])", "1", "", "b", nullptr, nullptr, nullptr},
      // Invalid manifests.
      {R"({})", nullptr},
      {R"({"notes":"n","platforms":{"linux":{"version":"2"}}})", nullptr},  // no top-level version
      {R"({"version":"1","platforms":{"linux":{"url":"u"}}})", nullptr},    // entry without version
      {R"({"version":1})", nullptr},
      {R"({"version":null})", nullptr},
      {R"({"version":"1","notes":null})", nullptr},
      {R"({"version":"1","downloads":{"linux":1}})", nullptr},
      {R"({"version":"1","downloads":null})", nullptr},
      {R"({"version":"1","page":1})", nullptr},
      {R"({"version":"1","version":"2"})", nullptr},
      {R"({"version":"1","platforms":{"linux":{"version":"2","version":"3"}}})", nullptr},
      {R"({"version":"1"} x)", nullptr},
      {R"({"version":"1"}{})", nullptr},
      {R"([])", nullptr},
      {R"(["1","",{},null,{},"extra"])", nullptr},
      {R"("1.0.0")", nullptr},
      {R"(<html><body>404</body></html>)", nullptr},
      {"", nullptr},
      {"{\"version\":\"1\xFF\"}", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string why;
    const std::optional<Manifest> m = read_manifest(c.body, &why);
    if (!c.version) {
      EXPECT_FALSE(m);
      EXPECT_FALSE(why.empty());
      continue;
    }
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->version, c.version);
    EXPECT_EQ(m->notes, c.notes);
    const auto d = m->downloads.find("linux");
    EXPECT_EQ(d == m->downloads.end() ? std::nullopt : std::optional<std::string>(d->second),
              c.linux_download ? std::optional<std::string>(c.linux_download) : std::nullopt);
    EXPECT_EQ(m->page, c.page ? std::optional<std::string>(c.page) : std::nullopt);
    const auto e = m->platforms.find("linux");
    ASSERT_EQ(e != m->platforms.end(), c.linux_entry != nullptr);
    if (c.linux_entry) {
      EXPECT_EQ(e->second.version, c.linux_entry);
      EXPECT_EQ(e->second.url, c.linux_entry_url ? std::optional<std::string>(c.linux_entry_url) : std::nullopt);
    }
  }
}

TEST(Manifest, EvaluateChoosesVersionAndUrlForThisPlatform) {
  struct Case {
    const char* name;
    const char* manifest;
    const char* json;  // the UpdateInfo for running 1.9.0
  };
  const Case cases[] = {
      {"newer with a lower-case v", R"({"version":"v1.10.0"})",
       R"({"current":"1.9.0","latest":"v1.10.0","has_update":true,"notes":"","url":null})"},
      {"same", R"({"version":"1.9.0"})", R"({"current":"1.9.0","latest":"1.9.0","has_update":false,"notes":"","url":null})"},
      {"two parts", R"({"version":"1.10"})", R"({"current":"1.9.0","latest":"1.10","has_update":false,"notes":"","url":null})"},
      {"upper-case V", R"({"version":"V2.0.0"})", R"({"current":"1.9.0","latest":"V2.0.0","has_update":false,"notes":"","url":null})"},
      {"pre-release of next", R"({"version":"1.9.1-beta.1"})",
       R"({"current":"1.9.0","latest":"1.9.1-beta.1","has_update":true,"notes":"","url":null})"},
      {"pre-release of this", R"({"version":"1.9.0-rc.1"})",
       R"({"current":"1.9.0","latest":"1.9.0-rc.1","has_update":false,"notes":"","url":null})"},
      {"build of this", R"({"version":"1.9.0+2"})", R"({"current":"1.9.0","latest":"1.9.0+2","has_update":true,"notes":"","url":null})"},
      {"blanks kept in latest", R"({"version":" 2.0.0 ","notes":"修复"})",
       R"({"current":"1.9.0","latest":" 2.0.0 ","has_update":true,"notes":"修复","url":null})"},
      {"page only", R"({"version":"2.0.0","page":"https://p"})",
       R"({"current":"1.9.0","latest":"2.0.0","has_update":true,"notes":"","url":"https://p"})"},
      {"download before page", R"({"version":"2.0.0","page":"https://p","downloads":{"linux":"https://d"}})",
       R"({"current":"1.9.0","latest":"2.0.0","has_update":true,"notes":"","url":"https://d"})"},
      {"entry without url takes the download", R"({"version":"2.0.0","downloads":{"linux":"https://d"},"platforms":{"linux":{"version":"2.1.0"}}})",
       R"({"current":"1.9.0","latest":"2.1.0","has_update":true,"notes":"","url":"https://d"})"},
      {"entry url first", R"({"version":"2.0.0","page":"https://p","downloads":{"linux":"https://d"},"platforms":{"linux":{"version":"2.1.0","url":"https://u"}}})",
       R"({"current":"1.9.0","latest":"2.1.0","has_update":true,"notes":"","url":"https://u"})"},
      {"entry without any url falls to page", R"({"version":"2.0.0","page":"https://p","platforms":{"linux":{"version":"1.8.0"}}})",
       R"({"current":"1.9.0","latest":"1.8.0","has_update":false,"notes":"","url":"https://p"})"},
      {"other platforms only", R"({"version":"2.0.0","page":"https://p","downloads":{"macos":"https://m"},"platforms":{"macos":{"version":"9.0.0","url":"https://mu"}}})",
       R"({"current":"1.9.0","latest":"2.0.0","has_update":true,"notes":"","url":"https://p"})"},
      {"page null", R"({"version":"2.0.0","page":null})", R"({"current":"1.9.0","latest":"2.0.0","has_update":true,"notes":"","url":null})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = read_manifest(c.manifest, nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(evaluate("1.9.0", *m, kPlatformKey).json(), c.json);
  }
}

TEST(Manifest, RunningVersionThatDoesNotParseNeverOffersAnUpdate) {
  const auto m = read_manifest(R"({"version":"9.9.9"})", nullptr);
  EXPECT_FALSE(evaluate("1.9", *m, kPlatformKey).has_update);
  EXPECT_TRUE(evaluate("v1.9.0", *m, kPlatformKey).has_update);
}

}  // namespace
}  // namespace tovra::update
