// The relay against the mock model service (tests/servers/model-mock.mjs, inside the HTTPS
// test server, which also offers a CONNECT proxy) and a SOCKS5 proxy: real HTTP, TLS verified
// against the test CA, both dialects, scripted and broken streams, cancel, proxies.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai_test_support.h"
#include "app/ai/checks.h"
#include "app/ai/dialect.h"
#include "app/ai/driver.h"
#include "app/ai/http_errors.h"
#include "app/ai/relay.h"
#include "app/net/http.h"
#include "app/net/testing/test_server.h"

namespace tovra::ai {
namespace {

using nlohmann::json;
using testing::MemoryStore;

// A plain-HTTP request to a test server.
net::Fetched test_request(const std::string& method, const std::string& url) {
  // A POST carries an empty body and other methods carry none, which is why the body is an
  // optional and not a plain string.
  net::Options o;
  o.redirects = net::RedirectPolicy::HttpOrHttps;
  return net::fetch({method, url, {}, method == "POST" ? std::optional<std::string>("") : std::nullopt}, o, 1 << 24);
}

// The SOCKS5 test proxy, stopped by its pid when the test ends.
class Socks5Proxy {
 public:
  // Starts the proxy and blocks until it prints one JSON line with its port and pid, so both are
  // known once the constructor returns. `exec` makes node take the place of the shell that popen
  // starts, so pclose later waits for node itself.
  Socks5Proxy() {
    const char* node = std::getenv("TOVRA_NODE");
    const std::string cmd = "exec " + std::string(node && *node ? node : "node") + " " + TOVRA_SOURCE_DIR +
                            "/tests/servers/socks5-proxy.mjs --until-killed";
    pipe_ = popen(cmd.c_str(), "r");
    char line[256] = {};
    if (!pipe_ || !fgets(line, sizeof line, pipe_)) throw std::runtime_error("the SOCKS5 proxy did not start");
    const json info = json::parse(line);
    port = info["socks5"].get<int>();
    pid_ = info["pid"].get<pid_t>();
  }
  // The signal has to come before pclose, which waits for the child to exit and would otherwise
  // hang on a proxy that is still running. The check on `pid_` matters because kill with -1
  // signals every process the user may signal.
  ~Socks5Proxy() {
    if (pid_ > 0) kill(pid_, SIGTERM);
    if (pipe_) pclose(pipe_);
  }
  // The proxy answers plain HTTP on the same port as SOCKS5. The count covers the life of this
  // process, so a new Socks5Proxy gives a test its own count.
  int tunnels() const {
    return json::parse(test_request("GET", "http://127.0.0.1:" + std::to_string(port) + "/stats").body)["socks5"].get<int>();
  }
  int port = 0;

 private:
  FILE* pipe_ = nullptr;
  pid_t pid_ = -1;
};

// One server is shared by the whole suite, while the key store, the cancel registry and the
// context are new for each test. Tests compare what the relay reported with the requests the
// server logged.
class AiRelay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new net::testing::TestServer({}, std::string(TOVRA_SOURCE_DIR) + "/tests/servers/model-mock.mjs");
    // Both the switch and the variable affect the whole process, so TearDownTestSuite has to undo
    // the two of them.
    net::allow_extra_ca(true);
    setenv("TOVRA_TEST_CA", net::testing::test_ca().ca.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    // Later suites in this process trust only what they set up themselves.
    unsetenv("TOVRA_TEST_CA");
    net::allow_extra_ca(false);
  }
  // Empties the server's request log, so the sizes and indexes that tests read from requests()
  // count from their own first request.
  void SetUp() override { test_request("POST", server_->http("/requests/clear")); }

