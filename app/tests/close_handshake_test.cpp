#include "app/close_handshake.h"

#include <string>

#include "test_support.h"

namespace tovra {
namespace {

// Records the hooks' calls in order.
struct Recorder {
  std::string log;
  CloseHandshake handshake{{
      [this] { log += "ask "; },
      [this] { log += "close "; },
      [this] { log += "start "; },
      [this] { log += "stop "; },
  }};
};

TEST(CloseHandshake, AsksThePageAndClosesOnlyWhenAllowed) {
  Recorder r;
  EXPECT_FALSE(r.handshake.on_close_request());
  EXPECT_EQ(r.log, "ask start ");
  r.handshake.on_heard();  // the page shows its question: no deadline
  EXPECT_EQ(r.log, "ask start stop ");
  EXPECT_FALSE(r.handshake.waiting());
  r.handshake.on_allowed();
  EXPECT_EQ(r.log, "ask start stop close ");
  // The window's own close that follows is let through.
  EXPECT_TRUE(r.handshake.on_close_request());
  EXPECT_EQ(r.log, "ask start stop close ");
}

TEST(CloseHandshake, ACancelledQuestionKeepsTheWindowAndAsksAgainNextTime) {
  Recorder r;
  EXPECT_FALSE(r.handshake.on_close_request());
  r.handshake.on_heard();
  // The user answered "cancel": the page says nothing more. A second request asks again.
  EXPECT_FALSE(r.handshake.on_close_request());
  EXPECT_EQ(r.log, "ask start stop ask start ");
  // A repeated request while waiting sends the request again but keeps one deadline.
  EXPECT_FALSE(r.handshake.on_close_request());
  EXPECT_EQ(r.log, "ask start stop ask start ask ");
}

TEST(CloseHandshake, ClosesWhenNoPageAnswersInTime) {
  Recorder r;
  EXPECT_FALSE(r.handshake.on_close_request());
  r.handshake.on_timeout();
  EXPECT_EQ(r.log, "ask start close ");
  EXPECT_TRUE(r.handshake.on_close_request());
}

TEST(CloseHandshake, AnAllowWhileWaitingStopsTheDeadline) {
  Recorder r;
  EXPECT_FALSE(r.handshake.on_close_request());
  r.handshake.on_allowed();  // nothing unsaved: the page allows at once
  EXPECT_EQ(r.log, "ask start stop close ");
}

}  // namespace
}  // namespace tovra
