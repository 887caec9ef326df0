/*
 * Pins down the assistant's settings rules with tables of accepted and refused inputs, then runs
 * the key functions against an in-memory store. The validators answer with nothing when the input
 * is fine and with a fixed text when it isn't, so both outcomes are compared exactly. The key
 * tests are sequences: each step relies on what earlier calls left in the store, and setting
 * `fail_with` turns every later store call into a failure.
 */
#include <gtest/gtest.h>

#include "app/ai/checks.h"
#include "app/ai/keys.h"
#include "app/ai/models.h"
#include "ai_test_support.h"

namespace tovra::ai {
namespace {

TEST(AiChecks, BaseAndProxyUrls) {
  // Leading blanks are tolerated, including the ideographic space U+3000, but the scheme must be
  // lower case and complete: "https:/x" fails for want of its second slash.
  const std::pair<const char*, bool> bases[] = {
      {"https://api.deepseek.com", true}, {"http://127.0.0.1:1", true}, {"  https://x ", true},
      {"\u3000https://x", true}, {"HTTPS://x", false}, {"ftp://x", false}, {"", false}, {"https:/x", false},
  };
  for (const auto& [url, ok] : bases)
    EXPECT_EQ(validate_base_url(url), ok ? std::nullopt : std::optional<std::string>(kBadBaseUrlText)) << url;
  const std::pair<const char*, bool> proxies[] = {
      {"", true}, {"   ", true}, {"http://p:8080", true}, {"https://p", true}, {" socks5://p:1080", true},
      {"socks5h://p", false}, {"socks4://p", false}, {"SOCKS5://p", false}, {"p:8080", false},
  };
  for (const auto& [proxy, ok] : proxies)
    EXPECT_EQ(validate_proxy_url(proxy), ok ? std::nullopt : std::optional<std::string>(kBadProxyText)) << proxy;
}

TEST(AiChecks, HeaderValuesWithControlCharactersAreRefused) {
  EXPECT_TRUE(safe_header_value("sk-abc DEF_123 ~!中文"));
  EXPECT_TRUE(safe_header_value("   "));
  for (const char* bad : {"sk\r\nX-Evil: 1", "sk\n", "sk\r", "sk\t", "a\x7f", "\x1b[0m"})
    EXPECT_FALSE(safe_header_value(bad)) << bad;
  // The explicit length keeps the NUL byte inside the string; built from the bare literal it would
  // stop at "sk" and no longer test a control character.
  EXPECT_FALSE(safe_header_value(std::string("sk\0x", 4)));
}

TEST(AiModels, ChatModelFilter) {
  // A last part of exactly four digits marks a snapshot: "qwen-plus-0919" goes, "qwen-plus-919"
  // stays. "2024" shows that this holds without a hyphen too.
  const std::pair<const char*, bool> cases[] = {
      {"deepseek-chat", true}, {"qwen-plus", true}, {"gpt-4o", true}, {"qwen3-235b", true},
      {"qwen-plus-919", true}, {"model-v2", true},       // three digits, a letter with digits: kept
      {"qwen-plus-0919", false},
      {"qwen-plus-2025-01-25", false},                  // "-202" in the text list
      {"gpt-4o-0806x", true}, {"qwen-max-1201", false},  // four digits: a snapshot
      {"text-embedding-v3", false}, {"whisper-1", false}, {"tts-1", false}, {"CosyVoice-v1", false},
      {"qwen-vl-ocr", false}, {"qwen2.5-math-72b", false}, {"qwen2.5-coder-32b", false},
      {"bge-large", false}, {"gte-rerank", false}, {"qwen-mt-plus", false}, {"dall-e-3", false},
      {"gpt-4o-realtime-preview", false}, {"o1-background", false}, {"chatgpt-4o-latest", true},
      {"gpt-image-1", false}, {"wanx-v1", false}, {"paraformer", false}, {"DeepSeek-R1", true},
      {"2024", false}, {"123", true}, {"fast-asr-chat", false},
  };
  for (const auto& [name, keep] : cases) EXPECT_EQ(keep_chat_model(name), keep) << name;
  // Exact duplicates collapse, names differing in case both stay, and the order is by byte value,
  // which puts "Qwen-plus" before "a".
  EXPECT_EQ(chat_models({"qwen-plus", "Qwen-plus", "qwen-plus", "tts-1", "a", "qwen-max-1201"}),
            (std::vector<std::string>{"Qwen-plus", "a", "qwen-plus"}));
  EXPECT_TRUE(chat_models({}).empty());
}

using testing::MemoryStore;

TEST(AiKeys, GivenKeyElseStoredKeyElseNoKey) {
  MemoryStore store;
  std::string error;
  EXPECT_EQ(resolve_key(store, "deepseek", std::string("  sk-given "), &error)->text(), "  sk-given ");
  EXPECT_FALSE(resolve_key(store, "deepseek", std::nullopt, &error));
  EXPECT_EQ(error, kNoKeyText);
  ASSERT_EQ(set_key(store, "deepseek", "sk-stored"), std::nullopt);
  // An empty given key counts as none and falls through to the stored one.
  EXPECT_EQ(resolve_key(store, "deepseek", std::string(), &error)->text(), "sk-stored");
  EXPECT_EQ(resolve_key(store, "deepseek", std::nullopt, &error)->text(), "sk-stored");
  EXPECT_FALSE(resolve_key(store, "DeepSeek", std::nullopt, &error));  // the account is the id as given
  // The store's own failure text doesn't reach the caller here; the error is the same as for a key
  // that was never set.
  store.fail_with = "access refused";
  EXPECT_FALSE(resolve_key(store, "deepseek", std::nullopt, &error));
  EXPECT_EQ(error, kNoKeyText);
}

TEST(AiKeys, SetStatusDelete) {
  MemoryStore store;
  EXPECT_FALSE(key_status(store, "qwen"));
  EXPECT_EQ(set_key(store, "qwen", ""), std::nullopt);  // an empty key is stored as given
  EXPECT_TRUE(key_status(store, "qwen"));
  EXPECT_EQ(set_key(store, "qwen", " k "), std::nullopt);
  EXPECT_EQ(store.items["qwen"], " k ");
  // A key with a NUL inside is refused before anything is written, so the next line still finds
  // the earlier " k ".
  EXPECT_EQ(set_key(store, "qwen", std::string("a\0b", 3)), std::optional<std::string>(kKeyWithNulText));
  EXPECT_EQ(store.items["qwen"], " k ");
  EXPECT_EQ(delete_key(store, "qwen"), std::nullopt);
  EXPECT_EQ(delete_key(store, "qwen"), std::optional<std::string>(platform::kNoSecretText));
  // A failing store reads as "no key" in the status, whereas `set_key` passes the store's text on
  // unchanged.
  store.fail_with = "The name org.freedesktop.secrets was not provided";
  EXPECT_FALSE(key_status(store, "qwen"));
  EXPECT_EQ(set_key(store, "qwen", "k"), std::optional<std::string>(store.fail_with));
}

}  // namespace
}  // namespace tovra::ai
