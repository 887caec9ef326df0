/*
 * Runs the page's shell operations: the version is answered at once, while a dialog is shown and
 * answered later from its GTK response signal. run_shell_operation parses the arguments and hands
 * the Reply on by reference; a dialog function moves it into a heap-allocated PendingDialog once
 * no argument is left to check. The response handler owns that object, answers through it and
 * disposes of the dialog. Until the move, an argument error can still be answered by
 * run_shell_operation.
 */
#include "app/dialogs.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "app/args.h"

namespace tovra {

namespace {

using nlohmann::json;

// Leaves the chooser without filters when the argument is absent. A bad entry throws after earlier
// filters may have been added, so the caller has to drop the whole dialog.
void add_filters(const Args& args, GtkFileChooser* chooser) {
  const json* filters = args.optional_value("filters");
  if (!filters) return;
  if (!filters->is_array()) args.fail("filters", "invalid type, expected a sequence");
  for (const json& f : *filters) {
    if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("extensions") ||
        !f["extensions"].is_array())
      args.fail("filters", "each filter needs a name and a list of extensions");
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
    for (const json& e : f["extensions"]) {
      if (!e.is_string()) args.fail("filters", "extensions are strings");
      const std::string ext = e.get<std::string>();
      // A lone "*" bypasses extension_pattern, which would turn it into "*.[*]" and match only
      // names ending in a literal ".*".
      gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : extension_pattern(ext).c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Keeps the Reply alive between showing the dialog and the user's response, long after the
// function that opened it has returned.
struct PendingDialog {
  Reply reply;
  bool multiple = false;
};

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Stays null for a cancel or any other response but accept. An accepted dialog gives an array
  // when multiple was asked for, even for one file, and otherwise a single string.
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json list = json::array();
    for (GSList* l = files; l; l = l->next) {
      // The name is copied into the list, so the C string can be freed right after; GTK hands over
      // both the strings and the list nodes.
      list.push_back(static_cast<char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(files);
    if (pending->multiple)
      answer = std::move(list);
    else if (!list.empty())
      answer = list[0];
  }
  // File names on Linux need not be UTF-8; the replace handler keeps dump from throwing on such
  // bytes.
  pending->reply.ok(answer.dump(-1, ' ', false, json::error_handler_t::replace));
  // The native chooser is a plain object, not a widget, so dropping the reference from its
  // creation is what releases it.
  g_object_unref(dialog);
}

void on_message_response(GtkDialog* dialog, gint, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Every response gives the same answer, including closing the dialog without the button.
  pending->reply.ok("null");
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Arguments are checked before the dialog takes the reply: an argument error leaves it to the caller.
void file_dialog(std::string_view name, const Args& args, GtkWindow* parent, Reply& reply) {
  // Saving ignores "directory" and "multiple", so it always answers with one path or null.
  const bool save = name == "shell:dialog_save";
  const bool directory = !save && args.optional_boolean("directory").value_or(false);
  const bool multiple = !save && args.optional_boolean("multiple").value_or(false);
  const std::string title = args.optional_string("title").value_or("");
  const std::string default_path = args.optional_string("defaultPath").value_or("");
  const GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), parent, action, save ? "保存" : "打开", "取消");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  try {
    add_filters(args, chooser);
  } catch (...) {
    g_object_unref(dialog);
    throw;
  }
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (!default_path.empty()) {
    // "/home/a/b.txt" opens in "/home/a" with the name "b.txt", "/b.txt" opens in "/", and a bare
    // "b.txt" sets no folder. A trailing slash leaves the name empty; outside saving the name is
    // not used.
    const auto slash = default_path.rfind('/');
    if (slash != std::string::npos) {
      const std::string folder = slash == 0 ? "/" : default_path.substr(0, slash);
      gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    }
    const std::string file = slash == std::string::npos ? default_path : default_path.substr(slash + 1);
    if (save && !file.empty()) gtk_file_chooser_set_current_name(chooser, file.c_str());
  }
  // From here the caller's Reply is spent and the response handler must free this object.
  auto* pending = new PendingDialog{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void message_dialog(const Args& args, GtkWindow* parent, Reply& reply) {
  const std::string text = args.string("message");
  const std::string title = args.optional_string("title").value_or("");
  const std::string kind = args.optional_string("kind").value_or("");
  const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                              : kind == "warning" ? GTK_MESSAGE_WARNING
                                                  : GTK_MESSAGE_INFO;
  // The text goes in as an argument of "%s", so a percent sign in it is not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
                                             GTK_BUTTONS_OK, "%s", text.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  auto* pending = new PendingDialog{std::move(reply), false};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), pending);
  gtk_widget_show(dialog);
}

}  // namespace

bool is_shell_operation(std::string_view name) {
  return name == "shell:dialog_open" || name == "shell:dialog_save" || name == "shell:dialog_message" ||
         name == "shell:app_version";
}

// Builds a glob that ignores ASCII case, since GTK patterns are case-sensitive: "md" becomes
// "*.[mM][dD]" and "7z" becomes "*.7[zZ]". Glob characters are bracketed to match literally; other
// bytes, including those of non-ASCII letters, pass unchanged.
std::string extension_pattern(std::string_view extension) {
  std::string out = "*.";
  for (char c : extension) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    if (lower != upper) {
      out += '[';
      out += lower;
      out += upper;
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

// Returns while a dialog is still open. A name that is neither the version nor the message
// operation is handled as a file dialog, and as an open one unless it is "shell:dialog_save", so
// names should pass is_shell_operation first.
void run_shell_operation(std::string_view name, const std::string& args_text, GtkWindow* parent,
                         const std::string& version, Reply reply) {
  const std::string cmd(name);
  try {
    const json object = Args::parse(cmd, args_text);
    const Args args(cmd, object);
    if (name == "shell:app_version")
      reply.ok(json_string(version));
    else if (name == "shell:dialog_message")
      message_dialog(args, parent, reply);
    else
      file_dialog(name, args, parent, reply);
  } catch (const ArgumentError& e) {
    // The Reply is still unspent here, because both dialog functions read their last argument
    // before moving it.
    reply.error_text(e.what());
  }
}

}  // namespace tovra
