// The release manifest (the JSON file the release server publishes) and the answer of an
// update check. Needs nlohmann-json and the strict JSON reader. Never reads the network: the
// caller fetches the body.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tovra::update {

// This program's key in a manifest's `platforms` and `downloads`.
inline constexpr std::string_view kPlatformKey = "linux";

struct PlatformEntry {
  std::string version;
  std::optional<std::string> url;
};

struct Manifest {
  std::string version;
  std::string notes;
  std::map<std::string, std::string> downloads;
  std::optional<std::string> page;
  std::map<std::string, PlatformEntry> platforms;
};

// Reads a manifest body strictly: exactly one JSON value; each record an object (exact keys,
// unknown keys skipped, a key twice refused) or an array of its values in field order (trailing
// ones may be left out, `version` may not); null only for `page` and `url`; inside `downloads`
// and `platforms` a repeated platform key keeps its last value. Nothing when invalid, with the
// reason in *why.
std::optional<Manifest> read_manifest(std::string_view body, std::string* why);

struct UpdateInfo {
  std::string current;
  std::string latest;
  bool has_update = false;
  std::string notes;
  std::optional<std::string> url;
  // {"current","latest","has_update","notes","url"} in this order.
  std::string json() const;
};

// What the manifest offers `platform` compared with the running version `current`. The offered
// version and URL: the platform entry's (its `url`, else the `downloads` value) when there is
// one, else the top-level version with the `downloads` value, else `page`. has_update only when
// both versions parse (after normalise_version) and the offered one orders after the running one.
UpdateInfo evaluate(std::string_view current, const Manifest& manifest, std::string_view platform);

}  // namespace tovra::update
