/*
 * Serves the embedded front-end from Brotli-compressed table entries. The constructor indexes the
 * table by path; serve() decodes and normalises a request path, tries a few candidate names, then
 * unpacks the hit afresh and labels it by its extension.
 */
#include "app/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tovra {

// The index stores pointers into the table, so the table must outlive this object.
BuiltinAssets::BuiltinAssets(std::span<const EmbeddedAsset> table) {
  index_.reserve(table.size());
  for (const EmbeddedAsset& a : table) index_.emplace(a.path, &a);
}

const EmbeddedAsset* BuiltinAssets::find(const std::string& path) const {
  auto it = index_.find(path);
  return it == index_.end() ? nullptr : it->second;
}

std::optional<ServedAsset> BuiltinAssets::serve(std::string_view request_path) const {
  // Decoding comes before the slash handling, so an escaped trailing slash (%2F) is stripped like
  // a plain one.
  std::string path = percent_decode(request_path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  const EmbeddedAsset* hit = find(path);
  // For "/help/" the tries are "/help", "/help.html", "/help/index.html" and at last
  // "/index.html". An unknown path therefore gets the main page, not an error, as long as the
  // table has one.
  if (!hit) hit = find(path + ".html");
  if (!hit) hit = find(path + "/index.html");
  if (!hit) hit = find("/index.html");
  if (!hit) return std::nullopt;

  ServedAsset out;
  // Path and type come from the entry found, not from the request, so a fallback to the main page
  // is labelled as HTML.
  out.path = hit->path;
  out.content_type = content_type_for(hit->path);
  out.bytes.resize(hit->raw_size);
  // Goes in as the room in the buffer and comes back as the bytes written. A size other than
  // raw_size counts as failure, so a short result is not served with trailing zeros.
  std::size_t decoded = hit->raw_size;
  if (BrotliDecoderDecompress(hit->size, reinterpret_cast<const uint8_t*>(hit->data), &decoded,
                              reinterpret_cast<uint8_t*>(out.bytes.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != hit->raw_size)
    return std::nullopt;
  return out;
}

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // The dot must follow the last slash: "/v1.2/readme" has no extension and gets the default type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    // Only A to Z are lowered, independent of the locale, so ".PNG" matches ".png".
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    for (const auto& [e, type] : kTypes)
      if (ext == e) return std::string(type);
  }
  return "application/octet-stream";
}

// One pass, so "%2541" becomes "%41" and is not decoded again. A "+" stays as it is.
std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text: "%41" gives "A" (4 * 16 + 1 = 65), while "%4" or "%zz"
    // is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tovra
