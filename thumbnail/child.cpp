#include "thumbnail/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "thumbnail/interrupt.h"
#include "thumbnail/write_all.h"

namespace tovra::thumbnail {

namespace {

// The child's side: limits first, then the job; its output (or its reason) goes down the pipe
// and the exit status says which it is. Never returns.
[[noreturn]] void run_child(int out, pid_t parent, const ChildJob& job, const ChildLimits& limits) {
  // Dies with the program, also when the program is killed outright.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  if (kAddressSpaceLimited && limits.address_space > 0) {
    const rlimit cap{limits.address_space, limits.address_space};
    ::setrlimit(RLIMIT_AS, &cap);
  }
  std::string error;
  std::optional<std::string> output;
  try {
    output = job(&error);
  } catch (const std::exception& e) {  // std::bad_alloc under the memory limit among them
    error = e.what();
  }
  const std::string& bytes = output ? *output : error;
  const bool sent = write_all(out, bytes);
  // _exit: the copy of the program's state (stdio buffers, exit handlers) is not the child's.
  ::_exit(output && sent ? 0 : 1);
}

}  // namespace

std::optional<std::string> run_in_child(const ChildJob& job, const ChildLimits& limits, std::string* error) {
  using Clock = std::chrono::steady_clock;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    *error = std::strerror(errno);
    return std::nullopt;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    *error = std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(fds[0]);
    run_child(fds[1], parent, job, limits);
  }
  interrupt::set_child(pid);
  ::close(fds[1]);

  const Clock::time_point deadline = Clock::now() + limits.wall;
  std::string received;
  bool timed_out = false, too_long = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;  // the deadline is checked above
    char buf[1 << 16];
    const ssize_t n = ready > 0 ? ::read(fds[0], buf, sizeof buf) : -1;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of output (or a broken pipe: the exit status tells)
    received.append(buf, static_cast<std::size_t>(n));
    if (received.size() > limits.max_output) {
      too_long = true;
      break;
    }
  }
  ::close(fds[0]);
  if (timed_out || too_long) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  interrupt::set_child(0);

  if (timed_out) {
    *error = "took longer than " + std::to_string(limits.wall.count()) + " ms";
  } else if (too_long) {
    *error = "gave more than " + std::to_string(limits.max_output) + " bytes";
  } else if (WIFSIGNALED(status)) {
    *error = "ended by signal " + std::to_string(WTERMSIG(status)) + " (out of memory or broken)";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = received.empty() ? "failed" : received;
  } else {
    return received;
  }
  return std::nullopt;
}

}  // namespace tovra::thumbnail
