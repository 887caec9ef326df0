/*
 * Chooses the key for a request and reads, writes or removes stored ones. Copies read from the
 * store are wiped after use, and the store's error text reaches the caller only from writing and
 * removing.
 */
#include "app/ai/keys.h"

#include "app/ai/checks.h"

namespace tovra::ai {

std::optional<RequestKey> resolve_key(platform::SecretStore& store, std::string_view provider,
                                      const std::optional<std::string>& given, std::string* error) {
  if (given && !given->empty()) return RequestKey(*given);
  std::string why;
  std::optional<std::string> stored = store.read(std::string(provider), &why);
  // A missing item and an unreadable store give the same text; the store's own reason is dropped.
  if (!stored) {
    *error = kNoKeyText;
    return std::nullopt;
  }
  RequestKey key(std::move(*stored));
  // Moving a short string can leave its characters behind, so the source is wiped too.
  platform::wipe(*stored);
  return key;
}

std::optional<std::string> set_key(platform::SecretStore& store, const std::string& provider, const std::string& key) {
  // The store keeps text up to its first NUL: such a key would be stored cut short.
  if (key.find('\0') != std::string::npos) return kKeyWithNulText;
  std::string error;
  if (!store.write(provider, key, &error)) return error;
  return std::nullopt;
}

bool key_status(platform::SecretStore& store, const std::string& provider) {
  std::string error;
  std::optional<std::string> stored = store.read(provider, &error);
  if (!stored) return false;
  // The whole key was read just to learn that it exists.
  platform::wipe(*stored);
  return true;
}

std::optional<std::string> delete_key(platform::SecretStore& store, const std::string& provider) {
  std::string error;
  if (!store.remove(provider, &error)) return error;
  return std::nullopt;
}

}  // namespace tovra::ai
