// The assistant's network commands: `ai_chat` (one streamed call whose events go to the page in
// order), `ai_list_models` and `ai_test`, plus the request settings they share. Needs the
// dialects, the stream driver, the keys, the cancel registry and the HTTP layer. Blocking:
// run them on a worker thread, never on the GTK main thread. Keeps no conversation state.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/ai/wire.h"
#include "app/cancel_registry.h"
#include "app/platform/secret_store.h"

namespace tovra::ai {

// Connect time-out of every request; total time-outs of a chat and of the short requests.
inline constexpr int kConnectSeconds = 15;
inline constexpr int kChatSeconds = 600;
inline constexpr int kShortSeconds = 30;

// The error event of a chat whose reply had not ended within its time limit (the time spent
// waiting for the receiver counts too): "回复超时：…".
std::string chat_timeout_text(std::chrono::milliseconds limit);

struct ChatArgs {
  std::string doc_id;
  std::string provider;
  std::string model;
  std::string base_url;  // used as given (not trimmed)
  std::vector<ChatMsg> messages;
  std::optional<std::string> key;  // absent or empty: the stored key
  bool thinking = false;
  bool json = false;
  std::optional<nlohmann::json> tools;
  std::optional<std::string> tool_choice;
  std::optional<bool> search;  // absent: true
  std::optional<std::string> proxy;
  // The most the whole call may take, from its start to the reply's end, waiting for the
  // receiver included.
  std::chrono::milliseconds time_limit = std::chrono::seconds(kChatSeconds);
};

// The settings of a model listing or a connection test (`model` is used by the test only).
struct ServiceArgs {
  std::string provider;
  std::string model;
  std::string base_url;
  std::optional<std::string> key;
  std::optional<std::string> proxy;
};

using EventSink = std::function<void(const AiEvent&)>;
// Called before each event is sent: may block until the receiver has room (back-pressure on
// the transfer), and must return soon once the call's cancel flag is set. False when the
// deadline came before there was room: the call then ends with chat_timeout_text.
using Pace = std::function<bool(const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline)>;

// Where the relay finds its keys and its cancel flags.
struct RelayContext {
  platform::SecretStore* secrets = nullptr;
  CancelRegistry* cancels = nullptr;
};

// One streamed chat. Nothing when the call ended in an orderly way (also by an error event,
// or by `ai_cancel`); the error text when the request could not be made or the transport broke
// before the reply began. A reply that has not ended within `args.time_limit`, whether the
// service or the receiver was slow, ends with the error event chat_timeout_text.
std::optional<std::string> ai_chat(const ChatArgs& args, const RelayContext& context, const EventSink& on,
                                   const Pace& pace = {});

// The chat model names the service offers (sorted, each once), or the error text.
struct ModelList {
  std::vector<std::string> names;
  std::optional<std::string> error;
};
ModelList ai_list_models(const ServiceArgs& args, const RelayContext& context);

// A one-token request: nothing when the service answers with a success status, else the text.
std::optional<std::string> ai_test(const ServiceArgs& args, const RelayContext& context);

// `ai_cancel`: stops the running chats of the document.
void ai_cancel(const std::string& doc_id, const RelayContext& context);

}  // namespace tovra::ai
