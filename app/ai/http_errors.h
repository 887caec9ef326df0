// The texts of the relay's failed requests as the user reads them: an HTTP error answer as its
// status and a short excerpt of its body (HTML reduced to its text, other non-text bodies left
// out), and the transport failures (a refused redirect from https to http named in Chinese).
// Needs the HTTP layer's result and status texts. Never keeps more than the excerpt.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/net/http.h"

namespace tovra::ai {

// The most characters of an error body that reach a message.
inline constexpr std::size_t kMaxErrorExcerptChars = 300;

inline constexpr const char* kHttpsDowngradeText = "接口把 https 请求重定向到了 http 地址，已拒绝（对话不会以明文发送）：";

// The body of an error answer as text (invalid UTF-8 becomes U+FFFD).
std::string body_as_text(std::string_view bytes);

// What of an error body a message shows: HTML reduced to its visible text, a text body as it
// is, anything else (images, binary) nothing; white space runs become one blank, and at most
// kMaxErrorExcerptChars characters stay ("…" marks a cut). `content_type` may be empty.
std::string error_excerpt(std::string_view text, std::string_view content_type);

// "接口 {status}：{excerpt}" for an error answer.
std::string status_error(long status, std::string_view text, std::string_view content_type);

// The command's error text for a failed transfer: the client's chain, or the Chinese text for a
// redirect that would have left https.
std::string transport_error(const net::Result& result);

}  // namespace tovra::ai
