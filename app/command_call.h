// What a command's body is given: its arguments, the Reply that answers the request, the
// calling window's queue (for channels) and the services beyond the arguments. Bodies of every
// room (file, analysis, update, assistant) are written against this and listed in the command
// table (app/commands.h). Needs the argument reader and the bridge.
#pragma once

#include <memory>

#include "app/args.h"
#include "app/bridge.h"
#include "app/cancel_registry.h"
#include "app/open_queue.h"
#include "app/platform/platform.h"
#include "app/platform/secret_store.h"

namespace tovra {

class TaskPool;

// What the command bodies reach beyond their arguments. Owned by the shell for the whole run,
// so a body on any thread may use them.
struct CommandServices {
  PendingOpens* pending = nullptr;
  platform::Launcher* launcher = nullptr;
  EventEmitter* events = nullptr;     // events to every window, from any thread
  CancelRegistry* cancels = nullptr;  // requests that a later command may cancel
  platform::SecretStore* secrets = nullptr;  // the assistant's API keys
  TaskPool* tasks = nullptr;          // where the asynchronous commands run
  bool test_commands = false;         // the test-only commands (automation runs only)
};

struct CommandCall {
  const Args& args;
  Reply& reply;  // answered exactly once, by the body or, if it throws, by the table
  const std::shared_ptr<PageQueue>& page;
  const CommandServices& services;
};

using CommandBody = void (*)(CommandCall& call);

}  // namespace tovra
