/*
 * Pins the path from native code to the page: Reply, Channel and plain events put messages into
 * one shared PageQueue, and the consumer takes them out in order. Replies come out one at a time,
 * while the channel messages and events between them come out as a batch. The queue also joins
 * waiting text pieces, asks for a wake-up once per drain, and makes producers wait when too much
 * is queued. The tests run without a window: they take from the queue themselves, through drain or
 * take_next.
 */
#include "app/bridge.h"
#include "test_support.h"

#include <random>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace tovra {
namespace {

using testing::drain;

TEST(Reply, AnswersExactlyOnceOnEveryPath) {
  auto page = std::make_shared<PageQueue>(nullptr);
  {
    // The first answer wins. The destructor at the end of the block must not add a third one
    // either.
    Reply r(page, 1);
    r.ok("[1,2]");
    r.error_text("second answer");  // ignored
  }
  { Reply dropped(page, 2); }  // never answered by its command: still answered
  {
    // Both objects are destroyed here, but moving hands over the duty to answer: if moved_from
    // still held it, a fourth message would appear below.
    Reply moved_from(page, 3);
    Reply taker(std::move(moved_from));
    taker.error_json("[{\"kind\":\"top_not_gate\"}]");
  }
  const auto got = drain(*page);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].id, 1u);
  EXPECT_EQ(got[0].json, "{\"ok\":true,\"value\":[1,2]}");
  EXPECT_EQ(got[1].id, 2u);
  EXPECT_EQ(got[1].json, "{\"ok\":false,\"error\":\"the command ended without an answer\"}");
  EXPECT_EQ(got[2].id, 3u);
  EXPECT_EQ(got[2].json, "{\"ok\":false,\"error\":[{\"kind\":\"top_not_gate\"}]}");
}

TEST(Reply, ErrorTextsAreJsonStringsNeverScript) {
  auto page = std::make_shared<PageQueue>(nullptr);
  Reply(page, 1).error_text("\"</script><script>alert(1)</script>\n\xff");
  const auto got = drain(*page);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].json,
            "{\"ok\":false,\"error\":\"\\\"</script><script>alert(1)</script>\\n\xEF\xBF\xBD\"}");
}

// The text as the JSON library writes it, bad UTF-8 replaced: what json_string has always given.
std::string library_json_string(const std::string& text) {
  // -1 means compact output and false keeps non-ASCII text as UTF-8. The replace handler writes
  // U+FFFD for bad bytes, where the default handler would throw.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonString, WritesWhatTheJsonLibraryWritesForAnyText) {
  // The explicit length of 12 keeps the text behind the NUL byte, which a plain literal would
  // lose.
  std::vector<std::string> texts = {
      "", "plain", "\"quoted\" and \\ back", "泵失效 \n 第二行\t制表", "emoji 😀 and \x7f del",
      std::string("nul \0 inside", 12), "\x01\x1f\b\f\r",
      "\xc3\x28 bad", "\xe2\x82 cut", "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 too high", "\xc0\xaf overlong", "end \xe6\xb3",
      R"({"tree":{"nodes":{"T":{"label":"顶事件","children":["M1"]}}}})",
  };
  // Each byte value stands before an ASCII letter, so a UTF-8 lead byte is cut short by a valid
  // character rather than by the end of the text.
  for (int c = 0; c < 256; ++c) texts.push_back(std::string(1, static_cast<char>(c)) + "x");
  // The fixed seed gives the same 500 texts on each run, so a failure can be repeated.
  std::mt19937 rnd(7);
  const std::string pieces[] = {"a", "\"", "\\", "\n", "\x01", "泵", "😀", "\xff", "\xe6", "\x80", "{\"k\":1}"};
  for (int i = 0; i < 500; ++i) {
    std::string t;
    for (auto k = rnd() % 12; k > 0; --k) t += pieces[rnd() % std::size(pieces)];
    texts.push_back(t);
  }
  for (const std::string& t : texts) EXPECT_EQ(json_string(t), library_json_string(t)) << ::testing::PrintToString(t);
}

