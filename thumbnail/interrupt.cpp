#include "thumbnail/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace tovra::thumbnail::interrupt {

namespace {

// Read by the handler, so only plain words and a fixed buffer: nothing it touches allocates.
volatile sig_atomic_t g_child = 0;
volatile sig_atomic_t g_has_temp = 0;
std::array<char, 4096> g_temp{};

void on_signal(int sig) {
  const pid_t child = g_child;
  if (child > 0) ::kill(child, SIGKILL);
  if (g_has_temp) ::unlink(g_temp.data());
  // End as the signal would have ended the program: the default action, raised again; it is
  // delivered as soon as the handler returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

sigset_t stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

void install() {
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sa.sa_mask = stop_signals();  // one handler at a time
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

void set_child(pid_t pid) { g_child = pid; }

Held::Held() {
  const sigset_t set = stop_signals();
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
}

Held::~Held() {
  const sigset_t set = stop_signals();
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

bool set_temp_file(const std::string& path) {
  if (path.size() >= g_temp.size()) return false;
  std::memcpy(g_temp.data(), path.c_str(), path.size() + 1);
  g_has_temp = 1;
  return true;
}

void clear_temp_file() { g_has_temp = 0; }

}  // namespace tovra::thumbnail::interrupt
