/*
 * Keeps the menu texts, ids and accelerators in constant tables and builds the GTK menu bar by
 * walking them once. Each item that is not a separator gets its own small heap record, which
 * carries the target and the table entry to the activate handler, and that handler calls the
 * target's on_menu(). menu_action_payload() is a separate lookup from a custom id to the text for
 * the page, so an id added to a menu table needs a row there too.
 */
#include "app/menu.h"

#include <array>

namespace tovra {

namespace {

// Shared by the tables as their dividing line. Its label is null, so build_menu() has to test the
// action before it uses a label.
constexpr MenuEntry S{MenuAction::Separator, nullptr, nullptr, nullptr, false};

constexpr std::array<MenuEntry, 7> kAppMenu{{
    {MenuAction::Custom, "about", "关于 Tovra", nullptr, false},
    S,
    {MenuAction::Custom, "check-update", "检查更新\u2026", nullptr, false},
    S,
    {MenuAction::Hide, nullptr, "隐藏 Tovra", "<Control>h", true},
    S,
    {MenuAction::Quit, nullptr, "退出 Tovra", "<Control>q", true},
}};

constexpr std::array<MenuEntry, 5> kFileMenu{{
    {MenuAction::Custom, "new", "新建项目", "<Control>n", true},
    {MenuAction::Custom, "open", "打开\u2026", "<Control>o", true},
    {MenuAction::Custom, "save", "保存", "<Control>s", true},
    S,
    {MenuAction::Custom, "export", "导出\u2026", "<Control>e", true},
}};

// These keys have accel_binds false: the accelerator group never takes them, so the page still
// receives Ctrl+C and the others while text is edited.
constexpr std::array<MenuEntry, 4> kEditMenu{{
    {MenuAction::Cut, nullptr, "剪切", "<Control>x", false},
    {MenuAction::Copy, nullptr, "复制", "<Control>c", false},
    {MenuAction::Paste, nullptr, "粘贴", "<Control>v", false},
    {MenuAction::SelectAll, nullptr, "全选", "<Control>a", false},
}};

constexpr std::array<MenuEntry, 4> kWindowMenu{{
    {MenuAction::Minimize, nullptr, "最小化", "<Control>m", true},
    {MenuAction::Zoom, nullptr, "缩放", nullptr, false},
    S,
    {MenuAction::FullScreen, nullptr, "进入全屏", "F11", true},
}};

constexpr std::array<MenuEntry, 5> kHelpMenu{{
    {MenuAction::Custom, "help-usage", "使用帮助", nullptr, false},
    {MenuAction::Custom, "website", "官方网站", nullptr, false},
    S,
    {MenuAction::Custom, "help-privacy", "隐私政策", nullptr, false},
    {MenuAction::Custom, "help-terms", "用户服务协议", nullptr, false},
}};

// The spans point into the arrays above, which have static storage, so the views handed out by
// menu_layout() do not expire.
const std::array<Submenu, 5> kMenus{{
    {"Tovra", kAppMenu},
    {"文件", kFileMenu},
    {"编辑", kEditMenu},
    {"窗口", kWindowMenu},
    {"帮助", kHelpMenu},
}};

// One per connected item, owned by the signal connection. `target` is borrowed and must outlive
// the menu items; `entry` points into the static tables.
struct ItemData {
  MenuTarget* target;
  const MenuEntry* entry;
};

// Predefined items have a null id, and a string_view must not be made from a null pointer, so they
// pass an empty id.
void on_activate(GtkMenuItem*, gpointer data) {
  auto* d = static_cast<ItemData*>(data);
  d->target->on_menu(d->entry->action, d->entry->id ? d->entry->id : "");
}

// GObject calls this when the handler's closure goes away, for instance when the item is
// destroyed.
void free_item_data(gpointer data, GClosure*) { delete static_cast<ItemData*>(data); }

}  // namespace

std::span<const Submenu> menu_layout() { return kMenus; }

// Ids and payloads are mostly equal, but the help items differ: "help-usage" gives "help:usage".
// Predefined items have no id here and get nothing.
std::optional<std::string> menu_action_payload(std::string_view id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kPayloads{{
      {"new", "new"},
      {"open", "open"},
      {"save", "save"},
      {"export", "export"},
      {"about", "about"},
      {"check-update", "check-update"},
      {"website", "website"},
      {"help-usage", "help:usage"},
      {"help-privacy", "help:privacy"},
      {"help-terms", "help:terms"},
  }};
  for (const auto& [item, payload] : kPayloads)
    if (item == id) return std::string(payload);
  return std::nullopt;
}

GtkWidget* build_menu(MenuTarget& target, GtkAccelGroup* accel_group, std::string* error) {
  GtkWidget* bar = gtk_menu_bar_new();
  if (!bar) {
    if (error) *error = "the menu bar could not be created";
    return nullptr;
  }
  for (const Submenu& sub : kMenus) {
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accel_group);
    for (const MenuEntry& e : sub.entries) {
      GtkWidget* item;
      if (e.action == MenuAction::Separator) {
        item = gtk_separator_menu_item_new();
      } else {
        item = gtk_menu_item_new_with_label(e.label);
        if (e.accel) {
          guint key = 0;
          GdkModifierType mods{};
          gtk_accelerator_parse(e.accel, &key, &mods);
          // gtk_accelerator_parse() reports text it cannot read by setting the key to 0.
          if (key == 0) {
            if (error) *error = std::string("bad accelerator ") + e.accel;
            g_object_ref_sink(bar);
            g_object_unref(bar);
            return nullptr;
          }
          if (e.accel_binds)
            gtk_widget_add_accelerator(item, "activate", accel_group, key, mods, GTK_ACCEL_VISIBLE);
          else  // shown beside the label only; the key itself stays with the page
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), key, mods);
        }
        // `&e` stays valid after the loop because `e` is a reference to an element of a static
        // table, not a copy.
        g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), new ItemData{&target, &e},
                              free_item_data, GConnectFlags{});
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
    }
    GtkWidget* top = gtk_menu_item_new_with_label(sub.title);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  // The bar is returned with its floating reference, which the container it is added to takes
  // over.
  return bar;
}

}  // namespace tovra
