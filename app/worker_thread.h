// The threads that commands run on: a detached thread with a stack of a given size (each
// analysis with 256 MiB, the start-up context thread with 8 MiB), and the bounded pool of the
// asynchronous commands (network and D-Bus work). Needs POSIX threads.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovra {

inline constexpr std::size_t kAnalysisStackBytes = std::size_t{256} << 20;  // 268435456
inline constexpr std::size_t kContextStackBytes = std::size_t{8} << 20;     // 8388608

// Runs `job` on a new detached thread with `stack_bytes` of stack. False, with the system's
// reason in *error, when the thread cannot be created (the job is then not run).
bool spawn_detached(std::size_t stack_bytes, std::function<void()> job, std::string* error);

// Runs `job` on a new thread with `stack_bytes` of stack and waits for it.
bool run_on_thread(std::size_t stack_bytes, std::function<void()> job, std::string* error);

// Runs tasks on at most `max_threads` threads, started as the work needs them and kept for
// later tasks. A task submitted while every thread is busy waits its turn in submission order:
// the pool never blocks the caller. Destroying the pool runs what is queued, then joins.
class TaskPool {
 public:
  explicit TaskPool(std::size_t max_threads) : max_threads_(max_threads) {}
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // False, with the system's reason in *error, when the pool has no thread and none can be
  // started (the task is then dropped unrun).
  bool submit(std::function<void()> task, std::string* error);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  std::size_t max_threads_;
  bool stopping_ = false;
};

}  // namespace tovra
