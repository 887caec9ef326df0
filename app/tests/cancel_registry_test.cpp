#include "app/cancel_registry.h"
#include "test_support.h"

namespace tovra {
namespace {

TEST(CancelRegistry, ACancelReachesEveryRequestOfItsIdAndOnlyThose) {
  CancelRegistry registry;
  EXPECT_FALSE(registry.cancel("doc-a"));  // nothing started: nothing is created
  const CancelFlag a = registry.start("doc-a");
  EXPECT_FALSE(a->load());  // a cancel before the start does not stick

  const CancelFlag a2 = registry.start("doc-a");
  const CancelFlag b = registry.start("doc-b");
  EXPECT_TRUE(registry.cancel("doc-a"));
  EXPECT_TRUE(a->load());
  EXPECT_TRUE(a2->load());  // both requests of the document stop
  EXPECT_FALSE(b->load());
  EXPECT_FALSE(registry.cancel("DOC-A"));  // ids match exactly

  // A new request of a cancelled document starts clear and never revives the earlier ones.
  const CancelFlag a3 = registry.start("doc-a");
  EXPECT_FALSE(a3->load());
  EXPECT_TRUE(a->load());
  EXPECT_TRUE(a2->load());
}

TEST(CancelRegistry, FinishedRequestsAreForgotten) {
  CancelRegistry registry;
  { const CancelFlag done = registry.start("doc"); }  // the request ended and dropped its flag
  EXPECT_FALSE(registry.cancel("doc"));
  CancelFlag running = registry.start("doc");
  for (int i = 0; i < 1000; ++i) registry.start("doc");  // each ends at once
  EXPECT_TRUE(registry.cancel("doc"));
  EXPECT_TRUE(running->load());
  running.reset();
  EXPECT_FALSE(registry.cancel("doc"));
}

TEST(CancelRegistry, ARunningRequestSeesACancelFromAnotherThread) {
  CancelRegistry registry;
  const CancelFlag flag = registry.start("doc");
  std::atomic<bool> stopped{false};
  std::thread running([&] {
    while (!flag->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stopped = true;
  });
  std::thread canceller([&] { registry.cancel("doc"); });
  canceller.join();
  running.join();
  EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace tovra
