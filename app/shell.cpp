#include "app/shell.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "app/ai/keys.h"
#include "app/dialogs.h"
#include "app/net/http.h"
#include "app/worker_thread.h"

namespace tovra {

namespace {

[[noreturn]] void startup_failure(const std::string& message) {
  std::fprintf(stderr, "tovra: %s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(kStartupFailure);
}

// Start-up either shows the window or ends with a message, every time: a display or session
// bus that never answers (an autolaunched bus that hangs, a running Tovra that does not take
// the hand-off) must not leave a process without window and without a word.
struct StartupWatch {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
};

StartupWatch& startup_watch() {
  static StartupWatch* watch = new StartupWatch;  // used by a detached thread until exit
  return *watch;
}

void watch_startup() {
  std::string error;
  spawn_detached(std::size_t{1} << 20, [] {
    StartupWatch& w = startup_watch();
    std::unique_lock lock(w.mutex);
    if (!w.done.wait_for(lock, kStartupDeadline, [&] { return w.finished; }))
      startup_failure("building the application failed: no window after " +
                      std::to_string(kStartupDeadline.count()) + " s (the display or the session bus does not answer)");
  }, &error);
  // Without the watch thread start-up goes on unwatched, as it would anyway.
}

// Why the window cannot open when GTK finds no display: none is set (the usual case in a
// terminal without a desktop session, or over ssh without X forwarding), or the one set does
// not answer.
std::string no_display_message() {
  std::string set;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) set += std::string(set.empty() ? "" : " and ") + name + "=" + value;
  }
  if (set.empty())
    return "the window cannot open: no display is set (neither DISPLAY nor WAYLAND_DISPLAY). "
           "Start Tovra in a desktop session, or set DISPLAY to a running X server.";
  return "the window cannot open: the display " + set +
         " cannot be reached (is its server running, and may this user connect to it?).";
}

std::string take_string(gchar* s) {
  std::string out = s ? s : "";
  g_free(s);
  return out;
}

// Our own pages: tovra://app/...
bool is_own_uri(std::string_view uri) {
  const std::string origin = std::string(kAppOrigin);
  return uri == origin || uri.starts_with(origin + "/") || uri.starts_with(origin + "?") ||
         uri.starts_with(origin + "#");
}

std::string absolute_path(const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  std::string cwd = take_string(g_get_current_dir());
  return cwd + "/" + path;
}

}  // namespace

void startup_finished() {
  StartupWatch& w = startup_watch();
  {
    std::lock_guard lock(w.mutex);
    w.finished = true;
  }
  w.done.notify_all();
}

// ---------------------------------------------------------------------------------------------
// MainWindow

MainWindow::MainWindow(Shell& shell, GtkApplication* app)
    : shell_(shell),
      close_({
          [this] { shell_.emit_all("tovra://close-requested", "null"); },
          // After the answer that allowed it has left: the window's close request is let through.
          [this] {
            g_idle_add(
                [](gpointer w) {
                  auto* self = static_cast<MainWindow*>(w);
                  if (self->view_) gtk_window_close(self->window_);
                  return G_SOURCE_REMOVE;
                },
                this);
          },
          [this] { close_timer_ = g_timeout_add_seconds(kCloseWaitSeconds, on_close_timeout, this); },
          [this] {
            if (close_timer_ != 0) g_source_remove(close_timer_);
            close_timer_ = 0;
          },
      }) {
  const WindowConfig& cfg = shell.context().config.window;
  window_ = GTK_WINDOW(gtk_application_window_new(app));
  gtk_window_set_title(window_, cfg.title.c_str());
  gtk_window_set_default_size(window_, cfg.width, cfg.height);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);

  page_ = std::make_shared<PageQueue>([this] { g_idle_add(drain_idle, this); });

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  const std::string bridge = bridge_script(shell.automation());
  WebKitUserScript* script =
      webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);
  g_signal_connect(ucm, "script-message-with-reply-received::tovra", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tovra", nullptr);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, shell.automation());

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(),
                                       "user-content-manager", ucm, "settings", settings,
                                       "is-controlled-by-automation", shell.automation() ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(ucm);
  g_object_unref(settings);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);

  accel_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accel_);
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box_);

  const std::string uri = std::string(kAppOrigin) + "/" + cfg.page;
  webkit_web_view_load_uri(view_, uri.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

bool MainWindow::install_menu(std::string* error) {
  GtkWidget* bar = build_menu(*this, accel_, error);
  if (!bar) return false;
  gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  return true;
}

void MainWindow::on_menu(MenuAction action, std::string_view id) {
  switch (action) {
    case MenuAction::Custom:
      if (auto payload = menu_action_payload(id)) shell_.emit_all("menu-action", json_string(*payload));
      break;
    case MenuAction::Separator: break;
    case MenuAction::Hide:
    case MenuAction::Minimize: gtk_window_iconify(window_); break;
    case MenuAction::Quit: request_close(); break;
    case MenuAction::Cut: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuAction::Copy: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuAction::Paste: webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuAction::SelectAll:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      break;
    case MenuAction::Zoom:
      if (gtk_window_is_maximized(window_))
        gtk_window_unmaximize(window_);
      else
        gtk_window_maximize(window_);
      break;
    case MenuAction::FullScreen: {
      GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(window_));
      if (w && (gdk_window_get_state(w) & GDK_WINDOW_STATE_FULLSCREEN))
        gtk_window_unfullscreen(window_);
      else
        gtk_window_fullscreen(window_);
      break;
    }
  }
}

