// The assistant's commands as the page calls them through the command table: their argument
// errors, a chat's channel messages ahead of its reply, and the key commands.
#include <nlohmann/json.hpp>

#include "ai_test_support.h"
#include "app/ai/commands.h"
#include "app/ai/driver.h"
#include "app/ai/relay.h"
#include "app/commands.h"
#include "app/net/http.h"
#include "app/net/testing/test_server.h"
#include "app/worker_thread.h"
#include "test_support.h"

namespace tovra {
namespace {

using nlohmann::json;
using tovra::testing::next_delivery;
using tovra::testing::wait_for_reply;

class AiCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new net::testing::TestServer({}, std::string(TOVRA_SOURCE_DIR) + "/tests/servers/model-mock.mjs");
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  AiCommands() {
    services.events = &events;
    services.cancels = &cancels;
    services.tasks = &tasks;
    services.secrets = &store;
  }

  json call(const std::string& cmd, const json& args, std::vector<PageMessage>* before = nullptr) {
    auto page = std::make_shared<PageQueue>(nullptr);
    dispatch(CommandRequest{cmd, args.dump(), page, Reply(page, 1)}, services);
    auto messages = wait_for_reply(*page);
    if (messages.empty()) return nullptr;
    const json envelope = json::parse(messages.back().json);
    messages.pop_back();
    if (before) *before = std::move(messages);
    return envelope;
  }

  json chat_args(const std::string& model) const {
    return {{"docId", "d"}, {"provider", "deepseek"}, {"model", model}, {"baseUrl", server_->http("/v1")},
            {"messages", json::array({{{"role", "user"}, {"content", "hi"}}})}, {"key", "sk"},
            {"thinking", false}, {"json", false}, {"tools", nullptr}, {"toolChoice", nullptr},
            {"search", nullptr}, {"proxy", nullptr}, {"on", {{"__tovraChannel", 7}}}};
  }

  static json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }
  static json ok(const json& value) { return {{"ok", true}, {"value", value}}; }

  static net::testing::TestServer* server_;
  EventEmitter events;
  CancelRegistry cancels;
  TaskPool tasks{4};
  ai::testing::MemoryStore store;
  CommandServices services;
};

net::testing::TestServer* AiCommands::server_ = nullptr;

TEST_F(AiCommands, ArgumentErrorsComeBeforeAnyWork) {
  const auto without = [&](const char* key) {
    json a = chat_args("x");
    a.erase(key);
    return a;
  };
  const auto with = [&](const char* key, json v) {
    json a = chat_args("x");
    a[key] = std::move(v);
    return a;
  };
  const std::tuple<const char*, json, std::string> cases[] = {
      {"ai_chat", without("thinking"), "invalid args `thinking` for command `ai_chat`: missing required key thinking"},
      {"ai_chat", with("json", "yes"), "invalid args `json` for command `ai_chat`: invalid type: string \"yes\", expected a boolean"},
      {"ai_chat", with("messages", json::array({{{"content", "x"}}})),
       "invalid args `messages` for command `ai_chat`: message 0: missing field `role`"},
      {"ai_chat", with("search", 1), "invalid args `search` for command `ai_chat`: invalid type: integer `1`, expected a boolean"},
      {"ai_chat", with("on", 7), "invalid args `on` for command `ai_chat`: invalid type: integer `7`, expected a channel"},
      {"ai_chat", without("docId"), "invalid args `docId` for command `ai_chat`: missing required key docId"},
      {"ai_test", {{"provider", "p"}, {"baseUrl", "http://x"}}, "invalid args `model` for command `ai_test`: missing required key model"},
      {"ai_list_models", {{"provider", "p"}, {"baseUrl", 5}},
       "invalid args `baseUrl` for command `ai_list_models`: invalid type: integer `5`, expected a string"},
      {"ai_set_key", {{"provider", "p"}}, "invalid args `key` for command `ai_set_key`: missing required key key"},
      {"ai_cancel", json::object(), "invalid args `docId` for command `ai_cancel`: missing required key docId"},
      {"ai_key_status", json::object(), "invalid args `provider` for command `ai_key_status`: missing required key provider"},
  };
  for (const auto& [cmd, args, text] : cases) EXPECT_EQ(call(cmd, args), error(text)) << cmd << " " << args.dump();
  EXPECT_TRUE(store.items.empty());
}

