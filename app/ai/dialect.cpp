/*
 * Picks the dialect for a provider and base URL and holds the JSON helpers that both dialects
 * build on. The typed accessors share one lookup that gives null for a missing member or a value
 * that is no object, so wrongly shaped answers are read without exceptions. The pointers they
 * return point into the value passed in and are valid only while it lives unchanged. Payloads are
 * parsed as they came first and repaired only when that fails.
 */
#include "app/ai/dialect.h"

namespace tovra::ai {

using nlohmann::json;

std::string body_text(const json& body) {
  // nlohmann::json keeps object members in a std::map<std::string>, whose order is the byte
  // order of the names; dump() without indent is compact.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

const Dialect& dialect_for(std::string_view provider, std::string_view base) {
  // Both parts are required: for "qwen" with a base that has "dashscope." but no "/api/", the
  // chat-completions dialect is used.
  if (provider == "qwen" && base.find("dashscope.") != std::string_view::npos &&
      base.find("/api/") != std::string_view::npos)
    return dashscope_dialect();
  return openai_dialect();
}

namespace dialect_support {

std::string join_url(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string out(base);
  out += path;
  return out;
}

json message_objects(const std::vector<ChatMsg>& messages) {
  json list = json::array();
  for (const ChatMsg& m : messages) {
    json o = json::object();
    o["content"] = m.content;
    o["role"] = m.role;
    // An unset optional leaves the member out altogether instead of sending null.
    if (m.tool_call_id) o["tool_call_id"] = *m.tool_call_id;
    if (m.tool_calls) o["tool_calls"] = *m.tool_calls;
    list.push_back(std::move(o));
  }
  return list;
}

namespace {
const json* member(const json& v, std::string_view key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}
}  // namespace

const json* object_member(const json& v, std::string_view key) {
  const json* m = member(v, key);
  return m && m->is_object() ? m : nullptr;
}

const json* list_member(const json& v, std::string_view key) {
  const json* m = member(v, key);
  return m && m->is_array() ? m : nullptr;
}

const std::string* text_member(const json& v, std::string_view key) {
  const json* m = member(v, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

const json* present_member(const json& v, std::string_view key) {
  const json* m = member(v, key);
  return m && !m->is_null() ? m : nullptr;
}

std::optional<std::uint64_t> nonnegative_integer(const json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The parser stores non-negative integers as unsigned, but values built in code from signed
  // integers land here. -1 and 3.0 both give nothing.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

std::uint64_t count_member(const json& v, std::string_view key) {
  const json* m = member(v, key);
  return m ? nonnegative_integer(*m).value_or(0) : 0;
}

const json* first_of(const json& v, std::string_view key) {
  const json* list = list_member(v, key);
  return list && !list->empty() ? &(*list)[0] : nullptr;
}

std::vector<ToolCallDelta> parse_tool_deltas(const json& list) {
  std::vector<ToolCallDelta> out;
  out.reserve(list.size());
  for (const json& e : list) {
    ToolCallDelta d;
    // A missing or unusable index reads as 0.
    d.index = count_member(e, "index");
    if (const std::string* id = text_member(e, "id")) d.id = *id;
    if (const json* f = object_member(e, "function")) {
      if (const std::string* name = text_member(*f, "name")) d.name = *name;
      if (const std::string* args = text_member(*f, "arguments")) d.arguments = *args;
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::string replace_lone_surrogates(std::string_view p) {
  // The four hex digits at `at` as a number, or -1.
  const auto hex4 = [&](std::size_t at) -> long {
    // Too few characters left is a failure like a bad digit, so a cut escape is never read past
    // the end.
    if (at + 4 > p.size()) return -1;
    long v = 0;
    for (std::size_t k = at; k < at + 4; ++k) {
      const char c = p[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  std::string out;
  out.reserve(p.size());
  std::size_t i = 0;
  while (i < p.size()) {
    // A lone backslash at the very end starts no escape and is copied like any other character.
    if (p[i] != '\\' || i + 1 >= p.size()) {
      out += p[i++];
      continue;
    }
    const long v = p[i + 1] == 'u' ? hex4(i + 2) : -1;
    if (v < 0) {  // another escape (an escaped backslash included): copied whole
      out.append(p.substr(i, 2));
      i += 2;
      continue;
    }
    // The length test comes first, as it makes the reads at i + 6 and i + 7 valid. D83D followed
    // by DE00 is copied as a pair. D83D followed by 0041 fails the low range, so only the first
    // escape is replaced and 0041 is examined on the next round.
    if (v >= 0xD800 && v <= 0xDBFF && i + 12 <= p.size() && p[i + 6] == '\\' && p[i + 7] == 'u') {
      const long low = hex4(i + 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {  // a whole pair
        out.append(p.substr(i, 12));
        i += 12;
        continue;
      }
    }
    // A low surrogate that gets here had no high one before it. Other escapes, such as 0041, are
    // copied unchanged.
    out.append(v >= 0xD800 && v <= 0xDFFF ? std::string_view("\\ufffd") : p.substr(i, 6));
    i += 6;
  }
  return out;
}

std::optional<json> parse_payload(std::string_view payload) {
  // The library's parser keeps its nesting on the heap; only members are read from the value.
  json v = json::parse(payload, nullptr, /*allow_exceptions=*/false);
  // Repairing costs a copy and a second parse, so it is tried only after a failure and only if the
  // payload has such an escape at all.
  if (v.is_discarded() && payload.find("\\u") != std::string_view::npos)
    v = json::parse(replace_lone_surrogates(payload), nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

bool wrong_member(const json& v, std::string_view key, bool (*expected)(const json&)) {
  // Missing and null both count as not wrong, because services send null for members they leave
  // empty.
  const json* m = present_member(v, key);
  return m && !expected(*m);
}
bool is_text(const json& v) { return v.is_string(); }
bool is_list(const json& v) { return v.is_array(); }
bool is_object(const json& v) { return v.is_object(); }

// Changes only A to Z, whatever the locale, and leaves the bytes of other UTF-8 characters alone.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace dialect_support

}  // namespace tovra::ai
