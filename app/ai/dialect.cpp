#include "app/ai/dialect.h"

namespace tovra::ai {

using nlohmann::json;

std::string body_text(const json& body) {
  // nlohmann::json keeps object members in a std::map<std::string>, whose order is the byte
  // order of the names; dump() without indent is compact.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

const Dialect& dialect_for(std::string_view provider, std::string_view base) {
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

std::optional<json> parse_payload(std::string_view payload) {
  // The library's parser keeps its nesting on the heap; only members are read from the value.
  json v = json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace dialect_support

}  // namespace tovra::ai
