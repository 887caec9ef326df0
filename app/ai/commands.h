// The assistant's seven commands as the command table runs them: `ai_chat`, `ai_list_models`,
// `ai_test` and the key commands on the task pool (network and D-Bus never block the main
// thread), `ai_cancel` on the main thread. Each reads its camelCase arguments, calls the relay
// or the key store and answers null, a value or an error text. Needs the command call and the
// relay.
#pragma once

#include "app/command_call.h"

namespace tovra::ai {

void ai_chat_command(CommandCall& call);
void ai_cancel_command(CommandCall& call);
void ai_list_models_command(CommandCall& call);
void ai_test_command(CommandCall& call);
void ai_set_key_command(CommandCall& call);
void ai_key_status_command(CommandCall& call);
void ai_delete_key_command(CommandCall& call);

}  // namespace tovra::ai