  static std::string openai_base() { return server_->https("/v1"); }
  // `pages` is a path segment that selects a scripted model list: "/pages-2" gives
  // "/dashscope.mock/pages-2/api/v1". Left empty, it gives the ordinary base address.
  static std::string dash_base(const std::string& pages = "") {
    return server_->https("/dashscope.mock" + pages + "/api/v1");
  }
  // Reads the log through the plain listener. These reads do not appear in the log themselves, so
  // a test can expect a size of exactly 0 or 1.
  static json requests() {
    return json::parse(test_request("GET", server_->http("/requests")).body);
  }
  // Tests use the difference between two readings, because the server and its counter outlive a
  // single test.
  static int connect_tunnels() {
    return json::parse(test_request("GET", server_->http("/proxy-count")).body)["tunnels"];
  }

  // The model name selects the script that the mock plays, and the provider selects the dialect.
  // The document id is "doc-1" in all of these chats, so ai_cancel("doc-1", context) reaches
  // whichever of them is running.
  ChatArgs chat_args(const std::string& model, bool dash = false) {
    ChatArgs a;
    a.doc_id = "doc-1";
    a.provider = dash ? "qwen" : "deepseek";
    a.model = model;
    a.base_url = dash ? dash_base() : openai_base();
    a.messages = {ChatMsg{"user", "故障树是什么？", std::nullopt, std::nullopt}};
    a.key = "sk-test";
    return a;
  }

  // A chat reports on two channels: `error` is the value ai_chat returns, and `events` holds what
  // the receiver got. A failed HTTP status arrives as an event with `error` empty, while a failed
  // transfer fills `error` and keeps the events sent before it.
  struct Chat {
    std::optional<std::string> error;
    std::vector<std::string> events;
  };
  Chat chat(const ChatArgs& a) {
    Chat c;
    c.error = ai_chat(a, context, [&](const AiEvent& e) { c.events.push_back(event_json(e)); });
    return c;
  }

  static net::testing::TestServer* server_;
  MemoryStore store;
  CancelRegistry cancels;
  // Holds pointers to the two members above, so a key that a test puts into `store.items` is seen
  // by the next call without rebuilding the context.
  RelayContext context{&store, &cancels};
};

net::testing::TestServer* AiRelay::server_ = nullptr;

using Events = std::vector<std::string>;

TEST_F(AiRelay, OpenAiStreamArrivesInOrderAndTheRequestIsAsSpecified) {
  const Chat c = chat(chat_args("deepseek-reasoner"));
  EXPECT_EQ(c.error, std::nullopt);
  EXPECT_EQ(c.events, (Events{R"({"kind":"reasoning","text":"想一想"})", R"({"kind":"delta","text":"你好，"})",
                              R"({"kind":"delta","text":"故障树"})",
                              R"({"kind":"usage","prompt":120,"completion":35,"cached":7})",
                              R"({"kind":"done","finish_reason":"stop"})"}));
  const json r = requests();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0]["url"], "/v1/chat/completions");
  EXPECT_EQ(r[0]["headers"]["authorization"], "Bearer sk-test");
  EXPECT_EQ(r[0]["headers"]["content-type"], "application/json");
  // The body is compared as text, not as parsed JSON. This works because nlohmann::json keeps
  // object members sorted by name, so the serialized order is stable.
  EXPECT_EQ(r[0]["body"],
            R"({"max_tokens":8192,"messages":[{"content":"故障树是什么？","role":"user"}],"model":"deepseek-reasoner","stream":true,"stream_options":{"include_usage":true},"thinking":{"type":"disabled"}})");
}

