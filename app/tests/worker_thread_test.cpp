/*
 * Checks the helpers that run one job on a thread with a chosen stack, and the task pool: its
 * thread limit, its order and its behaviour when a task throws. The pool tests read their results
 * after the closing brace of the pool's scope, because its destructor first finishes the queued
 * tasks.
 */
#include <pthread.h>

#include <atomic>
#include <stdexcept>

#include "app/worker_thread.h"
#include "test_support.h"

namespace tovra {
namespace {

std::size_t own_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
  // Asks for the attributes of the running thread, a GNU extension. On failure the size stays 0,
  // which fails the caller's comparison.
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }
  return size;
}

TEST(WorkerThread, RunsTheJobOnAStackOfTheAskedSize) {
  for (const std::size_t bytes : {kAnalysisStackBytes, kContextStackBytes}) {
    std::size_t seen = 0;
    std::string error;
    ASSERT_TRUE(run_on_thread(bytes, [&] { seen = own_stack_size(); }, &error)) << error;
    // The system may round a stack size up, so only the lower bound is checked.
    EXPECT_GE(seen, bytes);
  }
  EXPECT_EQ(kAnalysisStackBytes, 268435456u);
  EXPECT_EQ(kContextStackBytes, 8388608u);
}

TEST(WorkerThread, ADetachedJobRunsToItsEnd) {
  std::atomic<bool> done{false};
  std::string error;
  ASSERT_TRUE(spawn_detached(kAnalysisStackBytes, [&] { done = true; }, &error)) << error;
  // A detached thread cannot be joined, so the flag is polled, about three seconds at least.
  for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tovra

namespace tovra {
namespace {

TEST(TaskPool, RunsEveryTaskOnAtMostItsThreadsAndNeverBlocksTheCaller) {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  std::atomic<int> running{0}, peak{0}, done{0};
  std::vector<int> order;
  {
    TaskPool pool(3);
    for (int i = 0; i < 10; ++i) {
      std::string error;
      ASSERT_TRUE(pool.submit(
          [&, i] {
            const int now = ++running;
            // Raises peak to now. A failed exchange reloads p, and the loop ends once p is no
            // smaller.
            for (int p = peak; now > p && !peak.compare_exchange_weak(p, now);) {}
            {
              std::unique_lock lock(mutex);
              order.push_back(i);
              cv.wait(lock, [&] { return open; });
            }
            --running;
            ++done;
            if (i == 4) throw std::runtime_error("a failing task");  // ends only itself
          },
          &error))
          << error;
    }
    // Every submit returned while all threads were held: the caller never waits.
    {
      std::unique_lock lock(mutex);
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() == 3; });
      EXPECT_EQ(order.size(), 3u);  // three threads busy, the rest queued
      // Set under the mutex, so that no task can miss the change between testing it and going to
      // sleep.
      open = true;
    }
    cv.notify_all();
  }  // the pool's end runs what is queued
  EXPECT_EQ(done, 10);
  EXPECT_EQ(peak, 3);
  EXPECT_EQ(order.size(), 10u);
}

TEST(TaskPool, QueuedTasksRunInSubmissionOrder) {
  // Needs no lock: one thread does all the appending, and the vector is read after the pool has
  // ended.
  std::vector<int> order;
  {
    TaskPool pool(1);
    for (int i = 0; i < 20; ++i) {
      std::string error;
      ASSERT_TRUE(pool.submit([&order, i] { order.push_back(i); }, &error)) << error;
    }
  }
  std::vector<int> expected(20);
  for (int i = 0; i < 20; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace tovra
