#include "app/worker_thread.h"

#include <pthread.h>

#include <cstring>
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

}  // namespace tovra