// Plays each script through the whole relay and compares the full event list, so an extra, missing
// or reordered event fails the row. The same model name can stand twice, once for each dialect,
// with different results.
TEST_F(AiRelay, ScriptedStreamsOfBothDialects) {
  struct Case {
    const char* model;
    bool dash;
    Events events;
    // Only the row whose transfer breaks off sets this. A prefix is enough there, as the rest of
    // the text comes from the transport; the other rows must return no error at all.
    std::optional<std::string> error_prefix = std::nullopt;  // a command error beginning so
  };
  const Case cases[] = {
      {"tools", false,
       {R"({"kind":"tool_calls","calls":[{"id":"call_a","name":"add_node","arguments":"{\"parent\":\"T\"}"},{"id":"call_b","name":"get_tree","arguments":"{}"}]})",
        R"({"kind":"usage","prompt":50,"completion":10,"cached":0})", R"({"kind":"done","finish_reason":"tool_calls"})"}},
      {"tools", true,
       {R"({"kind":"tool_calls","calls":[{"id":"call_a","name":"add_node","arguments":"{\"parent\":\"T\"}"},{"id":"call_b","name":"get_tree","arguments":"{}"}]})",
        R"({"kind":"usage","prompt":50,"completion":10,"cached":0})", R"({"kind":"done","finish_reason":"tool_calls"})"}},
      {"sources", true,
       {R"({"kind":"delta","text":"见[ref_1]。"})", R"({"kind":"usage","prompt":8,"completion":4,"cached":0})",
        R"({"kind":"sources","sources":[{"index":1,"title":"故障树分析","url":"https://example.org/fta","site_name":"Example"},{"index":2,"title":"FTA","url":"https://example.org/2","site_name":"E2"}]})",
        R"({"kind":"done","finish_reason":"stop"})"}},
      {"split", false, {R"({"kind":"delta","text":"故障树分析"})", R"({"kind":"done","finish_reason":"stop"})"}},
      {"noend", false,
       {R"({"kind":"delta","text":"no "})", R"({"kind":"delta","text":"end"})",
        R"({"kind":"usage","prompt":3,"completion":2,"cached":1})", R"({"kind":"done","finish_reason":null})"}},
      {"inband-error", true,
       {R"({"kind":"delta","text":"partial"})", R"({"kind":"error","message":"接口报错：DataInspectionFailed：内容不合规"})"}},
      {"inband-error", false,  // the OpenAI dialect has no error frame: the text goes on
       {R"({"kind":"delta","text":"partial"})", R"({"kind":"delta","text":"never"})", R"({"kind":"done","finish_reason":null})"}},
      {"http-500", false, {R"({"kind":"error","message":"接口 500 Internal Server Error：upstream exploded"})"}},
      {"longline", false, {R"({"kind":"reasoning","text":"r"})", R"({"kind":"error","message":"响应流异常（单行过长），已中止"})"}},
      {"vl-only", true, {R"({"kind":"delta","text":"多模态"})", R"({"kind":"done","finish_reason":"stop"})"}},
      {"stream-mismatch", true, {R"({"kind":"delta","text":"多模态"})", R"({"kind":"done","finish_reason":"stop"})"}},
      {"text-mismatch", true,
       {R"({"kind":"error","message":"接口 400 Bad Request：{\"code\":\"InvalidParameter\",\"message\":\"url error, please check url！\"}"})"}},
      {"cut", false, {R"({"kind":"delta","text":"before the cut"})"}, "error decoding response body"},
      // What can be read of broken frames is kept (bad UTF-8 and lone surrogates as U+FFFD); the
      // frames that cannot be read are counted in the end event.
      {"bad-frames", false,
       {R"({"kind":"delta","text":"A"})", R"({"kind":"delta","text":"B"})", R"({"kind":"delta","text":"C"})",
        R"({"kind":"delta","text":"X�Y"})", R"({"kind":"delta","text":"Z�"})",
        R"({"kind":"usage","prompt":5,"completion":5,"cached":0})", R"({"kind":"done","finish_reason":"stop","dropped":3})"}},
      {"bad-frames", true,
       {R"({"kind":"delta","text":"A"})", R"({"kind":"delta","text":"B"})", R"({"kind":"delta","text":"C"})",
        R"({"kind":"delta","text":"X�Y"})", R"({"kind":"delta","text":"Z�"})",
        R"({"kind":"usage","prompt":5,"completion":5,"cached":0})", R"({"kind":"done","finish_reason":"stop","dropped":3})"}},
  };
  // The events are checked even when a command error is expected: "cut" must deliver "before the
  // cut" first and must not add a `done` event.
  for (const Case& k : cases) {
    const Chat c = chat(chat_args(k.model, k.dash));
    EXPECT_EQ(c.events, k.events) << k.model << (k.dash ? " (DashScope)" : "");
    if (k.error_prefix)
      EXPECT_TRUE(c.error && c.error->starts_with(*k.error_prefix)) << k.model << ": " << c.error.value_or("(none)");
    else
      EXPECT_EQ(c.error, std::nullopt) << k.model;
  }
}

