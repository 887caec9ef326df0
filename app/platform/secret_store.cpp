/*
 * Reads, stores and deletes API keys through libsecret's blocking calls. Each operation finds its
 * item by the same service and account pair, so a key written under one service name is found only
 * by a store built with that name. Failures come back as text: error_text() converts and frees a
 * GError, while a lookup or delete that matches nothing without an error yields kNoSecretText.
 */
#include "app/platform/secret_store.h"

#include <libsecret/secret.h>
#include <string.h>

namespace tovra::platform {

namespace {

// Items are matched by their attributes only, so an item made by another tool (secret-tool)
// with the same service and account is the same key.
const SecretSchema* schema() {
  // Static, so the pointer handed to libsecret stays valid after the return. The entry with the
  // null name ends the attribute list.
  static const SecretSchema s = {
      "org.tovra.Tovra.ApiKey",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// The store's text for a failed call; a missing Secret Service is said plainly.
std::string error_text(GError* error) {
  // The message is copied before g_error_free() below releases it. The function takes ownership of
  // a non-null error, so callers must not touch it afterwards.
  std::string text = error->message ? error->message : "unknown Secret Service error";
  // Error codes have meaning only within their domain, so the D-Bus codes are compared only after
  // the domain matches.
  const bool unavailable =
      (error->domain == G_DBUS_ERROR &&
       (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
        error->code == G_DBUS_ERROR_NO_SERVER || error->code == G_DBUS_ERROR_FILE_NOT_FOUND ||
        error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED)) ||
      error->domain == G_IO_ERROR;
  g_error_free(error);
  if (unavailable) return "no Secret Service available (org.freedesktop.secrets): " + text;
  return text;
}

class SecretServiceStore final : public SecretStore {
 public:
  explicit SecretServiceStore(std::string service) : service_(std::move(service)) {}

  std::optional<std::string> read(const std::string& account, std::string* error) override {
    GError* e = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &e, "service", service_.c_str(), "account",
                                                account.c_str(), nullptr);
    // The error is tested before the null secret, because null alone means that no item matched.
    if (e) {
      if (secret) secret_password_free(secret);
      *error = error_text(e);
      return std::nullopt;
    }
    if (!secret) {
      *error = kNoSecretText;
      return std::nullopt;
    }
    std::string out(secret);
    secret_password_free(secret);  // wipes its copy
    return out;
  }

  bool write(const std::string& account, const std::string& secret, std::string* error) override {
    // The label is only what a keyring program displays; lookups go by the attributes, so changing
    // its wording loses no keys.
    const std::string label = service_ + " (" + account + ")";
    GError* e = nullptr;
    const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                                   nullptr, &e, "service", service_.c_str(), "account",
                                                   account.c_str(), nullptr);
    if (e || !ok) {
      *error = e ? error_text(e) : "the Secret Service did not store the key";
      return false;
    }
    return true;
  }

  bool remove(const std::string& account, std::string* error) override {
    GError* e = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &e, "service", service_.c_str(),
                                                        "account", account.c_str(), nullptr);
    if (e) {
      *error = error_text(e);
      return false;
    }
    // With no error set, FALSE means that nothing matched, so removing the same account twice
    // reports failure the second time.
    if (!removed) {
      *error = kNoSecretText;
      return false;
    }
    return true;
  }

 private:
  std::string service_;
};

}  // namespace

// Only keeps the name; the Secret Service is first contacted by a read, write or remove.
std::unique_ptr<SecretStore> secret_service_store(std::string service) {
  return std::make_unique<SecretServiceStore>(std::move(service));
}

void wipe(std::string& secret) {
  // explicit_bzero() is used because a plain memset() before the string is emptied could be
  // optimised away. It must precede clear(), after which size() is 0 and nothing would be
  // overwritten.
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

}  // namespace tovra::platform
