// Helpers for the assistant's unit tests: an in-memory credential store with switchable failures.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "app/platform/secret_store.h"

namespace tovra::ai::testing {

class MemoryStore final : public platform::SecretStore {
 public:
  std::map<std::string, std::string> items;
  std::string fail_with;  // when set, every call fails with this text

  std::optional<std::string> read(const std::string& account, std::string* error) override {
    if (!fail_with.empty()) return *error = fail_with, std::nullopt;
    const auto it = items.find(account);
    if (it == items.end()) return *error = platform::kNoSecretText, std::nullopt;
    return it->second;
  }
  bool write(const std::string& account, const std::string& secret, std::string* error) override {
    if (!fail_with.empty()) return *error = fail_with, false;
    items[account] = secret;
    return true;
  }
  bool remove(const std::string& account, std::string* error) override {
    if (!fail_with.empty()) return *error = fail_with, false;
    if (!items.erase(account)) return *error = platform::kNoSecretText, false;
    return true;
  }
};

}  // namespace tovra::ai::testing