// The limit ends the call with an error event and an empty return value. That event is the only
// one besides the text: no usage and no `done` follow it.
TEST_F(AiRelay, AnEndlessReplyStopsAtTheTextLimitKeepingWhatArrived) {
  for (bool dash : {false, true}) {
    SCOPED_TRACE(dash ? "DashScope" : "OpenAi");
    std::size_t bytes = 0, deltas = 0;
    std::vector<std::string> others;
    const std::optional<std::string> error = ai_chat(chat_args("flood-endless", dash), context, [&](const AiEvent& e) {
      if (auto* d = std::get_if<event::Delta>(&e)) {
        bytes += d->text.size();
        ++deltas;
      } else {
        others.push_back(event_json(e));
      }
    });
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(others, (Events{json({{"kind", "error"}, {"message", kReplyTooLongText}}).dump()}));
    // Every piece is 36 bytes: the last one is cut before the character that crosses the limit.
    EXPECT_LE(bytes, kMaxReplyBytes);
    // A cut at a character boundary loses at most two bytes here. With a limit of 100, two pieces
    // give 72 bytes and the third adds 27 of the 28 left, so 99 arrive, which is above 100 - 36.
    EXPECT_GT(bytes, kMaxReplyBytes - 36);
    // The cut piece counts as a delta too. In the same example 100 / 36 is 2, and three deltas
    // arrive.
    EXPECT_GT(deltas, kMaxReplyBytes / 36);
  }
}

