// The command table: the named commands the page may call, how each reads its arguments
// (camelCase keys of one JSON object, strict: a key given twice is refused) and whether it
// runs on the main thread (sync) or on a worker (async). Needs the bridge, the file and
// analysis bodies and the open-document queue. Every request gets exactly one answer.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/bridge.h"
#include "app/open_queue.h"
#include "app/platform/platform.h"

namespace tovra {

// What the command bodies reach beyond their arguments.
struct CommandServices {
  PendingOpens* pending = nullptr;
  platform::Launcher* launcher = nullptr;
  bool test_commands = false;  // the test-only commands (automation runs only)
};

// One call from the page.
struct CommandRequest {
  std::string cmd;
  std::string args_text;  // the argument object as JSON text
  std::shared_ptr<PageQueue> page;
  Reply reply;
};

// Runs or starts the named command; answers "command X not found" for a name not in the table.
void dispatch(CommandRequest request, const CommandServices& services);

bool is_command(std::string_view name, const CommandServices& services);

// Argument reading. Errors name the key and the command, followed by the reader's reason.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  Args(std::string_view cmd, const nlohmann::json& object) : cmd_(cmd), object_(object) {}

  // Parses the argument text strictly; throws ArgumentError when it is not one JSON object.
  static nlohmann::json parse(std::string_view cmd, std::string_view text);

  std::string string(std::string_view key) const;
  std::uint64_t unsigned_integer(std::string_view key) const;
  const nlohmann::json& value(std::string_view key) const;  // present and not null
  Channel channel(std::string_view key, std::shared_ptr<PageQueue> page) const;

  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  std::string cmd_;
  const nlohmann::json& object_;
};

// "command foo not found"
std::string not_found_text(std::string_view cmd);

}  // namespace tovra
