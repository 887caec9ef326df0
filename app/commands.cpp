#include "app/commands.h"

#include <chrono>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/ai/commands.h"
#include "app/analysis_commands.h"
#include "app/file_commands.h"
#include "app/update/update_commands.h"
#include "app/worker_thread.h"

namespace tovra {

namespace {

void reply_outcome(Reply& reply, const FileOutcome& outcome, bool value_is_text) {
  if (outcome.error)
    reply.error_text(*outcome.error);
  else
    reply.ok(value_is_text ? json_string(outcome.value) : "null");
}

void cmd_read_file(CommandCall& c) {
  const std::string path = c.args.string("path");
  reply_outcome(c.reply, read_file(path), true);
}

void cmd_write_file(CommandCall& c) {
  const std::string path = c.args.string("path");
  const std::string contents = c.args.string("contents");
  reply_outcome(c.reply, write_file(path, contents), false);
}

void cmd_write_file_base64(CommandCall& c) {
  const std::string path = c.args.string("path");
  const std::string b64 = c.args.string("b64");
  reply_outcome(c.reply, write_file_base64(path, b64), false);
}

void cmd_open_url(CommandCall& c) {
  const std::string url = c.args.string("url");
  reply_outcome(c.reply, open_url(url, *c.services.launcher), false);
}

void cmd_open_installer(CommandCall& c) {
  const std::string path = c.args.string("path");
  reply_outcome(c.reply, open_installer(path, *c.services.launcher), false);
}

void cmd_take_pending_open_files(CommandCall& c) {
  nlohmann::json list = nlohmann::json::array();
  for (std::string& p : c.services.pending->take()) list.push_back(std::move(p));
  c.reply.ok(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Test-only commands (automation runs), standing in for the streaming, progress-reporting and
// cancellable commands: they prove that a call's channel messages and events reach the page
// before its reply, and that a later command can cancel a running one.

// Sends `count` messages {"n": i} over the channel `on`, then answers `count`.
void cmd_test_stream(CommandCall& c) {
  const std::uint64_t count = c.args.unsigned_integer("count");
  if (count > 10000) c.args.fail("count", "at most 10000");
  const Channel on = c.args.channel("on", c.page);
  for (std::uint64_t i = 0; i < count; ++i) on.send("{\"n\":" + std::to_string(i) + "}");
  c.reply.ok(std::to_string(count));
}

// Starts under the cancel id `id`, sends {"started": id} over `on`, emits the event
// "test://waiting" with the id, then waits until test_cancel cancels it (answer "cancelled")
// or 30 s have passed (an error).
void cmd_test_wait(CommandCall& c) {
  const std::string id = c.args.string("id");
  const Channel on = c.args.channel("on", c.page);
  const CancelFlag flag = c.services.cancels->start(id);
  on.send(nlohmann::json({{"started", id}}).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  c.services.events->emit("test://waiting", json_string(id));
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!flag->load()) {
    if (std::chrono::steady_clock::now() > end) {
      c.reply.error_text("not cancelled within 30 s");
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  c.reply.ok(json_string("cancelled"));
}

// Cancels the requests started under `id`; answers whether there were any.
void cmd_test_cancel(CommandCall& c) {
  const std::string id = c.args.string("id");
  c.reply.ok(c.services.cancels->cancel(id) ? "true" : "false");
}

// Names match exactly: no case folding, trimming, prefixes or aliases. Quick local work runs on
// the main thread; every command that reaches the network or D-Bus (the update, assistant and
// key commands among them) runs Async, so the main thread never waits on a server.
constexpr Command kCommands[] = {
    {"read_file", RunsOn::Main, cmd_read_file},
    {"write_file", RunsOn::Main, cmd_write_file},
    {"write_file_base64", RunsOn::Main, cmd_write_file_base64},
    {"open_url", RunsOn::Main, cmd_open_url},
    {"open_installer", RunsOn::Main, cmd_open_installer},
    {"take_pending_open_files", RunsOn::Main, cmd_take_pending_open_files},
    {"update_get_skipped", RunsOn::Main, update_get_skipped_command},
    {"update_set_skipped", RunsOn::Main, update_set_skipped_command},
    {"check_update", RunsOn::Async, check_update_command},
    {"download_update", RunsOn::Async, download_update_command},
    {"analyze_tree", RunsOn::Worker, analyze_tree_command},
    {"analyze_curve", RunsOn::Worker, analyze_curve_command},
    {"analyze_process", RunsOn::Worker, analyze_process_command},
    // The assistant: network and Secret Service calls run on the task pool, never on the main
    // thread; a cancel only sets flags.
    {"ai_chat", RunsOn::Async, ai::ai_chat_command},
    {"ai_cancel", RunsOn::Main, ai::ai_cancel_command},
    {"ai_list_models", RunsOn::Async, ai::ai_list_models_command},
    {"ai_test", RunsOn::Async, ai::ai_test_command},
    {"ai_set_key", RunsOn::Async, ai::ai_set_key_command},
    {"ai_key_status", RunsOn::Async, ai::ai_key_status_command},
    {"ai_delete_key", RunsOn::Async, ai::ai_delete_key_command},
    {"test_stream", RunsOn::Async, cmd_test_stream, true},
    {"test_wait", RunsOn::Async, cmd_test_wait, true},
    {"test_cancel", RunsOn::Main, cmd_test_cancel, true},
};

// Reads the arguments and runs the body on the calling thread. Whatever happens, the request
// is answered: an argument error with its text, any other escape with "command X failed".
void run_body(const Command& command, CommandRequest& request, const CommandServices& services) {
  try {
    const nlohmann::json object = Args::parse(request.cmd, request.args_text);
    const Args args(request.cmd, object);
    CommandCall call{args, request.reply, request.page, services};
    command.body(call);
  } catch (const ArgumentError& e) {
    request.reply.error_text(e.what());
  } catch (const std::exception& e) {
    request.reply.error_text("command " + request.cmd + " failed: " + e.what());
  } catch (...) {
    request.reply.error_text("command " + request.cmd + " failed");
  }
}

}  // namespace

std::string not_found_text(std::string_view cmd) { return "command " + std::string(cmd) + " not found"; }

const Command* find_command(std::string_view name, const CommandServices& services) {
  for (const Command& c : kCommands)
    if (c.name == name && (!c.test_only || services.test_commands)) return &c;
  return nullptr;
}

void dispatch(CommandRequest request, const CommandServices& services) {
  const Command* command = find_command(request.cmd, services);
  if (!command) {
    request.reply.error_text(not_found_text(request.cmd));
    return;
  }
  if (command->runs_on == RunsOn::Main) {
    run_body(*command, request, services);
    return;
  }
  // Off the main thread: the job owns the request, whose Reply answers from there.
  auto job = std::make_shared<CommandRequest>(std::move(request));
  auto run = [command, job, services] { run_body(*command, *job, services); };
  std::string error;
  const bool started = command->runs_on == RunsOn::Worker
                           ? spawn_detached(kAnalysisStackBytes, std::move(run), &error)
                           : services.tasks->submit(std::move(run), &error);
  if (!started) job->reply.error_text("failed to spawn " + job->cmd + " thread: " + error);
}

}  // namespace tovra