TEST_F(AiRelay, PaceRunsBeforeEveryEventAndACancelWhileWaitingStopsTheCall) {
  // A receiver that takes 100 events and then is stopped by the user while the transfer waits.
  std::size_t paced = 0, sent = 0;
  // The first 100 calls return at once. Call 101 cancels the chat from inside the callback, waits
  // until the flag it was given turns true, and still returns true, so the stop has to come from
  // the flag and not from the pace result.
  const Pace pace = [&](const std::atomic<bool>& cancel, std::chrono::steady_clock::time_point) {
    if (++paced <= 100) return true;
    ai_cancel("doc-1", context);
    while (!cancel.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  };
  const std::optional<std::string> error =
      ai_chat(chat_args("flood-endless"), context, [&](const AiEvent&) { ++sent; }, pace);
  EXPECT_EQ(error, std::nullopt);
  // The events already parsed from the chunk in hand may still go; the next chunk is not read.
  EXPECT_GE(sent, 100u);
  // The script has no end of its own, so an upper bound shows that the cancel took hold. It is
  // loose because the number of events in one chunk depends on how the network splits the stream.
  EXPECT_LT(sent, 2000u);
  // Equal counts mean that each event was preceded by exactly one pace call, including those sent
  // after the cancel.
  EXPECT_EQ(paced, sent);
}

TEST_F(AiRelay, AReplyThatOutlastsItsTimeLimitEndsWithTheTimeOutKeepingWhatArrived) {
  // A service that stops sending, and a receiver that stops taking: either way the call ends
  // at its limit with the same error event, after the text that arrived.
  const Pace stuck_receiver = [sent = 0](const std::atomic<bool>&, std::chrono::steady_clock::time_point deadline) mutable {
    if (++sent <= 3) return true;
    std::this_thread::sleep_until(deadline);
    return false;
  };
  // Built with the same function the relay's text comes from, for the two seconds set below, so
  // the expected seconds follow the limit.
  const std::string timeout = json({{"kind", "error"}, {"message", chat_timeout_text(std::chrono::seconds(2))}}).dump();
  const std::string piece = json({{"kind", "delta"}, {"text", "故障树分析的最小割集abcdef"}}).dump();
  // A null Pace means the receiver never holds the transfer back. In the second row the time-out
  // event must still be delivered after pace has refused the fourth piece.
  const std::tuple<const char*, const char*, Pace, Events> cases[] = {
      {"the service stalls", "stall", nullptr, Events{R"({"kind":"delta","text":"before the stall"})", timeout}},
      {"the receiver takes nothing", "flood-endless", stuck_receiver, Events{piece, piece, piece, timeout}},
  };
  for (const auto& [name, model, pace, expected] : cases) {
    SCOPED_TRACE(name);
    ChatArgs a = chat_args(model);
    a.time_limit = std::chrono::seconds(2);
    Events events;
    const auto t0 = std::chrono::steady_clock::now();
    const std::optional<std::string> error =
        ai_chat(a, context, [&](const AiEvent& e) { events.push_back(event_json(e)); }, pace);
    // Running out of time is reported as an event after the text, so the command itself returns no
    // error.
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(events, expected);
    // The transfer's own clock may close its total limit a few microseconds before ours reads 2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2) - std::chrono::milliseconds(20));
  }
  EXPECT_EQ(chat_timeout_text(std::chrono::seconds(600)), "回复超时：600 秒内没有接收完，已停止接收；已收到的部分保留在上方");
}

TEST_F(AiRelay, AnHtmlErrorPageBecomesItsStatusAndAShortText) {
  const Chat c = chat(chat_args("http-502-html"));
  EXPECT_EQ(c.error, std::nullopt);
  ASSERT_EQ(c.events.size(), 1u);
  // Parsed first, because the event is JSON text in which quotes and control characters would be
  // escaped.
  const std::string message = json::parse(c.events[0])["message"];
  EXPECT_TRUE(message.starts_with("接口 502 Bad Gateway：502 Bad Gateway Bad Gateway The upstream gateway failed & the request"))
      << message;
  EXPECT_LT(message.size(), 400u);
  EXPECT_EQ(message.find('<'), std::string::npos);
  EXPECT_EQ(message.find("secret"), std::string::npos);
}

// The redirect is refused in the same way for a chat, a connection test and a model list. Each
// returns the downgrade text followed by the plain address it was sent to.
TEST_F(AiRelay, AnHttpsServiceThatRedirectsToHttpIsRefusedBeforeAnythingIsSentInTheClear) {
  const std::string base = server_->https("/to-http/v1");
  const std::string expected = std::string(kHttpsDowngradeText) + server_->http("/v1/chat/completions");
  ChatArgs a = chat_args("x");
  a.base_url = base;
  const Chat c = chat(a);
  EXPECT_EQ(c.error, std::optional<std::string>(expected));
  EXPECT_TRUE(c.events.empty());
  // The fields are filled by position: provider, model, base address, key, proxy.
  ServiceArgs s{"deepseek", "deepseek-chat", base, "sk-test", std::nullopt};
  EXPECT_EQ(ai_test(s, context), std::optional<std::string>(expected));
  EXPECT_EQ(ai_list_models(s, context).error, std::optional<std::string>(std::string(kHttpsDowngradeText) + server_->http("/v1/models")));
  EXPECT_EQ(requests().size(), 0u);  // the plain listener never got the conversation
  // Plain http that stays plain is the user's choice and still works.
  a.base_url = server_->http("/v1");
  EXPECT_EQ(chat(a).error, std::nullopt);
}

// "vl-only" is tried at the text endpoint, gets the mismatch and goes on to the multimodal one,
// which makes two requests. "qwen3.6-plus" goes straight to the multimodal endpoint, so the log
// holds three.
TEST_F(AiRelay, DashScopeTriesTheSecondEndpointOnlyOnAUrlMismatch) {
  chat(chat_args("vl-only", true));
  chat(chat_args("qwen3.6-plus", true));
  const json r = requests();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0]["url"], "/dashscope.mock/api/v1/services/aigc/text-generation/generation");
  EXPECT_EQ(r[1]["url"], "/dashscope.mock/api/v1/services/aigc/multimodal-generation/generation");
  EXPECT_EQ(r[0]["body"], r[1]["body"]);  // the same body to each endpoint
  EXPECT_EQ(r[0]["headers"]["x-dashscope-sse"], "enable");
  EXPECT_EQ(r[2]["url"], "/dashscope.mock/api/v1/services/aigc/multimodal-generation/generation");
}

