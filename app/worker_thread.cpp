#include "app/worker_thread.h"

#include <pthread.h>

#include <cstring>
#include <system_error>
#include <memory>

namespace tovra {

namespace {

void* trampoline(void* arg) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(arg));
  (*job)();
  return nullptr;
}

bool start(std::size_t stack_bytes, std::function<void()> job, bool detached, pthread_t* out,
           std::string* error) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, stack_bytes);
  if (rc == 0 && detached) rc = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* heap_job = new std::function<void()>(std::move(job));
  if (rc == 0) rc = pthread_create(out, &attr, trampoline, heap_job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete heap_job;
    if (error) *error = std::strerror(rc);
    return false;
  }
  return true;
}

}  // namespace

bool spawn_detached(std::size_t stack_bytes, std::function<void()> job, std::string* error) {
  pthread_t thread;
  return start(stack_bytes, std::move(job), true, &thread, error);
}

bool run_on_thread(std::size_t stack_bytes, std::function<void()> job, std::string* error) {
  pthread_t thread;
  if (!start(stack_bytes, std::move(job), false, &thread, error)) return false;
  pthread_join(thread, nullptr);
  return true;
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

bool TaskPool::submit(std::function<void()> task, std::string* error) {
  std::unique_lock lock(mutex_);
  queue_.push_back(std::move(task));
  // Every queued task beyond the idle threads wants a thread of its own while there is room.
  if (queue_.size() > idle_ && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
      if (threads_.empty()) {
        queue_.pop_back();
        if (error) *error = e.what();
        return false;
      }
      // The threads there are take the task in turn.
    }
  }
  lock.unlock();
  ready_.notify_one();
  return true;
}

void TaskPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, with nothing left to run
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task answers for itself; what escapes it ends only that task, never the thread.
    }
    task = nullptr;  // its captures (a request's Reply among them) go before the thread waits
    lock.lock();
  }
}

}  // namespace tovra
