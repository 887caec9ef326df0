// Test support: runs a test's body on a thread with the stack that the engine gets for real
// requests (256 MiB, as the harness's engine thread and the program's analysis workers have), so
// that deep recursion in what the engine calls (the JSON library copies and writes recursively)
// is tested as it runs, also in the sanitizer build, whose frames are several times larger.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <functional>

namespace tovra::test {

inline constexpr std::size_t kEngineStackBytes = std::size_t{256} << 20;

inline void on_engine_stack(const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_t thread;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) rc = pthread_attr_setstacksize(&attr, kEngineStackBytes);
  void* (*const run)(void*) = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  if (rc == 0) rc = pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body));
  pthread_attr_destroy(&attr);
  ASSERT_EQ(rc, 0) << "cannot start a thread with a large stack: " << std::strerror(rc);
  pthread_join(thread, nullptr);
}

}  // namespace tovra::test
