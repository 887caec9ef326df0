// The update commands as the command table runs them: check_update and download_update on the
// task pool (network), update_get_skipped and update_set_skipped on the main thread (one small
// file). Needs the update bodies (app/update/update.h) and the command call.
#pragma once

#include <string_view>

#include "app/command_call.h"

namespace tovra {

inline constexpr std::string_view kDownloadProgressEvent = "update://download-progress";

void check_update_command(CommandCall& call);
void download_update_command(CommandCall& call);
void update_get_skipped_command(CommandCall& call);
void update_set_skipped_command(CommandCall& call);

}  // namespace tovra
