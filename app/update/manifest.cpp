/*
 * Turns the body of a release manifest into a Manifest and decides whether it offers a platform a
 * newer version. read_manifest parses the text and hands the value to read, which fetches each
 * record's fields through Fields and so need not care whether the record was an object or an
 * array. A broken rule throws Invalid, which read_manifest catches and turns into an empty result
 * with a reason. evaluate works on a finished Manifest and reports no errors: a version that
 * cannot be parsed simply means no update.
 */
#include "app/update/manifest.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "app/update/semver.h"
#include "engine/strict_json.h"

namespace tovra::update {

namespace {

using json = nlohmann::json;

struct Invalid {
  std::string why;
};

// A record's fields by name, from its object or positional form.
class Fields {
 public:
  // The order of `names` is the array form's layout. Only a pointer to `value` is kept, so it must
  // outlive this object.
  Fields(const json& value, std::vector<std::string_view> names, const char* record) : names_(std::move(names)) {
    if (value.is_object()) {
      object_ = &value;
    } else if (value.is_array()) {
      array_ = &value;
      // `version` comes first in both records, so an empty array always lacks it.
      if (value.empty()) throw Invalid{std::string(record) + ": missing field `version`"};
      if (value.size() > names_.size()) throw Invalid{std::string(record) + ": too many values"};
    } else {
      throw Invalid{std::string(record) + ": expected an object or an array"};
    }
  }

  // The field's value, or null when absent.
  const json* get(std::string_view name) const {
    if (object_) {
      const auto it = object_->find(name);
      return it == object_->end() ? nullptr : &*it;
    }
    std::size_t i = 0;
    for (std::string_view n : names_) {
      // A short array leaves its last fields absent: in `["1.2"]`, `version` is index 0 and
      // `notes`, index 1, is past the end.
      if (n == name) return i < array_->size() ? &(*array_)[i] : nullptr;
      ++i;
    }
    return nullptr;
  }

 private:
  std::vector<std::string_view> names_;
  const json* object_ = nullptr;
  const json* array_ = nullptr;
};

// A JSON null counts as absent only when `nullable` is set; otherwise it fails as a non-string. An
// absent optional field returns an empty string and leaves *out untouched, so only *out can tell
// absent from empty.
std::string text_field(const Fields& f, const char* name, bool required, bool nullable, std::optional<std::string>* out) {
  const json* v = f.get(name);
  if (!v || (nullable && v->is_null())) {
    if (required) throw Invalid{std::string("missing field `") + name + "`"};
    return {};
  }
  if (!v->is_string()) throw Invalid{std::string("`") + name + "` is not a string"};
  if (out) *out = v->get<std::string>();
  return v->get<std::string>();
}

PlatformEntry read_entry(const json& value) {
  const Fields f(value, {"version", "url"}, "platform entry");
  PlatformEntry e;
  e.version = text_field(f, "version", true, false, nullptr);
  text_field(f, "url", false, true, &e.url);
  return e;
}

Manifest read(const json& value) {
  const Fields f(value, {"version", "notes", "downloads", "page", "platforms"}, "manifest");
  Manifest m;
  m.version = text_field(f, "version", true, false, nullptr);
  m.notes = text_field(f, "notes", false, false, nullptr);
  text_field(f, "page", false, true, &m.page);
  if (const json* d = f.get("downloads")) {
    if (!d->is_object()) throw Invalid{"`downloads` is not an object"};
    for (const auto& [key, url] : d->items()) {
      if (!url.is_string()) throw Invalid{"`downloads` value is not a string"};
      m.downloads[key] = url.get<std::string>();
    }
  }
  if (const json* p = f.get("platforms")) {
    if (!p->is_object()) throw Invalid{"`platforms` is not an object"};
    // One bad entry makes the whole manifest invalid, even if it belongs to another platform.
    for (const auto& [key, entry] : p->items()) m.platforms[key] = read_entry(entry);
  }
  return m;
}

// `downloads` and `platforms` are maps keyed by platform: there a repeated key keeps its last
// value. Their place: the key of the manifest object, or index 2 and 4 of its array form.
bool is_platform_map(const JsonPath& path) {
  if (path.size() != 1) return false;
  const JsonPathStep& s = path[0];
  // The indices follow the field order given in read; moving a field there means changing them
  // here.
  return s.is_index ? (s.index == 2 || s.index == 4) : (s.key == "downloads" || s.key == "platforms");
}

}  // namespace

std::optional<Manifest> read_manifest(std::string_view body, std::string* why) {
  std::string error;
  const std::optional<json> value = parse_strict_json(body, &error, is_platform_map);
  if (!value) {
    if (why) *why = error;
    return std::nullopt;
  }
  try {
    return read(*value);
  } catch (const Invalid& e) {
    if (why) *why = e.why;
    return std::nullopt;
  }
}

std::string UpdateInfo::json() const {
  // The ordered type keeps the keys in insertion order, where plain json would sort them.
  nlohmann::ordered_json out;
  out["current"] = current;
  out["latest"] = latest;
  out["has_update"] = has_update;
  out["notes"] = notes;
  out["url"] = url ? nlohmann::ordered_json(*url) : nlohmann::ordered_json(nullptr);
  // Invalid UTF-8 is written as U+FFFD; the default handler would throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

UpdateInfo evaluate(std::string_view current, const Manifest& manifest, std::string_view platform) {
  UpdateInfo info;
  info.current = std::string(current);
  info.notes = manifest.notes;
  const auto download = manifest.downloads.find(std::string(platform));
  const std::optional<std::string> download_url =
      download == manifest.downloads.end() ? std::nullopt : std::optional<std::string>(download->second);
  // The platform's entry wins even with a lower version: 1.9 there beats 2.0 at the top level.
  if (const auto entry = manifest.platforms.find(std::string(platform)); entry != manifest.platforms.end()) {
    info.latest = entry->second.version;
    info.url = entry->second.url ? entry->second.url : download_url;
  } else {
    info.latest = manifest.version;
    info.url = download_url;
  }
  if (!info.url) info.url = manifest.page;

  const std::optional<SemVer> running = parse_semver(normalise_version(current));
  const std::optional<SemVer> offered = parse_semver(normalise_version(info.latest));
  // Both must have parsed before they are compared, and equal versions are no update.
  info.has_update = running && offered && *offered > *running;
  return info;
}

}  // namespace tovra::update
