// The chat-completions dialect spoken by every OpenAI-compatible service.
#include "app/ai/dialect.h"

namespace tovra::ai {

namespace {

using nlohmann::json;
using namespace dialect_support;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether the body carries the `thinking` switch: DeepSeek's reasoning models, and SiliconFlow.
bool sends_thinking_switch(std::string_view provider, std::string_view model) {
  if (provider == "siliconflow") return true;
  if (provider != "deepseek") return false;
  // The model name is matched without regard to case, but the provider id must match exactly.
  const std::string m = ascii_lower(model);
  return contains(m, "reasoner") || contains(m, "-v4") || contains(m, "deepseek-r");
}

// Holds no state: each result depends on the arguments alone, so one shared instance can serve
// every request.
class OpenAi final : public Dialect {
 public:
  const char* name() const override { return "OpenAi"; }

  // The model does not affect the address. With a single entry there is no next URL to try, which
  // fits url_mismatch answering false.
  std::vector<std::string> chat_urls(std::string_view base, std::string_view) const override {
    return {join_url(base, "/chat/completions")};
  }

  Headers stream_headers() const override { return {}; }

  json body(const ChatRequest& r) const override {
    json b = json::object();
    // This provider takes a plain boolean, unlike the object form below. Both are sent when
    // thinking is off too, so that "off" is stated rather than left to the service.
    if (r.provider == "qwen") b["enable_thinking"] = r.thinking;
    b["max_tokens"] = 8192;
    // The messages pointer is followed unchecked, so the caller must set it.
    b["messages"] = message_objects(*r.messages);
    b["model"] = r.model;
    if (r.json) b["response_format"] = {{"type", "json_object"}};
    b["stream"] = true;
    // Asks for token counts within the stream; they usually come in a last chunk whose choices
    // list is empty, which is why parse reads usage apart from choices.
    b["stream_options"] = {{"include_usage", true}};
    if (sends_thinking_switch(r.provider, r.model))
      b["thinking"] = {{"type", r.thinking ? "enabled" : "disabled"}};
    if (r.tool_choice) b["tool_choice"] = *r.tool_choice;
    if (r.tools) b["tools"] = *r.tools;
    return b;
  }

  // One payload can yield several frames, in a fixed order: usage, finish reason, tool calls,
  // reasoning, text, then the unreadable mark.
  std::vector<Frame> parse(std::string_view payload) const override {
    // The end mark is not JSON, so it must be caught before parsing or it would count as
    // unreadable.
    if (payload == "[DONE]") return {frame::Done{}};
    if (payload.empty()) return {};
    const std::optional<json> v = parse_payload(payload);
    if (!v || !v->is_object()) return {frame::Unreadable{}};
    std::vector<Frame> out;
    // A member of the wrong type only sets the flag; the readable parts of the same payload are
    // still delivered.
    bool unreadable = wrong_member(*v, "choices", is_list);
    if (const json* u = present_member(*v, "usage")) {
      Usage usage{count_member(*u, "prompt_tokens"), count_member(*u, "completion_tokens"), 0};
      const json* hit = present_member(*u, "prompt_cache_hit_tokens");
      // The top-level hit count wins, even when it is 0; the nested details serve only if it is
      // missing or not a nonnegative integer. With neither, cached stays as set above, at 0.
      if (std::optional<std::uint64_t> n = hit ? nonnegative_integer(*hit) : std::nullopt)
        usage.cached = *n;
      else if (const json* details = object_member(*u, "prompt_tokens_details"))
        usage.cached = count_member(*details, "cached_tokens");
      out.push_back(frame::UsageCounts{usage});
    }
    // Only the first choice is read.
    if (const json* c = first_of(*v, "choices")) {
      unreadable = unreadable || !c->is_object() || wrong_member(*c, "delta", is_object);
      if (const std::string* reason = text_member(*c, "finish_reason")) out.push_back(frame::Finish{*reason});
      if (const json* delta = object_member(*c, "delta")) {
        unreadable = unreadable || wrong_member(*delta, "content", is_text) ||
                     wrong_member(*delta, "reasoning_content", is_text) || wrong_member(*delta, "tool_calls", is_list);
        if (const json* calls = list_member(*delta, "tool_calls"); calls && !calls->empty())
          out.push_back(frame::ToolDeltas{parse_tool_deltas(*calls)});
        // Reasoning goes before text, so a chunk that carries both keeps the thought ahead of the
        // answer. Empty strings make no frame.
        if (const std::string* r = text_member(*delta, "reasoning_content"); r && !r->empty())
          out.push_back(frame::Reasoning{*r});
        if (const std::string* t = text_member(*delta, "content"); t && !t->empty()) out.push_back(frame::Text{*t});
      }
    }
    // Added at most once per payload, however many members were wrong.
    if (unreadable) out.push_back(frame::Unreadable{});
    return out;
  }

  std::string models_url(std::string_view base, std::uint32_t) const override { return join_url(base, "/models"); }

  // One page: the listing loop runs once, and models_url can ignore its page number.
  std::uint32_t models_pages() const override { return 1; }

  std::vector<std::string> parse_models(const json& list) const override {
    std::vector<std::string> names;
    // A missing data list gives no names, and entries without a text id are skipped.
    if (const json* data = list_member(list, "data"))
      for (const json& e : *data)
        if (const std::string* id = text_member(e, "id")) names.push_back(*id);
    return names;
  }

  bool url_mismatch(std::string_view) const override { return false; }

  // Not streamed and capped at one token, as the connection test looks only at the status of a
  // success.
  json probe_body(std::string_view model) const override {
    return {{"max_tokens", 1}, {"messages", json::array({{{"content", "ping"}, {"role", "user"}}})}, {"model", model}};
  }
};

}  // namespace

const Dialect& openai_dialect() {
  // Built at the first call, which C++ makes thread-safe; the reference stays valid until the
  // program exits.
  static const OpenAi instance;
  return instance;
}

}  // namespace tovra::ai
