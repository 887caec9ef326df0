#include <glib.h>

#include "app/platform/platform.h"

namespace tovra::platform {

bool XdgOpenLauncher::open(const std::string& target, std::string* error) {
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
  GError* err = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib double-forks, so the tool is never waited for and
  // leaves no zombie behind.
  const gboolean ok = g_spawn_async(nullptr, argv, nullptr,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_CHILD_INHERITS_STDIN),
                                    nullptr, nullptr, nullptr, &err);
  if (!ok) {
    if (error) *error = err ? err->message : "xdg-open could not be started";
    if (err) g_error_free(err);
    return false;
  }
  return true;
}

}  // namespace tovra::platform
