// The Secret Service store against a real GNOME Keyring (tests/tools/with-keyring sets
// TOVRA_TEST_SECRET_SERVICE=1), and without any Secret Service (TOVRA_TEST_NO_SECRET_SERVICE=1
// with a session bus address that leads nowhere). Skipped in a plain run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/ai/checks.h"
#include "app/ai/keys.h"
#include "app/platform/secret_store.h"

namespace tovra::ai {
namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && std::string(v) == "1";
}

TEST(AiSecretService, KeysLiveInTheKeyring) {
  if (!env_set("TOVRA_TEST_SECRET_SERVICE")) GTEST_SKIP() << "needs tests/tools/with-keyring";
  auto store = platform::secret_service_store(kKeyService);
  std::string error;
  EXPECT_FALSE(key_status(*store, "deepseek"));
  EXPECT_EQ(delete_key(*store, "deepseek"), std::optional<std::string>(platform::kNoSecretText));

  ASSERT_EQ(set_key(*store, "deepseek", "sk-first"), std::nullopt);
  ASSERT_EQ(set_key(*store, "deepseek", " sk-密钥 "), std::nullopt);  // replaces, kept as given
  ASSERT_EQ(set_key(*store, "qwen", "sk-qwen"), std::nullopt);
  EXPECT_TRUE(key_status(*store, "deepseek"));
  EXPECT_EQ(store->read("deepseek", &error), std::optional<std::string>(" sk-密钥 ")) << error;
  EXPECT_EQ(resolve_key(*store, "qwen", std::nullopt, &error)->text(), "sk-qwen");
  EXPECT_FALSE(key_status(*store, "DeepSeek"));

  // Another program's store under another service name is not ours.
  auto other = platform::secret_service_store("not-tovra");
  EXPECT_FALSE(other->read("deepseek", &error));

  EXPECT_EQ(delete_key(*store, "deepseek"), std::nullopt);
  EXPECT_FALSE(key_status(*store, "deepseek"));
  EXPECT_TRUE(key_status(*store, "qwen"));
  EXPECT_EQ(delete_key(*store, "qwen"), std::nullopt);
}

TEST(AiSecretService, WithoutASecretServiceEveryCallFailsPlainly) {
  if (!env_set("TOVRA_TEST_NO_SECRET_SERVICE")) GTEST_SKIP() << "needs a session bus that leads nowhere";
  auto store = platform::secret_service_store(kKeyService);
  std::string error;
  EXPECT_FALSE(key_status(*store, "deepseek"));
  const std::optional<std::string> set = set_key(*store, "deepseek", "sk-x");
  ASSERT_TRUE(set);
  EXPECT_TRUE(set->starts_with("no Secret Service available")) << *set;
  EXPECT_EQ(set->find("sk-x"), std::string::npos);
  EXPECT_TRUE(delete_key(*store, "deepseek")->starts_with("no Secret Service available"));
  EXPECT_FALSE(resolve_key(*store, "deepseek", std::nullopt, &error));
  EXPECT_EQ(error, kNoKeyText);
}

}  // namespace
}  // namespace tovra::ai