TEST_F(AiCommands, AChatsEventsReachThePageBeforeItsReply) {
  std::vector<PageMessage> before;
  EXPECT_EQ(call("ai_chat", chat_args("noend"), &before), ok(nullptr));
  // Text pieces that wait together arrive as one: the kinds are compared with runs joined.
  std::vector<std::string> kinds;
  std::string text;
  for (const PageMessage& m : before) {
    EXPECT_EQ(m.kind, PageMessage::Kind::Channel);
    EXPECT_EQ(m.id, 7u);
    const json e = json::parse(m.json);
    if (e["kind"] == "delta") text += e["text"].get<std::string>();
    if (kinds.empty() || kinds.back() != e["kind"]) kinds.push_back(e["kind"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"delta", "usage", "done"}));
  EXPECT_EQ(text, "no end");

  // A service error is an event and a null answer; a transport failure is the answer.
  EXPECT_EQ(call("ai_chat", chat_args("http-500"), &before), ok(nullptr));
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(json::parse(before[0].json)["kind"], "error");
  json refused = chat_args("x");
  refused["baseUrl"] = "http://127.0.0.1:1";
  const json answer = call("ai_chat", refused, &before);
  EXPECT_EQ(answer["ok"], false);
  EXPECT_TRUE(before.empty());
}

TEST_F(AiCommands, AFloodWaitsForThePageAndReachesItInJoinedPieces) {
  auto page = std::make_shared<PageQueue>(nullptr);
  dispatch(CommandRequest{"ai_chat", chat_args("flood-endless").dump(), page, Reply(page, 1)}, services);
  // However the test ends, the chat is not left waiting for a page that takes nothing.
  struct Release {
    PageQueue& page;
    CancelRegistry& cancels;
    ~Release() {
      cancels.cancel("d");
      page.close();
    }
  } release{*page, cancels};
  // A page that takes nothing holds the transfer back: the text waiting for it grows to the
  // bound of 64 KiB and stays there, however long the page waits, and its tiny pieces wait as one
  // message. (Waiting is on the queue's own state, not on a guess of how long the start takes.)
  constexpr std::size_t kBound = std::size_t{64} << 10;
  const auto start = std::chrono::steady_clock::now();
  while (page->wait_room(kBound, std::chrono::milliseconds(0))) {
    ASSERT_TRUE(std::chrono::steady_clock::now() - start < std::chrono::minutes(1)) << "the flood did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(page->wait_room(kBound + 64, std::chrono::milliseconds(0)));  // at most one more piece
  PageQueue::Next next = page->take_next();
  ASSERT_TRUE(std::holds_alternative<std::vector<PageMessage>>(next));
  std::vector<PageMessage> first = std::move(std::get<std::vector<PageMessage>>(next));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_GT(first[0].json.size(), kBound);
  // Then the page takes as it goes until the reply. Every delivery brings the pieces that waited
  // for it as one message; the text stops at its limit with the error.
  std::vector<json> got{json::parse(first[0].json)};
  std::optional<json> reply;
  while (!reply) {
    next = next_delivery(*page);
    ASSERT_FALSE(std::holds_alternative<std::monostate>(next)) << "the chat stalled";
    if (auto* m = std::get_if<PageMessage>(&next)) {
      reply = json::parse(m->json);
      continue;
    }
    std::size_t deltas = 0;
    for (const PageMessage& piece : std::get<std::vector<PageMessage>>(next)) {
      got.push_back(json::parse(piece.json));
      deltas += got.back()["kind"] == "delta";
    }
    EXPECT_LE(deltas, 1u);
  }
  EXPECT_EQ(*reply, ok(nullptr));
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.back(), json({{"kind", "error"}, {"message", ai::kReplyTooLongText}}));
  got.pop_back();
  std::size_t bytes = 0;
  for (const json& e : got) {
    ASSERT_EQ(e["kind"], "delta");
    bytes += e["text"].get<std::string>().size();
  }
  EXPECT_LE(bytes, ai::kMaxReplyBytes);
  EXPECT_GT(bytes, ai::kMaxReplyBytes - 64);
}