bool MainWindow::showing_own_page() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && is_own_uri(uri);
}

gboolean MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  static_cast<MainWindow*>(self)->handle_message(value, reply);
  return TRUE;  // answered now or later, always exactly once
}

void MainWindow::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The bridge answers only our own page.
  if (!showing_own_page()) {
    webkit_script_message_reply_return_error_message(reply, "the native bridge serves only the program's own page");
    return;
  }
  const std::uint64_t ticket = next_ticket_++;
  // The answer's value is made in the script context of this message, never in a script
  // engine of the program's own: WebKit releases its engine after some idle seconds, and with a
  // second engine in the process that teardown corrupts the heap once a large answer has passed.
  replies_.emplace(ticket, PendingReply{webkit_script_message_reply_ref(reply),
                                        JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))});
  Reply answer(page_, ticket);

  std::string cmd, args;
  bool well_formed = false;
  if (jsc_value_is_object(value)) {
    JSCValue* c = jsc_value_object_get_property(value, "cmd");
    JSCValue* a = jsc_value_object_get_property(value, "args");
    if (c && a && jsc_value_is_string(c) && jsc_value_is_string(a)) {
      cmd = take_string(jsc_value_to_string(c));
      args = take_string(jsc_value_to_string(a));
      well_formed = true;
    }
    if (c) g_object_unref(c);
    if (a) g_object_unref(a);
  }
  if (!well_formed) {
    answer.error_text("invalid request: expected {cmd, args}");
  } else if (window_operation(cmd, answer)) {
  } else if (is_shell_operation(cmd)) {
    run_shell_operation(cmd, args, window_, shell_.context().config.version, std::move(answer));
  } else {
    dispatch(CommandRequest{std::move(cmd), std::move(args), page_, std::move(answer)}, shell_.services());
  }
  drain();  // a synchronous command's answer leaves at once
}

bool MainWindow::window_operation(const std::string& cmd, Reply& answer) {
  if (cmd == "shell:close_heard")
    close_.on_heard();
  else if (cmd == "shell:close_window")
    close_.on_allowed();
  else if (cmd == "shell:window_minimize")
    gtk_window_iconify(window_);
  else if (cmd == "shell:window_toggle_maximize")
    gtk_window_is_maximized(window_) ? gtk_window_unmaximize(window_) : gtk_window_maximize(window_);
  else
    return false;
  answer.ok("null");
  return true;
}

void MainWindow::request_close() {
  if (close_.on_close_request()) gtk_window_close(window_);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  // TRUE keeps the window open until the page has had its say.
  return static_cast<MainWindow*>(self)->close_.on_close_request() ? FALSE : TRUE;
}

gboolean MainWindow::on_close_timeout(gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->close_timer_ = 0;
  w->close_.on_timeout();
  return G_SOURCE_REMOVE;
}

gboolean MainWindow::drain_idle(gpointer self) {
  static_cast<MainWindow*>(self)->drain();
  return G_SOURCE_REMOVE;
}

