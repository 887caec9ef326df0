// The running desktop program: start-up in its fixed order, the GtkApplication with its
// single-instance hand-off of document paths, the web context serving the built-in front-end,
// and the window `main` with the page bridge. Needs GTK 3 and WebKitGTK 4.1. Everything here
// runs on the main thread; workers reach the page only through a window's PageQueue.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "app/bridge.h"
#include "app/cancel_registry.h"
#include "app/close_handshake.h"
#include "app/commands.h"
#include "app/menu.h"
#include "app/open_queue.h"
#include "app/platform/platform.h"
#include "app/worker_thread.h"

namespace tovra {

class Shell;

// The window `main`: a menu bar over the web view that shows our page. Lives until the
// program ends (workers may still hold its queue after it closed).
class MainWindow final : public MenuTarget {
 public:
  MainWindow(Shell& shell, GtkApplication* app);
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  const std::shared_ptr<PageQueue>& page() const { return page_; }
  bool install_menu(std::string* error);
  void on_menu(MenuAction action, std::string_view id) override;

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_close_timeout(gpointer self);

  // The window operations the page calls itself: the close handshake's answers, minimise and
  // maximise. Answers whether `cmd` was one of them.
  bool window_operation(const std::string& cmd, Reply& answer);
  void request_close();
  static gboolean drain_idle(gpointer self);
  static void on_delivered(GObject* view, GAsyncResult* result, gpointer self);

  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  bool showing_own_page() const;
  void drain();

  Shell& shell_;
  GtkWindow* window_ = nullptr;
  GtkWidget* box_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkAccelGroup* accel_ = nullptr;
  std::shared_ptr<PageQueue> page_;
  // A request waiting for its answer: the reply, and the script context of the request's own
  // message, in which the answer's value is made.
  struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  std::map<std::uint64_t, PendingReply> replies_;
  std::uint64_t next_ticket_ = 1;
  bool delivering_ = false;
  guint close_timer_ = 0;
  CloseHandshake close_;
};

class Shell {
 public:
  Shell(AppContext context, bool automation, std::vector<std::string> arguments);
  int run();  // steps after the context: build the application, run the loop

  const AppContext& context() const { return context_; }
  const CommandServices& services() const { return services_; }
  WebKitWebContext* web_context() const { return web_context_; }
  bool automation() const { return automation_; }
  platform::Launcher& launcher() { return launcher_; }

  // Sends an event to every window (from any thread); a window that cannot take it drops it.
  void emit_all(std::string_view event, std::string payload_json);
  // queue_and_notify with the "tovra://open-files" event.
  void queue_documents(const std::vector<std::string>& candidates);

 private:
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint n, const gchar* hint, gpointer self);
  static void on_open_paths(GSimpleAction*, GVariant* parameter, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  MainWindow& ensure_window();
  void hand_over_documents();
  void create_web_context();
  void startup_hook();

  AppContext context_;
  bool automation_;
  std::vector<std::string> arguments_;
  PendingOpens pending_;
  platform::XdgOpenLauncher launcher_;
  EventEmitter events_;
  CancelRegistry cancels_;
  std::unique_ptr<platform::SecretStore> secrets_;
  TaskPool tasks_{kAsyncCommandThreads};
  CommandServices services_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  MainWindow* window_ = nullptr;
};

// The program's entry: parses the command line, runs start-up and the event loop. Returns
// the exit status (101 for a start-up failure).
int run(int argc, char** argv);

inline constexpr int kStartupFailure = 101;

// Start-up ends with the window shown or the documents handed to the running Tovra; a start-up
// that reaches neither within the deadline fails (status 101, with a message).
inline constexpr std::chrono::seconds kStartupDeadline{30};
inline constexpr int kHandOverTimeoutMs = 10000;
void startup_finished();

}  // namespace tovra
