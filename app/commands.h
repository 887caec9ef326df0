// The command table: every named command the page may call, with its body and where it runs.
// A name that is not in the table is answered "command X not found"; arguments are read by the
// body (app/args.h), and an argument error answers before anything else is done. Every request
// gets exactly one answer, however its body ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/bridge.h"
#include "app/command_call.h"

namespace tovra {

// Where a command's body runs.
enum class RunsOn : std::uint8_t {
  Main,    // the GTK main thread, answered before dispatch returns: quick local work only
  Worker,  // a thread of its own with a 256 MiB stack (each analysis)
  Async,   // the task pool, answering later through the window's queue (network, D-Bus)
};

struct Command {
  std::string_view name;
  RunsOn runs_on;
  CommandBody body;
  bool test_only = false;  // only with CommandServices::test_commands
};

// The task pool's size: at most this many asynchronous commands run at once; later ones wait
// their turn. Streams (an assistant chat, a download) hold a thread while they run.
inline constexpr std::size_t kAsyncCommandThreads = 16;

// One call from the page.
struct CommandRequest {
  std::string cmd;
  std::string args_text;  // the argument object as JSON text
  std::shared_ptr<PageQueue> page;
  Reply reply;
};

// The table's entry for `name` (matched exactly), or nullptr.
const Command* find_command(std::string_view name, const CommandServices& services);

// Runs or starts the named command where the table says.
void dispatch(CommandRequest request, const CommandServices& services);

// "command foo not found"
std::string not_found_text(std::string_view cmd);

}  // namespace tovra
