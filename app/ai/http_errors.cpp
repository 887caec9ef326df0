/*
 * Turns failed requests into message text. An answer's bytes first become valid UTF-8 in
 * body_as_text, on which the later character count relies. status_error then joins the status to
 * error_excerpt, which takes reduced HTML, the text itself or nothing, depending on type and
 * content, and squeezes white space as it copies. Failed transfers take a separate path through
 * transport_error, which reads no body.
 */
#include "app/ai/http_errors.h"

#include "app/ai/dialect.h"
#include "app/ai/driver.h"

namespace tovra::ai {

namespace {

// The range from tab to carriage return also covers line feed, vertical tab and form feed. Bytes
// of multi-byte characters never match.
bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Case-insensitive prefix test of ASCII text.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    // Only the text is lowered, so a prefix with capitals could never match.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i]) return false;
  }
  return true;
}

// The body's first tag counts too, so a page sent under another type is still reduced.
bool looks_like_html(std::string_view text, std::string_view content_type) {
  if (starts_with_ci(content_type, "text/html") || starts_with_ci(content_type, "application/xhtml")) return true;
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  const std::string_view rest = text.substr(i);
  return starts_with_ci(rest, "<!doctype html") || starts_with_ci(rest, "<html");
}

bool is_text_type(std::string_view content_type) {
  if (content_type.empty() || starts_with_ci(content_type, "text/")) return true;
  // Parameters are cut off first: "application/problem+json; charset=utf-8" is searched as
  // "application/problem+json".
  const std::string lower = dialect_support::ascii_lower(content_type.substr(0, content_type.find(';')));
  return lower.find("json") != std::string::npos || lower.find("xml") != std::string::npos;
}

// Where needle (lowercase ASCII) starts in text at or after `from`, ignoring ASCII case.
std::size_t find_ci(std::string_view text, std::string_view needle, std::size_t from) {
  // Adding on the left avoids the unsigned wrap that a subtraction would give when the needle is
  // longer than the text.
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i)
    if (starts_with_ci(text.substr(i), needle)) return i;
  return std::string_view::npos;
}

// The visible text of an HTML page, up to about `max_bytes`: tags, comments, scripts and styles
// go, the common entities are decoded.
std::string html_text(std::string_view html, std::size_t max_bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < html.size() && out.size() < max_bytes) {
    const char c = html[i];
    if (c == '<') {
      const std::string_view rest = html.substr(i);
      std::string_view close = ">";
      if (rest.starts_with("<!--")) close = "-->";
      else if (starts_with_ci(rest, "<script")) close = "</script";
      else if (starts_with_ci(rest, "<style")) close = "</style";
      const std::size_t end = find_ci(html, close, i + 1);
      // An unclosed tag, comment or script ends the text; what was gathered before it is kept.
      if (end == std::string_view::npos) break;
      // The search starts at the closing mark's last character: for ">" and "-->" that is the
      // bracket itself, for "</script" it runs on to the bracket that ends the tag.
      i = html.find('>', end + close.size() - 1);
      if (i == std::string_view::npos) break;
      ++i;
      // A tag leaves one blank so that neighbouring words stay apart: "<td>a</td><td>b</td>" gives
      // "a b ".
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    if (c == '&') {
      static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
      bool decoded = false;
      for (auto [entity, value] : kEntities)
        if (html.substr(i).starts_with(entity)) {
          out += value;
          // Skipping the whole entity means each is decoded once: "&amp;lt;" becomes "&lt;", not
          // "<".
          i += entity.size();
          decoded = true;
          break;
        }
      if (decoded) continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

std::string body_as_text(std::string_view bytes) {
  std::string pending, out;
  drain_utf8(pending, bytes, out);
  // No further chunk will complete the character left in pending, so it becomes one U+FFFD.
  if (!pending.empty()) out += "\xEF\xBF\xBD";
  return out;
}

std::string error_excerpt(std::string_view text, std::string_view content_type) {
  std::string source;
  if (looks_like_html(text, content_type))
    source = html_text(text, 16 * kMaxErrorExcerptChars);
  else if (is_text_type(content_type))
    source = text;
  else
    return {};
  // White space runs to one blank, at most kMaxErrorExcerptChars characters.
  std::string out;
  std::size_t chars = 0;
  bool blank = false;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (is_space(c)) {
      // A blank is only noted here and written before the next character, so none appears at
      // either end.
      blank = !out.empty();
      continue;
    }
    const bool starts_char = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (starts_char) {
      // A noted blank needs room together with its character: at 299 characters the text is cut
      // before the blank. A text of exactly 300 passes without the mark.
      if (chars + (blank ? 1 : 0) >= kMaxErrorExcerptChars) {
        out += "…";
        return out;
      }
      if (blank) {
        out += ' ';
        ++chars;
        blank = false;
      }
      ++chars;
    }
    out += c;
  }
  return out;
}

std::string status_error(long status, std::string_view text, std::string_view content_type) {
  return "接口 " + net::status_text(status) + "：" + error_excerpt(text, content_type);
}

// Only the matching start of the cause is replaced; the rest of it follows the Chinese text.
std::string transport_error(const net::Result& result) {
  if (result.failure == net::Failure::Redirect && result.cause.starts_with(net::kHttpsDowngradeCause))
    return kHttpsDowngradeText + result.cause.substr(net::kHttpsDowngradeCause.size());
  return result.chain();
}

}  // namespace tovra::ai