TEST_F(AiCommands, AChatHeldBackByAPageThatTakesNothingEndsAtItsTimeLimit) {
  auto page = std::make_shared<PageQueue>(nullptr);
  const Channel on(page, 7);
  ai::ChatArgs a;
  a.doc_id = "d";
  a.provider = "deepseek";
  a.model = "flood-endless";
  a.base_url = server_->http("/v1");
  a.messages = {ai::ChatMsg{"user", "hi", std::nullopt, std::nullopt}};
  a.key = "sk";
  a.time_limit = std::chrono::seconds(2);
  const auto t0 = std::chrono::steady_clock::now();
  const std::optional<std::string> error = ai::ai_chat(
      a, {&store, &cancels}, [&](const ai::AiEvent& e) { on.send(ai::event_json(e)); },
      [&](const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point deadline) {
        return ai::wait_for_page(on, cancel, deadline);
      });
  EXPECT_EQ(error, std::nullopt);
  // The transfer's own clock may close its total limit a few microseconds before ours reads 2 s.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2) - std::chrono::milliseconds(20));
  // The page was held at the bound; the time-out came after what waited for it.
  EXPECT_FALSE(page->wait_room(ai::kMaxQueuedEventBytes - 64, std::chrono::milliseconds(0)));
  PageQueue::Next next = page->take_next();
  ASSERT_TRUE(std::holds_alternative<std::vector<PageMessage>>(next));
  const std::vector<PageMessage>& batch = std::get<std::vector<PageMessage>>(next);
  EXPECT_EQ(json::parse(batch.back().json), json({{"kind", "error"}, {"message", ai::chat_timeout_text(a.time_limit)}}));
  for (std::size_t i = 0; i + 1 < batch.size(); ++i) EXPECT_EQ(json::parse(batch[i].json)["kind"], "delta");
}

TEST_F(AiCommands, KeysListsAndCancel) {
  EXPECT_EQ(call("ai_key_status", {{"provider", "deepseek"}}), ok(false));
  EXPECT_EQ(call("ai_set_key", {{"provider", "deepseek"}, {"key", "sk-stored"}}), ok(nullptr));
  EXPECT_EQ(store.items["deepseek"], "sk-stored");
  EXPECT_EQ(call("ai_key_status", {{"provider", "deepseek"}}), ok(true));
  EXPECT_EQ(call("ai_list_models", {{"provider", "deepseek"}, {"baseUrl", server_->http("/v1")}, {"key", nullptr},
                                    {"proxy", nullptr}}),
            ok(json::array({"Gpt-4o", "deepseek-chat", "deepseek-reasoner", "gpt-4o"})));
  EXPECT_EQ(call("ai_test", {{"provider", "deepseek"}, {"model", "m"}, {"baseUrl", server_->http("/v1")}}), ok(nullptr));
  EXPECT_EQ(call("ai_delete_key", {{"provider", "deepseek"}}), ok(nullptr));
  EXPECT_EQ(call("ai_delete_key", {{"provider", "deepseek"}}), error(platform::kNoSecretText));
  EXPECT_EQ(call("ai_cancel", {{"docId", "never-chatted"}}), ok(nullptr));
  EXPECT_FALSE(cancels.cancel("never-chatted"));  // the cancel created nothing
}

}  // namespace
}  // namespace tovra
