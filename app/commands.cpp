#include "app/commands.h"

#include <array>
#include <cmath>

#include "app/analysis_commands.h"
#include "app/file_commands.h"
#include "app/worker_thread.h"
#include "engine/strict_json.h"

namespace tovra {

namespace {

// How a JSON value is named in an argument error.
std::string describe(const nlohmann::json& v) {
  using T = nlohmann::json::value_t;
  switch (v.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case T::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case T::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case T::number_float: return "floating point `" + v.dump() + "`";
    case T::string: return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "value";
  }
}

using Sync = void (*)(const Args& args, CommandRequest& request, const CommandServices& services);

void reply_outcome(Reply& reply, const FileOutcome& outcome, bool value_is_text) {
  if (outcome.error)
    reply.error_text(*outcome.error);
  else
    reply.ok(value_is_text ? json_string(outcome.value) : "null");
}

void cmd_read_file(const Args& a, CommandRequest& r, const CommandServices&) {
  const std::string path = a.string("path");
  reply_outcome(r.reply, read_file(path), true);
}

void cmd_write_file(const Args& a, CommandRequest& r, const CommandServices&) {
  const std::string path = a.string("path");
  const std::string contents = a.string("contents");
  reply_outcome(r.reply, write_file(path, contents), false);
}

void cmd_write_file_base64(const Args& a, CommandRequest& r, const CommandServices&) {
  const std::string path = a.string("path");
  const std::string b64 = a.string("b64");
  reply_outcome(r.reply, write_file_base64(path, b64), false);
}

void cmd_open_url(const Args& a, CommandRequest& r, const CommandServices& s) {
  const std::string url = a.string("url");
  reply_outcome(r.reply, open_url(url, *s.launcher), false);
}

void cmd_open_installer(const Args& a, CommandRequest& r, const CommandServices& s) {
  const std::string path = a.string("path");
  reply_outcome(r.reply, open_installer(path, *s.launcher), false);
}

void cmd_take_pending_open_files(const Args&, CommandRequest& r, const CommandServices& s) {
  nlohmann::json list = nlohmann::json::array();
  for (std::string& p : s.pending->take()) list.push_back(std::move(p));
  r.reply.ok(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// Test-only (automation runs): sends `count` messages {"n": i} over the channel `on` from a
// worker thread, then answers `count`: proves that a call's messages precede its reply.
void cmd_test_stream(const Args& a, CommandRequest& r, const CommandServices&) {
  const std::uint64_t count = a.unsigned_integer("count");
  if (count > 10000) a.fail("count", "at most 10000");
  Channel on = a.channel("on", r.page);
  auto reply = std::make_shared<Reply>(std::move(r.reply));
  std::string error;
  if (!spawn_detached(std::size_t{1} << 20, [count, on, reply] {
        for (std::uint64_t i = 0; i < count; ++i) on.send("{\"n\":" + std::to_string(i) + "}");
        reply->ok(std::to_string(count));
      }, &error))
    reply->error_text("failed to spawn test_stream thread: " + error);
}

struct SyncCommand {
  std::string_view name;
  Sync body;
  bool test_only;
};

constexpr std::array<SyncCommand, 7> kSyncCommands{{
    {"read_file", cmd_read_file, false},
    {"write_file", cmd_write_file, false},
    {"write_file_base64", cmd_write_file_base64, false},
    {"open_url", cmd_open_url, false},
    {"open_installer", cmd_open_installer, false},
    {"take_pending_open_files", cmd_take_pending_open_files, false},
    {"test_stream", cmd_test_stream, true},
}};

struct AsyncCommand {
  std::string_view name;
  AnalysisKind kind;
};

constexpr std::array<AsyncCommand, 3> kAnalysisCommands{{
    {"analyze_tree", AnalysisKind::Tree},
    {"analyze_curve", AnalysisKind::Curve},
    {"analyze_process", AnalysisKind::Process},
}};

const SyncCommand* find_sync(std::string_view name, const CommandServices& s) {
  for (const SyncCommand& c : kSyncCommands)
    if (c.name == name && (!c.test_only || s.test_commands)) return &c;
  return nullptr;
}

const AsyncCommand* find_async(std::string_view name) {
  for (const AsyncCommand& c : kAnalysisCommands)
    if (c.name == name) return &c;
  return nullptr;
}

}  // namespace

std::string not_found_text(std::string_view cmd) { return "command " + std::string(cmd) + " not found"; }

bool is_command(std::string_view name, const CommandServices& services) {
  return find_sync(name, services) || find_async(name);
}

void dispatch(CommandRequest request, const CommandServices& services) {
  // Names match exactly: no case folding, trimming, prefixes or aliases.
  if (const AsyncCommand* c = find_async(request.cmd)) {
    start_analysis(c->kind, std::move(request.args_text), std::move(request.reply));
    return;
  }
  const SyncCommand* c = find_sync(request.cmd, services);
  if (!c) {
    request.reply.error_text(not_found_text(request.cmd));
    return;
  }
  try {
    const nlohmann::json object = Args::parse(request.cmd, request.args_text);
    const Args args(request.cmd, object);
    c->body(args, request, services);
  } catch (const ArgumentError& e) {
    request.reply.error_text(e.what());
  } catch (const std::exception& e) {
    request.reply.error_text(std::string("command ") + request.cmd + " failed: " + e.what());
  }
}

nlohmann::json Args::parse(std::string_view cmd, std::string_view text) {
  std::string error;
  std::optional<nlohmann::json> v = parse_strict_json(text, &error);
  if (!v) throw ArgumentError("invalid args for command `" + std::string(cmd) + "`: " + error);
  if (!v->is_object())
    throw ArgumentError("invalid args for command `" + std::string(cmd) + "`: invalid type: " + describe(*v) +
                        ", expected a map");
  return std::move(*v);
}

void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + cmd_ + "`: " + std::string(reason));
}

const nlohmann::json& Args::value(std::string_view key) const {
  const auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) fail(key, "missing required key " + std::string(key));
  return *it;
}

std::string Args::string(std::string_view key) const {
  const nlohmann::json& v = value(key);
  if (!v.is_string()) fail(key, "invalid type: " + describe(v) + ", expected a string");
  return v.get<std::string>();
}

std::uint64_t Args::unsigned_integer(std::string_view key) const {
  const nlohmann::json& v = value(key);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer()) fail(key, "invalid value: " + describe(v) + ", expected u64");
  if (v.is_number_float()) {
    // A whole number written with a fraction or exponent (60.0, 6e1) is still a whole number.
    const double d = v.get<double>();
    if (d >= 0 && d < 18446744073709551616.0 && std::floor(d) == d) return static_cast<std::uint64_t>(d);
    fail(key, "invalid type: " + describe(v) + ", expected u64");
  }
  fail(key, "invalid type: " + describe(v) + ", expected u64");
}

Channel Args::channel(std::string_view key, std::shared_ptr<PageQueue> page) const {
  const nlohmann::json& v = value(key);
  const auto id = v.is_object() ? v.find("__tovraChannel") : v.end();
  if (!v.is_object() || id == v.end() || !id->is_number_unsigned())
    fail(key, "invalid type: " + describe(v) + ", expected a channel");
  return Channel(std::move(page), id->get<std::uint64_t>());
}

}  // namespace tovra
