/*
 * Turns the page's message list into ChatMsg records, and turns tool-call fragments and events
 * back into JSON. Reading goes down from the list through each message to its fields; each helper
 * returns false with its reason, and the list reader adds the message's position. Going out, the
 * accumulator merges fragments by index until finish() hands the calls over, and event_json picks
 * one writer per event alternative. Keys are written through ordered JSON, since plain nlohmann
 * JSON would sort them by name.
 */
#include "app/ai/wire.h"

namespace tovra::ai {

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// Yields the noun used in "invalid type" errors. The three number kinds share one name, because
// the reader does not tell them apart.
const char* type_name(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    default: return "a value";
  }
}

// A text field of a message; `field` names it in the error.
bool read_text(const json& v, const char* field, std::string& out, std::string* error) {
  if (!v.is_string()) {
    *error = std::string("`") + field + "`: invalid type: " + type_name(v) + ", expected a string";
    return false;
  }
  out = v.get<std::string>();
  return true;
}

bool read_role(const json& v, ChatMsg& m, std::string* error) { return read_text(v, "role", m.role, error); }

// Null leaves the id absent. Otherwise emplace() creates the string before the type check, so a
// failed read leaves an empty id behind; the caller drops the whole message in that case.
bool read_tool_call_id(const json& v, ChatMsg& m, std::string* error) {
  if (v.is_null()) return true;
  return read_text(v, "tool_call_id", m.tool_call_id.emplace(), error);
}

// Accepts the object and the array form. Content only has to be present: a null content is kept as
// JSON null, while a null role fails as a wrong type.
bool read_message(const json& v, ChatMsg& m, std::string* error) {
  if (v.is_object()) {
    const auto role = v.find("role");
    const auto content = v.find("content");
    // The comma expression stores the reason first and then returns false.
    if (role == v.end()) return *error = "missing field `role`", false;
    if (content == v.end()) return *error = "missing field `content`", false;
    if (!read_role(*role, m, error)) return false;
    m.content = *content;
    if (const auto calls = v.find("tool_calls"); calls != v.end() && !calls->is_null()) m.tool_calls = *calls;
    if (const auto id = v.find("tool_call_id"); id != v.end() && !read_tool_call_id(*id, m, error)) return false;
    return true;
  }
  if (v.is_array()) {
    // The last two fields may be left off the end, but not skipped: to give an id without calls,
    // the third element must be null, as in ["tool", "ok", null, "id1"].
    if (v.size() < 2 || v.size() > 4) {
      *error = "invalid length " + std::to_string(v.size()) + ", expected a message of 2 to 4 fields";
      return false;
    }
    if (!read_role(v[0], m, error)) return false;
    m.content = v[1];
    if (v.size() > 2 && !v[2].is_null()) m.tool_calls = v[2];
    if (v.size() > 3 && !read_tool_call_id(v[3], m, error)) return false;
    return true;
  }
  *error = std::string("invalid type: ") + type_name(v) + ", expected a message";
  return false;
}

ordered tool_call_json(const ToolCall& c) {
  ordered o = ordered::object();
  o["id"] = c.id;
  o["name"] = c.name;
  o["arguments"] = c.arguments;
  return o;
}

ordered source_json(const Source& s) {
  ordered o = ordered::object();
  o["index"] = s.index;
  o["title"] = s.title;
  o["url"] = s.url;
  o["site_name"] = s.site_name;
  return o;
}

template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang 14, the sanitizer build's).
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace

// All or nothing: the first bad message ends the read and the ones before it are dropped.
// Positions count from 0, so a second message without a role gives "message 1: missing field
// `role`". An empty array is a valid, empty list.
std::optional<std::vector<ChatMsg>> read_chat_messages(const json& value, std::string* error) {
  if (!value.is_array()) {
    *error = std::string("invalid type: ") + type_name(value) + ", expected a sequence";
    return std::nullopt;
  }
  std::vector<ChatMsg> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    ChatMsg m;
    std::string why;
    if (!read_message(value[i], m, &why)) {
      *error = "message " + std::to_string(i) + ": " + why;
      return std::nullopt;
    }
    out.push_back(std::move(m));
  }
  return out;
}

// Id and name are replaced, but only by a non-empty text, so later fragments that carry them blank
// do not erase them. Arguments are appended, so fragments must come in stream order: `{"x"` then
// `:1}` under index 0 join to `{"x":1}`. Even a fragment with no fields creates its entry, after
// which empty() is false.
void ToolCallAcc::push(const std::vector<ToolCallDelta>& fragments) {
  for (const ToolCallDelta& f : fragments) {
    ToolCall& call = calls_[f.index];
    if (f.id && !f.id->empty()) call.id = *f.id;
    if (f.name && !f.name->empty()) call.name = *f.name;
    if (f.arguments) call.arguments += *f.arguments;
  }
}

std::vector<ToolCall> ToolCallAcc::finish() {
  std::vector<ToolCall> out;
  out.reserve(calls_.size());
  // The map iterates by index, which gives the ascending order. The strings are moved out, so the
  // clear below is needed to remove the hollow entries.
  for (auto& [index, call] : calls_) out.push_back(std::move(call));
  calls_.clear();
  return out;
}

std::string event_json(const AiEvent& event) {
  ordered o = ordered::object();
  // Overload has no catch-all, so an alternative added to AiEvent without a writer here fails to
  // compile.
  std::visit(Overload{
                 [&](const event::Delta& e) {
                   // The key names and their order here must stay in step with kDeltaJsonHead, and
                   // those of the next writer with kReasoningJsonHead.
                   o["kind"] = "delta";
                   o["text"] = e.text;
                 },
                 [&](const event::Reasoning& e) {
                   o["kind"] = "reasoning";
                   o["text"] = e.text;
                 },
                 [&](const event::ToolCalls& e) {
                   o["kind"] = "tool_calls";
                   o["calls"] = ordered::array();
                   for (const ToolCall& c : e.calls) o["calls"].push_back(tool_call_json(c));
                 },
                 [&](const event::UsageCounts& e) {
                   o["kind"] = "usage";
                   o["prompt"] = e.usage.prompt;
                   o["completion"] = e.usage.completion;
                   o["cached"] = e.usage.cached;
                 },
                 [&](const event::Sources& e) {
                   o["kind"] = "sources";
                   o["sources"] = ordered::array();
                   for (const Source& s : e.sources) o["sources"].push_back(source_json(s));
                 },
                 [&](const event::Done& e) {
                   o["kind"] = "done";
                   // Both branches are made `ordered` so that the conditional has one type; an
                   // absent reason is written as null, not left out.
                   o["finish_reason"] = e.finish_reason ? ordered(*e.finish_reason) : ordered(nullptr);
                   if (e.dropped > 0) o["dropped"] = e.dropped;
                 },
                 [&](const event::Error& e) {
                   o["kind"] = "error";
                   o["message"] = e.message;
                 },
             },
             event);
  // Indent -1 gives one line and non-ASCII text stays unescaped. With `replace`, invalid UTF-8 in
  // a streamed text becomes U+FFFD; the default handler would throw instead.
  return o.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

}  // namespace tovra::ai
