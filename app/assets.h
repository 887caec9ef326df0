// The front-end's files built into the program: a table of Brotli-compressed files keyed by
// path, and the lookup that serves a request path (with the page as the fallback for every
// unknown path). Needs libbrotlidec. Never touches the file system.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovra {

struct EmbeddedAsset {
  const char* path;        // "/index.html"
  const char* data;        // Brotli-compressed bytes
  std::size_t size;        // compressed size
  std::size_t raw_size;    // size after decompression
};

// The table compiled into the program (generated from ui/dist at build time).
std::span<const EmbeddedAsset> builtin_asset_table();

struct ServedAsset {
  std::string path;          // the table path that answered
  std::string content_type;  // e.g. "text/javascript"
  std::string bytes;         // decompressed
};

class BuiltinAssets {
 public:
  explicit BuiltinAssets(std::span<const EmbeddedAsset> table);

  // Serves a request path: a trailing "/" removed, percent-escapes decoded, "" meaning
  // "index.html"; an unknown path tries path + ".html", path + "/index.html", then the page
  // itself. Nothing when even the page is missing or a file fails to decompress.
  std::optional<ServedAsset> serve(std::string_view request_path) const;

  std::size_t size() const { return index_.size(); }

 private:
  const EmbeddedAsset* find(const std::string& path) const;
  std::unordered_map<std::string_view, const EmbeddedAsset*> index_;
};

// Content type from the file name's extension.
std::string content_type_for(std::string_view path);

// Percent-decodes a URL path; a malformed escape is kept as written.
std::string percent_decode(std::string_view text);

}  // namespace tovra
