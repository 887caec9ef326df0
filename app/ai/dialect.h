// The two request dialects of the assistant relay: `OpenAi` (the chat-completions shape of every
// compatible service) and `DashScope` (the native generation API). A dialect knows the endpoint
// paths, extra headers, request bodies, how one server-sent-event payload turns into frames,
// model-list paging and which errors mean "call the next endpoint". Needs the wire records and
// nlohmann-json. Holds no state and fixes no host: every URL is built from the given base URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ai/wire.h"

namespace tovra::ai {

// One parsed piece of a streamed answer.
namespace frame {
struct Text { std::string text; bool operator==(const Text&) const = default; };
struct Reasoning { std::string text; bool operator==(const Reasoning&) const = default; };
struct ToolDeltas { std::vector<ToolCallDelta> deltas; bool operator==(const ToolDeltas&) const = default; };
struct UsageCounts { Usage usage; bool operator==(const UsageCounts&) const = default; };
struct Finish { std::string reason; bool operator==(const Finish&) const = default; };
struct Sources { std::vector<Source> sources; bool operator==(const Sources&) const = default; };
struct Done { bool operator==(const Done&) const = default; };
struct Error { std::string message; bool operator==(const Error&) const = default; };
// A payload, or a part of one, that could not be read (not JSON, a member of the wrong type);
// what else the payload held is still read.
struct Unreadable { bool operator==(const Unreadable&) const = default; };
}  // namespace frame

using Frame = std::variant<frame::Text, frame::Reasoning, frame::ToolDeltas, frame::UsageCounts, frame::Finish,
                           frame::Sources, frame::Done, frame::Error, frame::Unreadable>;

// What a chat body is built from; borrows the command's arguments for the call.
struct ChatRequest {
  std::optional<std::string_view> tool_choice;
  std::string_view model;
  const std::vector<ChatMsg>* messages = nullptr;
  std::string_view provider;
  const nlohmann::json* tools = nullptr;  // null pointer: no tools
  bool thinking = false;
  bool json = false;
  bool search = true;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

class Dialect {
 public:
  virtual ~Dialect() = default;
  virtual const char* name() const = 0;
  // The chat endpoints to try, in order.
  virtual std::vector<std::string> chat_urls(std::string_view base, std::string_view model) const = 0;
  // Extra headers of a streamed chat request.
  virtual Headers stream_headers() const = 0;
  virtual nlohmann::json body(const ChatRequest& request) const = 0;
  // The frames of one SSE data payload. An empty payload gives none; one that is not JSON, or
  // whose answer members have the wrong type, gives an Unreadable frame besides what it held.
  virtual std::vector<Frame> parse(std::string_view payload) const = 0;
  virtual std::string models_url(std::string_view base, std::uint32_t page) const = 0;
  virtual std::uint32_t models_pages() const = 0;
  virtual std::vector<std::string> parse_models(const nlohmann::json& list) const = 0;
  // Whether a service's error text means that the model must be called at the next chat URL.
  virtual bool url_mismatch(std::string_view text) const = 0;
  virtual nlohmann::json probe_body(std::string_view model) const = 0;
};

const Dialect& openai_dialect();
const Dialect& dashscope_dialect();

// DashScope for provider "qwen" with a native API base URL (containing "dashscope." and
// "/api/"); OpenAi for everything else.
const Dialect& dialect_for(std::string_view provider, std::string_view base);

// A request body as sent: compact JSON, the members of every object in ascending byte order.
std::string body_text(const nlohmann::json& body);

// Shared by both dialects.
namespace dialect_support {

// base without its trailing "/" characters, followed by path.
std::string join_url(std::string_view base, std::string_view path);

// The message objects of a chat body: content, role, then tool_call_id and tool_calls when set.
nlohmann::json message_objects(const std::vector<ChatMsg>& messages);

// Typed member access: a missing member, null or a member of another type counts as absent.
const nlohmann::json* object_member(const nlohmann::json& v, std::string_view key);
const nlohmann::json* list_member(const nlohmann::json& v, std::string_view key);  // any array
const std::string* text_member(const nlohmann::json& v, std::string_view key);
const nlohmann::json* present_member(const nlohmann::json& v, std::string_view key);  // any type but null
std::optional<std::uint64_t> nonnegative_integer(const nlohmann::json& v);
// A token count: the member when it is a non-negative integer, else 0.
std::uint64_t count_member(const nlohmann::json& v, std::string_view key);
// The first element of a non-empty list member, or nothing.
const nlohmann::json* first_of(const nlohmann::json& v, std::string_view key);

std::vector<ToolCallDelta> parse_tool_deltas(const nlohmann::json& list);

// Payload text as JSON, or nothing when it is not JSON. An escaped lone surrogate ("\ud800"
// without its partner) is read as U+FFFD instead of spoiling the whole payload.
std::optional<nlohmann::json> parse_payload(std::string_view payload);

// The payload with every escaped lone surrogate written as "\ufffd".
std::string replace_lone_surrogates(std::string_view payload);

// Whether v has the member with a value other than null that fails `expected`.
bool wrong_member(const nlohmann::json& v, std::string_view key, bool (*expected)(const nlohmann::json&));
bool is_text(const nlohmann::json& v);
bool is_list(const nlohmann::json& v);
bool is_object(const nlohmann::json& v);

std::string ascii_lower(std::string_view text);

}  // namespace dialect_support

}  // namespace tovra::ai
