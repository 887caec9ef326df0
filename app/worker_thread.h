// Starting a detached thread with a stack of a given size (the analysis workers' 256 MiB, the
// start-up context thread's 8 MiB). Needs POSIX threads. Never joins: the job answers for itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tovra {

inline constexpr std::size_t kAnalysisStackBytes = std::size_t{256} << 20;  // 268435456
inline constexpr std::size_t kContextStackBytes = std::size_t{8} << 20;     // 8388608

// Runs `job` on a new detached thread with `stack_bytes` of stack. False, with the system's
// reason in *error, when the thread cannot be created (the job is then not run).
bool spawn_detached(std::size_t stack_bytes, std::function<void()> job, std::string* error);

// Runs `job` on a new thread with `stack_bytes` of stack and waits for it.
bool run_on_thread(std::size_t stack_bytes, std::function<void()> job, std::string* error);

}  // namespace tovra
