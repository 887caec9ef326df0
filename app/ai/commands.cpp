#include "app/ai/commands.h"

#include <algorithm>
#include <chrono>

#include "app/ai/keys.h"
#include "app/ai/relay.h"

namespace tovra::ai {

namespace {

RelayContext relay_context(const CommandServices& services) { return {services.secrets, services.cancels}; }

void answer(Reply& reply, const std::optional<std::string>& error) {
  if (error)
    reply.error_text(*error);
  else
    reply.ok("null");
}

ServiceArgs service_args(const Args& a, bool with_model) {
  ServiceArgs s;
  s.provider = a.string("provider");
  if (with_model) s.model = a.string("model");
  s.base_url = a.string("baseUrl");
  s.key = a.optional_string("key");
  s.proxy = a.optional_string("proxy");
  return s;
}

}  // namespace

bool wait_for_page(const Channel& on, const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  // In slices, so a cancel is seen within a tenth of a second.
  while (!cancel.load()) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left.count() <= 0) return false;
    if (on.wait_room(kMaxQueuedEventBytes, std::min(left, milliseconds(100)))) return true;
  }
  return true;
}

void ai_chat_command(CommandCall& c) {
  ChatArgs a;
  a.doc_id = c.args.string("docId");
  a.provider = c.args.string("provider");
  a.model = c.args.string("model");
  a.base_url = c.args.string("baseUrl");
  std::string why;
  std::optional<std::vector<ChatMsg>> messages = read_chat_messages(c.args.value("messages"), &why);
  if (!messages) c.args.fail("messages", why);
  a.messages = std::move(*messages);
  a.key = c.args.optional_string("key");
  a.thinking = c.args.boolean("thinking");
  a.json = c.args.boolean("json");
  if (const nlohmann::json* tools = c.args.optional_value("tools")) a.tools = *tools;
  a.tool_choice = c.args.optional_string("toolChoice");
  a.search = c.args.optional_boolean("search");
  a.proxy = c.args.optional_string("proxy");
  const Channel on = c.args.channel("on", c.page);
  // A send that cannot be delivered (the page is gone) is ignored; the call runs to its end.
  // Text pieces join while they wait for the page, so a fast stream costs the page one message
  // per delivery, not one per piece.
  const auto send = [&on](const AiEvent& e) {
    if (const auto* d = std::get_if<event::Delta>(&e))
      on.send_text(kDeltaJsonHead, d->text);
    else if (const auto* r = std::get_if<event::Reasoning>(&e))
      on.send_text(kReasoningJsonHead, r->text);
    else
      on.send(event_json(e));
  };
  // The transfer waits while the page has more than kMaxQueuedEventBytes still to take, but not
  // past the chat's deadline.
  const auto pace = [&on](const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline) {
    return wait_for_page(on, cancel, deadline);
  };
  answer(c.reply, ai_chat(a, relay_context(c.services), send, pace));
}

void ai_cancel_command(CommandCall& c) {
  ai_cancel(c.args.string("docId"), relay_context(c.services));
  c.reply.ok("null");
}

void ai_list_models_command(CommandCall& c) {
  const ModelList list = ai_list_models(service_args(c.args, false), relay_context(c.services));
  if (list.error) return c.reply.error_text(*list.error);
  nlohmann::json names = list.names;
  c.reply.ok(names.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ai_test_command(CommandCall& c) { answer(c.reply, ai_test(service_args(c.args, true), relay_context(c.services))); }

void ai_set_key_command(CommandCall& c) {
  const std::string provider = c.args.string("provider");
  std::string key = c.args.string("key");
  const std::optional<std::string> error = set_key(*c.services.secrets, provider, key);
  platform::wipe(key);
  answer(c.reply, error);
}

void ai_key_status_command(CommandCall& c) {
  c.reply.ok(key_status(*c.services.secrets, c.args.string("provider")) ? "true" : "false");
}

void ai_delete_key_command(CommandCall& c) {
  answer(c.reply, delete_key(*c.services.secrets, c.args.string("provider")));
}

}  // namespace tovra::ai
