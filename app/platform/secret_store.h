// The desktop's credential store for the assistant's API keys: one secret per account under a
// fixed service, kept by the Secret Service (GNOME Keyring, KWallet) through libsecret.
// Needs libsecret and a session bus. Never keeps a secret anywhere else: without a Secret
// Service every call fails with a clear text, there is no plain-text fallback. Calls may wait on
// D-Bus (and on an unlock prompt): never call them on the GTK main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tovra::platform {

// The text of a read or delete that finds no item.
inline constexpr const char* kNoSecretText = "No matching entry found in secure storage";

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // The secret of `account`; nothing with the store's error text in *error when there is no
  // item or it cannot be read.
  virtual std::optional<std::string> read(const std::string& account, std::string* error) = 0;
  // Creates the item or replaces its secret; false with the store's error text.
  virtual bool write(const std::string& account, const std::string& secret, std::string* error) = 0;
  // Deletes the item; false with the store's error text (kNoSecretText when there is none).
  virtual bool remove(const std::string& account, std::string* error) = 0;
};

// The Secret Service, items with the attributes `service` = service and `account` = account.
std::unique_ptr<SecretStore> secret_service_store(std::string service);

// Overwrites a secret's bytes before its memory is given back.
void wipe(std::string& secret);

}  // namespace tovra::platform