void MainWindow::drain() {
  page_->clear_wake();
  while (!delivering_) {
    PageQueue::Next next = page_->take_next();
    if (std::holds_alternative<std::monostate>(next)) return;
    if (auto* reply = std::get_if<PageMessage>(&next)) {
      auto it = replies_.find(reply->id);
      if (it == replies_.end()) continue;
      JSCValue* v = jsc_value_new_string(it->second.context, reply->json.c_str());
      webkit_script_message_reply_return_value(it->second.reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(it->second.reply);
      g_object_unref(it->second.context);
      replies_.erase(it);
      continue;
    }
    // Events and channel messages: one call into the page; later items wait until it has run,
    // so nothing overtakes them (a reply above all).
    auto& batch = std::get<std::vector<PageMessage>>(next);
    if (!view_) continue;
    nlohmann::json list = nlohmann::json::array();
    for (PageMessage& m : batch) {
      nlohmann::json payload = nlohmann::json::parse(m.json, nullptr, false);
      if (payload.is_discarded()) continue;
      if (m.kind == PageMessage::Kind::Event)
        list.push_back({{"t", "event"}, {"event", m.event}, {"payload", std::move(payload)}});
      else
        list.push_back({{"t", "channel"}, {"id", m.id}, {"message", std::move(payload)}});
    }
    const std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert_value(&args, "batch", g_variant_new_string(text.c_str()));
    static const char kBody[] = "if (window.__tovraDeliver) window.__tovraDeliver(batch);";
    delivering_ = true;
    webkit_web_view_call_async_javascript_function(view_, kBody, -1, g_variant_dict_end(&args), nullptr, nullptr,
                                                   nullptr, on_delivered, this);
  }
}

void MainWindow::on_delivered(GObject* view, GAsyncResult* result, gpointer self) {
  GError* error = nullptr;
  JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (v) g_object_unref(v);
  if (error) g_error_free(error);  // the page was gone or busy navigating: the messages are dropped
  auto* w = static_cast<MainWindow*>(self);
  w->delivering_ = false;
  w->drain();
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* w = static_cast<MainWindow*>(self);
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (is_own_uri(target) || target == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the window; web and mail links the user follows open in the
  // desktop's own programs.
  webkit_policy_decision_ignore(decision);
  if (webkit_navigation_action_is_user_gesture(action) &&
      (target.starts_with("http://") || target.starts_with("https://") || target.starts_with("mailto:"))) {
    std::string ignored;
    w->shell_.launcher().open(target, &ignored);
  }
  return TRUE;
}

GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // the page never opens another web view
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (w->close_timer_ != 0) g_source_remove(w->close_timer_);
  w->close_timer_ = 0;
  w->page_->close();
  for (auto& [ticket, pending] : w->replies_) {
    webkit_script_message_reply_unref(pending.reply);
    g_object_unref(pending.context);
  }
  w->replies_.clear();
  w->view_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Shell

Shell::Shell(AppContext context, bool automation, std::vector<std::string> arguments)
    : context_(std::move(context)), automation_(automation), arguments_(std::move(arguments)) {
  services_.pending = &pending_;
  services_.launcher = &launcher_;
  services_.events = &events_;
  services_.cancels = &cancels_;
  secrets_ = platform::secret_service_store(ai::kKeyService);
  services_.secrets = secrets_.get();
  services_.tasks = &tasks_;
  services_.test_commands = automation_;
}

void Shell::emit_all(std::string_view event, std::string payload_json) {
  events_.emit(event, std::move(payload_json));
}

void Shell::queue_documents(const std::vector<std::string>& candidates) {
  queue_and_notify(pending_, candidates, [this] { emit_all("tovra://open-files", "null"); });
}

void Shell::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_own_uri(uri)) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "unknown host");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto served = shell->context_.assets->serve(path ? path : "/");
  if (!served) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the built-in page is missing");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  const gssize size = static_cast<gssize>(served->bytes.size());
  auto* owned = new std::string(std::move(served->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", shell->context_.config.csp.c_str());
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void Shell::create_web_context() {
  web_context_ = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(web_context_, kAppScheme, on_scheme_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

void Shell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "Tovra");
  webkit_application_info_set_version(info, 1, 9, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* Shell::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  // The driver takes the window `main`: the program has no other.
  return static_cast<Shell*>(self)->ensure_window().view();
}

MainWindow& Shell::ensure_window() {
  if (!window_) {
    window_ = new MainWindow(*this, app_);  // lives as long as the program
    events_.attach(window_->page());
    startup_finished();
    startup_hook();
  }
  return *window_;
}

void Shell::startup_hook() {
  // Documents named on our own command line, as given; then the menu bar.
  queue_documents(arguments_);
  std::string error;
  if (!window_->install_menu(&error)) startup_failure("setting up the window failed: " + error);
}

void Shell::on_activate(GApplication*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  gtk_window_present(shell->ensure_window().window());
}

void Shell::on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  shell->ensure_window();
  std::vector<std::string> paths;
  for (gint i = 0; i < n; ++i) {
    const std::string uri = take_string(g_file_get_uri(files[i]));
    if (auto p = path_from_url(uri)) paths.push_back(std::move(*p));
  }
  shell->queue_documents(paths);
}

void Shell::on_open_paths(GSimpleAction*, GVariant* parameter, gpointer self) {
  auto* shell = static_cast<Shell*>(self);
  std::vector<std::string> paths;
  gsize n = 0;
  const gchar** list = g_variant_get_strv(parameter, &n);
  for (gsize i = 0; i < n; ++i) paths.emplace_back(list[i]);
  g_free(list);
  MainWindow& w = shell->ensure_window();
  shell->queue_documents(paths);
  gtk_window_present(w.window());
}

void Shell::hand_over_documents() {
  // A second launch: hand our documents to the running program, which queues and announces
  // them and brings its window to the front. Relative paths are resolved here, where they were
  // given.
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE_STRING_ARRAY);
  for (const std::string& a : arguments_)
    if (is_valid_utf8(a)) g_variant_builder_add(&paths, "s", absolute_path(a).c_str());
  g_action_group_activate_action(G_ACTION_GROUP(app_), "open-paths", g_variant_builder_end(&paths));
  // The activation (with the launch's platform data, for raising the window) expects no
  // answer. A call after it to the same object is answered only once the running program's
  // main loop has dealt with the activation, so that answer confirms the hand-off; a program
  // that is going away or does not answer ends this launch with a message, not silently.
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_));
  GError* error = nullptr;
  GVariant* answer = g_dbus_connection_call_sync(bus, kApplicationId, kApplicationObjectPath, "org.gtk.Actions",
                                                 "List", nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE,
                                                 kHandOverTimeoutMs, nullptr, &error);
  if (!answer)
    startup_failure(std::string("handing the documents to the running Tovra failed: ") +
                    (error ? error->message : "no answer"));
  g_variant_unref(answer);
  startup_finished();
}