// Each bad setting is tried with the others valid, so the expected text can come only from the
// check in question. One look at the log afterwards covers all of these attempts.
TEST_F(AiRelay, KeysAndSettingsAreCheckedBeforeAnyRequest) {
  ChatArgs a = chat_args("x");
  a.key = std::nullopt;
  EXPECT_EQ(chat(a).error, std::optional<std::string>(kNoKeyText));
  a.key = "";
  EXPECT_EQ(chat(a).error, std::optional<std::string>(kNoKeyText));
  // The key with a NUL is built with its length of 4; from the literal alone the string would end
  // after "sk" and look like a valid key.
  for (const std::string& bad : {std::string("sk\r\nx-injected: 1"), std::string("sk\n"), std::string("sk\0x", 4),
                                 std::string("sk\x01")}) {
    a.key = bad;
    const Chat c = chat(a);
    EXPECT_EQ(c.error, std::optional<std::string>(kUnsafeKeyText));
    EXPECT_TRUE(c.events.empty());
  }
  // Restored so that the next failures come from the address and the proxy, not from the key.
  a.key = "sk-test";
  a.base_url = openai_base() + "\r\nx-injected: 1";  // a URL never carries a header line
  const Chat injected = chat(a);
  ASSERT_TRUE(injected.error);
  EXPECT_TRUE(injected.events.empty());
  a.base_url = "ftp://127.0.0.1/";
  EXPECT_EQ(chat(a).error, std::optional<std::string>(kBadBaseUrlText));
  a.base_url = openai_base();
  a.proxy = "socks4://127.0.0.1:1";
  EXPECT_EQ(chat(a).error, std::optional<std::string>(kBadProxyText));
  EXPECT_EQ(requests().size(), 0u);

  // An empty key uses the stored one; a given key wins over it.
  store.items["deepseek"] = "sk-stored";
  a.proxy = std::nullopt;
  a.key = "";
  chat(a);
  a.key = "sk-given";
  chat(a);
  const json r = requests();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0]["headers"]["authorization"], "Bearer sk-stored");
  EXPECT_EQ(r[1]["headers"]["authorization"], "Bearer sk-given");
}

// Nothing is expected to listen on port 1, so the connection fails before any HTTP status exists.
// The error names the full request address, and no event is sent.
TEST_F(AiRelay, TransportFailuresAreCommandErrors) {
  ChatArgs a = chat_args("x");
  a.base_url = "http://127.0.0.1:1/v1";
  const Chat c = chat(a);
  ASSERT_TRUE(c.error);
  EXPECT_TRUE(c.error->starts_with("error sending request for url (http://127.0.0.1:1/v1/chat/completions)")) << *c.error;
  EXPECT_TRUE(c.events.empty());
  // The key never appears in an error text.
  EXPECT_EQ(c.error->find("sk-test"), std::string::npos);
}

