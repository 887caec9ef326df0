// The relay's checks and message texts shared by chat, model listing and the connection test:
// base-URL and proxy-URL checks and the refusal of control characters in header values. Needs
// nothing. Never trims a URL it passes on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovra::ai {

inline constexpr const char* kNoKeyText = "未配置 API Key";
inline constexpr const char* kBadBaseUrlText = "接口地址必须以 http:// 或 https:// 开头";
inline constexpr const char* kBadProxyText = "代理地址必须以 http://、https:// 或 socks5:// 开头";
inline constexpr const char* kUnsafeKeyText = "API Key 含有控制字符（如换行），已拒绝发送";

// Nothing when the trimmed URL begins with "http://" or "https://", else the error text.
std::optional<std::string> validate_base_url(std::string_view url);
// Nothing when the trimmed proxy is empty or begins with "http://", "https://" or "socks5://".
std::optional<std::string> validate_proxy_url(std::string_view proxy);

// Whether a text may stand in a header value: no control characters (C0, DEL), so that a
// value can never end the header line or start another one.
bool safe_header_value(std::string_view value);

}  // namespace tovra::ai
