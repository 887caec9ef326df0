// The assistant's wire records: the chat message the page sends, the streamed events sent back
// (with their tool-call and source payloads), and the accumulator that joins streamed tool-call
// fragments into whole calls. Needs nlohmann-json. Never checks roles, contents or arguments:
// they pass through to the service and back unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tovra::ai {

// One message of the conversation, as the page sends it.
struct ChatMsg {
  std::string role;
  nlohmann::json content;                       // any JSON value, null included
  std::optional<nlohmann::json> tool_calls;     // absent or null: none
  std::optional<std::string> tool_call_id;      // absent or null: none
};

// Reads the `messages` argument: a list of messages, each an object {role, content,
// tool_calls?, tool_call_id?} (unknown keys ignored) or an array of those fields in that order
// (two to four elements). Nothing on a malformed list, with the reason in *error.
std::optional<std::vector<ChatMsg>> read_chat_messages(const nlohmann::json& value, std::string* error);

struct ToolCall {
  std::string id;
  std::string name;
  std::string arguments;  // JSON text as joined from the fragments; never parsed here
  bool operator==(const ToolCall&) const = default;
};

struct Source {
  std::uint32_t index = 0;
  std::string title;
  std::string url;
  std::string site_name;
  bool operator==(const Source&) const = default;
};

// One streamed fragment of a tool call.
struct ToolCallDelta {
  std::uint64_t index = 0;
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> arguments;
  bool operator==(const ToolCallDelta&) const = default;
};

// Tool-call fragments merged by their index, for one response.
class ToolCallAcc {
 public:
  void push(const std::vector<ToolCallDelta>& fragments);
  bool empty() const { return calls_.empty(); }
  // The calls in ascending index order; the accumulator is empty afterwards.
  std::vector<ToolCall> finish();

 private:
  std::map<std::uint64_t, ToolCall> calls_;
};

struct Usage {
  std::uint64_t prompt = 0;
  std::uint64_t completion = 0;
  std::uint64_t cached = 0;
  bool operator==(const Usage&) const = default;
};

// The events of one call, in the order of their `kind` tags.
namespace event {
struct Delta { std::string text; };
struct Reasoning { std::string text; };
struct ToolCalls { std::vector<ToolCall> calls; };
struct UsageCounts { Usage usage; };
struct Sources { std::vector<Source> sources; };
// `dropped`: data frames of the answer that could not be read (written only when not 0).
struct Done { std::optional<std::string> finish_reason; std::uint64_t dropped = 0; };
struct Error { std::string message; };
}  // namespace event

using AiEvent = std::variant<event::Delta, event::Reasoning, event::ToolCalls, event::UsageCounts, event::Sources,
                             event::Done, event::Error>;

// The event as the compact JSON object sent on the call's channel: `kind` first, then the
// variant's fields in their listed order.
std::string event_json(const AiEvent& event);

// The JSON of a `delta` and of a `reasoning` event up to their text: the head, then the text as
// a JSON string and "}" make the same text as event_json.
inline constexpr const char* kDeltaJsonHead = R"({"kind":"delta","text":)";
inline constexpr const char* kReasoningJsonHead = R"({"kind":"reasoning","text":)";

}  // namespace tovra::ai
