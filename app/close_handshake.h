// Closing the window with the page's consent: a close request (the window's close button,
// Ctrl+Q, the menu's Quit) is handed to the page as the event "tovra://close-requested"; the
// window closes when the page allows it (after asking about unsaved documents), or when the page
// has not said within a few seconds that it heard the request (a crashed or foreign page). Needs
// nothing beyond the hooks it is given, so it runs without a window in tests.
#pragma once

#include <functional>

namespace tovra {

inline constexpr unsigned kCloseWaitSeconds = 3;

class CloseHandshake {
 public:
  struct Hooks {
    std::function<void()> ask_page;      // sends the close request to the page
    std::function<void()> close_window;  // closes the window (its close request will be allowed)
    std::function<void()> start_timer;   // calls on_timeout after kCloseWaitSeconds
    std::function<void()> stop_timer;
  };

  explicit CloseHandshake(Hooks hooks) : hooks_(std::move(hooks)) {}

  // The user asked to close: answers true when the window may close now (the page allowed it).
  bool on_close_request() {
    if (allowed_) return true;
    hooks_.ask_page();
    if (!waiting_) {
      waiting_ = true;
      hooks_.start_timer();
    }
    return false;
  }

  // The page heard the request and asks the user: no deadline from now on.
  void on_heard() { stop_waiting(); }

  // The page allows the close.
  void on_allowed() { close(); }

  // The page did not answer in time.
  void on_timeout() {
    waiting_ = false;  // the timer has run out by itself
    close();
  }

  bool waiting() const { return waiting_; }

 private:
  void stop_waiting() {
    if (!waiting_) return;
    waiting_ = false;
    hooks_.stop_timer();
  }

  void close() {
    stop_waiting();
    allowed_ = true;
    hooks_.close_window();
  }

  Hooks hooks_;
  bool allowed_ = false;
  bool waiting_ = false;
};

}  // namespace tovra
