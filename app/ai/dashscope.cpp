// The native generation API of the DashScope service, for the provider "qwen".
#include "app/ai/dialect.h"

namespace tovra::ai {

namespace {

using nlohmann::json;
using namespace dialect_support;

// Both paths start with "/" because join_url strips the slashes at the end of the base.
constexpr std::string_view kTextPath = "/services/aigc/text-generation/generation";
constexpr std::string_view kMultimodalPath = "/services/aigc/multimodal-generation/generation";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Whether the multimodal endpoint is tried first for this model.
bool multimodal_first(std::string_view model) {
  // Lowered first, so "Qwen-VL" matches "-vl" as well.
  const std::string m = ascii_lower(model);
  if (contains(m, "-vl") || contains(m, "omni")) return true;
  if (m.starts_with("qwen")) {
    const std::string_view rest = std::string_view(m).substr(4);
    // The version is what stands between "qwen" and the first "-", or the whole rest when there is
    // none. "qwen3.6-plus" gives "3.6", which has a dot. "qwen-plus-1.5" gives an empty version,
    // so a dot further back does not count.
    const std::string_view version = rest.substr(0, rest.find('-'));
    // Versioned families ("qwen3.6-plus") answer on the multimodal endpoint, except "max".
    if (contains(version, ".")) return !contains(m, "max");
  }
  return false;
}

// A source's number: a non-negative integer, or a text of decimal digits with an optional
// leading "+"; either read as 64 bits and reduced to the low 32. Anything else gives 0.
std::uint32_t source_index(const json& element) {
  if (!element.is_object()) return 0;
  const auto it = element.find("index");
  if (it == element.end()) return 0;
  // The cast keeps the low 32 bits: 4294967297 becomes 1.
  if (std::optional<std::uint64_t> n = nonnegative_integer(*it)) return static_cast<std::uint32_t>(*n);
  if (!it->is_string()) return 0;
  std::string_view digits = it->get_ref<const std::string&>();
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, which would wrap silently. With value 1844674407370955161,
    // a next digit 5 still fits and gives exactly UINT64_MAX, while a 6 lowers the bound to
    // 1844674407370955160 and the result is 0.
    if (value > (UINT64_MAX - d) / 10) return 0;  // beyond 64 bits
    value = value * 10 + d;
  }
  return static_cast<std::uint32_t>(value);
}

// Gives one Source per element, even for an element that is no object. Members that are missing or
// not text keep the defaults of Source, so a bad entry does not remove the others.
std::vector<Source> parse_sources(const json& results) {
  std::vector<Source> out;
  out.reserve(results.size());
  for (const json& e : results) {
    Source s;
    s.index = source_index(e);
    if (const std::string* t = text_member(e, "title")) s.title = *t;
    if (const std::string* u = text_member(e, "url")) s.url = *u;
    if (const std::string* n = text_member(e, "site_name")) s.site_name = *n;
    out.push_back(std::move(s));
  }
  return out;
}

// Message content: a text, or the texts of a list of content parts joined in order. Sets
// *unreadable when the content, or the text of a part, is there but of another type.
std::string content_text(const json& message, bool* unreadable) {
  const auto it = message.find("content");
  if (it == message.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  std::string out;
  if (!it->is_array()) {
    *unreadable = true;
    return out;
  }
  // A part that is no object, or has no text or a null one, is passed over without setting
  // *unreadable. Parts after an unreadable one are still joined.
  for (const json& part : *it) {
    if (const std::string* t = text_member(part, "text"))
      out += *t;
    else if (part.is_object() && wrong_member(part, "text", is_text))
      *unreadable = true;
  }
  return out;
}

// Has no members of its own, so one const instance can serve every caller.
class DashScope final : public Dialect {
 public:
  const char* name() const override { return "DashScope"; }

  std::vector<std::string> chat_urls(std::string_view base, std::string_view model) const override {
    // Both endpoints are returned in either case and only the order depends on the model. A wrong
    // guess therefore still leaves the right endpoint as the second one to try.
    if (multimodal_first(model)) return {join_url(base, kMultimodalPath), join_url(base, kTextPath)};
    return {join_url(base, kTextPath), join_url(base, kMultimodalPath)};
  }

  Headers stream_headers() const override { return {{"X-DashScope-SSE", "enable"}}; }

  json body(const ChatRequest& r) const override {
    json p = json::object();
    if (r.search) p["enable_search"] = true;
    p["enable_thinking"] = r.thinking;
    // Asks for pieces that hold only new text. The driver passes each piece on as a delta, so
    // pieces that repeated the answer so far would show up as doubled text.
    p["incremental_output"] = true;
    p["max_tokens"] = 8192;
    if (r.json) p["response_format"] = {{"type", "json_object"}};
    p["result_format"] = "message";
    // The emptiness test must come before back(), which is undefined on an empty list. With a last
    // message of role "tool", forced is false and the search stays enabled but optional.
    if (r.search) {
      // A follow-up after tool results does not force a new search.
      const bool forced = !r.messages->empty() && r.messages->back().role == "user";
      p["search_options"] = {{"citation_format", "[ref_<number>]"},
                             {"enable_citation", true},
                             {"enable_source", true},
                             {"forced_search", forced}};
    }
    if (r.tool_choice) p["tool_choice"] = *r.tool_choice;
    if (r.tools) p["tools"] = *r.tools;
    return {{"input", {{"messages", message_objects(*r.messages)}}}, {"model", r.model}, {"parameters", std::move(p)}};
  }

  std::vector<Frame> parse(std::string_view payload) const override {
    // The service sends no end marker; one from a compatible server means nothing either.
    if (payload.empty() || payload == "[DONE]") return {};
    const std::optional<json> v = parse_payload(payload);
    if (!v || !v->is_object()) return {frame::Unreadable{}};
    // A non-empty code turns the whole payload into a single Error frame, and usage or output
    // beside it is not read. An empty code counts as no error.
    if (const std::string* code = text_member(*v, "code"); code && !code->empty()) {
      const std::string* message = text_member(*v, "message");
      return {frame::Error{*code + "\xEF\xBC\x9A" + (message ? *message : std::string())}};
    }
    std::vector<Frame> out;
    // Read before output, because a payload without output returns early below and its counts must
    // still get through. A count that is missing or of the wrong type is 0.
    if (const json* u = present_member(*v, "usage")) {
      Usage usage{count_member(*u, "input_tokens"), count_member(*u, "output_tokens"), 0};
      if (const json* details = object_member(*u, "prompt_tokens_details"))
        usage.cached = count_member(*details, "cached_tokens");
      out.push_back(frame::UsageCounts{usage});
    }
    const json* output = object_member(*v, "output");
    // A missing or null output is normal and adds no frame. Only an output of another type is
    // reported as unreadable.
    if (!output) {
      if (wrong_member(*v, "output", is_object)) out.push_back(frame::Unreadable{});
      return out;
    }
    // Problems are gathered in one flag, so a payload adds at most one Unreadable frame however
    // many of its members are wrong, and the driver counts it once.
    bool unreadable = wrong_member(*output, "choices", is_list);
    // An empty result list gives no frame. The driver replaces its stored sources with each
    // Sources frame, so an empty one would wipe out those of an earlier payload.
    if (const json* info = object_member(*output, "search_info"))
      if (const json* results = list_member(*info, "search_results"); results && !results->empty())
        out.push_back(frame::Sources{parse_sources(*results)});
    if (const json* c = first_of(*output, "choices")) {
      unreadable = unreadable || !c->is_object() || wrong_member(*c, "message", is_object);
      // The text "null" is treated like a missing reason. Passed on, it would be stored by the
      // driver as the reason the answer ended.
      if (const std::string* reason = text_member(*c, "finish_reason"); reason && *reason != "null")
        out.push_back(frame::Finish{*reason});
      // The driver handles frames in list order, so when a payload holds both, reasoning goes out
      // before the answer text.
      if (const json* message = object_member(*c, "message")) {
        unreadable = unreadable || wrong_member(*message, "reasoning_content", is_text) ||
                     wrong_member(*message, "tool_calls", is_list);
        if (const json* calls = list_member(*message, "tool_calls"); calls && !calls->empty())
          out.push_back(frame::ToolDeltas{parse_tool_deltas(*calls)});
        if (const std::string* r = text_member(*message, "reasoning_content"); r && !r->empty())
          out.push_back(frame::Reasoning{*r});
        // content_text may still set the flag, so this has to run before the flag is tested below.
        if (std::string t = content_text(*message, &unreadable); !t.empty()) out.push_back(frame::Text{std::move(t)});
      }
    }
    if (unreadable) out.push_back(frame::Unreadable{});
    return out;
  }

  std::string models_url(std::string_view base, std::uint32_t page) const override {
    // The page number is appended after the join: page 2 ends in "page_no=2".
    return join_url(base, "/models?page_size=100&page_no=") + std::to_string(page);
  }

  // At 100 entries asked for per page, ten pages cover up to 1000 models.
  std::uint32_t models_pages() const override { return 10; }

  // An answer of another shape gives an empty list, and an entry without a text "model" is
  // skipped.
  std::vector<std::string> parse_models(const json& list) const override {
    std::vector<std::string> names;
    if (const json* output = object_member(list, "output"))
      if (const json* models = list_member(*output, "models"))
        for (const json& e : *models)
          if (const std::string* name = text_member(e, "model")) names.push_back(*name);
    return names;
  }

  // Both parts must occur, since "InvalidParameter" alone can also concern a parameter that
  // another endpoint would refuse too.
  bool url_mismatch(std::string_view text) const override {
    return contains(text, "InvalidParameter") && contains(text, "url error");
  }

  // One short message and a limit of one output token keep the probe small.
  json probe_body(std::string_view model) const override {
    return {{"input", {{"messages", json::array({{{"content", "ping"}, {"role", "user"}}})}}},
            {"model", model},
            {"parameters", {{"max_tokens", 1}, {"result_format", "message"}}}};
  }
};

}  // namespace

// Built on the first call, which the language makes thread-safe. The reference stays valid until
// the process ends.
const Dialect& dashscope_dialect() {
  static const DashScope instance;
  return instance;
}

}  // namespace tovra::ai
