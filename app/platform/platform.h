// The Linux stand-ins for the desktop platform: per-user defaults (nothing to set on Linux),
// the "open" tool (xdg-open), and the per-user folders (XDG). Needs GLib. Never runs a shell
// and never waits for a program it starts.
#pragma once

#include <optional>
#include <string>

namespace tovra::platform {

// Per-user defaults written at every start. The desktop's own menus add no dictation or
// character-palette items on Linux, so there is nothing to write.
void set_user_defaults();

// Starts programs that show a URL or open a file in the user's default application.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts the tool with `target` as its one argument; false with the reason in *error when it
  // cannot be started.
  virtual bool open(const std::string& target, std::string* error) = 0;
};

// xdg-open with one argument, found on PATH, inherited standard streams, never waited for
// (the child is reparented so no zombie is left).
class XdgOpenLauncher final : public Launcher {
 public:
  bool open(const std::string& target, std::string* error) override;
};

// Folders. Each lookup can fail (nothing); callers choose their fallback.
std::optional<std::string> home_dir();       // $HOME, else the user database
std::optional<std::string> config_dir();     // $XDG_CONFIG_HOME, else ~/.config
std::optional<std::string> downloads_dir();  // the XDG download folder, else ~/Downloads
std::optional<std::string> temp_dir();       // $TMPDIR, else /tmp/Tovra-<uid> (created 0700, ours)

}  // namespace tovra::platform