// The first chat runs on its own thread while this one cancels it and starts another with the same
// document id. Both share one CancelRegistry, so a new chat must not clear the stop already set
// for the old one.
TEST_F(AiRelay, CancelStopsTheRunningChatAndNeverRevivesIt) {
  std::mutex m;
  Events first_events;
  std::promise<void> three;
  int seen = 0;
  auto first = std::async(std::launch::async, [&] {
    return ai_chat(chat_args("slow"), context, [&](const AiEvent& e) {
      // The callback runs on the other thread, so the list is guarded here and again when it is
      // read at the end.
      std::lock_guard lock(m);
      first_events.push_back(event_json(e));
      // The equality holds only once, which is needed because setting a promise a second time
      // throws.
      if (++seen == 3) three.set_value();
    });
  });
  // Waiting for the third event makes sure that the chat is registered and streaming before it is
  // cancelled; an earlier cancel might find nothing to stop.
  ASSERT_EQ(three.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ai_cancel("doc-1", context);
  // A new chat for the same document starts and completes while the first stays stopped.
  const Chat second = chat(chat_args("default"));
  EXPECT_EQ(second.error, std::nullopt);
  EXPECT_EQ(second.events.back(), R"({"kind":"done","finish_reason":"stop"})");
  ASSERT_EQ(first.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(first.get(), std::nullopt);
  std::lock_guard lock(m);
  EXPECT_LT(first_events.size(), 10u);  // 100 ticks were scripted, one every 100 ms
  // Only text may be in the list: a cancelled chat ends silently, without a `done` or an `error`
  // event.
  for (const std::string& e : first_events) EXPECT_TRUE(e.starts_with(R"({"kind":"delta")")) << e;
}

// Here no further data arrives to wake the transfer, so the flag has to be noticed while it is
// waiting for bytes.
TEST_F(AiRelay, CancelIsNoticedWhileTheStreamStalls) {
  std::promise<void> first_text;
  bool once = false;
  Events events;
  auto call = std::async(std::launch::async, [&] {
    return ai_chat(chat_args("stall"), context, [&](const AiEvent& e) {
      // No lock is needed, since `events` is read only after the future is ready, and that orders
      // the writes before the read.
      events.push_back(event_json(e));
      // A promise can be set only once, so later events must skip it.
      if (!once) once = true, first_text.set_value();
    });
  });
  ASSERT_EQ(first_text.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const auto t0 = std::chrono::steady_clock::now();
  ai_cancel("doc-1", context);
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(call.get(), std::nullopt);
  EXPECT_EQ(events, Events{R"({"kind":"delta","text":"before the stall"})"});
}

// Counts tunnels at the proxies themselves, which shows the path a request took; a successful
// reply alone would look the same without a proxy.
TEST_F(AiRelay, ExplicitProxiesCarryTheRequestWhateverTheEnvironmentSays) {
  Socks5Proxy socks;
  // Proxy variables that would send requests elsewhere, or around any proxy.
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("https_proxy", "http://127.0.0.1:1", 1);
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "*", 1);

  ChatArgs a = chat_args("x");
  // The test server's plain port also accepts CONNECT, so the same process acts as proxy and as
  // target.
  a.proxy = " http://127.0.0.1:" + std::to_string(server_->http_port()) + " ";  // trimmed
  const int tunnels = connect_tunnels();
  EXPECT_EQ(chat(a).events.back(), R"({"kind":"done","finish_reason":"stop"})");
  EXPECT_EQ(connect_tunnels(), tunnels + 1);

  a.proxy = "socks5://127.0.0.1:" + std::to_string(socks.port);
  EXPECT_EQ(chat(a).events.back(), R"({"kind":"done","finish_reason":"stop"})");
  ServiceArgs s{"deepseek", "m", openai_base(), "sk-test", a.proxy};
  EXPECT_EQ(ai_test(s, context), std::nullopt);
  EXPECT_EQ(ai_list_models(s, context).error, std::nullopt);
  // One tunnel each for the chat, the connection test and the model list.
  EXPECT_EQ(socks.tunnels(), 3);

  a.proxy = "socks5://127.0.0.1:1";  // nothing listens there: no way around it
  const Chat failed = chat(a);
  ASSERT_TRUE(failed.error);
  EXPECT_TRUE(failed.error->starts_with("error sending request")) << *failed.error;

  // The variables belong to the whole process and would otherwise reach the tests that run later.
  for (const char* v : {"http_proxy", "https_proxy", "no_proxy", "NO_PROXY"}) unsetenv(v);
}

TEST_F(AiRelay, ModelListsArePagedFilteredAndSorted) {
  ServiceArgs s{"deepseek", "", openai_base(), "sk-test", std::nullopt};
  ModelList list = ai_list_models(s, context);
  EXPECT_EQ(list.error, std::nullopt);
  // Names sort by byte value, so the capital G comes before every lower-case letter, and "Gpt-4o"
  // and "gpt-4o" stay two separate entries.
  EXPECT_EQ(list.names, (std::vector<std::string>{"Gpt-4o", "deepseek-chat", "deepseek-reasoner", "gpt-4o"}));

  s.provider = "qwen";
  // Each pair is a scripted list and the number of requests it should take. After two full pages a
  // third request finds the end, ten full pages stop at the tenth, and an empty list ends with the
  // first.
  const std::pair<std::string, std::size_t> pages[] = {{"/pages-2", 3}, {"/pages-10", 10}, {"/pages-0", 1}};
  for (const auto& [segment, fetched] : pages) {
    // Clears the log again within the test, so that r.size() counts this list's requests alone.
    SetUp();
    s.base_url = dash_base(segment);
    list = ai_list_models(s, context);
    EXPECT_EQ(list.error, std::nullopt);
    // Skips the seven characters of "/pages-", leaving the number of full pages: "/pages-2" gives
    // 2, and 2 * 90 makes 180 names expected.
    const std::size_t full = std::stoul(segment.substr(7));
    EXPECT_EQ(list.names.size(), full * 90) << segment;  // every tenth name is a speech model
    EXPECT_TRUE(std::is_sorted(list.names.begin(), list.names.end()));
    const json r = requests();
    ASSERT_EQ(r.size(), fetched) << segment;
    EXPECT_EQ(r[0]["url"], "/dashscope.mock" + segment + "/api/v1/models?page_size=100&page_no=1");
    EXPECT_EQ(r[0]["headers"]["authorization"], "Bearer sk-test");
    EXPECT_EQ(r[0]["body"], "");
  }

  s.key = "bad-key";
  list = ai_list_models(s, context);
  // A failed list gives the status alone, while ai_test adds an excerpt of the body for the same
  // key. No names come with the error.
  EXPECT_EQ(list.error, std::optional<std::string>("接口返回 401 Unauthorized"));
  EXPECT_TRUE(list.names.empty());
  s.key = std::nullopt;
  EXPECT_EQ(ai_list_models(s, context).error, std::optional<std::string>(kNoKeyText));
}

// Unlike ai_chat, the connection test has no events: a failed status and a failed connection both
// come back as the returned text, and an empty value means success.
TEST_F(AiRelay, ConnectionTest) {
  ServiceArgs s{"deepseek", "deepseek-chat", openai_base(), "sk-test", std::nullopt};
  EXPECT_EQ(ai_test(s, context), std::nullopt);
  // The probe asks for a single token and no stream, so the check costs little and is answered in
  // one piece.
  EXPECT_EQ(requests()[0]["body"], R"({"max_tokens":1,"messages":[{"content":"ping","role":"user"}],"model":"deepseek-chat"})");
  s.key = "bad-key";
  EXPECT_EQ(ai_test(s, context), std::optional<std::string>(R"(接口 401 Unauthorized：{"error":{"message":"Incorrect API key"}})"));
  s = {"qwen", "vl-only", dash_base(), "sk-test", std::nullopt};
  EXPECT_EQ(ai_test(s, context), std::nullopt);  // the text endpoint's "url error" leads to the next
  s.model = "text-mismatch";
  // The provider is still "qwen" here. The message of the failed reply is returned with its status
  // in front, the same text that a chat with this model sends as an error event.
  EXPECT_EQ(ai_test(s, context),
            std::optional<std::string>(R"(接口 400 Bad Request：{"code":"InvalidParameter","message":"url error, please check url！"})"));
  s.base_url = "http://127.0.0.1:1";
  const std::optional<std::string> refused = ai_test(s, context);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->starts_with("error sending request for url")) << *refused;
}

}  // namespace
}  // namespace tovra::ai
