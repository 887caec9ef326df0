/*
 * Finds the per-user folders by trying an environment variable or GLib first and then a default
 * path, mostly built on home_dir(). Only temp_dir() creates a folder.
 */
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/platform/platform.h"

namespace tovra::platform {

namespace {

// An empty variable counts as unset, so XDG_CONFIG_HOME="" with HOME=/home/u makes config_dir()
// return /home/u/.config.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

}  // namespace

std::optional<std::string> home_dir() {
  if (auto h = env("HOME")) return h;
  const char* h = g_get_home_dir();  // the user database when HOME is unset
  if (!h || !*h) return std::nullopt;
  return std::string(h);
}

std::optional<std::string> config_dir() {
  if (auto c = env("XDG_CONFIG_HOME")) return c;
  if (auto h = home_dir()) return *h + "/.config";
  return std::nullopt;
}

std::optional<std::string> downloads_dir() {
  const char* d = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // GLib owns this string, so it is copied and not freed.
  if (d && *d) return std::string(d);
  if (auto h = home_dir()) return *h + "/Downloads";
  return std::nullopt;
}

std::optional<std::string> temp_dir() {
  if (auto t = env("TMPDIR")) return t;
  const std::string dir = "/tmp/Tovra-" + std::to_string(getuid());
  // An existing folder is accepted at first, since an earlier run may have made it; the lstat()
  // below, which does not follow a symbolic link, decides.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  struct stat st {};
  // Only a real folder of ours, closed to others, will do: never one someone else planted.
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0)
    return std::nullopt;
  return dir;
}

}  // namespace tovra::platform
