// Runs one piece of work in a child process under a wall-clock budget and a memory limit, and
// hands its output back through a pipe. Needs POSIX (fork, setrlimit, prctl). The child is
// killed when it runs over its time or its output cap, and dies with the program; nothing it
// does reaches the file system through this unit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovra::thumbnail {

// Whether ChildLimits::address_space is applied: not under AddressSanitizer, which reserves
// terabytes of shadow address space up front.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceLimited = false;
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif

struct ChildLimits {
  std::chrono::milliseconds wall{0};  // killed once this has passed since the start
  std::uint64_t address_space = 0;    // RLIMIT_AS of the child in bytes; 0 for none (see above)
  std::size_t max_output = 0;         // more output than this bytes fails the run
};

// The work done in the child: its output, or nothing with the reason in *error. It runs in a
// freshly forked copy of a single-threaded program, so it may start libraries (GLib) that the
// caller never touched.
using ChildJob = std::function<std::optional<std::string>(std::string* error)>;

// Forks, runs `job` under `limits` in the child and waits for it. The job's output when it
// succeeded within the limits; otherwise nothing, with the job's own reason or "took longer
// than N ms", "ended by signal N" (a memory limit hit ends the child this way) in *error.
std::optional<std::string> run_in_child(const ChildJob& job, const ChildLimits& limits, std::string* error);

}  // namespace tovra::thumbnail
