// API keys of the assistant's providers: one credential-store item per provider (service
// "tovra-ai", account = the provider id as given), the key commands' bodies, and the key a
// request uses. Needs the platform's SecretStore. Never logs a key or puts it in an error text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/platform/secret_store.h"

namespace tovra::ai {

inline constexpr const char* kKeyService = "tovra-ai";
inline constexpr const char* kKeyWithNulText = "API Key 不能包含空字符";

// A key held for one request; its bytes are wiped when it goes.
class RequestKey {
 public:
  explicit RequestKey(std::string text) : text_(std::move(text)) {}
  RequestKey(const RequestKey&) = delete;
  RequestKey& operator=(const RequestKey&) = delete;
  RequestKey(RequestKey&& other) noexcept : text_(std::move(other.text_)) { platform::wipe(other.text_); }
  RequestKey& operator=(RequestKey&& other) noexcept {
    if (this != &other) {
      platform::wipe(text_);
      text_ = std::move(other.text_);
      platform::wipe(other.text_);
    }
    return *this;
  }
  ~RequestKey() { platform::wipe(text_); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The key a request uses: `given` when present and not empty (not trimmed), else the stored one;
// "未配置 API Key" when neither is there or the store cannot be read.
std::optional<RequestKey> resolve_key(platform::SecretStore& store, std::string_view provider,
                                      const std::optional<std::string>& given, std::string* error);

// ai_set_key: stores the key as given (an empty key too). Nothing, or the error text.
std::optional<std::string> set_key(platform::SecretStore& store, const std::string& provider, const std::string& key);
// ai_key_status: whether a key is stored and readable; never fails.
bool key_status(platform::SecretStore& store, const std::string& provider);
// ai_delete_key: nothing, or the store's error text (also when there is no key).
std::optional<std::string> delete_key(platform::SecretStore& store, const std::string& provider);

}  // namespace tovra::ai