int Shell::run() {
  // Build the application: display, web context, single instance on the session bus.
  if (!gtk_init_check(nullptr, nullptr)) startup_failure(no_display_message());
  g_set_application_name(context_.config.product_name.c_str());
  gtk_window_set_default_icon_name("tovra");
  app_ = gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_OPEN);
  GSimpleAction* open_paths = g_simple_action_new("open-paths", G_VARIANT_TYPE_STRING_ARRAY);
  g_signal_connect(open_paths, "activate", G_CALLBACK(on_open_paths), this);
  g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(open_paths));
  g_object_unref(open_paths);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_, "open", G_CALLBACK(on_open), this);

  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(app_), nullptr, &error))
    startup_failure(std::string("building the application failed: ") + (error ? error->message : "unknown error"));

  if (g_application_get_is_remote(G_APPLICATION(app_))) {
    if (automation_) startup_failure("building the application failed: another Tovra is already running");
    hand_over_documents();
    return 0;  // the process ends here; the application object goes with it
  }

  create_web_context();
  char* argv0[] = {const_cast<char*>("tovra"), nullptr};
  const int status = g_application_run(G_APPLICATION(app_), 1, argv0);
  return status;
}

// ---------------------------------------------------------------------------------------------
// Start-up

namespace {

constexpr const char* kUsage =
    "Usage: tovra [--automation] [FILE...]\n"
    "\n"
    "Tovra, fault-tree analysis. Opens the window, with the documents FILE... (files named\n"
    "*.tov or *.tovra; other arguments are ignored). When Tovra is already running, its window\n"
    "takes the documents and this launch ends.\n"
    "\n"
    "  --automation  let a WebDriver client (WebKitWebDriver) drive the window, for tests\n"
    "  -h, --help    print this help and exit\n"
    "  --version     print the version and exit\n"
    "\n"
    "Exit status: 0 when the window is closed, or the documents were handed to the running\n"
    "Tovra; 101 when start-up fails (a message on standard error).\n";

}  // namespace

int run(int argc, char** argv) {
  // Our own options; every other argument is a document candidate. Help and version answer
  // before anything else is done: no display and no session bus needed.
  bool automation = false;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("tovra %s\n", TOVRA_VERSION);
      return 0;
    }
    if (arg == "--automation")
      automation = true;
    else
      arguments.emplace_back(arg);
  }

  watch_startup();

  // 1. Per-user defaults (nothing to set on Linux).
  platform::set_user_defaults();
  g_set_prgname("tovra");
  // A test driver's own CA (TOVRA_TEST_CA) is trusted, beside the system's, only in such runs.
  net::allow_extra_ca(automation);

  // 2-8. The application context, built on its own thread with an 8 MiB stack.
  AppContext context;
  std::string failure;
  bool built = false;
  std::string thread_error;
  if (!run_on_thread(
          kContextStackBytes,
          [&] {
            try {
              context = build_app_context(builtin_asset_table());
              built = true;
            } catch (const std::exception& e) {
              failure = e.what();
            }
          },
          &thread_error))
    startup_failure("cannot create a thread with an 8 MiB stack: " + thread_error);
  if (!built) startup_failure("the application context failed during its creation: " + failure);

  // 9-10. Build the application and run the event loop.
  Shell* shell = new Shell(std::move(context), automation, std::move(arguments));  // lives until exit
  return shell->run();
}

}  // namespace tovra
