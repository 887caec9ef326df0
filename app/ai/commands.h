// The assistant's seven commands as the command table runs them: `ai_chat`, `ai_list_models`,
// `ai_test` and the key commands on the task pool (network and D-Bus never block the main
// thread), `ai_cancel` on the main thread. Each reads its camelCase arguments, calls the relay
// or the key store and answers null, a value or an error text. Needs the command call and the
// relay. A chat's transfer waits for the page (wait_for_page) but never past its deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>

#include "app/bridge.h"
#include "app/command_call.h"

namespace tovra::ai {

// The most event text of a chat that waits for the page before the transfer pauses.
inline constexpr std::size_t kMaxQueuedEventBytes = std::size_t{64} << 10;

// The pace of a chat on its channel: waits until the page has at most kMaxQueuedEventBytes of
// messages still to take, the window is gone or `cancel` is set (true), or `deadline` came
// first (false).
bool wait_for_page(const Channel& on, const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline);

void ai_chat_command(CommandCall& call);
void ai_cancel_command(CommandCall& call);
void ai_list_models_command(CommandCall& call);
void ai_test_command(CommandCall& call);
void ai_set_key_command(CommandCall& call);
void ai_key_status_command(CommandCall& call);
void ai_delete_key_command(CommandCall& call);

}  // namespace tovra::ai
