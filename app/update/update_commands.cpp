/*
 * Runs the update functions for command calls and turns what they return into replies. A network
 * command passes its outcome through answer(), which picks the error or the success reply. The two
 * skipped-version commands share no memory, only the file at state_path(), so a later read sees
 * what the last successful write left there.
 */
#include "app/update/update_commands.h"

#include <cerrno>
#include <cstring>

#include "app/update/semver.h"
#include "app/update/update.h"

namespace tovra {

namespace {

// The check's value is already JSON text and goes out as it is; the download's value is a bare
// path, which json_string() must first make a JSON string.
void answer(Reply& reply, const update::Outcome& outcome, bool value_is_json) {
  if (outcome.error)
    reply.error_text(*outcome.error);
  else
    reply.ok(value_is_json ? outcome.value : json_string(outcome.value));
}

// The running version in semantic-version form.
std::string current_version() {
  const auto v = update::parse_semver(TOVRA_VERSION);
  return v ? v->text() : std::string(TOVRA_VERSION);
}

}  // namespace

void check_update_command(CommandCall& c) {
  answer(c.reply, update::check_update(current_version(), update::release_base_url(), update::check_options()), true);
}

void download_update_command(CommandCall& c) {
  const std::string url = c.args.string("url");
  const std::optional<std::string> folder = update::download_folder();
  if (!folder) {
    c.reply.error_text(std::strerror(ENOENT));
    return;
  }
  EventEmitter* events = c.services.events;
  const update::Outcome outcome = update::download_update(
      url, *folder,
      [events](std::uint64_t downloaded, std::uint64_t total) {
        // The sink may run without an emitter: the download then goes on with no progress events.
        if (events) events->emit(kDownloadProgressEvent, update::progress_json(downloaded, total));
      },
      update::download_options());
  answer(c.reply, outcome, false);
}

void update_get_skipped_command(CommandCall& c) {
  const std::optional<std::string> skipped = update::read_skipped(update::state_path());
  // An unreadable state file answers null too, just like one with no skipped version.
  c.reply.ok(skipped ? json_string(*skipped) : "null");
}

void update_set_skipped_command(CommandCall& c) {
  const std::string version = c.args.string("version");
  if (const std::optional<std::string> error = update::write_skipped(update::state_path(), version))
    c.reply.error_text(*error);
  else
    c.reply.ok("null");
}

}  // namespace tovra