TEST(PageQueue, ChannelMessagesAndEventsLeaveBeforeTheReplyThatFollowsThem) {
  int wakes = 0;
  auto page = std::make_shared<PageQueue>([&] { ++wakes; });
  Channel on(page, 7);
  on.send("{\"n\":0}");
  page->push({PageMessage::Kind::Event, 0, "menu-action", "\"save\"", std::nullopt});
  on.send("{\"n\":1}");
  Reply(page, 9).ok("null");
  on.send("{\"n\":2}");
  EXPECT_EQ(wakes, 1);  // one wake until the drain clears it

  // take_next answers one of three things: a batch of messages up to the next reply, a single
  // reply, or monostate when nothing waits. The message sent after reply 9 must therefore not
  // appear in the first batch.
  auto first = page->take_next();
  ASSERT_TRUE(std::holds_alternative<std::vector<PageMessage>>(first));
  const auto& batch = std::get<std::vector<PageMessage>>(first);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].json, "{\"n\":0}");
  EXPECT_EQ(batch[1].event, "menu-action");
  EXPECT_EQ(batch[2].json, "{\"n\":1}");
  auto second = page->take_next();
  ASSERT_TRUE(std::holds_alternative<PageMessage>(second));
  EXPECT_EQ(std::get<PageMessage>(second).id, 9u);
  auto third = page->take_next();
  ASSERT_TRUE(std::holds_alternative<std::vector<PageMessage>>(third));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(page->take_next()));

  page->clear_wake();
  on.send("{}");
  EXPECT_EQ(wakes, 2);
}

TEST(PageQueue, AClosedWindowDropsEverything) {
  auto page = std::make_shared<PageQueue>(nullptr);
  // Queued before the close and still dropped; the reply below comes after the close and is
  // dropped too.
  page->push({PageMessage::Kind::Event, 0, "x", "null", std::nullopt});
  page->close();
  Reply(page, 1).ok("null");
  EXPECT_TRUE(drain(*page).empty());
}

TEST(PageQueue, TextPiecesJoinWhileTheyWaitAndOnlyThen) {
  auto page = std::make_shared<PageQueue>(nullptr);
  Channel on(page, 7), other(page, 8);
  const std::string delta = R"({"kind":"delta","text":)";
  const std::string reasoning = R"({"kind":"reasoning","text":)";
  // The prefix is an unfinished JSON object; the queue adds the quoted text and the closing brace.
  // Neighbours join only with the same channel and the same prefix, so these eight sends become
  // six messages.
  on.send_text(reasoning, "想");
  on.send_text(reasoning, "一想");
  on.send_text(delta, "故障");
  on.send_text(delta, "树\"\n\xff");
  other.send_text(delta, "B");  // another channel between: nothing joins across it
  on.send_text(delta, "分析");
  on.send("{\"kind\":\"done\",\"finish_reason\":null}");
  on.send_text(delta, "late");
  auto next = page->take_next();
  ASSERT_TRUE(std::holds_alternative<std::vector<PageMessage>>(next));
  std::vector<std::string> got;
  for (const PageMessage& m : std::get<std::vector<PageMessage>>(next)) got.push_back(std::to_string(m.id) + m.json);
  EXPECT_EQ(got, (std::vector<std::string>{"7" + reasoning + "\"想一想\"}", "7" + delta + "\"故障树\\\"\\n\xEF\xBF\xBD\"}",
                                           "8" + delta + "\"B\"}", "7" + delta + "\"分析\"}",
                                           "7{\"kind\":\"done\",\"finish_reason\":null}", "7" + delta + "\"late\"}"}));
  // A piece pushed after the drain took the queue starts a message of its own.
  on.send_text(delta, "x");
  next = page->take_next();
  ASSERT_EQ(std::get<std::vector<PageMessage>>(next).size(), 1u);
  // Nothing waits any more: the joined pieces left the queue's byte count with them.
  EXPECT_TRUE(on.wait_room(0, std::chrono::milliseconds(0)));
}

TEST(PageQueue, AProducerWaitsForRoomUntilThePageTakesOrTheWindowCloses) {
  auto page = std::make_shared<PageQueue>(nullptr);
  Channel on(page, 1);
  EXPECT_TRUE(on.wait_room(10, std::chrono::milliseconds(0)));
  // The argument of wait_room is the number of bytes that may still be waiting: the 64 letters
  // alone exceed 10, while the whole message fits within 100.
  on.send_text("{\"t\":", std::string(64, 'a'));
  EXPECT_FALSE(on.wait_room(10, std::chrono::milliseconds(20)));  // nobody takes: it times out
  EXPECT_TRUE(on.wait_room(100, std::chrono::milliseconds(0)));

  std::thread drain([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    page->take_next();
  });
  const auto start = std::chrono::steady_clock::now();
  // Woken by the take: a lost wake-up would show as the whole minute, however slow the machine.
  EXPECT_TRUE(on.wait_room(10, std::chrono::minutes(1)));
  // The time is checked as well, because a wait that noticed the room only at its deadline could
  // still answer true.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  drain.join();

  on.send_text("{\"t\":", std::string(64, 'a'));
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    page->close();
  });
  EXPECT_TRUE(on.wait_room(10, std::chrono::minutes(1)));  // a closed window never holds a producer
  closer.join();
}

}  // namespace
}  // namespace tovra
