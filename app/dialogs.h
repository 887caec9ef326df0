// The shell operations the page calls besides the command table: the native file dialogs
// (open, save, folder), the message dialog and the application's version, under the names
// "shell:dialog_open", "shell:dialog_save", "shell:dialog_message" and "shell:app_version".
// Needs GTK 3. Dialogs are modal to the window and answer when the user closes them; they never
// touch the chosen files.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "app/bridge.h"

namespace tovra {

bool is_shell_operation(std::string_view name);

// Runs the named operation with its argument text; answers through `reply` (at once, or when
// the dialog closes).
void run_shell_operation(std::string_view name, const std::string& args_text, GtkWindow* parent,
                         const std::string& version, Reply reply);

// A case-insensitive glob for one extension: "tov" -> "*.[tT][oO][vV]".
std::string extension_pattern(std::string_view extension);

}  // namespace tovra
