// The native menu bar: its five submenus with ids, labels and accelerators as data, the
// mapping from a custom item's id to the "menu-action" payload, and the GTK menu bar built
// from the data. Needs GTK 3. Never acts itself: custom items go to the page, predefined
// items to the window through MenuTarget.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tovra {

enum class MenuAction {
  Custom,      // sends "menu-action" to the page
  Separator,
  Hide,        // the window iconified
  Quit,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Minimize,
  Zoom,        // maximise / restore
  FullScreen,  // enter / leave full screen
};

struct MenuEntry {
  MenuAction action;
  const char* id;     // custom items only
  const char* label;
  const char* accel;  // GTK accelerator ("<Control>s"), or nullptr
  bool accel_binds;   // false: shown only, the key stays with the page (text editing keys)
};

struct Submenu {
  const char* title;
  std::span<const MenuEntry> entries;
};

std::span<const Submenu> menu_layout();

// The payload of "menu-action" for a custom item's id (exact, case-sensitive); nothing for
// any other id.
std::optional<std::string> menu_action_payload(std::string_view id);

class MenuTarget {
 public:
  virtual ~MenuTarget() = default;
  virtual void on_menu(MenuAction action, std::string_view id) = 0;
};

// Builds the menu bar with its accelerators in `accel_group`. Null with *error set when an
// item cannot be made.
GtkWidget* build_menu(MenuTarget& target, GtkAccelGroup* accel_group, std::string* error);

}  // namespace tovra
