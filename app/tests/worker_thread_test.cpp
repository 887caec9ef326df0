#include <pthread.h>

#include "app/worker_thread.h"
#include "test_support.h"

namespace tovra {
namespace {

std::size_t own_stack_size() {
  pthread_attr_t attr;
  std::size_t size = 0;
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
    EXPECT_GE(seen, bytes);
  }
  EXPECT_EQ(kAnalysisStackBytes, 268435456u);
  EXPECT_EQ(kContextStackBytes, 8388608u);
}

TEST(WorkerThread, ADetachedJobRunsToItsEnd) {
  std::atomic<bool> done{false};
  std::string error;
  ASSERT_TRUE(spawn_detached(kAnalysisStackBytes, [&] { done = true; }, &error)) << error;
  for (int i = 0; i < 3000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace tovra
