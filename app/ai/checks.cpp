/*
 * Tests URLs by prefix after trimming a view of them, answering nothing or an error text, and
 * tests header values byte by byte.
 */
#include "app/ai/checks.h"

#include "app/ai/driver.h"

namespace tovra::ai {

std::optional<std::string> validate_base_url(std::string_view url) {
  const std::string_view t = trim_white_space(url);
  if (t.starts_with("http://") || t.starts_with("https://")) return std::nullopt;
  return kBadBaseUrlText;
}

std::optional<std::string> validate_proxy_url(std::string_view proxy) {
  const std::string_view t = trim_white_space(proxy);
  if (t.empty() || t.starts_with("http://") || t.starts_with("https://") || t.starts_with("socks5://"))
    return std::nullopt;
  return kBadProxyText;
}

bool safe_header_value(std::string_view value) {
  for (char c : value) {
    const auto b = static_cast<unsigned char>(c);
    // Needs the unsigned byte: as a signed char, UTF-8 bytes from 0x80 up would be negative and
    // refused.
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

}  // namespace tovra::ai
